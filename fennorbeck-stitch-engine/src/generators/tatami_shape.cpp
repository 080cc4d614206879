/*
 * Prepares the shape for filling and joins the sewn pieces afterwards. Input rings are scaled to
 * pixels and split into pieces, which are then offset and compensated for pull along the row
 * direction. Joins between pieces run inside a region that holds both ends, or straight if there
 * is none. The offset comes before the pull compensation, which measures its rows on the already
 * offset shape. Geometry stays in pixels, apart from the offset calls and the final vertex output.
 */
#include "tatami_shape.hpp"

#include <algorithm>
#include <cmath>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "fennorbeck/stitch/generators/travel.hpp"

namespace fennorbeck::stitch::tatami {

core::Polygon scaled(const core::Polygon& p, double f) {
  core::Polygon q;
  for (Point x : p.exterior) q.exterior.push_back(x * f);
  for (const Ring& h : p.holes) {
    q.holes.emplace_back();
    for (Point x : h) q.holes.back().push_back(x * f);
  }
  return q;
}

std::vector<core::Polygon> scaled(const std::vector<core::Polygon>& ps, double f) {
  std::vector<core::Polygon> out;
  for (const auto& p : ps) out.push_back(scaled(p, f));
  return out;
}

// The exterior becomes ring 0 and the holes follow. An exterior with fewer than 3 points gives an
// empty region, while holes that small are dropped.
Region region_of(const core::Polygon& polygon) {
  Region r;
  Ring ext = core::open_ring(polygon.exterior);
  if (ext.size() < 3) return r;
  r.rings.push_back(ext);
  for (const Ring& h : polygon.holes) {
    Ring o = core::open_ring(h);
    if (o.size() >= 3) r.rings.push_back(o);
  }
  return r;
}

// The shape in pixels, split into its even-odd pieces.
std::vector<core::Polygon> shape_pieces(const Ring& exterior, const Rings& holes) {
  Rings rings;
  auto conv = [](const Ring& r) {
    Ring o;
    for (Point p : r) {
      if (!core::is_finite(p))
        throw EngineError::invalid_input("tatami fill: the shape has a non-finite coordinate");
      o.push_back(p * kPxPerTenth);
    }
    return core::open_ring(o);
  };
  Ring ext = conv(exterior);
  // A degenerate exterior is an error, but a hole with fewer than 3 points is skipped without one.
  if (ext.size() < 3) throw EngineError::invalid_input("polygon needs at least 3 points");
  rings.push_back(ext);
  for (const Ring& h : holes) {
    Ring r = conv(h);
    if (r.size() >= 3) rings.push_back(r);
  }
  return core::overlay_rings(rings, {}, core::BoolOp::Union);
}

// Adjusts each piece on its own, so grown pieces may overlap in the result. Lengths are in pixels
// and pull_pct is a fraction of the row length.
std::vector<core::Polygon> adjust_region(const std::vector<core::Polygon>& shape,
                                         const TatamiParams& p) {
  const double eps = 1e-9;
  if (std::abs(p.expand) <= eps && std::abs(p.pull_fixed) <= eps && std::abs(p.pull_pct) <= eps)
    return shape;
  std::vector<core::Polygon> out;
  for (const core::Polygon& poly : shape) {
    std::vector<core::Polygon> cur{poly};
    if (std::abs(p.expand) > eps) {
      // Offsets work in tenths of a millimetre.
      auto t = scaled(poly, kTenthPerPx);
      auto r = p.expand > 0 ? grow_fill_polygon(t, p.expand * kTenthPerPx)
                            : clean_fill_polygon(t, -p.expand * kTenthPerPx);
      // If growing returns nothing, the original piece is kept; if shrinking returns nothing, the
      // piece is really gone and drops out of the result.
      if (!r.empty() || p.expand < 0) cur = scaled(r, kPxPerTenth);
    }
    if (std::abs(p.pull_fixed) > eps || std::abs(p.pull_pct) > eps) {
      // Same row direction as in lay_rows, so the compensation acts along the stitches.
      const Point dir{std::cos(p.angle), -std::sin(p.angle)};
      Rings subject;
      for (const auto& q : cur) {
        subject.push_back(q.exterior);
        for (const auto& h : q.holes) subject.push_back(h);
      }
      Rings grow, shrink;
      if (std::abs(p.pull_fixed) > eps) {
        // Minkowski sum (or difference) with a segment along the rows: every edge swept by the
        // compensation both ways.
        const Point v = dir * std::abs(p.pull_fixed);
        for (const Ring& r : subject) {
          Ring o = core::open_ring(r);
          for (std::size_t i = 0; i < o.size(); ++i) {
            Point a = o[i], b = o[(i + 1) % o.size()];
            // Sweeping the edges by v both ways moves the outline by the compensation at each row
            // end: at angle 0, a 100 wide rectangle with a pull of 3 becomes 106 wide, and with -3
            // it becomes 94.
            Ring q{a - v, b - v, b + v, a + v};
            double ar = 0;
            for (std::size_t k = 0; k < 4; ++k) ar += core::cross(q[k], q[(k + 1) % 4]);
            // An edge parallel to the rows sweeps no area and adds nothing.
            if (std::abs(ar) < 1e-12) continue;
            // One common winding keeps overlapping quads from cancelling each other under the
            // nonzero rule used below.
            if (ar < 0) std::reverse(q.begin(), q.end());
            (p.pull_fixed > 0 ? grow : shrink).push_back(q);
          }
        }
      }
      if (std::abs(p.pull_pct) > eps) {
        // Rows sampled every row spacing (at least 1 mm), each lengthened at both ends.
        const double step = std::max(p.row_spacing, mm_to_px(1.0));
        const Point nrm{dir.y, -dir.x};
        for (const auto& q : cur) {
          Region reg = region_of(q);
          RowLattice lat;
          lat.angle = p.angle;
          lat.spacing = step;
          for (const auto& row : lay_rows(reg, lat))
            for (const RowSegment& s : row) {
              double len = core::distance(s.a, s.b);
              // The amount applies to each end: a row of 100 at 0.05 gains 5 on both sides and
              // becomes 110.
              double e = std::abs(p.pull_pct) * len;
              if (e <= eps) continue;
              Point u = (s.b - s.a) / len, h = nrm * (step / 2);
              Point a0 = p.pull_pct > 0 ? s.a - u * e : s.a;
              // When shrinking, the cut from one end stops at the middle of the row, so the two
              // strips do not pass each other.
              Point a1 = p.pull_pct > 0 ? s.a : s.a + u * std::min(e, len / 2);
              Point b0 = p.pull_pct > 0 ? s.b : s.b - u * std::min(e, len / 2);
              Point b1 = p.pull_pct > 0 ? s.b + u * e : s.b;
              for (auto [x0, x1] : {std::pair{a0, a1}, std::pair{b0, b1}}) {
                // The strip reaches half a step to either side of its row, so strips of
                // neighbouring rows meet without gaps.
                Ring strip{x0 - h, x1 - h, x1 + h, x0 + h};
                double ar = 0;
                for (std::size_t k = 0; k < 4; ++k) ar += core::cross(strip[k], strip[(k + 1) % 4]);
                if (ar < 0) std::reverse(strip.begin(), strip.end());
                (p.pull_pct > 0 ? grow : shrink).push_back(strip);
              }
            }
        }
      }
      core::OverlayOptions opt;
      // Swept edges and strips overlap one another, and an even-odd rule would turn the overlaps
      // into holes.
      opt.clip_fill = core::FillRule::NonZero;
      std::vector<core::Polygon> res = {};
      Rings cur_rings = subject;
      if (!grow.empty()) {
        res = core::overlay_rings(cur_rings, grow, core::BoolOp::Union, opt);
        cur_rings.clear();
        for (const auto& q : res) {
          cur_rings.push_back(q.exterior);
          for (const auto& h : q.holes) cur_rings.push_back(h);
        }
      }
      if (!shrink.empty())
        res = core::overlay_rings(cur_rings, shrink, core::BoolOp::Difference, opt);
      if (!grow.empty() || !shrink.empty()) cur = res;
    }
    out.insert(out.end(), cur.begin(), cur.end());
  }
  return out;
}

// Gives the stitches needed between two points and leaves out the final point, because the caller
// appends a piece that starts there. Gaps of up to 0.1 mm need none. The first region that holds
// both ends decides the route.
Polyline travel_between_regions(Point from, Point to, const std::vector<Region>& regions,
                                double stitch_length) {
  Polyline out;
  const double d = core::distance(from, to);
  if (d <= mm_to_px(0.1)) return out;
  const double step = std::max(stitch_length, mm_to_px(0.1));
  for (const Region& r : regions) {
    RegionIndex idx(r);
    // Row ends lie on the boundary, where the inside test can go either way, so a point within
    // 1e-6 of it counts as inside.
    const bool fin = idx.contains(from) || idx.boundary_distance(from) < 1e-6;
    const bool tin = idx.contains(to) || idx.boundary_distance(to) < 1e-6;
    if (!fin || !tin) continue;
    // The straight line stays inside this region, so no detour is needed and the plain split below
    // the loop handles it.
    if (idx.segment_inside(from, to)) break;
    TravelOptions opt;
    opt.underpath = true;
    opt.interior_spacing = mm_to_px(1.0);
    opt.travel_length = step;
    Traveller t(idx, nullptr, opt);
    Polyline path = t.sew(from, to);
    if (!path.empty()) path.pop_back();
    return path;
  }
  // One stitch covers the distance, so no points are added between.
  if (d <= step) return out;
  Polyline line = split_long_segments({from, to}, step);
  if (!line.empty()) line.pop_back();
  return line;
}

// The first piece is copied without a join. Later ones are connected from the last point in out to
// their own first point.
void append_join(Polyline& out, const Polyline& piece, const std::vector<Region>& regions,
                 double L) {
  if (piece.empty()) return;
  if (!out.empty()) {
    Polyline j = travel_between_regions(out.back(), piece.front(), regions, L);
    out.insert(out.end(), j.begin(), j.end());
  }
  out.insert(out.end(), piece.begin(), piece.end());
}

void append_vertices(const Polyline& px, std::vector<double>& out) {
  // Dividing tenths of a millimetre per pixel by 10 gives the factor from pixels to millimetres.
  append_path_vertices(px, kTenthPerPx / 10.0, out);
}

}  // namespace fennorbeck::stitch::tatami
