// The satin export: wire conversion, the column dispatcher and generate_satin.
#include <algorithm>
#include <cmath>

#include "fennorbeck/stitch/generators/contour_column.hpp"
#include "fennorbeck/stitch/generators/flexi_split.hpp"
#include "fennorbeck/stitch/generators/motif_column.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Polyline;
using namespace detail;

namespace {

// A value that is absent, not finite or negative counts as not given, so the caller keeps its
// default; zero is accepted.
bool finite_nonneg(const std::optional<double>& v) { return v && std::isfinite(*v) && *v >= 0; }

}  // namespace

// Starts from the defaults of SatinConfig and overwrites them field by field. Lengths pass through
// mm_to_tenths, while factors, counts and seeds are copied unscaled. Most optional numbers that
// are absent or not finite leave the default in place, so one bad field doesn't spoil the rest.
// Nothing is thrown here for a bad spacing; generate_satin checks that after this returns.
SatinConfig satin_config_from_wire(const WireSatinConfig& w) {
  SatinConfig c;
  c.spacing = mm_to_tenths(w.zigzagSpacingMm);
  // Any mode other than the exact word "fixed", an absent one included, selects automatic spacing.
  c.autoSpacing = w.spacingMode.value_or("") != "fixed";
  if (finite_nonneg(w.autoSpacingDensity)) c.autoSpacingDensity = *w.autoSpacingDensity;
  const std::string ref = w.densityReference.value_or("");
  // A finite inset takes precedence over a reference of "center". A negative inset is raised to 0
  // but still selects the Inset reference.
  if (w.densityInsetMm && std::isfinite(*w.densityInsetMm)) {
    c.densityReference = DensityReference::Inset;
    c.densityInset = std::max(0.0, mm_to_tenths(*w.densityInsetMm));
  } else if (ref == "center") {
    c.densityReference = DensityReference::Center;
  }
  if (w.minInnerSpacingMm && std::isfinite(*w.minInnerSpacingMm))
    c.minInnerSpacing = mm_to_tenths(*w.minInnerSpacingMm);
  // Must follow the assignment above so that "center" overrides an explicit minimum. It tests the
  // wire word and not the chosen reference, so it also applies when an inset has selected Inset.
  if (ref == "center") c.minInnerSpacing = 0.0;
  if (w.pullCompensationMm && std::isfinite(*w.pullCompensationMm))
    c.pullCompensation = mm_to_tenths(*w.pullCompensationMm);
  if (w.pullCompensationPct && std::isfinite(*w.pullCompensationPct))
    c.pullCompensationFactor = *w.pullCompensationPct;
  // Giving an inset also sets the distance to 2.5 tenths (0.25 mm). The explicit distance is read
  // afterwards so that it can replace that value.
  if (w.shortStitchInset && std::isfinite(*w.shortStitchInset)) {
    c.shortStitchTable = {0.0, *w.shortStitchInset};
    c.shortStitchDistance = 2.5;
  }
  if (w.shortStitchDistanceMm && std::isfinite(*w.shortStitchDistanceMm))
    c.shortStitchDistance = mm_to_tenths(*w.shortStitchDistanceMm);
  if (w.maxStitchLengthMm && std::isfinite(*w.maxStitchLengthMm))
    c.maxStitchLength = std::max(0.0, mm_to_tenths(*w.maxStitchLengthMm));
  c.staggeredSplit = w.splitMethod.value_or("") == "staggered";
  // Zero is raised to 1, as with the other counts below.
  if (w.splitStaggers) c.splitStaggers = std::max<std::uint32_t>(1, *w.splitStaggers);
  if (w.randomSeed) c.randomSeed = *w.randomSeed;
  // Out-of-range jitter is pulled to the nearest limit instead of being refused: 0.9 becomes 0.45
  // and -1 becomes 0.
  if (w.splitJitter && std::isfinite(*w.splitJitter))
    c.splitJitter = std::clamp(*w.splitJitter, 0.0, 0.45);
  if (w.minStitchLengthMm && std::isfinite(*w.minStitchLengthMm))
    c.minStitchLength = std::max(0.0, mm_to_tenths(*w.minStitchLengthMm));
  if (w.entryPoint) c.entry = mm_to_tenths(*w.entryPoint);
  if (w.exitPoint) c.exit = mm_to_tenths(*w.exitPoint);
  // Zero and negative lengths are ignored here, not clamped, so the default length stays.
  if (w.entryExitStitchLengthMm && std::isfinite(*w.entryExitStitchLengthMm) &&
      *w.entryExitStitchLengthMm > 0)
    c.entryExitStitchLength = mm_to_tenths(*w.entryExitStitchLengthMm);
  if (w.seamOverlapMm && std::isfinite(*w.seamOverlapMm))
    c.seamOverlap = mm_to_tenths(*w.seamOverlapMm);
  c.manualUnderlay = w.underlayMode.value_or("") == "manual";
  c.stretchBands = w.underlayBands.value_or("") == "stretch";
  c.centerUnderlay = w.centerUnderlay;
  c.contourUnderlay = w.contourUnderlay;
  c.zigzagUnderlay = w.zigzagUnderlay;
  // The fallback is already in tenths while the wire value is in millimetres, so 30.0 below means
  // 3 mm and 4.0 means 0.4 mm. Unlike the blocks above, this always yields a value to assign, and
  // a negative wire value passes through.
  auto len = [](const std::optional<double>& v, double def) {
    return v && std::isfinite(*v) ? mm_to_tenths(*v) : def;
  };
  c.centerUnderlaySpacing = len(w.centerUnderlaySpacingMm, 30.0);
  if (w.centerUnderlayRepeats)
    c.centerUnderlayRepeats = std::max<std::uint32_t>(1, *w.centerUnderlayRepeats);
  c.contourUnderlaySpacing = len(w.contourUnderlaySpacingMm, 30.0);
  c.contourUnderlayInset = len(w.contourUnderlayInsetMm, 4.0);
  c.zigzagUnderlaySpacing = len(w.zigzagUnderlaySpacingMm, 30.0);
  c.zigzagUnderlayInset = len(w.zigzagUnderlayInsetMm, 2.0);
  c.underlayEndMargin = std::max(0.0, len(w.underlayEndMarginMm, 8.0));
  c.minEndSpacing = len(w.minEndSpacingMm, 2.0);
  const std::string border = w.border.value_or("");
  // An absent or unknown border name ends as plain satin, without an error.
  c.border = border == "zigzag"    ? SatinBorder::Zigzag
             : border == "estitch" ? SatinBorder::EStitch
             : border == "square"  ? SatinBorder::Square
                                   : SatinBorder::Satin;
  if (w.eStitchRuns) c.eStitchRuns = std::max<std::uint32_t>(1, *w.eStitchRuns);
  c.satinZigzag = w.satinZigzag.value_or(false);
  if (w.satinCount) c.satinCount = std::max<std::uint32_t>(1, *w.satinCount);
  if (w.raisedLayers) c.raisedLayers = std::max<std::uint32_t>(1, *w.raisedLayers);
  if (w.jaggedEdge) {
    const auto& j = *w.jaggedEdge;
    JaggedEdge e;
    e.side = j.side == "left"    ? JaggedSide::A
             : j.side == "right" ? JaggedSide::B
             : j.side == "both"  ? JaggedSide::Both
                                 : JaggedSide::None;
    // A range that is negative or not finite cancels the side chosen above, so the test at the end
    // of this block leaves jaggedEdge unset.
    if (!std::isfinite(j.rangeMm) || j.rangeMm < 0) e.side = JaggedSide::None;
    e.range = std::isfinite(j.rangeMm) ? mm_to_tenths(j.rangeMm) : 0.0;
    // Roughness is held between 1 and 10, so 0 becomes 1 and 25 becomes 10; 5 is used when none is
    // given.
    e.roughness =
        j.roughness ? static_cast<int>(std::clamp<std::uint32_t>(*j.roughness, 1, 10)) : 5;
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so such seeds saturate
    // to the largest integer. The literal itself rounds to 2^64 as a double, which makes >= the
    // right test.
    if (j.seed && std::isfinite(*j.seed) && *j.seed >= 0)
      e.seed = *j.seed >= 18446744073709551615.0 ? ~std::uint64_t{0}
                                                 : static_cast<std::uint64_t>(std::round(*j.seed));
    if (e.side != JaggedSide::None) c.jaggedEdge = e;
  }
  if (w.handStitch) c.handStitch = hand_stitch_from_wire(*w.handStitch);
  // An empty pattern, or one the conversion yields nothing for, leaves flexiSplit unset.
  if (w.flexiSplit && !w.flexiSplit->pattern.empty()) {
    if (auto p = flexi_split_from_wire(*w.flexiSplit))
      c.flexiSplit = std::make_shared<const FlexiSplitPattern>(std::move(*p));
  }
  return c;
}

// Picks one generator by precedence: a motif column wins over a contour, and satin is used when
// neither is given. The closed flag comes from the wire config in all three cases. Contour is
// handed entry and exit from cfg, already in tenths; the motif branch takes nothing from cfg.
Polyline contour_column_fill(const Polyline& railA, const Polyline& railB, const SatinConfig& cfg,
                             const WireSatinConfig& w) {
  if (w.motifColumn) {
    MotifColumnConfig mc = motif_column_config_from_wire(*w.motifColumn);
    mc.closed = w.closed;
    return motif_column_stitches(railA, railB, mc);
  }
  if (w.contour) {
    ContourColumnConfig cc = contour_config_from_wire(*w.contour);
    cc.closed = w.closed;
    cc.entry = cfg.entry;
    cc.exit = cfg.exit;
    return contour_column_stitches(railA, railB, cc);
  }
  return satin_column_stitches(railA, railB, w.closed, cfg);
}

std::vector<double> generate_satin(std::span<const double> a, std::span<const double> b,
                                   const WireSatinConfig& w) {
  if (a.size() % 2 != 0 || b.size() % 2 != 0)
    throw GeneratorError("rails must have even length (x, y pairs)");
  const std::size_t na = a.size() / 2, nb = b.size() / 2;
  // Tested before the counts are compared, so rails of 1 and 5 points give an empty result and not
  // an error.
  if (na < 2 || nb < 2) return {};
  if (na != nb)
    throw GeneratorError(fill_template("satin rails must have equal point counts (got {} vs {})",
                                       {std::to_string(na), std::to_string(nb)}));
  // The counts are known to be equal by now, so one index fills both rails and point i of A is
  // paired with point i of B.
  Polyline A(na), B(nb);
  for (std::size_t i = 0; i < na; ++i) {
    A[i] = {mm_to_tenths(a[2 * i]), mm_to_tenths(a[2 * i + 1])};
    B[i] = {mm_to_tenths(b[2 * i]), mm_to_tenths(b[2 * i + 1])};
    // Checked after conversion, so a coordinate that is no longer finite in tenths is refused as
    // well.
    if (!core::is_finite(A[i]) || !core::is_finite(B[i]))
      throw GeneratorError("rail points must be finite numbers");
  }
  SatinConfig cfg = satin_config_from_wire(w);
  // Motif and contour columns never reach satin_column_stitches, so a bad zigzag spacing must not
  // reject them.
  if (!w.motifColumn && !w.contour) {
    // A spacing that is not a positive number could never advance along the column.
    if (!cfg.autoSpacing && !(std::isfinite(cfg.spacing) && cfg.spacing > 0))
      throw GeneratorError(fill_template("the satin spacing must be positive and finite, got {}",
                                         {format_number(w.zigzagSpacingMm)}));
    // Automatic spacing does not use the fixed value for rungs; it still sizes the seam overlap.
    if (cfg.autoSpacing && !(std::isfinite(cfg.spacing) && cfg.spacing > 0)) cfg.spacing = 4.0;
  }
  Polyline pts = contour_column_fill(A, B, cfg, w);
  std::vector<double> v;
  append_path_vertices(pts, tenths_to_mm(1.0), v);
  return v;
}

}  // namespace fennorbeck::stitch
