/*
 * Drives boolean operations on compound paths, the even-odd simplification and the weld clean-up
 * with small shapes whose results can be worked out by hand. Operands start as plain rings, which
 * are wrapped into closed contours of corner points and then into compound paths; results go back
 * to rings so that they can be judged by area, piece count and exact points. The weld tests skip
 * the wrapping and pass rings or polygons straight in. The area helper ignores winding direction,
 * so most checks do not depend on which way a result is drawn.
 */
#include "fennorbeck/core/boolean.hpp"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <cmath>

using namespace fennorbeck::core;
namespace bg = boost::geometry;

namespace {

// Both optional fields stay empty, so contours made from these points have straight edges and
// their anchors alone describe the outline.
BezierPoint corner(double x, double y) { return {x, y, std::nullopt, std::nullopt, "corner"}; }

Contour ring_contour(const Ring& r) {
  Contour c{"c", {}, true};
  for (Point p : r) c.points.push_back(corner(p.x, p.y));
  return c;
}

// Runs counter-clockwise with y up when x0 < x1 and y0 < y1. The first point is not repeated at
// the end; tests that need a closed ring add it themselves.
Ring square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

CompoundPath shape(std::initializer_list<Ring> rings) {
  CompoundPath p;
  for (const Ring& r : rings) p.contours.push_back(ring_contour(r));
  return p;
}

// Keeps the anchors and drops the rest of each point, which loses nothing for the straight-edged
// shapes used here but would flatten curves.
Ring contour_ring(const Contour& c) {
  Ring r;
  for (const BezierPoint& p : c.points) r.push_back(p.anchor());
  return r;
}

// Even-odd area of a list of compound paths.
double area(const std::vector<CompoundPath>& paths) {
  double a = 0;
  for (const CompoundPath& p : paths) {
    // The first contour is the outline and the others are holes taken off it, so every path needs
    // at least one contour. Absolute values make the direction irrelevant: a 10 by 10 square with
    // a 6 by 6 hole gives 100 - 36 = 64.
    double s = std::abs(ring_signed_area(contour_ring(p.contours[0])));
    for (size_t i = 1; i < p.contours.size(); ++i)
      s -= std::abs(ring_signed_area(contour_ring(p.contours[i])));
    a += s;
  }
  return a;
}

}  // namespace

TEST(BooleanOp, OperationsOnTwoSquares) {
  const CompoundPath a = shape({square(0, 0, 10, 10)}), b = shape({square(5, 5, 15, 15)});
  // Each square covers 100 and they share the 5 by 5 corner, so the union is 100 + 100 - 25 = 175,
  // the difference 100 - 25 = 75 and the symmetric difference 2 * 75 = 150.
  struct Case {
    const char* op;
    size_t shapes;
    double area;
  } cases[] = {{"union", 1, 175},
               {"intersection", 1, 25},
               {"difference", 1, 75},
               {"symmetricDifference", 2, 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    const BooleanOpResult r = boolean_op_compound_paths(a, b, c.op);
    EXPECT_EQ(r.resultShapes.size(), c.shapes);
    EXPECT_NEAR(area(r.resultShapes), c.area, 1e-9);
    // The per-operand lists are filled for the symmetric difference and stay unset for the other
    // operations.
    EXPECT_EQ(r.resultAShapes.has_value(), std::string(c.op) == "symmetricDifference");
  }
  const BooleanOpResult u = boolean_op_compound_paths(a, b, "union");
  // Three corners of each square lie outside the other one, and the outlines cross at (10, 5) and
  // (5, 10): 3 + 3 + 2 = 8 points, with no repeated closing point.
  EXPECT_EQ(u.resultShapes[0].contours[0].points.size(), 8u);
  const BooleanOpResult x = boolean_op_compound_paths(a, b, "symmetricDifference");
  ASSERT_EQ(x.resultAShapes->size(), 1u);
  ASSERT_EQ(x.resultBShapes->size(), 1u);
  // The combined list holds the parts of A before those of B, so callers can rely on that order.
  EXPECT_EQ(x.resultShapes[0], (*x.resultAShapes)[0]);
  EXPECT_EQ(x.resultShapes[1], (*x.resultBShapes)[0]);
  // A minus B is the part near the origin.
  const Ring first = contour_ring(x.resultShapes[0].contours[0]);
  EXPECT_NE(std::find(first.begin(), first.end(), Point(0, 0)), first.end());

  // Operands that do not meet give an empty list, not an error.
  EXPECT_TRUE(boolean_op_compound_paths(a, shape({square(20, 20, 30, 30)}), "intersection")
                  .resultShapes.empty());
}

TEST(BooleanOp, OperandsAreReadEvenOdd) {
  // A hole contour stays a hole; partly overlapping contours leave their overlap empty.
  const CompoundPath holed = shape({square(0, 0, 10, 10), square(2, 2, 8, 8)});
  // Lies wholly inside the hole, so it shares nothing with the frame of area 64 and the union
  // keeps it as a separate island.
  const CompoundPath inner = shape({square(3, 3, 4, 4)});
  EXPECT_NEAR(area(boolean_op_compound_paths(holed, inner, "intersection").resultShapes), 0, 1e-9);
  const auto u = boolean_op_compound_paths(holed, inner, "union").resultShapes;
  EXPECT_NEAR(area(u), 64 + 1, 1e-9);
  EXPECT_EQ(u.size(), 2u);
  // Both squares belong to one operand, so their 2 by 2 overlap is covered twice and counts as
  // outside: 16 + 16 - 2 * 4 = 24.
  const CompoundPath overlapping = shape({square(0, 0, 4, 4), square(2, 2, 6, 6)});
  EXPECT_NEAR(
      area(boolean_op_compound_paths(overlapping, shape({square(2, 2, 4, 4)}), "intersection")
               .resultShapes),
      0, 1e-9);
  EXPECT_NEAR(area(simplify_shape_even_odd(overlapping)), 24, 1e-9);
}

TEST(BooleanOp, FailuresCarryTheirMessages) {
  const CompoundPath ok = shape({square(0, 0, 1, 1)});
  // Returns a marker text when nothing is thrown, so a missing error shows up as a text mismatch.
  // Exceptions of another type pass through and fail the test.
  auto message = [](auto&& fn) {
    try {
      fn();
    } catch (const GeometryError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { boolean_op_compound_paths(ok, ok, "xor"); }), "Unknown boolean op: xor");
  EXPECT_EQ(message([&] { boolean_op_compound_paths(ok, CompoundPath{}, "union"); }),
            "Empty compound path");
  EXPECT_EQ(message([&] { boolean_op_many_core({ok}, "difference", 0); }),
            "boolean_op_many: unsupported op: difference");
  // The empty path comes last, after two valid operands, and must still be reported.
  EXPECT_EQ(message([&] {
              boolean_op_many_core({ok, ok, CompoundPath{}}, "union", 0);
            }),
            "Empty compound path");
  EXPECT_TRUE(boolean_op_many_core({}, "union", 1).empty());
}

TEST(SimplifyEvenOdd, FigureEightGivesTwoLobes) {
  // The first and third edges cross at (1, 1), leaving two triangles of area 1 each. Their
  // windings are opposite, so the signed area of the uncut ring would be 0.
  CompoundPath eight = shape({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}});
  const auto lobes = simplify_shape_even_odd(eight);
  ASSERT_EQ(lobes.size(), 2u);
  EXPECT_NEAR(area(lobes), 2, 1e-9);
  CompoundPath open = eight;
  // An open contour encloses nothing here, although its points are the same.
  open.contours[0].closed = false;
  EXPECT_TRUE(simplify_shape_even_odd(open).empty());
}

TEST(BooleanOpMany, FoldAndWeld) {
  const CompoundPath sq = shape({square(0, 0, 10, 10)});
  const auto one = boolean_op_many_core({sq}, "union", 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].contours[0].points.size(), 4u);

  // The weld does not bridge gaps.
  const auto two = boolean_op_many_core({sq, shape({square(10.2, 0, 20, 10)})}, "union", 0.5);
  EXPECT_EQ(two.size(), 2u);

  // A thin triangle disappears; intersections that run empty stop early.
  EXPECT_TRUE(boolean_op_many_core({shape({{{0, 0}, {20, 0}, {10, 0.1}}})}, "union", 0.5).empty());
  // The first two squares are disjoint, so the running result is empty before the third operand.
  // The third overlaps the first; taking the empty result for a fresh start would wrongly return
  // that small square.
  EXPECT_TRUE(
      boolean_op_many_core({sq, shape({square(20, 20, 30, 30)}), shape({square(0, 0, 1, 1)})},
                           "intersection", 0)
          .empty());

  // Circles on a grid fold into one outline with the right area.
  std::vector<CompoundPath> circles;
  // Radius 10 with centres 7 apart, so each circle overlaps the next one.
  for (int i = 0; i < 4; ++i) {
    Ring r;
    for (int k = 0; k < 64; ++k)
      r.push_back({7.0 * i + 10 * std::cos(2 * M_PI * k / 64), 10 * std::sin(2 * M_PI * k / 64)});
    circles.push_back(shape({r}));
  }
  const auto merged = boolean_op_many_core(circles, "union", 0.05);
  ASSERT_EQ(merged.size(), 1u);
  // A rough estimate: one full disc plus three strips 7 wide and 20 high, cut by 5 percent for the
  // curved edges, about 314 + 399 = 713. The wide tolerance absorbs the estimate's error.
  EXPECT_NEAR(area(merged), M_PI * 100 + 3 * 7 * 20 * 0.95, 40);
}

TEST(Weld, PinchSplitsSliversAndSpikes) {
  // Two squares drawn as one ring that touches itself at (1, 1).
  const Ring pinched{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}, {0, 0}};
  const auto split = simplify_and_merge_shapes({{pinched, {}}}, 0.01);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_NEAR(std::abs(ring_signed_area(split[0].exterior)), 1, 1e-12);
  EXPECT_NEAR(std::abs(ring_signed_area(split[1].exterior)), 1, 1e-12);

  // One outline returning to the origin 16000 times: a flower of thin petals, split into
  // pieces until the 4096 splits are spent, the rest staying one piece. Splitting must not pair up
  // every visit to the origin with every other one, and the simplification's edge index must not
  // give each long sloping edge a square of cells.
  Ring flower;
  const int petals = 16000;
  for (int i = 0; i < petals; ++i) {
    const double a = 2 * M_PI * i / petals, b = 2 * M_PI * (i + 0.5) / petals;
    flower.insert(
        flower.end(),
        {{0, 0}, {50 * std::cos(a), 50 * std::sin(a)}, {50 * std::cos(b), 50 * std::sin(b)}});
  }
  flower.push_back(flower.front());
  const auto pieces = simplify_and_merge_shapes({{flower, {}}}, 0.002);
  // Each of the 4096 splits cuts off one piece, and the unsplit remainder adds one more.
  EXPECT_EQ(pieces.size(), 4097u);
  double petal_area = 0;
  for (const Polygon& p : pieces) petal_area += std::abs(ring_signed_area(p.exterior));
  // All petals wind the same way, so the piece areas add up to that of the whole ring; a lost or
  // doubled petal would show.
  EXPECT_NEAR(petal_area, std::abs(ring_signed_area(flower)), 1e-6);

  // Not a finite positive weld: unchanged.
  const std::vector<Polygon> polys{{pinched, {}}};
  EXPECT_EQ(simplify_and_merge_shapes(polys, 0), polys);
  EXPECT_EQ(simplify_and_merge_shapes(polys, NAN), polys);

  EXPECT_TRUE(ring_is_sliver({{0, 0}, {10, 0}, {10, 0.1}, {0, 0.1}}, 0.5, 0.25));
  EXPECT_FALSE(ring_is_sliver(square(0, 0, 2, 2), 0.5, 0.25));

  // A needle sticking out of a square goes; the square's corners stay.
  const Ring spiky{{0, 0}, {4, 0}, {4, 2}, {9, 2.05}, {4, 2.1}, {4, 4}, {0, 4}, {0, 0}};
  const Ring cleaned = remove_spikes(spiky, 0.5);
  // Just the tip at (9, 2.05) may go; the two points at the needle's base and the closing point
  // remain.
  EXPECT_EQ(cleaned.size(), spiky.size() - 1);
  EXPECT_EQ(std::find(cleaned.begin(), cleaned.end(), Point(9, 2.05)), cleaned.end());
  EXPECT_EQ(cleaned.front(), cleaned.back());
  // The limit of 10 exceeds every side, yet a ring of three points must come back untouched
  // instead of losing its area.
  const Ring tri{{0, 0}, {1, 0}, {0, 1}};
  EXPECT_EQ(remove_spikes(tri, 10), tri);
}

TEST(Weld, SimplificationKeepsRingsValid) {
  // A noisy circle with a hole close to its wall: simplification must not make them cross.
  Ring outer, hole;
  for (int k = 0; k < 720; ++k) {
    const double t = 2 * M_PI * k / 720, r = 10 + 0.05 * std::sin(37 * t) + 0.03 * std::cos(91 * t);
    outer.push_back({r * std::cos(t), r * std::sin(t)});
  }
  for (int k = 0; k < 360; ++k) {
    // The negative angle runs the hole clockwise, opposite to the outer ring, as the validity
    // check below requires.
    const double t = -2 * M_PI * k / 360;
    // An ellipse centred on (2, 0) that reaches x = 9.8, while the outer ring is at 10.03 there.
    // That gap of 0.23 is narrower than the 0.5 whose square is the tolerance.
    hole.push_back({2 + 7.8 * std::cos(t), 7.8 * std::sin(t) * 0.5});
  }
  outer.push_back(outer.front());
  hole.push_back(hole.front());
  const Rings s = simplify_vw_preserve({outer, hole}, 0.5 * 0.5);
  // Without this bound, returning the input unchanged would satisfy the validity check.
  EXPECT_LT(s[0].size(), outer.size() / 4);
  using BP = bg::model::d2::point_xy<double>;
  // The false argument asks for a counter-clockwise outer ring, and closed rings are the default,
  // so validity also fails if simplification drops a closing point or reverses a ring.
  bg::model::polygon<BP, false> poly;
  for (Point p : s[0]) poly.outer().push_back({p.x, p.y});
  poly.inners().emplace_back();
  for (Point p : s[1]) poly.inners().back().push_back({p.x, p.y});
  std::string why;
  EXPECT_TRUE(bg::is_valid(poly, why)) << why;
  EXPECT_NEAR(std::abs(ring_signed_area(s[0])), M_PI * 100, 3);
}
