// Splits: chords between two notches that stay inside the letter and cut across the skeleton,
// marking where two strokes meet.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"
#include "internal.hpp"

namespace fennorbeck::lettering {

Point opening_direction(const OutlineFeature& f) {
  if (!f.tangents) return unit_vector(f.centre - f.point);
  const Point da = f.tangents->a_dir, db = f.tangents->b_dir;
  if (core::dot(da, db) < -0.95) return unit_vector(f.centre - f.point);
  return unit_vector(da + db);
}

double detour_ratio(const core::StrokeSkeleton& sk, const Rings& rings, std::size_t u,
                    std::size_t v) {
  if (u == v) return 100.0;
  const auto iu = sk.nodes.find(u), iv = sk.nodes.find(v);
  if (iu == sk.nodes.end() || iv == sk.nodes.end()) return 120.0;
  const auto offsets = detail::ring_offsets(rings);
  const std::vector<std::size_t> tu(iu->second.touch.begin(), iu->second.touch.end());
  const auto& tv = iv->second.touch;
  std::size_t best_count = SIZE_MAX;
  double ratio = 120.0;
  for (std::size_t i = 0; i < tu.size(); ++i)
    for (std::size_t j = 0; j < tu.size(); ++j) {
      if (i == j || tu[i] >= sk.points.size() || tu[j] >= sk.points.size()) continue;
      const std::size_t ring = sk.points[tu[i]].ring;
      if (sk.points[tu[j]].ring != ring || ring >= rings.size()) continue;
      const std::size_t n = rings[ring].size(), off = offsets[ring];
      const std::size_t a = tu[i] - off, b = tu[j] - off;
      const std::size_t count = (b + n - a) % n + 1;
      std::size_t hits = 0;
      for (std::size_t t : tv)
        if (t >= off && t < off + n && (t - off + n - a) % n < count) ++hits;
      if (hits < 2 || count >= best_count) continue;
      double len = 0;
      for (std::size_t k = 0; k + 1 < count; ++k)
        len += core::distance(rings[ring][(a + k) % n], rings[ring][(a + k + 1) % n]);
      best_count = count;
      ratio = len / std::max(core::distance(rings[ring][a], rings[ring][b]), 1e-9);
    }
  return ratio;
}

std::size_t crossing_count(Point a, Point b, const Polyline& line) {
  std::vector<Point> hits;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const auto p = segment_intersection(a, b, line[i], line[i + 1]);
    if (!p) continue;
    bool dup = false;
    for (Point h : hits) dup = dup || core::distance(h, *p) < 1e-6;
    if (!dup) hits.push_back(*p);
  }
  return hits.size();
}

bool split_crossings_accepted(const std::vector<std::pair<std::size_t, bool>>& counts) {
  std::size_t crossed = 0;
  for (const auto& [c, closed] : counts) crossed += c > 0;
  if (crossed == 0) return false;
  if (crossed == 1) {
    for (const auto& [c, closed] : counts)
      if (c > 0) return c == 1 || (c == 2 && closed);
  }
  for (const auto& [c, closed] : counts)
    if (c > 1) return false;
  return true;
}

namespace {

// The outline's edges bucketed by a uniform grid, for the chord samples' inside test: a sample
// is inside when the rings contain it or an edge lies within reach. The buckets only leave out
// edges that cannot take part (rows the edge does not span, cells its box does not meet), and
// each edge is evaluated as the plain scans do, so the answers are theirs.
class OutlineIndex {
 public:
  explicit OutlineIndex(const Rings& rings) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Ring& r : rings)
      for (Point p : r) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    std::size_t edges = 0;
    for (const Ring& r : rings) edges += r.size();
    if (!(x1 >= x0 && y1 >= y0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) return;
    const int side = int(std::clamp(std::sqrt(double(edges)), 1.0, 128.0));
    ox_ = x0, oy_ = y0;
    cw_ = std::max((x1 - x0) / side, 1e-9), ch_ = std::max((y1 - y0) / side, 1e-9);
    nx_ = ny_ = side;
    rows_.resize(std::size_t(ny_));
    cells_.resize(std::size_t(nx_) * ny_);
    for (const Ring& r : rings)
      for (std::size_t i = 0, n = r.size(); i < n; ++i) {
        const Point a = r[i], b = r[i + 1 == n ? 0 : i + 1];
        const std::uint32_t e = std::uint32_t(edges_.size());
        edges_.push_back({a, b});
        const int ya = row(std::min(a.y, b.y)), yb = row(std::max(a.y, b.y));
        for (int y = ya; y <= yb; ++y) {
          rows_[std::size_t(y)].push_back(e);
          // The cells the edge passes in this row, one more on each side for rounding.
          double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
          if (ya < yb) {
            const double yLo = std::max(std::min(a.y, b.y), oy_ + ch_ * y);
            const double yHi = std::min(std::max(a.y, b.y), oy_ + ch_ * (y + 1));
            const double xLo = a.x + (yLo - a.y) / (b.y - a.y) * (b.x - a.x);
            const double xHi = a.x + (yHi - a.y) / (b.y - a.y) * (b.x - a.x);
            lo = std::max(lo, std::min(xLo, xHi)), hi = std::min(hi, std::max(xLo, xHi));
          }
          const int xa = std::max(col(lo) - 1, 0), xb = std::min(col(hi) + 1, nx_ - 1);
          for (int x = xa; x <= xb; ++x) cells_[std::size_t(y) * nx_ + x].push_back(e);
        }
      }
    ready_ = true;
  }

  bool ready() const { return ready_; }

  // Odd count of edges crossed rightwards from p: the even-odd rule over all rings.
  bool contains(Point p) const {
    bool odd = false;
    if (!(p.y >= oy_ - ch_ && p.y <= oy_ + ch_ * (ny_ + 1))) return false;
    for (std::uint32_t e : rows_[std::size_t(row(p.y))]) {
      const Point a = edges_[e][0], b = edges_[e][1];
      if ((a.y > p.y) == (b.y > p.y)) continue;
      const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (x > p.x) odd = !odd;
    }
    return odd;
  }

  // Whether every edge is farther than `reach` from p.
  bool farther_than(Point p, double reach) const {
    const double pad = reach + 1e-6 * (reach + std::abs(p.x) + std::abs(p.y)) + 1e-9;
    if (!(p.x + pad >= ox_ && p.x - pad <= ox_ + cw_ * nx_ && p.y + pad >= oy_ &&
          p.y - pad <= oy_ + ch_ * ny_))
      return true;
    double best = INFINITY;
    const int xa = col(p.x - pad), xb = col(p.x + pad), ya = row(p.y - pad), yb = row(p.y + pad);
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x)
        for (std::uint32_t e : cells_[std::size_t(y) * nx_ + x])
          best = std::min(best, squared_segment_distance(p, edges_[e][0], edges_[e][1]));
    return std::sqrt(best) > reach;
  }

 private:
  int row(double y) const { return int(std::clamp(std::floor((y - oy_) / ch_), 0.0, double(ny_ - 1))); }
  int col(double x) const { return int(std::clamp(std::floor((x - ox_) / cw_), 0.0, double(nx_ - 1))); }

  bool ready_ = false;
  double ox_ = 0, oy_ = 0, cw_ = 1, ch_ = 1;
  int nx_ = 1, ny_ = 1;
  std::vector<std::array<Point, 2>> edges_;
  std::vector<std::vector<std::uint32_t>> rows_, cells_;
};

}  // namespace

SplitResult find_splits(const std::vector<OutlineFeature>& features,
                        const core::StrokeSkeleton& skel_a, const core::StrokeSkeleton& skel_b,
                        const Rings& rings, const StrokeAssignment& as, double step) {
  SplitResult out;
  for (std::size_t i = 0; i < features.size(); ++i)
    if (features[i].sign < 0) out.corner_nodes.push_back(i);
  if (out.corner_nodes.size() < 2) return out;

  std::vector<Polyline> a_lines, b_lines;
  for (const auto& br : as.branches) a_lines.push_back(detail::node_points(skel_a, br));
  for (const auto& br : core::strokestyle_graph_walk(skel_b.adjacency))
    b_lines.push_back(detail::node_points(skel_b, br));
  std::vector<Polyline> outline;
  for (const Ring& r : rings) {
    Polyline l = r;
    if (!r.empty()) l.push_back(r.front());
    outline.push_back(std::move(l));
  }
  const OutlineIndex index(rings);
  auto sample_outside = [&](Point s) {
    if (!index.ready())
      return !core::ring_containment_count(s, rings) && distance_to_polylines(s, outline) > 0.5 * step;
    return !index.contains(s) && index.farther_than(s, 0.5 * step);
  };

  for (std::size_t x = 0; x < out.corner_nodes.size(); ++x)
    for (std::size_t y = x + 1; y < out.corner_nodes.size(); ++y) {
      const std::size_t fa = out.corner_nodes[x], fb = out.corner_nodes[y];
      const auto [p, q] = shortened_chord(features[fa].point, features[fb].point, 0.5 * step);
      // Every test must pass; they run cheapest first: skeleton B rejects most chords of a
      // many-notched outline, and the sampled inside test costs the most.
      bool hits_b = false;
      for (const auto& l : b_lines) hits_b = hits_b || crossing_count(p, q, l) > 0;
      if (hits_b) continue;
      std::vector<std::pair<std::size_t, bool>> counts;
      Split s;
      for (std::size_t b = 0; b < a_lines.size(); ++b) {
        const std::size_t c = crossing_count(p, q, a_lines[b]);
        counts.push_back({c, as.branches[b].front() == as.branches[b].back()});
        if (c > 0) s.crossed.push_back(b);
      }
      if (!split_crossings_accepted(counts)) continue;
      const double len = core::distance(p, q);
      const std::size_t n = std::max<std::size_t>(
          2, std::size_t(std::min(1e5, std::ceil(len / std::max(0.25 * step, 1e-9)))));
      bool inside = std::isfinite(len);
      for (std::size_t k = 0; inside && k <= n; ++k) {
        const Point s = p + (q - p) * (double(k) / double(n));
        if (sample_outside(s)) inside = false;
      }
      if (!inside) continue;
      s.a = fa, s.b = fb, s.p = p, s.q = q;
      s.direction = unit_vector(opening_direction(features[fa]) + opening_direction(features[fb]));
      out.records.emplace(std::make_pair(fa, fb), std::move(s));
    }

  // Components of the corner graph; the best-scored split of each is taken.
  std::map<std::size_t, std::size_t> parent;
  std::function<std::size_t(std::size_t)> find = [&](std::size_t k) {
    auto it = parent.find(k);
    if (it == parent.end() || it->second == k) return k;
    return it->second = find(it->second);
  };
  for (const auto& [key, s] : out.records) parent[find(key.second)] = find(key.first);
  std::map<std::size_t, std::vector<Split*>> groups;
  for (auto& [key, s] : out.records) {
    const auto& br = as.branches[s.crossed.front()];
    const Polyline pts = detail::node_points(skel_a, br);
    const auto dirs = tangent_directions(pts, 0.1 * step);
    s.score = dirs.empty() ? 0.0 : std::abs(core::dot(s.direction, dirs.front()));
    groups[find(key.first)].push_back(&s);
  }
  // In each component the best split is taken, then the next best that shares no notch with a
  // taken one, and so on: the four notches of a crossing form one component and give two
  // splits on opposite sides. Splits attached to one junction share its group number.
  std::map<std::size_t, std::size_t> junction_group;
  std::map<std::size_t, Visibility> masked;
  std::size_t next_group = 0;
  for (auto& [root, list] : groups) {
    std::vector<double> keys;
    for (Split* sp : list) keys.push_back(sp->score);
    std::set<std::size_t> used;
    for (std::size_t k : stable_order_by(keys, true)) {
      Split* best = list[k];
      if (!(best->score > 0)) break;
      if (used.count(best->a) || used.count(best->b)) continue;
      const auto& br = as.branches[best->crossed.front()];
      if (detour_ratio(skel_a, rings, br.front(), br.back()) > 2.7 && br.front() != br.back()) {
        if (used.empty()) break;  // the best split of a component decides whether it has any
        continue;
      }
      Split taken = *best;
      // The junction is one at an end of the crossed branch whose regions see both notches.
      for (std::size_t node : {br.front(), br.back()}) {
        const auto it = as.visibility.find(node);
        if (it == as.visibility.end()) continue;
        // Masks are cast once per junction, however many splits ask about it.
        auto [at, fresh] = masked.try_emplace(node, it->second);
        Visibility& vis = at->second;
        if (fresh) build_visibility_masks(vis, rings);
        if (region_of(vis, features[taken.a].point) && region_of(vis, features[taken.b].point)) {
          taken.junction = node;
          break;
        }
      }
      if (taken.junction) {
        const auto [g, fresh] = junction_group.try_emplace(*taken.junction, next_group);
        if (fresh) ++next_group;
        taken.group = g->second;
      } else {
        taken.group = next_group++;
      }
      used.insert(taken.a);
      used.insert(taken.b);
      out.taken.push_back(std::move(taken));
    }
  }
  return out;
}

}  // namespace fennorbeck::lettering
