// Redwork routing: the stroke graph, pairing of odd nodes and the Euler walk.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <queue>
#include <unordered_map>

#include "fennorbeck/digitize/redwork.hpp"

namespace fennorbeck::digitize {

namespace {

// Work bounds: past them the route stops with an input error naming the bound, so no input can
// run away (a few megabytes of dense scribble would otherwise take minutes).
constexpr std::size_t kMaxCrossings = 50000;
// One route spends this once: route_redwork copies it into a budget that build_grid reduces, so
// the join grid, every crossing round's grid and the bridge grid share the same 20000000 entries.
// The figure is repeated as text in the error message, so both must change together.
constexpr std::size_t kMaxGridEntries = 20000000;
// A running total over all crossing rounds and the bridge search, not a limit per grid. A pair
// counts each time it turns up in a cell, before any filter looks at it.
constexpr std::size_t kMaxPairTests = 20000000;
constexpr std::size_t kMaxComponents = 20000;
constexpr std::size_t kMaxStrokes = 30000;
constexpr std::size_t kMaxPoints = 1000000;
constexpr std::size_t kMaxOddNodes = 4000;
constexpr double kMaxPathWork = 2.0e8;  // odd nodes x edges of one part
constexpr std::size_t kMaxSweepWork = 50000000;
// Unlike the limits above, reaching this one raises no error: the crossing loop ends and the route
// goes on with the graph as it stands.
constexpr int kMaxCrossingRounds = 12;

[[noreturn]] void bound_error(const std::string& what) { throw RedworkError("redwork input error: " + what); }

// Point or vector in the routing frame, millimetres with y down. The start and entry parameters
// have y negated on the way in, and path points on the way out.
struct V {
  double x = 0, y = 0;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double s) { return {a.x * s, a.y * s}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double cross(V a, V b) { return a.x * b.y - a.y * b.x; }
double dist(V a, V b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}
// A zero or non-finite vector gives {0, 0}. Its dot product with any finite direction is 0, so the
// walk scores such a direction as neither straight on nor turning back.
V unit(V v) {
  const double l = std::hypot(v.x, v.y);
  return l > 0 && std::isfinite(l) ? V{v.x / l, v.y / l} : V{0, 0};
}

// Sort key that puts NaN last, so comparisons stay a strict weak order.
bool less_nan_last(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

double polyline_length(const std::vector<V>& pts) {
  double l = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) l += dist(pts[i - 1], pts[i]);
  return l;
}

// Nearest point of segment ab to p: parameter in [0, 1].
double project(V p, V a, V b) {
  // The ratio is clamped so that a point beyond an end maps to that end. For a = (0,0), b = (2,0)
  // and p = (3,1) it is 6 / 4 = 1.5, clamped to 1, so b is nearest.
  const V d = b - a;
  const double l2 = dot(d, d);
  // Written as a negation so that a zero-length segment and a NaN both give 0, which means point
  // a, and the division is not reached.
  if (!(l2 > 0)) return 0;
  return std::clamp(dot(p - a, d) / l2, 0.0, 1.0);
}

// A stretch of line from node a to node b. pts runs from a to b, and its end points are kept equal
// to the two node positions, so edges that share a node meet exactly. Edges are referred to by
// their index in Graph::edges, which holds because an edge is marked dead rather than erased.
struct Edge {
  int a = -1, b = -1;
  std::vector<V> pts;
  double len = 0;
  bool alive = true;
  bool bridge = false;
  // Index into the drawing's strokes; bridges keep -1, which later leaves them out of the output
  // segments.
  int stroke = -1;
  // Arc positions in mm along the cleaned stroke, before any snapping. Moving an end onto a node
  // changes len but not these.
  double from = 0, to = 0;
  std::optional<double> satin;
  std::uint32_t group = 0;
  std::optional<std::uint32_t> run;
  // Shared by all pieces of one stroke, however often they are cut. It lets later steps find the
  // piece now passing through a point when the edge index they noted covers just part of the old
  // line.
  int family = -1;
  // Bounding box of pts. It is right only after refresh, so every change to pts has to be followed
  // by that call.
  V lo, hi;
};

// Floor, not truncation, keeps the cells on both sides of zero apart: v = -0.1 with cell 0.5 gives
// -1, not 0. The clamp keeps huge coordinates within what the integer conversion and cell_key can
// hold; far-out points then share the border cell.
std::int64_t cell_of(double v, double cell) {
  const double c = std::floor(v / cell);
  return static_cast<std::int64_t>(std::clamp(c, -1.0e9, 1.0e9));
}
// Adding 2^31 makes both indexes non-negative 32-bit values, so each fills its own half of the key
// and different cells get different keys. The clamp in cell_of leaves room for the one-cell steps
// of the neighbour searches.
std::uint64_t cell_key(std::int64_t ix, std::int64_t iy) {
  return (static_cast<std::uint64_t>(ix + (1ll << 31)) << 32) ^ static_cast<std::uint64_t>(iy + (1ll << 31));
}

struct UnionFind {
  std::vector<int> parent;
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  int find(int x) {
    while (parent[x] != x) {
      // Each visited node is pointed at its grandparent, which shortens the chain for later
      // lookups without changing the root.
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  bool unite(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    // The smaller root wins, so a set's root is its lowest member whatever the order of the
    // unions. Part numbers therefore do not depend on the order in which edges are visited.
    if (a < b) std::swap(a, b);
    parent[a] = b;
    return true;
  }
};

// Segments of the alive edges in a uniform grid; each segment sits in every cell its box
// (widened by `margin`) touches.
struct SegGrid {
  double cell = 1;
  // Each entry is (edge index, segment index) as it was when the grid was built. Cutting an edge
  // afterwards does not update the grid.
  std::unordered_map<std::uint64_t, std::vector<std::pair<int, int>>> cells;
  std::vector<std::uint64_t> keys;  // in first-insertion order, for a deterministic sweep
};

// Stroke graph addressed by index. Neither nodes nor edges are removed from their tables and a
// node's position does not change once made, so indexes stay valid throughout the route.
// References into edges do not: add_edge can move the table.
class Graph {
 public:
  double join = 0.3;
  std::vector<V> nodes;
  std::vector<std::vector<int>> node_edges;  // an edge once per end (a loop twice)
  std::vector<Edge> edges;
  // Edge indexes per family, dead ones included, so a reader has to check alive.
  std::vector<std::vector<int>> families;
  std::unordered_map<std::uint64_t, std::vector<int>> node_cells;
  // Has to be at least join, because snap looks no further than the cells next to the point's own.
  double node_cell = 1;

  // Returns the nearest node within join of p, or makes one at p. Nodes keep their first position,
  // so a chain does not drift: with join 0.3, points at 0, 0.2 and 0.4 give a node at 0, which
  // takes the second point, and a new node at 0.4.
  int snap(V p) {
    const std::int64_t ix = cell_of(p.x, node_cell), iy = cell_of(p.y, node_cell);
    int best = -1;
    double bd = 0;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        const auto it = node_cells.find(cell_key(ix + dx, iy + dy));
        if (it == node_cells.end()) continue;
        for (int n : it->second) {
          const double d = dist(nodes[n], p);
          // On equal distance the higher index wins, so the result does not depend on the order in
          // which the nine cells are visited.
          if (d <= join && (best < 0 || d < bd || (d == bd && n > best))) {
            best = n;
            bd = d;
          }
        }
      }
    }
    if (best >= 0) return best;
    return new_node(p);
  }

  // Makes a node even when another lies within join, unlike snap. The entry step relies on this to
  // get a node exactly where it asks. node_edges must grow together with nodes, since both share
  // the index.
  int new_node(V p) {
    const int id = static_cast<int>(nodes.size());
    nodes.push_back(p);
    node_edges.emplace_back();
    node_cells[cell_key(cell_of(p.x, node_cell), cell_of(p.y, node_cell))].push_back(id);
    return id;
  }

  void refresh(Edge& e) {
    e.len = polyline_length(e.pts);
    e.lo = e.hi = e.pts.front();
    for (const V& p : e.pts) {
      e.lo = {std::min(e.lo.x, p.x), std::min(e.lo.y, p.y)};
      e.hi = {std::max(e.hi.x, p.x), std::max(e.hi.y, p.y)};
    }
  }

  // Takes an edge with valid ends a and b and at least one point, pins its end points to the
  // nodes, and enters it in its family and at both nodes. A negative family means a fresh one is
  // opened.
  int add_edge(Edge e) {
    const int id = static_cast<int>(edges.size());
    e.pts.front() = nodes[e.a];
    e.pts.back() = nodes[e.b];
    refresh(e);
    if (e.family < 0) {
      e.family = static_cast<int>(families.size());
      families.emplace_back();
    }
    families[e.family].push_back(id);
    node_edges[e.a].push_back(id);
    node_edges[e.b].push_back(id);
    // This may reallocate the table, so a reference to an edge taken before the call must not be
    // used after it. cut finishes with its reference first, and split works from a copy.
    edges.push_back(std::move(e));
    return id;
  }

  // Removes a single entry, so for a loop, listed twice at its node, the other end stays listed.
  // An edge that is not in the list changes nothing.
  void unlink(int node, int edge) {
    auto& list = node_edges[node];
    const auto it = std::find(list.begin(), list.end(), edge);
    if (it != list.end()) list.erase(it);
  }

  // The edge stays in edges and families with alive false, so indexes held elsewhere keep their
  // meaning. Both ends are unlinked, which for a loop takes out both of its entries at the one
  // node.
  void kill(int e) {
    edges[e].alive = false;
    unlink(edges[e].a, e);
    unlink(edges[e].b, e);
  }

  // A loop counts twice, as the Euler condition on even degrees needs.
  int degree(int n) const {
    int d = 0;
    for (int e : node_edges[n]) d += edges[e].alive ? 1 : 0;
    return d;
  }

  // Cuts edge e at point q on its segment k (parameter t) with node n. No change when n is
  // already one of its ends.
  bool cut(int e, std::size_t k, double t, int n) {
    // The edge keeps its index, its end a and the part up to n; the rest becomes a new edge from n
    // to the old b with the same attributes and family. Keeping a in place matters to the bridge
    // step, which looks up an edge's part through that end.
    Edge& ed = edges[e];
    if (n == ed.a || n == ed.b) return false;
    double s = 0;
    for (std::size_t i = 0; i < k; ++i) s += dist(ed.pts[i], ed.pts[i + 1]);
    s += t * dist(ed.pts[k], ed.pts[k + 1]);
    // Arc position of the cut along the stroke. With from = 10, segments of 2 and 4 mm, k = 1 and
    // t = 0.5, s is 2 + 2 = 4 and at is 14. The clamp holds it inside the edge's own range where
    // snapped ends have altered the drawn length.
    const double at = std::clamp(ed.from + s, std::min(ed.from, ed.to), std::max(ed.from, ed.to));
    Edge tail;
    tail.a = n;
    tail.b = ed.b;
    tail.pts.push_back(nodes[n]);
    tail.pts.insert(tail.pts.end(), ed.pts.begin() + static_cast<std::ptrdiff_t>(k) + 1, ed.pts.end());
    tail.bridge = ed.bridge;
    tail.stroke = ed.stroke;
    tail.from = at;
    tail.to = ed.to;
    tail.satin = ed.satin;
    tail.group = ed.group;
    tail.run = ed.run;
    tail.family = ed.family;
    // Has to follow the copy of the tail's points, because it drops them. Points 0 to k stay, then
    // the node's position closes the shortened edge.
    ed.pts.resize(k + 1);
    ed.pts.push_back(nodes[n]);
    // The old end node gives up this edge before b is overwritten, and n takes it on. add_edge
    // then enters the tail at n and at the old end, so both incidence lists stay complete.
    unlink(ed.b, e);
    ed.b = n;
    ed.to = at;
    node_edges[n].push_back(e);
    refresh(ed);
    add_edge(std::move(tail));
    return true;
  }

  struct Cut {
    std::size_t seg;
    double t;
    int node;
  };

  // Splits edge e at every cut (positions on its current segments) in one go. Cuts at the
  // edge's own end nodes, and repeats of the node just cut, change nothing and are passed over.
  // Returns, per cut in the given order, whether it cut.
  std::vector<char> split(int e, const std::vector<Cut>& cuts) {
    // Sorts indexes rather than the cuts themselves, so the result can be reported in the caller's
    // order. Cuts at t = 0.7 and 0.3 on one 10 mm segment give pieces 0-3, 3-7 and 7-10, and both
    // flags are set.
    std::vector<std::size_t> order(cuts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      if (cuts[x].seg != cuts[y].seg) return cuts[x].seg < cuts[y].seg;
      return less_nan_last(cuts[x].t, cuts[y].t);
    });
    std::vector<char> effective(cuts.size(), 0);
    // A copy, because emit rewrites edges[e] and add_edge may move the table, while all cut
    // positions refer to the points as they were.
    const Edge orig = edges[e];
    const std::size_t nseg = orig.pts.size() - 1;
    int start = orig.a;
    std::vector<V> cur{orig.pts[0]};
    double arc = 0, piece_from = orig.from;
    bool first_piece = true;
    // Closes the piece gathered in cur at end_node. The first piece overwrites edge e, so its
    // index stays in use; later pieces are appended as new edges.
    auto emit = [&](int end_node, double to) {
      Edge piece = orig;
      piece.a = start;
      piece.b = end_node;
      piece.pts = std::move(cur);
      piece.from = piece_from;
      piece.to = to;
      if (first_piece) {
        unlink(orig.b, e);
        Edge& ed = edges[e];
        ed.b = end_node;
        ed.pts = std::move(piece.pts);
        ed.to = to;
        ed.pts.back() = nodes[end_node];
        node_edges[end_node].push_back(e);
        refresh(ed);
        first_piece = false;
      } else {
        add_edge(std::move(piece));
      }
    };
    std::size_t ci = 0;
    const double lo = std::min(orig.from, orig.to), hi = std::max(orig.from, orig.to);
    for (std::size_t k = 0; k < nseg; ++k) {
      const double seg_len = dist(orig.pts[k], orig.pts[k + 1]);
      for (; ci < order.size() && cuts[order[ci]].seg == k; ++ci) {
        const Cut& c = cuts[order[ci]];
        // A cut at an end of the edge, or at the node where the current piece began, makes no new
        // piece. Its flag stays 0, which is how the crossing loop learns that nothing changed.
        if (c.node == orig.a || c.node == orig.b || c.node == start) continue;
        const double at = std::clamp(orig.from + arc + c.t * seg_len, lo, hi);
        cur.push_back(nodes[c.node]);
        emit(c.node, at);
        effective[order[ci]] = 1;
        start = c.node;
        cur = {nodes[c.node]};
        piece_from = at;
      }
      cur.push_back(orig.pts[k + 1]);
      arc += seg_len;
    }
    // With no effective cut the edge has not been touched and needs no tail.
    if (!first_piece) {
      cur.back() = nodes[orig.b];
      Edge tail = orig;
      tail.a = start;
      tail.b = orig.b;
      tail.pts = std::move(cur);
      tail.from = piece_from;
      tail.to = orig.to;
      // The original's end now belongs to the tail: keep the node's incidence list in step.
      add_edge(std::move(tail));
    }
    return effective;
  }

  // The infinite distance lets the first candidate win, and edge = -1 means none was found.
  struct Near {
    int edge = -1;
    std::size_t seg = 0;
    double t = 0;
    double d = std::numeric_limits<double>::infinity();
  };

  // Nearest point to p on an alive edge of a family, passing over the segments that touch node
  // `skip_node` at an end (so a second passage through a cut point is still found).
  Near nearest_in_family(int family, V p, int skip_node) const {
    Near best;
    for (int e : families[family]) {
      const Edge& ed = edges[e];
      if (!ed.alive) continue;
      // Distance from p to the edge's box, zero on an axis where p is inside its range. No point
      // of the edge can be nearer, so an edge whose box is already beyond the best distance is
      // skipped.
      const double bx = std::max({ed.lo.x - p.x, 0.0, p.x - ed.hi.x});
      const double by = std::max({ed.lo.y - p.y, 0.0, p.y - ed.hi.y});
      if (std::hypot(bx, by) > best.d) continue;
      const std::size_t nseg = ed.pts.size() - 1;
      for (std::size_t k = 0; k < nseg; ++k) {
        // A negative skip_node turns this test off, which is what the bridge step passes.
        if (skip_node >= 0 && ((k == 0 && ed.a == skip_node) || (k + 1 == nseg && ed.b == skip_node))) continue;
        const double t = project(p, ed.pts[k], ed.pts[k + 1]);
        const double d = dist(p, ed.pts[k] + (ed.pts[k + 1] - ed.pts[k]) * t);
        if (d < best.d) best = {e, k, t, d};
      }
    }
    return best;
  }

  // Cuts the family's piece that passes through p (within the snapping distance, which is as far
  // as earlier cuts can have moved it).
  bool cut_family(int family, V p, int n, int skip_node) {
    // Searching the whole family makes this work after earlier cuts have split the edge that once
    // held p. Returns false when no piece is near enough, and also when n is already an end of the
    // piece found.
    const Near nr = nearest_in_family(family, p, skip_node);
    if (nr.edge < 0 || !(nr.d <= join + 1e-7)) return false;
    return cut(nr.edge, nr.seg, nr.t, n);
  }

  // Moves every edge end at node x onto node c.
  void merge(int x, int c) {
    if (x == c) return;
    for (int e : node_edges[x]) {
      Edge& ed = edges[e];
      // One end is moved per entry in the list. A loop at x is listed twice, so the first pass
      // moves a and the second moves b, and c receives it twice as well.
      if (ed.a == x) {
        ed.a = c;
        ed.pts.front() = nodes[c];
      } else if (ed.b == x) {
        ed.b = c;
        ed.pts.back() = nodes[c];
      }
      node_edges[c].push_back(e);
      refresh(ed);
    }
    node_edges[x].clear();
  }

  // Works on the alive edges as they are now and subtracts every cell entry from the caller's
  // budget. With no alive edge the grid comes back empty.
  SegGrid build_grid(double margin, std::size_t& budget) const {
    SegGrid g;
    double total = 0;
    std::size_t count = 0;
    V lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    V hi{-lo.x, -lo.y};
    for (const Edge& e : edges) {
      if (!e.alive) continue;
      total += e.len;
      count += e.pts.size() - 1;
      lo = {std::min(lo.x, e.lo.x), std::min(lo.y, e.lo.y)};
      hi = {std::max(hi.x, e.hi.x), std::max(hi.y, e.hi.y)};
    }
    if (count == 0) return g;
    // Cells of half the mean segment: fewer segments share a cell, so fewer pairs are tested.
    const double extent = std::max(hi.x - lo.x, hi.y - lo.y);
    // The extent term keeps the cell count per axis near 2048 at most, and 1e-6 prevents a zero
    // cell. With 500 segments over 1000 mm, half the mean is 1; an extent of 400 gives about 0.2
    // and a margin of 0.3 gives 0.6, so the cell is 1 mm.
    g.cell = std::max({total / static_cast<double>(count) / 2, extent / 2048.0, 2 * margin, 1e-6});
    for (std::size_t ei = 0; ei < edges.size(); ++ei) {
      const Edge& e = edges[ei];
      if (!e.alive) continue;
      for (std::size_t k = 0; k + 1 < e.pts.size(); ++k) {
        const V a = e.pts[k], b = e.pts[k + 1];
        const std::int64_t x0 = cell_of(std::min(a.x, b.x) - margin, g.cell);
        const std::int64_t x1 = cell_of(std::max(a.x, b.x) + margin, g.cell);
        const std::int64_t y0 = cell_of(std::min(a.y, b.y) - margin, g.cell);
        const std::int64_t y1 = cell_of(std::max(a.y, b.y) + margin, g.cell);
        const double span = static_cast<double>(x1 - x0 + 1) * static_cast<double>(y1 - y0 + 1);
        // Compared as a double before the cast, so a very large box is refused instead of wrapping
        // the unsigned budget.
        if (span > static_cast<double>(budget)) bound_error("segment grid too large (limit 20000000 cells)");
        budget -= static_cast<std::size_t>(span);
        for (std::int64_t x = x0; x <= x1; ++x) {
          for (std::int64_t y = y0; y <= y1; ++y) {
            auto [it, fresh] = g.cells.try_emplace(cell_key(x, y));
            if (fresh) g.keys.push_back(it->first);
            it->second.emplace_back(static_cast<int>(ei), static_cast<int>(k));
          }
        }
      }
    }
    return g;
  }

  // Calls f(e1, k1, e2, k2) once for every pair of grid neighbours (both boxes widened by margin
  // share the cell where the pair is tested: the lowest cell of the boxes' overlap).
  template <class Accept, class F>
  void for_each_pair(const SegGrid& g, double margin, std::size_t& tests, Accept&& accept, F&& f) const {
    // Finds the lowest cell of a segment's widened box. margin has to be the one the grid was
    // built with, or the cell worked out here would not match where the segments were entered; f
    // must not change the edges, since the lists hold segment indexes.
    auto range = [&](int e, int k, std::int64_t& x0, std::int64_t& y0) {
      const V a = edges[e].pts[k], b = edges[e].pts[k + 1];
      x0 = cell_of(std::min(a.x, b.x) - margin, g.cell);
      y0 = cell_of(std::min(a.y, b.y) - margin, g.cell);
    };
    for (std::uint64_t key : g.keys) {
      const auto& list = g.cells.at(key);
      for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = i + 1; j < list.size(); ++j) {
          if (++tests > kMaxPairTests) bound_error("too many segment pairs to test (limit 20000000)");
          if (!accept(list[i].first, list[j].first)) continue;
          std::int64_t ax, ay, bx, by;
          range(list[i].first, list[i].second, ax, ay);
          range(list[j].first, list[j].second, bx, by);
          // Two segments can share many cells, and this picks one of them. With lowest cells (2,5)
          // and (4,3) the pair is passed on in cell (4,5) and skipped in the others.
          if (cell_key(std::max(ax, bx), std::max(ay, by)) != key) {
            // Not the first shared cell unless the clamp made them equal; the check above is
            // exact for unclamped coordinates.
            continue;
          }
          f(list[i].first, list[i].second, list[j].first, list[j].second);
        }
      }
    }
  }
};

// One item the Euler walk has to use exactly once: a pass along an edge, or a link that joins two
// nodes without stitching. An edge to be stitched twice appears as two steps.
struct Step {
  bool link = false;
  int edge = -1;
  int u = -1, v = -1;  // link ends, or the edge's ends
};

struct Walked {
  int step = -1;
  bool forward = true;  // edge steps: a -> b; links: u -> v
};

}  // namespace

// Turns strokes into a graph, joins loose ends, cuts at crossings, prunes, bridges and places the
// entry. Each part is then given even degrees by repeated edges and links, walked as one Euler
// circuit, and broken into paths at the links. Later steps rely on earlier ones: pairing needs
// every crossing to be a node, and part lists must be rebuilt after bridging. Throws RedworkError
// on bad sizes or passed limits.
RedworkResult route_redwork(const RedworkDrawing& drawing, const RedworkParams& params) {
  check_redwork_params(params);
  if (!(drawing.width > 0) || !(drawing.height > 0) || !std::isfinite(drawing.width) ||
      !std::isfinite(drawing.height)) {
    throw RedworkError("redwork input error: drawing size " + redwork_value_text(drawing.width) + " x " +
                       redwork_value_text(drawing.height) + " px is not positive");
  }
  // Millimetres per pixel, set by the width and used for both axes so the proportions hold. A 400
  // x 300 px drawing at 100 mm gives 0.25 and a height of 75 mm.
  const double scale = params.width_mm / drawing.width;
  RedworkResult result;
  result.width_mm = params.width_mm;
  result.height_mm = drawing.height * scale;
  RedworkStats& st = result.stats;
  st.strokes_in = drawing.strokes.size();
  if (drawing.strokes.size() > kMaxStrokes) bound_error("too many strokes (limit 30000)");
  std::size_t point_count = 0;
  for (const RedworkStroke& s : drawing.strokes) point_count += s.points.size();
  if (point_count > kMaxPoints) bound_error("too many points (limit 1000000)");

  Graph g;
  g.join = params.join_mm;
  // At least join_mm, so that snap's neighbouring cells cover its whole radius; the floor of 0.5
  // keeps cells usable when the join distance is very small.
  g.node_cell = std::max(params.join_mm, 0.5);
  std::size_t grid_budget = kMaxGridEntries;
  std::size_t pair_tests = 0;

  // 1-2. Strokes to edges (routing frame: mm, y down as drawn).
  for (std::size_t si = 0; si < drawing.strokes.size(); ++si) {
    const RedworkStroke& s = drawing.strokes[si];
    std::vector<V> pts;
    for (const RedworkPoint& p : s.points) {
      const V q{p.x * scale, p.y * scale};
      // Non-finite points and points within 1e-9 mm of the last kept one are dropped here, so the
      // segments made from the stroke have a length to divide by. A stroke left with fewer than
      // two points is ignored.
      if (!std::isfinite(q.x) || !std::isfinite(q.y)) continue;
      if (!pts.empty() && dist(pts.back(), q) < 1e-9) continue;
      pts.push_back(q);
    }
    if (pts.size() < 2) continue;
    const bool closed = s.closed && pts.size() >= 3;
    // The first point is repeated so that the closing side becomes a segment like the others and
    // counts in the total length.
    if (closed && dist(pts.back(), pts.front()) > 1e-9) pts.push_back(pts.front());
    std::vector<double> cum(pts.size(), 0.0);
    for (std::size_t i = 1; i < pts.size(); ++i) cum[i] = cum[i - 1] + dist(pts[i - 1], pts[i]);
    const double total = cum.back();
    if (!(total > 1e-9)) continue;
    std::vector<std::size_t> cuts{0};
    if (closed) {
      // A ring is divided at the inner points nearest a quarter, half and three quarters of its
      // length, so it has nodes along its course instead of being one edge with both ends at the
      // same spot.
      for (double f : {0.25, 0.5, 0.75}) {
        std::size_t best = 0;
        double bd = std::numeric_limits<double>::infinity();
        for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
          const double d = std::abs(cum[i] - f * total);
          if (d < bd) {
            bd = d;
            best = i;
          }
        }
        // Cuts must rise strictly, or a piece would be empty. In a triangle with sides of 1 mm,
        // the quarter mark 0.75 picks point 1, the half mark 1.5 picks point 1 again and is
        // dropped, and 2.25 picks point 2, giving three pieces.
        if (best > cuts.back()) cuts.push_back(best);
      }
    }
    cuts.push_back(pts.size() - 1);
    int family = -1;
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
      Edge e;
      e.pts.assign(pts.begin() + static_cast<std::ptrdiff_t>(cuts[c]),
                   pts.begin() + static_cast<std::ptrdiff_t>(cuts[c + 1]) + 1);
      e.a = g.snap(e.pts.front());
      e.b = g.snap(e.pts.back());
      e.stroke = static_cast<int>(si);
      e.from = cum[cuts[c]];
      e.to = cum[cuts[c + 1]];
      e.satin = s.satin_mm;
      e.group = s.satin_group;
      e.run = s.run_group;
      e.family = family;
      // The first piece goes in with family -1 and is given a new one, which is read back here so
      // the stroke's other pieces join it.
      family = g.edges[g.add_edge(std::move(e))].family;
    }
  }

  // 3. Free ends within join_mm of another edge become T-junctions.
  {
    // Built once, before any join. Edges cut during the loop no longer match its entries, so the
    // grid serves just to name the families nearby, and their current pieces are measured afresh.
    const SegGrid grid = g.build_grid(params.join_mm, grid_budget);
    // Fixed before the loop, so a node added while joining would not be visited as a free end.
    const std::size_t node_count = g.nodes.size();
    // Families met around the current node, marked once each (no sort per node).
    std::vector<std::size_t> family_mark(g.families.size(), SIZE_MAX);
    std::vector<int> fams;
    for (std::size_t ni = 0; ni < node_count; ++ni) {
      const int n = static_cast<int>(ni);
      if (g.degree(n) != 1 || grid.cells.empty()) continue;
      const V p = g.nodes[n];
      fams.clear();
      const std::int64_t ix = cell_of(p.x, grid.cell), iy = cell_of(p.y, grid.cell);
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          const auto it = grid.cells.find(cell_key(ix + dx, iy + dy));
          if (it == grid.cells.end()) continue;
          for (const auto& [e, k] : it->second) {
            const int fam = g.edges[e].family;
            if (family_mark[fam] != ni) family_mark[fam] = ni, fams.push_back(fam);
          }
        }
      }
      Graph::Near best;
      for (int fam : fams) {
        for (int e : g.families[fam]) {
          const Edge& ed = g.edges[e];
          if (!ed.alive || ed.a == n || ed.b == n) continue;
          // An edge whose box lies farther than join_mm cannot hold the nearest point.
          if (std::max({ed.lo.x - p.x, p.x - ed.hi.x, ed.lo.y - p.y, p.y - ed.hi.y}) > params.join_mm)
            continue;
          for (std::size_t k = 0; k + 1 < ed.pts.size(); ++k) {
            const double t = project(p, ed.pts[k], ed.pts[k + 1]);
            const double d = dist(p, ed.pts[k] + (ed.pts[k + 1] - ed.pts[k]) * t);
            // On equal distance the lower edge index wins, so the order in which the families were
            // met does not matter.
            if (d <= params.join_mm && (d < best.d || (d == best.d && e < best.edge))) best = {e, k, t, d};
          }
        }
      }
      if (best.edge < 0) continue;
      const Edge& target = g.edges[best.edge];
      const V q = target.pts[best.seg] + (target.pts[best.seg + 1] - target.pts[best.seg]) * best.t;
      // The free end n is itself within join_mm of q, so snap finds an existing node. If no other
      // is closer, c is n: the target edge is cut and bent to pass through the free end, and merge
      // has nothing to do.
      const int c = g.snap(q);
      if (c != target.a && c != target.b) g.cut(best.edge, best.seg, best.t, c);
      g.merge(n, c);
    }
  }

  // 4. Crossings, repeated until a round cuts nothing.
  for (int round = 0; round < kMaxCrossingRounds; ++round) {
    struct Hit {
      int e, k, f, l;
      double t;
      V p;
    };
    std::vector<Hit> hits;
    const SegGrid grid = g.build_grid(1e-9, grid_budget);
    g.for_each_pair(grid, 1e-9, pair_tests, [](int, int) { return true; }, [&](int e, int k, int f, int l) {
      // Neighbouring segments of one edge share a point, which is not a crossing.
      if (e == f && std::abs(k - l) <= 1) return;
      if (e > f || (e == f && k > l)) {
        std::swap(e, f);
        std::swap(k, l);
      }
      const V p1 = g.edges[e].pts[k], p2 = g.edges[e].pts[k + 1];
      const V q1 = g.edges[f].pts[l], q2 = g.edges[f].pts[l + 1];
      const V r = p2 - p1, s = q2 - q1;
      const double d = cross(r, s);
      // Parallel and nearly parallel segments are passed over, as the division below would be
      // meaningless. The negated test drops NaN too.
      if (!(std::abs(d) >= 1e-12)) return;
      // Solves p1 + r*t = q1 + s*u. For p from (0,0) to (4,0) and q from (1,-1) to (1,1), d is 8,
      // t is 2 / 8 = 0.25 and u is 4 / 8 = 0.5, so they meet at (1,0).
      const double t = cross(q1 - p1, s) / d;
      const double u = cross(q1 - p1, r) / d;
      // The start of a segment is excluded and its end included, so a crossing through an inner
      // point of a line is reported by the segment that ends there and not again by the one that
      // begins there.
      if (t > 1e-6 && t <= 1.000001 && u > 1e-6 && u <= 1.000001) hits.push_back({e, k, f, l, t, p1 + r * t});
    });
    // snap depends on which nodes already exist, so hits are put in a fixed order before any node
    // is made.
    std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
      if (x.e != y.e) return x.e < y.e;
      if (x.k != y.k) return x.k < y.k;
      if (x.t != y.t) return less_nan_last(x.t, y.t);
      if (x.f != y.f) return x.f < y.f;
      return x.l < y.l;
    });
    // Nodes in hit order, then every edge split at all of its hits at once.
    std::map<int, std::vector<Graph::Cut>> cuts;
    // Runs parallel to cuts: entry j names the hit behind cut j of the same edge, so the flags
    // from split can be traced back to hits.
    std::map<int, std::vector<std::size_t>> cut_hit;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      const Hit& h = hits[i];
      const Edge& f = g.edges[h.f];
      const V q1 = f.pts[h.l], q2 = f.pts[h.l + 1];
      const double u = project(h.p, q1, q2);
      // All nodes are made before any edge is split. The segment numbers in the hits would no
      // longer fit once the first split had been done.
      const int n = g.snap(h.p);
      cuts[h.e].push_back({static_cast<std::size_t>(h.k), h.t, n});
      cut_hit[h.e].push_back(i);
      cuts[h.f].push_back({static_cast<std::size_t>(h.l), u, n});
      cut_hit[h.f].push_back(i);
    }
    // One hit may cut both of its edges but is a single crossing, so it is counted the first time
    // either cut takes effect.
    std::vector<char> counted(hits.size(), 0);
    bool changed = false;
    for (const auto& [e, list] : cuts) {
      const std::vector<char> eff = g.split(e, list);
      for (std::size_t j = 0; j < eff.size(); ++j) {
        if (!eff[j]) continue;
        changed = true;
        const std::size_t hi = cut_hit[e][j];
        if (!counted[hi]) {
          counted[hi] = 1;
          if (++st.crossings > kMaxCrossings) bound_error("too many crossings (limit 50000)");
        }
      }
    }
    // A crossing that is already a node is found again in each round, but split passes over cuts
    // at an edge's own ends, so it does not keep the loop running.
    if (!changed) break;
  }

  // 5. Twigs.
  std::size_t sweep_work = 0;
  auto remove = [&](int e) {
    ++st.pruned;
    st.pruned_mm += g.edges[e].len;
    g.kill(e);
  };
  // Removing a twig can free the end of another short edge, so sweeps repeat until one removes
  // nothing.
  for (bool removed = true; removed;) {
    removed = false;
    sweep_work += g.edges.size();
    if (sweep_work > kMaxSweepWork) bound_error("too much twig pruning (limit 50000000 edge visits)");
    for (std::size_t ei = 0; ei < g.edges.size(); ++ei) {
      const Edge& e = g.edges[ei];
      if (!e.alive) continue;
      // Edges without length are dropped whatever their degrees; they would give the walk no
      // direction.
      if (e.len <= 1e-9) {
        remove(static_cast<int>(ei));
        removed = true;
        continue;
      }
      if (e.len < params.min_twig_mm && e.a != e.b) {
        const int da = g.degree(e.a), db = g.degree(e.b);
        // One end must be free and the other must have further edges. A short line standing alone
        // has degree 1 at both ends and is left for prune_details. Where two twigs leave a long
        // stem, the fork's degree falls from 3 to 2 to 1 and both go.
        if ((da == 1 && db > 1) || (db == 1 && da > 1)) {
          remove(static_cast<int>(ei));
          removed = true;
        }
      }
    }
  }

  // 6 and 8. Parts too short in total are dropped whole. Returns each alive edge's part root.
  auto parts_of = [&]() {
    // A snapshot that covers the nodes present now. After new nodes or edges are added, it has to
    // be built again before it is asked about them.
    UnionFind uf(g.nodes.size());
    for (const Edge& e : g.edges) {
      if (e.alive) uf.unite(e.a, e.b);
    }
    return uf;
  };
  auto prune_details = [&]() {
    UnionFind uf = parts_of();
    // Totals are summed in full before anything is removed, so every edge of a part is judged by
    // the same length.
    std::vector<double> total(g.nodes.size(), 0.0);
    for (const Edge& e : g.edges) {
      if (e.alive) total[uf.find(e.a)] += e.len;
    }
    for (std::size_t ei = 0; ei < g.edges.size(); ++ei) {
      if (g.edges[ei].alive && total[uf.find(g.edges[ei].a)] < params.min_detail_mm) remove(static_cast<int>(ei));
    }
  };
  prune_details();

  // 7. Bridges between parts.
  if (params.bridge_mm > 0) {
    UnionFind parts = parts_of();
    struct Candidate {
      double d;
      int e, f;
      V pe, pf;
    };
    std::map<std::pair<int, int>, Candidate> best;
    // Each box is widened by half the bridge length, so two segments no farther apart than
    // bridge_mm have overlapping boxes and share a cell.
    const double half = params.bridge_mm / 2;
    const SegGrid grid = g.build_grid(half, grid_budget);
    std::vector<int> part_of(g.edges.size(), -1);
    for (std::size_t ei = 0; ei < g.edges.size(); ++ei) {
      if (g.edges[ei].alive) part_of[ei] = parts.find(g.edges[ei].a);
    }
    // Drops pairs within one part before the costlier cell test and distance work.
    auto other_part = [&](int e, int f) { return part_of[e] != part_of[f]; };
    g.for_each_pair(grid, half, pair_tests, other_part, [&](int e, int k, int f, int l) {
      if (e == f) return;
      if (e > f) {
        std::swap(e, f);
        std::swap(k, l);
      }
      const V p1 = g.edges[e].pts[k], p2 = g.edges[e].pts[k + 1];
      const V q1 = g.edges[f].pts[l], q2 = g.edges[f].pts[l + 1];
      Candidate c{std::numeric_limits<double>::infinity(), e, f, {}, {}};
      auto consider = [&](V a, V b) {
        const double d = dist(a, b);
        if (d < c.d) {
          c.d = d;
          c.pe = a;
          c.pf = b;
        }
      };
      // Where two segments do not cross, their shortest distance has an end point of one of them
      // at one side, so these four projections are enough.
      consider(p1, q1 + (q2 - q1) * project(p1, q1, q2));
      consider(p2, q1 + (q2 - q1) * project(p2, q1, q2));
      consider(p1 + (p2 - p1) * project(q1, p1, p2), q1);
      consider(p1 + (p2 - p1) * project(q2, p1, p2), q2);
      if (!(c.d > 1e-9 && c.d <= params.bridge_mm)) return;
      auto [it, fresh] = best.try_emplace({e, f}, c);
      if (!fresh && c.d < it->second.d) it->second = c;
    });
    std::vector<Candidate> list;
    list.reserve(best.size());
    for (const auto& [key, c] : best) list.push_back(c);
    // Equal distances keep the map's order by edge numbers, so the choice of bridges is
    // repeatable.
    std::stable_sort(list.begin(), list.end(), [](const Candidate& x, const Candidate& y) {
      return less_nan_last(x.d, y.d);
    });
    UnionFind joined(g.nodes.size());
    std::vector<int> part_of_family(g.families.size(), -1);
    for (const Candidate& c : list) {
      const int ra = parts.find(g.edges[c.e].a), rb = parts.find(g.edges[c.f].a);
      // Shortest candidates come first, and one is used only if its parts are not yet linked,
      // directly or through others. With A-B at 1, B-C at 2 and A-C at 2.5, the first two are
      // taken and A-C is skipped. joined holds the links, while parts keeps the numbering from
      // before bridging.
      if (!joined.unite(ra, rb)) continue;
      const int fe = g.edges[c.e].family, ff = g.edges[c.f].family;
      const int na = g.snap(c.pe);
      // Cut through the family rather than edge c.e, since an earlier bridge may have cut that
      // edge and left the point on another piece.
      g.cut_family(fe, c.pe, na, -1);
      const int nb = g.snap(c.pf);
      g.cut_family(ff, c.pf, nb, -1);
      // Both ends snapped to the same node, so there is no gap left to draw a bridge across.
      if (na == nb) continue;
      Edge b;
      b.a = na;
      b.b = nb;
      b.pts = {g.nodes[na], g.nodes[nb]};
      b.bridge = true;
      const int id = g.add_edge(std::move(b));
      ++st.bridges;
      st.bridged_mm += g.edges[id].len;
    }
    (void)part_of_family;
  }

  // 8.
  prune_details();
  // Each edge counts once here, bridges included, however often it is stitched later.
  for (const Edge& e : g.edges) {
    if (!e.alive) continue;
    st.line_mm += e.len;
    if (e.satin) st.satin_mm += e.len;
  }

  // 9. Entry: a node exactly at the projection of the entry onto the nearest line.
  std::optional<V> position;
  if (params.start) position = V{params.start->x, -params.start->y};
  // An entry replaces a start point. Unlike a start, it also adds a node to the graph where
  // needed.
  if (params.entry) {
    const V p{params.entry->x, -params.entry->y};
    position = p;
    Graph::Near best;
    for (std::size_t ei = 0; ei < g.edges.size(); ++ei) {
      const Edge& e = g.edges[ei];
      if (!e.alive || e.bridge || e.pts.size() < 2) continue;
      for (std::size_t k = 0; k + 1 < e.pts.size(); ++k) {
        const double t = project(p, e.pts[k], e.pts[k + 1]);
        const double d = dist(p, e.pts[k] + (e.pts[k + 1] - e.pts[k]) * t);
        if (d < best.d) best = {static_cast<int>(ei), k, t, d};
      }
    }
    if (best.edge >= 0) {
      const Edge& e = g.edges[best.edge];
      const V q = e.pts[best.seg] + (e.pts[best.seg + 1] - e.pts[best.seg]) * best.t;
      int n = -1;
      if (dist(q, g.nodes[e.a]) <= 1e-9) {
        n = e.a;
      } else if (dist(q, g.nodes[e.b]) <= 1e-9) {
        n = e.b;
      } else {
        // new_node instead of snap, because snap could return a node up to join_mm away and shift
        // the entry along the line.
        n = g.new_node(q);
        g.cut(best.edge, best.seg, best.t, n);
      }
      position = g.nodes[n];
    }
  }

  // Components, in the order of their first alive edge.
  struct Component {
    std::vector<int> edges;
    std::vector<int> nodes;
    double length = 0;
    std::vector<int> mult;  // per entry of `edges`
    std::vector<std::pair<int, int>> jumps;
    std::optional<std::pair<int, int>> open;
  };
  std::vector<Component> comps;
  {
    UnionFind uf = parts_of();
    std::unordered_map<int, std::size_t> index;
    std::vector<char> seen(g.nodes.size(), 0);
    for (std::size_t ei = 0; ei < g.edges.size(); ++ei) {
      const Edge& e = g.edges[ei];
      if (!e.alive) continue;
      const int root = uf.find(e.a);
      // Maps a part's root to its slot in comps. Slots are handed out in edge order, so the
      // numbering does not depend on the hash map.
      auto [it, fresh] = index.try_emplace(root, comps.size());
      if (fresh) comps.emplace_back();
      Component& c = comps[it->second];
      c.edges.push_back(static_cast<int>(ei));
      c.length += e.len;
      for (int n : {e.a, e.b}) {
        if (!seen[n]) {
          seen[n] = 1;
          c.nodes.push_back(n);
        }
      }
    }
  }
  st.components = comps.size();
  // Picking the nearest part is linear in the parts left, so their number is bounded.
  if (comps.size() > kMaxComponents) bound_error("too many separate parts (limit 20000)");

  // Pairing.
  std::vector<int> local(g.nodes.size(), -1);
  for (Component& c : comps) {
    c.mult.assign(c.edges.size(), params.double_pass ? 2 : 1);
    // Two passes over every edge make all degrees even, so the part has a closed walk and needs no
    // pairing.
    if (params.double_pass) continue;
    // Translates graph node numbers to positions in c.nodes. Entries from earlier parts remain but
    // are not read, since a part's edges touch its own nodes alone.
    for (std::size_t i = 0; i < c.nodes.size(); ++i) local[c.nodes[i]] = static_cast<int>(i);
    // Adjacency: (neighbour, edge slot in c.edges).
    std::vector<std::vector<std::pair<int, int>>> adj(c.nodes.size());
    std::vector<int> deg(c.nodes.size(), 0);
    for (std::size_t s = 0; s < c.edges.size(); ++s) {
      const Edge& e = g.edges[c.edges[s]];
      const int a = local[e.a], b = local[e.b];
      adj[a].emplace_back(b, static_cast<int>(s));
      adj[b].emplace_back(a, static_cast<int>(s));
      ++deg[a];
      ++deg[b];
    }
    // Degrees add up to twice the number of edges, so the count of odd nodes is even and they can
    // be paired off.
    std::vector<int> odd;
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
      if (deg[i] % 2 == 1) odd.push_back(static_cast<int>(i));
    }
    if (odd.empty()) continue;
    if (odd.size() > kMaxOddNodes) bound_error("too many odd nodes in one part (limit 4000)");
    const std::size_t nn = c.nodes.size();
    const std::size_t k = odd.size();
    std::vector<int> odd_index(nn, -1);
    for (std::size_t i = 0; i < k; ++i) odd_index[odd[i]] = static_cast<int>(i);
    // Shortest paths, searched only as far as needed: a search from odd node i stops once it has
    // settled a few other odd nodes, leaving radius[i] such that every node nearer than it is
    // settled. A pair never found is at least max(radius) apart; the matching below widens a
    // search to the whole part only where such a bound could change a decision, so the result
    // is that of the full distance table.
    std::vector<double> dd(nn, std::numeric_limits<double>::infinity());
    std::vector<int> pred(nn, -1);
    // Nodes whose distance was set by the last search. Resetting just these keeps a short search
    // cheap in a large part.
    std::vector<int> touched;
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    double path_work = 0;
    // Returns the radius reached; calls found(v, d) for every settled odd node other than src.
    auto dijkstra = [&](int src, std::size_t want, int target, auto&& found) {
      for (int v : touched) {
        dd[v] = std::numeric_limits<double>::infinity();
        pred[v] = -1;
      }
      touched.clear();
      heap = {};
      dd[src] = 0;
      touched.push_back(src);
      heap.push({0, src});
      std::size_t seen = 0;
      while (!heap.empty()) {
        const auto [d, v] = heap.top();
        // An older entry for a node that has since been reached by a shorter way.
        if (d > dd[v]) {
          heap.pop();
          continue;
        }
        // Checked before the node is settled, so d is a lower bound on the distance of everything
        // still unsettled.
        if (seen >= want) return d;
        heap.pop();
        if (v != src && odd_index[v] >= 0) {
          found(v, d);
          ++seen;
        }
        if (v == target) return d;
        path_work += static_cast<double>(adj[v].size());
        for (const auto& [w, s] : adj[v]) {
          const double nd = d + g.edges[c.edges[s]].len;
          if (nd < dd[w]) {
            if (std::isinf(dd[w])) touched.push_back(w);
            dd[w] = nd;
            // Stores the edge slot rather than the previous node; the retrace step uses it to
            // raise that edge's pass count.
            pred[w] = s;
            heap.push({nd, w});
          }
        }
      }
      if (path_work > kMaxPathWork) bound_error("too much shortest-path work (limit 200000000 edge visits)");
      return std::numeric_limits<double>::infinity();
    };
    constexpr std::size_t kNear = 12;
    std::vector<double> radius(k, 0.0);
    std::vector<char> full(k, 0);
    std::unordered_map<std::uint64_t, double> known;  // key min * k + max
    // The same key for both orders: with k = 10, the pairs (3,7) and (7,3) both give 37.
    auto key = [&](int i, int j) {
      const auto lo = static_cast<std::uint64_t>(std::min(i, j)), hi = static_cast<std::uint64_t>(std::max(i, j));
      return lo * k + hi;
    };
    struct Pair {
      int i, j;
      double d;
    };
    // priority_queue keeps its greatest element on top, so the comparison is turned round.
    auto pair_after = [](const Pair& x, const Pair& y) {  // heap order: smallest (d, i, j) on top
      if (x.d != y.d) return less_nan_last(y.d, x.d);
      if (x.i != y.i) return x.i > y.i;
      return x.j > y.j;
    };
    std::priority_queue<Pair, std::vector<Pair>, decltype(pair_after)> queue(pair_after);
    std::vector<std::size_t> reach(k, kNear);
    auto search = [&](int i, bool whole) {
      // For a whole search the wanted count is k, which the at most k - 1 other odd nodes cannot
      // reach, so the search runs until the part is used up. A pair found from both sides is
      // queued just once.
      radius[i] = dijkstra(odd[i], whole ? k : reach[i], -1, [&](int v, double d) {
        const int j = odd_index[v];
        if (known.try_emplace(key(i, j), d).second) queue.push({std::min(i, j), std::max(i, j), d});
      });
      if (whole) {
        full[i] = 1;
        radius[i] = std::numeric_limits<double>::infinity();
      }
    };
    for (std::size_t i = 0; i < k; ++i) search(static_cast<int>(i), false);
    // Free nodes by radius, smallest first (lazy: stale entries are skipped).
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> by_radius;
    for (std::size_t i = 0; i < k; ++i) by_radius.push({radius[i], static_cast<int>(i)});
    std::vector<char> taken(k, 0);
    std::vector<Pair> pairs;
    std::size_t free_count = k;
    while (free_count > 1 && !(queue.empty() && by_radius.empty())) {
      // A radius grows when a search is widened, so an entry whose value differs from the current
      // radius is out of date.
      while (!by_radius.empty() && (taken[by_radius.top().second] || by_radius.top().first != radius[by_radius.top().second])) {
        by_radius.pop();
      }
      const double threshold = by_radius.empty() ? std::numeric_limits<double>::infinity() : by_radius.top().first;
      while (!queue.empty() && (taken[queue.top().i] || taken[queue.top().j])) queue.pop();
      // A pair not yet found is at least as long as the smallest radius among free nodes, so a
      // known pair below that is the shortest left. With a threshold of 5 a pair at 3 is taken,
      // while one at 6 waits for a wider search. Equality is not enough, because an unknown pair
      // of equal length could come first by index.
      if (!queue.empty() && queue.top().d < threshold) {
        const Pair p = queue.top();
        queue.pop();
        taken[p.i] = taken[p.j] = 1;
        free_count -= 2;
        pairs.push_back(p);
        continue;
      }
      // An unknown pair might come first: search the whole part from the nearest-bounded node.
      if (by_radius.empty() || full[by_radius.top().second]) break;
      const int x = by_radius.top().second;
      by_radius.pop();
      // The wanted count goes 12, 48, 192 and so on, and once it reaches k the whole part is
      // searched.
      reach[x] *= 4;  // widen step by step: the pair it needs is usually not far
      search(x, reach[x] >= k);
      by_radius.push({radius[x], x});
    }
    // Distance if known, else nullopt with lower bound max(radius).
    auto lookup = [&](int i, int j) -> std::optional<double> {
      const auto it = known.find(key(i, j));
      if (it != known.end()) return it->second;
      if (full[i] || full[j]) return std::numeric_limits<double>::infinity();  // unreachable
      return std::nullopt;
    };
    // A search from i that stops at j: every odd node it settles on the way is known exactly,
    // and a search that runs dry has seen the whole part.
    auto exact = [&](int i, int j) {
      if (auto d = lookup(i, j)) return *d;
      const double reached = dijkstra(odd[i], k, odd[j], [&](int v, double d) {
        const int w = odd_index[v];
        if (known.try_emplace(key(i, w), d).second) queue.push({std::min(i, w), std::max(i, w), d});
      });
      if (std::isinf(reached)) {
        full[i] = 1;
        radius[i] = std::numeric_limits<double>::infinity();
      } else {
        radius[i] = std::max(radius[i], reached);
      }
      return lookup(i, j).value_or(std::numeric_limits<double>::infinity());
    };
    auto lower = [&](int i, int j) {
      if (auto d = lookup(i, j)) return *d;
      return std::max(radius[i], radius[j]);
    };
    std::vector<V> odd_pos(k);
    for (std::size_t i = 0; i < k; ++i) odd_pos[i] = g.nodes[c.nodes[odd[i]]];
    // Improves the greedy pairing by swapping partners between two pairs, until a round changes
    // nothing or 50 rounds have passed.
    for (int round = 0; round < 50; ++round) {
      bool changed = false;
      for (std::size_t p = 0; p < pairs.size(); ++p) {
        for (std::size_t q = p + 1; q < pairs.size(); ++q) {
          const int a = pairs[p].i, b = pairs[p].j, cc = pairs[q].i, d = pairs[q].j;
          // The small margin demands a real gain, so rounding cannot make two equal pairings swap
          // back and forth.
          const double current = pairs[p].d + pairs[q].d - 1e-9;
          if (!(current > 0)) continue;
          // The straight distance never exceeds the distance along the lines, and each
          // exchange needs a from a's new partner: when both candidates are at least `current`
          // away in a straight line, neither exchange can be shorter (no root needed).
          const V pa = odd_pos[a], pc = odd_pos[cc], pd = odd_pos[d];
          const double ac2 = dot(pa - pc, pa - pc), ad2 = dot(pa - pd, pa - pd);
          if (ac2 >= current * current && ad2 >= current * current) continue;
          if (dist(g.nodes[c.nodes[odd[a]]], g.nodes[c.nodes[odd[cc]]]) +
                      dist(g.nodes[c.nodes[odd[b]]], g.nodes[c.nodes[odd[d]]]) >= current &&
              dist(g.nodes[c.nodes[odd[a]]], g.nodes[c.nodes[odd[d]]]) +
                      dist(g.nodes[c.nodes[odd[b]]], g.nodes[c.nodes[odd[cc]]]) >= current) {
            continue;
          }
          // Bounds first: only a pairing that could be shorter needs exact distances.
          const bool maybe1 = lower(a, cc) + lower(b, d) < current;
          const bool maybe2 = lower(a, d) + lower(b, cc) < current;
          if (!maybe1 && !maybe2) continue;
          const double alt1 = maybe1 ? exact(a, cc) + exact(b, d) : std::numeric_limits<double>::infinity();
          const double alt2 = maybe2 ? exact(a, d) + exact(b, cc) : std::numeric_limits<double>::infinity();
          // For pairs of 6 and 5 mm, a new pairing of 2 + 3 = 5 replaces the old 11. When both
          // exchanges are equally good the first is taken.
          if (alt1 < current && alt1 <= alt2) {
            pairs[p] = {a, cc, exact(a, cc)};
            pairs[q] = {b, d, exact(b, d)};
            changed = true;
          } else if (alt2 < current) {
            pairs[p] = {a, d, exact(a, d)};
            pairs[q] = {b, cc, exact(b, cc)};
            changed = true;
          }
        }
      }
      if (!changed) break;
    }
    // The longest pair is not joined but becomes the start and end of the walk, which saves the
    // most costly retrace. On equal lengths the later pair is chosen.
    std::size_t far = 0;
    for (std::size_t p = 1; p < pairs.size(); ++p) {
      if (!less_nan_last(pairs[p].d, pairs[far].d)) far = p;
    }
    c.open = std::make_pair(c.nodes[odd[pairs[far].i]], c.nodes[odd[pairs[far].j]]);
    pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(far));
    for (const Pair& p : pairs) {
      // A pair too far apart to stitch back over becomes a jump; the negated test sends NaN the
      // same way.
      if (!(p.d <= params.max_retrace_mm)) {
        c.jumps.emplace_back(c.nodes[odd[p.i]], c.nodes[odd[p.j]]);
        continue;
      }
      // Run again with a callback that records nothing, because pred holds the paths of the most
      // recent search only.
      dijkstra(odd[p.i], k, odd[p.j], [](int, double) {});
      // Follows the path back from j to i and adds a pass to each edge. Inner nodes of the path
      // gain two and its ends one, so the two odd nodes become even.
      for (int v = odd[p.j]; v != odd[p.i] && pred[v] >= 0;) {
        const int s = pred[v];
        ++c.mult[s];
        const Edge& e = g.edges[c.edges[s]];
        v = local[e.a] == v ? local[e.b] : local[e.a];
      }
    }
  }

  // Directions for the straightest continuation.
  auto leave_dir = [&](int e, bool forward) {
    const Edge& ed = g.edges[e];
    // Looks at most 0.5 mm ahead and no further than half the edge, so a tiny first segment does
    // not decide the direction. A 4 mm edge uses 0.5 mm, a 0.6 mm edge 0.3 mm.
    const double reach = std::min(ed.len / 2, 0.5);
    const std::size_t n = ed.pts.size();
    V from = forward ? ed.pts.front() : ed.pts.back();
    double left = reach;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const V a = forward ? ed.pts[i] : ed.pts[n - 1 - i];
      const V b = forward ? ed.pts[i + 1] : ed.pts[n - 2 - i];
      const double l = dist(a, b);
      if (l >= left && l > 0) return unit(a + (b - a) * (left / l) - from);
      left -= l;
    }
    return unit((forward ? ed.pts.back() : ed.pts.front()) - from);
  };
  // The heading on arrival is the reverse of leaving the same end backwards.
  auto arrive_dir = [&](int e, bool forward) { return leave_dir(e, !forward) * -1.0; };

  // Route.
  std::vector<int> traversals(g.edges.size(), 0), total_traversals(g.edges.size(), 0);
  for (const Component& c : comps) {
    for (std::size_t s = 0; s < c.edges.size(); ++s) total_traversals[c.edges[s]] = c.mult[s];
  }
  std::vector<char> done(comps.size(), 0);
  for (std::size_t round = 0; round < comps.size(); ++round) {
    std::size_t pick = comps.size();
    if (position) {
      double bd = std::numeric_limits<double>::infinity();
      for (std::size_t ci = 0; ci < comps.size(); ++ci) {
        if (done[ci]) continue;
        const Component& c = comps[ci];
        auto consider = [&](int n) {
          const double d = dist(g.nodes[n], *position);
          if (pick == comps.size() || less_nan_last(d, bd)) {
            bd = d;
            pick = ci;
          }
        };
        // A part with open ends can be entered only at those two nodes, so its other nodes do not
        // count towards the distance.
        if (c.open) {
          consider(c.open->first);
          consider(c.open->second);
        } else {
          for (int n : c.nodes) consider(n);
        }
      }
    } else {
      for (std::size_t ci = 0; ci < comps.size(); ++ci) {
        // With no position given, the longest part goes first, and on equal lengths the later one.
        if (!done[ci] && (pick == comps.size() || comps[ci].length >= comps[pick].length)) pick = ci;
      }
      const Component& c = comps[pick];
      int top = c.nodes.front();
      for (int n : c.nodes) {
        const V p = g.nodes[n], q = g.nodes[top];
        // y points down here, so this finds the topmost node, and the leftmost among equals. It
        // sets position, so later rounds choose by distance.
        if (p.y < q.y || (p.y == q.y && p.x < q.x)) top = n;
      }
      position = g.nodes[top];
    }
    done[pick] = 1;
    const Component& c = comps[pick];
    std::vector<int> candidates =
        c.open ? std::vector<int>{c.open->first, c.open->second} : c.nodes;
    int start = candidates.front();
    double bd = dist(g.nodes[start], *position);
    for (int n : candidates) {
      const double d = dist(g.nodes[n], *position);
      if (less_nan_last(d, bd)) {
        bd = d;
        start = n;
      }
    }

    // Steps and their incidence: (step, leaves forward) per node.
    std::vector<Step> steps;
    for (std::size_t s = 0; s < c.edges.size(); ++s) {
      const Edge& e = g.edges[c.edges[s]];
      for (int m = 0; m < c.mult[s]; ++m) steps.push_back({false, c.edges[s], e.a, e.b});
    }
    for (const auto& [u, v] : c.jumps) steps.push_back({true, -1, u, v});
    int closing = -1;
    if (c.open) {
      closing = static_cast<int>(steps.size());
      // An extra link between the open ends makes every degree even, so a closed circuit exists.
      // It is taken out of the finished walk below, which leaves a walk from one open end to the
      // other.
      steps.push_back({true, -1, c.open->first, c.open->second});
    }
    std::unordered_map<int, std::vector<std::pair<int, bool>>> inc;
    for (std::size_t s = 0; s < steps.size(); ++s) {
      inc[steps[s].u].emplace_back(static_cast<int>(s), true);
      inc[steps[s].v].emplace_back(static_cast<int>(s), false);
    }
    std::vector<char> used(steps.size(), 0);
    // Where each node's unused steps begin, so the used ones at the front of its list are not
    // looked at again on every visit.
    std::unordered_map<int, std::size_t> first_unused;
    struct Frame {
      int node;
      Walked via;
    };
    std::vector<Frame> stack{{start, {}}};
    std::vector<Frame> circuit;
    // Euler circuit with an explicit stack: go on from the top node while it has an unused step,
    // and when stuck move the node to the circuit. Side loops are spliced in as the stack unwinds,
    // and the circuit comes out backwards.
    while (!stack.empty()) {
      const Frame top = stack.back();
      const V in = [&]() -> V {
        if (top.via.step < 0) return {0, 0};
        const Step& s = steps[top.via.step];
        if (!s.link) return arrive_dir(s.edge, top.via.forward);
        const V a = g.nodes[top.via.forward ? s.u : s.v], b = g.nodes[top.via.forward ? s.v : s.u];
        return unit(b - a);
      }();
      auto& list = inc[top.node];
      std::size_t& from = first_unused[top.node];
      while (from < list.size() && used[list[from].first]) ++from;
      int chosen = -1;
      bool chosen_fwd = true;
      double best_score = std::numeric_limits<double>::infinity();
      int link = -1;
      bool link_fwd = true;
      for (std::size_t i = from; i < list.size(); ++i) {
        const auto [s, fwd] = list[i];
        if (used[s]) continue;
        if (steps[s].link) {
          if (link < 0) {
            link = s;
            link_fwd = fwd;
          }
          continue;
        }
        // Minus the cosine of the turn: straight on scores -1 and turning back +1, and the lowest
        // is taken. At the start there is no heading, so all score 0 and the first edge is used.
        const double score = top.via.step < 0 ? 0.0 : -dot(in, leave_dir(steps[s].edge, fwd));
        if (chosen < 0 || score < best_score) {
          chosen = s;
          chosen_fwd = fwd;
          best_score = score;
        }
      }
      // Links are used when no unused edge is left at the node, which keeps the stitching together
      // as long as possible.
      if (chosen < 0 && link >= 0) {
        chosen = link;
        chosen_fwd = link_fwd;
      }
      if (chosen < 0) {
        circuit.push_back(top);
        stack.pop_back();
        continue;
      }
      used[chosen] = 1;
      const Step& s = steps[chosen];
      stack.push_back({chosen_fwd ? s.v : s.u, {chosen, chosen_fwd}});
    }
    std::reverse(circuit.begin(), circuit.end());
    // Walking order as (step, direction) pairs; circuit[0] is the start.
    std::vector<Walked> walk;
    for (std::size_t i = 1; i < circuit.size(); ++i) walk.push_back(circuit[i].via);
    auto head_of = [&](const Walked& w) {
      const Step& s = steps[w.step];
      return w.forward ? s.v : s.u;
    };
    auto tail_of = [&](const Walked& w) {
      const Step& s = steps[w.step];
      return w.forward ? s.u : s.v;
    };
    // Reopens the closed walk at step `at` and drops that step. For A B L C D with L at index 2,
    // the rotation gives C D A B L and the result is C D A B, which still runs on because the
    // circuit's end meets its start.
    auto rotate_after = [&](std::size_t at) {
      std::rotate(walk.begin(), walk.begin() + static_cast<std::ptrdiff_t>(at) + 1, walk.end());
      walk.pop_back();
    };
    if (closing >= 0) {
      for (std::size_t i = 0; i < walk.size(); ++i) {
        if (walk[i].step == closing) {
          rotate_after(i);
          break;
        }
      }
      // The opened walk may begin at the far open end. Reversing both the order and each step's
      // direction makes it begin at the chosen start.
      if (!walk.empty() && tail_of(walk.front()) != start) {
        std::reverse(walk.begin(), walk.end());
        for (Walked& w : walk) w.forward = !w.forward;
      }
    } else if (!c.jumps.empty()) {
      std::size_t best_i = walk.size();
      double best_d = std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i < walk.size(); ++i) {
        if (!steps[walk[i].step].link) continue;
        const double d = dist(g.nodes[head_of(walk[i])], *position);
        if (best_i == walk.size() || less_nan_last(d, best_d)) {
          best_i = i;
          best_d = d;
        }
      }
      if (best_i < walk.size()) rotate_after(best_i);
    }

    // Paths: edge steps run on, every link starts a new path.
    RedworkPath path;
    path.component = pick;
    // Runs parallel to path.pieces and has to be cleared and extended along with it.
    std::vector<std::uint32_t> groups;  // per piece of `path`
    int prev_edge = -1;
    bool prev_fwd = true;
    auto finish = [&]() {
      // A path with fewer than two points is dropped, for example when links come first or follow
      // one another. The fresh path and prev_edge = -1 stop a piece from being continued across a
      // jump.
      if (path.points.size() >= 2) result.paths.push_back(std::move(path));
      path = RedworkPath{};
      path.component = pick;
      groups.clear();
      prev_edge = -1;
    };
    for (const Walked& w : walk) {
      const Step& s = steps[w.step];
      if (s.link) {
        finish();
        continue;
      }
      const Edge& e = g.edges[s.edge];
      // A new piece starts on the last point already there, so neighbouring pieces share it, and
      // the loop below does not add the edge's first point a second time.
      const std::size_t first_index = path.points.empty() ? 0 : path.points.size() - 1;
      if (path.points.empty()) path.anchors.push_back(0);
      const std::size_t n = e.pts.size();
      for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 && !path.points.empty()) continue;
        const V p = w.forward ? e.pts[i] : e.pts[n - 1 - i];
        path.points.push_back({p.x, p.y});
      }
      path.anchors.push_back(path.points.size() - 1);
      path.length_mm += e.len;
      const int seen = ++traversals[s.edge];
      if (seen > 1) path.retraced_mm += e.len;
      const bool last = seen == total_traversals[s.edge];
      RedworkPieceKind kind = RedworkPieceKind::Running;
      double width = 0;
      std::uint32_t group = 0;
      // Satin goes on the last pass alone and earlier passes become running stitches. An edge with
      // two passes gives Running, then Satin with its width.
      if (e.satin) {
        if (last) {
          kind = RedworkPieceKind::Satin;
          width = *e.satin;
          group = e.group;
        }
      } else if (e.run) {
        kind = last ? RedworkPieceKind::Styled : RedworkPieceKind::Running;
        group = *e.run;
      }
      bool merge = false;
      if (!path.pieces.empty() && prev_edge >= 0) {
        const RedworkPiece& pp = path.pieces.back();
        merge = pp.kind == kind && std::abs(pp.width_mm - width) <= 1e-9 && groups.back() == group;
        // Satin pieces need more than equal width and group: they continue through a node if they
        // belong to the same stroke or the turn is less than 60 degrees (cosine above 0.5).
        // Otherwise a new piece begins there.
        if (merge && kind == RedworkPieceKind::Satin) {
          const int ps = g.edges[prev_edge].stroke;
          merge = (ps >= 0 && ps == e.stroke) ||
                  dot(arrive_dir(prev_edge, prev_fwd), leave_dir(s.edge, w.forward)) > 0.5;
        }
      }
      if (merge) {
        path.pieces.back().end = path.points.size() - 1;
      } else {
        RedworkPiece piece;
        piece.kind = kind;
        piece.width_mm = width;
        piece.start = first_index;
        piece.end = path.points.size() - 1;
        if ((kind != RedworkPieceKind::Running || group != 0) && e.stroke >= 0) {
          piece.stroke = static_cast<std::size_t>(e.stroke);
        }
        path.pieces.push_back(piece);
        groups.push_back(group);
      }
      prev_edge = s.edge;
      prev_fwd = w.forward;
    }
    finish();
    if (!result.paths.empty()) {
      // The next part is chosen by its distance from where the stitching has just ended.
      const RedworkPoint q = result.paths.back().points.back();
      position = V{q.x, q.y};
    }
  }

  // Locks where exactly two satin edges meet and their pieces meet there.
  {
    struct Boundary {
      std::size_t path, piece;
      bool is_start;
    };
    // Ten times the matching tolerance of 1e-6, so a point that matches a node is in the node's
    // cell or one beside it.
    const double cell = 1e-5;
    std::unordered_map<std::uint64_t, std::vector<Boundary>> at;
    for (std::size_t pi = 0; pi < result.paths.size(); ++pi) {
      const RedworkPath& p = result.paths[pi];
      for (std::size_t k = 0; k < p.pieces.size(); ++k) {
        if (p.pieces[k].kind != RedworkPieceKind::Satin) continue;
        for (bool is_start : {true, false}) {
          const RedworkPoint q = p.points[is_start ? p.pieces[k].start : p.pieces[k].end];
          at[cell_key(cell_of(q.x, cell), cell_of(q.y, cell))].push_back({pi, k, is_start});
        }
      }
    }
    for (std::size_t n = 0; n < g.nodes.size() && !at.empty(); ++n) {
      std::vector<int> satin_edges;
      for (int e : g.node_edges[n]) {
        if (g.edges[e].alive && g.edges[e].satin) satin_edges.push_back(e);
      }
      std::sort(satin_edges.begin(), satin_edges.end());
      // A loop is listed twice at its node but is one edge.
      satin_edges.erase(std::unique(satin_edges.begin(), satin_edges.end()), satin_edges.end());
      if (satin_edges.size() != 2) continue;
      const V v = g.nodes[n];
      std::vector<Boundary> found;
      const std::int64_t ix = cell_of(v.x, cell), iy = cell_of(v.y, cell);
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          const auto it = at.find(cell_key(ix + dx, iy + dy));
          if (it == at.end()) continue;
          for (const Boundary& b : it->second) {
            const RedworkPiece& pc = result.paths[b.path].pieces[b.piece];
            const RedworkPoint q = result.paths[b.path].points[b.is_start ? pc.start : pc.end];
            if (dist({q.x, q.y}, v) <= 1e-6) found.push_back(b);
          }
        }
      }
      std::sort(found.begin(), found.end(), [](const Boundary& a, const Boundary& b) {
        if (a.path != b.path) return a.path < b.path;
        if (a.piece != b.piece) return a.piece < b.piece;
        return a.is_start && !b.is_start;
      });
      if (found.size() != 2) continue;
      // The start and end of one and the same piece, as in a closed ring, are not a meeting of two
      // pieces.
      if (found[0].path == found[1].path && found[0].piece == found[1].piece) continue;
      // One lock per meeting point, set on the boundary that comes first in path and piece order.
      const Boundary& b = found[0];
      RedworkPath& p = result.paths[b.path];
      RedworkPiece& pc = p.pieces[b.piece];
      auto no_u_turn = [&](std::size_t i) {
        // False at the first and last point of a path, which lack a neighbour on one side, and
        // where the points before and after coincide because the path turns back on itself.
        if (i == 0 || i + 1 >= p.points.size()) return false;
        const RedworkPoint a = p.points[i - 1], c = p.points[i + 1];
        return dist({a.x, a.y}, {c.x, c.y}) > 1e-6;
      };
      // Boundaries at the very start or end of a path are left without a lock here; only joints
      // inside a path get one.
      if (b.is_start) {
        if (b.piece != 0 && pc.start > 0 && no_u_turn(pc.start)) pc.lock_start = true;
      } else if (b.piece + 1 != p.pieces.size() && pc.end > 0 && no_u_turn(pc.end)) {
        pc.lock_end = true;
      }
    }
  }

  // Statistics, then the output frame (y up).
  st.paths = result.paths.size();
  st.jumps = st.paths > 0 ? st.paths - 1 : 0;
  for (std::size_t i = 0; i < result.paths.size(); ++i) {
    const RedworkPath& p = result.paths[i];
    st.stitched_mm += p.length_mm;
    st.retraced_mm += p.retraced_mm;
    if (i + 1 < result.paths.size()) {
      const RedworkPoint a = p.points.back(), b = result.paths[i + 1].points.front();
      st.jump_mm += dist({a.x, a.y}, {b.x, b.y});
    }
  }
  // y is flipped last, because the lock search above compares path points with graph nodes that
  // are still y down.
  for (RedworkPath& p : result.paths) {
    for (RedworkPoint& q : p.points) q.y = -q.y;
  }
  for (const Edge& e : g.edges) {
    // One segment per surviving piece of a stroke, with its arc range; bridges have no stroke and
    // are left out.
    if (e.alive && e.stroke >= 0) {
      result.segments.push_back({static_cast<std::size_t>(e.stroke), e.from, e.to, e.satin});
    }
  }
  std::stable_sort(result.segments.begin(), result.segments.end(),
                   [](const RedworkSegment& a, const RedworkSegment& b) {
                     if (a.stroke != b.stroke) return a.stroke < b.stroke;
                     return less_nan_last(a.from_mm, b.from_mm);
                   });
  return result;
}

}  // namespace fennorbeck::digitize
