#include "fennorbeck/core/overlay.hpp"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <cmath>
#include <random>

using namespace fennorbeck::core;
namespace bg = boost::geometry;

namespace {

using BPoint = bg::model::d2::point_xy<double>;
using BPoly = bg::model::polygon<BPoint, false>;  // counter-clockwise, closed
using BMulti = bg::model::multi_polygon<BPoly>;

double area(const std::vector<Polygon>& polys) {
  double a = 0;
  auto ring_area = [](const Ring& r) {
    double s = 0;
    for (size_t i = 0; i + 1 < r.size(); ++i) s += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    return s / 2;
  };
  for (const Polygon& p : polys) {
    a += ring_area(p.exterior);
    for (const Ring& h : p.holes) a += ring_area(h);
  }
  return a;
}

BMulti to_boost(const std::vector<Polygon>& polys) {
  BMulti m;
  for (const Polygon& p : polys) {
    BPoly bp;
    for (Point q : p.exterior) bp.outer().push_back({q.x, q.y});
    for (const Ring& h : p.holes) {
      bp.inners().emplace_back();
      for (Point q : h) bp.inners().back().push_back({q.x, q.y});
    }
    m.push_back(bp);
  }
  return m;
}

Ring square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Ring star(int n, double r_out, double r_in, Point c, double phase = 0) {
  Ring r;
  for (int i = 0; i < 2 * n; ++i) {
    const double t = phase + M_PI * i / n, rad = (i % 2) ? r_in : r_out;
    r.push_back({c.x + rad * std::cos(t), c.y + rad * std::sin(t)});
  }
  return r;
}

// Random simple polygon: a star-shaped outline with jittered radii.
Ring random_blob(std::mt19937& rng, Point c, int n) {
  std::uniform_real_distribution<double> rr(2, 10);
  Ring r;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n, rad = rr(rng);
    r.push_back({c.x + rad * std::cos(t), c.y + rad * std::sin(t)});
  }
  return r;
}

// Every output must be a valid polygon set: valid rings, no overlap between polygons.
void expect_valid(const std::vector<Polygon>& polys) {
  const BMulti m = to_boost(polys);
  std::string why;
  EXPECT_TRUE(bg::is_valid(m, why)) << why;
}

}  // namespace

TEST(Overlay, MatchesBoostGeometryOnValidRandomPolygons) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> off(-8, 8);
  for (int trial = 0; trial < 60; ++trial) {
    Ring a = random_blob(rng, {0, 0}, 5 + trial % 40);
    Ring b = random_blob(rng, {off(rng), off(rng)}, 3 + trial % 25);
    BPoly ba, bb;
    for (Point p : a) ba.outer().push_back({p.x, p.y});
    for (Point p : b) bb.outer().push_back({p.x, p.y});
    bg::correct(ba);
    bg::correct(bb);
    for (BoolOp op : {BoolOp::Union, BoolOp::Intersection, BoolOp::Difference, BoolOp::Xor}) {
      BMulti expect;
      switch (op) {
        case BoolOp::Union:
          bg::union_(ba, bb, expect);
          break;
        case BoolOp::Intersection:
          bg::intersection(ba, bb, expect);
          break;
        case BoolOp::Difference:
          bg::difference(ba, bb, expect);
          break;
        case BoolOp::Xor:
          bg::sym_difference(ba, bb, expect);
          break;
      }
      const auto got = overlay_rings({a}, {b}, op);
      expect_valid(got);
      // The oracle itself drifts by up to ~1e-5 mm² on these shapes (its difference and
      // intersection do not add up to the operand); the exact identities are checked below.
      EXPECT_NEAR(area(got), bg::area(expect), 1e-4) << "trial " << trial << " op " << int(op);
      if (op == BoolOp::Union || op == BoolOp::Intersection) {
        EXPECT_EQ(got.size(), expect.size()) << "trial " << trial << " op " << int(op);
      }
    }
    // Exact identities between the operations, up to rounding of crossings to the grid.
    Ring closed_a = a;
    closed_a.push_back(a.front());
    const double whole = area({{closed_a, {}}});
    const double inter = area(overlay_rings({a}, {b}, BoolOp::Intersection));
    EXPECT_NEAR(area(overlay_rings({a}, {b}, BoolOp::Difference)) + inter, whole, 1e-6);
    EXPECT_NEAR(area(overlay_rings({a}, {b}, BoolOp::Xor)) + 2 * inter,
                area(overlay_rings({a}, {b}, BoolOp::Union)) + inter, 1e-6);
  }
}

struct DegenerateCase {
  const char* name;
  Rings a, b;
  BoolOp op;
  FillRule fill;
  double area;
  size_t polygons;
  size_t holes;
};

TEST(Overlay, DegenerateRings) {
  const Ring figure8 = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};  // two triangles meeting at (1,1)
  Ring twice = square(0, 0, 4, 4);
  const Ring twice_single = twice;
  twice.insert(twice.end(), twice_single.begin(), twice_single.end());  // wound two times
  const Ring tiny_tri = {{0, 0}, {1e-6, 0}, {0, 1}};
  const DegenerateCase cases[] = {
      {"figure eight even-odd", {figure8}, {}, BoolOp::Union, FillRule::EvenOdd, 2.0, 2, 0},
      {"figure eight non-zero", {figure8}, {}, BoolOp::Union, FillRule::NonZero, 2.0, 2, 0},
      {"doubly wound even-odd is empty", {twice}, {}, BoolOp::Union, FillRule::EvenOdd, 0, 0, 0},
      {"doubly wound non-zero", {twice}, {}, BoolOp::Union, FillRule::NonZero, 16, 1, 0},
      {"nested ring is a hole",
       {square(0, 0, 10, 10), square(2, 2, 4, 4)},
       {},
       BoolOp::Union,
       FillRule::EvenOdd,
       96,
       1,
       1},
      {"same-direction nested non-zero fills",
       {square(0, 0, 10, 10), square(2, 2, 4, 4)},
       {},
       BoolOp::Union,
       FillRule::NonZero,
       100,
       1,
       0},
      {"collinear overlap union",
       {square(0, 0, 10, 10)},
       {square(10, 2, 20, 8)},
       BoolOp::Union,
       FillRule::EvenOdd,
       160,
       1,
       0},
      {"collinear overlap intersection empty",
       {square(0, 0, 10, 10)},
       {square(10, 2, 20, 8)},
       BoolOp::Intersection,
       FillRule::EvenOdd,
       0,
       0,
       0},
      {"identical squares xor",
       {square(0, 0, 5, 5)},
       {square(0, 0, 5, 5)},
       BoolOp::Xor,
       FillRule::EvenOdd,
       0,
       0,
       0},
      {"vertex touching squares stay two",
       {square(0, 0, 1, 1)},
       {square(1, 1, 2, 2)},
       BoolOp::Union,
       FillRule::EvenOdd,
       2,
       2,
       0},
      {"hole touching exterior at a vertex",
       {square(0, 0, 4, 4)},
       {{{0, 0}, {2, 1}, {1, 2}}},
       BoolOp::Difference,
       FillRule::EvenOdd,
       16 - 1.5,
       1,
       1},
      {"near-degenerate sliver",
       {tiny_tri},
       {square(0, 0, 1, 1)},
       BoolOp::Intersection,
       FillRule::EvenOdd,
       0.5e-6,
       1,
       0},
      {"squares from the docs",
       {square(0, 0, 10, 10)},
       {square(5, 5, 15, 15)},
       BoolOp::Union,
       FillRule::EvenOdd,
       175,
       1,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayOptions o;
    o.subject_fill = o.clip_fill = c.fill;
    const auto got = overlay_rings(c.a, c.b, c.op, o);
    expect_valid(got);
    EXPECT_NEAR(area(got), c.area, 1e-7);
    EXPECT_EQ(got.size(), c.polygons);
    size_t holes = 0;
    for (const auto& p : got) holes += p.holes.size();
    EXPECT_EQ(holes, c.holes);
  }
}

TEST(Overlay, DenseStarsGiveValidResultWithConsistentAreas) {
  // Two self-consistent (simple) stars with many crossings: union + intersection must add up to
  // the two areas, and each result must be valid.
  const Ring a = star(300, 100, 40, {0, 0});
  const Ring b = star(300, 100, 40, {30, 10}, 0.003);
  const double area_a = area({{a, {}}}), area_b = area({{b, {}}});
  Ring ca = a, cb = b;
  ca.push_back(a.front());
  cb.push_back(b.front());
  const double sa = area({{ca, {}}}), sb = area({{cb, {}}});
  (void)area_a, (void)area_b;
  const auto u = overlay_rings({a}, {b}, BoolOp::Union);
  const auto i = overlay_rings({a}, {b}, BoolOp::Intersection);
  expect_valid(u);
  expect_valid(i);
  EXPECT_NEAR(area(u) + area(i), sa + sb, 1e-6 * (sa + sb));
}

TEST(Overlay, NonFiniteAndEmptyInputGiveEmptyOrPartialResults) {
  EXPECT_TRUE(overlay_rings({}, {}, BoolOp::Union).empty());
  Ring with_nan = square(0, 0, 1, 1);
  with_nan.insert(with_nan.begin() + 2, Point{NAN, 1});
  EXPECT_NEAR(area(overlay_rings({with_nan}, {}, BoolOp::Union)), 1.0, 1e-9);
  EXPECT_TRUE(overlay_rings({{{0, 0}, {1, 1}, {2, 2}}}, {}, BoolOp::Union).empty());
}

TEST(Overlay, HugeInputIsBounded) {
  // 100,000 vertices of a simple outline go through in one piece.
  Ring circle;
  for (int i = 0; i < 100000; ++i) {
    const double t = 2 * M_PI * i / 100000;
    circle.push_back({50 * std::cos(t), 50 * std::sin(t)});
  }
  Ring closed = circle;
  closed.push_back(circle.front());
  const auto one = overlay_rings({circle}, {}, BoolOp::Union);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(area(one), area({{closed, {}}}), 1e-6);

  // A scribble whose edges would cross billions of times is refused, not ground through.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coord(-50, 50);
  Ring scribble;
  for (int i = 0; i < 100000; ++i) scribble.push_back({coord(rng), coord(rng)});
  OverlayOptions small;
  small.max_crossings = 10000;
  EXPECT_THROW(overlay_rings({scribble}, {}, BoolOp::Union, small), OverlayTooComplex);
}

namespace {

__int128 area2(const std::vector<IPolygon>& polys) {
  __int128 s = 0;
  for (const IPolygon& p : polys) {
    s += ring_area2(p.outer);
    for (const IRing& h : p.holes) s += ring_area2(h);
  }
  return s;
}

size_t hole_count(const std::vector<IPolygon>& polys) {
  size_t n = 0;
  for (const IPolygon& p : polys) n += p.holes.size();
  return n;
}

}  // namespace

// A separate hole whose lowest-left vertex lies level with a vertex of another component from
// which several edges go upward: the face holding the hole is the one right of the rightmost of
// those edges just above that level. Taking another one put the hole in the clip's interior and
// dropped it from the difference.
TEST(Overlay, SeparateHoleLevelWithAnUpwardFanIsKept) {
  const IRing outer = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
  const IRing hole = {{30, 0}, {30, 10}, {40, 10}, {40, 0}};
  struct Case {
    const char* name;
    std::vector<IRing> clip;
  };
  // A second hole far to the left, so that the fixture also holds two separate holes.
  const IRing second_hole = {{-10, -30}, {-10, 30}, {-30, 30}, {-30, -30}};
  const Case cases[] = {
      {"triangle, left edge first", {{{10, 0}, {0, 10}, {20, 10}}}},
      {"triangle, right edge first", {{{10, 0}, {20, 10}, {0, 10}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool two_holes : {false, true}) {
      std::vector<IRing> subject = {outer, hole};
      if (two_holes) subject.push_back(second_hole);
      const __int128 a = area2(overlay(subject, {}, BoolOp::Union));
      const auto diff = overlay(subject, c.clip, BoolOp::Difference);
      const auto inter = overlay(subject, c.clip, BoolOp::Intersection);
      EXPECT_TRUE(area2(diff) + area2(inter) == a);
      // The separate hole must come out as a hole of the difference, whatever else is cut.
      bool found = false;
      for (const IPolygon& p : diff)
        for (const IRing& h : p.holes)
          found = found || std::find(h.begin(), h.end(), IPoint{30, 0}) != h.end();
      EXPECT_TRUE(found);
      EXPECT_EQ(hole_count(diff), two_holes ? 3u : 2u);  // the triangle is a hole too
    }
  }
}

namespace {

// Whether two edges of the polygons cross at a point inside both (exact on the grid).
bool any_proper_crossing(const std::vector<IPolygon>& polys) {
  std::vector<std::pair<IPoint, IPoint>> edges;
  auto add = [&](const IRing& r) {
    for (size_t i = 0; i < r.size(); ++i) edges.push_back({r[i], r[(i + 1) % r.size()]});
  };
  for (const IPolygon& p : polys) {
    add(p.outer);
    for (const IRing& h : p.holes) add(h);
  }
  auto orient = [](IPoint o, IPoint a, IPoint b) {
    const int64_t v = (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    return (v > 0) - (v < 0);
  };
  for (size_t i = 0; i < edges.size(); ++i)
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const auto [a, b] = edges[i];
      const auto [c, d] = edges[j];
      if (orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0)
        return true;
    }
  return false;
}

}  // namespace

// On a coarse grid every rounded crossing moves its pieces far enough to make new contacts; this
// ring of 45 random points keeps creating them for 49 re-check passes (found by searching random
// rings). Stopping early must fail with the boolean operations' text, never hand crossing edges
// on; the default bound lets it settle.
TEST(Overlay, RoundingSettlesWithinThePassBoundOrFails) {
  const IRing ring = {{111, 232}, {28, 14},   {227, 248}, {206, 18},  {223, 206}, {53, 47},
                      {30, 53},   {113, 76},  {244, 249}, {33, 112},  {250, 116}, {46, 13},
                      {95, 69},   {233, 179}, {198, 20},  {125, 212}, {223, 173}, {113, 159},
                      {99, 77},   {10, 215},  {196, 136}, {93, 17},   {96, 151},  {208, 206},
                      {200, 101}, {22, 20},   {0, 166},   {210, 222}, {90, 160},  {149, 207},
                      {133, 221}, {35, 40},   {163, 87},  {126, 202}, {177, 151}, {77, 147},
                      {147, 104}, {180, 205}, {118, 216}, {183, 21},  {200, 40},  {88, 129},
                      {118, 247}, {151, 247}, {172, 60}};
  for (int passes : {0, 1, 24, 48}) {
    SCOPED_TRACE(passes);
    OverlayOptions o;
    o.max_passes = passes;
    try {
      overlay({ring}, {}, BoolOp::Union, o);
      ADD_FAILURE() << "expected the pass bound to stop the run";
    } catch (const OverlayTooComplex& e) {
      EXPECT_STREQ(e.what(), "shape is too complex for a boolean operation");
    }
  }
  OverlayOptions enough;
  enough.max_passes = 49;
  const auto settled = overlay({ring}, {}, BoolOp::Union, enough);
  EXPECT_FALSE(settled.empty());
  EXPECT_FALSE(any_proper_crossing(settled));
  EXPECT_TRUE(area2(overlay({ring}, {}, BoolOp::Union)) == area2(settled));
}
