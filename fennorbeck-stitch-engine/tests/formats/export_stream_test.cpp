/*
 * Covers the steps between an EnginePattern and the bytes of a machine file: splitting long moves,
 * tidying commands, putting trims before jump runs, and choosing a writer by extension. Most tests
 * build a short pattern with pattern_of, pass it through prepare_export_stream or
 * insert_trims_before_jumps, and compare either whole records or just the command order from
 * kinds(). Pattern coordinates are in 0.1 mm units, while the blocks given to encode_pattern are
 * in mm.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::block;
using fixtures::error_of;
using fs::CommandKind;
using fs::StitchCommand;

namespace {

fs::EnginePattern pattern_of(std::initializer_list<fs::PatternStitch> s) {
  fs::EnginePattern p;
  p.stitches = s;
  return p;
}

std::vector<CommandKind> kinds(const fs::EnginePattern& p) {
  std::vector<CommandKind> k;
  for (const auto& s : p.stitches) k.push_back(s.command.kind);
  return k;
}

}  // namespace

TEST(ExportStream, LongMovesSplitWithinLimitAndSumExactly) {
  struct Case {
    double tx, ty;
    fs::ExportProfile profile;
  };
  const Case cases[] = {
      {300, 0, fs::kDstProfile},      // 30 mm: 100, 200, 300
      {-1001, 377, fs::kDstProfile},  // awkward fractions of the limit
      {254, -254, fs::kExpProfile},   // exactly two limits and a bit
      {9000, 8001, fs::kPecProfile},
  };
  for (const auto& c : cases) {
    auto p = pattern_of({{0, 0, StitchCommand::stitch()}, {c.tx, c.ty, StitchCommand::stitch()}});
    auto s = fs::prepare_export_stream(p, c.profile);
    // The position before each record, starting at the origin. Records store the move from the
    // last position, so the limit applies to this difference, on each axis separately, and not to
    // the coordinates.
    double x = 0, y = 0;
    for (const auto& r : s.stitches) {
      EXPECT_LE(std::fabs(r.x - x), c.profile.max_jump) << c.tx;
      EXPECT_LE(std::fabs(r.y - y), c.profile.max_jump) << c.tx;
      // Split points must be whole units. A move of -1001 in nine parts is about -111.2 each, so
      // the points have to be rounded without letting the error build up; the final position is
      // compared exactly for that reason.
      EXPECT_EQ(r.x, std::round(r.x));
      x = r.x;
      y = r.y;
    }
    EXPECT_EQ(s.stitches.back().command.kind, CommandKind::End);
    EXPECT_EQ(x, c.tx);
    EXPECT_EQ(y, c.ty);
  }
  auto s = fs::prepare_export_stream(
      pattern_of({{0, 0, StitchCommand::stitch()}, {300, 0, StitchCommand::stitch()}}),
      fs::kDstProfile);
  // The stitch at the origin, two jumps, the stitch at 300 and the added End. Only the last part
  // of a split move keeps the stitch command, so the needle does not go down on the way.
  ASSERT_EQ(s.stitches.size(), 5u);
  EXPECT_EQ(s.stitches[1], (fs::PatternStitch{100, 0, StitchCommand::jump()}));
  EXPECT_EQ(s.stitches[2], (fs::PatternStitch{200, 0, StitchCommand::jump()}));
  EXPECT_EQ(s.stitches[3], (fs::PatternStitch{300, 0, StitchCommand::stitch()}));
}

TEST(ExportStream, CommandRules) {
  // A first stitch far from the origin starts with jumps.
  auto s =
      fs::prepare_export_stream(pattern_of({{500, 0, StitchCommand::stitch()}}), fs::kDstProfile);
  // 500 units need five parts at 121 units each, which gives four jumps and then the stitch
  // itself.
  EXPECT_EQ(kinds(s),
            (std::vector<CommandKind>{CommandKind::Jump, CommandKind::Jump, CommandKind::Jump,
                                      CommandKind::Jump, CommandKind::Stitch, CommandKind::End}));
  // Two trims give one; a colour break before any stitch gives nothing.
  s = fs::prepare_export_stream(pattern_of({{0, 0, StitchCommand::of(CommandKind::ColorBreak)},
                                            {5, 0, StitchCommand::stitch()},
                                            {5, 0, StitchCommand::trim()},
                                            {5, 0, StitchCommand::trim()},
                                            {5, 0, StitchCommand::of(CommandKind::ColorBreak)},
                                            {9, 0, StitchCommand::stitch()},
                                            {9, 0, StitchCommand::of(CommandKind::ColorBreak)}}),
                                fs::kDstProfile);
  // The break after the last stitch still becomes a colour change, although nothing is sewn after
  // it.
  EXPECT_EQ(kinds(s), (std::vector<CommandKind>{CommandKind::Stitch, CommandKind::Trim,
                                                CommandKind::ColorChange, CommandKind::Stitch,
                                                CommandKind::ColorChange, CommandKind::End}));
  // The dropped leading break uses up no thread number, so the first one kept switches to thread 1
  // and the next to thread 2.
  EXPECT_EQ(s.stitches[2].command.thread_index(), 1);
  EXPECT_EQ(s.stitches[4].command.thread_index(), 2);
  // Jump in place: a jump record even for a zero move, and before a stitch after a trim.
  s = fs::prepare_export_stream(
      pattern_of({{0, 0, StitchCommand::jump()}, {10, 0, StitchCommand::stitch()}}),
      fs::kExpProfile);
  // The first jump is the zero move, kept as a record. The second travels to x 10, and the stitch
  // then goes down in place.
  EXPECT_EQ(kinds(s), (std::vector<CommandKind>{CommandKind::Jump, CommandKind::Jump,
                                                CommandKind::Stitch, CommandKind::End}));
}

TEST(ExportStream, CommandsAwayFromTheNeedleAreReachedByJumps) {
  // A trim, stop and colour change placed 50 mm away never become over-long records.
  for (auto cmd : {StitchCommand::trim(), StitchCommand::stop(), StitchCommand::color_change(1)}) {
    auto p = pattern_of(
        {{0, 0, StitchCommand::stitch()}, {500, -500, cmd}, {510, -500, StitchCommand::stitch()}});
    // Two threads are listed because the colour change in the loop refers to index 1.
    p.threads = {fs::PatternThread({1, 1, 1}), fs::PatternThread({200, 1, 1})};
    auto s = fs::prepare_export_stream(p, fs::kDstProfile);
    double x = 0, y = 0;
    for (const auto& r : s.stitches) {
      EXPECT_LE(std::fabs(r.x - x), 121);
      EXPECT_LE(std::fabs(r.y - y), 121);
      // The added jumps cover the distance, and the command itself must still happen at its own
      // position, not where the needle was before.
      if (r.command == cmd) {
        EXPECT_EQ(r.x, 500);
        EXPECT_EQ(r.y, -500);
      }
      x = r.x;
      y = r.y;
    }
    // The full writers must accept the same pattern. Only the absence of an error is checked here;
    // the bytes are not read back.
    for (const char* ext : {"dst", "exp", "jef", "pes", "pec"}) {
      EXPECT_EQ(error_of([&] { fs::write_pattern_by_extension(p, ext); }), "") << ext;
    }
  }
}

TEST(ExportStream, TrimsBeforeJumpRuns) {
  auto p = pattern_of({{0, 0, StitchCommand::stitch()},
                       {10, 0, StitchCommand::jump()},
                       {20, 0, StitchCommand::jump()},
                       {30, 0, StitchCommand::jump()},
                       {30, 0, StitchCommand::stitch()},
                       {30, 0, StitchCommand::trim()},
                       {40, 0, StitchCommand::jump()},
                       {50, 0, StitchCommand::jump()},
                       {60, 0, StitchCommand::jump()}});
  // Trims by count alone: a run of at least three jumps qualifies, and the distance rule is
  // switched off.
  auto byc = fs::insert_trims_before_jumps(p, true, 3, false, 0);
  EXPECT_EQ(byc.stitches.size(), p.stitches.size() + 1);  // the second run is already trimmed
  // The trim takes the position the needle holds before the run, here the origin, and not the
  // target of the first jump.
  EXPECT_EQ(byc.stitches[1], (fs::PatternStitch{0, 0, StitchCommand::trim()}));
  // Distance: 30 is not more than 30; 31 is.
  auto d1 = fs::insert_trims_before_jumps(
      pattern_of({{0, 0, StitchCommand::stitch()}, {30, 0, StitchCommand::jump()}}), false, 0, true,
      30);
  EXPECT_EQ(d1.stitches.size(), 2u);
  // This jump goes downwards along y only, so the rule must measure the size of the move and may
  // not rely on its sign or on x.
  auto d2 = fs::insert_trims_before_jumps(
      pattern_of({{0, 0, StitchCommand::stitch()}, {0, -31, StitchCommand::jump()}}), false, 0,
      true, 30);
  EXPECT_EQ(kinds(d2),
            (std::vector<CommandKind>{CommandKind::Stitch, CommandKind::Trim, CommandKind::Jump}));

  // The in-place form (used by readers) shifts the stitches around several insertions, one at
  // the very start, exactly as the copying form places them.
  auto many = pattern_of({{40, 5, StitchCommand::jump()},
                          {9, 9, StitchCommand::jump()},
                          {9, 9, StitchCommand::jump()},
                          {9, 9, StitchCommand::stitch()},
                          {70, 9, StitchCommand::jump()},
                          {71, 9, StitchCommand::stitch()},
                          {72, 9, StitchCommand::stitch()},
                          {72, 50, StitchCommand::jump()},
                          {73, 50, StitchCommand::stitch()}});
  // The first run ends at (9, 9), less than 30 from the origin, yet it gets a trim because it goes
  // out to x 40 on the way. The net distance of a run is therefore not what counts.
  const auto copied = fs::insert_trims_before_jumps(many, false, 0, true, 30);
  EXPECT_EQ(kinds(copied),
            (std::vector<CommandKind>{CommandKind::Trim, CommandKind::Jump, CommandKind::Jump,
                                      CommandKind::Jump, CommandKind::Stitch, CommandKind::Trim,
                                      CommandKind::Jump, CommandKind::Stitch, CommandKind::Stitch,
                                      CommandKind::Trim, CommandKind::Jump, CommandKind::Stitch}));
  // Each earlier insertion shifts what follows by one. The jump at input index 4 has its trim at
  // 5, and the one at input index 7 has its trim at 9, after two insertions.
  EXPECT_EQ(copied.stitches[5], (fs::PatternStitch{9, 9, StitchCommand::trim()}));
  EXPECT_EQ(copied.stitches[9], (fs::PatternStitch{72, 9, StitchCommand::trim()}));
  // Passing an rvalue selects the in-place form, which may reuse the storage, so it gets a copy of
  // its own.
  auto moved = many;
  EXPECT_EQ(fs::insert_trims_before_jumps(std::move(moved), false, 0, true, 30).stitches,
            copied.stitches);
}

TEST(WriterDispatch, ExtensionsPlacementAndLimits) {
  auto blocks = std::vector<fs::EncodableBlock>{block("#000000", {10, 0, 1, 30, 5, 1})};
  const auto dst = fs::encode_pattern(blocks, "dst", {});
  EXPECT_EQ(fs::encode_pattern(blocks, "DST", {}), dst);
  EXPECT_EQ(fs::encode_pattern(blocks, "Dst", {}), dst);
  EXPECT_EQ(error_of([&] { fs::encode_pattern(blocks, "dts", {}); }), "unsupported format: dts");
  EXPECT_EQ(error_of([&] { fs::read_embroidery_file(dst, "xyz"); }), "unsupported format: xyz");

  fs::ExportOptions centre;
  centre.placement = fs::Placement::CenterDesign;
  auto p = fs::read_pattern_by_extension(fs::encode_pattern(blocks, "exp", centre), "exp");
  // The design is 20 mm by 5 mm, or 200 by 50 units. Centred on the origin it reaches 100 to the
  // left and right and 25 upwards, wherever the blocks were placed.
  auto b = fs::pattern_bounds(p);
  EXPECT_EQ(b.max_x, 100);
  EXPECT_EQ(b.max_y, 25);
  auto pts = fixtures::stitch_points(p);
  EXPECT_EQ(pts.front(), std::make_pair(100.0, 25.0));
  EXPECT_EQ(b.min_x, -100);

  // Beyond the record formats' range, or not finite: refused, nothing written.
  fs::EnginePattern far;
  far.add(0, 0, StitchCommand::stitch());
  far.add(150000, 0, StitchCommand::stitch());
  fs::EnginePattern nan;
  // NaN has its own case because every ordered comparison with it is false, so a plain test for
  // values above a limit would let it through.
  nan.add(std::numeric_limits<double>::quiet_NaN(), 0, StitchCommand::stitch());
  for (const char* ext : {"dst", "exp", "jef", "pes", "pec"}) {
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the prefix. An empty string, meaning nothing was thrown, fails the test.
    EXPECT_EQ(
        error_of([&] { fs::write_pattern_by_extension(far, ext); }).rfind("invalid input: ", 0), 0u)
        << ext;
    EXPECT_EQ(
        error_of([&] { fs::write_pattern_by_extension(nan, ext); }).rfind("invalid input: ", 0), 0u)
        << ext;
  }
}
