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
