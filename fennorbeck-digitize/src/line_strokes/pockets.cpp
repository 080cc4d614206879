/*
 * Works out which parts of a piece its strokes leave bare and turns the larger ones into fill
 * strokes. Each stroke becomes an estimated thread footprint, the footprints are united, and
 * fill_pockets subtracts that union from the piece's region. What remains is opened, grown within
 * the region and returned as fills, while the area given up is added to a running loss. Overlays
 * are limited in passes; when the union fails, the result is marked not ok and carries no fills.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/digitize/growth.hpp"
#include "fennorbeck/digitize/stitch_types.hpp"
#include "line_strokes/coverage.hpp"

namespace fennorbeck::digitize {

namespace {

// Added on each side, so a satin counts as covering 0.2 mm more than the distance between its
// rails.
constexpr double kRailSlackMm = 0.1;
constexpr double kMinRunningCoverMm = 0.6;
constexpr double kRunningCoverSlackMm = 0.2;
constexpr double kMinPocketMm2 = 0.25;
constexpr double kPocketOpenMm = 0.2;
constexpr double kPocketGrowMm = 0.3;
// As in growth: an overlay that has not settled after a few rounding passes will not.
constexpr int kOverlayPasses = 8;

core::OverlayOptions bounded(core::FillRule fill) {
  core::OverlayOptions opts;
  opts.subject_fill = fill;
  opts.max_passes = kOverlayPasses;
  return opts;
}

core::Ring closed_ring(const PointList& pts) {
  core::Ring r = pts;
  if (!r.empty() && !(r.front() == r.back())) r.push_back(r.front());
  return r;
}

// Two rails as a region: one polygon for an open stroke, a ring band for a closed one.
core::Rings rail_region(const PointList& left, const PointList& right, bool closed) {
  if (closed) return {left, right};
  // The right rail is appended backwards so the outline runs round the stroke instead of crossing
  // itself between the two ends.
  PointList ring = left;
  ring.insert(ring.end(), right.rbegin(), right.rend());
  return {ring};
}

}  // namespace

core::Rings coverage_rings(const StitchStroke& s) {
  if (s.kind == StrokeKind::Satin) {
    if (s.left.size() < 2 || s.left.size() != s.right.size()) return {};
    PointList left = s.left, right = s.right;
    for (std::size_t k = 0; k < left.size(); ++k) {
      // Points from the right rail to the left one, so both rails move outward along the rung; a
      // rung of zero length has no direction and stays put.
      const Point d = left[k] - right[k];
      const double len = core::length(d);
      if (len <= 0 || !std::isfinite(len)) continue;
      left[k] += d * (kRailSlackMm / len);
      right[k] -= d * (kRailSlackMm / len);
    }
    return rail_region(left, right, s.closed);
  }
  if (s.kind == StrokeKind::Running) {
    const std::size_t n = s.center.size();
    if (n < 2) return {};
    // Width 0.3 is raised to 0.6 and gains 0.2 of slack, giving a half width of 0.4; width 1.0
    // gives 0.6.
    const double h = (std::max(s.width_mm, kMinRunningCoverMm) + kRunningCoverSlackMm) / 2;
    PointList left(n), right(n);
    for (std::size_t k = 0; k < n; ++k) {
      // An open line uses the end point itself in place of the neighbour it lacks, so the chord
      // there is the single end segment; a closed line wraps round.
      const Point a = (k > 0 || s.closed) ? s.center[(k + n - 1) % n] : s.center[k];
      const Point b = (k + 1 < n || s.closed) ? s.center[(k + 1) % n] : s.center[k];
      const Point chord = b - a;
      const double len = core::length(chord);
      const Point normal = len > 1e-12 ? Point{-chord.y / len, chord.x / len} : Point{0, 1};
      left[k] = s.center[k] + normal * h;
      right[k] = s.center[k] - normal * h;
    }
    return rail_region(left, right, s.closed);
  }
  return {};
}

StitchStroke fill_stroke(const core::Polygon& poly) {
  StitchStroke st;
  st.kind = StrokeKind::Fill;
  st.closed = true;
  const auto open = [](const core::Ring& r) {
    PointList p = r;
    if (p.size() > 1 && p.front() == p.back()) p.pop_back();
    return p;
  };
  st.center = open(poly.exterior);
  double perimeter = polyline_length(st.center, true);
  double area = std::abs(core::ring_signed_area(poly.exterior));
  st.length_mm = perimeter;
  for (const core::Ring& h : poly.holes) {
    st.holes.push_back(open(h));
    perimeter += polyline_length(st.holes.back(), true);
    area -= std::abs(core::ring_signed_area(h));
  }
  // Mean width of the area, with hole edges counted in the perimeter: a 10 by 1 mm strip gives 20
  // / 22, about 0.91.
  st.width_mm = 2 * area / std::max(perimeter, 1e-9);
  return st;
}

// An empty set means nothing is covered, while nullopt means the overlay failed; the caller must
// keep the two apart.
std::optional<PolygonSet> coverage_union(const std::vector<StitchStroke>& strokes) {
  try {
    core::Rings oriented;
    for (const StitchStroke& s : strokes) {
      core::Rings rings = coverage_rings(s);
      if (rings.empty()) continue;
      // The even-odd region of one stroke, oriented so that all of them unite by winding. A
      // simple ring (or a band of two simple rings that do not cross) only needs turning.
      const bool simple =
          std::none_of(rings.begin(), rings.end(), [](const PointList& r) { return ring_self_crosses(r, true); }) &&
          (rings.size() == 1 || (rings.size() == 2 && !polylines_cross(rings[0], true, rings[1], true)));
      if (simple) {
        std::stable_sort(rings.begin(), rings.end(), [](const PointList& a, const PointList& b) {
          return std::abs(core::ring_signed_area(a)) > std::abs(core::ring_signed_area(b));
        });
        for (std::size_t k = 0; k < rings.size(); ++k) {
          // The larger ring goes counterclockwise and the other clockwise, so the windings cancel
          // to 0 inside a band's hole.
          const bool ccw = core::ring_signed_area(rings[k]) > 0;
          if (ccw != (k == 0)) std::reverse(rings[k].begin(), rings[k].end());
          oriented.push_back(std::move(rings[k]));
        }
        continue;
      }
      for (const core::Polygon& p :
           core::overlay_rings(rings, {}, core::BoolOp::Union, bounded(core::FillRule::EvenOdd))) {
        oriented.push_back(p.exterior);
        oriented.insert(oriented.end(), p.holes.begin(), p.holes.end());
      }
    }
    if (oriented.empty()) return PolygonSet{};
    // Where two strokes overlap the winding is 2, which non-zero still fills; even-odd would cut
    // the overlap out as bare.
    return core::overlay_rings(oriented, {}, core::BoolOp::Union, bounded(core::FillRule::NonZero));
  } catch (const core::OverlayTooComplex&) {
    return std::nullopt;
  } catch (const core::GeometryError&) {
    return std::nullopt;
  }
}

PolygonSet piece_region(const std::vector<PointList>& piece) {
  core::Rings rings;
  for (const PointList& r : piece) rings.push_back(closed_ring(r));
  return core::overlay_rings(rings, {}, core::BoolOp::Union, bounded(core::FillRule::EvenOdd));
}

PocketFill fill_pockets(const std::vector<PointList>& piece,
                        const std::vector<StitchStroke>& strokes) {
  PocketFill out;
  const std::optional<PolygonSet> covered = coverage_union(strokes);
  if (!covered) {
    out.ok = false;
    return out;
  }
  try {
    const PolygonSet region = piece_region(piece);
    for (const core::Polygon& part : subtract_sets(region, *covered)) {
      const PolygonSet one{part};
      const double area = set_area(one);
      if (area < kMinPocketMm2) {
        out.lost_mm2 += area;
        continue;
      }
      double kept_area = 0;
      for (const core::Polygon& opened : open_set(one, kPocketOpenMm)) {
        const PolygonSet kept{opened};
        const double a = set_area(kept);
        if (a < kMinPocketMm2) continue;
        kept_area += a;
        PolygonSet grown;
        // A growth that fails costs only the overlap: the pocket is still filled at its opened
        // size.
        try {
          grown = grow_into(kept, {region}, kPocketGrowMm, 0, 0);
        } catch (const core::OverlayTooComplex&) {
          grown = kept;
        } catch (const core::GeometryError&) {
          grown = kept;
        }
        for (const core::Polygon& g : grown) out.fills.push_back(fill_stroke(g));
      }
      // Kept area is measured before growing, so the overlap cannot hide what opening removed: 1.0
      // mm2 with 0.7 kept adds 0.3.
      out.lost_mm2 += std::max(area - kept_area, 0.0);
    }
  } catch (const core::OverlayTooComplex&) {
    out.ok = false;
  }
  return out;
}

}  // namespace fennorbeck::digitize
