#include "fennorbeck/digitize/growth.hpp"

#include <cmath>

#include "fennorbeck/core/boolean.hpp"
#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/svg_import.hpp"

namespace fennorbeck::digitize {

namespace {

constexpr int kGrowthPasses = 8;

// Operands that keep producing crossings when rounded to the overlay's grid do not settle
// however long the overlay runs; growth gives up on them early (the call fails with the
// overlay's message) rather than after the overlay's own, much later bound.
core::OverlayOptions overlay_options() {
  core::OverlayOptions opts;
  opts.max_passes = kGrowthPasses;
  return opts;
}

core::Rings all_rings(const PolygonSet& p) {
  core::Rings rings;
  for (const core::Polygon& poly : p) {
    rings.push_back(poly.exterior);
    rings.insert(rings.end(), poly.holes.begin(), poly.holes.end());
  }
  return rings;
}

// Polygon sets never overlap themselves, so the even-odd reading of all their rings is the set.
PolygonSet combine(const PolygonSet& a, const PolygonSet& b, core::BoolOp op) {
  if (a.empty() && b.empty()) return {};
  return core::overlay_rings(all_rings(a), all_rings(b), op, overlay_options());
}

std::vector<core::BezierPoint> corners(const core::Ring& ring) {
  std::vector<core::BezierPoint> out;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    if (k + 1 == ring.size() && ring.size() > 1 && ring[k] == ring.front()) break;
    core::BezierPoint b;
    b.x = ring[k].x, b.y = ring[k].y;
    out.push_back(b);
  }
  return out;
}

core::Ring flat(const std::vector<core::BezierPoint>& points) {
  return core::flatten_bezier_adaptive(points, true);
}

}  // namespace

PolygonSet union_sets(const PolygonSet& a, const PolygonSet& b) {
  if (b.empty()) return a;
  if (a.empty()) return b;
  return combine(a, b, core::BoolOp::Union);
}
PolygonSet intersect_sets(const PolygonSet& a, const PolygonSet& b) {
  if (a.empty() || b.empty()) return {};
  return combine(a, b, core::BoolOp::Intersection);
}
PolygonSet subtract_sets(const PolygonSet& a, const PolygonSet& b) {
  if (a.empty() || b.empty()) return a;
  return combine(a, b, core::BoolOp::Difference);
}

double set_area(const PolygonSet& p) {
  double a = 0;
  for (const core::Polygon& poly : p) {
    a += std::abs(core::ring_signed_area(poly.exterior));
    for (const core::Ring& h : poly.holes) a -= std::abs(core::ring_signed_area(h));
  }
  return a;
}

PolygonSet band(const PolygonSet& p, double d) {
  if (p.empty() || !(d > 0)) return {};
  // One stroked path of every ring; the outliner unites the outlines of all of them.
  core::SvgPathResult path;
  path.closed = true;
  bool first = true;
  for (const core::Ring& ring : all_rings(p)) {
    auto pts = corners(ring);
    if (pts.size() < 2) continue;
    if (first)
      path.points = std::move(pts), first = false;
    else
      path.holes.push_back(std::move(pts));
  }
  if (first) return {};
  core::StrokeSpec spec;
  spec.widthMm = 2 * d;
  spec.linejoin = "round";
  spec.linecap = "butt";
  spec.miterLimit = 4;
  core::Rings rings;
  for (const core::StrokeOutlineRegion& region : core::outline_stroke_region(path, spec)) {
    rings.push_back(flat(region.points));
    for (const auto& hole : region.holes) rings.push_back(flat(hole));
  }
  if (rings.empty()) return {};
  return core::overlay_rings(rings, {}, core::BoolOp::Union);
}

PolygonSet open_set(const PolygonSet& x, double r) {
  const PolygonSet e = subtract_sets(x, band(x, r));
  const PolygonSet f = union_sets(e, band(e, r));
  return intersect_sets(f, x);
}

PolygonSet grow_into(const PolygonSet& a, const std::vector<PolygonSet>& into, double mm,
                     double min_width_mm, double weld_mm) {
  if (!(mm > 0) || into.empty()) return a;
  PolygonSet u;
  for (const PolygonSet& s : into) u = union_sets(u, s);
  PolygonSet a2 = union_sets(a, intersect_sets(band(a, mm), u));
  if (min_width_mm > 0) a2 = union_sets(a, open_set(a2, min_width_mm / 2));
  if (!(weld_mm > 0)) return a2;

  const PolygonSet s = core::simplify_and_merge_shapes(a2, weld_mm);
  // What the weld lost of the shape and what it added beyond the grown shape. The two never
  // overlap (one lies inside the shape, the other outside the grown shape), so their polygons
  // are tested side by side; uniting them would only cost an overlay of slivers. The welded
  // outline runs along the grown one, and such near-coincident operands can make the overlay
  // split crossings without settling: a comparison that does not settle keeps the unwelded
  // shape.
  const auto sliver = [&](const core::Ring& ring) {
    return core::ring_is_sliver(ring, weld_mm, weld_mm * weld_mm);
  };
  bool only_slivers = true;
  try {
    core::OverlayOptions opts;
    opts.max_passes = kGrowthPasses;
    const auto diff = [&](const PolygonSet& x, const PolygonSet& y) {
      return x.empty() || y.empty() ? x : core::overlay_rings(all_rings(x), all_rings(y), core::BoolOp::Difference, opts);
    };
    for (const PolygonSet& part : {diff(a, s), diff(s, a2)})
      for (const core::Polygon& poly : part) only_slivers = only_slivers && sliver(poly.exterior);
  } catch (const core::OverlayTooComplex&) {
    only_slivers = false;
  }
  if (only_slivers) return s;
  for (core::Polygon& poly : a2) std::erase_if(poly.holes, sliver);
  return a2;
}

std::vector<core::CompoundPath> grow_shape_into(const core::CompoundPath& shape,
                                                const std::vector<core::CompoundPath>& into,
                                                double mm, double min_width_mm, double weld_mm) {
  const PolygonSet a = core::shape_even_odd_regions(shape);
  std::vector<PolygonSet> others;
  for (const core::CompoundPath& s : into) others.push_back(core::shape_even_odd_regions(s));
  return core::polygons_to_compound_paths(grow_into(a, others, mm, min_width_mm, weld_mm));
}

}  // namespace fennorbeck::digitize
