#include "fennorbeck/stitch/generators/clean_fill.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <queue>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Ring;
using core::Rings;

namespace {

bool all_finite(const core::Polygon& p) {
  for (Point q : p.exterior)
    if (!core::is_finite(q)) return false;
  for (const Ring& h : p.holes)
    for (Point q : h)
      if (!core::is_finite(q)) return false;
  return true;
}

Ring closed(Ring r) {
  if (!r.empty() && r.front() != r.back()) r.push_back(r.front());
  return r;
}

// Rings oriented so that the inside lies to the left of every edge.
Rings oriented_rings(const core::Polygon& polygon) {
  Rings rings;
  Ring ext = core::open_ring(polygon.exterior);
  if (ext.size() < 3) return rings;
  if (core::ring_signed_area(ext) < 0) std::reverse(ext.begin(), ext.end());
  rings.push_back(ext);
  for (const Ring& h : polygon.holes) {
    Ring r = core::open_ring(h);
    if (r.size() < 3) continue;
    if (core::ring_signed_area(r) > 0) std::reverse(r.begin(), r.end());
    rings.push_back(r);
  }
  return rings;
}

Ring disc(Point c, double r) {
  Ring out;
  for (int k = 0; k < 16; ++k) {
    double a = k * 2 * std::numbers::pi / 16;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// The part of a corner disc (the same 16-gon) that spans the corner's normal cone: the corner,
// the end of the first swept edge, the disc vertices strictly inside the cone and the start of
// the next swept edge. Its sides run along the quads' sides, which the overlay merges exactly,
// instead of crossing them at points it would have to split and round. A point of the shape
// within `d` of the boundary is nearest to either the inside of an edge (its swept quad holds
// it) or a concave corner (that corner's cone holds it), so the rest of the disc removes nothing
// more, bar slivers under the 16-gon's sag; a full disc overlaps both quads and multiplies the
// crossings the overlay has to split.
Ring corner_fan(Point b, Point n1, Point n2, double d) {
  constexpr double kStep = 2 * std::numbers::pi / 16;
  const double tau = 2 * std::numbers::pi;
  const double a1 = std::atan2(n1.y, n1.x);
  const double dir = core::cross(n1, n2) >= 0 ? 1.0 : -1.0;  // which way n1 turns to n2
  auto from_n1 = [&](double ang) { return std::fmod(dir * (ang - a1) + 3 * tau, tau); };
  double span = from_n1(std::atan2(n2.y, n2.x));
  if (span > std::numbers::pi) span = 0;  // rounding of an almost straight corner
  const Ring round = disc(b, d);
  // Disc vertices within a hair of either end would only add a sliver edge next to it.
  constexpr double kEndGap = 1e-9;
  std::vector<std::pair<double, Point>> fan;
  for (int k = 0; k < 16; ++k) {
    const double t = from_n1(k * kStep);
    if (t > kEndGap && t < span - kEndGap) fan.push_back({t, round[static_cast<std::size_t>(k)]});
  }
  std::sort(fan.begin(), fan.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  Ring out{b, b + n1};
  for (auto& [t, p] : fan) out.push_back(p);
  out.push_back(b + n2);
  return out;
}

// Swept edges on the inside (sign +1) or outside (sign -1) and discs at the corners that turn
// away from that side. With `fans`, corners get only the fan of their disc that the swept edges
// leave open.
Rings sweep_shapes(const Rings& rings, double d, double sign, bool fans = false) {
  Rings shapes;
  for (const Ring& r : rings) {
    const std::size_t n = r.size();
    for (std::size_t i = 0; i < n; ++i) {
      Point a = r[i], b = r[(i + 1) % n];
      Point ab = b - a;
      double len = core::length(ab);
      if (len < 1e-9) continue;
      Point nrm = Point{-ab.y, ab.x} * (sign * d / len);
      Ring q{a, b, b + nrm, a + nrm};
      if (core::ring_signed_area(q) < 0) std::reverse(q.begin(), q.end());
      shapes.push_back(q);
      Point c = r[(i + 2) % n];
      double turn = core::cross(b - a, c - b);
      if (sign * turn < 0) {
        if (!fans) {
          shapes.push_back(disc(b, d));
          continue;
        }
        Point bc = c - b;
        double lc = core::length(bc);
        if (lc < 1e-9) {
          shapes.push_back(disc(b, d));
          continue;
        }
        Ring w = corner_fan(b, nrm, Point{-bc.y, bc.x} * (sign * d / lc), d);
        if (w.size() >= 3) {
          if (core::ring_signed_area(w) < 0) std::reverse(w.begin(), w.end());
          shapes.push_back(std::move(w));
        }
      }
    }
  }
  return shapes;
}

double line_distance(Point p, Point a, Point b) {
  Point ab = b - a;
  double l = core::length(ab);
  if (l < 1e-12) return core::distance(p, a);
  return std::abs(core::cross(ab, p - a)) / l;
}

// Douglas-Peucker on an open chain, iteratively.
std::vector<Point> douglas_peucker(const std::vector<Point>& pts, double tol) {
  if (pts.size() < 3) return pts;
  std::vector<char> keep(pts.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, pts.size() - 1}};
  while (!stack.empty()) {
    auto [i, j] = stack.back();
    stack.pop_back();
    double best = -1;
    std::size_t idx = i;
    for (std::size_t k = i + 1; k < j; ++k) {
      double dd = line_distance(pts[k], pts[i], pts[j]);
      if (dd > best) {
        best = dd;
        idx = k;
      }
    }
    if (best > tol) {
      keep[idx] = 1;
      stack.push_back({i, idx});
      stack.push_back({idx, j});
    }
  }
  std::vector<Point> out;
  for (std::size_t k = 0; k < pts.size(); ++k)
    if (keep[k]) out.push_back(pts[k]);
  return out;
}

Ring clean_ring(const Ring& ring) {
  Ring r = core::open_ring(ring);
  // Points in line with their neighbours, dropped lowest position first and rechecked only when
  // a neighbour goes: the order of the survivors never changes, so a min-heap of positions
  // reproduces a restart-from-the-front scan without its quadratic cost.
  if (r.size() >= 3) {
    const std::size_t n = r.size();
    std::vector<std::size_t> prev(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
      prev[i] = (i + n - 1) % n;
      next[i] = (i + 1) % n;
    }
    std::vector<char> alive(n, 1);
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> todo;
    for (std::size_t i = 0; i < n; ++i) todo.push(i);
    std::size_t count = n;
    while (!todo.empty() && count >= 3) {
      const std::size_t i = todo.top();
      todo.pop();
      if (!alive[i]) continue;
      Point a = r[prev[i]], b = r[i], c = r[next[i]];
      if (std::abs(core::cross(b - a, c - b)) <=
          1e-12 * (core::length(b - a) + core::length(c - b))) {
        alive[i] = 0;
        --count;
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        todo.push(prev[i]);
        todo.push(next[i]);
      }
    }
    Ring kept;
    kept.reserve(count);
    for (std::size_t i = 0; i < n; ++i)
      if (alive[i]) kept.push_back(r[i]);
    r = std::move(kept);
  }
  if (r.size() < 4) return r;
  // Split at the point farthest from the first so that both halves are open chains.
  std::size_t far = 0;
  double fd = -1;
  for (std::size_t i = 1; i < r.size(); ++i) {
    double dd = core::distance(r[0], r[i]);
    if (dd > fd) {
      fd = dd;
      far = i;
    }
  }
  std::vector<Point> h1(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(far) + 1);
  std::vector<Point> h2(r.begin() + static_cast<std::ptrdiff_t>(far), r.end());
  h2.push_back(r[0]);
  h1 = douglas_peucker(h1, 0.3);
  h2 = douglas_peucker(h2, 0.3);
  Ring out(h1.begin(), h1.end());
  out.insert(out.end(), h2.begin() + 1, h2.end() - 1);
  return out;
}

std::vector<core::Polygon> cleaned(const std::vector<core::Polygon>& pieces) {
  std::vector<core::Polygon> out;
  for (const core::Polygon& p : pieces) {
    Ring ext = clean_ring(p.exterior);
    if (ext.size() < 3 || std::abs(core::ring_signed_area(ext)) < 1.0) continue;
    core::Polygon q;
    q.exterior = closed(ext);
    for (const Ring& h : p.holes) {
      Ring r = clean_ring(h);
      if (r.size() < 3) continue;
      q.holes.push_back(closed(r));
    }
    out.push_back(std::move(q));
  }
  return out;
}

}  // namespace

std::vector<core::Polygon> clean_fill_polygon(const core::Polygon& polygon, double d) {
  if (!std::isfinite(d) || polygon.exterior.size() < 3) return {};
  if (d <= 1e-9) {
    if (!all_finite(polygon)) return {};
    return {polygon};
  }
  Rings rings = oriented_rings(polygon);
  if (rings.empty()) return {};
  Rings shapes = sweep_shapes(rings, d, +1.0, true);
  core::OverlayOptions opt;
  opt.subject_fill = core::FillRule::EvenOdd;
  opt.clip_fill = core::FillRule::NonZero;
  return cleaned(core::overlay_rings(rings, shapes, core::BoolOp::Difference, opt));
}

std::vector<core::Polygon> grow_fill_polygon(const core::Polygon& polygon, double d) {
  if (!std::isfinite(d) || polygon.exterior.size() < 3) return {};
  Rings rings = oriented_rings(polygon);
  if (rings.empty()) return {};
  if (d <= 1e-9) return {polygon};
  core::OverlayOptions opt;
  opt.subject_fill = core::FillRule::EvenOdd;
  opt.clip_fill = core::FillRule::NonZero;
  Rings sweeps = sweep_shapes(rings, d, -1.0);
  return cleaned(core::overlay_rings(rings, sweeps, core::BoolOp::Union, opt));
}

}  // namespace fennorbeck::stitch
