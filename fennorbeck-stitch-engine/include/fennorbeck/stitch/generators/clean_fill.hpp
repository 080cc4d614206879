// Inward offset of a polygon with holes, cleaned for filling: the shape minus every boundary
// edge swept inwards and a disc at every concave corner.
#pragma once

#include <vector>

#include "fennorbeck/core/overlay.hpp"

namespace fennorbeck::stitch {

// `d` in tenths of a millimetre. Rings may be open or closed; results have closed rings (first
// point repeated). An empty list when nothing remains.
std::vector<core::Polygon> clean_fill_polygon(const core::Polygon& polygon, double d);

// The region grown outwards by `d` (> 0): the shape united with every edge swept outwards and
// a disc at every convex corner. Same units and ring conventions as clean_fill_polygon.
std::vector<core::Polygon> grow_fill_polygon(const core::Polygon& polygon, double d);

}  // namespace fennorbeck::stitch
