/*
 * Checks the geometry behind satin columns: queries against an outline, the two rails offset from
 * a centre line, and the cutting of a centre line into columns. Tests of the run build a
 * candidate, whose centre points and widths are parallel lists, index the outline rings that hold
 * it, and pass both to `satin_run` with 7 as the widest rung. The answer splits into columns that
 * can be sewn and a count of failed parts, so a part that is dropped on purpose appears in
 * neither.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fennorbeck/digitize/line_satin.hpp"

using namespace fennorbeck::digitize;

namespace {

PointList rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

SatinCandidate straight(double x0, double x1, double y, double step, double width) {
  SatinCandidate c;
  // The slack of 1e-9 keeps the last point when the repeated addition of `step` lands a hair past
  // `x1`; from 0 to 30 by 0.5 this gives 61 points.
  for (double x = x0; x <= x1 + 1e-9; x += step) {
    c.center.push_back({x, y});
    c.widths.push_back(width);
  }
  return c;
}

double dist_to_line(Point p, double y) { return std::abs(p.y - y); }

}  // namespace

TEST(OutlineIndex, PointTests) {
  // Both rings run the same way round, yet the centre of the inner one must count as outside, so a
  // hole is told by parity and not by winding.
  const OutlineIndex index({rect(0, 0, 10, 10), rect(3, 3, 7, 7)});
  // The pair 10.29 and 10.31 brackets the 0.3 reach from the edge at x = 10. The point at 2.8 is
  // inside the material and 0.2 from the hole, so both answers are true. A NaN or huge coordinate
  // must give false.
  struct Case {
    Point p;
    bool inside, near;
  } cases[] = {
      {{1, 1}, true, false},     {{5, 5}, false, false},      {{-0.2, 5}, false, true},
      {{10.29, 5}, false, true}, {{10.31, 5}, false, false}, {{2.8, 5}, true, true},
      {{NAN, 1}, false, false},  {{1e300, 1}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.inside(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(index.near(c.p, 0.3), c.near) << c.p.x << "," << c.p.y;
  }
  EXPECT_TRUE(index.segment_ok({1, 1}, {1, 9}));
  EXPECT_FALSE(index.segment_ok({1, 5}, {9, 5}));  // through the hole
  // From (5, 1) the bottom edge is 1 away and the hole 2 away. The second argument limits the
  // search, so with a reach of 0.5 nothing is found and the answer is infinite.
  EXPECT_NEAR(index.nearest({5, 1}, 100), 1, 1e-12);
  EXPECT_TRUE(std::isinf(index.nearest({5, 1}, 0.5)));
}

TEST(OutlineIndex, RayDistance) {
  // A long box, so that rays cross many cells, with a hole.
  const OutlineIndex index({rect(0, 0, 3000, 10), rect(1000, 4, 1002, 6)});
  // Distances run to the first edge hit, whether it belongs to the box or the hole and whether the
  // start is inside or outside. On the diagonal from (1, 1) the ray climbs 9 to the top edge at y
  // = 10, which makes 9√2 along it.
  struct Case {
    Point p, u;
    double expect;
  } cases[] = {
      {{1, 5}, {1, 0}, 999},                 // to the hole
      {{1003, 5}, {1, 0}, 1997},             // past the hole to the far side
      {{1, 5}, {-1, 0}, 1},                  // backwards
      {{1, 5}, {0, 1}, 5},                   // across
      {{-5, 5}, {1, 0}, 5},                  // from outside, into the box
      {{-5, 5}, {-1, 0}, INFINITY},          // away from it
      {{1, 1}, {M_SQRT1_2, M_SQRT1_2}, 9 * M_SQRT2},
      {{NAN, 1}, {1, 0}, INFINITY},
  };
  for (const Case& c : cases) {
    const double got = index.ray(c.p, c.u);
    // Infinity minus infinity is NaN, so an expected miss is tested apart from the finite
    // distances.
    if (std::isinf(c.expect))
      EXPECT_TRUE(std::isinf(got)) << c.p.x;
    else
      EXPECT_NEAR(got, c.expect, 1e-9) << c.p.x << "," << c.p.y;
  }
}

// Three outlines that enclose nothing usable: no rings, a ring with a NaN, and a ring whose
// coordinates are finite but whose extent, 2e308, overflows a double.
TEST(OutlineIndex, EmptyOrNonFiniteOutlineAnswersFalse) {
  for (const std::vector<PointList>& rings :
       {std::vector<PointList>{}, {{{0, 0}, {NAN, 1}, {1, 1}}}, {{{0, 0}, {1e308, 0}, {-1e308, 1}}}}) {
    const OutlineIndex index(rings);
    EXPECT_FALSE(index.inside({0.5, 0.5}));
    EXPECT_FALSE(index.near({0.5, 0.5}, 10));
    EXPECT_FALSE(index.segment_ok({0, 0}, {1, 1}));
  }
}

TEST(OutlineIndex, LargeOutlineKeepsTheGridBounded) {
  // 1 km by 1 mm: the cells grow so that the grid stays within a million.
  const OutlineIndex index({rect(0, 0, 1e6, 1)});
  EXPECT_GT(index.cell_size(), 1.0);
  EXPECT_TRUE(index.inside({5e5, 0.5}));
}

TEST(SatinRails, HalfWidthWithFloorAndMitre) {
  // Each rail lies half the width from the centre, but no closer than 0.2: width 3 gives 1.5,
  // while width 0.2 would give 0.1 and is raised to 0.2.
  struct Case {
    double width, expect;
  } cases[] = {{3.0, 1.5}, {0.2, 0.2}, {0.0, 0.2}};
  for (const Case& c : cases) {
    const SatinCandidate s = straight(0, 10, 0, 1, c.width);
    const SatinRails r = satin_rails(s.center, s.widths, false);
    for (std::size_t k = 0; k < s.center.size(); ++k) {
      EXPECT_NEAR(r.left[k].y, c.expect, 1e-12);
      EXPECT_NEAR(r.right[k].y, -c.expect, 1e-12);
    }
  }
  // A right angle: mitre factor √2; a hairpin: capped at 2 or the incoming normal.
  const SatinRails corner = satin_rails({{0, 0}, {5, 0}, {5, 5}}, {2, 2, 2}, false);
  EXPECT_NEAR(std::hypot(corner.left[1].x - 5, corner.left[1].y), std::sqrt(2.0), 1e-12);
  const SatinRails hairpin = satin_rails({{0, 0}, {5, 0}, {0, 0.0}}, {2, 2, 2}, false);
  // The line doubles back on itself, so the normals of its two legs cancel and give no mitre
  // direction. The incoming leg runs along +x, so its normal puts the left rail at y = 1, half of
  // width 2.
  EXPECT_NEAR(hairpin.left[1].y, 1, 1e-12);
}

TEST(SatinRun, StraightLineIsOneColumn) {
  const OutlineIndex index({rect(-1, -1.5, 31, 1.5)});
  const SatinRunResult r = satin_run(straight(0, 30, 0, 0.5, 3), 7, index);
  ASSERT_EQ(r.columns.size(), 1u);
  EXPECT_EQ(r.failed, 0u);
  EXPECT_EQ(r.columns[0].center.size(), 61u);  // no refinement
  for (std::size_t k = 0; k < r.columns[0].left.size(); ++k) {
    EXPECT_NEAR(dist_to_line(r.columns[0].left[k], 0), 1.5, 1e-9);
    EXPECT_NEAR(dist_to_line(r.columns[0].right[k], 0), 1.5, 1e-9);
  }
}

TEST(SatinRun, TooWideRungSplitsAndIsKeptByNeither) {
  const OutlineIndex index({rect(-1, -5, 31, 5)});
  SatinCandidate c = straight(0, 30, 0, 1, 3);
  c.widths[15] = 8;
  const SatinRunResult r = satin_run(c, 7, index);
  ASSERT_EQ(r.columns.size(), 2u);
  EXPECT_EQ(r.failed, 0u);
  for (const SatinColumn& col : r.columns)
    for (const Point& p : col.center) EXPECT_NE(p.x, 15.0);
  // The cut must be symmetric about the removed rung at 15, for example an end at 14 and a start
  // at 16, which add up to 30.
  EXPECT_NEAR(r.columns[0].center.back().x + r.columns[1].center.front().x, 30, 1e-9);
}

TEST(SatinRun, ClosedLoopWithOneWideRungOpensThere) {
  SatinCandidate c;
  c.closed = true;
  const int n = 64;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n;
    c.center.push_back({10 * std::cos(a), 10 * std::sin(a)});
    // Only rung 5 exceeds the limit of 7. It still fits the material, since 4.5 either side of
    // radius 10 reaches from 5.5 to 14.5 in a ring from 5 to 15, so width alone causes the cut.
    c.widths.push_back(k == 5 ? 9 : 2);
  }
  PointList outer, inner;
  for (int k = 0; k < 256; ++k) {
    const double a = 2 * M_PI * k / 256;
    outer.push_back({15 * std::cos(a), 15 * std::sin(a)});
    inner.push_back({5 * std::cos(a), 5 * std::sin(a)});
  }
  const SatinRunResult r = satin_run(c, 7, OutlineIndex({outer, inner}));
  ASSERT_EQ(r.columns.size(), 1u);
  EXPECT_EQ(r.failed, 0u);
  const SatinColumn& col = r.columns[0];
  EXPECT_FALSE(col.closed);
  // The opened column starts just after the wide rung and wraps past the seam: points 6 to 63,
  // then 0 to 4, which makes 58 + 5 = 63.
  EXPECT_EQ(col.center.size(), std::size_t(n - 1));
  EXPECT_NEAR(col.center.front().x, c.center[6].x, 1e-12);
  EXPECT_NEAR(col.center.back().x, c.center[4].x, 1e-12);
}

TEST(SatinRun, ShortWideCandidateIsDroppedNotFailed) {
  const OutlineIndex index({rect(-1, -2, 3, 2)});
  const SatinRunResult r = satin_run(straight(0, 2, 0, 0.5, 2), 7, index);
  EXPECT_TRUE(r.columns.empty());
  EXPECT_EQ(r.failed, 0u);
}

TEST(SatinRun, CandidatesPastTheCapCountAsFailed) {
  // Every other rung too wide: each split leaves more parts than the cap allows.
  const OutlineIndex index({rect(-1, -6, 301, 6)});
  SatinCandidate c = straight(0, 300, 0, 1, 3);
  // The 150 odd rungs are removed, which leaves 151 lone rungs, far more than the 64 columns
  // allowed at the end.
  for (std::size_t k = 1; k < c.widths.size(); k += 2) c.widths[k] = 9;
  const SatinRunResult r = satin_run(c, 7, index);
  EXPECT_GT(r.failed, 0u);
  EXPECT_LE(r.columns.size(), 64u);
}

TEST(SatinRun, FoldedCentreLineIsUntangledOrSplitAtItsSharpestCorner) {
  const auto line = [](std::vector<Point> corners, double width) {
    SatinCandidate c;
    for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
      const Point a = corners[k], b = corners[k + 1];
      const int n = static_cast<int>(std::ceil(fennorbeck::core::distance(a, b) * 2));
      // Each leg leaves out its end point because the next leg starts with it; a repeated point
      // would have no direction. The final corner is added after the loop.
      for (int s = 0; s < n; ++s) c.center.push_back(a + (b - a) * (double(s) / n));
    }
    c.center.push_back(corners.back());
    c.widths.assign(c.center.size(), width);
    return c;
  };
  const OutlineIndex index({rect(-10, -10, 30, 30)});
  // A sharp V: the inner rail folds at the tip; whether untangled or split, nothing fails.
  const SatinRunResult v = satin_run(line({{0, 0}, {5, 10}, {10, 0}}, 3), 7, index);
  EXPECT_EQ(v.failed, 0u);
  EXPECT_FALSE(v.columns.empty());
  // A line that crosses itself: its rails cross however the rungs are untangled, so it is
  // split at its sharpest corner, which both parts keep.
  const SatinRunResult loop = satin_run(line({{0, 0}, {10, 0}, {5.2, 8}, {5.2, -4.3}}, 1), 7, index);
  EXPECT_EQ(loop.failed, 0u);
  // The last leg crosses the first at x = 5.2. The line turns by about 149 degrees at (5.2, 8) and
  // by about 121 at (10, 0), so the cut falls at the former, and neither part then crosses itself.
  ASSERT_EQ(loop.columns.size(), 2u);
  EXPECT_EQ(loop.columns[0].center.back(), (Point{5.2, 8}));
  EXPECT_EQ(loop.columns[1].center.front(), (Point{5.2, 8}));
  for (const SatinRunResult* r : {&v, &loop})
    for (const SatinColumn& col : r->columns) {
      std::size_t i, j;
      EXPECT_FALSE(find_crossing_rungs(col.left, col.right, col.closed, i, j));
    }
  // A closed loop that crosses itself has no corner sharp enough: one failed column.
  SatinCandidate eight;
  eight.closed = true;
  for (int k = 0; k < 80; ++k) {
    const double t = 2 * M_PI * k / 80;
    eight.center.push_back({8 * std::sin(t), 4 * std::sin(2 * t)});
  }
  eight.widths.assign(eight.center.size(), 1);
  const SatinRunResult e = satin_run(eight, 7, index);
  EXPECT_TRUE(e.columns.empty());
  EXPECT_EQ(e.failed, 1u);
}

TEST(SatinRun, NarrowColumnIsThinned) {
  const OutlineIndex index({rect(-1, -1, 11, 1)});
  const SatinRunResult r = satin_run(straight(0, 10, 0, 0.1, 0.8), 7, index);
  ASSERT_EQ(r.columns.size(), 1u);
  const SatinColumn& col = r.columns[0];
  EXPECT_EQ(col.center.front().x, 0);
  EXPECT_NEAR(col.center.back().x, 10, 1e-9);
  // The last gap is left out of the check: the end point is kept wherever the thinning stops, so a
  // spacing of 0.6 over 10 would finish with a gap of 0.4.
  for (std::size_t k = 1; k + 1 < col.center.size(); ++k)
    EXPECT_GE(col.center[k].x - col.center[k - 1].x, 0.55 - 1e-9);
  EXPECT_EQ(col.left.size(), col.center.size());
}
