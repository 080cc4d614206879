// Running stitch: the shared running path that every line-sewing generator calls (points in
// tenths of a millimetre), and the running-stitch export with its motif runs (millimetres).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::stitch {

struct BackstitchStyle {
  double thickness = 0.0;
  double overlap = 0.0;  // 0..0.9
  std::uint8_t strokes = 1;
};

struct StemStitchStyle {
  double thickness = 0.0;
  double spacing = 1.0;  // > 0
  double overlap = 0.0;  // 0..0.9
  std::uint8_t strokes = 1;
};

struct HandStitchStyle {
  std::uint64_t seed = 0;
  std::uint8_t length = 0;  // levels 0..5
  std::uint8_t angle = 0;
  std::uint8_t count = 1;  // 1..255
  std::uint8_t random = 0;
};

// Lengths in tenths of a millimetre.
struct RunningConfig {
  std::optional<core::Point> entry;
  std::optional<core::Point> exit;
  std::optional<BackstitchStyle> backstitch;
  std::optional<StemStitchStyle> stemstitch;
  std::optional<HandStitchStyle> handStitch;
  double tolerance = 2.0;
  double randomSigma = 0.3;
  std::uint64_t randomSeed = 0;
  double minCornerAngleDeg = 45.0;
  double minStitchLength = 0.0;
  std::vector<double> lengths{30.0};
  std::vector<std::uint8_t> repeats;
  std::set<std::uint32_t> anchors;
  std::uint32_t passes = 1;
  bool randomize = false;
  bool cycle = false;
};

// Needle points along `points` (at least two; a single point comes back as it is).
core::Polyline generate_running_path(const core::Polyline& points, const RunningConfig& config);

// The point at arc length `d`, clamped to the ends; none for an empty line.
std::optional<core::Point> point_at_distance(const core::Polyline& points, double d);

// Tenths of a millimetre to StitchVertices in millimetres: the first point as a jump and then as
// a stitch, every later point a stitch.
std::vector<double> run_points_to_vertices(const core::Polyline& points);

// Points times `to_mm` appended as StitchVertices: the first a jump, every other a stitch.
void append_path_vertices(const core::Polyline& points, double to_mm, std::vector<double>& out);

// Wire records of the running-stitch export (millimetres).
struct WireSculptureRun {
  double aMm = 0, bMm = 0;
  std::uint32_t aCount = 0, bCount = 0;

  bool operator==(const WireSculptureRun&) const = default;
};
struct WireBackstitchRun {
  std::uint32_t strokes = 0;
  double thicknessMm = 0, overlap = 0;

  bool operator==(const WireBackstitchRun&) const = default;
};
struct WireStemstitch {
  double thicknessMm = 0, spacingMm = 0, overlap = 0;
  std::uint32_t strokes = 0;

  bool operator==(const WireStemstitch&) const = default;
};
struct WireHandStitch {
  std::uint32_t length = 0, angle = 0, count = 0, random = 0;
  double seed = 0;

  bool operator==(const WireHandStitch&) const = default;
};
struct WireMotifRun {
  std::string name;
  std::optional<double> sizeMm, gapMm;
  std::optional<bool> mirror, omitFirst, omitLast, fit;

  bool operator==(const WireMotifRun&) const = default;
};
struct WireRunningConfig {
  double stitchLengthMm = 0;
  std::uint32_t beanRepeats = 0;
  std::optional<std::uint32_t> passes;
  std::optional<core::Point> entryPoint, exitPoint;
  std::optional<double> toleranceMm;
  std::optional<double> minCornerAngleDeg;
  std::optional<bool> randomize;
  std::optional<std::uint64_t> randomSeed;
  std::optional<double> randomSigma;
  std::optional<std::vector<std::uint32_t>> anchorVertices;
  std::optional<double> minStitchLengthMm;
  std::optional<WireSculptureRun> sculpture;
  std::optional<WireBackstitchRun> backstitch;
  std::optional<WireStemstitch> stemstitch;
  std::optional<WireHandStitch> handStitch;
  std::optional<WireMotifRun> motif;

  bool operator==(const WireRunningConfig&) const = default;
};

// Converts the wire record; anchors are taken as given (the export remaps them first).
RunningConfig running_config_from_wire(const WireRunningConfig& wire);
HandStitchStyle hand_stitch_from_wire(const WireHandStitch& wire);

// The export: flat millimetre pairs in, StitchVertices out. Throws GeneratorError whose text
// starts with "InvalidInput: ".
std::vector<double> generate_running_stitch(std::span<const double> points,
                                            const WireRunningConfig& config);

}  // namespace fennorbeck::stitch
