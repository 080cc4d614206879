// Polyline helpers shared by the running, satin and column generators (tenths of a millimetre).
#pragma once

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::stitch::detail {

using core::Point;
using core::Polyline;

// Largest number of needle points one generator call may produce; guards against lines that
// are astronomically long compared with their stitch length.
inline constexpr std::size_t kMaxOutputPoints = 2'000'000;

std::vector<double> cumulative_lengths(const Polyline& pts);

// Point at arc `d` given cumulative lengths; clamped to the ends. `seg` receives the segment.
Point point_at_arc(const Polyline& pts, const std::vector<double>& cum, double d,
                   std::size_t* seg = nullptr);

// Unit direction of the segment holding arc `d` (zero-length segments skipped).
Point direction_at_arc(const Polyline& pts, const std::vector<double>& cum, double d);

// The stretch of the line between arcs a and b (reversed when b < a), with the indices of the
// original vertices strictly inside it mapped to their positions in the stretch.
Polyline sub_polyline(const Polyline& pts, const std::vector<double>& cum, double a, double b,
                      const std::set<std::uint32_t>* anchors = nullptr,
                      std::set<std::uint32_t>* subAnchors = nullptr);

// Arc position of the point of the line nearest to `p`.
double nearest_arc(const Polyline& pts, const std::vector<double>& cum, Point p);

// Points every `step` from a to b, ending exactly at b (a included).
Polyline straight_run(Point a, Point b, double step);

inline void push_distinct(Polyline& out, Point p, double eps = 1e-9) {
  if (out.empty() || core::distance(out.back(), p) > eps) out.push_back(p);
}

void append_distinct(Polyline& out, const Polyline& more, double eps = 1e-9);

void check_output_size(std::size_t n);

}  // namespace fennorbeck::stitch::detail
