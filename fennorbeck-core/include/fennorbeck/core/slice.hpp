// Cutting a filled shape (even-odd) into pieces along lines, on the overlay's grid mapping: cut
// segments enter the arrangement as edges that carry no winding but separate the faces on their
// sides, and a piece is the set of filled faces joined across edges that are not cuts. A cut
// that stops inside the shape separates nothing.
#pragma once

#include <vector>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

// Pieces of the even-odd region of the rings, separated by the cut polylines (non-finite points
// skipped). Exteriors counter-clockwise, holes clockwise, rings closed (first point repeated).
std::vector<Polygon> slice_rings_even_odd(const Rings& rings, const std::vector<Polyline>& cuts);

// The shape's closed contours cut along one polyline; repeated consecutive points (within 1e-12)
// are dropped, and a line of fewer than two points cuts nothing and gives no pieces.
std::vector<CompoundPath> slice_shape_even_odd(const CompoundPath& shape, const Polyline& cut_line);

// The shape cut along every contour of `cuts` (closed ones with their closing segment), after
// bridging loose cut ends within join_mm of another cut when join_mm > 0.
std::vector<CompoundPath> slice_shape_by_paths_even_odd(const CompoundPath& shape,
                                                        const CompoundPath& cuts, double join_mm);

// Short bridges from each loose end of a path to the nearest point of any path within join_mm,
// overshooting by 0.01 mm so that the bridge crosses what it reaches. An end is not joined to
// its own path within max(1, 4 * join_mm) mm of arc from that end.
std::vector<Polyline> join_cut_ends(const std::vector<Polyline>& paths, double join_mm);

}  // namespace fennorbeck::core
