#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "fennorbeck/stitch/formats/pec.hpp"
#include "fennorbeck/stitch/formats/pes.hpp"
#include "fixtures.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::block;
using fs::CommandKind;

namespace {

struct Format {
  const char* name;  // encode_pattern format
  const char* ext;   // reader extension
  bool placed;       // the writer moves the lower-left corner to the origin
};

const Format kFormats[] = {
    {"dst", "dst", false}, {"exp", "exp", false}, {"jef", "jef", false},
    {"pec", "pec", true},  {"pes", "pes", true},  {"pes_v6", "pes", true},
};

// Stitch positions of the written blocks as the writers see them (0.1 mm, integer grid).
std::vector<std::pair<double, double>> expected_points(
    const std::vector<fs::EncodableBlock>& blocks, bool placed) {
  auto p = fs::blocks_to_pattern(blocks).pattern;
  auto b = fs::pattern_bounds(p);
  auto pts = fixtures::stitch_points(p);
  for (auto& [x, y] : pts) {
    x = std::nearbyint(x) - (placed ? std::nearbyint(b.min_x) : 0);
    y = std::nearbyint(y) - (placed ? std::nearbyint(b.min_y) : 0);
  }
  return pts;
}

}  // namespace

// Each writable format read back gives the same stitches, so the F keeps its orientation:
// its top bar stays above the middle bar and both point right.
TEST(RoundTrip, EveryFormatKeepsTheDesignAndItsOrientation) {
  struct Design {
    const char* name;
    std::vector<fs::EncodableBlock> blocks;
  };
  std::vector<Design> designs = {
      {"letter F", fixtures::letter_f()},
      {"single stitch", {block("#000000", {0, 0, 1, 1, 0, 1})}},
      {"long moves", {fixtures::long_moves()}},
      {"F with long moves",
       [] {
         auto b = fixtures::letter_f(-30, 40);
         b.push_back(fixtures::long_moves());
         return b;
       }()},
      {"stops, trims and empty blocks",
       {block("#000000", {0, 0, 1, 2, 0, 1, 2, 0, 3, 4, 3, 1, 4, 3, 2}),
        block("#ff0000", {1, 1}),                                           // too short: skipped
        block("#ff0000", {8, 8, 1, 9, 8, 1}), block("#00ff00", {9, 8, 0}),  // jump only
        block("#0000ff", {3, 3, 1, 4, -4, 1})}},
      {"many colours",
       [] {
         std::vector<fs::EncodableBlock> v;
         for (int i = 0; i < 40; ++i) {
           char c[8];
           std::snprintf(c, sizeof c, "#%02x%02x%02x", i * 6, 255 - i * 6, (i * 37) % 256);
           v.push_back(block(c, {i * 1.0, 0, 1, i * 1.0, 5, 1}));
         }
         return v;
       }()},
      {"random walk", {fixtures::random_walk(100000)}},
  };
  for (const auto& d : designs) {
    for (const auto& f : kFormats) {
      SCOPED_TRACE(std::string(d.name) + " as " + f.name);
      fs::Bytes bytes = fs::encode_pattern(d.blocks, f.name, {});
      fs::EnginePattern back = fs::read_pattern_by_extension(bytes, f.ext);
      EXPECT_EQ(fixtures::stitch_points(back), expected_points(d.blocks, f.placed));
      EXPECT_EQ(back.stitches.back().command.kind, CommandKind::End);
    }
  }
}

TEST(RoundTrip, LetterFPointsUpInEveryFormat) {
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.name);
    auto back =
        fs::read_embroidery_file(fs::encode_pattern(fixtures::letter_f(), f.name, {}), f.ext);
    // Blocks in the design frame: the stem runs 18 mm up from its first stitch to the top bar,
    // which reaches 12 mm to the right of the stem.
    ASSERT_GE(back.size(), 1u);
    const auto& v = back[0].vertices;
    std::vector<std::pair<double, double>> st;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
      if (v[i + 2] == 1) st.push_back({v[i], v[i + 1]});
    }
    ASSERT_GE(st.size(), 2u);
    EXPECT_NEAR(st[9].second - st[0].second, 18.0, 1e-9);    // stem top
    EXPECT_NEAR(st.back().first - st[0].first, 12.0, 1e-9);  // top bar end, to the right
    EXPECT_NEAR(st.back().second, st[9].second, 1e-9);
  }
}

TEST(RoundTrip, BlocksKeepTheirPlacementInEveryFormat) {
  const auto design = fixtures::letter_f_and_block_above_right();
  const auto expected = fixtures::block_ends(design);
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.name);
    const auto back = fixtures::block_ends(
        fs::read_embroidery_file(fs::encode_pattern(design, f.name, {}), f.ext));
    ASSERT_EQ(back.size(), expected.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
      EXPECT_NEAR(back[i].first, expected[i].first, 1e-9) << "block " << i;
      EXPECT_NEAR(back[i].second, expected[i].second, 1e-9) << "block " << i;
    }
  }
}

TEST(RoundTrip, ColoursSurviveWhereTheFormatStoresThem) {
  auto blocks = fixtures::letter_f();  // #1e88e5 then #e53935
  auto jef = fs::read_embroidery_file(fs::encode_pattern(blocks, "jef", {}), "jef");
  ASSERT_EQ(jef.size(), 2u);
  EXPECT_EQ(jef[0].color, "#1e77ac");  // nearest JEF palette colours by redmean
  EXPECT_EQ(jef[1].color, "#e3311f");
  for (const char* f : {"pes", "pes_v6", "pec"}) {
    auto back =
        fs::read_embroidery_file(fs::encode_pattern(blocks, f, {}), f[2] == 'c' ? "pec" : "pes");
    ASSERT_EQ(back.size(), 2u) << f;
    if (std::string(f) == "pes_v6") {
      EXPECT_EQ(back[0].color, "#1e88e5");  // v6 lists the exact threads
      EXPECT_EQ(back[1].color, "#e53935");
    } else {
      EXPECT_EQ(
          back[0].color,
          fs::color_to_hex(fs::kPecPalette[fs::nearest_pec_index({0x1e, 0x88, 0xe5}) - 1].color));
    }
  }
}

TEST(RoundTrip, PesNameAndSameColourBlocks) {
  // Two neighbouring blocks of one RGB come back as one block; the PEC label gives the name.
  auto blocks = fixtures::letter_f();
  blocks[1].color = blocks[0].color;
  blocks[1].lead_connection = fs::ConnectionType::Trim;
  blocks.insert(blocks.begin() + 1, block("#1E88E5", {30, 30, 1, 31, 30, 1}));
  auto p = fs::blocks_to_pattern(blocks).pattern;
  p.metadata["name"] = "A very long design name é";
  // Different colour texts, same RGB: a colour change between identical threads.
  p.threads.push_back(p.threads[0]);
  for (auto& s : p.stitches) {
    if (s.command.kind == CommandKind::Trim) {
      s.command = fs::StitchCommand::color_change(1);
      break;
    }
  }
  for (auto version : {fs::PesVersion::V1, fs::PesVersion::V6}) {
    const auto back = fs::read_pes(fs::write_pes(p, version));
    EXPECT_EQ(back.metadata.at("Name"), "A very long desi");
    EXPECT_EQ(fs::pattern_to_blocks(back).size(), 1u);
  }
}
