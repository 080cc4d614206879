// CGAL's filtered kernels need directed rounding, which WebAssembly lacks, and GMP is absent
// there; both builds run the same code with these.
#define CGAL_ALWAYS_ROUND_TO_NEAREST 1
#define CGAL_DISABLE_GMP 1

#include "fennorbeck/core/skeleton.hpp"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/spatial_sort.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fennorbeck/core/helpers.hpp"
#include "ring_bands.hpp"

namespace fennorbeck::core {
namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
// Outline points carry their number; vertices added where outline edges cross carry the number
// of their crossing record instead.
struct PointNumber {
  std::size_t index = kSteinerPoint;
  std::size_t crossing = kSteinerPoint;
};
using Vb = CGAL::Triangulation_vertex_base_with_info_2<PointNumber, K>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<std::size_t, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;
using VH = Cdt::Vertex_handle;

// Where a crossing vertex lies along the rings of the edges that cross there.
struct RingPlace {
  std::size_t ring = 0;
  double arc = 0;
};

struct Outline {
  std::vector<SkeletonPoint> points;
  std::vector<double> ring_lengths;
  std::vector<std::pair<std::size_t, std::size_t>> edges;  // constraint edges
  double mean_edge = 0;
  std::vector<std::vector<RingPlace>> crossings;  // per crossing vertex
};

// Points, arc positions and constraint edges. A non-finite point keeps its number but is passed
// over: the outline runs from the finite point before it to the one after.
Outline collect(const Rings& rings, bool closed) {
  Outline o;
  double total = 0;
  std::size_t count = 0;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    const Ring& ring = rings[r];
    const std::size_t base = o.points.size();
    std::vector<std::size_t> finite;
    double arc = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      if (is_finite(ring[i])) {
        if (!finite.empty()) arc += distance(ring[finite.back()], ring[i]);
        finite.push_back(i);
      }
      o.points.push_back({ring[i], r, arc});
    }
    const std::size_t n = finite.size();
    const std::size_t edges = n < 2 ? 0 : (closed ? n : n - 1);
    for (std::size_t k = 0; k < edges; ++k) {
      const std::size_t a = finite[k], b = finite[(k + 1) % n];
      o.edges.push_back({base + a, base + b});
      total += distance(ring[a], ring[b]);
    }
    count += edges;
    if (closed && n >= 2) arc += distance(ring[finite.back()], ring[finite.front()]);
    o.ring_lengths.push_back(arc);
  }
  o.mean_edge = count ? total / static_cast<double>(count) : 0;
  return o;
}

// The deterministic jitter of point i, in units of the mean edge length.
Point jitter(std::size_t i) {
  const uint64_t s = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
  uint64_t z = (s ^ (s >> 31)) * 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  return {static_cast<double>(z & 0xFFFF) / 65535 - 0.5,
          static_cast<double>((z >> 16) & 0xFFFF) / 65535 - 0.5};
}

Point at(const VH& v) { return {v->point().x(), v->point().y()}; }

// Pairs of constraints that cross inside both (no end of one on the other), by a sweep over x.
std::vector<std::pair<std::size_t, std::size_t>> proper_crossings(
    const std::vector<std::pair<VH, VH>>& edges) {
  const std::size_t n = edges.size();
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::vector<double> lo(n);
  for (std::size_t e = 0; e < n; ++e)
    lo[e] = std::min(edges[e].first->point().x(), edges[e].second->point().x());
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return lo[a] < lo[b] || (lo[a] == lo[b] && a < b);
  });
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [a, b] = edges[order[i]];
    const K::Point_2 &p = a->point(), &q = b->point();
    const double hi_x = std::max(p.x(), q.x());
    const double lo_y = std::min(p.y(), q.y()), hi_y = std::max(p.y(), q.y());
    for (std::size_t j = i + 1; j < n && lo[order[j]] <= hi_x; ++j) {
      const auto& [c, d] = edges[order[j]];
      if (c == a || c == b || d == a || d == b) continue;
      const K::Point_2 &r = c->point(), &t = d->point();
      if (std::max(r.y(), t.y()) < lo_y || std::min(r.y(), t.y()) > hi_y) continue;
      const auto o1 = CGAL::orientation(p, q, r), o2 = CGAL::orientation(p, q, t);
      if (o1 == CGAL::COLLINEAR || o2 == CGAL::COLLINEAR || o1 == o2) continue;
      const auto o3 = CGAL::orientation(r, t, p), o4 = CGAL::orientation(r, t, q);
      if (o3 != CGAL::COLLINEAR && o4 != CGAL::COLLINEAR && o3 != o4)
        out.push_back({std::min(order[i], order[j]), std::max(order[i], order[j])});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Beyond this many crossings an outline is a scribble; its crossing edges are left out.
constexpr std::size_t kMaxCrossings = 4096;
constexpr int kSplitRounds = 4;

// Self-crossing outlines: CGAL would split crossing constraints itself, but with inexact
// constructions near-degenerate crossings can be split without end. Instead each crossing
// point is computed once in doubles and inserted as a vertex, and the edges are inserted as
// pieces between their crossing vertices. Rounding may leave pieces that still cross; they are
// split again for a bounded number of rounds, and what still crosses after that is left out.
std::vector<std::pair<VH, VH>> split_crossings(std::vector<std::pair<VH, VH>> edges,
                                               std::vector<std::vector<std::size_t>>& owners,
                                               Cdt& cdt, Outline& o) {
  for (int round = 0;; ++round) {
    const auto pairs = proper_crossings(edges);
    if (pairs.empty()) return edges;
    std::vector<bool> crossing(edges.size(), false);
    for (auto [i, j] : pairs) crossing[i] = crossing[j] = true;
    if (round == kSplitRounds || pairs.size() > kMaxCrossings) {
      std::vector<std::pair<VH, VH>> kept;
      for (std::size_t e = 0; e < edges.size(); ++e)
        if (!crossing[e]) kept.push_back(edges[e]);
      return kept;
    }
    // Crossing vertices along each edge, by parameter from its first end.
    std::vector<std::vector<std::pair<double, VH>>> cuts(edges.size());
    for (auto [i, j] : pairs) {
      const Point p = at(edges[i].first), q = at(edges[i].second);
      const Point r = at(edges[j].first), s = at(edges[j].second);
      const double den = cross(q - p, s - r);
      const double t = std::clamp(cross(r - p, s - r) / den, 0.0, 1.0);
      const double u = std::clamp(cross(r - p, q - p) / den, 0.0, 1.0);
      const Point x = p + (q - p) * t;
      if (!is_finite(x)) continue;
      const VH v = cdt.insert(K::Point_2(x.x, x.y), edges[i].first->face());
      if (v->info().index == kSteinerPoint && v->info().crossing == kSteinerPoint) {
        v->info().crossing = o.crossings.size();
        o.crossings.emplace_back();
      }
      if (v->info().crossing != kSteinerPoint) {
        auto& places = o.crossings[v->info().crossing];
        for (std::size_t e : {i, j})
          for (std::size_t src : owners[e]) {
            const SkeletonPoint& a = o.points[o.edges[src].first];
            places.push_back({a.ring, a.arc + distance(a.p, x)});
          }
      }
      cuts[i].push_back({t, v});
      cuts[j].push_back({u, v});
    }
    std::vector<std::pair<VH, VH>> next;
    std::vector<std::vector<std::size_t>> next_owners;
    for (std::size_t e = 0; e < edges.size(); ++e) {
      auto& c = cuts[e];
      std::stable_sort(c.begin(), c.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      VH from = edges[e].first;
      c.push_back({1.0, edges[e].second});
      for (const auto& [t, v] : c) {
        if (v != from) next.push_back({from, v}), next_owners.push_back(owners[e]);
        from = v;
      }
    }
    edges = std::move(next);
    owners = std::move(next_owners);
  }
}

void triangulate(Outline& o, Cdt& cdt) {
  std::vector<K::Point_2> pts;
  std::vector<std::size_t> order;
  // Repeated points share the vertex of their first copy: jittered apart, a run of repeats
  // would be a knot of tiny crossing edges.
  std::map<std::pair<double, double>, std::size_t> first_copy;
  std::vector<std::size_t> copy_of(o.points.size());
  for (std::size_t i = 0; i < o.points.size(); ++i) {
    const Point p = o.points[i].p + jitter(i) * (o.mean_edge * 1e-6);
    pts.emplace_back(p.x, p.y);
    copy_of[i] = first_copy.try_emplace({o.points[i].p.x, o.points[i].p.y}, i).first->second;
    if (is_finite(p) && copy_of[i] == i) order.push_back(i);
  }
  using Pmap = CGAL::Pointer_property_map<K::Point_2>::type;
  CGAL::spatial_sort(order.begin(), order.end(),
                     CGAL::Spatial_sort_traits_adapter_2<K, Pmap>(CGAL::make_property_map(pts)));
  std::vector<VH> handle(o.points.size());
  Cdt::Face_handle hint;
  for (std::size_t i : order) {
    const std::size_t before = cdt.number_of_vertices();
    handle[i] = cdt.insert(pts[i], hint);
    if (cdt.number_of_vertices() > before) handle[i]->info().index = i;
    hint = handle[i]->face();
  }
  for (std::size_t i = 0; i < o.points.size(); ++i) handle[i] = handle[copy_of[i]];
  std::vector<std::pair<VH, VH>> constraints;
  std::vector<std::vector<std::size_t>> owners;  // the outline edges each constraint lies on
  for (std::size_t e = 0; e < o.edges.size(); ++e) {
    const auto [a, b] = o.edges[e];
    if (handle[a] != VH() && handle[b] != VH() && handle[a] != handle[b])
      constraints.push_back({handle[a], handle[b]}), owners.push_back({e});
  }
  for (const auto& [a, b] : split_crossings(std::move(constraints), owners, cdt, o))
    cdt.insert_constraint(a, b);
}

struct Graph {
  SkeletonAdjacency adjacency;
  // Per node, its neighbours with the chord crossed to reach them.
  std::vector<std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>>> chords;
  std::vector<SkeletonNode> nodes;  // by node number
  std::set<std::size_t> hull;

  void remove(std::size_t n) {
    auto it = adjacency.find(n);
    if (it == adjacency.end()) return;
    for (std::size_t m : it->second) adjacency[m].erase(n);
    adjacency.erase(it);
  }
  std::size_t degree(std::size_t n) const {
    auto it = adjacency.find(n);
    return it == adjacency.end() ? 0 : it->second.size();
  }
};

Point circumcentre(const Cdt::Face_handle& f) {
  const K::Point_2 &pa = f->vertex(0)->point(), &pb = f->vertex(1)->point(),
                   &pc = f->vertex(2)->point();
  const Point a{pa.x(), pa.y()}, b = Point{pb.x(), pb.y()} - a, c = Point{pc.x(), pc.y()} - a;
  const double d = 2 * cross(b, c);
  const double bb = dot(b, b), cc = dot(c, c);
  const Point centre = a + Point{(c.y * bb - b.y * cc) / d, (b.x * cc - c.x * bb) / d};
  // A sliver too thin for doubles (its corners collinear after rounding, as next to a crossing
  // vertex) has no usable circumcentre: its centroid stands in.
  return is_finite(centre) ? centre : a + (b + c) / 3.0;
}

// Nodes at the triangles, joined across chords that cut off more than a sliver of outline.
Graph build_graph(const Outline& o, bool closed, Cdt& cdt) {
  Graph g;
  // Points all on one line triangulate to no face: edges then have no neighbouring faces.
  if (cdt.dimension() < 2) return g;
  // Where a vertex lies along the rings: an outline point once, a crossing on every edge
  // through it.
  auto places = [&](const VH& v) -> std::vector<RingPlace> {
    if (v->info().index != kSteinerPoint)
      return {{o.points[v->info().index].ring, o.points[v->info().index].arc}};
    if (v->info().crossing != kSteinerPoint) return o.crossings[v->info().crossing];
    return {};
  };
  std::size_t next = 0;
  for (auto f : cdt.finite_face_handles()) f->info() = next++;
  g.nodes.resize(next);
  g.chords.resize(next);
  // Every edge records its ends as touch points of the bounded triangles on both sides, so a
  // node touches its triangle's corners.
  for (auto f : cdt.finite_face_handles()) {
    SkeletonNode& node = g.nodes[f->info()];
    node.centre = circumcentre(f);
    for (int k = 0; k < 3; ++k)
      if (f->vertex(k)->info().index != kSteinerPoint) node.touch.insert(f->vertex(k)->info().index);
  }
  for (auto e : cdt.finite_edges()) {
    const Cdt::Face_handle f = e.first, h = f->neighbor(e.second);
    const Cdt::Vertex_handle vp = f->vertex(Cdt::cw(e.second)), vq = f->vertex(Cdt::ccw(e.second));
    const std::size_t p = vp->info().index, q = vq->info().index;
    const bool fb = !cdt.is_infinite(f), hb = !cdt.is_infinite(h);
    double s = INFINITY;
    auto along = [&](const RingPlace& a, const RingPlace& b) {
      if (a.ring != b.ring) return;
      const double d = std::abs(a.arc - b.arc);
      s = std::min(s, closed ? std::min(d, o.ring_lengths[a.ring] - d) : d);
    };
    if (p != kSteinerPoint && q != kSteinerPoint)
      along({o.points[p].ring, o.points[p].arc}, {o.points[q].ring, o.points[q].arc});
    else
      for (const RingPlace& a : places(vp))
        for (const RingPlace& b : places(vq)) along(a, b);
    const K::Point_2 &pp = vp->point(), &pq = vq->point();
    const double dx = pp.x() - pq.x(), dy = pp.y() - pq.y();
    if (s - std::sqrt(dx * dx + dy * dy) <= 0.03 * o.mean_edge) continue;
    if (fb && hb && f->info() != h->info()) {
      const std::size_t a = f->info(), b = h->info();
      g.adjacency[a].insert(b);
      g.adjacency[b].insert(a);
      // CGAL reports an edge from whichever face has the lower address: the chord's ends go
      // in ascending order so that it does not depend on memory layout.
      const std::pair<std::size_t, std::size_t> chord{std::min(p, q), std::max(p, q)};
      g.chords[a].push_back({b, chord});
      g.chords[b].push_back({a, chord});
    } else if (fb != hb) {
      g.hull.insert(fb ? f->info() : h->info());
    }
  }
  for (auto& [n, neighbours] : g.adjacency) {
    SkeletonNode& node = g.nodes[n];
    double sum = 0;
    for (std::size_t t : node.touch) sum += distance(node.centre, o.points[t].p);
    node.r = node.touch.empty() ? 0 : sum / static_cast<double>(node.touch.size());
    const std::size_t m = *neighbours.begin();
    for (const auto& [k, chord] : g.chords[n])
      if (k == m) node.chord = chord;
  }
  return g;
}

void prune_outside(Graph& g, const std::vector<SkeletonNode>& nodes, const Rings& rings,
                   bool outside) {
  const bool want_inside = !outside;
  const RingBands region(rings);
  std::vector<signed char> known(nodes.size(), -1);
  auto wrong = [&](std::size_t n) {
    if (known[n] < 0) known[n] = region.inside(nodes[n].centre) != want_inside;
    return known[n] == 1;
  };
  std::set<std::size_t> marked;
  for (const std::vector<std::size_t>& chain : strokestyle_graph_walk(g.adjacency)) {
    if (!wrong(chain[chain.size() / 2])) continue;
    for (std::size_t n : chain)
      if (wrong(n)) marked.insert(n);
  }
  for (std::size_t n : marked) g.remove(n);
}

double disc_overlap(const SkeletonNode& a, const SkeletonNode& b) {
  const double inter = circle_intersection_area(a.centre, a.r, b.centre, b.r);
  const double uni = M_PI * (a.r * a.r + b.r * b.r) - inter;
  return uni > 0 ? inter / uni : 0;
}

void prune_spurs(Graph& g, const std::vector<SkeletonNode>& nodes) {
  for (std::vector<std::size_t> chain : strokestyle_graph_walk(g.adjacency)) {
    const std::size_t first = chain.front(), last = chain.back();
    if (first == last || !g.adjacency.count(first) || !g.adjacency.count(last)) continue;
    const bool first_leaf = g.degree(first) == 1, last_leaf = g.degree(last) == 1;
    if (first_leaf == last_leaf) continue;
    if (first_leaf) std::reverse(chain.begin(), chain.end());
    if (disc_overlap(nodes[chain.front()], nodes[chain.back()]) <= 0.8) continue;
    for (std::size_t k = 1; k < chain.size(); ++k) g.remove(chain[k]);
  }
}

void prune_small_components(Graph& g, const std::vector<SkeletonNode>& nodes, double mean_edge) {
  // Dense numbering: node ids come sorted from the map, so a node's rank is found by search.
  std::vector<std::size_t> ids;
  ids.reserve(g.adjacency.size());
  for (const auto& [n, _] : g.adjacency) ids.push_back(n);
  auto rank = [&](std::size_t n) {
    return std::size_t(std::lower_bound(ids.begin(), ids.end(), n) - ids.begin());
  };
  std::vector<std::vector<std::size_t>> adj(ids.size());
  std::size_t row = 0;
  for (const auto& [n, ms] : g.adjacency) {
    for (std::size_t m : ms) adj[row].push_back(rank(m));
    ++row;
  }
  const auto comps = graph_connected_components(adj);
  std::vector<char> small(comps.size());
  for (std::size_t c = 0; c < comps.size(); ++c)
    small[c] = std::all_of(comps[c].begin(), comps[c].end(),
                           [&](std::size_t k) { return nodes[ids[k]].r < 2 * mean_edge; });
  if (std::all_of(small.begin(), small.end(), [](char s) { return s; })) return;
  for (std::size_t c = 0; c < comps.size(); ++c)
    if (small[c])
      for (std::size_t k : comps[c]) g.remove(ids[k]);
}

}  // namespace

std::vector<std::vector<std::size_t>> strokestyle_graph_walk(const SkeletonAdjacency& adjacency) {
  // Dense copy of the graph: nodes by rank, neighbour lists in ascending order, and a used flag
  // per half edge.
  constexpr std::size_t kAbsent = SIZE_MAX;
  std::vector<std::size_t> ids;
  ids.reserve(adjacency.size());
  for (const auto& [n, ms] : adjacency) ids.push_back(n);
  auto rank = [&](std::size_t id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    return it != ids.end() && *it == id ? std::size_t(it - ids.begin()) : kAbsent;
  };
  std::vector<std::size_t> first{0}, nb, nb_id;
  for (const auto& [n, ms] : adjacency) {
    for (std::size_t m : ms) nb.push_back(rank(m)), nb_id.push_back(m);
    first.push_back(nb.size());
  }
  std::vector<char> used(nb.size(), 0);
  auto degree = [&](std::size_t a) { return a == kAbsent ? 0 : first[a + 1] - first[a]; };
  // Marks the edge between a and its neighbour in slot k; false when it was already taken.
  auto take = [&](std::size_t a, std::size_t k) {
    if (used[k]) return false;
    used[k] = 1;
    const std::size_t b = nb[k];
    if (b != kAbsent)
      for (std::size_t j = first[b]; j < first[b + 1]; ++j)
        if (nb[j] == a) used[j] = 1;
    return true;
  };
  // Follows the path from `from` through the neighbour in slot k until a node that does not
  // have two neighbours (or the start again, on a cycle).
  auto walk = [&](std::size_t from, std::size_t k) {
    std::size_t prev = from, cur = nb[k];
    std::vector<std::size_t> chain{ids[from], nb_id[k]};
    while (degree(cur) == 2 && cur != from) {
      const std::size_t s = nb[first[cur]] == prev ? first[cur] + 1 : first[cur];
      if (!take(cur, s)) break;
      chain.push_back(nb_id[s]);
      prev = cur, cur = nb[s];
    }
    return chain;
  };
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t a = 0; a < ids.size(); ++a)
    if (degree(a) != 2)
      for (std::size_t k = first[a]; k < first[a + 1]; ++k)
        if (take(a, k)) chains.push_back(walk(a, k));
  for (std::size_t a = 0; a < ids.size(); ++a)
    if (degree(a) == 2 && take(a, first[a])) chains.push_back(walk(a, first[a]));
  return chains;
}

namespace {

StrokeSkeleton finish(const Graph& built, const Outline& o, const Rings& rings, bool closed,
                      std::optional<bool> outside) {
  StrokeSkeleton out;
  out.mean_edge = o.mean_edge;
  out.ring_lengths = o.ring_lengths;
  out.points = o.points;
  // Pruning works on a copy of the adjacency; the node records are only read.
  Graph g;
  g.adjacency = built.adjacency;
  if (closed && outside) prune_outside(g, built.nodes, rings, *outside);
  prune_spurs(g, built.nodes);
  for (auto it = g.adjacency.begin(); it != g.adjacency.end();)
    it = it->second.empty() ? g.adjacency.erase(it) : std::next(it);
  prune_small_components(g, built.nodes, o.mean_edge);
  for (const auto& [n, _] : g.adjacency) out.nodes.emplace_hint(out.nodes.end(), n, built.nodes[n]);
  for (std::size_t n : built.hull)
    if (g.adjacency.count(n)) out.hull_nodes.insert(n);
  out.adjacency = std::move(g.adjacency);
  return out;
}

}  // namespace

StrokeSkeleton skeleton_from_cdt(const Rings& rings, bool closed, std::optional<bool> outside) {
  Outline o = collect(rings, closed);
  if (o.points.size() < 5) return finish({}, o, rings, closed, std::nullopt);
  Cdt cdt;
  triangulate(o, cdt);
  return finish(build_graph(o, closed, cdt), o, rings, closed, outside);
}

SkeletonsBySide skeletons_by_side(const Rings& rings, bool whole) {
  Outline o = collect(rings, true);
  if (o.points.size() < 5) {
    StrokeSkeleton empty = finish({}, o, rings, true, std::nullopt);
    return {empty, empty, empty};
  }
  Cdt cdt;
  triangulate(o, cdt);
  Graph g = build_graph(o, true, cdt);
  SkeletonsBySide out;
  out.inside = finish(g, o, rings, true, false);
  out.outside = finish(g, o, rings, true, true);
  if (whole) out.whole = finish(g, o, rings, true, std::nullopt);
  return out;
}

}  // namespace fennorbeck::core
