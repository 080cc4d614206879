/*
 * Sews forty random outlines with random settings and checks each fill for repeatability, a
 * minimum of needle points and staying within the outline. Shapes and settings are drawn from one
 * seeded generator, so adding, removing or reordering a draw changes all the rounds after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/tatami.hpp"
#include "fennorbeck/stitch/random.hpp"
#include "shapes.hpp"

namespace fennorbeck::stitch {
namespace {

using namespace testing;

// Seeded random star-shaped outlines with a hole and random settings: every fill succeeds,
// repeats exactly and stays inside the shape grown by the pull compensation.
TEST(TatamiFill, RandomShapesAndSettings) {
  XorShift64 rng(2024);
  const char* backstitch[] = {"none", "standard", "diagonal"};
  const char* patterns[] = {"", "diamond", "brick", "wave", "heart"};
  for (int round = 0; round < 40; ++round) {
    Shape s{"random", {}, {}};
    const int n = 5 + static_cast<int>(rng.next_f64() * 40);
    for (int k = 0; k < n; ++k) {
      // The angle only ever increases, so the outline cannot cross itself however the radii, 8 to
      // 22 mm, turn out.
      double a = 2 * std::numbers::pi * k / n;
      double r = 8 + rng.next_f64() * 14;
      s.exterior.push_back({r * std::cos(a), r * std::sin(a)});
    }
    if (rng.next_f64() < 0.6)
      s.holes.push_back(circle({rng.next_f64() * 2, rng.next_f64() * 2}, 3, 20, true));
    TatamiConfig c;
    c.angleDeg = rng.next_f64() * 360 - 180;
    c.rowSpacingMm = 0.25 + rng.next_f64() * 0.8;
    c.maxStitchLengthMm = 1.5 + rng.next_f64() * 5;
    c.minStitchLengthMm = rng.next_f64() * 0.6;
    c.staggers = 1 + static_cast<std::uint32_t>(rng.next_f64() * 6);
    c.underpath = rng.next_f64() < 0.5;
    c.underlayUnderpath = rng.next_f64() < 0.5;
    c.backstitch = backstitch[static_cast<int>(rng.next_f64() * 3)];
    c.skipLast = rng.next_f64() < 0.3;
    if (rng.next_f64() < 0.3) c.randomFactor = rng.next_f64();
    if (rng.next_f64() < 0.3) c.fillUnderlayStyle = "double";
    if (rng.next_f64() < 0.3) c.fillUnderlayInsetMm = rng.next_f64() * 3;
    if (rng.next_f64() < 0.3) c.fillUnderlayEdgeRun = true;
    if (rng.next_f64() < 0.3)
      c.entryPoint = Point{rng.next_f64() * 40 - 20, rng.next_f64() * 40 - 20};
    if (rng.next_f64() < 0.3)
      c.exitPoint = Point{rng.next_f64() * 40 - 20, rng.next_f64() * 40 - 20};
    if (rng.next_f64() < 0.4) c.pattern = patterns[static_cast<int>(rng.next_f64() * 5)];
    if (rng.next_f64() < 0.2) c.patternInteriorMm = rng.next_f64() * 8;
    // Kept at zero when no compensation is drawn, because the containment check below widens its
    // tolerance by this amount.
    const double pull = rng.next_f64() < 0.3 ? rng.next_f64() * 0.5 : 0.0;
    if (pull > 0) c.tatamiPullCompensationMm = pull;
    const auto v = generate_tatami_fill(tenths(s.exterior), tenths(s.holes), c);
    // A second run on the same input must match exactly, also when random stitch spacing is on.
    ASSERT_EQ(v, generate_tatami_fill(tenths(s.exterior), tenths(s.holes), c)) << round;
    auto pts = needles(v);
    ASSERT_GT(pts.size(), 10u) << round;
    // The exit point may lie outside: its final travel ends at the nearest boundary point.
    EXPECT_EQ(first_segment_outside(s, pts, pull + 0.05, 0.1), -1) << "round " << round;
  }
}

}  // namespace
}  // namespace fennorbeck::stitch
