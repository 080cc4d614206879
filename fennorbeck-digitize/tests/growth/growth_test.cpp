#include <gtest/gtest.h>

#include <cmath>

#include "fennorbeck/core/boolean.hpp"
#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/digitize/growth.hpp"

using namespace fennorbeck;
using namespace fennorbeck::digitize;

namespace {

core::CompoundPath rect(double x0, double y0, double x1, double y1) {
  return core::polygons_to_compound_paths(
      {core::closed_polygon_from_rings({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {})})[0];
}

PolygonSet rect_set(double x0, double y0, double x1, double y1) {
  return {core::closed_polygon_from_rings({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {})};
}

struct Box {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
};

Box bounds(const PolygonSet& s) {
  Box b;
  for (const auto& p : s)
    for (const auto& q : p.exterior)
      b.x0 = std::min(b.x0, q.x), b.x1 = std::max(b.x1, q.x), b.y0 = std::min(b.y0, q.y),
      b.y1 = std::max(b.y1, q.y);
  return b;
}

PolygonSet regions(const std::vector<core::CompoundPath>& paths) {
  PolygonSet out;
  for (const auto& p : paths)
    for (auto& q : core::shape_even_odd_regions(p)) out.push_back(std::move(q));
  return out;
}

// The result contains the shape and stays within shape ∪ (into ∩ shape grown by mm + 0.01).
void expect_within(const PolygonSet& result, const PolygonSet& shape, const PolygonSet& into,
                   double mm) {
  EXPECT_LT(set_area(subtract_sets(shape, result)), 1e-6);
  const PolygonSet grown = union_sets(shape, band(shape, mm + 0.01));
  const PolygonSet allowed = union_sets(shape, intersect_sets(into, grown));
  EXPECT_LT(set_area(subtract_sets(result, allowed)), 1e-6);
}

}  // namespace

TEST(Growth, GrowsOnlyUnderTheNeighbour) {
  const auto out = grow_shape_into(rect(0, 0, 10, 10), {rect(9, 0, 20, 10)}, 0.5, 0, 0.1);
  const PolygonSet r = regions(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(bounds(r).x1, 10.5, 1e-6);
  EXPECT_NEAR(bounds(r).x0, 0, 1e-6);
  EXPECT_NEAR(bounds(r).y1, 10, 1e-6);
  EXPECT_NEAR(set_area(r), 105, 0.1);
  expect_within(r, rect_set(0, 0, 10, 10), rect_set(9, 0, 20, 10), 0.5);
}

TEST(Growth, NothingToGrowGivesTheShape) {
  const core::CompoundPath shape = rect(0, 0, 10, 10);
  for (const auto& [mm, into] : std::vector<std::pair<double, std::vector<core::CompoundPath>>>{
           {0.0, {rect(9, 0, 20, 10)}}, {-1.0, {rect(9, 0, 20, 10)}}, {NAN, {rect(9, 0, 20, 10)}},
           {0.5, {}}}) {
    const PolygonSet r = regions(grow_shape_into(shape, into, mm, 0.4, 0.1));
    EXPECT_NEAR(set_area(r), 100, 1e-9) << mm;
  }
}

TEST(Growth, CornerGrazeIsDroppedAtMinimumWidth) {
  // The neighbour's corner sits 0.45 mm off the square's corner: the grown band barely
  // reaches under it.
  const PolygonSet shape = rect_set(0, 0, 10, 10);
  const PolygonSet into = rect_set(10.3, 10.3, 20, 20);
  const PolygonSet kept = grow_into(shape, {into}, 0.5, 0, 0);
  EXPECT_GT(set_area(kept), 100 + 1e-4);
  const PolygonSet opened = grow_into(shape, {into}, 0.5, 0.4, 0);
  EXPECT_NEAR(set_area(opened), 100, 1e-6);
  expect_within(opened, shape, into, 0.5);
}

TEST(Growth, HoleOfTheShapeIsFilledOnlyWhereTheNeighbourLies) {
  // A frame with a neighbour covering the left half of its hole.
  PolygonSet frame = {core::closed_polygon_from_rings(
      {{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{{5, 5}, {5, 15}, {15, 15}, {15, 5}}})};
  const PolygonSet into = rect_set(5, 5, 10, 15);
  const PolygonSet r = grow_into(frame, {into}, 1, 0, 0.1);
  expect_within(r, frame, into, 1);
  EXPECT_GT(set_area(r), set_area(frame) + 15);
}

TEST(Growth, OverlaysThatDoNotSettleEndSoon) {
  // Found by fuzzing: on these small shapes the overlay split crossings for minutes (in the
  // weld check, and in uniting the neighbours). The call now ends at once, with the grown shape
  // or with the overlay's refusal; either way nothing is lost.
  const auto shape_of = [](std::vector<core::Point> pts) {
    core::Contour c;
    c.id = "q";
    c.closed = true;
    for (const core::Point& p : pts) {
      core::BezierPoint b;
      b.x = p.x, b.y = p.y;
      c.points.push_back(b);
    }
    core::CompoundPath s;
    s.contours.push_back(c);
    return s;
  };
  const core::CompoundPath shape = shape_of({{0, 2.3}, {0.4, 0}, {6.3, 3.8}, {10, 2.5}});
  const core::CompoundPath into = shape_of({{2.3, 0.4}, {2, 0}, {0.4, 0}, {6.3, 3.8}, {10, 0}});
  try {
    const PolygonSet r = regions(grow_shape_into(shape, {into}, 0.5, 0.4, 0.1));
    EXPECT_LT(set_area(subtract_sets(core::shape_even_odd_regions(shape), r)), 1e-6);
  } catch (const core::OverlayTooComplex& e) {
    EXPECT_STREQ(e.what(), "shape is too complex for a boolean operation");
  }
}
