#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/stitch/random.hpp"

namespace fennorbeck::stitch {
namespace {

using core::Point;
using core::Polyline;

double max_step(const Polyline& p) {
  double m = 0;
  for (std::size_t i = 1; i < p.size(); ++i) m = std::max(m, core::distance(p[i - 1], p[i]));
  return m;
}

bool contains(const Polyline& p, Point q, double eps = 1e-6) {
  for (Point r : p)
    if (core::distance(r, q) <= eps) return true;
  return false;
}

double point_segment_distance(Point p, Point a, Point b) {
  Point d = b - a;
  double l2 = core::dot(d, d);
  double t = l2 > 0 ? std::clamp(core::dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
  return core::distance(p, a + d * t);
}

RunningConfig with_length(double tenths) {
  RunningConfig c;
  c.lengths = {tenths};
  return c;
}

TEST(RunningPath, StraightLineIsDividedIntoEqualStitches) {
  Polyline out = generate_running_path({{0, 0}, {100, 0}}, with_length(30));
  ASSERT_EQ(out.size(), 5u);
  for (std::size_t i = 1; i < out.size(); ++i)
    EXPECT_NEAR(core::distance(out[i - 1], out[i]), 25.0, 1e-5);
}

TEST(RunningPath, CornerThresholdComparesSignedCosine) {
  // A right-angle corner placed where equal division would not land on it.
  const Polyline line = {{0, 0}, {47, 0}, {47, 47}};
  struct Case {
    double thresholdDeg;
    bool needlePointOnCorner;
  };
  for (Case c : {Case{45, true}, Case{89, true}, Case{100, false}, Case{135, false}}) {
    RunningConfig cfg = with_length(30);
    cfg.minCornerAngleDeg = c.thresholdDeg;
    Polyline out = generate_running_path(line, cfg);
    EXPECT_EQ(contains(out, {47, 0}), c.needlePointOnCorner) << c.thresholdDeg;
  }
  // A sharp 135-degree turn is still a corner for a 100-degree threshold.
  RunningConfig cfg = with_length(30);
  cfg.minCornerAngleDeg = 100;
  Polyline sharp = generate_running_path({{0, 0}, {47, 0}, {10, 37}}, cfg);
  EXPECT_TRUE(contains(sharp, {47, 0}));
}

TEST(RunningPath, ShortPieceBeforeCornerIsNotCut) {
  RunningConfig cfg = with_length(30);
  Polyline out = generate_running_path({{0, 0}, {3, 0}, {3, 60}}, cfg);
  EXPECT_FALSE(contains(out, {3, 0}));
}

TEST(RunningPath, AnchorsAlwaysGetANeedlePoint) {
  RunningConfig cfg = with_length(30);
  cfg.anchors = {1};
  Polyline out = generate_running_path({{0, 0}, {13, 0}, {100, 0}}, cfg);
  EXPECT_TRUE(contains(out, {13, 0}));
}

TEST(RunningPath, CircleStaysWithinLengthAndTolerance) {
  Polyline circle;
  for (int k = 0; k <= 200; ++k) {
    double a = 2 * std::numbers::pi * k / 200;
    circle.push_back({300 * std::cos(a), 300 * std::sin(a)});
  }
  RunningConfig cfg = with_length(40);
  Polyline out = generate_running_path(circle, cfg);
  EXPECT_LE(max_step(out), 40.0 + 1e-6);
  // Every vertex of the circle lies within the tolerance of some stitch.
  for (Point v : circle) {
    double best = 1e9;
    for (std::size_t i = 1; i < out.size(); ++i)
      best = std::min(best, point_segment_distance(v, out[i - 1], out[i]));
    EXPECT_LE(best, cfg.tolerance + 1e-6);
  }
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_GT(core::distance(out[i - 1], out[i]), 1e-9);
}

TEST(RunningPath, RandomStepCutShortAtACornerLengthensTheNextPiecesFirstStep) {
  // Two pieces (a 1.6 mm leg, a corner, a 10 mm leg) with 1 mm random stitches. When the first
  // piece's last step is cut short at the corner (fraction r advanced), the second piece's
  // first step is drawn from [lower + (1 - r)(upper - lower), upper].
  const Polyline line = {{0, 0}, {16, 0}, {16, 100}};
  int checked = 0;
  for (std::uint64_t seed = 1; seed < 200 && checked < 5; ++seed) {
    XorShift64 rng(seed);
    const double s1 = 7 + 6 * rng.next_f64();
    if (s1 >= 11) continue;  // no second step on the first leg
    const double s2 = 7 + 6 * rng.next_f64();
    if (s1 + s2 < 16) continue;  // second step not cut at the corner
    const double r = (16 - s1) / s2;
    const double lower = 7 + (1 - r) * 6;
    const double s3 = lower + rng.next_f64() * (13 - lower);
    RunningConfig cfg = with_length(10);
    cfg.randomize = true;
    cfg.randomSigma = 0.3;
    cfg.randomSeed = seed;
    Polyline out = generate_running_path(line, cfg);
    ASSERT_GE(out.size(), 4u);
    EXPECT_NEAR(out[1].x, s1, 1e-9) << seed;
    EXPECT_EQ(out[2], (Point{16, 0})) << seed;
    EXPECT_NEAR(out[3].y, s3, 1e-9) << seed;
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

}  // namespace
}  // namespace fennorbeck::stitch
