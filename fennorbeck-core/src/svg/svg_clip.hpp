// Clipping of imported results by clip regions, and the overlap pass over a finished import.
#pragma once

#include <vector>

#include "fennorbeck/core/svg_import.hpp"
#include "svg/contour_sampling.hpp"

namespace fennorbeck::core::svg {

// One filled area of a clip path, in millimetres.
struct ClipRegion {
  Rings rings;  // flattened; outer counter-clockwise, holes clockwise, no repeated closing point
  Ring sampled;  // the outer contour's fixed sampling, for the "wholly inside" test
  Box box;
  bool convex = false;
  bool rect = false;  // an axis-aligned rectangle
};

ClipRegion make_clip_region(Ring outer, Rings holes);
ClipRegion make_clip_region_from_result(const SvgPathResult& r);

// Cuts paths[start..] to the union of the regions: results wholly inside one region stay as
// they are, the others are replaced by their pieces inside (stroke outlines cut alike), and
// results outside every region disappear.
void apply_clip(std::vector<SvgPathResult>& paths, size_t start,
                const std::vector<ClipRegion>& regions);

// Overlap resolution over a finished import (filled shapes lose what later ones cover).
std::vector<SvgPathResult> resolve_imported_overlaps(const std::vector<SvgPathResult>& paths);

}  // namespace fennorbeck::core::svg
