// The shape work the plain and gradient tatami fills share, in internal pixels: the shape's
// even-odd pieces, region adjustment, travel between regions and the conversion to
// StitchVertices.
#pragma once

#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/generators/tatami.hpp"
#include "fennorbeck/stitch/generators/tatami_geometry.hpp"

namespace fennorbeck::stitch::tatami {

// Every coordinate multiplied by `f`.
core::Polygon scaled(const core::Polygon& p, double f);
std::vector<core::Polygon> scaled(const std::vector<core::Polygon>& ps, double f);

// A core polygon (closed or open rings) as an open-ring region.
Region region_of(const core::Polygon& polygon);

// The shape (tenths of a millimetre) in pixels, split into its even-odd pieces. Throws
// EngineError(InvalidInput) for a non-finite coordinate or an exterior under 3 points.
std::vector<core::Polygon> shape_pieces(const Ring& exterior, const Rings& holes);

// Region adjustment by expand and pull compensation; polygons in pixels with closed rings.
std::vector<core::Polygon> adjust_region(const std::vector<core::Polygon>& shape,
                                         const TatamiParams& params);

// The join between two pieces kept inside `regions` where it can be (pixels); the result
// excludes `from` and `to`.
Polyline travel_between_regions(Point from, Point to, const std::vector<Region>& regions,
                                double stitch_length);

// Appends `piece` to `out`, joined by travel inside `regions`.
void append_join(Polyline& out, const Polyline& piece, const std::vector<Region>& regions,
                 double stitch_length);

// Pixels to StitchVertices in millimetres: the first point a jump, the others stitches.
void append_vertices(const Polyline& px, std::vector<double>& out);

}  // namespace fennorbeck::stitch::tatami
