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
// Vertices made by the triangulation itself keep the default: no outline point.
struct PointNumber {
  std::size_t index = kSteinerPoint;
};
using Vb = CGAL::Triangulation_vertex_base_with_info_2<PointNumber, K>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<std::size_t, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;

struct Outline {
  std::vector<SkeletonPoint> points;
  std::vector<double> ring_lengths;
  std::vector<std::pair<std::size_t, std::size_t>> edges;  // constraint edges
  double mean_edge = 0;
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

// Constraints that cross another one inside both: splitting them needs constructed points,
// and CGAL's inexact constructions can split near-degenerate crossings without end. Such
// edges only occur in self-crossing outlines; they are left out so the work stays bounded.
std::vector<bool> properly_crossing(
    const std::vector<std::pair<Cdt::Vertex_handle, Cdt::Vertex_handle>>& edges) {
  const std::size_t n = edges.size();
  std::vector<bool> crossing(n, false);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto lo_x = [&](std::size_t e) {
    return std::min(edges[e].first->point().x(), edges[e].second->point().x());
  };
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return lo_x(a) < lo_x(b); });
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [a, b] = edges[order[i]];
    const K::Point_2 &p = a->point(), &q = b->point();
    const double hi_x = std::max(p.x(), q.x());
    const double lo_y = std::min(p.y(), q.y()), hi_y = std::max(p.y(), q.y());
    for (std::size_t j = i + 1; j < n && lo_x(order[j]) <= hi_x; ++j) {
      const auto& [c, d] = edges[order[j]];
      if (c == a || c == b || d == a || d == b) continue;
      const K::Point_2 &r = c->point(), &t = d->point();
      if (std::max(r.y(), t.y()) < lo_y || std::min(r.y(), t.y()) > hi_y) continue;
      const auto o1 = CGAL::orientation(p, q, r), o2 = CGAL::orientation(p, q, t);
      const auto o3 = CGAL::orientation(r, t, p), o4 = CGAL::orientation(r, t, q);
      if (o1 != CGAL::COLLINEAR && o2 != CGAL::COLLINEAR && o1 != o2 &&
          o3 != CGAL::COLLINEAR && o4 != CGAL::COLLINEAR && o3 != o4) {
        crossing[order[i]] = true;
        crossing[order[j]] = true;
      }
    }
  }
  return crossing;
}

void triangulate(const Outline& o, Cdt& cdt) {
  std::vector<K::Point_2> pts;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < o.points.size(); ++i) {
    const Point p = o.points[i].p + jitter(i) * (o.mean_edge * 1e-6);
    pts.emplace_back(p.x, p.y);
    if (is_finite(p)) order.push_back(i);
  }
  using Pmap = CGAL::Pointer_property_map<K::Point_2>::type;
  CGAL::spatial_sort(order.begin(), order.end(),
                     CGAL::Spatial_sort_traits_adapter_2<K, Pmap>(CGAL::make_property_map(pts)));
  std::vector<Cdt::Vertex_handle> handle(o.points.size());
  Cdt::Face_handle hint;
  for (std::size_t i : order) {
    const std::size_t before = cdt.number_of_vertices();
    handle[i] = cdt.insert(pts[i], hint);
    if (cdt.number_of_vertices() > before) handle[i]->info().index = i;
    hint = handle[i]->face();
  }
  std::vector<std::pair<Cdt::Vertex_handle, Cdt::Vertex_handle>> constraints;
  for (auto [a, b] : o.edges)
    if (handle[a] != Cdt::Vertex_handle() && handle[b] != Cdt::Vertex_handle() &&
        handle[a] != handle[b])
      constraints.push_back({handle[a], handle[b]});
  const std::vector<bool> crossing = properly_crossing(constraints);
  for (std::size_t e = 0; e < constraints.size(); ++e)
    if (!crossing[e]) cdt.insert_constraint(constraints[e].first, constraints[e].second);
}

struct Graph {
  SkeletonAdjacency adjacency;
  std::map<std::pair<std::size_t, std::size_t>, std::pair<std::size_t, std::size_t>> chords;
  std::map<std::size_t, SkeletonNode> nodes;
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
  return a + Point{(c.y * bb - b.y * cc) / d, (b.x * cc - c.x * bb) / d};
}

// Nodes at the triangles, joined across chords that cut off more than a sliver of outline.
Graph build_graph(const Outline& o, bool closed, Cdt& cdt) {
  Graph g;
  std::size_t next = 0;
  for (auto f : cdt.finite_face_handles()) {
    f->info() = next;
    g.nodes[next++].centre = circumcentre(f);
  }
  for (auto e : cdt.finite_edges()) {
    const Cdt::Face_handle f = e.first, h = f->neighbor(e.second);
    const Cdt::Vertex_handle vp = f->vertex(Cdt::cw(e.second)), vq = f->vertex(Cdt::ccw(e.second));
    const std::size_t p = vp->info().index, q = vq->info().index;
    const bool fb = !cdt.is_infinite(f), hb = !cdt.is_infinite(h);
    for (auto [bounded, face] : {std::pair{fb, f}, std::pair{hb, h}})
      if (bounded)
        for (std::size_t t : {p, q})
          if (t != kSteinerPoint) g.nodes[face->info()].touch.insert(t);
    double s = INFINITY;
    if (p != kSteinerPoint && q != kSteinerPoint && o.points[p].ring == o.points[q].ring) {
      s = std::abs(o.points[p].arc - o.points[q].arc);
      if (closed) s = std::min(s, o.ring_lengths[o.points[p].ring] - s);
    }
    const K::Point_2 &pp = vp->point(), &pq = vq->point();
    if (s - std::hypot(pp.x() - pq.x(), pp.y() - pq.y()) <= 0.03 * o.mean_edge) continue;
    if (fb && hb && f->info() != h->info()) {
      const std::size_t a = f->info(), b = h->info();
      g.adjacency[a].insert(b);
      g.adjacency[b].insert(a);
      g.chords[{std::min(a, b), std::max(a, b)}] = {p, q};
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
    node.chord = g.chords[{std::min(n, m), std::max(n, m)}];
  }
  return g;
}

void prune_outside(Graph& g, const Rings& rings, bool outside) {
  const bool want_inside = !outside;
  const RingBands region(rings);
  std::map<size_t, bool> known;
  auto wrong = [&](std::size_t n) {
    auto [it, fresh] = known.try_emplace(n, false);
    if (fresh) it->second = region.inside(g.nodes[n].centre) != want_inside;
    return it->second;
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

void prune_spurs(Graph& g) {
  for (std::vector<std::size_t> chain : strokestyle_graph_walk(g.adjacency)) {
    const std::size_t first = chain.front(), last = chain.back();
    if (first == last || !g.adjacency.count(first) || !g.adjacency.count(last)) continue;
    const bool first_leaf = g.degree(first) == 1, last_leaf = g.degree(last) == 1;
    if (first_leaf == last_leaf) continue;
    if (first_leaf) std::reverse(chain.begin(), chain.end());
    if (disc_overlap(g.nodes[chain.front()], g.nodes[chain.back()]) <= 0.8) continue;
    for (std::size_t k = 1; k < chain.size(); ++k) g.remove(chain[k]);
  }
}

void prune_small_components(Graph& g, double mean_edge) {
  std::vector<std::size_t> ids;
  std::map<std::size_t, std::size_t> dense;
  for (const auto& [n, _] : g.adjacency) dense[n] = ids.size(), ids.push_back(n);
  std::vector<std::vector<std::size_t>> adj(ids.size());
  for (const auto& [n, ms] : g.adjacency)
    for (std::size_t m : ms) adj[dense[n]].push_back(dense[m]);
  const auto comps = graph_connected_components(adj);
  std::vector<char> small(comps.size());
  for (std::size_t c = 0; c < comps.size(); ++c)
    small[c] = std::all_of(comps[c].begin(), comps[c].end(),
                           [&](std::size_t k) { return g.nodes[ids[k]].r < 2 * mean_edge; });
  if (std::all_of(small.begin(), small.end(), [](char s) { return s; })) return;
  for (std::size_t c = 0; c < comps.size(); ++c)
    if (small[c])
      for (std::size_t k : comps[c]) g.remove(ids[k]);
}

}  // namespace

std::vector<std::vector<std::size_t>> strokestyle_graph_walk(const SkeletonAdjacency& adjacency) {
  std::vector<std::vector<std::size_t>> chains;
  std::set<std::pair<std::size_t, std::size_t>> used;
  auto take = [&](std::size_t a, std::size_t b) {
    return used.insert({std::min(a, b), std::max(a, b)}).second;
  };
  auto degree = [&](std::size_t n) {
    auto it = adjacency.find(n);
    return it == adjacency.end() ? 0 : it->second.size();
  };
  // Follows the path from `from` through `to` until a node that does not have two neighbours
  // (or the start again, on a cycle).
  auto walk = [&](std::size_t from, std::size_t to) {
    std::vector<std::size_t> chain{from, to};
    std::size_t prev = from, cur = to;
    while (degree(cur) == 2 && cur != from) {
      const auto& ms = adjacency.at(cur);
      const std::size_t nx = *ms.begin() == prev ? *ms.rbegin() : *ms.begin();
      if (!take(cur, nx)) break;
      chain.push_back(nx);
      prev = cur, cur = nx;
    }
    return chain;
  };
  for (const auto& [n, ms] : adjacency)
    if (ms.size() != 2)
      for (std::size_t m : ms)
        if (take(n, m)) chains.push_back(walk(n, m));
  for (const auto& [n, ms] : adjacency)
    if (ms.size() == 2 && take(n, *ms.begin())) chains.push_back(walk(n, *ms.begin()));
  return chains;
}

StrokeSkeleton skeleton_from_cdt(const Rings& rings, bool closed, std::optional<bool> outside) {
  Outline o = collect(rings, closed);
  StrokeSkeleton out;
  out.mean_edge = o.mean_edge;
  out.ring_lengths = o.ring_lengths;
  if (o.points.size() < 5) {
    out.points = std::move(o.points);
    return out;
  }
  Cdt cdt;
  triangulate(o, cdt);
  Graph g = build_graph(o, closed, cdt);
  if (closed && outside) prune_outside(g, rings, *outside);
  prune_spurs(g);
  for (auto it = g.adjacency.begin(); it != g.adjacency.end();)
    it = it->second.empty() ? g.adjacency.erase(it) : std::next(it);
  prune_small_components(g, o.mean_edge);
  for (const auto& [n, _] : g.adjacency) out.nodes[n] = std::move(g.nodes[n]);
  for (std::size_t n : g.hull)
    if (g.adjacency.count(n)) out.hull_nodes.insert(n);
  out.adjacency = std::move(g.adjacency);
  out.points = std::move(o.points);
  return out;
}

}  // namespace fennorbeck::core
