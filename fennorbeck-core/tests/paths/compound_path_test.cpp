/*
 * Checks two conversions: contours of Bezier points into polylines and polygons, and rings back
 * into contours. The flattening tests build small contours or parametric shapes, run them through
 * the flatten functions, and compare the result with exact cubic points, corners or error texts.
 * The rebuild test goes the other way, from rings to closed contours with identifiers. Every test
 * builds its own input and shares no state, so their order does not matter.
 */
#include "fennorbeck/core/compound_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using namespace fennorbeck::core;

namespace {

BezierPoint corner(double x, double y) { return {x, y, std::nullopt, std::nullopt, "corner"}; }

// The start corner is not repeated at the end; only the closed flag says that the last point joins
// the first.
Contour square_contour(double x0, double y0, double x1, double y1, bool closed = true) {
  return {"c", {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1)}, closed};
}

// Evaluates the cubic straight from its Bernstein weights, independent of the flattening it
// judges. At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
Point cubic(const Point c[4], double t) {
  const double m = 1 - t;
  return c[0] * (m * m * m) + c[1] * (3 * m * m * t) + c[2] * (3 * m * t * t) + c[3] * (t * t * t);
}

// A line with fewer than two points has no segment, so the result stays INFINITY and fails a
// tolerance check.
double distance_to_polyline(Point p, const Polyline& line) {
  double best = INFINITY;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const Point a = line[i], d = line[i + 1] - a;
    const double len2 = dot(d, d);
    // Clamping keeps the nearest point on the segment rather than on its endless extension.
    // Repeated points give len2 = 0, where the division would yield NaN.
    const double t = len2 > 0 ? std::clamp(dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, distance(p, a + d * t));
  }
  return best;
}

}  // namespace

TEST(Flatten, StraightContoursKeepTheirCorners) {
  const Polyline sq = flatten_bezier_adaptive(square_contour(0, 0, 10, 10).points, true);
  ASSERT_EQ(sq.size(), 5u);
  EXPECT_EQ(sq.front(), sq.back());
  EXPECT_EQ(sq[2], Point(10, 10));
  EXPECT_TRUE(flatten_bezier_adaptive({}, true).empty());
  // A single anchor stays a single point even when closed; its start is not repeated.
  EXPECT_EQ(flatten_bezier_adaptive({corner(3, 4)}, true), Polyline{Point(3, 4)});
  EXPECT_EQ(flatten_bezier_adaptive(square_contour(0, 0, 1, 1).points, false).size(), 4u);
}

TEST(Flatten, CurvesStayWithinTheToleranceAndEndOnTheAnchors) {
  // A closed two-anchor lens: out along the top curve, back along the bottom one.
  BezierPoint a{0, 0, Point{0, -20}, Point{0, 20}, "smooth"};
  // The incoming handle shapes the top curve and the outgoing one the bottom, so the two curves
  // mirror each other. The top one peaks at 3/4 of its handles' height, y = 15.
  BezierPoint b{30, 0, Point{30, 20}, Point{30, -20}, "smooth"};
  const Polyline line = flatten_bezier_adaptive({a, b}, true);
  ASSERT_GE(line.size(), 3u);
  EXPECT_EQ(line.front(), a.anchor());
  EXPECT_EQ(line.back(), a.anchor());
  // The comparison is exact, so the middle anchor must be a vertex itself, not merely lie near the
  // line.
  EXPECT_NE(std::find(line.begin(), line.end(), b.anchor()), line.end());
  const Point top[4] = {a.anchor(), *a.handleOut, *b.handleIn, b.anchor()};
  const Point bottom[4] = {b.anchor(), *b.handleOut, *a.handleIn, a.anchor()};
  double worst = 0;
  for (int i = 0; i <= 2000; ++i) {
    worst = std::max(worst, distance_to_polyline(cubic(top, i / 2000.0), line));
    worst = std::max(worst, distance_to_polyline(cubic(bottom, i / 2000.0), line));
  }
  EXPECT_LE(worst, kFlattenToleranceMm);
  EXPECT_GT(worst, kFlattenToleranceMm / 10);  // not wastefully dense either

  // Absurd or non-finite coordinates stay bounded: refused, or a short polyline.
  auto wild = [](double scale) {
    std::vector<BezierPoint> pts;
    for (int i = 0; i < 100; ++i)
      pts.push_back({i * scale, 0, Point{i * scale, scale}, Point{i * scale, -scale}, "smooth"});
    return pts;
  };
  EXPECT_THROW(flatten_bezier_adaptive(wild(1e12), true), GeometryError);
  // Contours each under the bound must not add up past it either.
  std::vector<BezierPoint> big = wild(1e12);
  // Thirty anchors make thirty closed segments: one copy stays under the bound, two together are
  // refused.
  big.resize(30);
  const Contour part{"w", big, true};
  EXPECT_LT(flatten_bezier_adaptive(part.points, true).size(), kMaxFlattenedPoints);
  EXPECT_THROW(flatten_compound_path({{part, part}, {}}), GeometryError);
  EXPECT_THROW(flatten_closed_contours({part, part}), GeometryError);
  // Squares of 1e300 overflow a double to infinity, so distance tests lose their meaning here, yet
  // the point count must stay limited and nothing may be thrown.
  EXPECT_LE(flatten_bezier_adaptive(wild(1e300), true).size(), kMaxFlattenedPoints);
  const BezierPoint bad{NAN, 0, Point{NAN, 1}, std::nullopt, std::nullopt};
  EXPECT_LE(flatten_bezier_adaptive({bad, b, a}, true).size(), 2 * line.size());
}

TEST(Flatten, CompoundPathErrors) {
  struct Case {
    CompoundPath path;
    const char* message;
  } cases[] = {
      {CompoundPath{}, "Empty compound path"},
      {CompoundPath{{square_contour(0, 0, 1, 1, false)}, {}},
       "Boolean operations require closed shapes"},
      {CompoundPath{{Contour{"c", {corner(1, 1)}, true}}, {}},
       "Exterior contour has too few points"},
      {CompoundPath{{square_contour(0, 0, 1, 1)}, ParametricText{}},
       "Convert text to outlines before boolean ops"},
  };
  for (const auto& c : cases) {
    try {
      flatten_compound_path(c.path);
      // Reached only when nothing was thrown, so a missing error fails the case just as a wrong
      // text does.
      ADD_FAILURE() << "expected " << c.message;
    } catch (const GeometryError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Flatten, HolesComeFromLaterClosedContoursOnly) {
  CompoundPath p{{square_contour(0, 0, 10, 10), square_contour(2, 2, 4, 4, false),
                  square_contour(5, 5, 6, 6), Contour{"d", {corner(1, 1), corner(2, 2)}, true}},
                 {}};
  const Polygon poly = flatten_compound_path(p);
  ASSERT_EQ(poly.holes.size(), 2u);  // the open one is skipped; the two-point one is kept
  // With the open contour dropped, the first hole is the third contour. Its flattened ring ends on
  // its start point.
  EXPECT_EQ(poly.holes[0].front(), Point(5, 5));
  EXPECT_EQ(poly.holes[0].back(), Point(5, 5));
}

TEST(Flatten, ParametricOutlinesMatchTheDrawnShape) {
  // 64 segments plus the closing point at each radius: the count does not grow with size.
  for (double r : {0.01, 5.0, 5000.0}) {
    const Polygon e = flatten_compound_path({{}, ParametricEllipse{1, 2, r, r / 2}});
    EXPECT_EQ(e.exterior.size(), 65u);
    EXPECT_EQ(e.exterior.front(), e.exterior.back());
  }
  // Two sides cannot enclose an area, so the result has three, plus the closing point.
  const Polygon tri = flatten_compound_path({{}, ParametricPolygon{0, 0, 10, 2, 0}});
  EXPECT_EQ(tri.exterior.size(), 4u);
  // The first vertex sits a quarter turn past the rotation, as the front end draws it.
  EXPECT_NEAR(tri.exterior[0].x, 0, 1e-12);
  EXPECT_NEAR(tri.exterior[0].y, 10, 1e-12);
  // Five tips alternate with five inner points, plus the closing point, giving 11. The rotation of
  // a quarter turn adds to the built-in one, so the first tip points along -x.
  const Polygon star = flatten_compound_path({{}, ParametricStar{0, 0, 10, 4, 5, M_PI / 2}});
  EXPECT_EQ(star.exterior.size(), 11u);
  EXPECT_NEAR(star.exterior[0].x, -10, 1e-12);
  EXPECT_NEAR(distance(star.exterior[1], {0, 0}), 4, 1e-12);
  const Polygon rect = flatten_compound_path({{}, ParametricRectangle{1, 2, 3, 4}});
  EXPECT_EQ(rect.exterior, (Ring{{1, 2}, {4, 2}, {4, 6}, {1, 6}, {1, 2}}));

  // A rectangle drawn with rounded corners keeps them.
  Contour rounded{"r", {}, true};
  // A handle of about 0.5523 times the radius makes a cubic follow a quarter circle closely; the
  // radius here is 1.
  const double k = 0.5523 * 1;
  rounded.points = {{1, 0, Point{1 - k, 0}, std::nullopt, "smooth"},
                    {9, 0, std::nullopt, Point{9 + k, 0}, "smooth"},
                    {10, 1, Point{10, 1 - k}, std::nullopt, "smooth"},
                    {10, 9, std::nullopt, Point{10, 9 + k}, "smooth"},
                    {9, 10, Point{9 + k, 10}, std::nullopt, "smooth"},
                    {1, 10, std::nullopt, Point{1 - k, 10}, "smooth"},
                    {0, 9, Point{0, 9 + k}, std::nullopt, "smooth"},
                    {0, 1, std::nullopt, Point{0, 1 - k}, "smooth"}};
  const Polygon rr = flatten_compound_path({{rounded}, ParametricRectangle{0, 0, 10, 10}});
  // An outline made from the rectangle's parameters would have a vertex at (0, 0) and fail, so
  // this shows that the drawn contour takes precedence.
  for (Point p : rr.exterior) EXPECT_GT(distance(p, {0, 0}), 0.5);
}

TEST(Rebuild, ContoursAreFreshCornerRings) {
  const Ring ring{{0, 0}, {4, 0}, {4, 4}, {0, 0}};
  const Contour a = new_contour_with_id(ring), b = new_contour_with_id(ring);
  EXPECT_EQ(a.points.size(), 3u);
  EXPECT_TRUE(a.closed);
  EXPECT_NE(a.id, b.id);
  // The pattern is that of a random UUID: version digit 4, then a variant digit from 8 to b.
  EXPECT_TRUE(std::regex_match(
      a.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  for (const BezierPoint& p : a.points) {
    EXPECT_FALSE(p.handleIn || p.handleOut);
    EXPECT_EQ(p.nodeType, "corner");
  }

  const Ring big{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const Ring small{{2, 2}, {3, 2}, {3, 3}, {2, 2}};
  const Ring dust{{0, 0}, {0.001, 0}, {0, 0.001}};
  // The roles are swapped on purpose: the ring of area 0.5 is passed as the exterior and the one
  // of area 100 as its hole. The dust triangle covers 5e-7 and must vanish without leaving an
  // empty path.
  const auto paths = rebuild_contours({{small, {big}}, {dust, {}}});
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].contours.size(), 2u);
  EXPECT_EQ(paths[0].contours[0].points.size(), 4u);  // the largest ring leads
  EXPECT_FALSE(paths[0].parametric.has_value());
}
