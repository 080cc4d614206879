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
  };
  std::vector<std::vector<Arc>> adj;
  // Per ring: (t, node) sorted by t.
  std::vector<std::vector<std::pair<double, int>>> ring_nodes;

  int add(Point p) {
    pts.push_back(p);
    adj.emplace_back();
    return static_cast<int>(pts.size()) - 1;
  }
  void link(int a, int b, double c) {
    if (a == b) return;
    adj[static_cast<std::size_t>(a)].push_back({b, c});
    adj[static_cast<std::size_t>(b)].push_back({a, c});
  }
};

Traveller::Traveller(const RegionIndex& index, const std::vector<std::vector<RowSegment>>* rows,
                     TravelOptions options)
    : index_(&index), rows_(rows), opt_(options) {
  if (!(opt_.travel_length > 0)) opt_.travel_length = kTravelLength;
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

  struct Connector {
    RowSegment seg;
    std::vector<std::pair<double, int>> cuts;  // parameter along the segment, node
    bool interior;
  };
  std::vector<Connector> conns;
  std::vector<std::vector<std::size_t>> families;
  if (opt_.underpath) {
    const double s = opt_.interior_spacing > 0 ? opt_.interior_spacing : mm_to_px(1.0);
    const double q = std::numbers::pi / 4;
    std::vector<std::vector<RowSegment>> fam = {lattice_lines(region, opt_.angle + q, 2 * s),
                                                lattice_lines(region, opt_.angle - q, 2 * s)};
    if (!fam[0].empty() && !fam[1].empty())
      fam.push_back(lattice_lines(region, opt_.angle - 2 * q, s * std::numbers::sqrt2));
    for (auto& f : fam) {
      families.emplace_back();
      for (auto& sgm : f) {
        families.back().push_back(conns.size());
        conns.push_back({sgm, {}, true});
      }
    }
    auto cut_pair = [&](const std::vector<std::size_t>& fa, const std::vector<std::size_t>& fb) {
      // Bounded work: on very fragmented regions the families stay uncut and still join
      // through the rings.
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
  // The fill's rows join every ring they touch; with underpath they are interior pieces too.
  if (rows_)
    for (auto& row : *rows_)
      for (auto& sgm : row) conns.push_back({sgm, {}, opt_.underpath});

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
      // Without underpath the rows only bridge rings that the outline cannot join, so they
      // cost far more than any way round the rings.
      double cost = len * 1000;
      if (c.interior) {
        // A piece that ends on a ring has no clearance. Elsewhere clearance beyond 10 mm counts
        // as 10 mm: the preference for the middle of the shape stays, the search stays short.
        const bool touches =
            (i == 0 && c.seg.ring_a >= 0) || (i + 2 == c.cuts.size() && c.seg.ring_b >= 0);
        double clear = 0;
        if (!touches) {
          const double cap = mm_to_px(10.0) + len / 2;
          clear = index_->nearest_boundary((p + q) * 0.5, cap).distance - len / 2;
        }
        cost = len / (std::max(0.0, clear) + 0.1);
      }
      g.link(c.cuts[i].second, c.cuts[i + 1].second, cost);
    }
  }

  const double ring_factor = opt_.underpath ? 3.0 : 1.0;
  for (std::size_t r = 0; r < g.ring_nodes.size(); ++r) {
    auto& rn = g.ring_nodes[r];
    std::stable_sort(rn.begin(), rn.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const double per = index_->arc(static_cast<int>(r)).perimeter();
    for (std::size_t i = 0; i < rn.size() && rn.size() > 1; ++i) {
      const auto& a = rn[i];
      const auto& b = rn[(i + 1) % rn.size()];
      double d = b.first - a.first;
      if (d < 0) d += per;
      g.link(a.second, b.second, d * ring_factor);
    }
  }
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

}  // namespace

Polyline Traveller::route(Point a, Point b) {
  const RegionIndex& idx = *index_;
  Point a2 = idx.clamp_inside(a), b2 = idx.clamp_inside(b);
  if (core::distance(a2, b2) < 1e-9) return {a2, b2};
  if (idx.segment_inside(a2, b2)) return {a2, b2};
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
      if (q.ring >= 0 && idx.segment_inside(p, q.point)) out.push_back(q);
    }
    return out;
  };
  // The ring nodes on either side of a ring position, with the arc distance to each.
  auto neighbours = [&](const RingPosition& p) {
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
  };
  std::vector<RingPosition> starts, goals;
  std::vector<int> prev;
  int best = -1, best_goal = -1, direct_start = -1, direct_goal = -1;
  for (bool wide : {opt_.underpath, true}) {
    starts = access(a2, wide);
    goals = access(b2, wide);
    if (starts.empty() || goals.empty()) return {a2, b2};

    std::vector<double> dist(g.pts.size(), kInf);
    prev.assign(g.pts.size(), -1);  // -1 - k: reached from start k
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> pq;
    for (std::size_t k = 0; k < starts.size(); ++k)
      for (auto [n, d] : neighbours(starts[k])) {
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
        double nd = d + arc.cost;
        if (nd < dist[static_cast<std::size_t>(arc.to)]) {
          dist[static_cast<std::size_t>(arc.to)] = nd;
          prev[static_cast<std::size_t>(arc.to)] = n;
          pq.push({nd, arc.to});
        }
      }
    }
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

  // A path that reaches a ring node just past its goal and turns back along the same line
  // drops the overshoot: the shorter piece lies on the longer one.
  for (std::size_t i = 1; i + 1 < path.size();) {
    const Point ab = path[i] - path[i - 1], bc = path[i + 1] - path[i];
    const Point ac = path[i + 1] - path[i - 1];
    const double scale = core::length(ab) * core::length(bc);
    if (std::abs(core::cross(ab, bc)) <= 1e-9 * scale && core::dot(ab, bc) < 0 &&
        core::dot(ac, ab) >= 0) {
      path.erase(path.begin() + static_cast<std::ptrdiff_t>(i));
      if (i > 1) --i;
    } else {
      ++i;
    }
  }

  if (opt_.underpath && path.size() > 2) {
    // Straighten: from each kept point jump to the farthest point that a straight line inside
    // the region reaches, scanning forward.
    Polyline pulled{path.front()};
    std::size_t i = 0;
    while (i + 1 < path.size()) {
      std::size_t j = i + 1;
      for (std::size_t k = path.size() - 1; k > i + 1; --k) {
        if (idx.segment_inside(path[i], path[k])) {
          j = k;
          break;
        }
        if (k - i > 64) k = std::max(i + 2, k - (k - i) / 8);  // coarse steps on long paths
      }
      pulled.push_back(path[j]);
      i = j;
    }
    path = std::move(pulled);
  }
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

Polyline Traveller::sew(Point a, Point b) {
  return split_long_segments(route(a, b), opt_.travel_length);
}

}  // namespace fennorbeck::stitch::tatami
