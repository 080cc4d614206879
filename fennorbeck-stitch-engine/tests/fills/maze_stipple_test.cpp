#include <gtest/gtest.h>

#include "fill_test_support.hpp"

using namespace fills_test;
using fennorbeck::stitch::generate_fill_stitch;
using fennorbeck::stitch::WireFillStitchConfig;

namespace {

WireFillStitchConfig kind(std::string k) {
  WireFillStitchConfig c;
  c.kind = std::move(k);
  return c;
}

// Two 10 mm discs joined by a 2 mm bar: the offsets split into two lobes.
FillShape dumbbell() {
  Ring r;
  for (int i = 0; i <= 40; ++i) {
    double a = 0.25 * std::numbers::pi + 1.5 * std::numbers::pi * i / 40;
    r.push_back({-150 + 100 * std::cos(a), 100 * std::sin(a)});
  }
  for (int i = 0; i <= 40; ++i) {
    double a = 1.25 * std::numbers::pi + 1.5 * std::numbers::pi * i / 40;
    r.push_back({150 + 100 * std::cos(a), 100 * std::sin(a)});
  }
  return {r, {}};
}

TEST(MazeFill, SquareSpiralsInAndBackOut) {
  auto c = kind("maze");
  c.entryPoint = Point{0, 0};
  auto v = generate_fill_stitch(square20(), c);
  auto pts = needle_points(v);
  EXPECT_NEAR(pts.front().x, 0, 1e-9);
  EXPECT_NEAR(pts.front().y, 0, 1e-9);
  // Ends on the 1 mm ring near the entry.
  Point e = pts.back();
  EXPECT_NEAR(std::min({e.x, e.y, 200 - e.x, 200 - e.y}), 10, 0.5);
  EXPECT_LT(fennorbeck::core::length(e), 40);
  EXPECT_EQ(check_inside(square20(), v, 1.0), "");
  EXPECT_GT(coverage(square20(), v, 5, 10, 11), 0.99);
  EXPECT_EQ(v, generate_fill_stitch(square20(), c));
}

TEST(MazeFill, LobesAndHolesAreCoveredWithoutCrossingHoles) {
  for (const auto& s : {dumbbell(), annulus(), star_with_holes()}) {
    auto v = generate_fill_stitch(s, kind("maze"));
    EXPECT_EQ(check_inside(s, v, 2.5), "");
    EXPECT_GT(coverage(s, v, 5, 12, 12), 0.97);
  }
}

TEST(MazeFill, SmallSplitOffLobeIsStillSewn) {
  // A 1.5 mm disc on a 0.8 mm neck: the first inward ring cuts it off as a piece smaller than
  // the ring step squared, which still gets a line round it.
  Ring disc = circle({235, 100}, 15, 32);
  std::size_t start = 0;
  for (std::size_t i = 0; i < disc.size(); ++i)
    if (disc[i].x < disc[start].x) start = i;
  Ring tip;
  for (std::size_t i = 1; i < disc.size(); ++i) tip.push_back(disc[(start + i) % disc.size()]);
  Ring shape{{0, 0}, {200, 0}, {200, 96}, {221, 96}};
  for (Point p : tip)
    if (p.x > 221) shape.push_back(p);
  shape.insert(shape.end(), {{221, 104}, {200, 104}, {200, 200}, {0, 200}});
  FillShape s{shape, {}};
  auto v = generate_fill_stitch(s, kind("maze"));
  double nearest = INFINITY;
  auto pts = needle_points(v);
  for (std::size_t i = 1; i < pts.size(); ++i)
    nearest = std::min(nearest, seg_dist({235, 100}, pts[i - 1], pts[i]));
  EXPECT_LT(nearest, 8.0);
  EXPECT_EQ(check_inside(s, v, 1.0), "");
}

TEST(MazeFill, DirectionSetsTheSenseOfTheRings) {
  // The first round runs along the outline from the entry back to it; its signed area gives the
  // sense. The square is counter-clockwise, so no direction follows it.
  auto sense = [](const char* dir) {
    auto c = kind("maze");
    c.entryPoint = Point{0, 0};
    if (dir) c.direction = dir;
    auto pts = needle_points(generate_fill_stitch(square20(), c));
    double area = 0;
    for (std::size_t i = 2; i < pts.size(); ++i) {  // after the jump and first stitch
      area += fennorbeck::core::cross(pts[i - 1], pts[i]);
      if (fennorbeck::core::length(pts[i]) < 1e-9) break;
    }
    return area > 0 ? 1 : -1;
  };
  EXPECT_EQ(sense("counterclockwise"), 1);
  EXPECT_EQ(sense("clockwise"), -1);
  EXPECT_EQ(sense(nullptr), 1);
}

TEST(MazeFill, RefusesBadSmoothingAndTooManyRings) {
  auto c = kind("maze");
  c.smoothing = 1.5;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(square20(), c); }),
            "InvalidInput: maze fill: smoothing must be between 0 and 1, got 1.5");
  FillShape wide{rect(0, 0, 90000, 100), {}};
  EXPECT_EQ(error_of([&] { generate_fill_stitch(wide, kind("maze")); }),
            "InvalidInput: maze fill: a shape 45000 deep at a spacing of 20 needs 4500 rings; "
            "the limit is 4096");
}

}  // namespace

namespace {

TEST(StippleFill, SeededDeterministicInsideAndCovering) {
  for (const auto& s : {square20(), annulus(), c_shape(), star_with_holes()}) {
    auto c = kind("stipple");
    c.seed = 7;
    auto v = generate_fill_stitch(s, c);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(check_inside(s, v, 0.5), "");
    EXPECT_EQ(v, generate_fill_stitch(s, c));
    EXPECT_GT(coverage(s, v, 5, 15, 20), 0.99);  // within a loop spacing
  }
  auto a = kind("stipple"), b = kind("stipple");
  a.seed = 1;
  b.seed = 2;
  EXPECT_NE(generate_fill_stitch(square20(), a), generate_fill_stitch(square20(), b));
  // Jitter above the cap behaves as the cap.
  a.jitter = 0.45;
  b = a;
  b.jitter = 3.0;
  EXPECT_EQ(generate_fill_stitch(square20(), a), generate_fill_stitch(square20(), b));
}

TEST(StippleFill, TravelBetweenRingsStaysOffHoles) {
  // A ring of small holes: runs end on different rings all the time.
  FillShape s{circle({0, 0}, 200, 128), {}};
  for (int k = 0; k < 6; ++k) {
    double a = k * std::numbers::pi / 3;
    s.holes.push_back(circle({110 * std::cos(a), 110 * std::sin(a)}, 30, 24, true));
  }
  auto c = kind("stipple");
  c.loopSpacingMm = 3;
  c.insetMm = 0;
  c.entryPoint = Point{-20, 0};
  c.exitPoint = Point{20, 0};
  auto v = generate_fill_stitch(s, c);
  EXPECT_EQ(check_inside(s, v, 0.5), "");
  auto pts = needle_points(v);
  EXPECT_NEAR(pts.front().x, -200, 1e-9);
  EXPECT_NEAR(pts.back().x, 200, 1e-9);
}

TEST(StippleFill, JoinBetweenSplitRegionsStaysOnTheShape) {
  // Two squares linked by a U-shaped corridor narrower than twice the inset: the inset leaves two
  // regions, and the straight line between them would cross the open gap.
  FillShape s{{{0, 0},
               {100, 0},
               {100, 185},
               {200, 185},
               {200, 0},
               {300, 0},
               {300, 100},
               {215, 100},
               {215, 200},
               {85, 200},
               {85, 100},
               {0, 100}},
              {}};
  auto c = kind("stipple");
  c.seed = 3;
  auto v = generate_fill_stitch(s, c);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(check_inside(s, v, 0.5), "");
  bool left = false, right = false;
  for (Point p : needle_points(v)) {
    left |= p.x < 90;
    right |= p.x > 210;
  }
  EXPECT_TRUE(left && right);
}

TEST(StippleFill, RefusesBadSpacingAndHugeLattices) {
  auto c = kind("stipple");
  c.loopSpacingMm = 0;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(square20(), c); }),
            "InvalidInput: stipple: loop spacing must be positive and finite, got 0");
  FillShape big{rect(0, 0, 20000, 20000), {}};
  c.loopSpacingMm = 1;
  c.insetMm = 0;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(big, c); }),
            "InvalidInput: stipple: a 20000 × 20000 shape at a loop spacing of 10 needs a lattice "
            "of order 11; the limit is 10");
}

}  // namespace
