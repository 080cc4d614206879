// Radial fill: a closed satin column from a small hole at the centre out to the outline.
#include <algorithm>
#include <cmath>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

namespace {

bool segments_cross(Point a, Point b, Point c, Point d) {
  auto orient = [](Point p, Point q, Point r) { return core::cross(q - p, r - p); };
  const double d1 = orient(c, d, a), d2 = orient(c, d, b);
  const double d3 = orient(a, b, c), d4 = orient(a, b, d);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 &&
         d4 != 0;
}

// True when any stitch reaches into a hole: a needle point inside it or a stitch crossing its
// boundary.
bool stitches_touch_hole(const Polyline& stitches, const Ring& hole) {
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (Point p : hole) {
    lx = std::min(lx, p.x);
    hx = std::max(hx, p.x);
    ly = std::min(ly, p.y);
    hy = std::max(hy, p.y);
  }
  for (std::size_t i = 0; i < stitches.size(); ++i) {
    const Point a = stitches[i];
    if (a.x >= lx && a.x <= hx && a.y >= ly && a.y <= hy && core::point_in_ring(a, hole))
      return true;
    if (i + 1 == stitches.size()) break;
    const Point b = stitches[i + 1];
    if (std::max(a.x, b.x) < lx || std::min(a.x, b.x) > hx || std::max(a.y, b.y) < ly ||
        std::min(a.y, b.y) > hy)
      continue;
    for (std::size_t k = 0; k < hole.size(); ++k)
      if (segments_cross(a, b, hole[k], hole[(k + 1) % hole.size()])) return true;
  }
  return false;
}

}  // namespace

std::vector<double> radial_fill(const FillShape& shape, const WireFillStitchConfig& config) {
  check_shape("radial fill", shape);
  const Ring outline = distinct_points(shape.exterior);
  if (outline.size() < 3) fail("radial fill: the outline has fewer than three distinct points");
  const Point centre = config.centre ? mm_to_tenths(*config.centre) : ring_centroid(outline);
  if (!core::is_finite(centre)) fail("radial fill: the centre is not finite");
  const double holeMm = config.holeRadiusMm.value_or(1.0);
  if (!std::isfinite(holeMm) || holeMm < 0)
    fail(fill_template("radial fill: the hole radius must be finite and not negative, got {}",
                       {format_number(holeMm)}));
  const double radius = mm_to_tenths(holeMm);

  Polyline inner;
  for (Point p : outline) {
    const double d = core::distance(p, centre);
    if (d <= radius + 1e-9) fail("radial fill: the centre hole reaches the outline");
    inner.push_back(centre + (p - centre) * (radius / d));
  }

  SatinConfig satin;
  satin.autoSpacing = false;
  satin.spacing = 4.0;
  satin.maxStitchLength = 70.0;
  if (config.spacingMm && std::isfinite(*config.spacingMm) && *config.spacingMm > 0)
    satin.spacing = mm_to_tenths(*config.spacingMm);
  if (config.splitLengthMm && std::isfinite(*config.splitLengthMm) && *config.splitLengthMm >= 0)
    satin.maxStitchLength = mm_to_tenths(*config.splitLengthMm);
  if (config.entryPoint) satin.entry = mm_to_tenths(*config.entryPoint);
  if (config.exitPoint) satin.exit = mm_to_tenths(*config.exitPoint);

  // A rung every `spacing` along the outline: refuse spacings that would need more needle
  // points than any machine file can hold.
  if (ring_length(outline) / satin.spacing > static_cast<double>(detail::kMaxOutputPoints))
    fail(fill_template("radial fill: a spacing of {} is too fine for an outline {} long",
                       {format_number(satin.spacing), format_number(ring_length(outline))}));
  const Polyline stitches = satin_column_stitches(inner, outline, true, satin);
  // Rays cannot be turned round a hole: a shape whose holes lie in their way is refused rather
  // than sewn over.
  for (const Ring& h : shape.holes) {
    Ring hole = distinct_points(h);
    if (hole.size() >= 3 && stitches_touch_hole(stitches, hole))
      fail(
          "radial fill: the rays would sew across a hole of the shape; choose another fill for "
          "this shape");
  }
  return run_points_to_vertices(stitches);
}

}  // namespace fennorbeck::stitch::fill
