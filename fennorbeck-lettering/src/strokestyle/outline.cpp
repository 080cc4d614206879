// Small ring and polyline helpers of the stroke analysis, also used by the satin readings.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering {

// Measures areas, winding, distances and intersections of rings and polylines, and flattens
// curves, with free functions that keep no state. Rings close implicitly: their loops join the
// last point to the first by a modulo, while polylines join only consecutive points. Boolean
// overlays are handed to the core library, and the polygons it returns come back as one flat ring
// list. Degenerate input mostly yields a neutral result, such as an empty list, a zero vector or
// infinity, so callers need not test for it first.
double ring_signed_area(const Ring& ring) {
  double s = 0;
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) s += core::cross(ring[i], ring[(i + 1) % n]);
  return 0.5 * s;
}

// The sum is signed, so a hole subtracts only if it runs against its outer ring: areas 10 and -3
// give 7.
double ring_list_area(const Rings& rings) {
  double s = 0;
  for (const Ring& r : rings)
    if (r.size() >= 3) s += ring_signed_area(r);
  return s;
}

namespace {

core::BoolOp core_op(RingOp op) {
  switch (op) {
    case RingOp::Intersection: return core::BoolOp::Intersection;
    case RingOp::Union: return core::BoolOp::Union;
    case RingOp::Difference: return core::BoolOp::Difference;
    case RingOp::Xor: return core::BoolOp::Xor;
  }
  // Reached only by a value outside the four enumerators.
  return core::BoolOp::Union;
}

Rings polygons_to_rings(const std::vector<core::Polygon>& polys) {
  Rings out;
  auto add = [&](const Ring& r) {
    Ring copy = r;
    // The closing duplicate goes before the size test, so a triangle stored as four points stays
    // with three, while a collapsed ring of two distinct points is dropped.
    if (copy.size() > 1 && copy.front() == copy.back()) copy.pop_back();
    if (copy.size() >= 3) out.push_back(std::move(copy));
  };
  for (const auto& p : polys) {
    add(p.exterior);
    for (const auto& h : p.holes) add(h);
  }
  return out;
}

}  // namespace

Rings overlay_ring_lists(const Rings& a, const Rings& b, RingOp op) {
  try {
    return polygons_to_rings(core::overlay_rings(a, b, core_op(op)));
  } catch (const std::exception&) {
    // Operands too complex for the overlay's bounds: no area rather than a failed analysis.
    return {};
  }
}

// A union with an empty operand under the non-zero rule merges overlapping rings of the same
// direction, where even-odd would cancel the overlap. A failed overlay gives an empty list.
Rings clean_ring_list(const Rings& rings) {
  core::OverlayOptions o;
  o.subject_fill = core::FillRule::NonZero;
  o.clip_fill = core::FillRule::NonZero;
  try {
    return polygons_to_rings(core::overlay_rings(rings, {}, core::BoolOp::Union, o));
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<double> divide_values_by(std::vector<double> values, double divisor) {
  for (double& v : values) v /= divisor;
  return values;
}

double sum_values(const std::vector<double>& values) {
  // Negative zero is the exact neutral element of addition; starting at 0.0 would turn a sum of
  // only -0.0 values into 0.0.
  double s = -0.0;
  for (double v : values) s += v;
  return s;
}

int64_t positive_mod(int64_t a, int64_t n) {
  // The remainder takes the sign of a, so -1 with n = 5 gives -1 and is lifted to 4. n must be
  // positive.
  const int64_t m = a % n;
  return m < 0 ? m + n : m;
}

int winding_number(Point p, const Rings& rings) {
  int w = 0;
  for (const Ring& r : rings) {
    const std::size_t n = r.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point a = r[i], b = r[(i + 1) % n];
      const double side = core::cross(b - a, p - a);
      // Each edge includes its lower end and excludes its upper one, so a vertex level with p is
      // not counted twice and horizontal edges never count.
      if (a.y <= p.y) {
        if (b.y > p.y && side > 0) ++w;
      } else if (b.y <= p.y && side < 0) {
        --w;
      }
    }
  }
  return w;
}

bool point_in_rings(Point p, const Rings& rings) { return winding_number(p, rings) != 0; }

double squared_segment_distance(Point p, Point a, Point b) {
  auto sq = [](Point v) { return v.x * v.x + v.y * v.y; };
  const Point d = b - a;
  const double len2 = core::dot(d, d);
  // Such a short segment is treated as the point a, which also keeps the division below away from
  // zero.
  if (len2 < 1e-9) return sq(p - a);
  const double t = std::clamp(core::dot(p - a, d) / len2, 0.0, 1.0);
  return sq(p - (a + d * t));
}

double distance_to_polylines(Point p, const std::vector<Polyline>& lines) {
  // Squared distances, one square root at the end: this runs for every chord and smoothing
  // sample against every outline segment.
  double best = std::numeric_limits<double>::infinity();
  for (const Polyline& l : lines) {
    // A lone point has no segments and would otherwise be ignored. With no points at all the
    // result stays infinite.
    if (l.size() == 1) best = std::min(best, squared_segment_distance(p, l[0], l[0]));
    for (std::size_t i = 0; i + 1 < l.size(); ++i)
      best = std::min(best, squared_segment_distance(p, l[i], l[i + 1]));
  }
  return std::sqrt(best);
}

std::optional<Point> segment_intersection(Point a, Point b, Point c, Point d) {
  const Point r = b - a, s = d - c;
  const double den = core::cross(r, s);
  // The negated comparison rejects NaN as well as parallel segments; collinear overlaps therefore
  // report no intersection.
  if (!(std::abs(den) >= 1e-12)) return std::nullopt;
  const double t = core::cross(c - a, s) / den;
  const double u = core::cross(c - a, r) / den;
  constexpr double lo = -1e-12, hi = 1.000000000001;
  if (t < lo || t > hi || u < lo || u > hi) return std::nullopt;
  return a + r * t;
}

// Each round doubles the point count, since both ends are kept and every segment gives two points:
// 3 points become 6, then 12.
Polyline corner_cutting(const Polyline& points, int rounds) {
  Polyline cur = points;
  for (int k = 0; k < rounds && cur.size() > 2; ++k) {
    Polyline next;
    next.reserve(cur.size() * 2);
    next.push_back(cur.front());
    for (std::size_t i = 0; i + 1 < cur.size(); ++i) {
      next.push_back(cur[i] * 0.75 + cur[i + 1] * 0.25);
      next.push_back(cur[i] * 0.25 + cur[i + 1] * 0.75);
    }
    next.push_back(cur.back());
    cur = std::move(next);
  }
  return cur;
}

Point unit_vector(Point v) {
  const double l = core::length(v);
  // Callers get a zero vector instead of a division by a vanishing or non-finite length.
  return l < 1e-12 || !std::isfinite(l) ? Point{0, 0} : v / l;
}

double signed_angle(Point a, Point b) { return std::atan2(core::cross(a, b), core::dot(a, b)); }

bool left_of(Point p, Point a, Point b) { return core::cross(b - a, p - a) > 0; }

std::pair<Point, Point> shortened_chord(Point p, Point q, double margin) {
  const double len = core::distance(p, q);
  // Two full margins would use up the chord, so each end gives a quarter: length 2 with margin 1
  // moves each end by 0.5.
  const double m = 2 * margin >= len ? 0.25 * len : margin;
  const Point u = unit_vector(q - p);
  return {p + u * m, q - u * m};
}

std::vector<std::size_t> stable_order_by(const std::vector<double>& keys, bool descending) {
  std::vector<std::size_t> idx(keys.size());
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t i, std::size_t j) {
    const double a = keys[i], b = keys[j];
    // NaN keys go last in both directions. Plain comparisons with NaN would break the strict
    // ordering that the sort requires.
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return descending ? a > b : a < b;
  });
  return idx;
}

void flatten_quadratic(Polyline& contour, Point control, Point to, int n) {
  if (contour.empty() || n <= 0) return;
  // The curve starts at the contour's last point, copied here because each push_back changes what
  // back() returns.
  const Point p0 = contour.back();
  for (int k = 1; k <= n; ++k) {
    const double t = double(k) / n, u = 1 - t;
    contour.push_back(p0 * (u * u) + control * (2 * t * u) + to * (t * t));
  }
}

void flatten_cubic(Polyline& contour, Point c1, Point c2, Point to, int n) {
  if (contour.empty() || n <= 0) return;
  const Point p0 = contour.back();
  // Starting at k = 1 avoids repeating the start point; k = n gives t = 1 and lands on the end
  // point.
  for (int k = 1; k <= n; ++k) {
    const double t = double(k) / n, u = 1 - t;
    contour.push_back(p0 * (u * u * u) + c1 * (3 * t * u * u) + c2 * (3 * t * t * u) +
                      to * (t * t * t));
  }
}

}  // namespace fennorbeck::lettering
