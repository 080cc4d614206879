/*
 * Draws small outlines in millimetres, passes them to extract_line_strokes and checks the strokes
 * that come back: kind, rails, centre line, length and width. For the area checks the strokes are
 * turned back into polygons and subtracted from the region their rings describe, so a result is
 * judged by what it leaves bare as well as by its numbers. The tests share the constant outlines
 * kT and kX and no changing state, so they do not depend on the order they run in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/digitize/growth.hpp"
#include "fennorbeck/digitize/stitch_types.hpp"

using namespace fennorbeck;
using namespace fennorbeck::digitize;

namespace {

// The ring closes implicitly: the first corner is not repeated at the end.
PointList rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The corners lie on the radius and the edges cut inside it, so the polygon is slightly smaller
// than the true circle.
PointList circle(double r, int n) {
  PointList p;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n;
    p.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return p;
}

// A 30 x 3 mm bar centred on y = 0, with a 3 mm wide stem rising from its upper edge at y = 1.5 to
// y = 20.
const std::vector<PointList> kT = {{{-15, -1.5}, {15, -1.5}, {15, 1.5}, {1.5, 1.5}, {1.5, 20},
                                    {-1.5, 20}, {-1.5, 1.5}, {-15, 1.5}}};
// Two 30 x 3 mm bars crossing at the origin, drawn as one ring of twelve corners.
const std::vector<PointList> kX = {{{-1.5, -1.5}, {-1.5, -15}, {1.5, -15}, {1.5, -1.5}, {15, -1.5},
                                    {15, 1.5}, {1.5, 1.5}, {1.5, 15}, {-1.5, 15}, {-1.5, 1.5},
                                    {-15, 1.5}, {-15, -1.5}}};

// The union with nothing turns raw rings into a PolygonSet, so they can be measured and subtracted
// like the covered area.
PolygonSet region_of(const std::vector<PointList>& rings) {
  core::Rings r(rings.begin(), rings.end());
  return core::overlay_rings(r, {}, core::BoolOp::Union);
}

// What the strokes and their fill pieces leave uncovered of the region.
double uncovered_mm2(const std::vector<PointList>& rings, const std::vector<StitchStroke>& strokes) {
  PolygonSet covered;
  for (const StitchStroke& s : strokes) {
    core::Rings r;
    if (s.kind == StrokeKind::Fill) {
      // A fill stroke carries its outline in center and its holes as further rings.
      r.push_back(s.center);
      r.insert(r.end(), s.holes.begin(), s.holes.end());
    } else if (s.kind == StrokeKind::Satin) {
      // Along the left rail and back along the right one gives a simple band; without the reversal
      // the ring would cross itself.
      PointList ring = s.left;
      ring.insert(ring.end(), s.right.rbegin(), s.right.rend());
      // A closed column has no ends to join, so its rails stay two separate rings.
      r = s.closed ? core::Rings{s.left, s.right} : core::Rings{ring};
    } else {
      continue;  // a running line covers its own width only
    }
    // Strokes may overlap, as in the middle of kX; the union counts that area once.
    covered = union_sets(covered, core::overlay_rings(r, {}, core::BoolOp::Union));
  }
  return set_area(subtract_sets(region_of(rings), covered));
}

void expect_invariants(const char* name, const std::vector<PointList>& rings, const LineStrokes& r,
                       double running_allowance_mm2) {
  const OutlineIndex index(rings);
  for (const StitchStroke& s : r.strokes)
    for (const PointList* rail : {&s.left, &s.right})
      for (const Point& p : *rail) EXPECT_TRUE(index.inside_or_near(p)) << name;
  const double area = set_area(region_of(rings));
  // For the thin line all 15 mm² come back as uncovered, because running strokes are skipped
  // there, and the allowance of 30 * 0.5 takes them off again.
  const double lost = uncovered_mm2(rings, r.strokes) - running_allowance_mm2;
  EXPECT_TRUE(lost <= 2.0 || lost <= 0.1 * area) << name << " uncovered " << lost;
}

}  // namespace

TEST(LineStrokes, ShapesAndTheirStrokes) {
  struct Case {
    const char* name;
    std::vector<PointList> rings;
    std::vector<StrokeKind> kinds;
    bool closed;
  } cases[] = {
      {"thin line", {rect(0, 0, 30, 0.5)}, {StrokeKind::Running}, false},
      {"satin line", {rect(0, 0, 30, 3)}, {StrokeKind::Satin}, false},
      {"T", kT, {StrokeKind::Satin, StrokeKind::Satin}, false},
      {"X", kX, {StrokeKind::Satin, StrokeKind::Satin}, false},
      {"annulus", {circle(10, 200), circle(7, 160)}, {StrokeKind::Satin}, true},
  };
  for (const Case& c : cases) {
    const LineStrokes r = extract_line_strokes(c.rings, {});
    // A wrong count must end the test here, since the loop below indexes the strokes by the
    // expected kinds.
    ASSERT_EQ(r.strokes.size(), c.kinds.size()) << c.name;
    for (std::size_t k = 0; k < c.kinds.size(); ++k) {
      EXPECT_EQ(r.strokes[k].kind, c.kinds[k]) << c.name;
      EXPECT_EQ(r.strokes[k].closed, c.closed) << c.name;
    }
    EXPECT_EQ(r.failed_columns, 0u) << c.name;
    EXPECT_EQ(r.filled_pieces, 0u) << c.name;
    // A running line covers max(width, 0.6) + 0.2 mm; the rest of its area is not missing.
    const double allowance = c.kinds[0] == StrokeKind::Running ? 30 * 0.5 : 0;
    expect_invariants(c.name, c.rings, r, allowance);
  }
}

TEST(LineStrokes, ThinLineIsOneRunningStrokeOfItsWidth) {
  const LineStrokes r = extract_line_strokes({rect(0, 0, 30, 0.5)}, {});
  ASSERT_EQ(r.strokes.size(), 1u);
  EXPECT_NEAR(r.strokes[0].width_mm, 0.5, 1e-6);
  // Along the centre line, pushed out to 0.05 mm short of both ends.
  EXPECT_NEAR(r.strokes[0].length_mm, 29.9, 1e-6);
  for (const Point& p : r.strokes[0].center) EXPECT_NEAR(p.y, 0.25, 1e-6);
}

TEST(LineStrokes, SatinLineRailsAndEnds) {
  const LineStrokes r = extract_line_strokes({rect(0, 0, 30, 3)}, {});
  ASSERT_EQ(r.strokes.size(), 1u);
  const StitchStroke& s = r.strokes[0];
  // Entry k of left, right and center belongs to one cross-section: the rails are 3 mm apart and
  // the centre lies halfway, at 1.5.
  for (std::size_t k = 0; k < s.center.size(); ++k) {
    EXPECT_NEAR(std::abs(s.left[k].y - s.right[k].y), 3, 1e-6);
    EXPECT_NEAR(s.center[k].y, 1.5, 1e-6);
  }
  // Taking the smaller and larger end keeps the check independent of the direction in which the
  // stroke runs.
  const double lo = std::min(s.center.front().x, s.center.back().x);
  const double hi = std::max(s.center.front().x, s.center.back().x);
  EXPECT_NEAR(lo, 0.05, 1e-6);
  EXPECT_NEAR(hi, 29.95, 1e-6);
  EXPECT_NEAR(s.width_mm, 3, 1e-6);
}

TEST(LineStrokes, TeeStemEndsShortOfTheBar) {
  const LineStrokes r = extract_line_strokes(kT, {});
  ASSERT_EQ(r.strokes.size(), 2u);
  // Told apart by their ends: those of the bar share a y, those of the stem do not. If both
  // strokes looked alike, one pointer would stay null and the assertion would stop the test.
  const StitchStroke* bar = nullptr;
  const StitchStroke* stem = nullptr;
  for (const StitchStroke& s : r.strokes)
    (std::abs(s.center.front().y - s.center.back().y) < 1 ? bar : stem) = &s;
  ASSERT_TRUE(bar && stem);
  EXPECT_NEAR(std::abs(bar->center.front().x - bar->center.back().x), 29.9, 1e-6);  // passes through
  // The lower end lies near y = 1.1, about 0.4 mm inside the bar's upper edge at 1.5, and does not
  // run on to the bar's centre line at 0.
  const double near_end = std::min(stem->center.front().y, stem->center.back().y);
  EXPECT_NEAR(near_end, 1.1, 0.1);
}

TEST(LineStrokes, CrossingLinesPassThrough) {
  const LineStrokes r = extract_line_strokes(kX, {});
  ASSERT_EQ(r.strokes.size(), 2u);
  // Each line must come back unbroken from end to end, 30 mm less 0.05 at both ends; a cut at the
  // crossing would give shorter strokes.
  for (const StitchStroke& s : r.strokes)
    EXPECT_NEAR(core::distance(s.center.front(), s.center.back()), 29.9, 1e-6);
}

TEST(LineStrokes, NothingForCrossingOrDegenerateRings) {
  // Bad outlines give an empty result without counting as failed or filled. The last ring is
  // finite, but a product of two of its coordinates overflows a double.
  const std::vector<std::vector<PointList>> cases = {
      {{{0, 0}, {10, 5}, {10, 0}, {0, 5}}},          // crosses itself
      {rect(0, 0, 10, 10), {{5, 5.2}, {12.3, 5.2}, {12.3, 6.3}, {5, 6.3}}},  // a hole crossing its outline
      {{{0, 0}, {1, 1}}},                            // too few points
      {{{0, 0}, {NAN, 1}, {1, 0}}},
      {{{0, 0}, {1e300, 0}, {0, 1e300}}},
  };
  for (const auto& rings : cases) {
    const LineStrokes r = extract_line_strokes(rings, {});
    EXPECT_TRUE(r.strokes.empty());
    EXPECT_EQ(r.failed_columns, 0u);
    EXPECT_EQ(r.filled_pieces, 0u);
  }
}

TEST(LineStrokes, StubsAreDroppedOrKept) {
  // A 3 mm line with a 1 mm side stub (shorter than 1.5 × its width) and one 8 mm long.
  const std::vector<PointList> short_stub = {
      {{0, 0}, {30, 0}, {30, 3}, {16, 3}, {16, 4}, {14, 4}, {14, 3}, {0, 3}}};
  const std::vector<PointList> long_stub = {
      {{0, 0}, {30, 0}, {30, 3}, {16.5, 3}, {16.5, 11}, {13.5, 11}, {13.5, 3}, {0, 3}}};
  const auto satin_count = [](const LineStrokes& r) {
    return std::count_if(r.strokes.begin(), r.strokes.end(),
                         [](const StitchStroke& s) { return s.kind == StrokeKind::Satin; });
  };
  // The short stub is left to a pocket fill.
  EXPECT_EQ(satin_count(extract_line_strokes(short_stub, {})), 1);
  // This stub is 3 mm wide and 8 mm long, more than 1.5 × 3 = 4.5, so it gets a column of its own.
  EXPECT_EQ(satin_count(extract_line_strokes(long_stub, {})), 2);
  expect_invariants("short stub", short_stub, extract_line_strokes(short_stub, {}), 0);
}

TEST(LineStrokes, PieceTooUncoveredIsFilledWhole) {
  // A 9 mm wide band is beyond satin at the default limit of 7 mm: its samples are fill, so
  // the piece has no strokes and becomes one fill stroke (not counted as given up).
  const LineStrokes wide = extract_line_strokes({rect(0, 0, 40, 9)}, {});
  ASSERT_EQ(wide.strokes.size(), 1u);
  EXPECT_EQ(wide.strokes[0].kind, StrokeKind::Fill);
  EXPECT_EQ(wide.filled_pieces, 0u);
  // For a fill stroke the length is the perimeter, 2 * (40 + 9) = 98, and the width is twice the
  // area over it, 720 / 98 or about 7.35.
  EXPECT_NEAR(wide.strokes[0].length_mm, 98, 1e-6);
  EXPECT_NEAR(wide.strokes[0].width_mm, 2 * 360 / 98.0, 1e-6);
  // A satin line with a wide block on it: the block is uncovered, so the piece is filled
  // whole and counted.
  const std::vector<PointList> blocky = {
      {{0, 0}, {12, 0}, {12, -4}, {22, -4}, {22, 0}, {40, 0}, {40, 3}, {22, 3}, {22, 7}, {12, 7},
       {12, 3}, {0, 3}}};
  const LineStrokes r = extract_line_strokes(blocky, {});
  // Needed before back(), which must not be called on an empty list. The fill is expected as the
  // last stroke.
  ASSERT_FALSE(r.strokes.empty());
  EXPECT_EQ(r.strokes.back().kind, StrokeKind::Fill);
  expect_invariants("blocky", blocky, r, 0);
}
