/*
 * Tests the building blocks of the tatami fill separately: minimum matching, evening out the fill
 * graph, polygon inset, and the motif pattern that cuts rows. Where a slower exact answer is
 * affordable the result is compared with it, by exhaustive search, the subset method or distances
 * to the boundary; for large inputs only properties that an optimum must have are checked. Cost
 * matrices are flat n by n arrays in which entry i * n + j is the cost of pairing i with j. Random
 * inputs come from fixed seeds, so a failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "fennorbeck/stitch/generators/fill_graph.hpp"
#include "fennorbeck/stitch/generators/fill_pattern.hpp"
#include "fennorbeck/stitch/generators/tatami.hpp"
#include "fennorbeck/stitch/random.hpp"
#include "shapes.hpp"

namespace fennorbeck::stitch {
namespace {

using namespace tatami;

// Returns the cost of the cheapest perfect matching of the points not yet marked in used. It takes
// the lowest free point, tries each other free point as its partner and recurses on the rest, so
// each matching is visited once: 3 for four points, 945 for ten. The marks are restored before
// returning.
double brute_force(int n, const std::vector<double>& cost, std::vector<char>& used) {
  int i = 0;
  while (i < n && used[i]) ++i;
  if (i == n) return 0;
  used[i] = 1;
  // If a single point is left over, the loop finds no partner and this huge value is returned, so
  // an odd count never looks cheap.
  double best = 1e300;
  for (int j = i + 1; j < n; ++j) {
    if (used[j]) continue;
    used[j] = 1;
    best = std::min(best, cost[i * n + j] + brute_force(n, cost, used));
    // The partner must be freed before the next one is tried, or later branches would see too few
    // points.
    used[j] = 0;
  }
  used[i] = 0;
  return best;
}

TEST(FillGraph, MatchingIsMinimalOnRandomInstances) {
  XorShift64 rng(7);
  // Sizes are even because a perfect matching leaves no point over.
  for (int n : {2, 4, 6, 8, 10}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<Point> pts;
      for (int i = 0; i < n; ++i) pts.push_back({rng.next_f64() * 100, rng.next_f64() * 100});
      std::vector<double> cost(static_cast<std::size_t>(n * n));
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) cost[i * n + j] = core::distance(pts[i], pts[j]);
      auto partner = min_weight_perfect_matching(n, cost);
      double total = 0;
      for (int i = 0; i < n; ++i) {
        // These two checks abort the test before a missing partner could be used as an index, and
        // prove that the pairing is mutual.
        ASSERT_GE(partner[i], 0);
        ASSERT_EQ(partner[partner[i]], i);
        // Counting from the lower index only adds each pair once.
        if (partner[i] > i) total += cost[i * n + partner[i]];
      }
      std::vector<char> used(n, 0);
      EXPECT_NEAR(total, brute_force(n, cost, used), 1e-9);
    }
  }
}

// Checks that the pairing is complete and mutual while summing its cost. It uses EXPECT because
// the fatal ASSERT macros cannot be used in a function that returns a value.
double matching_total(int n, const std::vector<double>& cost, const std::vector<int>& partner) {
  double total = 0;
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(partner[i], 0) << "point " << i << " of " << n << " unmatched";
    // Leaves before partner is indexed with a negative number; the huge total then also fails the
    // caller's comparison.
    if (partner[i] < 0) return 1e300;
    EXPECT_EQ(partner[partner[i]], i);
    if (partner[i] > i) total += cost[i * n + partner[i]];
  }
  return total;
}

// The blossom matching against brute force and the subset method, on cost kinds that stress
// it: plane distances, small integers (many ties and blossoms), and clustered points whose
// pairs inside a cluster are far cheaper than across.
TEST(FillGraph, BlossomMatchingEqualsExactMethods) {
  XorShift64 rng(11);
  enum Kind { Plane, SmallIntegers, Clusters };
  for (Kind kind : {Plane, SmallIntegers, Clusters})
    for (int n : {2, 4, 6, 8, 10, 12, 14, 16, 18}) {
      // Exhaustive search grows from 945 matchings at 10 points to over 34 million at 18, so above
      // 10 the subset method supplies the reference and fewer rounds are run.
      const int rounds = n <= 10 ? 60 : 8;
      for (int round = 0; round < rounds; ++round) {
        std::vector<Point> pts;
        for (int i = 0; i < n; ++i) {
          Point p{rng.next_f64() * 100, rng.next_f64() * 100};
          // Integer division puts three consecutive points in each cluster, 1000 apart, with the
          // points of a cluster within about one unit. Three is odd, so a full cluster cannot be
          // paired off within itself and costly pairs across clusters are forced.
          if (kind == Clusters) p = Point{(i / 3) * 1000.0, 0} + p * 0.01;
          pts.push_back(p);
        }
        std::vector<double> cost(static_cast<std::size_t>(n * n), 0);
        for (int i = 0; i < n; ++i)
          for (int j = i + 1; j < n; ++j) {
            double c = kind == SmallIntegers ? std::floor(rng.next_f64() * 4)
                                             : core::distance(pts[i], pts[j]);
            // One draw fills both halves, which keeps the matrix symmetric even for the random
            // integer costs.
            cost[i * n + j] = cost[j * n + i] = c;
          }
        const double got = matching_total(n, cost, min_weight_perfect_matching(n, cost));
        const double want =
            n <= 10 ? [&] {
              std::vector<char> used(n, 0);
              return brute_force(n, cost, used);
            }()
                    : matching_total(n, cost, min_weight_perfect_matching_by_subsets(n, cost));
        ASSERT_NEAR(got, want, 1e-9) << "kind " << kind << " n " << n << " round " << round;
      }
    }
}

// Large instances have no reference; a minimum matching admits no cheaper re-pairing of any
// two of its pairs, and the result must be a perfect matching.
TEST(FillGraph, BlossomMatchingOnHundredsOfPoints) {
  XorShift64 rng(5);
  const int n = 300;
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) pts.push_back({rng.next_f64() * 500, rng.next_f64() * 500});
  std::vector<double> cost(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) cost[i * n + j] = core::distance(pts[i], pts[j]);
  auto partner = min_weight_perfect_matching(n, cost);
  // Called for its checks that each point is matched and each pair is mutual; the total has
  // nothing to be compared with.
  matching_total(n, cost, partner);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      int pa = partner[a], pb = partner[b];
      // Keeps only cases where a and b are the lower ends of two different pairs, so each pair is
      // seen from one side.
      if (a == b || pa == b || pa < a || pb < b) continue;
      double now = cost[a * n + pa] + cost[b * n + pb];
      // Four points can be paired in three ways. This line and the next compare the two
      // alternatives with the current one.
      EXPECT_GE(cost[a * n + b] + cost[pa * n + pb], now - 1e-9);
      EXPECT_GE(cost[a * n + pb] + cost[pa * n + b], now - 1e-9);
    }
}

// The thread added to even a graph is the minimum: random planar-ish graphs with about twenty
// odd nodes, checked against the subset method over all-pairs shortest paths.
TEST(FillGraph, EvennessAddsTheLeastThread) {
  XorShift64 rng(3);
  for (int round = 0; round < 12; ++round) {
    const int n = 30;
    FillGraph g;
    for (int i = 0; i < n; ++i) {
      g.nodes.push_back({{rng.next_f64() * 100, rng.next_f64() * 100}});
      g.adj.emplace_back();
    }
    auto link = [&](int u, int v) {
      FillEdge e;
      e.u = u;
      e.v = v;
      e.cost = core::distance(g.nodes[u].p, g.nodes[v].p);
      g.add_edge(e);
    };
    // Linking each node to a random earlier one yields a tree, so a path exists between any two
    // odd nodes and all the distances below are finite.
    for (int i = 1; i < n; ++i) link(i, static_cast<int>(rng.next_u64() % i));  // connected
    for (int k = 0; k < 8; ++k) {
      int u = static_cast<int>(rng.next_u64() % n), v = static_cast<int>(rng.next_u64() % n);
      if (u != v) link(u, v);
    }
    std::vector<double> d(n * n, 1e300);
    for (int i = 0; i < n; ++i) d[i * n + i] = 0;
    for (const FillEdge& e : g.edges) {
      // The extra links can repeat an existing edge, so the cheapest of parallel edges is kept.
      d[e.u * n + e.v] = std::min(d[e.u * n + e.v], e.cost);
      d[e.v * n + e.u] = d[e.u * n + e.v];
    }
    // Floyd-Warshall: the intermediate node k has to be the outermost loop, since each pass builds
    // on paths through the nodes before it.
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          d[i * n + j] = std::min(d[i * n + j], d[i * n + k] + d[k * n + j]);
    // The degrees of a graph add up to an even number, so there is always an even count of odd
    // nodes and they can be paired.
    std::vector<int> odd;
    for (int i = 0; i < n; ++i)
      if (g.degree(i) % 2) odd.push_back(i);
    // The subset method grows exponentially with the number of points, so rounds with more odd
    // nodes are left out.
    if (odd.size() > 24) continue;
    const int k = static_cast<int>(odd.size());
    std::vector<double> cost(k * k);
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j) cost[i * k + j] = d[odd[i] * n + odd[j]];
    // Doubling a shortest path flips the parity of its two ends only, so the cheapest pairing of
    // odd nodes by path length is the least thread that makes all degrees even.
    const double want = matching_total(k, cost, min_weight_perfect_matching_by_subsets(k, cost));

    // The edges added by make_even are read as those from this index on, so the test relies on
    // them being appended.
    const std::size_t before = g.edges.size();
    make_even(g);
    double added = 0;
    for (std::size_t e = before; e < g.edges.size(); ++e) added += g.edges[e].cost;
    EXPECT_NEAR(added, want, 1e-6) << "round " << round << ", " << k << " odd nodes";
    for (int i = 0; i < n; ++i) EXPECT_EQ(g.degree(i) % 2, 0);
  }
}

// Every node ends even, whether the odd nodes are paired exactly or through the tree join.
TEST(FillGraph, EvennessForFewAndManyOddNodes) {
  // The graph is a star. With 3 spokes the hub is odd as well, giving 4 odd nodes; with 40 or 600
  // the hub is even and only the outer ends are odd.
  for (int spokes : {3, 40, 600}) {
    FillGraph g;
    g.nodes.push_back({{0, 0}});
    g.adj.emplace_back();
    for (int k = 0; k < spokes; ++k) {
      g.nodes.push_back({{std::cos(k * 0.3), std::sin(k * 0.3)}});
      g.adj.emplace_back();
      FillEdge e;
      e.u = 0;
      e.v = k + 1;
      e.cost = 1 + k * 0.01;
      g.add_edge(e);
    }
    make_even(g);
    for (std::size_t n = 0; n < g.nodes.size(); ++n)
      EXPECT_EQ(g.degree(static_cast<int>(n)) % 2, 0);
  }
}

TEST(CleanFillPolygon, InsetsGrowsAndVanishes) {
  // The rings repeat their first point at the end. The outer square spans 0 to 100 and the hole 40
  // to 60 on both axes.
  core::Polygon sq{{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}},
                   {{{40, 40}, {40, 60}, {60, 60}, {60, 40}, {40, 40}}}};
  auto r = clean_fill_polygon(sq, 10);
  ASSERT_EQ(r.size(), 1u);
  double minx = 1e9, maxx = -1e9;
  for (Point p : r[0].exterior) minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
  EXPECT_NEAR(minx, 10, 1e-6);
  EXPECT_NEAR(maxx, 90, 1e-6);
  ASSERT_EQ(r[0].holes.size(), 1u);
  double hmin = 1e9;
  for (Point p : r[0].holes[0]) hmin = std::min(hmin, p.x);
  EXPECT_NEAR(hmin, 30, 0.5);  // the hole grows by the inset, rounded at its corners
  // No point of the square is more than 50 from its edge, so an inset of 60 leaves nothing.
  EXPECT_TRUE(clean_fill_polygon(sq, 60).empty());
  // A zero inset must hand back the input exactly, point for point, while a NaN inset yields an
  // empty result.
  EXPECT_EQ(clean_fill_polygon(sq, 0), std::vector<core::Polygon>{sq});
  EXPECT_TRUE(clean_fill_polygon(sq, std::nan("")).empty());
  auto grown = grow_fill_polygon(sq, 10);
  ASSERT_EQ(grown.size(), 1u);
  for (Point p : grown[0].exterior) EXPECT_GE(p.x, -10 - 1e-6);
}

// Inset against brute force: points well inside the shape stay, points within the inset of the
// boundary go, around concave corners with long and with very short edges alike.
TEST(CleanFillPolygon, InsetMatchesDistanceToTheBoundary) {
  using namespace testing;
  std::vector<Shape> shapes = shape_set();
  // The top edge becomes a row of teeth 0.3 mm deep with a point every 0.5 mm, so its edges, about
  // 0.58 mm long, are shorter than the 0.8 mm inset.
  Ring saw{{0, 0}, {30, 0}, {30, 20}};
  for (int k = 0; k < 60; ++k) saw.push_back({30 - 0.5 * k - 0.25, k % 2 ? 20.0 : 19.7});
  saw.push_back({0, 20});
  shapes.push_back({"sawtooth", saw, {}});
  const double d = 8;
  for (const Shape& mm : shapes) {
    SCOPED_TRACE(mm.name);
    const Shape s{mm.name, tenths(mm.exterior), tenths(mm.holes)};
    core::Polygon poly{s.exterior, s.holes};
    // All result rings, outer and inner, go into holes with the exterior left empty. The even-odd
    // test flips at each ring whatever its role, so several separate pieces can be tested as one
    // shape.
    Shape inset{"inset", {}, {}};
    for (const core::Polygon& p : clean_fill_polygon(poly, d)) {
      for (Point q : p.exterior) EXPECT_GE(boundary_distance(s, q), d - 0.5);
      inset.holes.push_back(p.exterior);
      for (const Ring& h : p.holes) inset.holes.push_back(h);
    }
    double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
    for (Point q : s.exterior)
      lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x),
      hy = std::max(hy, q.y);
    int wrong = 0;
    for (double x = lx; x <= hx; x += 1.3)
      for (double y = ly; y <= hy; y += 1.3) {
        const Point q{x, y};
        if (!inside_even_odd(s, q)) continue;
        const double bd = boundary_distance(s, q);
        // Samples within 0.5 of the inset line are skipped, because rounded corners are only
        // approximated there and either answer is acceptable.
        if (std::abs(bd - d) < 0.5) continue;
        // Counts both kinds of error: a point deep enough that was lost, and a point too near the
        // boundary that was kept.
        if ((bd > d) != inside_even_odd(inset, q)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Settings are in millimetres and the resulting motif in tenths, so a size of 14 gives a width of
// 140 and gaps of 2 and 3 give 20 and 30. The same settings are reused with other names to show
// which ones each motif accepts.
TEST(FillPattern, SettingsFollowTheMotifFamily) {
  PatternSettings s;
  s.name = "heart";
  s.sizeMm = 14;
  s.gapMm = Point{2, 3};
  s.interiorMm = 4;
  auto m = apply_pattern_settings(s);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->width, 140, 1e-9);
  EXPECT_NEAR(m->height, 126, 1e-9);
  EXPECT_EQ(m->gapAcross, 20);
  EXPECT_EQ(m->gapAlong, 30);
  ASSERT_TRUE(m->interiorLength);
  s.name = "chevron";  // lines across: the gap across stays the table's; not closed
  auto c = apply_pattern_settings(s);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->gapAcross, 0);
  EXPECT_EQ(c->gapAlong, 30);
  EXPECT_FALSE(c->interiorLength);
  // An unknown name is reported by an empty result, not by an exception.
  s.name = "no such motif";
  EXPECT_FALSE(apply_pattern_settings(s));
}

// A row gets a needle point exactly where it crosses a motif line, and no other point
// crowds the cut.
TEST(FillPattern, RowsAreCutAtMotifLines) {
  PatternSettings s;
  s.name = "columns";  // vertical lines, 4 mm apart across
  auto m = apply_pattern_settings(s);
  ASSERT_TRUE(m);
  auto t = prepare_pattern_tiling(*m);
  ASSERT_TRUE(t);
  const double L = mm_to_px(3), len = mm_to_px(30);
  std::vector<double> regular;
  // Evenly spaced needle positions one stitch length apart, standing in for a row before the
  // pattern cuts it.
  for (double d = 0.7; d < len; d += L) regular.push_back(d);
  auto pos = cut_row({0, 5}, {len, 5}, regular, L, false, *t);
  // The clearance is capped at half a stitch, as a larger one could not be kept between
  // neighbouring points.
  const double clearance = std::min(t->clearance, L / 2);
  int cuts = 0;
  // The motif lines sit in the middle of each tile, so the first is at half a pitch: 20, 60, 100
  // and so on for a pitch of 40.
  for (double x = t->pitch_across * 0.5; x < len; x += t->pitch_across) {
    // A line this close to either end of the row need not be cut, since the cut would crowd the
    // end point.
    if (x < clearance || len - x < clearance) continue;
    auto it =
        std::find_if(pos.begin(), pos.end(), [&](double p) { return std::abs(p - x) < 1e-6; });
    ASSERT_NE(it, pos.end()) << "no cut at " << x;
    ++cuts;
    for (double p : pos)
      if (std::abs(p - x) > 1e-6) EXPECT_GE(std::abs(p - x), clearance - 1e-9);
  }
  EXPECT_GE(cuts, 5);
  // Making room around a cut must not stretch any stitch beyond the maximum length.
  for (std::size_t i = 1; i < pos.size(); ++i) EXPECT_LE(pos[i] - pos[i - 1], L + 1e-9);
  // Once the tiling's work budget is spent, rows keep their regular positions.
  t->work_left = 3;
  EXPECT_EQ(cut_row({0, 5}, {len, 5}, regular, L, false, *t), regular);
}

TEST(FillPattern, PatternedFillStaysInsideAndDiffersFromPlain) {
  testing::Shape sq{"square", testing::rect(0, 0, 30, 30), {}};
  TatamiConfig c;
  c.angleDeg = 0;
  c.rowSpacingMm = 0.4;
  // With the underlay off, any difference between the results comes from the patterned rows
  // themselves.
  c.fillUnderlay = false;
  auto plain = generate_tatami_fill(testing::tenths(sq.exterior), {}, c);
  c.pattern = "diamond";
  c.patternInteriorMm = 6;
  auto patterned = generate_tatami_fill(testing::tenths(sq.exterior), {}, c);
  EXPECT_NE(plain, patterned);
  auto pts = testing::needles(patterned);
  EXPECT_EQ(testing::first_segment_outside(sq, pts, 0.05), -1);
  // The interior setting is still in place, so equality with the plain fill shows that an unknown
  // pattern name disables the pattern altogether.
  c.pattern = "unknown";
  EXPECT_EQ(generate_tatami_fill(testing::tenths(sq.exterior), {}, c), plain);
}

}  // namespace
}  // namespace fennorbeck::stitch
