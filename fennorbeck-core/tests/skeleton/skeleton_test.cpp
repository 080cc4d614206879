#include "fennorbeck/core/skeleton.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace fennorbeck::core;

namespace {

// A closed rectangle outline with points every `step` along all four sides.
Ring rectangle(double w, double h, double step) {
  Ring r;
  for (double x = 0; x < w; x += step) r.push_back({x, 0});
  for (double y = 0; y < h; y += step) r.push_back({w, y});
  for (double x = w; x > 0; x -= step) r.push_back({x, h});
  for (double y = h; y > 0; y -= step) r.push_back({0, y});
  return r;
}

Ring circle(Point c, double radius, int n) {
  Ring r;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n;
    r.push_back({c.x + radius * std::cos(t), c.y + radius * std::sin(t)});
  }
  return r;
}

}  // namespace

TEST(StrokestyleGraphWalk, ChainsEndAtJunctionsAndLeaves) {
  struct Case {
    const char* name;
    SkeletonAdjacency graph;
    std::vector<std::vector<std::size_t>> chains;
  } cases[] = {
      {"path", {{0, {1}}, {1, {0, 2}}, {2, {1}}}, {{0, 1, 2}}},
      {"star", {{0, {1, 2, 3}}, {1, {0}}, {2, {0}}, {3, {0}}}, {{0, 1}, {0, 2}, {0, 3}}},
      {"cycle", {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}}, {{0, 1, 2, 0}}},
      {"lollipop", {{0, {1}}, {1, {0, 2, 3}}, {2, {1, 3}}, {3, {1, 2}}}, {{0, 1}, {1, 2, 3, 1}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strokestyle_graph_walk(c.graph), c.chains);
  }
}

TEST(SkeletonFromCdt, SquareHasNoSkeleton) {
  const StrokeSkeleton s = skeleton_from_cdt({{{0, 0}, {3, 0}, {3, 3}, {0, 3}}}, true, false);
  EXPECT_DOUBLE_EQ(s.mean_edge, 3);
  EXPECT_TRUE(s.adjacency.empty());
  EXPECT_TRUE(s.nodes.empty());
  ASSERT_EQ(s.points.size(), 4u);
  EXPECT_DOUBLE_EQ(s.points[2].arc, 6);
}

// Points facing each other across a long thin rectangle make right triangles whose circumcentres
// lie on the middle line; the width is the disc diameter.
TEST(SkeletonFromCdt, ThinRectangleGivesItsMiddleLine) {
  Ring thin;
  for (int x = 0; x <= 40; ++x) thin.push_back({double(x), 0});
  for (int x = 40; x >= 0; --x) thin.push_back({double(x), 2});
  const StrokeSkeleton s = skeleton_from_cdt({thin}, true, false);
  ASSERT_FALSE(s.nodes.empty());
  double min_x = INFINITY, max_x = -INFINITY;
  for (const auto& [n, node] : s.nodes) {
    EXPECT_NEAR(node.centre.y, 1, 1e-4);
    EXPECT_NEAR(node.r, std::hypot(1, 0.5), 1e-3);
    EXPECT_EQ(node.touch.size(), 3u);
    min_x = std::min(min_x, node.centre.x), max_x = std::max(max_x, node.centre.x);
    EXPECT_NE(node.chord.first, kSteinerPoint);
  }
  EXPECT_LT(min_x, 3);
  EXPECT_GT(max_x, 37);
  // One connected line: every node has one or two neighbours.
  for (const auto& [n, ms] : s.adjacency) EXPECT_LE(ms.size(), 2u);
}

TEST(SkeletonFromCdt, SeparateRingsAndPruning) {
  const Rings two{circle({0, 0}, 5, 24), circle({20, 0}, 5, 24)};
  // Without a side flag the gap between the rings carries skeleton too.
  const StrokeSkeleton all = skeleton_from_cdt(two, true, std::nullopt);
  bool in_gap = false;
  for (const auto& [n, node] : all.nodes) in_gap |= node.centre.x > 6 && node.centre.x < 14;
  EXPECT_TRUE(in_gap);
  // Pruning what lies outside keeps only the discs inside the circles.
  const StrokeSkeleton inside = skeleton_from_cdt(two, true, false);
  for (const auto& [n, node] : inside.nodes) {
    const double d = std::min(std::hypot(node.centre.x, node.centre.y),
                              std::hypot(node.centre.x - 20, node.centre.y));
    EXPECT_LT(d, 5);
  }
  // Non-finite points are left out rather than handed to the triangulation.
  Ring with_nan = circle({0, 0}, 5, 24);
  with_nan.insert(with_nan.begin() + 3, Point{NAN, INFINITY});
  const StrokeSkeleton clean = skeleton_from_cdt({circle({0, 0}, 5, 24)}, true, false);
  const StrokeSkeleton spoiled = skeleton_from_cdt({with_nan}, true, false);
  // The outline runs past the bad point: same edges, same length, a skeleton all the same.
  EXPECT_NEAR(spoiled.mean_edge, clean.mean_edge, 1e-12);
  EXPECT_NEAR(spoiled.ring_lengths[0], clean.ring_lengths[0], 1e-12);
  EXPECT_EQ(spoiled.points.size(), 25u);
  EXPECT_FALSE(spoiled.nodes.empty());
  // Crossing outlines make the triangulation add points of no ring.
  const Ring bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {-1, 5}};
  EXPECT_NO_THROW(skeleton_from_cdt({bow}, true, std::nullopt));
}

TEST(SkeletonFromCdt, OpenPolylineAndTinyInput) {
  EXPECT_TRUE(
      skeleton_from_cdt({{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, false, std::nullopt).adjacency.empty());
  const StrokeSkeleton open = skeleton_from_cdt({rectangle(20, 4, 1)}, false, std::nullopt);
  EXPECT_EQ(open.ring_lengths.size(), 1u);
  EXPECT_NEAR(open.ring_lengths[0], 2 * (20 + 4) - 1, 1e-9);  // no closing edge
}

// Components whose discs are all under twice the mean edge are dropped beside a larger one, and
// kept when nothing larger exists.
TEST(SkeletonFromCdt, SmallComponentsGoOnlyBesideLargerOnes) {
  Ring thin;
  for (int x = 0; x <= 10; ++x) thin.push_back({100.0 + x, 0});
  for (int x = 10; x >= 0; --x) thin.push_back({100.0 + x, 2});
  auto near_thin = [](const StrokeSkeleton& s) {
    size_t n = 0;
    for (const auto& [id, node] : s.nodes) n += node.centre.x > 99;
    return n;
  };
  EXPECT_GT(near_thin(skeleton_from_cdt({thin}, true, false)), 0u);
  const StrokeSkeleton both = skeleton_from_cdt({circle({0, 0}, 20, 60), thin}, true, false);
  EXPECT_FALSE(both.nodes.empty());
  EXPECT_EQ(near_thin(both), 0u);
}

namespace {

// Nodes reachable from `start` over the skeleton edges.
std::set<std::size_t> reachable(const StrokeSkeleton& s, std::size_t start) {
  std::set<std::size_t> seen{start};
  std::vector<std::size_t> todo{start};
  while (!todo.empty()) {
    const std::size_t n = todo.back();
    todo.pop_back();
    for (std::size_t m : s.adjacency.at(n))
      if (seen.insert(m).second) todo.push_back(m);
  }
  return seen;
}

// A polygon through `corners` with points every `step` along its edges.
Ring densified(const Ring& corners, double step) {
  Ring r;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point a = corners[i], b = corners[(i + 1) % corners.size()];
    const int n = std::max(1, int(std::ceil(distance(a, b) / step)));
    for (int k = 0; k < n; ++k) r.push_back(a + (b - a) * (double(k) / n));
  }
  return r;
}

}  // namespace

// Repeated points share one vertex: a ring that is mostly one point repeated finishes and still
// reads the shape its distinct points make.
TEST(SkeletonFromCdt, RepeatedPointsShareOneVertex) {
  struct Case {
    const char* name;
    Ring ring;
  } cases[] = {
      {"run of repeats", [] {
         Ring r = rectangle(40, 4, 1);
         r.insert(r.begin(), 20000, r.front());
         return r;
       }()},
      {"every point thrice", [] {
         Ring r;
         for (Point p : rectangle(40, 4, 1)) r.insert(r.end(), 3, p);
         return r;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StrokeSkeleton s = skeleton_from_cdt({c.ring}, true, false);
    std::size_t middle = 0;
    for (const auto& [n, node] : s.nodes) middle += std::abs(node.centre.y - 2) < 0.1;
    EXPECT_GT(middle, 10u);
    // Discs touch the first copy of a point, never a jittered twin of it.
    for (const auto& [n, node] : s.nodes)
      for (std::size_t t : node.touch) {
        ASSERT_LT(t, c.ring.size());
        const Point p = c.ring[t];
        EXPECT_EQ(std::find(c.ring.begin(), c.ring.end(), p) - c.ring.begin(), std::ptrdiff_t(t));
      }
  }
}

// Self-crossing outlines are split where their edges cross, so the two lobes of a bow tie
// touch only at the crossing and their skeletons stay apart; dense scribbles finish.
TEST(SkeletonFromCdt, CrossingEdgesAreSplitAtTheirCrossing) {
  for (double step : {1.0, 0.37, 3.0}) {
    SCOPED_TRACE(step);
    const Ring bow = densified({{0, 0}, {20, 20}, {20, 0}, {0, 20}}, step);
    const StrokeSkeleton s = skeleton_from_cdt({bow}, true, false);
    std::size_t left = SIZE_MAX, right = SIZE_MAX;
    for (const auto& [n, node] : s.nodes) {
      if (node.centre.x < 8) left = n;
      if (node.centre.x > 12) right = n;
      // A disc lies in one lobe: it touches no point of the other.
      for (std::size_t t : node.touch)
        EXPECT_GE((bow[t].x - 10) * (node.centre.x - 10), -1e-9) << node.centre.x;
      // Even-odd inside is the two lobes; nothing lies above or below the crossing.
      EXPECT_LT(std::abs(node.centre.y - 10), std::abs(node.centre.x - 10) + 1e-6);
    }
    ASSERT_NE(left, SIZE_MAX);
    ASSERT_NE(right, SIZE_MAX);
    EXPECT_FALSE(reachable(s, left).count(right));
  }
  // A {200/87} star: thousands of crossings.
  Ring star;
  for (int k = 0; k < 200; ++k) {
    const double t = 2 * M_PI * (k * 87 % 200) / 200;
    star.push_back({50 * std::cos(t), 50 * std::sin(t)});
  }
  const StrokeSkeleton s = skeleton_from_cdt({star}, true, false);
  for (const auto& [n, node] : s.nodes) EXPECT_LT(std::hypot(node.centre.x, node.centre.y), 50.0);
}

// One triangulation for all three side flags gives exactly the skeletons of separate calls.
TEST(SkeletonFromCdt, SkeletonsBySideMatchSeparateCalls) {
  const Rings shapes[] = {
      {circle({0, 0}, 20, 80), circle({0, 0}, 8, 40)},
      {rectangle(40, 4, 1)},
      {densified({{0, 0}, {20, 20}, {20, 0}, {0, 20}}, 0.7)},
      {{{0, 0}, {1, 0}, {1, 1}}},
  };
  auto same = [](const StrokeSkeleton& a, const StrokeSkeleton& b) {
    EXPECT_EQ(a.adjacency, b.adjacency);
    EXPECT_EQ(a.hull_nodes, b.hull_nodes);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (const auto& [n, node] : a.nodes) {
      const SkeletonNode& other = b.nodes.at(n);
      EXPECT_EQ(node.centre, other.centre);
      EXPECT_EQ(node.r, other.r);
      EXPECT_EQ(node.chord, other.chord);
      EXPECT_EQ(node.touch, other.touch);
    }
    EXPECT_EQ(a.mean_edge, b.mean_edge);
    EXPECT_EQ(a.points.size(), b.points.size());
  };
  for (const Rings& rings : shapes) {
    const SkeletonsBySide all = skeletons_by_side(rings);
    same(all.inside, skeleton_from_cdt(rings, true, false));
    same(all.outside, skeleton_from_cdt(rings, true, true));
    same(all.whole, skeleton_from_cdt(rings, true, std::nullopt));
  }
}

// Rings on a coarse grid with long runs of repeats that cross each other: the triangles next to
// the crossing vertices can be too thin for a circumcentre in doubles, and every node must still
// have a finite centre and radius.
TEST(SkeletonFromCdt, NodesStayFiniteNextToCrossings) {
  auto runs = [](std::initializer_list<std::pair<Point, int>> list) {
    Ring r;
    for (auto [p, n] : list) r.insert(r.end(), std::size_t(n), p * (150.0 / 255.0));
    return r;
  };
  const Rings rings{
      runs({{{0, 0}, 1}, {{0, 1}, 1}, {{158, 158}, 4}}),
      runs({{{158, 158}, 2}, {{99, 99}, 20}, {{0, 0}, 2}, {{99, 99}, 18}, {{99, 158}, 1},
            {{158, 158}, 15}, {{158, 0}, 1}, {{0, 16}, 1}, {{0, 255}, 1}, {{255, 255}, 1}}),
  };
  const SkeletonsBySide all = skeletons_by_side(rings);
  for (const StrokeSkeleton* s : {&all.inside, &all.outside, &all.whole})
    for (const auto& [n, node] : s->nodes) {
      EXPECT_TRUE(is_finite(node.centre)) << n;
      EXPECT_TRUE(std::isfinite(node.r)) << n;
    }
}
