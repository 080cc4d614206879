// Tatami fill generation: the configuration, region adjustment, edge run, underlay passes, the
// fill itself and the exit, joined into one stitch path. Also the entry of gradient fills and
// colour blends, which share the configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/stitch/generators/euler_walk.hpp"
#include "fennorbeck/stitch/generators/fill_pattern.hpp"
#include "fennorbeck/stitch/generators/running.hpp"

namespace fennorbeck::stitch {

// Density profiles of a gradient; v = 1 is the dense end.
struct DensityLinear {
  bool operator==(const DensityLinear&) const = default;
};
struct DensityExponential {
  double exponent = 0;

  bool operator==(const DensityExponential&) const = default;
};
struct DensityConvex {
  bool operator==(const DensityConvex&) const = default;
};
struct DensityWave {
  double cycles = 0;

  bool operator==(const DensityWave&) const = default;
};
struct DensityCustom {
  std::vector<double> samples;

  bool operator==(const DensityCustom&) const = default;
};
using DensityProfile =
    std::variant<DensityLinear, DensityExponential, DensityConvex, DensityWave, DensityCustom>;

struct TatamiGradient {
  double denseMm = 0, openMm = 0;
  bool reverse = false;
  std::optional<DensityProfile> profile;
  bool underlay = false;
  std::optional<double> underlayRowSpacingMm, underlayAngleOffsetDeg, underlayInsetMm,
      underlayCoverSpacingMm;

  bool operator==(const TatamiGradient&) const = default;
};

struct TatamiPartition {
  std::string sequence;
  double angleDeg = 0;

  bool operator==(const TatamiPartition&) const = default;
};

// The tatami configuration as it arrives (millimetres and degrees, wire field names).
struct TatamiConfig {
  double angleDeg = 0;
  double rowSpacingMm = 0;
  std::optional<double> maxStitchLengthMm;
  std::optional<std::uint32_t> staggers;
  std::optional<core::Point> entryPoint, exitPoint;
  std::optional<bool> fillUnderlay;
  std::optional<double> fillUnderlayRowSpacingMm, fillUnderlayMaxStitchLengthMm,
      fillUnderlayInsetMm, pullCompensationMm, tatamiPullCompensationMm, expandMm,
      tatamiPullCompensationPct, endRowSpacingMm;
  std::optional<bool> skipLast, underpath, fillUnderlaySkipLast, underlayUnderpath;
  std::optional<double> minStitchLengthMm;
  std::optional<std::string> backstitch;
  std::optional<double> randomFactor;
  std::optional<double> randomSeed;
  std::optional<core::Point> staggerOffsets;
  std::optional<TatamiPartition> partition;
  std::optional<WireHandStitch> handStitch;
  std::optional<std::string> fillUnderlayStyle;
  std::optional<bool> fillUnderlayEdgeRun;
  std::optional<double> fillUnderlayEdgeRunStitchLengthMm;
  std::optional<std::string> pattern;
  std::optional<double> patternSizeMm;
  std::optional<core::Point> patternGapMm, patternPhase;
  std::optional<double> patternInteriorMm, patternOrientationDeg;
  std::optional<TatamiGradient> gradient;

  bool operator==(const TatamiConfig&) const = default;
};

// The shape in tenths of a millimetre (rings open or closed); StitchVertices in millimetres,
// the first vertex a jump and every other a stitch. Throws EngineError(InvalidInput).
std::vector<double> generate_tatami_fill(const core::Ring& exterior, const core::Rings& holes,
                                         const TatamiConfig& config);

// Two interleaved gradient layers whose densities cross-fade: a flat list [R, (layer, count) x
// R, then each run's vertex triples in millimetres], count being the run's number of vertices.
std::vector<double> generate_tatami_blend(const core::Ring& exterior, const core::Rings& holes,
                                          const TatamiConfig& config);

namespace tatami {

// Internal parameters of a tatami fill, lengths in internal pixels, angles in radians.
struct TatamiParams {
  double angle = 0;
  double row_spacing = 0;
  std::optional<double> end_row_spacing;
  NeedleStyle style;  // fill needle style (angle, spacing, stitch, ...)
  bool underpath = false;
  std::optional<Point> entry, exit;
  bool underlay = true;
  bool underlay_double = false;
  double underlay_spacing = 0, underlay_stitch = 0, underlay_inset = 0;
  bool underlay_skip_last = false, underlay_underpath = false;
  bool edge_run = false;
  double edge_run_length = 0;
  double expand = 0, pull_fixed = 0, pull_pct = 0;
  std::optional<PatternTiling> pattern;
};

// Converts and checks the configuration (throws EngineError(InvalidInput)).
TatamiParams tatami_params(const TatamiConfig& config);

// One region's stitches (pixels): rows laid at the lattice and sewn in one walk.
Polyline tatami_fill_region(const Region& region, const RowLattice& lattice,
                            const WalkParams& params);

// The fill without a gradient (generate_tatami_fill picks it or the gradient fill).
std::vector<double> plain_tatami_fill(const core::Ring& exterior, const core::Rings& holes,
                                      const TatamiConfig& config);

}  // namespace tatami
}  // namespace fennorbeck::stitch
