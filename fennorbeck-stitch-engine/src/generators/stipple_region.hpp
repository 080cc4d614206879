// The region a stipple or motif fill clips its lines to: an outer ring and holes with their arc
// lengths, boundary locations, segment crossings and travel along or between the rings
// (tenths of a millimetre).
#pragma once

#include <algorithm>
#include <array>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>

#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill::region_detail {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using EdgeValue = std::pair<BBox, std::pair<std::size_t, std::size_t>>;

struct Loc {
  Point p;
  double s = 0;
  std::size_t ring = 0;
};

struct Run {
  Loc start, end;
  Polyline pts;
};

class Region {
 public:
  explicit Region(const core::Polygon& poly) {
    auto add = [&](const Ring& raw) {
      Ring r = distinct_points(raw);
      if (r.size() < 3) return;
      std::vector<double> cum{0};
      for (std::size_t i = 0; i < r.size(); ++i)
        cum.push_back(cum.back() + core::distance(r[i], r[(i + 1) % r.size()]));
      rings_.push_back(std::move(r));
      cum_.push_back(std::move(cum));
    };
    add(poly.exterior);
    if (rings_.empty()) return;
    for (const Ring& h : poly.holes) add(h);
    std::vector<EdgeValue> edges;
    for (std::size_t k = 0; k < rings_.size(); ++k)
      for (std::size_t e = 0; e < rings_[k].size(); ++e) {
        const Point a = rings_[k][e], b = rings_[k][(e + 1) % rings_[k].size()];
        edges.push_back({BBox(BPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                              BPoint(std::max(a.x, b.x), std::max(a.y, b.y))),
                         {k, e}});
      }
    tree_ = bgi::rtree<EdgeValue, bgi::rstar<16>>(edges.begin(), edges.end());
    box_ = {rings_[0][0].x, rings_[0][0].y, rings_[0][0].x, rings_[0][0].y};
    for (Point p : rings_[0])
      box_ = {std::min(box_[0], p.x), std::min(box_[1], p.y), std::max(box_[2], p.x),
              std::max(box_[3], p.y)};
  }

  bool empty() const { return rings_.empty(); }
  const Ring& outer() const { return rings_[0]; }
  Rings holes() const { return Rings(rings_.begin() + 1, rings_.end()); }

  // Even-odd test over the edges the indexed rightward ray meets; the same crossing rule as
  // core::point_in_ring, applied per ring, so results match it exactly.
  bool inside(Point p) const {
    if (!(p.x >= box_[0] && p.x <= box_[2] && p.y >= box_[1] && p.y <= box_[3])) return false;
    std::vector<bool>& odd = parity_;
    odd.assign(rings_.size(), false);
    const BBox ray(BPoint(p.x, p.y), BPoint(std::max(p.x, box_[2]), p.y));
    for (auto it = tree_.qbegin(bgi::intersects(ray)); it != tree_.qend(); ++it) {
      const auto [k, e] = it->second;
      const Ring& r = rings_[k];
      const Point a = r[e], b = r[(e + 1) % r.size()];
      if ((a.y > p.y) != (b.y > p.y) && a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x) > p.x)
        odd[k] = !odd[k];
    }
    if (!odd[0]) return false;
    for (std::size_t k = 1; k < odd.size(); ++k)
      if (odd[k]) return false;
    return true;
  }

  Loc nearest(Point p) const {
    Loc best;
    double bd = INFINITY;
    for (auto it = tree_.qbegin(bgi::nearest(BPoint(p.x, p.y), 4)); it != tree_.qend(); ++it) {
      const auto [k, e] = it->second;
      const Ring& r = rings_[k];
      const Point a = r[e], ab = r[(e + 1) % r.size()] - a;
      const double l2 = core::dot(ab, ab);
      const double t = l2 > 0 ? std::clamp(core::dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
      const Point q = a + ab * t;
      const double d = core::distance(p, q);
      if (d < bd) {
        bd = d;
        best = {q, cum_[k][e] + t * std::sqrt(l2), k};
      }
    }
    return best;
  }

  // Crossings of segment a-b with every ring, by distance along the segment.
  std::vector<std::pair<double, Loc>> crossings(Point a, Point b) const {
    std::vector<std::pair<double, Loc>> xs;
    const Point ab = b - a;
    const BBox q(BPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                 BPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
    for (auto it = tree_.qbegin(bgi::intersects(q)); it != tree_.qend(); ++it) {
      const auto [k, e] = it->second;
      const Ring& r = rings_[k];
      const Point c = r[e], cd = r[(e + 1) % r.size()] - c;
      const double den = core::cross(ab, cd);
      if (std::abs(den) < 1e-15) continue;
      const double t = core::cross(c - a, cd) / den, u = core::cross(c - a, ab) / den;
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      xs.push_back({t, {a + ab * t, cum_[k][e] + u * core::length(cd), k}});
    }
    std::sort(xs.begin(), xs.end(), [](auto& x, auto& y) { return x.first < y.first; });
    return xs;
  }

  // Along the shared ring the shorter way; between rings through the region, round any ring
  // in the way.
  void travel(const Loc& a, const Loc& b, Polyline& out, const HoleRouter& router) const {
    if (a.ring != b.ring) {
      for (Point p : router.route({a.p, b.p})) detail::push_distinct(out, p);
      return;
    }
    const Ring& r = rings_[a.ring];
    const auto& cum = cum_[a.ring];
    const double P = cum.back();
    if (P <= 1e-9) return;
    const double f = std::fmod(b.s - a.s + 2 * P, P);
    std::vector<std::pair<double, std::size_t>> vs;
    const bool fwd = f <= P - f;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const double d =
          fwd ? std::fmod(cum[i] - a.s + 2 * P, P) : std::fmod(a.s - cum[i] + 2 * P, P);
      if (d > 1e-12 && d < (fwd ? f : P - f)) vs.push_back({d, i});
    }
    std::sort(vs.begin(), vs.end());
    for (auto& [d, i] : vs) detail::push_distinct(out, r[i]);
  }

 private:
  std::vector<Ring> rings_;
  std::vector<std::vector<double>> cum_;
  bgi::rtree<EdgeValue, bgi::rstar<16>> tree_;
  std::array<double, 4> box_{};  // of the outer ring
  mutable std::vector<bool> parity_;
};

// The parts of a line inside the region, each with the boundary locations where it starts and
// ends. A segment between two inside points that passes over a hole is cut there; one between
// two outside points that crosses the region gives a run of its own when `through_runs`.
inline std::vector<Run> clip_to_region(const Region& reg, const Polyline& line,
                                       bool through_runs = true) {
  std::vector<Run> runs;
  bool open = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const Point p = line[k];
    const bool in = reg.inside(p);
    if (k == 0) {
      if (in) {
        runs.push_back({reg.nearest(p), {}, {p}});
        open = true;
      }
      continue;
    }
    const Point prev = line[k - 1];
    const auto xs = reg.crossings(prev, p);
    if (open) {
      if (in && xs.size() < 2) {
        runs.back().pts.push_back(p);
      } else {
        const Loc end = xs.empty() ? reg.nearest((prev + p) * 0.5) : xs.front().second;
        detail::push_distinct(runs.back().pts, end.p);
        runs.back().end = end;
        open = false;
        if (in) {
          const Loc st = xs.empty() ? end : xs.back().second;
          runs.push_back({st, {}, {st.p, p}});
          open = true;
        }
      }
    } else if (in) {
      const Loc st = xs.empty() ? reg.nearest((prev + p) * 0.5) : xs.back().second;
      runs.push_back({st, {}, {st.p, p}});
      open = true;
    } else if (through_runs && xs.size() >= 2) {
      // Outside at both ends but through the region on the way.
      runs.push_back({xs.front().second, xs[1].second, {xs.front().second.p, xs[1].second.p}});
    }
  }
  if (open) {
    runs.back().end = reg.nearest(line.back());
    detail::push_distinct(runs.back().pts, runs.back().end.p);
  }
  return runs;
}

}  // namespace fennorbeck::stitch::fill::region_detail
