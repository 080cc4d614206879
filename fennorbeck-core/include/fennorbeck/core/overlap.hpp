// Overlap resolution of imported artwork: every filled shape loses the area that later filled
// shapes paint over it, so each visible area belongs to exactly one shape. Also the fixed
// contour sampling and interior probe that containment tests of vector import share.
#pragma once

#include <concepts>
#include <cstddef>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

// The contour as a ring: every cubic segment between consecutive anchors (and the closing one
// when closed) contributes its points at t = 0, 1/6, ..., 5/6; an absent handle stands at its
// anchor. An open contour gets its last anchor appended. The ring does not repeat its first
// point.
Ring sample_contour_polygon(const std::vector<BezierPoint>& points, bool closed);

// The midpoint of the widest inside span on a few horizontal lines across the ring; the
// centroid when the ring has no height or no line finds a span.
Point interior_probe_point(const Ring& ring);

// One imported path as overlap resolution sees it.
struct OverlapPath {
  std::vector<BezierPoint> points;  // outer contour
  bool closed = false;
  std::vector<std::vector<BezierPoint>> holes;
  bool filled = false;
};

// One entry of the resolved list. An untouched path comes back with `cut` false and empty
// contours (the caller keeps its own copy); a cut one comes back as one or more pieces, each
// with `cut` true and its own contours (corner points only).
struct ResolvedPath {
  std::size_t source = 0;  // index of the input path this entry stands for
  bool cut = false;
  std::vector<BezierPoint> points;
  std::vector<std::vector<BezierPoint>> holes;
};

// Pieces whose area (exterior minus holes, from their sampled contours) is below this are
// dropped, in mm².
inline constexpr double kOverlapMinPieceArea = 0.01;
// Weld applied to the pieces of a cut shape, in mm.
inline constexpr double kOverlapWeldMm = 0.1;

// Candidates are closed, filled paths with at least 3 sampled points. Two candidates overlap
// when their sampled outer rings' interiors meet: an edge of one properly crosses an edge of the
// other, or a vertex or the probe point of one lies strictly inside the other. Each candidate
// with later overlapping candidates becomes its shape minus the union of theirs (even-odd),
// welded; the pieces take its place in order. Everything else keeps its place. Fails as the
// boolean operations do (OverlayTooComplex, GeometryError for absurd coordinates).
std::vector<ResolvedPath> resolve_path_overlaps(const std::vector<OverlapPath>& paths);

// The same on any record with `points`, `closed`, `holes` (lists of BezierPoint lists) and a
// `fill` that tests true when present: pieces copy their source record and replace its contours.
template <class P>
requires requires(const P& p) {
  { p.points } -> std::convertible_to<std::vector<BezierPoint>>;
  { p.closed } -> std::convertible_to<bool>;
  { p.holes } -> std::convertible_to<std::vector<std::vector<BezierPoint>>>;
  {static_cast<bool>(p.fill)};
}
std::vector<P> resolve_path_overlaps(const std::vector<P>& paths) {
  std::vector<OverlapPath> in;
  in.reserve(paths.size());
  for (const P& p : paths)
    in.push_back(
        OverlapPath{p.points, static_cast<bool>(p.closed), p.holes, static_cast<bool>(p.fill)});
  std::vector<ResolvedPath> resolved = resolve_path_overlaps(in);
  std::vector<P> out;
  out.reserve(resolved.size());
  for (ResolvedPath& r : resolved) {
    out.push_back(paths[r.source]);
    if (!r.cut) continue;
    out.back().points = std::move(r.points);
    out.back().closed = true;
    out.back().holes = std::move(r.holes);
  }
  return out;
}

}  // namespace fennorbeck::core
