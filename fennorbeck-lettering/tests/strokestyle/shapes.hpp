// Block letters in normalised units (about 150 across), outlines resampled at spacing 1 the way
// the glyph digitizing passes them: outer rings counter-clockwise, holes clockwise.
#pragma once

#include <cmath>
#include <numbers>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering::testing {

inline Ring rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline Ring circle(Point c, double r, int n, bool ccw = true) {
  Ring out;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * std::numbers::pi * k / n * (ccw ? 1 : -1);
    out.push_back(c + Point{std::cos(a), std::sin(a)} * r);
  }
  return out;
}

// Union of the pieces, every ring resampled at spacing 1 and oriented.
inline Rings letter(const Rings& pieces) {
  Rings merged = clean_ring_list(pieces);
  Rings out;
  for (Ring r : merged) {
    Ring res = core::resample_polyline_uniform(r, 1.0, true);
    if (res.size() > 1 && res.front() == res.back()) res.pop_back();
    if (res.size() >= 8) out.push_back(std::move(res));
  }
  return out;
}

inline Rings letter_I() { return letter({rect(60, 0, 90, 150)}); }
inline Rings letter_T() { return letter({rect(0, 120, 150, 150), rect(60, 0, 90, 125)}); }
inline Rings letter_H() {
  return letter({rect(0, 0, 30, 150), rect(120, 0, 150, 150), rect(25, 60, 125, 90)});
}
inline Rings letter_X() {
  auto bar = [](Point a, Point b, double w) {
    const Point d = unit_vector(b - a) * w;
    const Point n{-d.y, d.x};
    return Ring{a - n, b - n, b + n, a + n};
  };
  // Not symmetric, so that no stroke order or direction rests on an exact tie.
  return letter({bar({10, 0}, {140, 150}, 15), bar({137, 3}, {14, 148}, 12)});
}
inline Rings letter_O() {
  Rings r{circle({75, 75}, 75, 240), circle({75, 75}, 45, 180, false)};
  Rings out;
  for (Ring x : r) {
    Ring res = core::resample_polyline_uniform(x, 1.0, true);
    if (res.size() > 1 && res.front() == res.back()) res.pop_back();
    out.push_back(std::move(res));
  }
  return out;
}

}  // namespace fennorbeck::lettering::testing
