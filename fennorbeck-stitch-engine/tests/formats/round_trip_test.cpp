#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "fennorbeck/stitch/formats/pec.hpp"
#include "fennorbeck/stitch/formats/pes.hpp"
#include "fennorbeck/stitch/formats/registry.hpp"
#include "fennorbeck/stitch/formats/vp3.hpp"
#include "fennorbeck/stitch/formats/xxx.hpp"
#include "fixtures.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::block;
using fs::CommandKind;

namespace {

// One row per format that is both written and read, from the format registry, plus "pes_v6":
// the encode_pattern name, the reader's extension and the registry row.
struct Format {
  std::string name;
  std::string ext;
  const fs::FormatEntry* entry;
};

std::vector<Format> round_trip_formats() {
  std::vector<Format> out;
  for (const fs::FormatEntry& f : fs::format_registry()) {
    if (f.read != nullptr && f.write != nullptr) {
      out.push_back({std::string(f.extension), std::string(f.extension), &f});
    }
  }
  out.push_back({"pes_v6", "pes", fs::find_format("pes")});
  return out;
}

// Stitch positions of the written blocks as the format keeps them (0.1 mm): on the integer grid
// for machine files, with the lower-left corner moved to the origin where the writer places the
// design itself.
std::vector<std::pair<double, double>> expected_points(
    const std::vector<fs::EncodableBlock>& blocks, const fs::FormatEntry& f) {
  auto p = fs::blocks_to_pattern(blocks).pattern;
  auto b = fs::pattern_bounds(p);
  auto pts = fixtures::stitch_points(p);
  if (f.kind != fs::FormatKind::Machine) return pts;
  for (auto& [x, y] : pts) {
    x = std::nearbyint(x) - (f.placed ? std::nearbyint(b.min_x) : 0);
    y = std::nearbyint(y) - (f.placed ? std::nearbyint(b.min_y) : 0);
  }
  return pts;
}

void expect_near_points(const std::vector<std::pair<double, double>>& got,
                        const std::vector<std::pair<double, double>>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::abs(got[i].first - want[i].first) > 1e-6 ||
        std::abs(got[i].second - want[i].second) > 1e-6) {
      FAIL() << "stitch " << i << " at (" << got[i].first << ", " << got[i].second
             << "), expected (" << want[i].first << ", " << want[i].second << ")";
    }
  }
}

// Thread counts every colour table holds (XXX's holds 21).
constexpr std::size_t kSmallPalette = 16;

std::size_t count_of(const fs::EnginePattern& p, CommandKind kind) {
  return static_cast<std::size_t>(std::count_if(
      p.stitches.begin(), p.stitches.end(), [&](const auto& s) { return s.command.kind == kind; }));
}

}  // namespace

// Every written-and-read format gives back the same stitches, so the F keeps its orientation,
// and keeps the trims, stops and colours its registry row promises.
TEST(RoundTrip, EveryFormatKeepsTheDesignAndWhatItPromises) {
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
  const auto formats = round_trip_formats();
  ASSERT_GE(formats.size(), 10u);  // every machine format with a writer, JSON and "pes_v6"
  for (const auto& d : designs) {
    const fs::EnginePattern written = fs::blocks_to_pattern(d.blocks).pattern;
    for (const auto& f : formats) {
      SCOPED_TRACE(std::string(d.name) + " as " + f.name);
      const fs::FormatEntry& row = *f.entry;
      fs::Bytes bytes = fs::encode_pattern(d.blocks, f.name, {});
      fs::EnginePattern back = fs::read_pattern_by_extension(bytes, f.ext);
      expect_near_points(fixtures::stitch_points(back), expected_points(d.blocks, row));
      EXPECT_EQ(back.stitches.back().command.kind, CommandKind::End);
      const std::size_t trims = count_of(written, CommandKind::Trim);
      if (row.trims && trims > 0) EXPECT_GE(count_of(back, CommandKind::Trim), 1u);
      EXPECT_EQ(count_of(back, CommandKind::Stop),
                row.stops ? count_of(written, CommandKind::Stop) : 0u);
      if (row.colours == fs::ColourStore::Exact && f.name != "pes" &&
          written.threads.size() <= kSmallPalette) {
        // PES keeps exact threads from version 6 on ("pes" encodes version 1 by default). A stop
        // may come back as a change to the same colour, and an unstitched block's thread may
        // stay listed, so the colours read back are compared with the threads written.
        std::set<std::string> in, out;
        for (const auto& t : written.threads) in.insert(fs::color_to_hex(t.color));
        for (const auto& b : fs::pattern_to_blocks(back)) out.insert(b.color);
        EXPECT_TRUE(std::includes(in.begin(), in.end(), out.begin(), out.end()));
        std::set<std::string> sewn;
        for (const auto& b : fs::pattern_to_blocks(written)) sewn.insert(b.color);
        EXPECT_TRUE(std::includes(out.begin(), out.end(), sewn.begin(), sewn.end()));
      }
    }
  }
}

TEST(RoundTrip, LetterFPointsUpInEveryFormat) {
  for (const auto& f : round_trip_formats()) {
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
    ASSERT_GE(st.size(), 10u);
    EXPECT_NEAR(st[9].second - st[0].second, 18.0, 1e-9);    // stem top
    EXPECT_NEAR(st.back().first - st[0].first, 12.0, 1e-9);  // top bar end, to the right
    EXPECT_NEAR(st.back().second, st[9].second, 1e-9);
  }
}

TEST(RoundTrip, BlocksKeepTheirPlacementInEveryFormat) {
  const auto design = fixtures::letter_f_and_block_above_right();
  const auto expected = fixtures::block_ends(design);
  for (const auto& f : round_trip_formats()) {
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

TEST(RoundTrip, ThreadTextsSurviveInVp3AndColoursInXxx) {
  fs::EnginePattern p;
  p.threads.push_back(fs::PatternThread(fs::Rgb{0x1e, 0x88, 0xe5}));
  p.threads.back().description = "Sky";
  p.threads.back().catalog_number = "1234";
  p.threads.back().brand = "Brand é";
  p.threads.push_back(fs::PatternThread(fs::Rgb{0, 0, 0}));  // black is a colour
  p.threads.push_back(fs::PatternThread(fs::Rgb{0xe5, 0x39, 0x35}));
  p.add(0, 0, fs::StitchCommand::stitch());
  p.add(10, 5, fs::StitchCommand::stitch());
  p.add(10, 5, fs::StitchCommand::color_change(1));
  p.add(20, 5, fs::StitchCommand::stitch());
  p.add(20, 5, fs::StitchCommand::color_change(2));
  p.add(30, -5, fs::StitchCommand::stitch());
  p.add(30, -5, fs::StitchCommand::end());

  const fs::EnginePattern vp3 = fs::read_vp3(fs::write_vp3(p));
  ASSERT_EQ(vp3.threads.size(), 3u);
  EXPECT_EQ(vp3.threads[0], p.threads[0]);
  EXPECT_EQ(vp3.threads[1].color, (fs::Rgb{0, 0, 0}));
  EXPECT_EQ(vp3.threads[1].description, "#000000");  // absent texts are written as the colour

  const fs::EnginePattern xxx = fs::read_xxx(fs::write_xxx(p));
  ASSERT_EQ(xxx.threads.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(xxx.threads[i].color, p.threads[i].color);
}
