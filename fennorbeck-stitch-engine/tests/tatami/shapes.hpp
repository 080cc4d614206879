// Test shapes (millimetres) and geometric checks of stitch output.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::stitch::testing {

using core::Point;
using core::Polyline;
using core::Ring;
using core::Rings;

// An outline with holes. The builders below leave the rings open, without repeating the first
// point, and the checks join the last point to the first themselves.
struct Shape {
  std::string name;
  Ring exterior;  // millimetres
  Rings holes;
};

inline Ring rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The cw flag reverses the direction of the points, which the shape set uses for holes. The
// even-odd test gives the same answer for both directions.
inline Ring circle(Point c, double r, int n = 96, bool cw = false) {
  Ring out;
  for (int k = 0; k < n; ++k) {
    double a = 2 * std::numbers::pi * k / n * (cw ? -1 : 1);
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// Alternates between r0 at even and r1 at odd steps, so the ring has twice as many vertices as
// points, starting with an r0 vertex at -90 degrees.
inline Ring star(Point c, double r0, double r1, int points) {
  Ring out;
  for (int k = 0; k < 2 * points; ++k) {
    double r = k % 2 ? r1 : r0;
    double a = std::numbers::pi * k / points - std::numbers::pi / 2;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

inline std::vector<Shape> shape_set() {
  std::vector<Shape> s;
  s.push_back({"square", rect(0, 0, 30, 30), {}});
  s.push_back({"circle", circle({0, 0}, 15), {}});
  s.push_back({"annulus", circle({0, 0}, 15), {circle({0, 0}, 7, 64, true)}});
  s.push_back(
      {"c_shape", {{0, 0}, {30, 0}, {30, 8}, {8, 8}, {8, 22}, {30, 22}, {30, 30}, {0, 30}}, {}});
  // Comb: a spine with five narrow teeth (1.5 mm wide, 2 mm gaps).
  Ring comb{{0, 0}, {20, 0}, {20, 4}};
  // The teeth are added from right to left, because the outline arrives from the right end of the
  // spine. The first spans x 15.5 to 17 and the last 1.5 to 3.
  for (int t = 4; t >= 0; --t) {
    double x = 1.5 + t * 3.5;
    comb.push_back({x + 1.5, 4});
    comb.push_back({x + 1.5, 20});
    comb.push_back({x, 20});
    comb.push_back({x, 4});
  }
  comb.push_back({0, 4});
  s.push_back({"comb", comb, {}});
  Shape st{"star_5_holes", star({0, 0}, 30, 14, 5), {}};
  for (int k = 0; k < 5; ++k) {
    // The same angles as the r0 tips of the star, so each hole sits inside one arm, 20 mm from the
    // centre.
    double a = 2 * std::numbers::pi * k / 5 - std::numbers::pi / 2;
    st.holes.push_back(circle({20 * std::cos(a), 20 * std::sin(a)}, 2.0, 24, true));
  }
  s.push_back(st);
  return s;
}

inline Ring tenths(const Ring& r) {
  Ring o;
  for (Point p : r) o.push_back(p * 10.0);
  return o;
}
inline Rings tenths(const Rings& rs) {
  Rings o;
  for (const Ring& r : rs) o.push_back(tenths(r));
  return o;
}

// Needle points of StitchVertices (all vertices, the leading jump included).
inline Polyline needles(const std::vector<double>& v) {
  Polyline p;
  // Reads x and y of each triple and drops the third number; an incomplete triple at the end is
  // ignored.
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) p.push_back({v[i], v[i + 1]});
  return p;
}

// Casts a ray towards larger x and flips the state at each edge it crosses, so a point inside a
// hole is flipped twice and counts as outside.
inline bool inside_even_odd(const Shape& s, Point p) {
  bool in = false;
  auto ring = [&](const Ring& r) {
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
      // The strict comparison on both ends counts a vertex on the ray for just one of its edges.
      // It also skips horizontal edges, which would otherwise divide by zero below.
      if ((r[i].y > p.y) != (r[j].y > p.y) &&
          p.x < (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y) + r[i].x)
        in = !in;
    }
  };
  ring(s.exterior);
  for (const Ring& h : s.holes) ring(h);
  return in;
}

inline double boundary_distance(const Shape& s, Point p) {
  double best = 1e300;
  auto ring = [&](const Ring& r) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      Point a = r[i], b = r[(i + 1) % r.size()], ab = b - a;
      // Clamping keeps the nearest point on the edge rather than on its extended line. The tiny
      // lower limit turns a zero-length edge into t = 0 instead of 0 / 0.
      double t = std::clamp(core::dot(p - a, ab) / std::max(core::dot(ab, ab), 1e-300), 0.0, 1.0);
      best = std::min(best, core::distance(p, a + ab * t));
    }
  };
  ring(s.exterior);
  for (const Ring& h : s.holes) ring(h);
  return best;
}

// Inside the shape grown by `tol`.
inline bool inside_grown(const Shape& s, Point p, double tol) {
  return inside_even_odd(s, p) || boundary_distance(s, p) <= tol;
}

// First segment (index into the needle list) with a sample outside the grown shape, or -1.
inline long first_segment_outside(const Shape& s, const Polyline& pts, double tol,
                                  double step = 0.05) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    Point a = pts[i - 1], b = pts[i];
    // At least one step, so a zero-length segment is still tested. A 1 mm segment at the default
    // step is split into 20 parts and sampled at 21 points, both ends included.
    int n = std::max(1, static_cast<int>(std::ceil(core::distance(a, b) / step)));
    for (int k = 0; k <= n; ++k)
      if (!inside_grown(s, a + (b - a) * (static_cast<double>(k) / n), tol))
        return static_cast<long>(i);
  }
  return -1;
}

}  // namespace fennorbeck::stitch::testing
