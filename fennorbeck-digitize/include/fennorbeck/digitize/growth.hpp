// Growth into a shape: a shape widened outward by a distance, but only under a set of
// neighbouring shapes, with growth narrower than a minimum width removed and the result welded.
// Millimetres throughout.
#pragma once

#include <vector>

#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/types.hpp"

namespace fennorbeck::digitize {

using PolygonSet = std::vector<core::Polygon>;

// The region within `d` of the boundary of `p` (round joins).
PolygonSet band(const PolygonSet& p, double d);
// `x` without its parts narrower than 2 r.
PolygonSet open_set(const PolygonSet& x, double r);

PolygonSet union_sets(const PolygonSet& a, const PolygonSet& b);
PolygonSet intersect_sets(const PolygonSet& a, const PolygonSet& b);
PolygonSet subtract_sets(const PolygonSet& a, const PolygonSet& b);
double set_area(const PolygonSet& p);

// `shape` grown by `mm` into the union of `into`; growth narrower than `min_width_mm` dropped;
// welded with `weld_mm` unless the weld would cut into the shape (no weld when `weld_mm` <= 0).
PolygonSet grow_into(const PolygonSet& shape, const std::vector<PolygonSet>& into, double mm,
                     double min_width_mm, double weld_mm);

// The same on compound paths (flattened by the even-odd rule); one compound path per polygon.
std::vector<core::CompoundPath> grow_shape_into(const core::CompoundPath& shape,
                                                const std::vector<core::CompoundPath>& into,
                                                double mm, double min_width_mm, double weld_mm);

}  // namespace fennorbeck::digitize
