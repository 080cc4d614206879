// Spiral fill: copies of the outline shrinking linearly towards a centre, one turn per spacing.
#include <algorithm>
#include <cmath>

#include "fennorbeck/stitch/units.hpp"
#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

std::vector<double> spiral_fill(const FillShape& shape, const WireFillStitchConfig& config) {
  check_shape("spiral fill", shape);
  const double spacing = checked_spacing("spiral fill", config.spacingMm, 20.0);
  RunningConfig run = fill_running_config(config.run, 20.0, 5.0);
  const Ring outline = distinct_points(shape.exterior);
  if (outline.size() < 3) fail("spiral fill: the outline has fewer than three distinct points");
  const double P = ring_length(outline);
  if (!(P > 0)) fail("spiral fill: the outline has no length");
  const Point centre = config.centre ? mm_to_tenths(*config.centre) : ring_centroid(outline);
  if (!core::is_finite(centre)) fail("spiral fill: the centre is not finite");

  // Densified outline with the arc position of every point.
  Polyline dense;
  std::vector<double> arc;
  double s = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    Point a = outline[i], b = outline[(i + 1) % outline.size()];
    const double l = core::distance(a, b);
    const double pieces = std::max(1.0, std::ceil(l / spacing));
    if (pieces > 1e7) fail("spiral fill: the outline is too long for its spacing");
    for (double k = 0; k < pieces; ++k) {
      dense.push_back(a + (b - a) * (k / pieces));
      arc.push_back(s + l * k / pieces);
    }
    s += l;
  }
  double reach = 0;
  for (Point p : dense) reach = std::max(reach, core::distance(p, centre));
  const double turns = std::ceil(reach / spacing - 1e-9);
  if (!std::isfinite(turns) || turns > static_cast<double>(kRingLimit))
    fail(
        fill_template("spiral fill: a shape reaching {} from its centre at a spacing of {} needs "
                      "{} turns; the limit is {}",
                      {format_number(reach), format_number(spacing), format_number(turns),
                       std::to_string(kRingLimit)}));
  detail::check_output_size(static_cast<std::size_t>(turns) * dense.size());

  Polyline path;
  path.reserve(static_cast<std::size_t>(turns) * dense.size() + 1);
  for (double t = 0; t < turns; ++t)
    for (std::size_t i = 0; i < dense.size(); ++i)
      path.push_back(centre + (dense[i] - centre) * (1 - (arc[i] / P + t) / turns));
  path.push_back(centre);
  if (config.sequence && *config.sequence == "insideOut") std::reverse(path.begin(), path.end());

  Polyline full;
  if (config.entryPoint) full.push_back(mm_to_tenths(*config.entryPoint));
  detail::append_distinct(full, path);
  if (config.exitPoint) detail::push_distinct(full, mm_to_tenths(*config.exitPoint));
  // The spiral is laid out from the outline alone; where it passes over a hole, or outside an
  // outline that is not star-shaped about the centre, the line follows that boundary instead.
  HoleRouter router(shape.holes, run.tolerance + 0.5, &shape.exterior);
  return sew_path(router.route(full), run);
}

}  // namespace fennorbeck::stitch::fill
