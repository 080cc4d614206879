// Satin columns between two rails whose i-th points face each other: rungs, spacing, pull
// compensation, underlay, top-stitch borders, splitting of long stitches, entry and exit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/generators/running.hpp"

namespace fennorbeck::stitch {

struct FlexiSplitPattern;  // flexi_split.hpp

enum class DensityReference { Center, Outer, Inset };
enum class SatinBorder { Satin, Zigzag, EStitch, Square };
enum class JaggedSide { None, A, B, Both };

struct JaggedEdge {
  JaggedSide side = JaggedSide::None;
  int roughness = 5;   // 1..10
  double range = 0.0;  // tenths of a millimetre
  std::uint64_t seed = 0;
};

// Lengths in tenths of a millimetre. Percent-named wire fields that are fractions of the rung
// width (`pullCompensationPct`) are stored as factors here.
struct SatinConfig {
  double spacing = 4.0;  // fixed rung spacing
  bool autoSpacing = true;
  double autoSpacingDensity = 1.0;
  DensityReference densityReference = DensityReference::Outer;
  double densityInset = 0.0;
  double minInnerSpacing = 2.0;
  double pullCompensation = 0.0;
  double pullCompensationFactor = 0.0;
  double shortStitchDistance = 0.0;
  std::vector<double> shortStitchTable;
  double maxStitchLength = 0.0;
  bool staggeredSplit = false;
  std::uint32_t splitStaggers = 4;
  std::uint64_t randomSeed = 0;
  double splitJitter = 0.0;
  double minStitchLength = 0.0;
  std::optional<core::Point> entry;
  std::optional<core::Point> exit;
  double entryExitStitchLength = 25.0;
  double seamOverlap = -1.0;  // negative: automatic
  bool manualUnderlay = false;
  bool stretchBands = false;
  bool centerUnderlay = false;
  bool contourUnderlay = false;
  bool zigzagUnderlay = false;
  double centerUnderlaySpacing = 30.0;
  std::uint32_t centerUnderlayRepeats = 2;
  double contourUnderlaySpacing = 30.0;
  double contourUnderlayInset = 4.0;
  double zigzagUnderlaySpacing = 30.0;
  double zigzagUnderlayInset = 2.0;
  double underlayEndMargin = 8.0;
  double minEndSpacing = 2.0;
  SatinBorder border = SatinBorder::Satin;
  std::uint32_t eStitchRuns = 1;
  bool satinZigzag = false;
  std::uint32_t satinCount = 1;
  std::uint32_t raisedLayers = 1;
  std::optional<JaggedEdge> jaggedEdge;
  std::optional<HandStitchStyle> handStitch;
  std::shared_ptr<const FlexiSplitPattern> flexiSplit;
  double underlayZigzagAngleDeg = 0.0;  // -80..80
  double innerSpacingLimit = 0.45;
};

// Stitch points (tenths of a millimetre) of the column between `railA` and `railB`.
core::Polyline satin_column_stitches(const core::Polyline& railA, const core::Polyline& railB,
                                     bool closed, const SatinConfig& config);

// Wire records of satin columns (millimetres).
struct WireJaggedEdge {
  std::string side;
  std::optional<std::uint32_t> roughness;
  double rangeMm = 0;
  std::optional<double> seed;

  bool operator==(const WireJaggedEdge&) const = default;
};
struct WireContour {
  std::optional<double> spacingMm, stitchLengthMm, offsetFraction, chordGapMm;
  std::optional<bool> evenDensity;

  bool operator==(const WireContour&) const = default;
};
struct WireMotifColumn {
  std::optional<std::string> name, sizing;
  std::optional<double> sizeXPct, spacingPct, sizeXMm, spacingMm;
  std::optional<bool> mirror, fit;
  std::optional<double> runStitchLengthMm;

  bool operator==(const WireMotifColumn&) const = default;
};
struct WireFlexiSplit {
  std::string pattern;
  std::optional<std::string> layout;
  std::optional<double> sizeXMm, sizeYMm, indentMm, columnSpacingMm, columnOffset, rowSpacingMm,
      rowOffset;

  bool operator==(const WireFlexiSplit&) const = default;
};
struct WireSatinConfig {
  double zigzagSpacingMm = 0;
  bool centerUnderlay = false, contourUnderlay = false, zigzagUnderlay = false;
  std::optional<double> zigzagUnderlaySpacingMm, zigzagUnderlayInsetMm;
  bool closed = false;
  std::optional<double> pullCompensationMm, maxStitchLengthMm;
  std::optional<std::string> splitMethod;
  std::optional<double> shortStitchInset;
  std::optional<bool> satinZigzag;
  std::optional<core::Point> entryPoint, exitPoint;
  std::optional<double> centerUnderlaySpacingMm;
  std::optional<std::uint32_t> centerUnderlayRepeats;
  std::optional<double> contourUnderlaySpacingMm, contourUnderlayInsetMm, minStitchLengthMm,
      shortStitchDistanceMm, entryExitStitchLengthMm;
  std::optional<std::uint32_t> splitStaggers;
  std::optional<double> pullCompensationPct;  // a factor of the rung width, despite the name
  std::optional<std::uint64_t> randomSeed;
  std::optional<double> splitJitter, seamOverlapMm, densityInsetMm, minInnerSpacingMm;
  std::optional<std::string> spacingMode;
  std::optional<double> autoSpacingDensity;
  std::optional<std::string> underlayMode, underlayBands, densityReference;
  std::optional<double> underlayEndMarginMm, minEndSpacingMm;
  std::optional<std::string> border;
  std::optional<std::uint32_t> eStitchRuns, satinCount, raisedLayers;
  std::optional<WireJaggedEdge> jaggedEdge;
  std::optional<WireContour> contour;
  std::optional<WireMotifColumn> motifColumn;
  std::optional<WireHandStitch> handStitch;
  std::optional<WireFlexiSplit> flexiSplit;
  std::optional<std::string> ends;

  bool operator==(const WireSatinConfig&) const = default;
};

SatinConfig satin_config_from_wire(const WireSatinConfig& wire);

// The column dispatcher (rails in tenths of a millimetre): a motif column when the wire config
// carries `motifColumn`, else a contour column when it carries `contour`, else satin with
// `config`. Throws GeneratorError with the column's message.
core::Polyline contour_column_fill(const core::Polyline& railA, const core::Polyline& railB,
                                   const SatinConfig& config, const WireSatinConfig& wire);

// The export: flat millimetre rails in, StitchVertices out (first vertex a jump).
std::vector<double> generate_satin(std::span<const double> railA, std::span<const double> railB,
                                   const WireSatinConfig& config);

}  // namespace fennorbeck::stitch
