#include "fennorbeck/stitch/generators/travel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>

namespace fennorbeck::stitch::tatami {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

struct Traveller::Graph {
  std::vector<Point> pts;
  struct Arc {
    int to;
    double cost;
    int piece;  // interior piece id, -1 for arcs that stay
  };
  std::vector<std::vector<Arc>> adj;
  std::vector<char> alive;                   // per interior piece
  std::vector<std::vector<int>> crossed_by;  // per row segment: interior pieces crossing it
  // Per ring: (t, node) sorted by t.
  std::vector<std::vector<std::pair<double, int>>> ring_nodes;

  int add(Point p) {
    pts.push_back(p);
    adj.emplace_back();
    return static_cast<int>(pts.size()) - 1;
  }
  void link(int a, int b, double c, int piece = -1) {
    if (a == b) return;
    adj[static_cast<std::size_t>(a)].push_back({b, c, piece});
    adj[static_cast<std::size_t>(b)].push_back({a, c, piece});
  }
};

Traveller::Traveller(const RegionIndex& index, const std::vector<std::vector<RowSegment>>* rows,
                     TravelOptions options)
    : index_(&index), rows_(rows), opt_(options) {
  if (!(opt_.travel_length > 0)) opt_.travel_length = kTravelLength;
  std::size_t count = 0;
  if (rows_)
    for (const auto& row : *rows_) {
      count += row.size();
      for (const RowSegment& s : row)
        if (row_dir_ == Point{} && core::distance(s.a, s.b) > 1e-9)
          row_dir_ = (s.b - s.a) * (1.0 / core::distance(s.a, s.b));
    }
  sewn_.assign(count, 0);
  if (rows_) {
    std::size_t flat = 0;
    for (std::size_t r = 0; r < rows_->size(); ++r) {
      const auto& row = (*rows_)[r];
      if (!row.empty()) row_order_.push_back({core::cross(row_dir_, row.front().a), r, flat});
      flat += row.size();
    }
    std::sort(row_order_.begin(), row_order_.end(),
              [](const RowKey& x, const RowKey& y) { return x.v < y.v; });
  }
}

bool Traveller::crosses_sewn(Point a, Point b) const {
  if (!rows_) return false;
  const Point dir = row_dir_;
  const double va = core::cross(dir, a), vb = core::cross(dir, b);
  const double lo = std::min(va, vb), hi = std::max(va, vb);
  auto it = std::upper_bound(row_order_.begin(), row_order_.end(), lo,
                             [](double v, const RowKey& k) { return v < k.v; });
  for (; it != row_order_.end() && it->v < hi; ++it) {
    const auto& row = (*rows_)[it->row];
    for (std::size_t j = 0; j < row.size(); ++j)
      if (sewn_[it->first + j] && segments_cross_properly(a, b, row[j].a, row[j].b)) return true;
  }
  return false;
}

void Traveller::mark_sewn(std::size_t index) {
  if (index >= sewn_.size() || sewn_[index]) return;
  sewn_[index] = 1;
  if (!graph_ || index >= graph_->crossed_by.size()) return;
  for (int piece : graph_->crossed_by[index]) graph_->alive[static_cast<std::size_t>(piece)] = 0;
}

Traveller::~Traveller() = default;

std::vector<RowSegment> lattice_lines(const Region& region, double angle, double spacing) {
  std::vector<RowSegment> out;
  if (!(spacing > 0)) return out;
  RowLattice lat;
  lat.angle = angle;
  lat.spacing = spacing;
  for (auto& row : lay_rows(region, lat, "travel"))
    for (auto& s : row) out.push_back(s);
  return out;
}

namespace {

// A line of the travel graph: a fill row, or an interior lattice line, cut where it crosses
// others.
struct Connector {
  RowSegment seg;
  std::vector<std::pair<double, int>> cuts;  // parameter along the segment, node
  bool interior;
  bool lattice = false;  // an interior travel line (not one of the fill's rows)
};

// A piece of an interior lattice line between two of its nodes.
struct LatticePiece {
  Point p, q;
};

// With underpath: three families of interior lattice lines across the rows, cut where the
// families cross (bounded work; very fragmented regions keep them uncut).
template <class G>
void add_lattice_connectors(const Region& region, const TravelOptions& opt, G& g,
                            std::vector<Connector>& conns) {
  const double s = opt.interior_spacing > 0 ? opt.interior_spacing : mm_to_px(1.0);
  const double q = std::numbers::pi / 4;
  std::vector<std::vector<std::size_t>> families;
  std::vector<std::vector<RowSegment>> fam = {lattice_lines(region, opt.angle + q, 2 * s),
                                              lattice_lines(region, opt.angle - q, 2 * s)};
  if (!fam[0].empty() && !fam[1].empty())
    fam.push_back(lattice_lines(region, opt.angle - 2 * q, s * std::numbers::sqrt2));
  for (auto& f : fam) {
    families.emplace_back();
    for (auto& sgm : f) {
      families.back().push_back(conns.size());
      conns.push_back({sgm, {}, true, true});
    }
  }
  auto cut_pair = [&](const std::vector<std::size_t>& fa, const std::vector<std::size_t>& fb) {
    if (static_cast<double>(fa.size()) * static_cast<double>(fb.size()) > 4e7) return;
    for (std::size_t ia : fa)
      for (std::size_t ib : fb) {
        const RowSegment& A = conns[ia].seg;
        const RowSegment& B = conns[ib].seg;
        Point r = A.b - A.a, sv = B.b - B.a;
        double d = core::cross(r, sv);
        if (std::abs(d) < 1e-12) continue;
        double ta = core::cross(B.a - A.a, sv) / d, tb = core::cross(B.a - A.a, r) / d;
        if (ta <= 1e-9 || ta >= 1 - 1e-9 || tb <= 1e-9 || tb >= 1 - 1e-9) continue;
        int n = g.add(A.a + r * ta);
        conns[ia].cuts.push_back({ta, n});
        conns[ib].cuts.push_back({tb, n});
      }
  };
  if (families.size() >= 2) cut_pair(families[0], families[1]);
  if (families.size() >= 3) cut_pair(families[2], families[0]);
}

// Each connector's pieces as graph arcs: interior pieces cost their length over their clearance
// from the boundary (so the middle of the shape is preferred), rows that only bridge rings cost
// far more than any way round the rings. Interior lattice pieces are listed for the sewn-row
// checks.
template <class G>
void link_connectors(std::vector<Connector>& conns, const RegionIndex& index, G& g,
                     std::vector<LatticePiece>& pieces) {
  for (Connector& c : conns) {
    const RowSegment& s = c.seg;
    int na = g.add(s.a), nb = g.add(s.b);
    if (s.ring_a >= 0) g.ring_nodes[static_cast<std::size_t>(s.ring_a)].push_back({s.t_a, na});
    if (s.ring_b >= 0) g.ring_nodes[static_cast<std::size_t>(s.ring_b)].push_back({s.t_b, nb});
    c.cuts.push_back({0.0, na});
    c.cuts.push_back({1.0, nb});
    std::sort(c.cuts.begin(), c.cuts.end());
    for (std::size_t i = 0; i + 1 < c.cuts.size(); ++i) {
      Point p = g.pts[static_cast<std::size_t>(c.cuts[i].second)];
      Point q = g.pts[static_cast<std::size_t>(c.cuts[i + 1].second)];
      double len = core::distance(p, q);
      if (len < 1e-9) continue;
      double cost = len * 1000;
      int piece = -1;
      if (c.interior && c.lattice) {
        piece = static_cast<int>(pieces.size());
        pieces.push_back({p, q});
      }
      if (c.interior) {
        // A piece that ends on a ring has no clearance. Elsewhere clearance beyond 10 mm counts
        // as 10 mm: the preference for the middle of the shape stays, the search stays short.
        const bool touches =
            (i == 0 && c.seg.ring_a >= 0) || (i + 2 == c.cuts.size() && c.seg.ring_b >= 0);
        double clear = 0;
        if (!touches) {
          const double cap = mm_to_px(10.0) + len / 2;
          clear = index.nearest_boundary((p + q) * 0.5, cap).distance - len / 2;
        }
        cost = len / (std::max(0.0, clear) + 0.1);
      }
      g.link(c.cuts[i].second, c.cuts[i + 1].second, cost, piece);
    }
  }
}

// Which interior pieces cross which rows; a piece crossing a row already sewn is not used.
// Rows are parallel: in the row frame each row is a constant v, so the rows a piece crosses
// are found by a search over the sorted row positions.
template <class G>
void mark_row_crossings(const std::vector<std::vector<RowSegment>>& rows, Point dir,
                        const std::vector<char>& sewn, const std::vector<LatticePiece>& pieces,
                        G& g) {
  auto u_of = [&](Point p) { return core::dot(p, dir); };
  auto v_of = [&](Point p) { return core::cross(dir, p); };
  std::vector<std::pair<double, std::size_t>> row_v;  // v, row
  std::vector<std::size_t> first;                     // flat index of each row's first segment
  std::size_t flat = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    first.push_back(flat);
    const auto& row = rows[r];
    flat += row.size();
    if (!row.empty()) row_v.push_back({v_of(row.front().a), r});
  }
  std::sort(row_v.begin(), row_v.end());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const LatticePiece& pc = pieces[k];
    const double va = v_of(pc.p), vb = v_of(pc.q);
    if (std::abs(vb - va) < 1e-12) continue;
    const double lo = std::min(va, vb), hi = std::max(va, vb);
    auto it =
        std::upper_bound(row_v.begin(), row_v.end(), std::make_pair(lo + 1e-9, std::size_t{0}));
    for (; it != row_v.end() && it->first < hi - 1e-9; ++it) {
      const double t = (it->first - va) / (vb - va);
      const double u = u_of(pc.p + (pc.q - pc.p) * t);
      const auto& row = rows[it->second];
      for (std::size_t j = 0; j < row.size(); ++j) {
        const double ua = u_of(row[j].a), ub = u_of(row[j].b);
        if (u > std::min(ua, ub) + 1e-9 && u < std::max(ua, ub) - 1e-9 &&
            std::abs(v_of(row[j].a) - it->first) < 1e-6) {
          const std::size_t id = first[it->second] + j;
          g.crossed_by[id].push_back(static_cast<int>(k));
          if (sewn[id]) g.alive[k] = 0;
        }
      }
    }
  }
}

// Arcs along every ring between its nodes in order of arc length, dearer with underpath.
template <class G>
void link_rings(const RegionIndex& index, double ring_factor, G& g) {
  for (std::size_t r = 0; r < g.ring_nodes.size(); ++r) {
    auto& rn = g.ring_nodes[r];
    std::stable_sort(rn.begin(), rn.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const double per = index.arc(static_cast<int>(r)).perimeter();
    for (std::size_t i = 0; i < rn.size() && rn.size() > 1; ++i) {
      const auto& a = rn[i];
      const auto& b = rn[(i + 1) % rn.size()];
      double d = b.first - a.first;
      if (d < 0) d += per;
      g.link(a.second, b.second, d * ring_factor);
    }
  }
}

}  // namespace

void Traveller::build() {
  graph_ = std::make_unique<Graph>();
  Graph& g = *graph_;
  const Region& region = index_->region();
  g.ring_nodes.resize(region.rings.size());
  for (std::size_t r = 0; r < region.rings.size(); ++r) {
    const Ring& ring = region.rings[r];
    const RingArc& arc = index_->arc(static_cast<int>(r));
    for (std::size_t i = 0; i < ring.size(); ++i)
      g.ring_nodes[r].push_back({arc.cum[i], g.add(ring[i])});
  }
  std::vector<Connector> conns;
  if (opt_.underpath) add_lattice_connectors(region, opt_, g, conns);
  // The fill's rows join every ring they touch; with underpath they are interior pieces too.
  if (rows_)
    for (auto& row : *rows_)
      for (auto& sgm : row) conns.push_back({sgm, {}, opt_.underpath, false});
  std::vector<LatticePiece> pieces;
  link_connectors(conns, *index_, g, pieces);
  g.alive.assign(pieces.size(), 1);
  g.crossed_by.assign(sewn_.size(), {});
  if (rows_ && !pieces.empty()) mark_row_crossings(*rows_, row_dir_, sewn_, pieces, g);
  link_rings(*index_, opt_.underpath ? 3.0 : 1.0, g);
}

namespace {

// The point of ring `r` nearest `p`, by a scan of its edges.
RingPosition nearest_on_ring(const RegionIndex& idx, int r, Point p) {
  RingPosition best;
  best.distance = kInf;
  const Ring& ring = idx.region().rings[static_cast<std::size_t>(r)];
  const RingArc& arc = idx.arc(r);
  for (std::size_t i = 0; i < ring.size(); ++i) {
    Point q;
    double d = point_segment_distance(p, ring[i], ring[(i + 1) % ring.size()], &q);
    if (d < best.distance) {
      best.distance = d;
      best.ring = r;
      best.point = q;
      best.t = arc.cum[i] + core::distance(ring[i], q);
    }
  }
  return best;
}

// The ring nodes on either side of a ring position, with the arc distance to each.
template <class G>
std::vector<std::pair<int, double>> ring_neighbours(const G& g, const RegionIndex& idx,
                                                    const RingPosition& p) {
  std::vector<std::pair<int, double>> out;
  const auto& rn = g.ring_nodes[static_cast<std::size_t>(p.ring)];
  if (rn.empty()) return out;
  const double per = idx.arc(p.ring).perimeter();
  auto it = std::upper_bound(rn.begin(), rn.end(), p.t,
                             [](double t, const auto& e) { return t < e.first; });
  const auto& next = it == rn.end() ? rn.front() : *it;
  const auto& prev = it == rn.begin() ? rn.back() : *(it - 1);
  double dn = next.first - p.t, dp = p.t - prev.first;
  if (dn < 0) dn += per;
  if (dp < 0) dp += per;
  out.push_back({prev.second, dp});
  out.push_back({next.second, dn});
  return out;
}

// Cheapest costs from the start positions over the live arcs (Dijkstra); `prev` receives each
// node's predecessor, -1 - k for a node reached from start k.
template <class G>
std::vector<double> graph_distances(const G& g, const RegionIndex& idx,
                                    const std::vector<RingPosition>& starts, double ring_factor,
                                    std::vector<int>& prev) {
  std::vector<double> dist(g.pts.size(), kInf);
  prev.assign(g.pts.size(), -1);
  using Item = std::pair<double, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> pq;
  for (std::size_t k = 0; k < starts.size(); ++k)
    for (auto [n, d] : ring_neighbours(g, idx, starts[k])) {
      double c = starts[k].distance + d * ring_factor;
      if (c < dist[static_cast<std::size_t>(n)]) {
        dist[static_cast<std::size_t>(n)] = c;
        prev[static_cast<std::size_t>(n)] = -1 - static_cast<int>(k);
        pq.push({c, n});
      }
    }
  while (!pq.empty()) {
    auto [d, n] = pq.top();
    pq.pop();
    if (d > dist[static_cast<std::size_t>(n)]) continue;
    for (const auto& arc : g.adj[static_cast<std::size_t>(n)]) {
      if (arc.piece >= 0 && !g.alive[static_cast<std::size_t>(arc.piece)]) continue;
      double nd = d + arc.cost;
      if (nd < dist[static_cast<std::size_t>(arc.to)]) {
        dist[static_cast<std::size_t>(arc.to)] = nd;
        prev[static_cast<std::size_t>(arc.to)] = n;
        pq.push({nd, arc.to});
      }
    }
  }
  return dist;
}

}  // namespace

Polyline Traveller::graph_route(Point a2, Point b2) {
  const RegionIndex& idx = *index_;
  if (!graph_) build();
  Graph& g = *graph_;
  const double ring_factor = opt_.underpath ? 3.0 : 1.0;

  // Ways onto the rings from each end: the nearest boundary point (always reachable in a
  // straight line) and, on every other ring, its nearest point when a straight line reaches it.
  // Without underpath the other rings are tried only when the nearest one leads nowhere.
  auto access = [&](Point p, bool wide) {
    std::vector<RingPosition> out;
    RingPosition n = idx.nearest_boundary(p);
    if (n.ring >= 0) out.push_back(n);
    if (!wide) return out;
    for (int r = 0; r < static_cast<int>(idx.region().rings.size()); ++r) {
      if (r == n.ring) continue;
      RingPosition q = nearest_on_ring(idx, r, p);
      if (q.ring >= 0 && idx.segment_inside(p, q.point) && !crosses_sewn(p, q.point))
        out.push_back(q);
    }
    return out;
  };
  auto neighbours = [&](const RingPosition& p) { return ring_neighbours(g, idx, p); };
  std::vector<RingPosition> starts, goals;
  std::vector<int> prev;
  int best = -1, best_goal = -1, direct_start = -1, direct_goal = -1;
  for (bool wide : {opt_.underpath, true}) {
    starts = access(a2, wide);
    goals = access(b2, wide);
    if (starts.empty() || goals.empty()) return {a2, b2};

    const std::vector<double> dist = graph_distances(g, idx, starts, ring_factor, prev);
    best = best_goal = direct_start = direct_goal = -1;
    double best_cost = kInf;
    for (std::size_t k = 0; k < goals.size(); ++k)
      for (auto [n, d] : neighbours(goals[k])) {
        double c = dist[static_cast<std::size_t>(n)] + d * ring_factor + goals[k].distance;
        if (c < best_cost) {
          best_cost = c;
          best = n;
          best_goal = static_cast<int>(k);
        }
      }
    // Both ends between the same two nodes of one ring: straight along that ring edge.
    for (std::size_t i = 0; i < starts.size(); ++i)
      for (std::size_t k = 0; k < goals.size(); ++k) {
        if (starts[i].ring != goals[k].ring) continue;
        auto ns = neighbours(starts[i]), ng = neighbours(goals[k]);
        if (ns.empty() || ns[0].first != ng[0].first || ns[1].first != ng[1].first) continue;
        double c = starts[i].distance + std::abs(starts[i].t - goals[k].t) * ring_factor +
                   goals[k].distance;
        if (c < best_cost) {
          best_cost = c;
          direct_start = static_cast<int>(i);
          direct_goal = static_cast<int>(k);
        }
      }

    if (best >= 0 || direct_start >= 0) break;
  }

  Polyline path{a2};
  auto push = [&](Point p) {
    if (core::distance(path.back(), p) > 1e-9) path.push_back(p);
  };
  if (direct_start >= 0) {
    push(starts[static_cast<std::size_t>(direct_start)].point);
    push(goals[static_cast<std::size_t>(direct_goal)].point);
  } else if (best >= 0) {
    std::vector<int> chain;
    int n = best;
    for (; n >= 0; n = prev[static_cast<std::size_t>(n)]) chain.push_back(n);
    const auto& start = starts[static_cast<std::size_t>(-1 - n)];
    std::reverse(chain.begin(), chain.end());
    push(start.point);
    for (int c : chain) push(g.pts[static_cast<std::size_t>(c)]);
    push(goals[static_cast<std::size_t>(best_goal)].point);
  } else {
    // The rings are not joined at all: a straight line is the only way left.
    return {a2, b2};
  }
  push(b2);
  return path;
}

Polyline split_long_segments(const Polyline& path, double step, bool keep_first) {
  Polyline out;
  if (path.empty()) return out;
  if (keep_first) out.push_back(path.front());
  for (std::size_t i = 1; i < path.size(); ++i) {
    Point a = path[i - 1], b = path[i];
    double len = core::distance(a, b);
    if (len < 1e-9) continue;
    auto n = static_cast<std::size_t>(std::max(1.0, std::ceil(len / (step * 1.000000001))));
    n = std::min<std::size_t>(n, 1'000'000);
    for (std::size_t k = 1; k <= n; ++k) out.push_back(a + (b - a) * (static_cast<double>(k) / n));
  }
  return out;
}

namespace {

// Densifies a polyline so that consecutive points are at most `step` apart.
Polyline densify(const Polyline& path, double step) {
  Polyline out;
  if (path.empty()) return out;
  out.push_back(path.front());
  for (std::size_t i = 1; i < path.size(); ++i) {
    const Point a = path[i - 1], b = path[i];
    const double len = core::distance(a, b);
    const auto n = static_cast<std::size_t>(std::clamp(std::ceil(len / step), 1.0, 1e5));
    for (std::size_t k = 1; k <= n; ++k) out.push_back(a + (b - a) * (static_cast<double>(k) / n));
  }
  return out;
}

double angle_diff(double a, double b) {
  double d = a - b;
  while (d > std::numbers::pi) d -= 2 * std::numbers::pi;
  while (d < -std::numbers::pi) d += 2 * std::numbers::pi;
  return d;
}

// Where a segment meets the ring edges: parameters along a-b strictly inside it, with the ring
// position of each crossing.
struct Crossing {
  double s;
  RingPosition at;
};
std::vector<Crossing> ring_crossings(const RegionIndex& idx, Point a, Point b) {
  std::vector<Crossing> out;
  const Point r = b - a;
  const double minx = std::min(a.x, b.x), maxx = std::max(a.x, b.x);
  const double miny = std::min(a.y, b.y), maxy = std::max(a.y, b.y);
  const Region& region = idx.region();
  for (std::size_t k = 0; k < region.rings.size(); ++k) {
    const Ring& ring = region.rings[k];
    const RingArc& arc = idx.arc(static_cast<int>(k));
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Point c = ring[i], e = ring[(i + 1) % ring.size()];
      if (std::max(c.x, e.x) < minx || std::min(c.x, e.x) > maxx || std::max(c.y, e.y) < miny ||
          std::min(c.y, e.y) > maxy)
        continue;
      const Point sv = e - c;
      const double d = core::cross(r, sv);
      if (std::abs(d) < 1e-300) continue;
      const double t = core::cross(c - a, sv) / d, u = core::cross(c - a, r) / d;
      if (t <= 1e-12 || t >= 0.999999999999 || u < 0 || u > 1) continue;
      RingPosition pos;
      pos.ring = static_cast<int>(k);
      pos.point = a + r * t;
      pos.t = arc.cum[i] + core::length(sv) * u;
      out.push_back({t, pos});
    }
  }
  std::sort(out.begin(), out.end(), [](const Crossing& x, const Crossing& y) { return x.s < y.s; });
  return out;
}

// The shorter way along one ring between two of its positions, both ends included.
Polyline along_ring(const RegionIndex& idx, const RingPosition& from, const RingPosition& to) {
  const Ring& ring = idx.region().rings[static_cast<std::size_t>(from.ring)];
  const RingArc& arc = idx.arc(from.ring);
  const double per = arc.perimeter();
  double fwd = to.t - from.t;
  if (fwd < 0) fwd += per;
  Polyline path;
  if (fwd <= per - fwd) {
    path = ring_sub_path(ring, arc, from.t, to.t);
  } else {
    path = ring_sub_path(ring, arc, to.t, from.t);
    std::reverse(path.begin(), path.end());
  }
  path.front() = from.point;
  path.back() = to.point;
  return path;
}

}  // namespace

Polyline fit_and_smooth(const Polyline& path, double tol, double max_step, int rounds) {
  if (path.size() <= 2) return path;
  // The fit works on the path densified to a tenth of the tolerance; output points lie on it.
  const Polyline dense = densify(path, tol / 10);
  std::vector<double> along(dense.size(), 0.0);
  for (std::size_t i = 1; i < dense.size(); ++i)
    along[i] = along[i - 1] + core::distance(dense[i - 1], dense[i]);
  Polyline fit{dense.front()};
  std::size_t cur = 0;
  while (cur + 1 < dense.size()) {
    const Point c = dense[cur];
    const double rest = along.back() - along[cur];
    const double step = rest / std::max(1.0, std::ceil(rest / max_step));
    bool sector = false;
    double ref = 0, lo = 0, hi = 0;  // allowed directions, relative to ref
    std::size_t next = dense.size() - 1;
    for (std::size_t j = cur + 1; j < dense.size(); ++j) {
      const double d = core::distance(c, dense[j]);
      if (d >= step - 1e-12) {
        next = j;
        break;
      }
      if (d <= tol) continue;
      const double dir = std::atan2(dense[j].y - c.y, dense[j].x - c.x);
      const double half = std::asin(tol / d);
      if (!sector) {
        sector = true;
        ref = dir;
        lo = -half;
        hi = half;
        continue;
      }
      const double rel = angle_diff(dir, ref);
      if (rel < lo || rel > hi) {
        next = j - 1 > cur ? j - 1 : j;
        break;
      }
      lo = std::max(lo, rel - half);
      hi = std::min(hi, rel + half);
    }
    fit.push_back(dense[next]);
    cur = next;
  }
  if (core::distance(fit.back(), path.back()) > 0) fit.back() = path.back();

  Polyline smooth = std::move(fit);
  for (int round = 0; round < rounds && smooth.size() > 2; ++round) {
    Polyline cut{smooth.front()};
    for (std::size_t i = 1; i < smooth.size(); ++i) {
      const Point a = smooth[i - 1], b = smooth[i];
      cut.push_back(a + (b - a) * 0.25);
      cut.push_back(a + (b - a) * 0.75);
    }
    cut.push_back(smooth.back());
    smooth = std::move(cut);
  }
  smooth.front() = path.front();
  smooth.back() = path.back();
  return smooth;
}

void Traveller::keep_inside(Polyline& path) {
  const RegionIndex& idx = *index_;
  for (Point& p : path) p = idx.clamp_inside(p);
  auto outside = [&](Point m) { return !idx.contains(m) && idx.boundary_distance(m) > 1e-6; };
  bool any = false;
  for (std::size_t i = 1; i < path.size() && !any; ++i)
    any = outside((path[i - 1] + path[i]) * 0.5);
  if (!any) return;
  // Cut into runs at the ring crossings; runs that go outside are dropped and the kept ones
  // joined along the ring between them.
  struct Run {
    Polyline pts;
    RingPosition start, end;  // ring positions of cut ends (ring -1 when not a cut)
    bool out = false;
  };
  std::vector<Run> runs(1);
  runs.back().pts.push_back(path.front());
  for (std::size_t i = 1; i < path.size(); ++i) {
    const Point a = path[i - 1], b = path[i];
    std::vector<Crossing> cs;
    if (!idx.segment_inside(a, b)) cs = ring_crossings(idx, a, b);
    double s0 = 0;
    for (const Crossing& c : cs) {
      if (outside(a + (b - a) * ((s0 + c.s) / 2))) runs.back().out = true;
      runs.back().pts.push_back(c.at.point);
      runs.back().end = c.at;
      runs.emplace_back();
      runs.back().start = c.at;
      runs.back().pts.push_back(c.at.point);
      s0 = c.s;
    }
    if (outside(a + (b - a) * ((s0 + 1) / 2))) runs.back().out = true;
    runs.back().pts.push_back(b);
  }
  Polyline kept;
  RingPosition last_end;
  for (const Run& r : runs) {
    if (r.out) continue;
    if (!kept.empty() && core::distance(kept.back(), r.pts.front()) > 0.01) {
      Polyline join = last_end.ring >= 0 && last_end.ring == r.start.ring
                          ? along_ring(idx, last_end, r.start)
                          : graph_route(kept.back(), r.pts.front());
      kept.insert(kept.end(), join.begin() + 1, join.end() - 1);
    }
    kept.insert(kept.end(), r.pts.begin(), r.pts.end());
    last_end = r.end;
  }
  if (kept.size() < 2 || kept.front() != path.front() || kept.back() != path.back())
    kept = graph_route(path.front(), path.back());  // an end was outside: the unsmoothed way
  path = std::move(kept);
}

Polyline Traveller::route(Point a, Point b) {
  const RegionIndex& idx = *index_;
  const Point a2 = idx.clamp_inside(a), b2 = idx.clamp_inside(b);
  if (core::distance(a2, b2) < 1e-9) return {a2, b2};
  // A straight way is taken when it is one stitch long, or with underpath when it crosses no
  // row already sewn; without underpath longer travel keeps to the outline.
  if (idx.segment_inside(a2, b2) && (core::distance(a2, b2) <= opt_.travel_length * 1.000000001 ||
                                     (opt_.underpath && !crosses_sewn(a2, b2))))
    return {a2, b2};
  Polyline path = graph_route(a2, b2);
  if (opt_.underpath && path.size() > 2) {
    Polyline smooth = fit_and_smooth(path, 4.0, 10.0, 5);
    keep_inside(smooth);
    // Smoothing may cut a corner across rows already sewn, which the graph way avoided.
    bool crossing = false;
    for (std::size_t i = 1; i < smooth.size() && !crossing; ++i)
      crossing = crosses_sewn(smooth[i - 1], smooth[i]);
    if (!crossing) path = std::move(smooth);
  }
  keep_inside(path);
  // A last point overshot and turned back on: drop the overshoot.
  if (path.size() >= 3) {
    const Point F = path.front(), L = path.back(), Q = path[path.size() - 2];
    const Point fl = L - F;
    const Point s1 = Q - path[path.size() - 3], s2 = L - Q;
    const double n = core::length(s1) * core::length(s2);
    if (core::dot(Q - F, fl) > core::dot(fl, fl) * (1 + 1e-9) && n > 0 &&
        core::dot(s1, s2) / n < -0.5 && idx.segment_inside(path[path.size() - 3], L))
      path.erase(path.end() - 2);
  }
  return path;
}

Polyline Traveller::sew(Point a, Point b) {
  const RegionIndex& idx = *index_;
  const double len = opt_.travel_length;
  const Polyline path = route(a, b);
  // A stitch may neither leave the region nor, with underpath, cross a row already sewn.
  auto stays = [&](Point p, Point q) {
    return idx.segment_inside(p, q) && !(opt_.underpath && crosses_sewn(p, q));
  };
  // Parts between the corners that cannot be cut, each resampled along its length.
  Polyline res{path.front()};
  std::size_t start = 0;
  auto resample = [&](std::size_t from, std::size_t to) {
    double carry = 0;  // length since the last point placed
    for (std::size_t i = from + 1; i <= to; ++i) {
      const Point p = path[i - 1], q = path[i];
      const double seg = core::distance(p, q);
      double at = len - carry;
      while (at < seg - 1e-12) {
        res.push_back(p + (q - p) * (at / seg));
        at += len;
      }
      carry = seg - (at - len);
    }
    if (core::distance(res.back(), path[to]) > 1e-9) res.push_back(path[to]);
  };
  for (std::size_t i = 1; i + 1 < path.size(); ++i)
    if (!stays(path[i - 1], path[i + 1])) {
      resample(start, i);
      start = i;
    }
  resample(start, path.size() - 1);

  // Stitches that still leave the region go round along the ring instead; a detour between
  // two rings takes the travel graph.
  Polyline safe{res.front()};
  for (std::size_t i = 1; i < res.size(); ++i) {
    const Point p = res[i - 1], q = res[i];
    if (stays(p, q)) {
      safe.push_back(q);
      continue;
    }
    const RingPosition rp = idx.nearest_boundary(p), rq = idx.nearest_boundary(q);
    Polyline way;
    if (rp.ring >= 0 && rp.ring == rq.ring) {
      way = along_ring(idx, rp, rq);
      way.insert(way.begin(), p);
      way.push_back(q);
    } else {
      way = graph_route(idx.clamp_inside(p), idx.clamp_inside(q));
    }
    for (std::size_t k = 1; k < way.size(); ++k)
      if (core::distance(safe.back(), way[k]) > 1e-12) safe.push_back(way[k]);
    if (safe.back() != q) safe.push_back(q);
  }
  return split_long_segments(safe, len);
}

}  // namespace fennorbeck::stitch::tatami
