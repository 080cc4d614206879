// Shapes and invariant checks shared by the fill tests (shapes in tenths of a millimetre,
// stitches in millimetres).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fennorbeck/stitch/generators/fill_dispatch.hpp"

namespace fills_test {

using fennorbeck::core::Point;
using fennorbeck::core::Ring;
using fennorbeck::stitch::FillShape;

inline Ring rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
inline Ring circle(Point c, double r, int n, bool clockwise = false) {
  Ring out;
  for (int i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * i / n * (clockwise ? -1 : 1);
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}
inline FillShape square20() { return {rect(0, 0, 200, 200), {}}; }
inline FillShape annulus() { return {circle({0, 0}, 150, 96), {circle({0, 0}, 50, 48, true)}}; }
inline FillShape c_shape() {
  return {{{0, 0}, {200, 0}, {200, 50}, {60, 50}, {60, 150}, {200, 150}, {200, 200}, {0, 200}}, {}};
}
inline FillShape star_with_holes() {
  Ring star;
  for (int i = 0; i < 10; ++i) {
    double a = std::numbers::pi * i / 5 + std::numbers::pi / 2;
    double r = i % 2 ? 120 : 300;
    star.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return {star, {circle({0, 0}, 40, 32, true), circle({0, 180}, 20, 24, true)}};
}
// A wobbly traced outline of about 200 mm across with `n` vertices and two holes.
inline FillShape traced(int n = 2000) {
  Ring out;
  for (int i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * i / n;
    double r = 1000 + 60 * std::sin(7 * a) + 25 * std::cos(23 * a);
    out.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return {out, {circle({300, 0}, 120, 64, true), circle({-350, 200}, 80, 48, true)}};
}

inline bool in_ring(Point p, const Ring& r) {
  bool in = false;
  for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
    if ((r[i].y > p.y) != (r[j].y > p.y) &&
        p.x < (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y) + r[i].x)
      in = !in;
  return in;
}
inline double seg_dist(Point p, Point a, Point b) {
  Point ab = b - a;
  double l2 = fennorbeck::core::dot(ab, ab);
  double t = l2 > 0 ? std::clamp(fennorbeck::core::dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
  return fennorbeck::core::distance(p, a + ab * t);
}
inline double ring_dist(Point p, const Ring& r) {
  double d = INFINITY;
  for (std::size_t i = 0; i < r.size(); ++i)
    d = std::min(d, seg_dist(p, r[i], r[(i + 1) % r.size()]));
  return d;
}
inline bool crosses(Point a, Point b, Point c, Point d) {
  auto o = [](Point p, Point q, Point r) { return fennorbeck::core::cross(q - p, r - p); };
  double d1 = o(c, d, a), d2 = o(c, d, b), d3 = o(a, b, c), d4 = o(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}
// A hole shrunk by `by` (tenths) along its vertex normals; fine for the convex test holes.
inline Ring shrink_convex(const Ring& hole, double by) {
  Point c{0, 0};
  for (Point p : hole) c += p;
  c = c / static_cast<double>(hole.size());
  Ring out;
  for (Point p : hole) {
    Point v = p - c;
    double l = fennorbeck::core::length(v);
    out.push_back(c + v * ((l - by) / l));
  }
  return out;
}

inline std::vector<Point> needle_points(const std::vector<double>& v) {
  std::vector<Point> out;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) out.push_back({v[i] * 10, v[i + 1] * 10});
  return out;
}

// Every needle point inside the shape grown by `grow` (tenths) and no stitch entering a hole
// shrunk by `holeSlack` (0.01 mm by default; lines that follow a curved hole boundary cut its
// chords by up to the running tolerance). Holes must be convex. Returns a description of the first
// fault, empty when none.
inline std::string check_inside(const FillShape& s, const std::vector<double>& v, double grow = 1.0,
                                double holeSlack = 0.1) {
  auto pts = needle_points(v);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    Point p = pts[i];
    if (!in_ring(p, s.exterior) && ring_dist(p, s.exterior) > grow)
      return "point " + std::to_string(i) + " outside the outline";
    for (const Ring& h : s.holes)
      if (in_ring(p, h) && ring_dist(p, h) > 0.1)
        return "point " + std::to_string(i) + " in a hole";
  }
  for (const Ring& h : s.holes) {
    Ring small = shrink_convex(h, holeSlack);
    for (std::size_t i = 1; i < pts.size(); ++i)
      for (std::size_t k = 0; k < small.size(); ++k)
        if (crosses(pts[i - 1], pts[i], small[k], small[(k + 1) % small.size()]))
          return "stitch " + std::to_string(i) + " crosses a hole";
  }
  return {};
}

// Fraction of lattice points (step `step`, tenths) lying inside the shape at least `margin`
// from its boundary that have a stitch within `reach`.
inline double coverage(const FillShape& s, const std::vector<double>& v, double step, double margin,
                       double reach) {
  auto pts = needle_points(v);
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (Point p : s.exterior) {
    lx = std::min(lx, p.x);
    hx = std::max(hx, p.x);
    ly = std::min(ly, p.y);
    hy = std::max(hy, p.y);
  }
  int total = 0, hit = 0;
  for (double x = lx; x <= hx; x += step)
    for (double y = ly; y <= hy; y += step) {
      Point p{x, y};
      if (!in_ring(p, s.exterior) || ring_dist(p, s.exterior) < margin) continue;
      bool bad = false;
      for (const Ring& h : s.holes) bad = bad || in_ring(p, h) || ring_dist(p, h) < margin;
      if (bad) continue;
      ++total;
      for (std::size_t i = 1; i < pts.size(); ++i)
        if (seg_dist(p, pts[i - 1], pts[i]) <= reach) {
          ++hit;
          break;
        }
    }
  return total ? double(hit) / total : 1.0;
}

template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace fills_test
