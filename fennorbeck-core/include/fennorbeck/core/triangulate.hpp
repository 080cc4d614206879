// Ear-clipping triangulation of a polygon with holes, for drawing filled regions. Never throws
// on bad geometry: self-crossing or degenerate rings give fewer (or no) triangles, and every
// loop is bounded by the number of vertices.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

// Triangles as indices into the points of all rings in order (exterior first, then the holes).
// Rings may repeat their first point at the end; non-finite points and holes of fewer than three
// points are skipped. A simple polygon with n vertices and h holes inside it gives n + 2h - 2
// triangles, counter-clockwise.
std::vector<std::array<uint32_t, 3>> ear_clip(const Ring& exterior, const Rings& holes);

// The triangles' corners as x, y pairs, six numbers per triangle. Reads the exterior as pairs
// (a trailing odd number ignored) and the holes from holes_flat by hole_lengths (points per
// hole), stopping at the first length that is not a whole number of points within the data.
std::vector<double> triangulate_region(const std::vector<double>& exterior,
                                       const std::vector<double>& holes_flat,
                                       const std::vector<double>& hole_lengths);

}  // namespace fennorbeck::core
