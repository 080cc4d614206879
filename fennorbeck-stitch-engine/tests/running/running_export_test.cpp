/*
 * Exercises the running-stitch generator through its flat interface: x, y pairs and options in
 * millimetres go in, and x, y, flag triples come out. A typical test builds a plain config, sets
 * the option under test, strips the leading jump from the result and compares the remaining needle
 * points with geometry worked out by hand. Refused input is checked through the text of the thrown
 * error. One test instead calls the path generator directly, which works in tenths of a
 * millimetre, and another reads the motif table that the motif tests take their names from. The
 * tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fennorbeck/stitch/generators/motif_table.hpp"
#include "fennorbeck/stitch/generators/running.hpp"

namespace fennorbeck::stitch {
namespace {

using core::Point;
using core::Polyline;

// Leaves every option but length and bean count at its default, so a difference between two runs
// comes from what the test sets afterwards.
WireRunningConfig wire(double lengthMm, std::uint32_t bean = 0) {
  WireRunningConfig w;
  w.stitchLengthMm = lengthMm;
  w.beanRepeats = bean;
  return w;
}

// Needle points of StitchVertices, skipping the leading jump.
Polyline needles(const std::vector<double>& v) {
  // The jump and the first stitch share a point, so keeping the jump would put a zero-length step
  // at the front and shift every index the tests use. Starting at 3 also makes empty output give
  // an empty polyline.
  Polyline p;
  for (std::size_t i = 3; i + 2 < v.size(); i += 3) p.push_back({v[i], v[i + 1]});
  return p;
}

// Only GeneratorError is caught, so any other exception type escapes and fails the calling test.
// The stitches themselves are dropped because callers care only about the refusal.
std::string error_of(const std::vector<double>& flat, const WireRunningConfig& w) {
  try {
    generate_running_stitch(flat, w);
  } catch (const GeneratorError& e) {
    return e.what();
  }
  return "";
}

TEST(RunningExport, VerticesStartWithJumpThenStitchAtSamePoint) {
  auto v = generate_running_stitch(std::vector<double>{0, 0, 10, 0}, wire(3));
  // 10 mm does not divide by 3 mm, so the count is rounded up to four equal stitches of 2.5 mm.
  // That makes five needle points, plus the jump: six triples.
  ASSERT_EQ(v.size(), 6u * 3);
  EXPECT_EQ((std::vector<double>{v[0], v[1], v[2], v[3], v[4], v[5]}),
            (std::vector<double>{0, 0, 0, 0, 0, 1}));
  Polyline p = needles(v);
  for (std::size_t i = 1; i < p.size(); ++i) EXPECT_NEAR(core::distance(p[i - 1], p[i]), 2.5, 1e-5);
}

TEST(RunningExport, InvalidInputMessages) {
  struct Case {
    std::vector<double> flat;
    std::string message;
  };
  for (const Case& c : {Case{{0, 0, 1}, "InvalidInput: points must have even length (x, y pairs)"},
                        Case{{0, 0, NAN, 1}, "InvalidInput: points must be finite numbers"}})
    EXPECT_EQ(error_of(c.flat, wire(2.5)), c.message);
  // A line of a kilometre at the shortest stitch is refused rather than exhausting memory.
  std::string huge = error_of({0, 0, 1e6, 0}, wire(0.01));
  // Comparing rfind at position 0 with 0 is a prefix test, which leaves the rest of the message
  // free to change. The request here is 1e6 mm at 0.01 mm, or 1e8 stitches.
  EXPECT_EQ(huge.rfind("InvalidInput: the stitches would exceed", 0), 0u) << huge;
  // A single point is valid input with nothing to sew, so it gives empty output and not an error.
  EXPECT_TRUE(generate_running_stitch(std::vector<double>{1, 2}, wire(2)).empty());
}

TEST(RunningExport, BeanRepeatsSewEachStitchOddTimes) {
  struct Case {
    std::uint32_t bean;
    std::size_t perStitch;
  };
  // Bean counts 0 and 1 both give a single stroke; from 1 up the strokes are 2 * bean - 1. The
  // number stays odd so that a stitch finishes at its far end, ready for the next one. For bean 3
  // that is 1 + 4 * 5 = 21 needle points.
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 3}, Case{3, 5}}) {
    Polyline p =
        needles(generate_running_stitch(std::vector<double>{0, 0, 10, 0}, wire(2.5, c.bean)));
    // Four stitches of 2.5 mm, each sewn perStitch times.
    EXPECT_EQ(p.size(), 1 + 4 * c.perStitch) << c.bean;
    if (c.bean == 2) {
      EXPECT_NEAR(core::distance(p[1], {2.5, 0}), 0, 1e-5);
      EXPECT_EQ(p[2], (Point{0, 0}));
      // Exact equality is intended: the third stroke must land in the same hole as the first, not
      // merely near it.
      EXPECT_EQ(p[3], p[1]);
    }
  }
}

TEST(RunningExport, SculptureAlternatesLengthsAndRepeats) {
  WireRunningConfig w = wire(2.5);
  w.sculpture = WireSculptureRun{1.0, 3.0, 1, 2};
  Polyline p = needles(generate_running_stitch(std::vector<double>{0, 0, 40, 0}, w));
  // 1 mm once, then 3 mm sewn three times (forward, back, forward), in turn.
  ASSERT_GE(p.size(), 6u);
  EXPECT_NEAR(p[1].x, 1.0, 1e-5);
  EXPECT_NEAR(p[2].x, 4.0, 1e-5);
  EXPECT_NEAR(p[3].x, 1.0, 1e-5);
  EXPECT_NEAR(p[4].x, 4.0, 1e-5);
  // The cycle restarts from where the last 3 mm stroke ended, so the next 1 mm stitch goes from 4
  // to 5.
  EXPECT_NEAR(p[5].x, 5.0, 1e-5);
  EXPECT_EQ(p.back(), (Point{40, 0}));
}

TEST(RunningExport, MinimumLengthExtendsStitchesCutShortByTheTolerance) {
  // A line wobbling 0.05 mm either side every 0.3 mm: with a tight tolerance every vertex would
  // stop a stitch.
  std::vector<double> line;
  for (int i = 0; i <= 40; ++i) line.insert(line.end(), {0.3 * i, i % 2 ? 0.05 : -0.05});
  WireRunningConfig w = wire(2.5);
  // Skipping one vertex would leave it 0.1 mm away from the chord between its neighbours, ten
  // times this tolerance.
  w.toleranceMm = 0.01;
  Polyline tight = needles(generate_running_stitch(line, w));
  // The distance from one vertex to the third after it is about 0.906 mm, still under this
  // minimum, so stitches must run past several vertices although the tolerance alone would stop
  // them.
  w.minStitchLengthMm = 1.0;
  Polyline p = needles(generate_running_stitch(line, w));
  EXPECT_GT(tight.size(), p.size() * 2);
  // The last stitch is left out because it takes whatever remains before the end of the line and
  // may be shorter than the minimum.
  for (std::size_t i = 1; i + 1 < p.size(); ++i)
    EXPECT_GE(core::distance(p[i - 1], p[i]), 1.0 - 1e-6) << i;
  EXPECT_EQ(p.back(), (Point{12, -0.05}));
}

TEST(RunningExport, PassesEndAtAlternateEnds) {
  for (std::uint32_t passes : {1u, 2u, 3u}) {
    WireRunningConfig w = wire(2.5);
    w.passes = passes;
    Polyline p = needles(generate_running_stitch(std::vector<double>{0, 0, 10, 0}, w));
    // The turning point between two passes is counted once: two passes give 1 + 4 * 2 = 9 needle
    // points, not 10.
    EXPECT_EQ(p.size(), 1 + 4 * passes);
    EXPECT_EQ(p.back(), passes % 2 == 0 ? Point(0, 0) : Point(10, 0));
  }
}

TEST(RunningExport, EntryOrientsOpenAndClosedLines) {
  WireRunningConfig w = wire(2.5);
  // The entry is 1 mm from the end of the line and 11 mm from its start, so the line is sewn
  // backwards. The path begins at the line's own end; the entry point is not added as a needle
  // point.
  w.entryPoint = Point{11, 0};
  Polyline open = needles(generate_running_stitch(std::vector<double>{0, 0, 10, 0}, w));
  EXPECT_EQ(open.front(), (Point{10, 0}));
  EXPECT_EQ(open.back(), (Point{0, 0}));

  // A square ring with the entry near its third vertex starts and ends there.
  std::vector<double> ring = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
  w.entryPoint = Point{10.5, 10.5};
  Polyline closed = needles(generate_running_stitch(ring, w));
  EXPECT_EQ(closed.front(), (Point{10, 10}));
  EXPECT_EQ(closed.back(), (Point{10, 10}));
  // Moving the start of the ring must not lose its old seam: (0, 0) is now an ordinary corner but
  // still gets a needle point.
  EXPECT_NE(std::find(closed.begin(), closed.end(), Point{0, 0}), closed.end());
}

TEST(RunningExport, AnchorsFollowReversal) {
  WireRunningConfig w = wire(3);
  w.anchorVertices = std::vector<std::uint32_t>{1};
  w.entryPoint = Point{20, 0};
  // Vertex 1 of the drawn line is (1.3, 0); it keeps its needle point after the reversal.
  Polyline p = needles(generate_running_stitch(std::vector<double>{0, 0, 1.3, 0, 10, 0}, w));
  EXPECT_EQ(p.front(), (Point{10, 0}));
  EXPECT_NE(std::find_if(p.begin(), p.end(),
                         [](Point q) {
                           return core::distance(q, {1.3, 0}) < 1e-9;
                         }),
            p.end());
}

TEST(RunningExport, RandomLengthsAreSeededAndBounded) {
  std::vector<double> line = {0, 0, 50, 0};
  auto run = [&](std::optional<std::uint64_t> seed) {
    WireRunningConfig w = wire(2.5);
    w.randomize = true;
    w.randomSeed = seed;
    return generate_running_stitch(line, w);
  };
  EXPECT_EQ(run(0), run(0));
  // An unset seed behaves as seed 0, so output stays repeatable even when the caller gives none.
  EXPECT_EQ(run(std::nullopt), run(0));
  EXPECT_NE(run(1), run(2));
  Polyline p = needles(run(7));
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    double d = core::distance(p[i - 1], p[i]);
    // The default spread is 30 percent either way, 1.75 to 3.25 mm here. The final stitch is not
    // checked, since it is cut to reach the end of the line.
    EXPECT_GE(d, 0.7 * 2.5 - 1e-9);
    EXPECT_LE(d, 1.3 * 2.5 + 1e-9);
  }
  EXPECT_EQ(p.back(), (Point{50, 0}));
}

TEST(RunningExport, BackstitchWithThreeStrokesGoesForwardBackForward) {
  WireRunningConfig w = wire(2.5);
  w.backstitch = WireBackstitchRun{3, 0.0, 0.0};
  Polyline p = needles(generate_running_stitch(std::vector<double>{0, 0, 5, 0}, w));
  // Two stitches of three strokes give 1 + 2 * 3 = 7 needle points. The second group starts at
  // 2.5, where the first one ended.
  Polyline expect = {{0, 0}, {2.5, 0}, {0, 0}, {2.5, 0}, {5, 0}, {2.5, 0}, {5, 0}};
  ASSERT_EQ(p.size(), expect.size());
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(core::distance(p[i], expect[i]), 0, 1e-5);
}

TEST(RunningExport, StemStitchAlternatesSidesOfTheLine) {
  WireRunningConfig w = wire(2.5);
  w.stemstitch = WireStemstitch{1.0, 1.0, 0.0, 1};
  Polyline p = needles(generate_running_stitch(std::vector<double>{0, 0, 4, 0}, w));
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p.front(), (Point{0, 0}));
  EXPECT_EQ(p.back(), (Point{4, 0}));
  // Inner needle points sit 0.5 mm off the line on either side, hence the absolute value; the two
  // ends stay on the line and are skipped.
  for (std::size_t i = 1; i + 1 < p.size(); ++i) EXPECT_NEAR(std::abs(p[i].y), 0.5, 1e-9);
}

TEST(RunningExport, HandStitchIsDeterministicAndStaysNearTheLine) {
  WireRunningConfig w = wire(2.5);
  w.handStitch = WireHandStitch{5, 5, 3, 5, 42};
  std::vector<double> line = {0, 0, 30, 0};
  auto a = generate_running_stitch(line, w);
  EXPECT_EQ(a, generate_running_stitch(line, w));
  // Only the seed changes, so a different result shows that the seed drives the irregularity.
  w.handStitch->seed = 43;
  EXPECT_NE(a, generate_running_stitch(line, w));
  // The sideways drift is limited to 0.3 of the stitch length, 0.75 mm here.
  for (Point q : needles(a)) EXPECT_LE(std::abs(q.y), 0.3 * 2.5 + 1e-9);
}

TEST(RunningPathEntry, MidPathEntryCoversTheLineAndEndsAtExit) {
  RunningConfig cfg;
  // Tenths of a millimetre, so 25 is a 2.5 mm stitch on a 10 mm line.
  cfg.lengths = {25};
  cfg.entry = Point{50, 20};
  cfg.exit = Point{50, -20};
  Polyline out = generate_running_path({{0, 0}, {100, 0}}, cfg);
  // Unlike the entry of the wire config above, entry and exit here are themselves the first and
  // last needle points. They sit over the middle of the line, so the path has to visit both ends
  // before leaving.
  EXPECT_EQ(out.front(), (Point{50, 20}));
  EXPECT_EQ(out.back(), (Point{50, -20}));
  double minX = 1e9, maxX = -1e9;
  for (Point p : out) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(maxX, 100);
  for (std::size_t i = 1; i < out.size(); ++i)
    EXPECT_LE(core::distance(out[i - 1], out[i]), 25 + 1e-5);
}

TEST(MotifTable, HoldsTheTwentyThreeMotifsWithTheirShapes) {
  const auto& names = pattern_motif_names();
  ASSERT_EQ(names.size(), 23u);
  EXPECT_EQ(names.front(), "heart");
  EXPECT_EQ(names.back(), "ogee");
  struct Case {
    const char* name;
    bool closed;
    bool upright;
    double runGapTenths;
  };
  for (Case c : {Case{"heart", true, false, 10}, Case{"circle", true, false, 8},
                 Case{"wave", false, true, 0}, Case{"columns", false, false, 40},
                 Case{"bobbin", false, false, 31}, Case{"ogee", true, false, 0},
                 Case{"star", true, false, 10}}) {
    auto m = tatami_pattern_motifs(c.name);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->is_closed(), c.closed) << c.name;
    EXPECT_EQ(m->is_upright(), c.upright) << c.name;
    EXPECT_NEAR(m->run_gap(), c.runGapTenths, 1e-9) << c.name;
  }
  // Lookup is case-sensitive, and an unknown name gives an empty result, which is why the loop
  // above asserts before it dereferences.
  EXPECT_FALSE(tatami_pattern_motifs("Heart"));
  auto chevron = tatami_pattern_motifs("chevron");
  EXPECT_TRUE(chevron->gap_along_adjustable());
  EXPECT_FALSE(chevron->gap_across_adjustable());
  // The table keeps orientation in radians: -20 degrees is about -0.349.
  EXPECT_NEAR(tatami_pattern_motifs("bobbin")->orientation, -20 * std::numbers::pi / 180, 1e-12);
}

TEST(MotifRun, FitOnClosedLinePlacesWholeMotifsAndOmitFirstRunsPlain) {
  // A 40 mm square ring; circles 4 mm wide with a 1 mm gap fit exactly 8 times.
  std::vector<double> ring = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
  for (auto& v : ring) v *= 1.0;
  WireRunningConfig w = wire(2.5);
  w.motif = WireMotifRun{"circle", 4.0, 1.0, false, false, false, std::nullopt};
  auto withMotifs = needles(generate_running_stitch(ring, w));
  auto plain = needles(generate_running_stitch(ring, wire(2.5)));
  // The plain ring has 16 stitches and 17 needle points, so the motifs must bring the count above
  // 51.
  EXPECT_GT(withMotifs.size(), plain.size() * 3);
  EXPECT_EQ(withMotifs.front(), (Point{0, 0}));
  EXPECT_EQ(withMotifs.back(), (Point{0, 0}));
  // Motif stitches (1.5 mm) and the joining runs (2.5 mm) stay within the run length.
  for (std::size_t i = 1; i < withMotifs.size(); ++i)
    EXPECT_LE(core::distance(withMotifs[i - 1], withMotifs[i]), 2.5 + 1e-5)
        << i << " " << withMotifs[i - 1].x << "," << withMotifs[i - 1].y << " -> "
        << withMotifs[i].x << "," << withMotifs[i].y;

  w.motif->omitFirst = true;
  auto omitted = needles(generate_running_stitch(ring, w));
  EXPECT_LT(omitted.size(), withMotifs.size());
  // Omitting the first motif leaves the start of the line as a plain run along y = 0.
  EXPECT_NEAR(omitted[1].y, 0.0, 1e-9);
  EXPECT_EQ(generate_running_stitch(ring, w), generate_running_stitch(ring, w));
}

TEST(MotifRun, EveryTableMotifRunsWithinTheStitchLength) {
  const std::vector<double> line = {0, 0, 25, 0, 50, 8};
  for (const std::string& name : pattern_motif_names()) {
    WireRunningConfig w = wire(2.5);
    // Only the name is given, so this also checks that each motif can be sewn without a size or
    // gap from the caller.
    w.motif = WireMotifRun{name, {}, {}, {}, {}, {}, {}};
    Polyline p = needles(generate_running_stitch(line, w));
    ASSERT_GT(p.size(), 10u) << name;
    EXPECT_EQ(p.front(), (Point{0, 0})) << name;
    EXPECT_EQ(p.back(), (Point{50, 8})) << name;
    for (std::size_t i = 1; i < p.size(); ++i) {
      EXPECT_LE(core::distance(p[i - 1], p[i]), 2.5 + 1e-5) << name << " " << i;
      // Also rules out zero-length stitches, which would appear if the join between a motif and
      // the run repeated a point.
      EXPECT_GT(core::distance(p[i - 1], p[i]), 1e-9) << name << " " << i;
    }
  }
}

TEST(MotifRun, FittedMotifsOnASpikyRingStayWithinTheStitchLength) {
  // Round a spike an instance's chord spans much more arc than its reference length, so a
  // fitted instance may start before the previous one ended; it is reached by running stitches.
  std::vector<double> ring;
  for (int k = 0; k <= 16; ++k) {
    // Taking k modulo 16 makes the last point bit-identical to the first; the sine of a full turn
    // computed in floating point is not exactly zero, so the ring would otherwise not close
    // exactly.
    double t = 2 * std::numbers::pi * (k % 16) / 16, r = k % 2 == 0 ? 14 : 5;
    ring.insert(ring.end(), {r * std::cos(t), r * std::sin(t)});
  }
  for (const std::string& name : pattern_motif_names()) {
    if (name == "columns") continue;  // no length of its own: refused without a gap
    for (double size : {5.0, 9.0}) {
      WireRunningConfig w = wire(2.5);
      w.motif = WireMotifRun{name, size, 0.0, {}, {}, {}, {}};
      Polyline p = needles(generate_running_stitch(ring, w));
      for (std::size_t i = 1; i < p.size(); ++i)
        EXPECT_LE(core::distance(p[i - 1], p[i]), 2.5 + 1e-5) << name << " " << size << " " << i;
    }
  }
}

TEST(MotifRun, FailuresAndUnknownNames) {
  std::vector<double> line = {0, 0, 50, 0};
  WireRunningConfig w = wire(2.5);
  w.motif = WireMotifRun{"no such motif", {}, {}, {}, {}, {}, {}};
  // An unknown name falls back to the plain run here, whereas the motif column of a satin reports
  // it as an error.
  EXPECT_EQ(generate_running_stitch(line, w), generate_running_stitch(line, wire(2.5)));
  w.motif = WireMotifRun{"heart", 0.05, 0.0, {}, {}, {}, {}};
  EXPECT_EQ(error_of(line, w),
            "InvalidInput: the motif repeat (reference length plus gap) collapses at size 0.05 and "
            "gap 0");
  w.motif = WireMotifRun{"heart", -1.0, 0.0, {}, {}, {}, {}};
  EXPECT_EQ(error_of(line, w).rfind("InvalidInput: a motif size must be non-negative", 0), 0u);
  w.motif = WireMotifRun{"heart", 5.0, INFINITY, {}, {}, {}, {}};
  EXPECT_EQ(error_of(line, w), "InvalidInput: a motif gap must be finite");
  // The size of 4 does not help, because this motif has no length along the line; with a zero gap
  // the repeat is zero and would never advance.
  w.motif = WireMotifRun{"columns", 4.0, 0.0, {}, {}, {}, {}};
  // Upright ticks without length and gap would pile up on one spot.
  EXPECT_EQ(error_of(line, w).rfind("InvalidInput: the motif repeat", 0), 0u);
}

}  // namespace
}  // namespace fennorbeck::stitch
