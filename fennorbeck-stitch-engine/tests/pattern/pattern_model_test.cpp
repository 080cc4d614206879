/*
 * Checks the conversion between design blocks and the flat stitch pattern in both directions,
 * along with the error texts, command names, hex colours and bounds that it relies on. Blocks hold
 * millimetre vertices as flat x, y, type triples. blocks_to_pattern applies each block's
 * transform, scales to tenths of a millimetre and inserts jumps, trims and colour changes, and
 * pattern_to_blocks goes back by splitting at colour changes. Several expectations index into the
 * stitch list, so a change in the emitted command order moves those indices as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/pattern.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"

namespace fs = fennorbeck::stitch;
using fs::CommandKind;

namespace {

// The vertices are consecutive x, y, type triples; fields not set here, such as transform and
// lead_connection, keep their defaults until a test overrides them.
fs::EncodableBlock block(std::string color, std::vector<double> v) {
  fs::EncodableBlock b;
  b.color = std::move(color);
  b.vertices = std::move(v);
  return b;
}

std::vector<CommandKind> kinds(const fs::EnginePattern& p) {
  std::vector<CommandKind> k;
  for (const auto& s : p.stitches) k.push_back(s.command.kind);
  return k;
}

}  // namespace

TEST(EngineError, DisplayTexts) {
  struct Case {
    fs::EngineError error;
    std::string text;
  };
  const Case cases[] = {
      {fs::EngineError::parse("dst", 512, "truncated"), "dst parse error at offset 512: truncated"},
      {fs::EngineError::unsupported_format("dstx"), "unsupported format: dstx"},
      {fs::EngineError::unsupported_feature("x"), "unsupported feature: x"},
      {fs::EngineError::invalid_input("x"), "invalid input: x"},
      {fs::EngineError::io("x"), "I/O error: x"},
      {fs::EngineError::geometry("x"), "geometry error: x"},
      {fs::EngineError::palette("x"), "palette error: x"},
  };
  // Comparing with a std::string on one side compares characters, not the pointer that what()
  // returns.
  for (const auto& c : cases) EXPECT_EQ(c.error.what(), c.text);
}

TEST(StitchCommandNames, RoundTripEveryKind) {
  // The cast needs the kinds to be numbered without gaps from 0. Only the kind is compared after
  // the round trip, so data carried by a command, such as a thread index, is not covered.
  for (int k = 0; k < fs::kCommandKindCount; ++k) {
    auto cmd = fs::StitchCommand::of(static_cast<CommandKind>(k));
    auto back = fs::stitch_command_from_name(fs::stitch_command_name(cmd));
    ASSERT_TRUE(back.has_value()) << k;
    EXPECT_EQ(back->kind, cmd.kind);
  }
  EXPECT_EQ(fs::stitch_command_name(fs::StitchCommand::sequin_mode(true)), "SEQUIN_MODE_ON");
  EXPECT_EQ(fs::stitch_command_name(fs::StitchCommand::sequin_mode(false)), "SEQUIN_MODE_OFF");
  // Naming falls back to STITCH for value 20, whereas looking up an unknown name gives no command
  // at all.
  EXPECT_EQ(fs::stitch_command_name(fs::StitchCommand::of(static_cast<CommandKind>(20))), "STITCH");
  EXPECT_FALSE(fs::stitch_command_from_name("WOBBLE"));
}

TEST(HexColor, ParsesAndRejects) {
  // Repeated leading # signs and mixed case are accepted on input, while the output has one # and
  // lower-case digits.
  EXPECT_EQ(fs::parse_hex_color("##A0b1C2"), (fs::Rgb{0xa0, 0xb1, 0xc2}));
  EXPECT_EQ(fs::color_to_hex({0xa0, 0xb1, 0xc2}), "#a0b1c2");
  // The length is counted without the #. Digits are read in pairs, so #12x456 splits into 12, x4
  // and 56, and the message names the pair that failed.
  const std::pair<std::string, std::string> bad[] = {
      {"#fff", "invalid input: hex color must be 6 digits, got 3"},
      {"#12345678", "invalid input: hex color must be 6 digits, got 8"},
      {"#12x456", "invalid input: invalid hex digits x4: #12x456"},
  };
  for (const auto& [text, msg] : bad) {
    try {
      fs::parse_hex_color(text);
      ADD_FAILURE() << text;
    } catch (const fs::EngineError& e) {
      EXPECT_EQ(e.what(), msg);
    }
  }
}

TEST(BlocksToPattern, EmptyInputGivesSingleEnd) {
  // Two numbers are less than one x, y, type triple, so the block has no usable vertex and its
  // colour must not register a thread.
  auto r = fs::blocks_to_pattern({block("#ff0000", {1, 2})});
  ASSERT_EQ(r.pattern.stitches.size(), 1u);
  EXPECT_EQ(r.pattern.stitches[0], (fs::PatternStitch{0, 0, fs::StitchCommand::end()}));
  EXPECT_TRUE(r.pattern.threads.empty());
}

TEST(BlocksToPattern, ColoursTrimsAndLeadingJump) {
  auto a = block("#ff0000", {0, 0, 1, 1, 0, 1, 1, 0, 4, 2, 0, 1});  // type 4 is dropped
  auto b = block("#FF0000", {3, 0, 1, 4, 0, 1});                    // same colour: trim
  auto c = block("#FF0000", {5, 0, 1});
  c.lead_connection = fs::ConnectionType::Jump;  // same colour, reached by jump: no trim
  auto d = block("#00ff00", {6, 0, 1});
  d.thread_weight = 150;
  // A weight of 4.9 is not kept: thread 0 reports no weight below, while the 150 on d survives.
  a.thread_weight = 4.9;
  auto r = fs::blocks_to_pattern({a, b, c, d});
  // The first kept vertex of each block turns into a jump even though its type is 1. So a gives
  // Jump, Stitch, Stitch, b adds Trim, Jump, Stitch, c adds only a Jump, and d adds Trim,
  // ColorChange, Jump before the End.
  EXPECT_EQ(kinds(r.pattern),
            (std::vector<CommandKind>{
                CommandKind::Jump, CommandKind::Stitch, CommandKind::Stitch, CommandKind::Trim,
                CommandKind::Jump, CommandKind::Stitch, CommandKind::Jump, CommandKind::Trim,
                CommandKind::ColorChange, CommandKind::Jump, CommandKind::End}));
  ASSERT_EQ(r.pattern.threads.size(), 2u);
  EXPECT_EQ(r.pattern.stitches[8].command.thread_index(), 1);
  EXPECT_EQ(r.pattern.stitches[7].x, 50.0);  // trim at the last written position
  // Weights are listed per thread and extents per block: a, b and c share thread 0 because colours
  // match regardless of case, so four blocks give two weights.
  EXPECT_EQ(r.thread_weights, (std::vector<std::optional<double>>{std::nullopt, 150.0}));
  ASSERT_EQ(r.extents.size(), 4u);
  EXPECT_EQ(r.extents[3].thread_index, 1u);
}

TEST(BlocksToPattern, DesignFrameKeepsYUpAndTransformApplies) {
  auto b = block("#000000", {1, 2, 1});
  auto r = fs::blocks_to_pattern({b});
  EXPECT_EQ(r.pattern.stitches[0], (fs::PatternStitch{10, 20, fs::StitchCommand::jump()}));
  auto blocks = fs::pattern_to_blocks(r.pattern);
  EXPECT_TRUE(blocks.empty());  // only a jump: no stitch, no block

  b.vertices = {0, 0, 0, 1, 2, 1};
  b.transform = {0, 1, -1, 0, 5, 0};  // rotate 90° then move 5 mm right
  r = fs::blocks_to_pattern({b});
  // With the transform as a, b, c, d, e, f, x is a*x + c*y + e and y is b*x + d*y + f. Vertex (1,
  // 2) gives -2 + 5 = 3 and 1 + 0 = 1, which is (30, 10) in pattern units.
  EXPECT_EQ(r.pattern.stitches[1], (fs::PatternStitch{30, 10, fs::StitchCommand::stitch()}));
  blocks = fs::pattern_to_blocks(r.pattern);
  ASSERT_EQ(blocks.size(), 1u);
  // On the way back a jump has type 0 and a stitch type 1. The bbox is min x, min y, max x, max y
  // and includes the jump at (5, 0), but stitch_count leaves it out.
  EXPECT_EQ(blocks[0].vertices, (std::vector<double>{5, 0, 0, 3, 1, 1}));
  EXPECT_EQ(blocks[0].bbox, (std::array<double, 4>{3, 0, 5, 1}));
  EXPECT_EQ(blocks[0].stitch_count, 1u);
}

TEST(BlocksToPattern, RefusesNonFiniteInputAndBadColour) {
  auto nan_vertex = block("#000000", {0, std::numeric_limits<double>::quiet_NaN(), 1});
  auto inf_transform = block("#000000", {0, 0, 1});
  inf_transform.transform[4] = std::numeric_limits<double>::infinity();
  auto overflow = block("#000000", {1e308, 0, 1});
  // Both inputs are finite here, but 10 * 1e308 overflows to infinity, so the check has to cover
  // the transformed point as well.
  overflow.transform = {10, 0, 0, 1, 0, 0};
  for (const auto& b : std::vector<fs::EncodableBlock>{nan_vertex, inf_transform, overflow}) {
    try {
      fs::blocks_to_pattern({b});
      ADD_FAILURE();
    } catch (const fs::EngineError& e) {
      EXPECT_EQ(e.kind(), fs::ErrorKind::InvalidInput);
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(std::string(e.what()).rfind("invalid input: ", 0), 0u) << e.what();
    }
  }
  EXPECT_THROW(fs::blocks_to_pattern({block("red", {0, 0, 1})}), fs::EngineError);
}

TEST(PatternToBlocks, ColourChangesSplitBlocksAndDropEmptyOnes) {
  fs::EnginePattern p;
  p.threads = {fs::PatternThread({1, 2, 3}), fs::PatternThread({4, 5, 6})};
  p.add(0, 0, fs::StitchCommand::jump());
  p.add(0, 0, fs::StitchCommand::color_change(1));  // block 0 had no stitch: dropped
  p.add(10, 0, fs::StitchCommand::stitch());
  p.add(10, 0, fs::StitchCommand::stop());
  p.add(20, 10, fs::StitchCommand::trim());
  p.add(20, 10, fs::StitchCommand::color_change(7));  // out of range thread
  p.add(30, 0, fs::StitchCommand::stitch());
  p.add(30, 0, fs::StitchCommand::end());
  auto blocks = fs::pattern_to_blocks(p);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].color, "#040506");
  // The stop adds no vertex and the trim comes back as type 2, so the block has two triples.
  EXPECT_EQ(blocks[0].vertices, (std::vector<double>{1, 0, 1, 2, 1, 2}));
  // Thread 7 does not exist among the two threads, so the colour falls back to black instead of
  // failing.
  EXPECT_EQ(blocks[1].color, "#000000");
  fs::flip_block_vertices_y(blocks);
  // Index 4 is the y of the second vertex. Negating y also swaps the box's limits: the range 0 to
  // 1 becomes -1 to 0.
  EXPECT_EQ(blocks[0].vertices[4], -1.0);
  EXPECT_EQ(blocks[0].bbox, (std::array<double, 4>{1, -1, 2, 0}));
}

TEST(PatternBounds, CountsOnlyMoves) {
  fs::EnginePattern p;
  // A pattern without stitches gives the default bounds. Further down, the stop at (500, 500) must
  // not widen the box, but the trim at (7, -2) does.
  EXPECT_EQ(fs::pattern_bounds(p), fs::Bounds{});
  p.add(-5, 3, fs::StitchCommand::jump());
  p.add(500, 500, fs::StitchCommand::stop());
  p.add(7, -2, fs::StitchCommand::trim());
  EXPECT_EQ(fs::pattern_bounds(p), (fs::Bounds{-5, -2, 7, 3}));
}

TEST(BlocksToPattern, ThreadIndicesStayWithinSixteenBits) {
  std::vector<fs::EncodableBlock> blocks;
  // The inclusive end gives 65537 distinct colours, one more than allowed. Removing the last block
  // leaves 65536, whose highest index, 65535, is the largest 16-bit value.
  for (int i = 0; i <= 65536; ++i) {
    // Eight bytes hold the #, six hex digits and the terminator exactly; the largest value, 65536,
    // prints as #010000.
    char c[8];
    std::snprintf(c, sizeof c, "#%06x", i);
    blocks.push_back(block(c, {0, 0, 1}));
  }
  try {
    fs::blocks_to_pattern(blocks);
    ADD_FAILURE();
  } catch (const fs::EngineError& e) {
    EXPECT_STREQ(e.what(), "unsupported feature: a pattern holds at most 65536 threads");
  }
  blocks.pop_back();
  const auto r = fs::blocks_to_pattern(blocks);
  // The last block ends the list with ColorChange, Jump, End, so the third entry from the end is
  // the last colour change.
  EXPECT_EQ(r.pattern.stitches[r.pattern.stitches.size() - 3].command.thread_index(), 65535);
}
