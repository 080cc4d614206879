// Outline directions from a Douglas-Peucker simplification, so that the small wiggles of a
// resampled outline do not tilt the direction at a feature.
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering {

std::vector<Point> tangent_directions(const Polyline& points, double tolerance) {
  std::vector<Point> dirs(points.size(), Point{});
  if (points.size() < 2) return dirs;
  std::vector<std::size_t> keep = core::simplify_polyline_dp(points, tolerance);
  if (keep.size() < 2) keep = {0, points.size() - 1};
  for (std::size_t k = 0; k < keep.size(); ++k) {
    Point sum{};
    if (k > 0) sum += unit_vector(points[keep[k]] - points[keep[k - 1]]);
    if (k + 1 < keep.size()) sum += unit_vector(points[keep[k + 1]] - points[keep[k]]);
    dirs[keep[k]] = unit_vector(sum);
    if (k + 1 < keep.size()) {
      const Point seg = unit_vector(points[keep[k + 1]] - points[keep[k]]);
      for (std::size_t i = keep[k] + 1; i < keep[k + 1]; ++i) dirs[i] = seg;
    }
  }
  return dirs;
}

}  // namespace fennorbeck::lettering
