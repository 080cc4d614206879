// Coverage of strokes and the regions the line-stroke steps share.
#pragma once

#include <optional>

#include "fennorbeck/digitize/growth.hpp"
#include "fennorbeck/digitize/stitch_types.hpp"

namespace fennorbeck::digitize {

// The area a stroke is taken to cover (rails widened by 0.1 mm; a running line as a band of
// max(width, 0.6) + 0.2 mm); empty for fill strokes and degenerate ones.
core::Rings coverage_rings(const StitchStroke& stroke);
// Union of the strokes' coverage; none when the overlay refuses.
std::optional<PolygonSet> coverage_union(const std::vector<StitchStroke>& strokes);
// A piece (outer ring, holes) as a polygon set.
PolygonSet piece_region(const std::vector<PointList>& piece);
StitchStroke fill_stroke(const core::Polygon& polygon);

}  // namespace fennorbeck::digitize
