/*
 * Checks geometric helper functions against values that can be derived by hand: containment,
 * distances, simplification, resampling, disc overlap, graph components and curve fitting. Each
 * test calls the helpers directly on literal points and shares no state with the others. Many
 * inputs sit on a boundary, such as a point on an edge, a deviation equal to the tolerance or a
 * segment of zero length, because those cases fix the exact contract.
 */
#include "fennorbeck/core/helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fennorbeck/core/compound_path.hpp"

using namespace fennorbeck::core;

TEST(Helpers, PointInRingAndContainment) {
  const Ring sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The left edge counts as inside and the right edge as outside. With this half-open rule, two
  // squares sharing a vertical edge do not both claim a point on it.
  struct Case {
    Point p;
    bool inside;
  } cases[] = {{{0.5, 0.5}, true},
               {{0, 0.5}, true},
               {{1, 0.5}, false},
               {{2, 0.5}, false},
               {{0.5, 1.5}, false}};
  for (const auto& c : cases) EXPECT_EQ(point_in_ring(c.p, sq), c.inside) << c.p.x << "," << c.p.y;
  const Ring inner{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};
  // The result is the parity, not the number of rings: a point inside both rings gives false, a
  // point inside one gives true.
  EXPECT_FALSE(ring_containment_count({0.5, 0.5}, {sq, inner}));
  EXPECT_TRUE(ring_containment_count({0.1, 0.1}, {sq, inner}));
}

TEST(Helpers, DistancesAndArcLengths) {
  EXPECT_DOUBLE_EQ(point_segment_distance({5, 3}, {0, 0}, {10, 0}), 3);
  // The nearest point is clamped to the segment's end, giving the 3-4-5 distance to (0, 0). The
  // next check has a segment of zero length, which has no direction to project on.
  EXPECT_DOUBLE_EQ(point_segment_distance({-3, 4}, {0, 0}, {10, 0}), 5);
  EXPECT_DOUBLE_EQ(point_segment_distance({3, 4}, {0, 0}, {0, 0}), 5);
  const Polyline l{{0, 0}, {3, 4}, {3, 10}};
  EXPECT_EQ(polyline_arc_lengths(l), (std::vector<double>{0, 5, 11}));
  // A closed ring gets one more entry than it has points, for the edge from (3, 10) back to the
  // start.
  EXPECT_EQ(ring_arc_lengths(l, true), (std::vector<double>{0, 5, 11, 11 + std::hypot(3, 10)}));
  EXPECT_EQ(ring_arc_lengths(l, false).size(), 3u);
}

TEST(Helpers, DouglasPeuckerIsStrict) {
  const Polyline l{{0, 0}, {1, 0.5}, {2, 0}, {3, 2}, {4, 0}};
  EXPECT_EQ(simplify_polyline_dp(l, 2.0), (std::vector<size_t>{0, 4}));  // exactly 2: dropped
  // Index 3 lies 2 away from the chord and is kept. Index 2 is then about 1.11 from the new chord
  // between 0 and 3, under 1.9, so it goes.
  EXPECT_EQ(simplify_polyline_dp(l, 1.9), (std::vector<size_t>{0, 3, 4}));
  EXPECT_EQ(simplify_polyline_dp(l, 0.1), (std::vector<size_t>{0, 1, 2, 3, 4}));
  // Long zigzags do not recurse through the call stack.
  Polyline zig;
  for (int i = 0; i < 5000; ++i) zig.push_back({double(i), double(i * i % 7)});
  EXPECT_EQ(simplify_polyline_dp(zig, 0.01).size(), zig.size());
  EXPECT_EQ(simplify_ring_list({{{0, 0}, {1, 0.1}, {2, 0}}})[0].size(), 2u);
}

TEST(Helpers, VisvalingamDropsSmallTrianglesFirst) {
  const Polyline l{{0, 0}, {1, 0.01}, {2, 0}, {3, 3}, {4, 0}};
  // Index 1 spans a triangle of area 0.01 and is dropped; the triangles at 2 and 3 then have area
  // 3 each. Endpoints survive any tolerance, as the next check shows.
  EXPECT_EQ(simplify_polyline_vw(l, 0.5), (std::vector<size_t>{0, 2, 3, 4}));
  EXPECT_EQ(simplify_polyline_vw(l, 100), (std::vector<size_t>{0, 4}));
}

TEST(Helpers, UniformResampling) {
  // The piece count is the length divided by the spacing, rounded. An open line has one point more
  // than pieces, while a closed one does not repeat its start: 40 / 10 gives 4 points. A line of
  // zero length collapses to one point.
  struct Case {
    Polyline pts;
    double spacing;
    bool closed;
    size_t count;
  } cases[] = {
      {{{0, 0}, {10, 0}}, 3, false, 4},
      {{{0, 0}, {10, 0}}, 4, false, 4},  // 2.5 pieces round to 3
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 10, true, 4},
      {{{1, 1}, {1, 1}}, 1, false, 1},
  };
  for (const auto& c : cases) {
    const Polyline r = resample_polyline_uniform(c.pts, c.spacing, c.closed);
    ASSERT_EQ(r.size(), c.count);
    EXPECT_EQ(r.front(), c.pts.front());
  }
  const Polyline sq = resample_polyline_uniform({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 10, true);
  EXPECT_EQ(sq[2], Point(10, 10));
  const Polyline even = resample_polyline_uniform({{0, 0}, {10, 0}}, 4, false);
  // The spacing is stretched to fit whole pieces: three of 10 / 3 instead of two of 4 and a short
  // rest.
  EXPECT_NEAR(even[1].x, 10.0 / 3, 1e-12);
  EXPECT_THROW(resample_polyline_uniform({{0, 0}, {1, 0}}, 0, false), GeometryError);
  // The spacing is valid, but the point count would be far too large to allocate, so it must be
  // refused up front.
  EXPECT_THROW(resample_polyline_uniform({{0, 0}, {1e300, 0}}, 1, false), GeometryError);
}

TEST(Helpers, CircleIntersectionArea) {
  // Concentric, externally touching and nested discs come first, since they have no proper lens
  // between two crossing points.
  EXPECT_DOUBLE_EQ(circle_intersection_area({0, 0}, 2, {0, 0}, 2), M_PI * 4);
  EXPECT_DOUBLE_EQ(circle_intersection_area({0, 0}, 1, {3, 0}, 2), 0);
  EXPECT_DOUBLE_EQ(circle_intersection_area({0, 0}, 5, {1, 0}, 1), M_PI);
  // Two unit discs one radius apart: 2π/3 − √3/2.
  EXPECT_NEAR(circle_intersection_area({0, 0}, 1, {1, 0}, 1), 2 * M_PI / 3 - std::sqrt(3) / 2,
              1e-12);
}

TEST(Helpers, ConnectedComponents) {
  // Entry i lists the neighbours of node i. Node 3 has none and still forms its own component.
  const auto comps = graph_connected_components({{1}, {0, 2}, {1}, {}, {5}, {4}});
  ASSERT_EQ(comps.size(), 3u);
  EXPECT_EQ(comps[0], (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(comps[1], (std::vector<size_t>{3}));
  EXPECT_EQ(comps[2], (std::vector<size_t>{4, 5}));
}

TEST(Clothoid, QuarterCircleAndStraightLine) {
  const Polyline q = fit_clothoid({0, 0}, {1, 0}, {1, 1}, {0, 1}, 9);
  ASSERT_EQ(q.size(), 9u);
  // The arc has radius 1 around (0, 1), so the middle of the nine points lies at 45 degrees: (sin
  // 45, 1 - cos 45).
  EXPECT_NEAR(q[4].x, 0.707, 5e-4);
  EXPECT_NEAR(q[4].y, 0.293, 5e-4);
  EXPECT_NEAR(q.back().x, 1, 1e-12);
  EXPECT_NEAR(q.back().y, 1, 1e-12);
  const Polyline s = fit_clothoid({0, 0}, {1, 0}, {10, 0}, {1, 0}, 11);
  for (Point p : s) EXPECT_NEAR(p.y, 0, 2e-5);
  // A count of one yields the start point alone.
  EXPECT_EQ(fit_clothoid({2, 3}, {1, 0}, {5, 5}, {0, 1}, 1), Polyline{Point(2, 3)});
}

TEST(CurveFit, CubicFitRecoversACubicAndSplineMeetsTolerance) {
  const CubicFit truth{{0, 0}, {3, 8}, {9, -4}, {12, 2}, 0};
  Polyline pts;
  for (int i = 0; i <= 60; ++i) {
    const double t = i / 60.0, m = 1 - t;
    pts.push_back(truth.p0 * (m * m * m) + truth.p1 * (3 * m * m * t) + truth.p2 * (3 * m * t * t) +
                  truth.p3 * (t * t * t));
  }
  const CubicFit f = fit_cubic_bezier(pts);
  // The fit receives points without their curve parameters, so the control points are recovered
  // closely, not exactly.
  EXPECT_LT(f.max_error, 0.02);
  EXPECT_NEAR(f.p1.x, 3, 0.1);
  EXPECT_NEAR(f.p2.y, -4, 0.1);

  // More than six periods of a sine, which no single cubic can follow, so the spline has to split.
  Polyline wave;
  for (int i = 0; i <= 400; ++i) wave.push_back({i * 0.1, 3 * std::sin(i * 0.1)});
  const auto spline = fit_bezier_spline(wave, 0.05);
  ASSERT_GT(spline.size(), 1u);
  EXPECT_EQ(spline.front().p0, wave.front());
  EXPECT_EQ(spline.back().p3, wave.back());
  // Neighbouring pieces must share the joint exactly; a mere near match would leave gaps.
  for (size_t i = 0; i + 1 < spline.size(); ++i) EXPECT_EQ(spline[i].p3, spline[i + 1].p0);
  for (const CubicFit& c : spline) EXPECT_LE(c.max_error, 0.05);
}
