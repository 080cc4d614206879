/*
 * Builds and edits a graph whose nodes are row ends and points on a region's outline rings, joined
 * by row edges and by arcs of the rings. Build the graph first, since insert_ring_node looks for
 * an outline edge to split and make_even works on the degrees it finds. Making degrees even by
 * repeating cheap paths is what lets a connected graph be covered by one closed walk that uses
 * each edge once. Edge ids are positions in the edge list and are stored in the adjacency lists,
 * so edges are appended or changed in place, not removed. edge_path turns an edge back into
 * points.
 */
#include "fennorbeck/stitch/generators/fill_graph.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

namespace fennorbeck::stitch::tatami {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Two points share a node when both coordinates round to the same multiple of 1e-10: 12.5 becomes
// 125000000000. The clamp keeps the cast inside the 64-bit range, so coordinates beyond about 9e8
// collapse onto one key.
std::int64_t quantise(double v) {
  double q = std::round(v * 1e10);
  return static_cast<std::int64_t>(std::clamp(q, -9.0e18, 9.0e18));
}

struct KeyHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const {
    auto mix = [](std::uint64_t z) {
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      return z ^ (z >> 31);
    };
    // The second key is mixed before it is combined with the first, so swapping x and y gives a
    // different input to the outer mix.
    return static_cast<std::size_t>(
        mix(static_cast<std::uint64_t>(k.first) ^ mix(static_cast<std::uint64_t>(k.second))));
  }
};

// Distance walked forwards along a closed ring of length per. With per 100, going from 90 to 10
// gives -80 + 100 = 20. Equal positions give 0, not a whole lap.
double arc_span(double t0, double t1, double per) {
  double d = t1 - t0;
  if (d < 0) d += per;
  return d;
}

// Shortest distances from `src` with the edge used to reach every node.
void dijkstra(const FillGraph& g, int src, std::vector<double>& dist, std::vector<int>& via) {
  // Unreached nodes keep an infinite distance. They and src keep via -1, which is where a walk
  // back along via ends.
  dist.assign(g.nodes.size(), kInf);
  via.assign(g.nodes.size(), -1);
  using Item = std::pair<double, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> pq;
  dist[static_cast<std::size_t>(src)] = 0;
  pq.push({0, src});
  while (!pq.empty()) {
    auto [d, n] = pq.top();
    pq.pop();
    // The queue has no decrease-key, so a node may be queued several times; entries worse than the
    // best known distance are stale.
    if (d > dist[static_cast<std::size_t>(n)] + 1e-12) continue;
    for (int e : g.adj[static_cast<std::size_t>(n)]) {
      const FillEdge& ed = g.edges[static_cast<std::size_t>(e)];
      int m = ed.u == n ? ed.v : ed.u;
      double nd = d + ed.cost;
      if (nd + 1e-12 < dist[static_cast<std::size_t>(m)]) {
        dist[static_cast<std::size_t>(m)] = nd;
        via[static_cast<std::size_t>(m)] = e;
        pq.push({nd, m});
      }
    }
  }
}

}  // namespace

// Both end nodes need their adjacency list before the call. A loop is listed once at its node, not
// twice.
int FillGraph::add_edge(const FillEdge& e) {
  int id = static_cast<int>(edges.size());
  edges.push_back(e);
  adj[static_cast<std::size_t>(e.u)].push_back(id);
  if (e.v != e.u) adj[static_cast<std::size_t>(e.v)].push_back(id);
  return id;
}

FillGraph build_fill_graph(const Region& region, const std::vector<std::vector<RowSegment>>& rows) {
  FillGraph g;
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, int, KeyHash> lookup;
  // Rows that meet at one point share its node, which keeps the ring and position given at its
  // first use.
  auto node_at = [&](Point p, int ring, double t) {
    auto key = std::make_pair(quantise(p.x), quantise(p.y));
    auto it = lookup.find(key);
    if (it != lookup.end()) return it->second;
    int id = static_cast<int>(g.nodes.size());
    g.nodes.push_back({p, ring, t});
    g.adj.emplace_back();
    lookup.emplace(key, id);
    return id;
  };
  int source = 0;
  for (const auto& row : rows)
    for (const RowSegment& s : row) {
      // The number advances even for a row skipped below, so source stays the position of the
      // segment in the rows read in order.
      const int id = source++;
      int u = node_at(s.a, s.ring_a, s.t_a);
      int v = node_at(s.b, s.ring_b, s.t_b);
      if (u == v) continue;
      FillEdge e;
      e.u = u;
      e.v = v;
      e.cost = core::distance(s.a, s.b);
      e.row = true;
      e.source = id;
      g.add_edge(e);
    }

  std::vector<RingArc> arcs;
  for (const Ring& r : region.rings) arcs.push_back(ring_arc(r));
  std::vector<std::vector<int>> on_ring(region.rings.size());
  for (std::size_t n = 0; n < g.nodes.size(); ++n) {
    int r = g.nodes[n].ring;
    if (r >= 0 && static_cast<std::size_t>(r) < on_ring.size())
      on_ring[static_cast<std::size_t>(r)].push_back(static_cast<int>(n));
  }
  for (std::size_t r = 0; r < on_ring.size(); ++r) {
    auto& ns = on_ring[r];
    // Sorting by arc position makes neighbours in the list neighbours on the ring, so each edge
    // below spans a stretch with no other node inside.
    std::stable_sort(ns.begin(), ns.end(), [&](int a, int b) {
      return g.nodes[static_cast<std::size_t>(a)].t < g.nodes[static_cast<std::size_t>(b)].t;
    });
    const std::size_t n = ns.size();
    if (n < 2) continue;
    const double per = arcs[r].perimeter();
    for (std::size_t i = 0; i < n; ++i) {
      FillEdge e;
      e.u = ns[i];
      e.v = ns[(i + 1) % n];
      e.row = false;
      e.ring = static_cast<int>(r);
      e.t0 = g.nodes[static_cast<std::size_t>(e.u)].t;
      e.t1 = g.nodes[static_cast<std::size_t>(e.v)].t;
      e.cost = arc_span(e.t0, e.t1, per);
      // Two nodes at the same position give a span of 0 both ways round; the second edge is then
      // charged the full perimeter.
      if (n == 2 && i == 1 && e.cost <= 0) e.cost = per;
      g.add_edge(e);
      // Every other stretch is doubled. With four nodes, stretches 0-1 and 2-3 are doubled, so
      // each node has three outline ends and one row end makes four. An odd node count breaks this
      // pattern, and make_even can settle what remains.
      if (i % 2 == 0) g.add_edge(e);
    }
  }
  return g;
}

// Puts a node on the outline at the boundary point nearest to p and returns its id, or an existing
// node within 1e-9 along the edge. Returns -1 when there is no ring or no outline edge covers the
// point, as on a ring with fewer than two nodes.
int insert_ring_node(FillGraph& g, const RegionIndex& index, Point p) {
  RingPosition pos = index.nearest_boundary(p);
  if (pos.ring < 0) return -1;
  const double per = index.arc(pos.ring).perimeter();
  int target = -1;
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    const FillEdge& e = g.edges[i];
    if (e.row || e.ring != pos.ring) continue;
    double span = arc_span(e.t0, e.t1, per);
    double off = arc_span(e.t0, pos.t, per);
    // The edge covers the point when walking forwards from t0 meets it before t1. On a ring of
    // length 100, an edge from 90 to 10 spans 20: position 95 lies 5 along and fits, position 50
    // lies 60 along and does not.
    if (off <= span) {
      target = static_cast<int>(i);
      break;
    }
  }
  if (target < 0) return -1;
  // A copy, because the loop below changes the edge and add_edge may move the list.
  const FillEdge base = g.edges[static_cast<std::size_t>(target)];
  const double off = arc_span(base.t0, pos.t, per);
  if (off <= 1e-9) return base.u;
  if (arc_span(pos.t, base.t1, per) <= 1e-9) return base.v;
  const int n = static_cast<int>(g.nodes.size());
  g.nodes.push_back({pos.point, pos.ring, pos.t});
  g.adj.emplace_back();
  // Split every copy of that outline edge.
  const std::size_t count = g.edges.size();
  for (std::size_t i = 0; i < count; ++i) {
    FillEdge& e = g.edges[i];
    if (e.row || e.ring != base.ring || e.u != base.u || e.v != base.v || e.t0 != base.t0 ||
        e.t1 != base.t1)
      continue;
    // The first half keeps id i, so only the list at v must drop it; the second half gets a new
    // id. Each copy adds two ends at the new node and leaves the degrees of u and v unchanged, so
    // an even graph stays even. Nothing may use e after add_edge, which can reallocate the edges.
    FillEdge second = e;
    auto& adj_v = g.adj[static_cast<std::size_t>(e.v)];
    adj_v.erase(std::find(adj_v.begin(), adj_v.end(), static_cast<int>(i)));
    e.v = n;
    e.t1 = pos.t;
    e.cost = off;
    g.adj[static_cast<std::size_t>(n)].push_back(static_cast<int>(i));
    second.u = n;
    second.t0 = pos.t;
    second.cost = arc_span(pos.t, second.t1, per);
    g.add_edge(second);
  }
  return n;
}

// Points run from node `from` to the other end. Edges are stored from u to v, with outline arcs
// running in the direction of growing position, so a start at v needs the reversal.
Polyline edge_path(const FillGraph& g, const RegionIndex& index, int edge, int from) {
  const FillEdge& e = g.edges[static_cast<std::size_t>(edge)];
  Polyline path;
  if (e.row) {
    path = {g.nodes[static_cast<std::size_t>(e.u)].p, g.nodes[static_cast<std::size_t>(e.v)].p};
  } else {
    const Ring& ring = index.region().rings[static_cast<std::size_t>(e.ring)];
    path = ring_sub_path(ring, index.arc(e.ring), e.t0, e.t1);
    // Exact node positions at the ends.
    path.front() = g.nodes[static_cast<std::size_t>(e.u)].p;
    // Neighbouring edges then meet at exactly the same point, without rounding from the arc
    // position.
    path.back() = g.nodes[static_cast<std::size_t>(e.v)].p;
  }
  if (from != e.u) std::reverse(path.begin(), path.end());
  return path;
}

// Reads cost as a row-major n by n table, using only entries with i < j. An odd, non-positive or
// over-24 n returns every partner as -1, as the tables grow with 2^n.
std::vector<int> min_weight_perfect_matching_by_subsets(int n, const std::vector<double>& cost) {
  std::vector<int> partner(static_cast<std::size_t>(n), -1);
  if (n <= 0 || n % 2 != 0 || n > 24) return partner;
  const std::size_t full = (std::size_t{1} << n) - 1;
  // best[mask]: cheapest pairing of the points in mask; always pair the lowest point first.
  std::vector<double> best(full + 1, kInf);
  std::vector<std::uint8_t> choice(full + 1, 0);
  best[0] = 0;
  // Removing points always gives a smaller mask, so its best value is already final. For mask
  // 1111, point 0 tried with point 1 adds cost(0, 1) to the best of mask 1100.
  for (std::size_t mask = 1; mask <= full; ++mask) {
    if (std::popcount(mask) % 2 != 0) continue;
    int i = std::countr_zero(mask);
    std::size_t rest = mask & ~(std::size_t{1} << i);
    for (int j = i + 1; j < n; ++j) {
      if (!(rest & (std::size_t{1} << j))) continue;
      double c = best[rest & ~(std::size_t{1} << j)] +
                 cost[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                      static_cast<std::size_t>(j)];
      if (c < best[mask]) {
        best[mask] = c;
        choice[mask] = static_cast<std::uint8_t>(j);
      }
    }
  }
  std::size_t mask = full;
  while (mask) {
    int i = std::countr_zero(mask);
    int j = choice[mask];
    // A real choice is above i, so the initial 0 marks a mask with no finite pairing.
    if (j <= i) break;  // unreachable pairs: leave the rest unmatched
    partner[static_cast<std::size_t>(i)] = j;
    partner[static_cast<std::size_t>(j)] = i;
    mask &= ~((std::size_t{1} << i) | (std::size_t{1} << j));
  }
  return partner;
}

// Raises odd degrees by repeating existing edges, with paths between paired nodes or a tree join
// for larger cases. Added edges stay inside their component, so the grouping made at the start
// holds throughout.
void make_even(FillGraph& g) {
  // Odd nodes grouped by connected component: a component always holds an even number of
  // them, and pairs across components would have no path to duplicate.
  const std::size_t count = g.nodes.size();
  std::vector<int> comp(count, -1);
  std::vector<std::vector<int>> odd_of;
  std::vector<double> size_of;  // nodes plus edge ends per component: the work of one search
  for (std::size_t s = 0; s < count; ++s) {
    if (comp[s] >= 0) continue;
    const int c = static_cast<int>(odd_of.size());
    odd_of.emplace_back();
    size_of.push_back(0);
    std::vector<int> stack{static_cast<int>(s)};
    comp[s] = c;
    while (!stack.empty()) {
      int n = stack.back();
      stack.pop_back();
      if (g.degree(n) % 2 != 0) odd_of.back().push_back(n);
      size_of.back() += 1 + g.degree(n);
      for (int e : g.adj[static_cast<std::size_t>(n)]) {
        const FillEdge& ed = g.edges[static_cast<std::size_t>(e)];
        int m = ed.u == n ? ed.v : ed.u;
        if (comp[static_cast<std::size_t>(m)] < 0) {
          comp[static_cast<std::size_t>(m)] = c;
          stack.push_back(m);
        }
      }
    }
    std::sort(odd_of.back().begin(), odd_of.back().end());
  }

  auto duplicate_path = [&](const std::vector<int>& via, int from_node) {
    int n = from_node;
    // Following via back to the search's source adds one end at each end node and two at each node
    // between, so only the two odd nodes change parity.
    while (via[static_cast<std::size_t>(n)] >= 0) {
      int e = via[static_cast<std::size_t>(n)];
      // Copied first, since add_edge may reallocate the list this edge lives in.
      FillEdge copy = g.edges[static_cast<std::size_t>(e)];
      g.add_edge(copy);
      n = copy.u == n ? copy.v : copy.u;
    }
  };

  std::vector<double> dist;
  std::vector<int> via;
  for (std::size_t c = 0; c < odd_of.size(); ++c) {
    const std::vector<int>& odd = odd_of[c];
    const int k = static_cast<int>(odd.size());
    if (k < 2) continue;
    // One search runs from each odd node, so their number times the component size estimates the
    // work.
    if (k <= kExactMatchingLimit && static_cast<double>(k) * size_of[c] <= kMatchingSearchBudget) {
      // Shortest paths between the odd nodes, then the cheapest pairing of them.
      std::vector<double> cost(static_cast<std::size_t>(k) * static_cast<std::size_t>(k), 0.0);
      std::vector<std::vector<int>> vias(static_cast<std::size_t>(k));
      for (int i = 0; i < k; ++i) {
        dijkstra(g, odd[static_cast<std::size_t>(i)], dist, vias[static_cast<std::size_t>(i)]);
        for (int j = 0; j < k; ++j)
          cost[static_cast<std::size_t>(i) * static_cast<std::size_t>(k) +
               static_cast<std::size_t>(j)] =
              dist[static_cast<std::size_t>(odd[static_cast<std::size_t>(j)])];
      }
      std::vector<int> partner = min_weight_perfect_matching(k, cost);
      for (int i = 0; i < k; ++i) {
        int j = partner[static_cast<std::size_t>(i)];
        // Each pair appears twice in partner; j > i repeats its path once. vias[i] leads from
        // odd[j] back to odd[i].
        if (j > i)
          duplicate_path(vias[static_cast<std::size_t>(i)], odd[static_cast<std::size_t>(j)]);
      }
      continue;
    }
    // Very many odd nodes: a join over a shortest-path tree of the component. Every tree edge
    // whose subtree holds an odd number of odd nodes is duplicated, which evens every node in
    // linear work after one Dijkstra.
    dijkstra(g, odd.front(), dist, via);
    std::vector<int> order;
    // Finite distances pick out the nodes of this component alone.
    for (std::size_t n = 0; n < count; ++n)
      if (std::isfinite(dist[n])) order.push_back(static_cast<int>(n));
    // With positive costs a parent is nearer than its child, so farthest first settles a whole
    // subtree before the edge above it is decided.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return dist[static_cast<std::size_t>(a)] > dist[static_cast<std::size_t>(b)];
    });
    std::vector<char> parity(count, 0);
    for (int n : odd) parity[static_cast<std::size_t>(n)] = 1;
    for (int n : order) {
      int e = via[static_cast<std::size_t>(n)];
      if (e < 0 || !parity[static_cast<std::size_t>(n)]) continue;
      FillEdge copy = g.edges[static_cast<std::size_t>(e)];
      int parent = copy.u == n ? copy.v : copy.u;
      g.add_edge(copy);
      // Two odd children of one parent flip it twice, so their edges are repeated but the parent's
      // own edge is not. The root has no edge to repeat and ends even because the odd nodes are
      // even in number.
      parity[static_cast<std::size_t>(parent)] ^= 1;
    }
  }
}

}  // namespace fennorbeck::stitch::tatami
