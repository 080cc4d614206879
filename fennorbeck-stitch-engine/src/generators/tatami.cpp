#include "fennorbeck/stitch/generators/tatami.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "fennorbeck/stitch/generators/gradient.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

namespace tatami {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

double positive(std::optional<double> v, double fallback, const char* what, const char* name) {
  if (!v) return fallback;
  if (!std::isfinite(*v) || *v <= 0)
    throw EngineError::invalid_input(fill_template(
        "{}: {} is {}, expected a finite value above zero", {what, name, format_number(*v)}));
  return *v;
}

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

// A point so far out that squared distances to it overflow would find no nearest region or
// ring: it is pulled in along its own direction to a distance that still measures. Every
// shape lies far inside that, so the nearest region and ring point stay the same in effect.
Point within_reach(Point p) {
  constexpr double kReach = 1e100;
  const double m = std::max(std::abs(p.x), std::abs(p.y));
  return m > kReach ? p * (kReach / m) : p;
}

}  // namespace

Region region_of(const core::Polygon& polygon) {
  Region r;
  Ring ext = open_ring(polygon.exterior);
  if (ext.size() < 3) return r;
  r.rings.push_back(ext);
  for (const Ring& h : polygon.holes) {
    Ring o = open_ring(h);
    if (o.size() >= 3) r.rings.push_back(o);
  }
  return r;
}

TatamiParams tatami_params(const TatamiConfig& c) {
  TatamiParams p;
  const char* what = "tatami fill";
  if (!std::isfinite(c.angleDeg))
    throw EngineError::invalid_input(fill_template(
        "{}: angle is {}, expected a finite value in degrees", {what, format_number(c.angleDeg)}));
  if (!std::isfinite(c.rowSpacingMm) || c.rowSpacingMm <= 0)
    throw EngineError::invalid_input(
        fill_template("{}: row_spacing is {}, expected a finite value above zero",
                      {what, format_number(c.rowSpacingMm)}));
  const double stitch_mm = positive(c.maxStitchLengthMm, 3.0, what, "max_stitch_length");
  p.angle = c.angleDeg * kDeg;
  p.row_spacing = mm_to_px(c.rowSpacingMm);
  if (c.endRowSpacingMm)
    p.end_row_spacing = mm_to_px(positive(c.endRowSpacingMm, 0, what, "end_row_spacing"));

  NeedleStyle& st = p.style;
  st.angle = p.angle;
  st.spacing = p.row_spacing;
  st.stitch = mm_to_px(stitch_mm);
  double min_mm = c.minStitchLengthMm.value_or(0.0);
  st.min_stitch = std::isfinite(min_mm) ? mm_to_px(std::max(0.0, min_mm)) : 0.0;
  st.staggers = std::max<std::uint32_t>(1, c.staggers.value_or(4));
  if (c.staggerOffsets && core::is_finite(*c.staggerOffsets))
    st.stagger_offsets = std::make_pair(c.staggerOffsets->x, c.staggerOffsets->y);
  if (c.partition) {
    for (char ch : c.partition->sequence)
      if (ch >= '0' && ch <= '9' && st.partition_digits.size() < 8)
        st.partition_digits.push_back(std::min(ch - '0', 7));
    st.partition_angle = std::isfinite(c.partition->angleDeg) ? c.partition->angleDeg * kDeg : 0;
  }
  double rf = c.randomFactor.value_or(0.0);
  st.random_factor = std::isfinite(rf) ? std::clamp(rf, 0.0, 1.0) : 0.0;
  double seed = c.randomSeed.value_or(0.0);
  st.random_seed = std::isfinite(seed) && seed > 0
                       ? static_cast<std::uint64_t>(std::min(std::round(seed), 1.8e19))
                       : 0;
  if (c.backstitch == "standard") st.backstitch = Backstitch::Standard;
  if (c.backstitch == "diagonal") st.backstitch = Backstitch::Diagonal;
  st.skip_last = c.skipLast.value_or(false);
  p.underpath = c.underpath.value_or(false);
  // Points that are not finite once in pixels are ignored, as if absent.
  if (c.entryPoint && core::is_finite(*c.entryPoint * (10 * kPxPerTenth)))
    p.entry = within_reach(*c.entryPoint * (10 * kPxPerTenth));
  if (c.exitPoint && core::is_finite(*c.exitPoint * (10 * kPxPerTenth)))
    p.exit = within_reach(*c.exitPoint * (10 * kPxPerTenth));

  p.underlay = c.fillUnderlay.value_or(true);
  p.underlay_double = c.fillUnderlayStyle == "double";
  p.underlay_spacing =
      c.fillUnderlayRowSpacingMm
          ? mm_to_px(positive(c.fillUnderlayRowSpacingMm, 0, "tatami underlay", "row_spacing"))
          : 3 * p.row_spacing;
  p.underlay_stitch = c.fillUnderlayMaxStitchLengthMm
                          ? mm_to_px(positive(c.fillUnderlayMaxStitchLengthMm, 0, "tatami underlay",
                                              "max_stitch_length"))
                          : st.stitch;
  double inset = c.fillUnderlayInsetMm.value_or(0.0);
  p.underlay_inset = std::isfinite(inset) ? mm_to_px(inset) : 0.0;
  p.underlay_skip_last = c.fillUnderlaySkipLast.value_or(false);
  p.underlay_underpath = c.underlayUnderpath.value_or(false);
  p.edge_run = c.fillUnderlayEdgeRun.value_or(false);
  p.edge_run_length = mm_to_px(
      positive(c.fillUnderlayEdgeRunStitchLengthMm, 2.5, "tatami edge run", "stitch_length"));

  auto finite_or0 = [](std::optional<double> v) { return v && std::isfinite(*v) ? *v : 0.0; };
  p.expand = mm_to_px(finite_or0(c.expandMm));
  p.pull_fixed =
      mm_to_px(finite_or0(c.pullCompensationMm) + finite_or0(c.tatamiPullCompensationMm));
  p.pull_pct = finite_or0(c.tatamiPullCompensationPct) / 100.0;

  if (c.pattern) {
    PatternSettings ps;
    ps.name = *c.pattern;
    ps.sizeMm = c.patternSizeMm;
    ps.gapMm = c.patternGapMm;
    ps.phase = c.patternPhase;
    ps.interiorMm = c.patternInteriorMm;
    ps.orientationDeg = c.patternOrientationDeg;
    if (auto motif = apply_pattern_settings(ps)) p.pattern = prepare_pattern_tiling(*motif);
  }
  return p;
}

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
      if (!r.empty() || p.expand < 0) cur = scaled(r, kPxPerTenth);
    }
    if (std::abs(p.pull_fixed) > eps || std::abs(p.pull_pct) > eps) {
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
          Ring o = open_ring(r);
          for (std::size_t i = 0; i < o.size(); ++i) {
            Point a = o[i], b = o[(i + 1) % o.size()];
            Ring q{a - v, b - v, b + v, a + v};
            double ar = 0;
            for (std::size_t k = 0; k < 4; ++k) ar += core::cross(q[k], q[(k + 1) % 4]);
            if (std::abs(ar) < 1e-12) continue;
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
              double e = std::abs(p.pull_pct) * len;
              if (e <= eps) continue;
              Point u = (s.b - s.a) / len, h = nrm * (step / 2);
              Point a0 = p.pull_pct > 0 ? s.a - u * e : s.a;
              Point a1 = p.pull_pct > 0 ? s.a : s.a + u * std::min(e, len / 2);
              Point b0 = p.pull_pct > 0 ? s.b : s.b - u * std::min(e, len / 2);
              Point b1 = p.pull_pct > 0 ? s.b + u * e : s.b;
              for (auto [x0, x1] : {std::pair{a0, a1}, std::pair{b0, b1}}) {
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

Polyline tatami_fill_region(const Region& region, const RowLattice& lattice,
                            const WalkParams& params) {
  if (region.rings.empty() || region.exterior().size() < 3) return {};
  RegionIndex index(region);
  auto rows = lay_rows(region, lattice);
  return sew_rows(region, index, rows, params);
}

Polyline travel_between_regions(Point from, Point to, const std::vector<Region>& regions,
                                double stitch_length) {
  Polyline out;
  const double d = core::distance(from, to);
  if (d <= mm_to_px(0.1)) return out;
  const double step = std::max(stitch_length, mm_to_px(0.1));
  for (const Region& r : regions) {
    RegionIndex idx(r);
    const bool fin = idx.contains(from) || idx.boundary_distance(from) < 1e-6;
    const bool tin = idx.contains(to) || idx.boundary_distance(to) < 1e-6;
    if (!fin || !tin) continue;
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
  if (d <= step) return out;
  Polyline line = split_long_segments({from, to}, step);
  if (!line.empty()) line.pop_back();
  return line;
}

}  // namespace tatami

namespace {

using namespace tatami;

struct Sewer {
  Polyline out;  // pixels
  std::vector<Region> fill_regions;
  std::optional<Point> start;  // the configured entry point, until something is sewn

  std::optional<Point> current() const {
    if (out.empty()) return start;
    return out.back();
  }
  void add(const Polyline& piece, double join_length) {
    if (piece.empty()) return;
    if (!out.empty()) {
      Polyline join = travel_between_regions(out.back(), piece.front(), fill_regions, join_length);
      out.insert(out.end(), join.begin(), join.end());
      if (core::distance(out.back(), piece.front()) < 1e-9) {
        out.insert(out.end(), piece.begin() + 1, piece.end());
        return;
      }
    }
    out.insert(out.end(), piece.begin(), piece.end());
  }
};

// Regions nearest first from the current position.
template <class F>
void each_nearest(const std::vector<Region>& regions, Sewer& sewer, F&& fn) {
  std::vector<char> done(regions.size(), 0);
  std::vector<std::unique_ptr<RegionIndex>> idx;
  for (const Region& r : regions) idx.push_back(std::make_unique<RegionIndex>(r));
  for (std::size_t n = 0; n < regions.size(); ++n) {
    std::size_t best = regions.size();
    double bd = std::numeric_limits<double>::infinity();
    auto cur = sewer.current();
    for (std::size_t i = 0; i < regions.size(); ++i) {
      if (done[i]) continue;
      double d = 0;
      if (cur) d = idx[i]->contains(*cur) ? 0.0 : idx[i]->boundary_distance(*cur);
      if (!cur) d = static_cast<double>(i);
      if (d < bd) {
        bd = d;
        best = i;
      }
    }
    if (best == regions.size()) {
      // No distance measured (none finite): take the earliest region left.
      best = static_cast<std::size_t>(std::find(done.begin(), done.end(), 0) - done.begin());
      if (best == regions.size()) break;
    }
    done[best] = 1;
    fn(regions[best], n + 1 == regions.size());
  }
}

std::vector<double> to_vertices(const Polyline& px) {
  std::vector<double> v;
  v.reserve(px.size() * 3);
  const double f = kTenthPerPx / 10.0;
  for (std::size_t i = 0; i < px.size(); ++i) {
    v.push_back(px[i].x * f);
    v.push_back(px[i].y * f);
    v.push_back(i == 0 ? 0.0 : 1.0);
  }
  return v;
}

}  // namespace

namespace tatami {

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
    return open_ring(o);
  };
  Ring ext = conv(exterior);
  if (ext.size() < 3) throw EngineError::invalid_input("polygon needs at least 3 points");
  rings.push_back(ext);
  for (const Ring& h : holes) {
    Ring r = conv(h);
    if (r.size() >= 3) rings.push_back(r);
  }
  return core::overlay_rings(rings, {}, core::BoolOp::Union);
}

}  // namespace tatami

namespace {
std::vector<double> tatami_fill_impl(const core::Ring& exterior, const core::Rings& holes,
                                     const TatamiConfig& config);
}

std::vector<double> generate_tatami_fill(const core::Ring& exterior, const core::Rings& holes,
                                         const TatamiConfig& config) {
  try {
    if (config.gradient) return generate_gradient_fill(exterior, holes, config);
    return tatami_fill_impl(exterior, holes, config);
  } catch (const core::OverlayTooComplex&) {
    throw EngineError::invalid_input("tatami fill: the shape is too complex to fill");
  }
}

namespace {
std::vector<double> tatami_fill_impl(const core::Ring& exterior, const core::Rings& holes,
                                     const TatamiConfig& config) {
  const TatamiParams p = tatami_params(config);
  const auto pieces = shape_pieces(exterior, holes);
  const auto fill_polys = adjust_region(pieces, p);

  // The fill's own rows are the densest: check their count before any pass is sewn, so that
  // the message names the fill's spacing.
  for (const auto& q : fill_polys) {
    Region r = region_of(q);
    if (!r.rings.empty())
      check_row_budget(region_extent_across(r, p.angle),
                       std::min(p.row_spacing, p.end_row_spacing.value_or(p.row_spacing)),
                       "tatami fill");
  }

  Sewer sewer;
  sewer.start = p.entry;
  for (const auto& q : fill_polys) {
    Region r = region_of(q);
    if (!r.rings.empty()) sewer.fill_regions.push_back(std::move(r));
  }

  std::vector<Region> under;
  if (p.underlay || p.edge_run) {
    if (p.underlay_inset > 1e-9) {
      for (const auto& q : fill_polys)
        for (const auto& piece :
             clean_fill_polygon(scaled(q, kTenthPerPx), p.underlay_inset * kTenthPerPx)) {
          Region r = region_of(scaled(piece, kPxPerTenth));
          if (!r.rings.empty()) under.push_back(std::move(r));
        }
    } else {
      under = sewer.fill_regions;
    }
  }

  // Underlay rows cross the fill's: a long thin shape can need more of them than of the fill's
  // own. Refused before anything is sewn, named after the underlay and its spacing.
  const std::vector<double> underlay_angles =
      p.underlay_double
          ? std::vector<double>{p.angle + std::numbers::pi / 4, p.angle + 3 * std::numbers::pi / 4}
          : std::vector<double>{p.angle + std::numbers::pi / 2};
  if (p.underlay)
    for (double a : underlay_angles)
      for (const Region& r : under)
        check_row_budget(region_extent_across(r, a), p.underlay_spacing, "tatami underlay");

  if (p.edge_run) {
    RunningConfig rc;
    rc.lengths = {p.edge_run_length * kTenthPerPx};
    rc.tolerance = 0.2;
    each_nearest(under, sewer, [&](const Region& reg, bool) {
      std::vector<char> done(reg.rings.size(), 0);
      for (std::size_t n = 0; n < reg.rings.size(); ++n) {
        std::size_t best = 0;
        double bd = std::numeric_limits<double>::infinity();
        std::size_t start = 0;
        for (std::size_t i = 0; i < reg.rings.size(); ++i) {
          if (done[i]) continue;
          for (std::size_t k = 0; k < reg.rings[i].size(); ++k) {
            double d = sewer.current() ? core::distance(*sewer.current(), reg.rings[i][k]) : 0;
            if (d < bd) {
              bd = d;
              best = i;
              start = k;
            }
          }
        }
        done[best] = 1;
        const Ring& ring = reg.rings[best];
        Polyline line;
        for (std::size_t k = 0; k <= ring.size(); ++k)
          line.push_back(ring[(start + k) % ring.size()] * kTenthPerPx);
        Polyline run = generate_running_path(line, rc);
        for (Point& q : run) q = q * kPxPerTenth;
        sewer.add(run, p.style.stitch);
      }
    });
  }

  if (p.underlay) {
    for (double a : underlay_angles) {
      each_nearest(under, sewer, [&](const Region& reg, bool) {
        WalkParams wp;
        wp.style.angle = a;
        wp.style.spacing = p.underlay_spacing;
        wp.style.stitch = p.underlay_stitch;
        wp.style.min_stitch = p.style.min_stitch;
        wp.style.staggers = p.style.staggers;
        wp.style.skip_last = p.underlay_skip_last;
        wp.underpath = p.underlay_underpath;
        wp.underlay = true;
        wp.entry = sewer.current();
        RowLattice lat;
        lat.angle = a;
        lat.spacing = p.underlay_spacing;
        sewer.add(tatami_fill_region(reg, lat, wp), p.style.stitch);
      });
    }
  }

  const std::size_t fill_start = sewer.out.size();
  {
    NeedleStyle st = p.style;
    if (p.pattern) st.pattern = &*p.pattern;
    each_nearest(sewer.fill_regions, sewer, [&](const Region& reg, bool last) {
      WalkParams wp;
      wp.style = st;
      wp.underpath = p.underpath;
      wp.entry = sewer.current();
      if (last) wp.exit = p.exit;
      RowLattice lat;
      lat.angle = p.angle;
      lat.spacing = p.row_spacing;
      lat.end_spacing = p.end_row_spacing;
      sewer.add(tatami_fill_region(reg, lat, wp), p.style.stitch);
    });
  }

  if (config.handStitch && sewer.out.size() > fill_start + 2) {
    // Roughen the fill's own points: the running path keeps every point as an anchor, so only
    // the hand-stitch jitter and repeats change them.
    RunningConfig rc;
    rc.lengths = {1e12};
    rc.tolerance = 1e-9;
    rc.minCornerAngleDeg = 0;
    rc.handStitch = hand_stitch_from_wire(*config.handStitch);
    Polyline fillpts;
    for (std::size_t i = fill_start; i < sewer.out.size(); ++i)
      fillpts.push_back(sewer.out[i] * kTenthPerPx);
    for (std::uint32_t i = 0; i < fillpts.size(); ++i) rc.anchors.insert(i);
    Polyline rough = generate_running_path(fillpts, rc);
    sewer.out.resize(fill_start);
    for (Point q : rough) sewer.out.push_back(q * kPxPerTenth);
  }

  if (p.exit && !sewer.out.empty() && core::distance(sewer.out.back(), *p.exit) > 1e-6) {
    Point target = *p.exit;
    for (const Region& r : sewer.fill_regions) {
      RegionIndex idx(r);
      if (idx.contains(sewer.out.back()) || idx.boundary_distance(sewer.out.back()) < 1e-6) {
        target = idx.clamp_inside(*p.exit);
        break;
      }
    }
    Polyline join =
        travel_between_regions(sewer.out.back(), target, sewer.fill_regions, kTravelLength);
    sewer.out.insert(sewer.out.end(), join.begin(), join.end());
    if (core::distance(sewer.out.back(), target) > 1e-9) sewer.out.push_back(target);
  }
  return to_vertices(sewer.out);
}
}  // namespace

}  // namespace fennorbeck::stitch
