// Conversions between compound paths of Bezier contours and polygons, in millimetres.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

// A failure with a message meant for the user (the engine's error text).
struct GeometryError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Flattening tolerance of Bezier contours, in millimetres.
inline constexpr double kFlattenToleranceMm = 0.05;

// Bound on the points of one flattened contour; only absurd coordinates reach it.
inline constexpr size_t kMaxFlattenedPoints = 4'000'000;

// One contour as a polyline; a closed contour ends with its first point repeated. Throws
// GeometryError("Shape is too large to flatten") past kMaxFlattenedPoints.
Polyline flatten_bezier_adaptive(const std::vector<BezierPoint>& points, bool closed);

// The polygon of one shape: exterior from the first contour, holes from the other closed
// contours. Throws GeometryError with the user-facing message, and "Shape is too large to
// flatten" when all contours together pass kMaxFlattenedPoints.
Polygon flatten_compound_path(const CompoundPath& path);

// Every closed contour flattened (closing point repeated); open contours are skipped. The same
// bound on all contours together as flatten_compound_path.
Rings flatten_closed_contours(const std::vector<Contour>& contours);

// Closes each ring by appending its first point when the last differs.
Polygon closed_polygon_from_rings(Ring exterior, Rings holes);

// A version-4 UUID from the platform's cryptographic random source.
std::string new_uuid();

// A closed contour of corner points with a fresh id; a repeated closing point is dropped.
Contour new_contour_with_id(const Ring& ring);

// One compound path per polygon: exterior first, then its holes.
std::vector<CompoundPath> polygons_to_compound_paths(const std::vector<Polygon>& polygons);

// As polygons_to_compound_paths for even-odd regions: regions whose largest ring is below
// 0.0001 mm² are dropped and the largest ring leads.
std::vector<CompoundPath> rebuild_contours(const std::vector<Polygon>& regions);

// Signed shoelace area of a ring (closed or not): positive when counter-clockwise.
double ring_signed_area(const Ring& ring);

}  // namespace fennorbeck::core
