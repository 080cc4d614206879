/*
 * Checks that cutting closed shapes with polylines gives pieces that together make up the shape,
 * and that cut ends stopping just short of another cut get bridged. Helpers turn plain rings into
 * shapes, and the resulting pieces are judged by area, so their order and starting points do not
 * matter. Hand-worked cases come first, then seeded random shapes and cuts, then join_cut_ends
 * alone and as a step before slicing.
 */
#include "fennorbeck/core/slice.hpp"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <cmath>
#include <random>

using namespace fennorbeck::core;
namespace bg = boost::geometry;

namespace {

BezierPoint corner(Point p) { return {p.x, p.y, std::nullopt, std::nullopt, "corner"}; }

Contour contour(const Polyline& pts, bool closed) {
  Contour c{"c", {}, closed};
  for (Point p : pts) c.points.push_back(corner(p));
  return c;
}

CompoundPath shape(std::initializer_list<Ring> rings) {
  CompoundPath s;
  for (const Ring& r : rings) s.contours.push_back(contour(r, true));
  return s;
}

// Takes two opposite corners, so any upright rectangle will do. With x0 < x1 and y0 < y1 the ring
// runs counter-clockwise with y up.
Ring square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The first contour counts as the outline and the rest as holes, so there must be at least one.
// Areas are unsigned, which makes winding irrelevant: a 10 x 10 square with a 4 x 4 hole gives 100
// - 16 = 84.
double path_area(const CompoundPath& p) {
  auto ring_area = [](const Contour& c) {
    Ring r;
    for (const BezierPoint& b : c.points) r.push_back(b.anchor());
    return std::abs(ring_signed_area(r));
  };
  double a = ring_area(p.contours[0]);
  for (size_t i = 1; i < p.contours.size(); ++i) a -= ring_area(p.contours[i]);
  return a;
}

using BPoint = bg::model::d2::point_xy<double>;
using BPoly = bg::model::polygon<BPoint, false>;
using BMulti = bg::model::multi_polygon<BPoly>;

// Points keep their given order. BPoly is declared counter-clockwise, so bg::area is positive for
// a counter-clockwise exterior, and a hole must run clockwise to be subtracted.
BPoly to_boost(const Polygon& p) {
  BPoly b;
  for (Point q : p.exterior) b.outer().push_back({q.x, q.y});
  for (const Ring& h : p.holes) {
    b.inners().emplace_back();
    for (Point q : h) b.inners().back().push_back({q.x, q.y});
  }
  return b;
}

double polys_area(const std::vector<Polygon>& ps) {
  double a = 0;
  for (const Polygon& p : ps) a += bg::area(to_boost(p));
  return a;
}

}  // namespace

TEST(SliceShape, PiecesAlongOneLine) {
  const CompoundPath sq = shape({square(0, 0, 10, 10)});
  const CompoundPath ring = shape({square(0, 0, 10, 10), square(3, 3, 7, 7)});
  struct Case {
    const char* name;
    CompoundPath s;
    Polyline line;
    // The zig-zag crosses at y = 2 and y = 4 and turns outside at x = 11, leaving bands 2, 2 and 6
    // high: 20, 20 and 60.
    std::vector<double> areas;  // piece areas, sorted
  } cases[] = {
      {"crossing completely", sq, {{5, -1}, {5, 11}}, {50, 50}},
      {"two identical points", sq, {{5, -1}, {5, -1}}, {}},
      {"stopping inside: nothing separated", sq, {{5, -1}, {5, 6}}, {100}},
      {"zig-zag through", sq, {{-1, 2}, {11, 2}, {11, 4}, {-1, 4}}, {20, 20, 60}},
      {"through the hole: two halves", ring, {{5, -1}, {5, 11}}, {42, 42}},
      {"outside the shape", sq, {{20, 0}, {20, 10}}, {100}},
      {"along an edge", sq, {{0, -5}, {0, 15}}, {100}},
      {"open contours only",
       CompoundPath{{contour(square(0, 0, 1, 1), false)}, {}},
       {{0.5, -1}, {0.5, 2}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CompoundPath> out = slice_shape_even_odd(c.s, c.line);
    std::vector<double> areas;
    for (const CompoundPath& p : out) areas.push_back(path_area(p));
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), c.areas.size());
    for (size_t i = 0; i < areas.size(); ++i) EXPECT_NEAR(areas[i], c.areas[i], 1e-6);
  }
  // A piece with a hole keeps it: the ring cut beside its hole.
  const auto beside = slice_shape_even_odd(ring, {{1, -1}, {1, 11}});
  ASSERT_EQ(beside.size(), 2u);
  // Which piece comes first is not assumed, hence the maximum. The cut at x = 1 misses the hole,
  // which starts at x = 3, so one piece has an outline plus a hole.
  EXPECT_EQ(std::max(beside[0].contours.size(), beside[1].contours.size()), 2u);
}

// Pieces cover the shape exactly and never overlap, for self-crossing shapes and random cuts.
TEST(SliceShape, PiecesTileTheShape) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> coord(-12, 12), r(4, 10);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Ring outline;
    for (int i = 0; i < 40; ++i) {
      const double t = 2 * M_PI * i / 40 * (round % 3 == 0 ? 3 : 1);  // every third wound thrice
      outline.push_back({r(rng) * std::cos(t), r(rng) * std::sin(t)});
    }
    Rings rings{outline, square(-2, -2, 2, 2)};
    std::vector<Polyline> cuts;
    for (int k = 0; k < 1 + round % 3; ++k) {
      Polyline line;
      for (int i = 0; i < 2 + round % 5; ++i) line.push_back({coord(rng), coord(rng)});
      cuts.push_back(line);
    }
    const std::vector<Polygon> whole = slice_rings_even_odd(rings, {});
    const std::vector<Polygon> pieces = slice_rings_even_odd(rings, cuts);
    // Equal totals alone would let a gap hide behind an overlap of the same size; the pairwise
    // check below rules that out.
    EXPECT_NEAR(polys_area(pieces), polys_area(whole), 1e-6);
    for (size_t i = 0; i < pieces.size(); ++i)
      for (size_t j = i + 1; j < pieces.size(); ++j) {
        BMulti common;
        bg::intersection(to_boost(pieces[i]), to_boost(pieces[j]), common);
        EXPECT_LT(bg::area(common), 1e-6);
      }
  }
}

TEST(JoinCutEnds, BridgesLooseEndsWithinReach) {
  // A vertical cut, and a horizontal one that stops 0.3 mm short of it.
  const std::vector<Polyline> paths{{{5, -1}, {5, 11}}, {{-1, 4}, {4.7, 4}}};
  struct Case {
    double join;
    size_t bridges;
  } cases[] = {{0.5, 1}, {0.2, 0}, {0, 0}, {-1, 0}, {NAN, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.join);
    const auto bridges = join_cut_ends(paths, c.join);
    ASSERT_EQ(bridges.size(), c.bridges);
    if (c.bridges) {
      EXPECT_EQ(bridges[0][0], Point(4.7, 4));
      // The bridge runs 0.01 past the vertical cut at x = 5, so it crosses that cut instead of
      // just touching it.
      EXPECT_NEAR(bridges[0][1].x, 5.01, 1e-12);
      EXPECT_NEAR(bridges[0][1].y, 4, 1e-12);
    }
  }
  // An end near its own path, within the window: a hook bending back 0.3 mm from its start.
  const std::vector<Polyline> hook{{{0, 0}, {0, 0.6}, {0.6, 0.6}, {0.6, 0.3}, {0.3, 0.3}}};
  EXPECT_TRUE(join_cut_ends(hook, 0.5).empty());
  // Beyond the window the own path is reached.
  const std::vector<Polyline> loop{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.3}}};
  // The path is 39.7 long and its two ends lie 0.3 apart, so each end reaches the other end's
  // segment and gets a bridge.
  EXPECT_EQ(join_cut_ends(loop, 0.5).size(), 2u);
}

TEST(SliceShape, CutsJoinedBeforeSlicing) {
  const CompoundPath sq = shape({square(0, 0, 10, 10)});
  // The horizontal cut alone stops short of the vertical one and separates nothing on its side.
  CompoundPath cuts;
  cuts.contours.push_back(contour({{5, -1}, {5, 11}}, false));
  cuts.contours.push_back(contour({{-1, 4}, {4.7, 4}}, false));
  EXPECT_EQ(slice_shape_by_paths_even_odd(sq, cuts, 0).size(), 2u);
  // The 0.3 gap is now closed, so the left half splits at y = 4 as well.
  EXPECT_EQ(slice_shape_by_paths_even_odd(sq, cuts, 0.5).size(), 3u);
  // A closed cut contour cuts with its closing segment.
  CompoundPath ring;
  ring.contours.push_back(contour(square(2, 2, 8, 8), true));
  const auto pieces = slice_shape_by_paths_even_odd(sq, ring, 0);
  ASSERT_EQ(pieces.size(), 2u);
  // The inner piece is 36 and the frame 100 - 36 = 64; a frame that lost its hole would bring the
  // sum to 136.
  EXPECT_NEAR(path_area(pieces[0]) + path_area(pieces[1]), 100, 1e-6);
}
