// VP3, U01 and XXX written and read back: the stitches come back in place and the letter F keeps
// pointing up and to the right.
#include <gtest/gtest.h>

#include <cmath>

#include "../formats/fixtures.hpp"
#include "fennorbeck/stitch/formats/vp3.hpp"
#include "fennorbeck/stitch/formats/xxx.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::block;

namespace {

// Each name serves both as the format to encode and as the extension that picks the reader.
const char* const kWritable[] = {"vp3", "u01", "xxx"};

std::vector<std::pair<double, double>> rounded_points(const std::vector<fs::EncodableBlock>& b) {
  auto pts = fixtures::stitch_points(fs::blocks_to_pattern(b).pattern);
  for (auto& [x, y] : pts) {
    x = std::nearbyint(x);
    y = std::nearbyint(y);
  }
  return pts;
}

}  // namespace

TEST(RoundTrip2, StitchesComeBackInPlace) {
  struct Design {
    const char* name;
    std::vector<fs::EncodableBlock> blocks;
  };
  const std::vector<Design> designs = {
      {"letter F", fixtures::letter_f()},
      {"F away from the origin with long moves",
       [] {
         auto b = fixtures::letter_f(-30, 40);
         b.push_back(fixtures::long_moves());
         return b;
       }()},
      {"stops and trims",
       {block("#000000", {0, 0, 1, 2, 0, 1, 2, 0, 3, 4, 3, 1, 4, 3, 2}),
        block("#00ff00", {8, 8, 1, 9, -8, 1})}},
      {"random walk", {fixtures::random_walk(20000)}},
  };
  for (const auto& d : designs) {
    for (const char* f : kWritable) {
      SCOPED_TRACE(std::string(d.name) + " as " + f);
      const fs::EnginePattern back =
          fs::read_pattern_by_extension(fs::encode_pattern(d.blocks, f, {}), f);
      // Exact equality of doubles works here because the expected values are whole numbers; a
      // reader returning any fraction, or one stitch more or less, fails.
      EXPECT_EQ(fixtures::stitch_points(back), rounded_points(d.blocks));
      EXPECT_EQ(back.stitches.back().command.kind, fs::CommandKind::End);
    }
  }
}

TEST(RoundTrip2, LetterFPointsUp) {
  for (const char* f : kWritable) {
    SCOPED_TRACE(f);
    const auto back = fs::read_embroidery_file(fs::encode_pattern(fixtures::letter_f(), f, {}), f);
    ASSERT_GE(back.size(), 1u);
    std::vector<std::pair<double, double>> st;
    const auto& v = back[0].vertices;
    // Vertices are flat triples of x, y and a flag, where 1 marks a stitch; the bound i + 2 keeps
    // an incomplete last triple from being read.
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
      if (v[i + 2] == 1) st.push_back({v[i], v[i + 1]});
    }
    // The first stitch lands where the jump from the origin ends and reads as its end point.
    ASSERT_GE(st.size(), 10u);
    // Differences between stitches cancel any shift of the whole design, so this checks
    // orientation alone: a file flipped in y would give -18 here, and one mirrored in x would give
    // -12 on the next line.
    EXPECT_NEAR(st[9].second - st[0].second, 18.0, 1e-9);    // the stem grows upwards
    EXPECT_NEAR(st.back().first - st[0].first, 12.0, 1e-9);  // the top bar points right
    EXPECT_NEAR(st.back().second, st[9].second, 1e-9);
  }
}

TEST(RoundTrip2, BlocksKeepTheirPlacement) {
  const auto design = fixtures::letter_f_and_block_above_right();
  // The same helper measures the design before encoding and the blocks read back, so both lists
  // are built alike.
  const auto expected = fixtures::block_ends(design);
  for (const char* f : kWritable) {
    SCOPED_TRACE(f);
    const auto back =
        fixtures::block_ends(fs::read_embroidery_file(fs::encode_pattern(design, f, {}), f));
    // A lost, split or merged block changes the count, and the loop indexes both lists, so the
    // test must stop here on a mismatch.
    ASSERT_EQ(back.size(), expected.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
      EXPECT_NEAR(back[i].first, expected[i].first, 1e-9) << "block " << i;
      EXPECT_NEAR(back[i].second, expected[i].second, 1e-9) << "block " << i;
    }
  }
}

TEST(RoundTrip2, ThreadsSurvive) {
  fs::EnginePattern p;
  p.threads.push_back(fs::PatternThread(fs::Rgb{0x1e, 0x88, 0xe5}));
  p.threads.back().description = "Sky";
  p.threads.back().catalog_number = "1234";
  // The accented letter makes the whole-thread comparison below depend on non-ASCII text surviving
  // too.
  p.threads.back().brand = "Brand é";
  p.threads.push_back(fs::PatternThread(fs::Rgb{0, 0, 0}));  // black is a colour
  p.threads.push_back(fs::PatternThread(fs::Rgb{0xe5, 0x39, 0x35}));
  p.add(0, 0, fs::StitchCommand::stitch());
  p.add(10, 5, fs::StitchCommand::stitch());
  // Each colour change repeats the position of the stitch before it, so it adds no move, and every
  // thread has at least one stitch of its own.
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
  // For XXX only the colours are compared, not the description, catalogue number or brand.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(xxx.threads[i].color, p.threads[i].color);
}
