// Orientation and containment predicates shared by the overlay, the offsets and the fills.
// The integer forms are exact for coordinates within +/- kOverlayCoordinateLimit: differences
// fit in 31 bits and products in 62, so 64-bit arithmetic suffices where it matters most
// (WebAssembly has no 128-bit multiply).
#pragma once

#include <algorithm>
#include <cstdint>

#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

inline int sign_of(__int128 v) { return (v > 0) - (v < 0); }
inline int sign_of(int64_t v) { return (v > 0) - (v < 0); }
inline int sign_of(double v) { return (v > 0) - (v < 0); }

// (a - o) x (b - o): positive when o, a, b turn counter-clockwise.
inline int64_t orient2(IPoint o, IPoint a, IPoint b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Sign of (a - o) x (b - o) in doubles (not exact; for tests in millimetres).
inline int orientation(Point o, Point a, Point b) { return sign_of(cross(a - o, b - o)); }

// n / d rounded to nearest, halves away from zero; d != 0.
inline int64_t round_div(__int128 n, __int128 d) {
  if (d < 0) n = -n, d = -d;
  __int128 q = n / d, r = n % d;
  if (r < 0) r = -r;
  if (2 * r >= d) q += (n < 0) ? -1 : 1;
  return static_cast<int64_t>(q);
}

// Given p collinear with a-b: whether it lies on the segment and is neither end.
inline bool strictly_inside_collinear(IPoint a, IPoint b, IPoint p) {
  if (p == a || p == b) return false;
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Angular order of direction vectors, counter-clockwise from the positive x axis (exact).
inline bool angle_less(IPoint u, IPoint v) {
  auto half = [](IPoint p) { return (p.y < 0 || (p.y == 0 && p.x < 0)) ? 1 : 0; };
  const int hu = half(u), hv = half(v);
  if (hu != hv) return hu < hv;
  return u.x * v.y > u.y * v.x;
}

// Whether the segments a-b and c-d cross at a single point inside both (doubles).
inline bool segments_cross_properly(Point a, Point b, Point c, Point d) {
  return orientation(a, b, c) * orientation(a, b, d) < 0 &&
         orientation(c, d, a) * orientation(c, d, b) < 0;
}

// Whether `ring` strictly contains the point (px, py), given in doubled grid coordinates so that
// edge midpoints are exact; crossing-number test with exact products.
bool ring_contains_doubled(const IRing& ring, int64_t px, int64_t py);

}  // namespace fennorbeck::core
