// The few length-based geometry helpers the shape reading needs, on the portable hypot: the
// core's own use std::hypot, whose last bit differs between the native and WebAssembly C
// libraries, and the reading compares such lengths between mirror-equal candidates.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/portable_math.hpp"

namespace fennorbeck::lettering::geo {

using core::Point;
using core::Polyline;
// Qualified at every call: argument lookup would otherwise also find the core's versions.
inline double distance(Point a, Point b) { return core::portable::distance(a, b); }
inline double length(Point a) { return core::portable::length(a); }

inline double point_segment_distance(Point p, Point a, Point b) {
  return core::portable::point_segment_distance(p, a, b);
}

inline std::vector<double> polyline_arc_lengths(const Polyline& points) {
  std::vector<double> out;
  out.reserve(points.size() + 1);
  double s = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i) s += geo::distance(points[i - 1], points[i]);
    out.push_back(s);
  }
  return out;
}

inline std::vector<double> ring_arc_lengths(const Polyline& points, bool closed) {
  std::vector<double> out = geo::polyline_arc_lengths(points);
  if (closed && !points.empty()) out.push_back(out.back() + geo::distance(points.back(), points[0]));
  return out;
}

// Points `spacing` apart along an open polyline, both ends kept (the spacing is adjusted to
// divide the length evenly).
inline Polyline resample_polyline_uniform(const Polyline& points, double spacing) {
  if (points.empty()) return {};
  const std::vector<double> cum = geo::polyline_arc_lengths(points);
  const double total = cum.back();
  if (!(total >= 1e-12) || !(spacing > 0)) return {points.front()};
  const double pieces = std::round(total / spacing);
  if (!(pieces <= 1e7)) return points;
  const std::size_t n = std::max<std::size_t>(1, std::size_t(pieces));
  Polyline out;
  out.reserve(n + 1);
  core::push_uniform_distances(points, cum, total, n, n + 1, out);
  return out;
}

// The unit vector along v, zero for a vanishing or non-finite one.
inline Point direction(Point v) {
  const double l = geo::length(v);
  return l < 1e-12 || !std::isfinite(l) ? Point{0, 0} : v / l;
}

}  // namespace fennorbeck::lettering::geo
