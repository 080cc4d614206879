// Boolean operations on compound paths (every operand read with the even-odd rule) and the
// weld that cleans their results.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

struct BooleanOpResult {
  std::vector<CompoundPath> resultShapes;
  // Present only for the symmetric difference: A minus B, and B minus A.
  std::optional<std::vector<CompoundPath>> resultAShapes;
  std::optional<std::vector<CompoundPath>> resultBShapes;
};

// "union", "difference" (A minus B), "intersection", "symmetricDifference"; anything else
// throws GeometryError("Unknown boolean op: ...").
BooleanOpResult boolean_op_compound_paths(const CompoundPath& a, const CompoundPath& b,
                                          const std::string& operation);

// Folds the shapes left to right with "union" or "intersection", then welds the result.
std::vector<CompoundPath> boolean_op_many_core(const std::vector<CompoundPath>& shapes,
                                               const std::string& operation, double weld_mm);

// One shape turned into its even-odd filled regions.
std::vector<CompoundPath> simplify_shape_even_odd(const CompoundPath& shape);

// One overlay run with even-odd fill on both operands.
std::vector<Polygon> clean_regions_even_odd(const Polygon& a, const Polygon& b, BoolOp op);

// The even-odd regions of every closed contour of a shape.
std::vector<Polygon> shape_even_odd_regions(const CompoundPath& shape);

// The weld: simplification, sliver and spike removal, pinch splitting.
std::vector<Polygon> simplify_and_merge_shapes(const std::vector<Polygon>& polygons,
                                               double weld_mm);

bool ring_is_sliver(const Ring& ring, double min_width, double min_area);

// Removes narrow spikes (returns a closed ring; rings under 4 points come back unchanged).
Ring remove_spikes(const Ring& ring, double width_mm);

// Topology-preserving Visvalingam–Whyatt simplification of the rings of one polygon: a vertex
// whose triangle area is below the threshold is removed unless that would make an edge cross
// another edge of the same polygon. Rings are closed (first point repeated) and keep at least
// three distinct points.
Rings simplify_vw_preserve(const Rings& rings, double area_threshold);

}  // namespace fennorbeck::core
