/*
 * Turns an outline with holes into needle points for rows of parallel stitching. The configuration
 * is validated and converted to pixels once, the shape is split into adjusted regions, and row
 * counts are checked before anything is sewn. Edge run, underlay and fill then append in that
 * order to one shared Sewer, whose last point decides which region comes next and where it is
 * entered. Running-path work is done in tenths of a millimetre and scaled back. Hand-stitch
 * roughening rewrites everything from the start of the fill, so it must run before the exit travel
 * is added.
 */
#include "fennorbeck/stitch/generators/tatami.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "running_path_util.hpp"
#include "tatami_shape.hpp"

namespace fennorbeck::stitch {

namespace tatami {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// An absent value gives the fallback, while a present one that is zero, negative or not finite
// throws with the setting's name. The fallback is not checked; callers that pass 0 have already
// tested that the value is present.
double positive(std::optional<double> v, double fallback, const char* what, const char* name) {
  if (!v) return fallback;
  if (!std::isfinite(*v) || *v <= 0)
    throw EngineError::invalid_input(fill_template(
        "{}: {} is {}, expected a finite value above zero", {what, name, format_number(*v)}));
  return *v;
}

// A point so far out that squared distances to it overflow would find no nearest region or
// ring: it is pulled in along its own direction to a distance that still measures. Every
// shape lies far inside that, so the nearest region and ring point stay the same in effect.
Point within_reach(Point p) {
  // Squaring 1e100 gives 1e200, still well below the largest double of about 1.8e308. The point
  // (3e150, 4e150) is scaled by 2.5e-51 to (7.5e99, 1e100).
  constexpr double kReach = 1e100;
  // The larger coordinate is used in place of the length, which could itself overflow for such
  // points.
  const double m = std::max(std::abs(p.x), std::abs(p.y));
  return m > kReach ? p * (kReach / m) : p;
}

}  // namespace

// Settings fall into two groups. The angle, spacings and stitch lengths throw when they cannot
// work, whereas insets, seeds, random factor and compensation quietly fall back to zero or are
// clamped. Everything the sewing steps use leaves here in pixels and radians.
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
    // Characters that are not digits are skipped, 8 and 9 are lowered to 7, and reading stops
    // adding after eight digits. The sequence "1a92" becomes 1, 7, 2.
    for (char ch : c.partition->sequence)
      if (ch >= '0' && ch <= '9' && st.partition_digits.size() < 8)
        st.partition_digits.push_back(std::min(ch - '0', 7));
    st.partition_angle = std::isfinite(c.partition->angleDeg) ? c.partition->angleDeg * kDeg : 0;
  }
  double rf = c.randomFactor.value_or(0.0);
  st.random_factor = std::isfinite(rf) ? std::clamp(rf, 0.0, 1.0) : 0.0;
  double seed = c.randomSeed.value_or(0.0);
  // The cap of 1.8e19 lies below 2^64, about 1.845e19, so the conversion to an integer stays
  // defined. Negative and non-finite seeds become 0.
  st.random_seed = std::isfinite(seed) && seed > 0
                       ? static_cast<std::uint64_t>(std::min(std::round(seed), 1.8e19))
                       : 0;
  // Any other name, or none, leaves the default backstitch of NeedleStyle.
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
  // Without its own setting the underlay has rows three times as far apart as the fill: a row
  // spacing of 0.4 mm gives 1.2 mm.
  p.underlay_spacing =
      c.fillUnderlayRowSpacingMm
          ? mm_to_px(positive(c.fillUnderlayRowSpacingMm, 0, "tatami underlay", "row_spacing"))
          : 3 * p.row_spacing;
  p.underlay_stitch = c.fillUnderlayMaxStitchLengthMm
                          ? mm_to_px(positive(c.fillUnderlayMaxStitchLengthMm, 0, "tatami underlay",
                                              "max_stitch_length"))
                          : st.stitch;
  // A negative inset is kept here; tatami_regions treats it as no inset.
  double inset = c.fillUnderlayInsetMm.value_or(0.0);
  p.underlay_inset = std::isfinite(inset) ? mm_to_px(inset) : 0.0;
  p.underlay_skip_last = c.fillUnderlaySkipLast.value_or(false);
  p.underlay_underpath = c.underlayUnderpath.value_or(false);
  p.edge_run = c.fillUnderlayEdgeRun.value_or(false);
  p.edge_run_length = mm_to_px(
      positive(c.fillUnderlayEdgeRunStitchLengthMm, 2.5, "tatami edge run", "stitch_length"));

  auto finite_or0 = [](std::optional<double> v) { return v && std::isfinite(*v) ? *v : 0.0; };
  p.expand = mm_to_px(finite_or0(c.expandMm));
  // The two fixed compensations add up, so 0.2 mm and 0.1 mm widen by 0.3 mm, and a missing one
  // counts as 0.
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
    // When the settings yield no motif, the pattern stays unset and sew_fill sews plain rows.
    if (auto motif = apply_pattern_settings(ps)) p.pattern = prepare_pattern_tiling(*motif);
  }
  return p;
}

// Cuts the region into rows on the lattice, then sews them with the index answering position
// queries. A region without rings, or whose exterior has fewer than three points, yields no
// points, which Sewer::add ignores.
Polyline tatami_fill_region(const Region& region, const RowLattice& lattice,
                            const WalkParams& params) {
  if (region.rings.empty() || region.exterior().size() < 3) return {};
  RegionIndex index(region);
  auto rows = lay_rows(region, lattice);
  return sew_rows(region, index, rows, params);
}

}  // namespace tatami

namespace {

using namespace tatami;

// Collects all stitching of one fill in sewing order. fill_regions must be set before the second
// piece is added, because joins of every kind, including those between underlay pieces, are routed
// through the fill's regions.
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
    // The first piece gets no join, so the configured entry only influences where sewing begins
    // and is not itself added as a point.
    if (!out.empty()) {
      Polyline join = travel_between_regions(out.back(), piece.front(), fill_regions, join_length);
      out.insert(out.end(), join.begin(), join.end());
      // When the needle already stands on the first point of the piece, that point is skipped to
      // avoid a zero-length stitch.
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
  // The indexes are built once and reused, since each round measures every region that is left.
  for (const Region& r : regions) idx.push_back(std::make_unique<RegionIndex>(r));
  for (std::size_t n = 0; n < regions.size(); ++n) {
    std::size_t best = regions.size();
    double bd = std::numeric_limits<double>::infinity();
    // Read afresh in each round, because fn normally sews and so moves the needle.
    auto cur = sewer.current();
    for (std::size_t i = 0; i < regions.size(); ++i) {
      if (done[i]) continue;
      double d = 0;
      // A region that contains the needle costs nothing, so it is taken before any region the
      // needle would have to travel to. Ties go to the earlier region because the comparison below
      // is strict.
      if (cur) d = idx[i]->contains(*cur) ? 0.0 : idx[i]->boundary_distance(*cur);
      // With no needle position the index stands in for the distance, which picks the earliest
      // region left.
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
    // The flag is true only for the final region, which lets sew_fill aim just that one at the
    // exit.
    fn(regions[best], n + 1 == regions.size());
  }
}

// The fill's regions, and those of its underlay and edge run (inset when asked).
struct TatamiRegions {
  std::vector<Region> fill, under;
};

TatamiRegions tatami_regions(const std::vector<core::Polygon>& fill_polys, const TatamiParams& p) {
  TatamiRegions out;
  for (const auto& q : fill_polys) {
    Region r = region_of(q);
    if (!r.rings.empty()) out.fill.push_back(std::move(r));
  }
  if (!p.underlay && !p.edge_run) return out;
  // No inset, or a negative one, reuses the fill's regions unchanged.
  if (p.underlay_inset <= 1e-9) {
    out.under = out.fill;
    return out;
  }
  // clean_fill_polygon is given tenths, so the polygon and the inset are scaled from pixels and
  // each piece is scaled back. Insetting can split one polygon into several pieces or leave none,
  // so under need not match fill in count.
  for (const auto& q : fill_polys)
    for (const auto& piece :
         clean_fill_polygon(scaled(q, kTenthPerPx), p.underlay_inset * kTenthPerPx)) {
      Region r = region_of(scaled(piece, kPxPerTenth));
      if (!r.rings.empty()) out.under.push_back(std::move(r));
    }
  return out;
}

// A single underlay crosses the fill at 90 degrees. The double style uses 45 and 135 degrees from
// it, so with rows at 30 degrees the layers lie at 75 and 165 and cross each other at right
// angles.
std::vector<double> underlay_angles(const TatamiParams& p) {
  return p.underlay_double ? std::vector<double>{p.angle + std::numbers::pi / 4,
                                                 p.angle + 3 * std::numbers::pi / 4}
                           : std::vector<double>{p.angle + std::numbers::pi / 2};
}

// Row counts are refused before anything is sewn: the fill's own rows first (the densest), so
// the message names the fill's spacing, then the underlay's, which cross the fill's and can
// outnumber them in a long thin shape.
void check_row_budgets(const TatamiRegions& regions, const TatamiParams& p) {
  // With a changing row spacing the smaller of the two is used, so the check covers the densest
  // rows.
  for (const Region& r : regions.fill)
    check_row_budget(region_extent_across(r, p.angle),
                     std::min(p.row_spacing, p.end_row_spacing.value_or(p.row_spacing)),
                     "tatami fill");
  // The edge run lays no rows, so with the underlay off there is nothing more to check even if it
  // is on.
  if (!p.underlay) return;
  for (double a : underlay_angles(p))
    for (const Region& r : regions.under)
      check_row_budget(region_extent_across(r, a), p.underlay_spacing, "tatami underlay");
}

// A running stitch round every ring of the underlay regions, each ring entered at its point
// nearest the needle.
void sew_edge_run(const std::vector<Region>& under, const TatamiParams& p, Sewer& sewer) {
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
        // Looks at every vertex of every ring not yet sewn, so both the next ring and its starting
        // vertex are chosen together. Without a needle position all distances are 0 and the first
        // vertex of the first ring wins.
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
      // Runs one step past the ring's size to repeat the starting vertex and close the loop: four
      // points entered at 2 give 2, 3, 0, 1, 2.
      for (std::size_t k = 0; k <= ring.size(); ++k)
        line.push_back(ring[(start + k) % ring.size()] * kTenthPerPx);
      Polyline run = generate_running_path(line, rc);
      for (Point& q : run) q = q * kPxPerTenth;
      sewer.add(run, p.style.stitch);
    }
  });
}

void sew_underlay(const std::vector<Region>& under, const TatamiParams& p, Sewer& sewer) {
  // A whole direction is finished over all regions before the next begins, and the second pass
  // chooses its region order again from where the first ended.
  for (double a : underlay_angles(p)) {
    each_nearest(under, sewer, [&](const Region& reg, bool) {
      // Starts from a default style and copies only what the underlay shares with the fill, so the
      // random factor, partition, backstitch and pattern of the fill do not carry over.
      WalkParams wp;
      wp.style.angle = a;
      wp.style.spacing = p.underlay_spacing;
      wp.style.stitch = p.underlay_stitch;
      wp.style.min_stitch = p.style.min_stitch;
      wp.style.staggers = p.style.staggers;
      wp.style.skip_last = p.underlay_skip_last;
      wp.underpath = p.underlay_underpath;
      wp.underlay = true;
      // Taken at the moment this region is sewn, so its rows begin near the end of the previous
      // piece.
      wp.entry = sewer.current();
      RowLattice lat;
      lat.angle = a;
      lat.spacing = p.underlay_spacing;
      sewer.add(tatami_fill_region(reg, lat, wp), p.style.stitch);
    });
  }
}

// The fill's own rows, region by region; the last region ends towards the exit.
void sew_fill(const TatamiParams& p, Sewer& sewer) {
  NeedleStyle st = p.style;
  // The style holds a pointer into p, so p must outlive the sewing of all regions.
  if (p.pattern) st.pattern = &*p.pattern;
  each_nearest(sewer.fill_regions, sewer, [&](const Region& reg, bool last) {
    WalkParams wp;
    wp.style = st;
    wp.underpath = p.underpath;
    wp.entry = sewer.current();
    // Other regions leave the exit unset, since sewing continues from them to the next region.
    if (last) wp.exit = p.exit;
    RowLattice lat;
    lat.angle = p.angle;
    lat.spacing = p.row_spacing;
    lat.end_spacing = p.end_row_spacing;
    sewer.add(tatami_fill_region(reg, lat, wp), p.style.stitch);
  });
}

// Roughens the fill's own points from `fill_start` on: the running path keeps every point as an
// anchor, so only the hand-stitch jitter and repeats change them.
void apply_hand_stitch(const WireHandStitch& hand, std::size_t fill_start, Sewer& sewer) {
  // With two points or fewer since fill_start there is nothing worth roughening. Any join from the
  // underlay to the fill was appended after fill_start, so it is roughened along with the rows.
  if (sewer.out.size() <= fill_start + 2) return;
  RunningConfig rc;
  // The huge length and tiny tolerance keep the running path from dividing or simplifying the
  // stitches; anchoring every index below holds the existing points in the path.
  rc.lengths = {1e12};
  rc.tolerance = 1e-9;
  rc.minCornerAngleDeg = 0;
  rc.handStitch = hand_stitch_from_wire(hand);
  Polyline fillpts;
  for (std::size_t i = fill_start; i < sewer.out.size(); ++i)
    fillpts.push_back(sewer.out[i] * kTenthPerPx);
  for (std::uint32_t i = 0; i < fillpts.size(); ++i) rc.anchors.insert(i);
  Polyline rough = generate_running_path(fillpts, rc);
  // Drops the original fill points and keeps the edge run and underlay before them. The new points
  // are appended instead, and their number may differ.
  sewer.out.resize(fill_start);
  for (Point q : rough) sewer.out.push_back(q * kPxPerTenth);
}

// Travel inside the fill to the exit point (pulled into the region the needle ends in).
void sew_exit(Point exit, Sewer& sewer) {
  if (sewer.out.empty() || core::distance(sewer.out.back(), exit) <= 1e-6) return;
  Point target = exit;
  for (const Region& r : sewer.fill_regions) {
    RegionIndex idx(r);
    // Rows often end on the boundary, where a containment test can go either way, so a needle
    // within 1e-6 of the edge also counts as in the region. If no region matches, the exit is used
    // as it stands.
    if (idx.contains(sewer.out.back()) || idx.boundary_distance(sewer.out.back()) < 1e-6) {
      target = idx.clamp_inside(exit);
      break;
    }
  }
  Polyline join =
      travel_between_regions(sewer.out.back(), target, sewer.fill_regions, kTravelLength);
  sewer.out.insert(sewer.out.end(), join.begin(), join.end());
  // Adds the target only when the join has not already ended there, which avoids a doubled point.
  if (core::distance(sewer.out.back(), target) > 1e-9) sewer.out.push_back(target);
}

}  // namespace

namespace tatami {

std::vector<double> plain_tatami_fill(const core::Ring& exterior, const core::Rings& holes,
                                      const TatamiConfig& config) {
  const TatamiParams p = tatami_params(config);
  TatamiRegions regions = tatami_regions(adjust_region(shape_pieces(exterior, holes), p), p);
  // Must come before the fill regions are moved into the sewer below, since it reads them.
  check_row_budgets(regions, p);
  Sewer sewer;
  sewer.start = p.entry;
  sewer.fill_regions = std::move(regions.fill);
  if (p.edge_run) sew_edge_run(regions.under, p, sewer);
  if (p.underlay) sew_underlay(regions.under, p, sewer);
  // Marks where the fill begins, so that the roughening leaves the edge run and underlay alone.
  const std::size_t fill_start = sewer.out.size();
  sew_fill(p, sewer);
  if (config.handStitch) apply_hand_stitch(*config.handStitch, fill_start, sewer);
  if (p.exit) sew_exit(*p.exit, sewer);
  std::vector<double> v;
  v.reserve(sewer.out.size() * 3);
  append_vertices(sewer.out, v);
  return v;
}

}  // namespace tatami

}  // namespace fennorbeck::stitch
