#include "fennorbeck/core/offset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fennorbeck/core/compound_path.hpp"

using namespace fennorbeck::core;

namespace {

std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const GeometryError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(OffsetPolyline, StraightLineGetsAPointPerMillimetre) {
  const OffsetRails r = offset_polyline_with_corners({0, 0, 10, 0}, 1, false, "mitre");
  ASSERT_EQ(r.a.size(), 11u);
  ASSERT_EQ(r.b.size(), 11u);
  for (size_t i = 0; i < r.a.size(); ++i) {
    EXPECT_NEAR(r.a[i].y, 1, 1e-12);  // left of travel along +x is +y
    EXPECT_NEAR(r.b[i].y, -1, 1e-12);
    EXPECT_NEAR(r.a[i].x, r.b[i].x, 1e-12);
  }
  EXPECT_TRUE(offset_polyline_with_corners({5, 5}, 1, false, "round").a.empty());
}

TEST(OffsetPolyline, CornerStyles) {
  // A left turn of 90 degrees at (10, 0), segments short enough to have one interior point.
  const std::vector<double> ell{0, 0, 10, 0, 10, 10};
  struct Case {
    const char* style;
    size_t corner_points;
  } cases[] = {{"mitre", 1}, {"square", 1}, {"bevel", 2}, {"round", 5}, {"ROUND", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    const OffsetRails r = offset_polyline_with_corners(ell, 1, false, c.style);
    // 1 start + 9 interior + corner + 9 interior + 1 end.
    ASSERT_EQ(r.a.size(), 20 + c.corner_points);
    for (size_t k = 10; k < 10 + c.corner_points; ++k) {
      if (c.corner_points == 1) {
        EXPECT_NEAR(distance(r.a[k], {10, 0}), std::sqrt(2.0), 1e-12);
        EXPECT_NEAR(distance(r.b[k], {10, 0}), std::sqrt(2.0), 1e-12);
      } else {
        EXPECT_NEAR(distance(r.a[k], {10, 0}), 1, 1e-12);
      }
    }
  }
  // A hairpin of 170 degrees exceeds the mitre limit and is bevelled.
  const double t = 170 * M_PI / 180;
  const OffsetRails hairpin =
      offset_polyline_with_corners({0, 0, 1, 0, 1 + std::cos(t), std::sin(t)}, 0.5, false, "mitre");
  EXPECT_EQ(hairpin.a.size(), 6u);  // 1 + 1 + 2 (bevel) + 1 + 1
}

TEST(OffsetPolyline, ClosedRingJoinsEveryVertex) {
  const OffsetRails r = offset_polyline_with_corners({0, 0, 4, 0, 4, 4, 0, 4}, 0.5, true, "mitre");
  ASSERT_EQ(r.a.size(), 4u + 4 * 3);
  // Counter-clockwise square: left rail inside, right rail outside.
  EXPECT_NEAR(r.a[0].x, 0.5, 1e-12);
  EXPECT_NEAR(r.a[0].y, 0.5, 1e-12);
  EXPECT_NEAR(r.b[0].x, -0.5, 1e-12);
}

TEST(OffsetRails, Errors) {
  EXPECT_EQ(error_of([] {
              offset_polyline_with_corners({0, 0, 1}, 1, false, "bevel");
            }),
            "polyline must have even length (x, y pairs)");
  for (double h : {0.0, -1.0, double(INFINITY), double(NAN)})
    EXPECT_EQ(error_of([&] {
                offset_polyline_with_corners({0, 0, 1, 1}, h, false, "bevel");
              }),
              "half_width_mm must be positive and finite");
  EXPECT_EQ(error_of([] {
              offset_bezier_path_with_corners({0, 0, 1}, {}, {}, 1, false, "");
            }),
            "anchors must have even length (x, y pairs)");
  EXPECT_EQ(error_of([] {
              offset_bezier_path_with_corners({0, 0, 1, 1}, {0, 0}, {}, 1, false, "");
            }),
            "handles_out must match anchors length");
  EXPECT_EQ(error_of([] {
              offset_bezier_path_with_corners({0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0}, 1, false, "");
            }),
            "handles_in must match anchors length");
  // Absurd lengths are refused instead of allocating without bound; NaN points do not crash.
  EXPECT_EQ(error_of([] {
              offset_polyline_with_corners({0, 0, 1e300, 0}, 1, false, "bevel");
            }),
            "polyline is too long to offset");
  // A dense zigzag offset by a huge half width: every vertex is a full-turn round join (and
  // every bezier segment a long adaptive walk), so the work is refused rather than run for
  // minutes on gigabytes of rail points.
  std::vector<double> zig, far_out, far_in;
  for (int i = 0; i < 5000; ++i) {
    const double x = i * 1e-3, y = (i % 2) * 1e-3;
    zig.insert(zig.end(), {x, y});
    far_out.insert(far_out.end(), {x + 1e5, y + 3e5});
    far_in.insert(far_in.end(), {x - 2e5, y - 1e5});
  }
  EXPECT_EQ(error_of([&] { offset_polyline_with_corners(zig, 1e6, false, "round"); }),
            "polyline is too long to offset");
  EXPECT_EQ(
      error_of([&] { offset_bezier_path_with_corners(zig, far_out, far_in, 1e6, false, "round"); }),
      "bezier path is too long to offset");
  EXPECT_NO_THROW(offset_polyline_with_corners({0, 0, NAN, 0, 3, 3}, 1, false, "round"));
  // A corner between non-finite directions is bevelled whatever the style (the round join's
  // step count would be NaN).
  const std::vector<Point> nan_anchor{{0, 0}, {NAN, 0}, {5, 5}};
  const BezierRails nan_corner =
      offset_bezier_rails(nan_anchor, nan_anchor, nan_anchor, 1, false, CornerStyle::Round);
  ASSERT_EQ(nan_corner.corners.size(), 1u);
  EXPECT_EQ(nan_corner.corners[0].rail_end - nan_corner.corners[0].rail_begin, 2u);
  EXPECT_EQ(nan_corner.rails.a.size(), nan_corner.rails.b.size());
  EXPECT_NO_THROW(
      offset_bezier_path_with_corners({0, 0, NAN, 1}, {5, 5, 0, 0}, {0, 0, 3, NAN}, 1, false, ""));
}

TEST(OffsetBezier, HandlesOnAnchorsActLikeAPolyline) {
  const std::vector<double> anchors{0, 0, 10, 0, 10, 10};
  const OffsetRails r =
      offset_bezier_path_with_corners(anchors, anchors, anchors, 1, false, "mitre");
  ASSERT_EQ(r.a.size(), 3u);  // no subdivision of straight segments
  EXPECT_EQ(r.a[0], Point(0, 1));
  EXPECT_NEAR(r.a[1].x, 9, 1e-12);
  EXPECT_NEAR(r.a[1].y, 1, 1e-12);
  EXPECT_EQ(r.b[2], Point(11, 10));
}

TEST(OffsetBezier, CurvedRailsFollowTheCurveWithinTolerance) {
  // A quarter circle of radius 20 as one cubic, offset by 2 on each side.
  const double k = 0.5522847498 * 20;
  const std::vector<double> anchors{20, 0, 0, 20}, out{20, k, 0, 20}, in{20, 0, k, 20};
  const BezierRails br = offset_bezier_rails({{20, 0}, {0, 20}}, {{20, k}, {0, 20}},
                                             {{20, 0}, {k, 20}}, 2, false, CornerStyle::Round);
  const OffsetRails r = offset_bezier_path_with_corners(anchors, out, in, 2, false, "round");
  EXPECT_EQ(r.a, br.rails.a);
  ASSERT_EQ(r.a.size(), r.b.size());
  ASSERT_GT(r.a.size(), 3u);
  for (size_t i = 0; i < r.a.size(); ++i) {
    EXPECT_NEAR(length(r.a[i]), 18, 0.02);  // the curve turns left: rail a is inside
    EXPECT_NEAR(length(r.b[i]), 22, 0.02);
  }
  // Chords of consecutive rail points stay within 0.1 mm of the true offset circle.
  for (size_t i = 0; i + 1 < r.b.size(); ++i) {
    const Point mid = (r.b[i] + r.b[i + 1]) / 2;
    EXPECT_LT(22 - length(mid), 0.1 + 0.02);
  }

  // A sharp turn between two curves gets a corner record.
  const BezierRails corner =
      offset_bezier_rails({{0, 0}, {10, 0}, {10, 10}}, {{3, 1}, {11, 3}, {10, 10}},
                          {{0, 0}, {7, 1}, {9, 7}}, 1, false, CornerStyle::Bevel);
  ASSERT_EQ(corner.corners.size(), 1u);
  EXPECT_EQ(corner.corners[0].vertex, Point(10, 0));
  EXPECT_EQ(corner.corners[0].rail_end - corner.corners[0].rail_begin, 2u);
  EXPECT_GT(corner.corners[0].cross, 0);
}
