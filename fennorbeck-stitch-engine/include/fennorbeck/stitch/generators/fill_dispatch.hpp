// The non-tatami fill family: one entry point that fills a polygon with holes with offset rings,
// a spiral, a radial satin sunburst, a maze, a stipple, a motif grid or an appliqué.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/generators/running.hpp"

namespace fennorbeck::stitch {

// The shape to fill, in tenths of a millimetre. Rings do not repeat their first point.
struct FillShape {
  core::Ring exterior;
  core::Rings holes;
};

// Wire records of the fill family (millimetres, degrees).
struct WireFillRun {
  std::optional<double> stitchLengthMm;
  std::optional<std::uint32_t> beanRepeats;
  std::optional<WireSculptureRun> sculpture;
  std::optional<WireBackstitchRun> backstitch;
  std::optional<WireStemstitch> stemstitch;
  std::optional<WireHandStitch> handStitch;

  bool operator==(const WireFillRun&) const = default;
};

struct WireMotifFill {
  std::optional<std::string> name;
  std::optional<double> sizeMm, columnSpacingMm, rowSpacingMm, rowOffsetMm, rotationDeg;
  std::optional<bool> scaleToGrid;
  std::optional<std::string> atEdge;

  bool operator==(const WireMotifFill&) const = default;
};

// Flat x, y pairs in millimetres; handles are absolute positions.
struct WireBezierRing {
  std::vector<double> anchors, handlesOut, handlesIn;

  bool operator==(const WireBezierRing&) const = default;
};

struct WireApplique {
  std::optional<bool> preCut;
  std::optional<double> guideOffsetMm;
  std::optional<std::string> tack;
  std::optional<double> tackWidthMm, tackSpacingMm;
  std::optional<std::string> cover;
  std::optional<double> coverWidthMm, coverSpacingMm, coverOffsetMm;
  std::optional<std::string> cornerMethod;
  std::optional<std::vector<WireBezierRing>> rings;

  bool operator==(const WireApplique&) const = default;
};

struct WireFillStitchConfig {
  std::string kind;
  std::optional<WireFillRun> run;
  std::optional<core::Point> entryPoint, exitPoint;
  std::optional<double> loopSpacingMm, insetMm, jitter, seed, spacingMm;
  std::optional<std::string> sequence;
  std::optional<core::Point> centre;
  std::optional<double> holeRadiusMm, splitLengthMm, smoothing;
  std::optional<std::string> direction;
  std::optional<WireApplique> applique;
  std::optional<WireMotifFill> motif;

  bool operator==(const WireFillStitchConfig&) const = default;
};

// StitchVertices in millimetres (first point twice, codes 0 then 1; the appliqué adds trims 2
// and stops 3). Throws GeneratorError whose text starts with "InvalidInput: ".
std::vector<double> generate_fill_stitch(const FillShape& shape,
                                         const WireFillStitchConfig& config);

// The fabric's cut outline: ring count, each ring's point count, then x, y pairs in
// millimetres. Throws GeneratorError like generate_fill_stitch.
std::vector<double> applique_cut_shape(const FillShape& shape, const WireFillStitchConfig& config);

}  // namespace fennorbeck::stitch
