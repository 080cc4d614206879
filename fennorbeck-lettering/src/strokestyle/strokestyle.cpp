// The stroke analysis pipeline: skeletons, features, assignment, splits, crossings, junctions,
// strokes and their regions, run in that order on one outline.
#include <algorithm>
#include <cmath>

#include "fennorbeck/lettering/strokestyle.hpp"
#include "internal.hpp"

namespace fennorbeck::lettering {

StrokeAnalysis glyph_outline_to_strokes(const Rings& input) {
  StrokeAnalysis out;
  out.rings = input;
  // Non-finite points and repeats of the previous point carry no geometry, and a zero-length
  // edge gives features runs of no length; feature indices refer to the rings without them.
  Rings rings;
  for (const Ring& r : input) {
    Ring clean;
    for (Point p : r)
      if (core::is_finite(p) && (clean.empty() || !(clean.back() == p))) clean.push_back(p);
    while (clean.size() > 1 && clean.back() == clean.front()) clean.pop_back();
    rings.push_back(std::move(clean));
  }

  // Skeletons A (mode 0) and B (mode 1) share one triangulation, and so does the mode-2
  // skeleton of a lone ring.
  core::SkeletonsBySide sides;
  try {
    sides = core::skeletons_by_side(rings, rings.size() == 1);
  } catch (const std::exception&) {
    // A triangulation that cannot be built leaves no skeleton, hence no strokes.
  }
  out.skeleton = std::move(sides.inside);
  const core::StrokeSkeleton skel_b = std::move(sides.outside);
  const double step = out.skeleton.mean_edge > 0 ? out.skeleton.mean_edge : 1.0;

  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Ring& r : rings)
    for (Point p : r) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  const double w = x1 - x0, h = y1 - y0;
  const double min_extent = std::isnan(w) ? h : std::isnan(h) ? w : std::min(w, h);

  uint32_t offset = 0;
  for (uint32_t ri = 0; ri < rings.size(); ++ri) {
    const core::StrokeSkeleton* own = rings.size() == 1 ? &sides.whole : nullptr;
    for (OutlineFeature& f : ring_features(rings[ri], ri, min_extent, own)) {
      f.global_index = f.mid + offset;
      out.features.push_back(std::move(f));
    }
    offset += uint32_t(rings[ri].size());
  }

  out.assignment = assign_branches(out.skeleton, out.features, rings);
  out.splits = find_splits(out.features, out.skeleton, skel_b, rings, out.assignment, step);
  out.graph = build_stroke_graph(out.skeleton, out.assignment);
  double largest = 0;
  for (const auto& [id, n] : out.skeleton.nodes) largest = std::max(largest, n.r);
  resolve_crossings(out.skeleton, out.features, out.assignment, out.splits, out.graph, largest, step,
                    rings);
  resolve_junctions(out.skeleton, out.features, out.assignment, out.splits, out.graph, rings, step);
  out.strokes = build_strokes(out.graph, rings, step);
  out.stroke_regions = stroke_regions(out.strokes, out.graph.junctions, rings, step);
  return out;
}

}  // namespace fennorbeck::lettering
