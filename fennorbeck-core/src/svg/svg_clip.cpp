/*
 * Cuts finished import results down to clip areas and removes what later shapes cover. A clip area
 * becomes a ClipRegion, whose rings are oriented so that the winding numbers of several regions
 * can simply be added up. apply_clip tries the cheap containment test in holds() first, and only
 * results that fail it go through polygon overlay or line cutting. Stroke outlines are cut
 * separately and then dealt out to the pieces of their shape. The overlap pass does not depend on
 * clipping and works on a whole list of results.
 */
#include "svg/svg_clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/overlay.hpp"

namespace fennorbeck::core::svg {

namespace {

// Makes the sign of the ring's area match the wanted direction. inside_union and the non-zero clip
// fill depend on it: a hole running the same way as its outer ring would add to the winding
// instead of cancelling it.
void orient(Ring& r, bool ccw) {
  if ((ring_signed_area(r) > 0) != ccw) std::reverse(r.begin(), r.end());
}

// Turns a ring into corner points without handles and drops trailing points within 0.0001 of the
// first, since contours here do not repeat their start. One point is left even if all of them
// coincide.
std::vector<BezierPoint> corners(const Ring& ring) {
  std::vector<BezierPoint> out;
  out.reserve(ring.size());
  for (Point q : ring) out.push_back({q.x, q.y, std::nullopt, std::nullopt, "corner"});
  while (out.size() > 1 && distance(out.front().anchor(), out.back().anchor()) <= 0.0001)
    out.pop_back();
  return out;
}

// Relies on the ring directions set by make_clip_region. A point in the hole of one region gets 1
// - 1 = 0 and is outside; if a second region covers that hole, 1 - 1 + 1 = 1 puts it inside.
bool inside_union(Point p, const Rings& rings) {
  int w = 0;
  for (const Ring& r : rings) w += winding_number(p, r);
  return w != 0;
}

// The runs of a polyline that lie inside the (non-zero) union of the rings.
std::vector<Polyline> clip_polyline(const Polyline& p, const Rings& rings) {
  std::vector<Polyline> out;
  std::vector<Box> boxes;
  for (const Ring& r : rings) boxes.push_back(ring_box(r));
  Polyline run;
  std::vector<double> ts;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const Point a = p[i], b = p[i + 1];
    const Box sb{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    // ts collects the positions along a-b where the segment may change sides, together with both
    // ends. From (0,0) to (10,0) with a ring edge at x = 4 it becomes 0, 0.4, 1.
    ts.assign({0.0, 1.0});
    const Point d = b - a;
    for (size_t k = 0; k < rings.size(); ++k) {
      if (!boxes[k].overlaps(sb)) continue;
      const Ring& r = rings[k];
      for (size_t j = 0; j < r.size(); ++j) {
        const Point c = r[j], e = r[(j + 1) % r.size()];
        const Point f = e - c;
        const double den = cross(d, f);
        if (std::abs(den) < 1e-300) continue;
        const double t = cross(c - a, f) / den, u = cross(c - a, d) / den;
        if (t > 0 && t < 1 && u >= 0 && u <= 1) ts.push_back(t);
      }
    }
    std::sort(ts.begin(), ts.end());
    for (size_t k = 0; k + 1 < ts.size(); ++k) {
      if (ts[k + 1] - ts[k] <= 1e-12) continue;
      const Point s = a + d * ts[k], e = a + d * ts[k + 1];
      // The midpoint decides for the whole part, which keeps the test away from the cut ends lying
      // on the rings. Neighbouring inside parts extend the same run, even across polyline corners;
      // an outside part closes it.
      if (inside_union((s + e) / 2, rings)) {
        if (run.empty()) run.push_back(s);
        run.push_back(e);
      } else if (!run.empty()) {
        out.push_back(std::move(run));
        run.clear();
      }
    }
  }
  if (!run.empty()) out.push_back(std::move(run));
  return out;
}

// The outer contour and its holes go in as plain rings in whatever direction they have; the
// even-odd subject fill in apply_clip makes direction irrelevant.
Rings flattened_rings(const SvgPathResult& r) {
  Rings rings;
  rings.push_back(open_ring(flatten_bezier_adaptive(r.points, true)));
  for (const auto& h : r.holes) rings.push_back(open_ring(flatten_bezier_adaptive(h, true)));
  return rings;
}

Ring outline_points(const SvgPathResult& r) {
  Ring pts;
  if (r.stroke && r.stroke->outline)
    for (const StrokeOutlineRegion& o : *r.stroke->outline)
      for (const BezierPoint& p : o.points) pts.push_back(p.anchor());
  return pts;
}

// Whether the region holds every point (an empty list is held by any region).
bool holds(const ClipRegion& c, const Ring& pts) {
  if (pts.empty()) return true;
  constexpr double kSlack = 1e-6;
  const Box b = ring_box(pts);
  const bool in_box = b.min_x >= c.box.min_x - kSlack && b.max_x <= c.box.max_x + kSlack &&
                      b.min_y >= c.box.min_y - kSlack && b.max_y <= c.box.max_y + kSlack;
  if (!in_box) return false;
  // A rectangle equals its box, so the box test has already settled it. Otherwise the points prove
  // containment only for a convex region, where the line between two inside points stays inside;
  // anything else is reported as not held and gets cut.
  if (c.rect) return true;
  if (!c.convex) return false;
  for (Point p : pts)
    if (!point_in_ring(p, c.sampled)) return false;
  return true;
}

std::vector<StrokeOutlineRegion> to_regions(const std::vector<Polygon>& polys) {
  std::vector<StrokeOutlineRegion> out;
  for (const Polygon& poly : polys) {
    StrokeOutlineRegion region;
    region.points = corners(open_ring(poly.exterior));
    if (region.points.size() < 3) continue;
    for (const Ring& h : poly.holes) {
      auto pts = corners(open_ring(h));
      if (pts.size() >= 3) region.holes.push_back(std::move(pts));
    }
    out.push_back(std::move(region));
  }
  return out;
}

}  // namespace

ClipRegion make_clip_region(Ring outer, Rings holes) {
  ClipRegion c;
  orient(outer, true);
  c.sampled = outer;
  c.box = ring_box(outer);
  c.rings.push_back(std::move(outer));
  for (Ring& h : holes) {
    orient(h, false);
    c.rings.push_back(std::move(h));
  }
  // Only a region without holes can become convex or rect. With holes both flags stay false and
  // holds() refuses, so such content goes through cutting.
  if (c.rings.size() == 1) {
    const Ring& r = c.rings[0];
    bool pos = false, neg = false;
    for (size_t i = 0, n = r.size(); i < n; ++i) {
      // Turn direction at each corner. Left and right turns together mean a dent; turns within
      // 1e-9 count as straight, so extra points on a side do not spoil convexity.
      const double t = cross(r[(i + 1) % n] - r[i], r[(i + 2) % n] - r[(i + 1) % n]);
      if (t > 1e-9) pos = true;
      if (t < -1e-9) neg = true;
    }
    c.convex = !(pos && neg) && r.size() >= 3;
    const double box_area = (c.box.max_x - c.box.min_x) * (c.box.max_y - c.box.min_y);
    // A ring that fills its bounding box is an axis-aligned rectangle: a 10 x 10 square covers 100
    // out of 100, while a diamond touching the same box covers only 50.
    c.rect = box_area > 0 && std::abs(std::abs(ring_signed_area(r)) - box_area) <= 1e-6 * box_area;
  }
  return c;
}

ClipRegion make_clip_region_from_result(const SvgPathResult& r) {
  Rings holes;
  for (const auto& h : r.holes) holes.push_back(open_ring(flatten_bezier_adaptive(h, true)));
  ClipRegion c = make_clip_region(open_ring(flatten_bezier_adaptive(r.points, true)), std::move(holes));
  // Convexity is judged on the fixed sampling, which sees a curved contour's bulges.
  if (c.convex) {
    Ring s = sample_contour(r.points, true);
    orient(s, true);
    c.sampled = std::move(s);
  }
  return c;
}

void apply_clip(std::vector<SvgPathResult>& paths, size_t start,
                const std::vector<ClipRegion>& regions) {
  if (start >= paths.size()) return;
  std::vector<SvgPathResult> out;
  out.reserve(paths.size());
  for (size_t i = 0; i < start; ++i) out.push_back(std::move(paths[i]));
  for (size_t i = start; i < paths.size(); ++i) {
    SvgPathResult& r = paths[i];
    const Ring sampled = sample_contour(r.points, r.closed);
    if (sampled.size() < 3) continue;
    const Ring outline_pts = outline_points(r);
    auto held = [&](const Ring& pts) {
      // With an empty region list nothing is held and no clip rings are found, so every result
      // from start on disappears.
      return std::any_of(regions.begin(), regions.end(),
                         [&](const ClipRegion& c) { return holds(c, pts); });
    };
    const bool contour_held = held(sampled);
    const bool outline_held = held(outline_pts);
    if (contour_held && outline_held) {
      out.push_back(std::move(r));
      continue;
    }
    Ring all = sampled;
    all.insert(all.end(), outline_pts.begin(), outline_pts.end());
    const Box box = ring_box(all);
    // Against the union of the regions it meets, so overlapping regions give no piece twice.
    Rings clip;
    for (const ClipRegion& c : regions)
      if (c.box.overlaps(box)) clip.insert(clip.end(), c.rings.begin(), c.rings.end());
    if (clip.empty()) continue;
    OverlayOptions opts;
    opts.subject_fill = FillRule::EvenOdd;
    opts.clip_fill = FillRule::NonZero;
    std::vector<SvgPathResult> pieces;
    // The block copies from r and moves nothing out of it, so both handlers below can still hand
    // on the complete result.
    try {
      if (contour_held) {
        // Only the stroke reaches past the clip: the contour stays, its outline is cut.
        SvgPathResult whole;
        whole.points = r.points;
        whole.holes = r.holes;
        whole.closed = r.closed;
        whole.fill = r.fill;
        pieces.push_back(std::move(whole));
      } else if (r.fill && r.closed) {
        for (const StrokeOutlineRegion& reg :
             to_regions(overlay_rings(flattened_rings(r), clip, BoolOp::Intersection, opts))) {
          SvgPathResult piece;
          piece.points = reg.points;
          piece.holes = reg.holes;
          piece.closed = true;
          piece.fill = r.fill;
          pieces.push_back(std::move(piece));
        }
      } else {
        // Unfilled: the contours are lines, cut where they leave the clip.
        std::vector<std::pair<std::vector<BezierPoint>, bool>> lines{{r.points, r.closed}};
        for (const auto& h : r.holes) lines.emplace_back(h, true);
        for (const auto& [pts, closed] : lines) {
          Polyline p = flatten_bezier_adaptive(pts, closed);
          const auto runs = clip_polyline(p, clip);
          // One run with as many points as the flattened line is taken as uncut, so the closed
          // contour keeps its curves and stays closed. Otherwise the runs become open polylines of
          // corner points.
          if (runs.size() == 1 && runs[0].size() == p.size() && closed) {
            SvgPathResult whole;
            whole.points = pts;
            whole.closed = true;
            whole.fill = r.fill;
            pieces.push_back(std::move(whole));
            continue;
          }
          for (const Polyline& run : runs) {
            SvgPathResult piece;
            for (Point q : run) piece.points.push_back({q.x, q.y, std::nullopt, std::nullopt, "corner"});
            piece.closed = false;
            piece.fill = r.fill;
            pieces.push_back(std::move(piece));
          }
        }
      }
      std::vector<StrokeOutlineRegion> outline;
      if (r.stroke && r.stroke->outline)
        for (const StrokeOutlineRegion& o : *r.stroke->outline) {
          Rings rings{open_ring([&] {
            Ring q;
            for (const BezierPoint& p : o.points) q.push_back(p.anchor());
            return q;
          }())};
          for (const auto& h : o.holes) {
            Ring q;
            for (const BezierPoint& p : h) q.push_back(p.anchor());
            rings.push_back(std::move(q));
          }
          for (StrokeOutlineRegion& c :
               to_regions(overlay_rings(rings, clip, BoolOp::Intersection, opts)))
            outline.push_back(std::move(c));
        }
      if (pieces.empty()) continue;
      if (r.stroke) {
        // Each outline piece goes with the first piece whose box it meets.
        std::vector<std::vector<StrokeOutlineRegion>> given(pieces.size());
        for (StrokeOutlineRegion& o : outline) {
          Ring q;
          for (const BezierPoint& p : o.points) q.push_back(p.anchor());
          const Box ob = ring_box(q);
          size_t k = 0;
          for (; k < pieces.size(); ++k)
            if (ring_box(sample_contour(pieces[k].points, pieces[k].closed)).overlaps(ob)) break;
          // An outline piece whose box meets none of them still goes to the first piece, so no
          // stroke area is lost.
          given[k < pieces.size() ? k : 0].push_back(std::move(o));
        }
        for (size_t k = 0; k < pieces.size(); ++k) {
          // Each piece gets the full stroke settings, then only its share of the outline; keeping
          // the copied outline would draw the whole stroke once per piece.
          pieces[k].stroke = r.stroke;
          if (r.stroke->outline) pieces[k].stroke->outline = std::move(given[k]);
        }
      }
    } catch (const OverlayTooComplex&) {
      // Unclipped is better than lost.
      out.push_back(std::move(r));
      continue;
    } catch (const GeometryError&) {
      out.push_back(std::move(r));
      continue;
    }
    for (SvgPathResult& p : pieces) out.push_back(std::move(p));
  }
  paths = std::move(out);
}

std::vector<SvgPathResult> resolve_imported_overlaps(const std::vector<SvgPathResult>& paths) {
  std::vector<OverlapPath> in;
  in.reserve(paths.size());
  for (const SvgPathResult& p : paths) in.push_back({p.points, p.closed, p.holes, bool(p.fill)});
  std::vector<SvgPathResult> out;
  size_t last_source = SIZE_MAX;
  for (ResolvedPath& r : resolve_path_overlaps(in)) {
    // Uncut shapes are copied from the input, which keeps their original points and stroke
    // outline.
    if (!r.cut) {
      out.push_back(paths[r.source]);
      continue;
    }
    SvgPathResult piece;
    piece.points = std::move(r.points);
    piece.holes = std::move(r.holes);
    piece.closed = true;
    piece.fill = paths[r.source].fill;
    piece.stroke = paths[r.source].stroke;
    // The stroke's outline is drawn once, with the first piece of its shape.
    if (piece.stroke && piece.stroke->outline && r.source == last_source)
      piece.stroke->outline->clear();
    last_source = r.source;
    out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace fennorbeck::core::svg
