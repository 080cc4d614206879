/*
 * Fills a shape with tatami rows whose spacing follows a density profile, either as one fill or as
 * a blend that shares its rows between two layers. prepare checks the settings and cuts the shape
 * into regions; for each region gradient_row_offsets places the rows, an optional underlay goes
 * down first beneath the sparse bands, and sew_offsets turns the offsets into stitches. Sewing is
 * chained, each new part starting from the last point already laid, so the order of the appends
 * decides the path. The gradient's own spacings are kept in tenths of a millimetre, while regions,
 * extents and row offsets are in pixels.
 */
#include "fennorbeck/stitch/generators/gradient.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "running_path_util.hpp"
#include "tatami_shape.hpp"

namespace fennorbeck::stitch {

using namespace tatami;

namespace {

[[noreturn]] void fail(const std::string& text) { throw EngineError::invalid_input(text); }

// Checked settings for one call. The ul_ values apply only with underlay on, and ul_angle is added
// to the fill's angle, so the default sews the underlay square to the rows.
struct GradientSetup {
  TatamiParams p;
  double min_spacing = 5, max_spacing = 5;  // tenths of a millimetre
  DensityProfile profile = DensityLinear{};
  bool reverse = false;
  bool underlay = false;
  double ul_spacing = 12, ul_inset = 8, ul_cover = 5;  // tenths
  double ul_angle = std::numbers::pi / 2;
};

double spacing_tenths(double mm) {
  double v = mm_to_tenths(mm);
  // std::max would return NaN here, because its comparison with NaN is false, so NaN is replaced
  // first. Infinity passes through and is refused in setup.
  if (std::isnan(v)) v = 0.5;
  return std::max(v, 0.5);
}

// Needs config.gradient to be set, since it is dereferenced at once. Values are refused with a
// message, except that dense and open spacings below half a tenth are raised to it.
GradientSetup setup(const Ring& exterior, const TatamiConfig& c) {
  GradientSetup g;
  const TatamiGradient& w = *c.gradient;
  if (exterior.size() < 3)
    fail(fill_template("gradient fill: polygon exterior has {} points, need at least 3",
                       {std::to_string(exterior.size())}));
  const double L = c.maxStitchLengthMm ? mm_to_tenths(*c.maxStitchLengthMm) : 30.0;
  if (!std::isfinite(L) || L <= 0)
    fail(fill_template("gradient fill: max_stitch_length is {}, expected a finite value above zero",
                       {format_number(L)}));
  const double angle = c.angleDeg * std::numbers::pi / 180;
  if (!std::isfinite(angle))
    fail(fill_template("gradient fill: angle is {}, expected a finite value in radians",
                       {format_number(angle)}));
  // The two spacings may come in either order; the smaller becomes the dense end. Which edge is
  // dense is decided by the profile and reverse alone.
  const double a = spacing_tenths(w.denseMm), b = spacing_tenths(w.openMm);
  g.min_spacing = std::min(a, b);
  g.max_spacing = std::max(a, b);
  for (auto [name, v] : {std::pair{"min_spacing", g.min_spacing}, {"max_spacing", g.max_spacing}})
    if (!std::isfinite(v) || v < 0.5)
      fail(fill_template(
          "gradient fill: {} is {}, expected a finite value of at least {} (0.1 mm units)",
          {name, format_number(v), "0.5"}));
  if (g.min_spacing > g.max_spacing)
    fail(fill_template(
        "gradient fill: min_spacing {} is above max_spacing {} — min is the dense end",
        {format_number(g.min_spacing), format_number(g.max_spacing)}));
  if (w.profile) g.profile = *w.profile;
  if (auto* e = std::get_if<DensityExponential>(&g.profile);
      e && (!std::isfinite(e->exponent) || e->exponent <= 0))
    fail(fill_template(
        "gradient fill: exponential profile needs a finite exponent above zero, got {}",
        {format_number(e->exponent)}));
  if (auto* wv = std::get_if<DensityWave>(&g.profile);
      wv && (!std::isfinite(wv->cycles) || wv->cycles <= 0))
    fail(fill_template("gradient fill: wave profile needs a finite cycle count above zero, got {}",
                       {format_number(wv->cycles)}));
  if (auto* cu = std::get_if<DensityCustom>(&g.profile)) {
    // Interpolation needs an interval, hence two samples at least.
    if (cu->samples.size() < 2)
      fail(fill_template("gradient fill: a custom profile needs at least 2 samples, got {}",
                         {std::to_string(cu->samples.size())}));
    for (std::size_t i = 0; i < cu->samples.size(); ++i) {
      double s = cu->samples[i];
      if (!std::isfinite(s) || s < 0 || s > 1)
        fail(fill_template(
            "gradient fill: custom profile sample {} is {}, expected a finite value in 0..=1",
            {std::to_string(i), format_number(s)}));
    }
  }
  g.reverse = w.reverse;
  g.underlay = w.underlay;
  if (g.underlay) {
    g.ul_spacing = w.underlayRowSpacingMm ? mm_to_tenths(w.underlayRowSpacingMm.value()) : 12.0;
    if (!std::isfinite(g.ul_spacing) || g.ul_spacing < 0.5)
      fail(fill_template(
          "gradient underlay: row_spacing is {}, expected a finite value of at least {} (0.1 mm "
          "units)",
          {format_number(g.ul_spacing), "0.5"}));
    g.ul_inset = w.underlayInsetMm ? mm_to_tenths(*w.underlayInsetMm) : 8.0;
    if (!std::isfinite(g.ul_inset) || g.ul_inset < 0)
      fail(fill_template("gradient underlay: inset is {}, expected a finite value at or above zero",
                         {format_number(g.ul_inset)}));
    g.ul_cover = w.underlayCoverSpacingMm ? mm_to_tenths(*w.underlayCoverSpacingMm) : 5.0;
    if (!(g.ul_cover > 0))
      fail(fill_template("gradient underlay: cover_spacing is {}, expected a value above zero",
                         {format_number(g.ul_cover)}));
    if (w.underlayAngleOffsetDeg) {
      g.ul_angle = deg_to_rad(*w.underlayAngleOffsetDeg);
      if (!std::isfinite(g.ul_angle))
        fail(fill_template(
            "gradient underlay: angle_offset is {}, expected a finite value in radians",
            {format_number(g.ul_angle)}));
    }
  }
  // The rest of the configuration converts as for plain tatami; the row spacing there is not
  // used, so a placeholder keeps its check quiet.
  TatamiConfig rest = c;
  // Works on a copy, so the caller's configuration keeps its gradient.
  rest.rowSpacingMm = g.min_spacing / 10;
  rest.gradient.reset();
  rest.fillUnderlayRowSpacingMm.reset();
  // The plain fill's underlay and edge run are not sewn here: their settings refuse nothing.
  rest.fillUnderlayMaxStitchLengthMm.reset();
  rest.fillUnderlayEdgeRunStitchLengthMm.reset();
  g.p = tatami_params(rest);
  // The stitching code gets the dense spacing as its nominal one, although the rows themselves lie
  // at uneven offsets.
  g.p.style.spacing = mm_to_px(g.min_spacing / 10);
  return g;
}

// Rows of one region per layer (gradient: one layer).
struct Layered {
  std::vector<double> offsets;  // pixels from the region's first edge
  std::vector<int> layer;
};

// The lattice carries explicit offsets instead of a constant spacing. The index must have been
// built from the same region. When no row lands in the region the result is empty.
Polyline sew_offsets(const Region& region, const RegionIndex& index, double angle,
                     const std::vector<double>& offsets, const WalkParams& wp) {
  RowLattice lat;
  lat.angle = angle;
  lat.offsets = offsets;
  auto rows = lay_rows(region, lat, "gradient fill");
  if (rows.empty()) return {};
  return sew_rows(region, index, rows, wp);
}

// The strip of the region between two offsets across the rows.
std::vector<core::Polygon> strip_of(const Region& region, double angle, double from, double to) {
  const double s = std::sin(angle), c = std::cos(angle);
  double minx = std::numeric_limits<double>::infinity(), miny = minx, maxx = -minx, maxy = -minx;
  for (Point p : region.exterior())
    minx = std::min(minx, p.x), maxx = std::max(maxx, p.x), miny = std::min(miny, p.y),
    maxy = std::max(maxy, p.y);
  const Point centre{(minx + maxx) / 2, (miny + maxy) / 2};
  double pmin = std::numeric_limits<double>::infinity();
  // Offsets count from the lowest projection of the region across the rows, so the strip has to
  // start from the same edge. At angle 0 the normal is +y: for a region with y from 100 to 150,
  // offsets 10 to 20 give the strip from 110 to 120.
  for (const Ring& r : region.rings)
    for (Point p : r) pmin = std::min(pmin, s * (p.x - centre.x) + c * (p.y - centre.y));
  // Longer than the diagonal of the box, so the ends of the strip lie outside the region and only
  // its two long sides cut.
  const double half = std::hypot(maxx - minx, maxy - miny) + 10;
  const Point nrm{s, c}, dir{c, -s};
  auto at = [&](double p, double q) { return centre + nrm * (pmin + p) + dir * q; };
  Ring strip{at(from, -half), at(from, half), at(to, half), at(to, -half)};
  Rings subject = region.rings;
  return core::overlay_rings(subject, {strip}, core::BoolOp::Intersection);
}

// Sews the underlay for one region as a single path. D must be the region's extent across the fill
// rows, because the bands are fractions of it and strip_of measures from the same edge.
Polyline gradient_underlay(const Region& region, const GradientSetup& g, double D,
                           bool constant_density, std::optional<Point> entry,
                           const std::vector<Region>& regions) {
  Polyline out;
  const double inv_min = 1 / g.min_spacing, inv_max = 1 / g.max_spacing;
  // Open bands: where the fill's spacing exceeds the cover spacing.
  std::vector<std::pair<double, double>> bands;
  int open = -1;
  // Samples the profile at 1025 points; the extra pass with k = 1025 is never open and so closes a
  // band that reaches the far edge.
  for (int k = 0; k <= 1025; ++k) {
    bool is_open = false;
    if (k <= 1024) {
      double t = k / 1024.0;
      // With spacings 4 and 20, a linear profile and a cover spacing of 5, the density is 0.05 +
      // 0.2 * (1 - t) and falls below 0.2 past t = 0.25, so the last three quarters are open. At
      // constant density it is 0.3 throughout, a spacing of about 3.3, and there is no band.
      double rho = constant_density
                       ? inv_min + inv_max
                       : inv_max + (inv_min - inv_max) *
                                       density_profile_value(g.profile, g.reverse ? 1 - t : t);
      is_open = 1 / rho > g.ul_cover;
    }
    if (is_open && open < 0) open = k;
    if (!is_open && open >= 0) {
      bands.push_back({D * open / 1024.0, D * (k - 1) / 1024.0});
      open = -1;
    }
  }
  // A band narrower than one underlay row or one millimetre gets no underlay.
  const double min_len = std::max(mm_to_px(g.ul_spacing / 10), mm_to_px(1.0));
  std::vector<Region> pieces;
  for (auto [a, b] : bands) {
    if (b - a < min_len) continue;
    for (const auto& poly : strip_of(region, g.p.angle, a, b)) {
      core::Polygon t;
      // The inset is given in tenths, so the strip is converted from pixels for clean_fill_polygon
      // and its result is converted back. One strip can yield several pieces or none.
      for (Point q : poly.exterior) t.exterior.push_back(q * kTenthPerPx);
      for (const auto& h : poly.holes) {
        t.holes.emplace_back();
        for (Point q : h) t.holes.back().push_back(q * kTenthPerPx);
      }
      for (const auto& inset : clean_fill_polygon(t, g.ul_inset)) {
        core::Polygon px;
        for (Point q : inset.exterior) px.exterior.push_back(q * kPxPerTenth);
        for (const auto& h : inset.holes) {
          px.holes.emplace_back();
          for (Point q : h) px.holes.back().push_back(q * kPxPerTenth);
        }
        Region r = region_of(px);
        if (!r.rings.empty()) pieces.push_back(std::move(r));
      }
    }
  }
  std::vector<char> done(pieces.size(), 0);
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    // Goes to the nearest remaining piece each time, measured from the end of the path so far. A
    // piece that contains the point costs 0. Without any starting point the index serves as the
    // distance, so the first piece is taken, and the strict comparison lets the lower index win a
    // tie.
    std::optional<Point> cur = out.empty() ? entry : std::optional<Point>(out.back());
    std::size_t best = 0;
    double bd = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (done[i]) continue;
      RegionIndex idx(pieces[i]);
      double d = !cur                 ? static_cast<double>(i)
                 : idx.contains(*cur) ? 0
                                      : idx.boundary_distance(*cur);
      if (d < bd) bd = d, best = i;
    }
    done[best] = 1;
    const double angle = g.p.angle + g.ul_angle;
    WalkParams wp;
    wp.style.angle = angle;
    wp.style.spacing = mm_to_px(g.ul_spacing / 10);
    wp.style.stitch = g.p.style.stitch;
    wp.style.min_stitch = g.p.style.min_stitch;
    wp.style.staggers = g.p.style.staggers;
    wp.underlay = true;
    wp.entry = cur;
    RowLattice lat;
    lat.angle = angle;
    lat.spacing = wp.style.spacing;
    append_join(out, tatami_fill_region(pieces[best], lat, wp), regions, g.p.style.stitch);
  }
  return out;
}

struct Prepared {
  GradientSetup g;
  std::vector<Region> regions;
};

// Shared first step of the fill and the blend. Pieces that yield no rings are dropped, and a shape
// with no extent across the rows is refused, so callers have at least one region to sew.
Prepared prepare(const Ring& exterior, const Rings& holes, const TatamiConfig& config) {
  Prepared pr;
  pr.g = setup(exterior, config);
  auto polys = adjust_region(shape_pieces(exterior, holes), pr.g.p);
  for (const auto& q : polys) {
    Region r = region_of(q);
    if (!r.rings.empty()) pr.regions.push_back(std::move(r));
  }
  double extent = 0;
  for (const Region& r : pr.regions)
    extent = std::max(extent, region_extent_across(r, pr.g.p.angle));
  if (!(extent > 0)) fail("gradient fill: the region has no extent");
  return pr;
}

}  // namespace

// Declared ahead for generate_tatami_blend, which wraps it to translate an exception.
std::vector<double> blend_impl(const Ring& exterior, const Rings& holes,
                               const TatamiConfig& config);

// Density at t, from 0 at the first edge to 1 at the far one, where 1 means the dense spacing and
// 0 the open one. Non-finite input or results count as 0, and the result is clamped, so callers
// can mix the two densities with it directly.
double density_profile_value(const DensityProfile& profile, double t) {
  if (!std::isfinite(t)) return 0.0;
  t = std::clamp(t, 0.0, 1.0);
  double v = std::visit(
      [&](const auto& p) -> double {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, DensityLinear>) return 1 - t;
        if constexpr (std::is_same_v<T, DensityExponential>) return std::pow(1 - t, p.exponent);
        if constexpr (std::is_same_v<T, DensityConvex>) return std::sqrt(std::max(0.0, 1 - t * t));
        // With 2 cycles the density is 1 at t = 0, 0 at t = 0.25 and 1 again at t = 0.5.
        if constexpr (std::is_same_v<T, DensityWave>)
          return (std::cos(2 * std::numbers::pi * p.cycles * t) + 1) / 2;
        if constexpr (std::is_same_v<T, DensityCustom>) {
          const auto& s = p.samples;
          if (s.empty()) return 0.0;
          if (s.size() == 1) return s[0];
          double x = t * static_cast<double>(s.size() - 1);
          // Capped so that t = 1 uses the last interval instead of reading past the end. Samples
          // 1, 0.2 and 0.6 at t = 0.75 give x = 1.5 and i = 1, hence 0.2 + 0.5 * 0.4 = 0.4.
          auto i = std::min(static_cast<std::size_t>(std::floor(x)), s.size() - 2);
          return s[i] + (x - static_cast<double>(i)) * (s[i + 1] - s[i]);
        }
        return 0.0;
      },
      profile);
  if (!std::isfinite(v)) return 0.0;
  return std::clamp(v, 0.0, 1.0);
}

// Integrates rows per unit length across the region and places a row wherever the sum reaches a
// whole number. D and both spacings must share one unit. With spacings 2 and 10, a linear profile
// and D = 20, the density averages 0.3, so about six rows follow the one at 0. An extent that is
// zero, negative or not finite gives no rows.
std::vector<double> gradient_row_offsets(double D, double min_spacing, double max_spacing,
                                         const DensityProfile& profile, bool reverse,
                                         bool constant_density) {
  std::vector<double> rows;
  if (!(D > 0) || !std::isfinite(D)) return rows;
  check_row_budget(D, min_spacing, "gradient fill");
  const double n = std::ceil(D / min_spacing) + 2;
  // At least 16 steps per row at the dense spacing, so treating the density as constant within a
  // step costs little accuracy.
  const auto K = static_cast<std::size_t>(std::max(1024.0, 16 * n));
  const double h = D / static_cast<double>(K);
  const double inv_min = 1 / min_spacing, inv_max = 1 / max_spacing;
  rows.push_back(0.0);
  double c = 0;
  double j = 1;
  for (std::size_t i = 0; i < K; ++i) {
    double x = h * static_cast<double>(i + 1);
    // The density is taken at the end of the step. Reversing swaps the edges of the profile, while
    // the offsets still count up from the first edge.
    double t = x / D;
    if (reverse) t = 1 - t;
    double rho = constant_density
                     ? inv_min + inv_max
                     : inv_max + (inv_min - inv_max) * density_profile_value(profile, t);
    double add = h * rho;
    // The row is placed inside the step by the share of it needed to reach j. The loop allows for
    // a step that passes more than one whole number, and the test on add keeps the division away
    // from zero.
    while (add > 0 && c + add >= j) {
      rows.push_back(h * static_cast<double>(i) + h * (j - c) / add);
      j += 1;
    }
    c += add;
  }
  return rows;
}

// Returns one path as a flat list of numbers. config.gradient must be set, as setup reads it
// directly.
std::vector<double> generate_gradient_fill(const Ring& exterior, const Rings& holes,
                                           const TatamiConfig& config) {
  Prepared pr = prepare(exterior, holes, config);
  const GradientSetup& g = pr.g;
  const double smin = mm_to_px(g.min_spacing / 10), smax = mm_to_px(g.max_spacing / 10);
  Polyline out;
  std::optional<Point> entry = g.p.entry;
  for (std::size_t ri = 0; ri < pr.regions.size(); ++ri) {
    const Region& region = pr.regions[ri];
    RegionIndex index(region);
    const double D = region_extent_across(region, g.p.angle);
    auto offsets = gradient_row_offsets(D, smin, smax, g.profile, g.reverse, false);
    std::optional<Point> cur = out.empty() ? entry : std::optional<Point>(out.back());
    // The underlay is appended before the rows so that they cover it, and wp.entry is read
    // afterwards so that the rows begin where it ended.
    if (g.underlay)
      append_join(out, gradient_underlay(region, g, D, false, cur, pr.regions), pr.regions,
                  g.p.style.stitch);
    WalkParams wp;
    wp.style = g.p.style;
    // Points into pr, which has to outlive the sewing call.
    if (g.p.pattern) wp.style.pattern = &*g.p.pattern;
    wp.underpath = g.p.underpath;
    wp.entry = out.empty() ? entry : std::optional<Point>(out.back());
    // Only the last region is led to the exit; earlier ones end wherever is left for the next to
    // start from.
    if (ri + 1 == pr.regions.size()) wp.exit = g.p.exit;
    append_join(out, sew_offsets(region, index, g.p.angle, offsets, wp), pr.regions,
                g.p.style.stitch);
  }
  std::vector<double> v;
  append_vertices(out, v);
  return v;
}

std::vector<double> generate_tatami_blend(const Ring& exterior, const Rings& holes,
                                          const TatamiConfig& config) {
  try {
    return blend_impl(exterior, holes, config);
  } catch (const core::OverlayTooComplex&) {
    // Reported as invalid input like the other refusals. fail does not return, so no value is
    // needed after it.
    fail("gradient fill: the shape is too complex to fill");
  }
}

// The result starts with the number of non-empty layers, then a layer number and a point count for
// each, then the points of layer 0 followed by those of layer 1.
std::vector<double> blend_impl(const Ring& exterior, const Rings& holes,
                               const TatamiConfig& config) {
  if (!config.gradient) fail("a colour blend needs a gradient");
  Prepared pr = prepare(exterior, holes, config);
  const GradientSetup& g = pr.g;
  const double smin = mm_to_px(g.min_spacing / 10), smax = mm_to_px(g.max_spacing / 10);
  const double inv_min = 1 / smin, inv_max = 1 / smax, total = inv_min + inv_max;
  Polyline layers[2];
  for (std::size_t ri = 0; ri < pr.regions.size(); ++ri) {
    const Region& region = pr.regions[ri];
    RegionIndex index(region);
    const double D = region_extent_across(region, g.p.angle);
    // Combined rows are 1/(1/min + 1/max) apart; the check uses that combined spacing.
    auto offsets = gradient_row_offsets(D, 1 / total, 1 / total, g.profile, g.reverse, true);
    std::vector<double> own[2];
    double acc[2] = {0, 0};
    for (double off : offsets) {
      double t = D > 0 ? off / D : 0;
      if (g.reverse) t = 1 - t;
      const double d0 = inv_max + (inv_min - inv_max) * density_profile_value(g.profile, t);
      const double d1 = total - d0;
      // Each row adds shares that sum to 1, goes to the layer that is owed more, and costs that
      // layer 1, so the two balances keep cancelling out. With a steady share of 0.75 for layer 0
      // the rows go 0, 1, 0, 0. A tie goes to layer 1.
      acc[0] += d0 / total;
      acc[1] += d1 / total;
      const int layer = acc[0] > acc[1] ? 0 : 1;
      acc[layer] -= 1;
      own[layer].push_back(off);
    }
    // The underlay is sewn once, in layer 0, which comes first in the output and so lies beneath
    // both layers.
    if (g.underlay) {
      std::optional<Point> cur =
          layers[0].empty() ? g.p.entry : std::optional<Point>(layers[0].back());
      append_join(layers[0], gradient_underlay(region, g, D, true, cur, pr.regions), pr.regions,
                  g.p.style.stitch);
    }
    for (int layer = 0; layer < 2; ++layer) {
      if (own[layer].empty()) continue;
      WalkParams wp;
      wp.style = g.p.style;
      if (g.p.pattern) wp.style.pattern = &*g.p.pattern;
      wp.underpath = g.p.underpath;
      // The layers are separate paths: each begins at the configured entry and continues from its
      // own last point, not from the other layer's.
      wp.entry = layers[layer].empty() ? g.p.entry : std::optional<Point>(layers[layer].back());
      if (ri + 1 == pr.regions.size()) wp.exit = g.p.exit;
      append_join(layers[layer], sew_offsets(region, index, g.p.angle, own[layer], wp), pr.regions,
                  g.p.style.stitch);
    }
  }
  std::vector<double> out;
  std::vector<std::pair<int, std::size_t>> runs;
  for (int layer = 0; layer < 2; ++layer)
    if (!layers[layer].empty()) runs.push_back({layer, layers[layer].size()});
  // With 120 points in layer 0 and 80 in layer 1 the header reads 2, 0, 120, 1, 80. If only layer
  // 1 has points it reads 1, 1, 80. The counts are points, not numbers in the list.
  out.push_back(static_cast<double>(runs.size()));
  for (auto [layer, count] : runs) {
    out.push_back(layer);
    out.push_back(static_cast<double>(count));
  }
  for (int layer = 0; layer < 2; ++layer) append_vertices(layers[layer], out);
  return out;
}

}  // namespace fennorbeck::stitch
