// The fill-pattern motif table: 23 named motifs shared by patterned tatami, motif runs, motif
// columns, flexi split and motif fills, and the run motif that lays a table motif along a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::stitch {

// Which gaps and phases of a motif a user may change.
enum class MotifFamily { LinesAcross, LinesAlong, Separate, Tessellation };

struct PatternMotif {
  std::string name;
  MotifFamily family = MotifFamily::Separate;
  std::vector<core::Polyline> strokes;  // in the motif's own drawing units
  double width = 0.0;                   // natural size, tenths of a millimetre
  double height = 0.0;
  double gapAcross = 0.0;  // tenths of a millimetre; negative values overlap neighbours
  double gapAlong = 0.0;
  double rowOffset = 0.0;  // fraction of the pitch across
  double phaseAcross = 0.0;
  double phaseAlong = 0.0;
  double orientation = 0.0;  // radians
  double cutClearance = 5.0;
  std::optional<double> interiorLength;

  bool gap_across_adjustable() const;
  bool gap_along_adjustable() const;
  bool phase_across_adjustable() const;
  bool phase_along_adjustable() const;
  // Every stroke has at least four points and ends where it starts.
  bool is_closed() const;
  // A lines-along motif with a width is drawn standing up; run instances lie it down.
  bool is_upright() const;
  // The gap that run instances of this motif carry between them.
  double run_gap() const;
};

// The motif whose name equals `name` exactly, or none.
std::optional<PatternMotif> tatami_pattern_motifs(std::string_view name);

// The names of the table, in table order.
const std::vector<std::string>& pattern_motif_names();

// A motif prepared for laying instances along a line: strokes normalised to start at the origin
// of their bounding box, with the points where an instance enters and leaves.
struct RunMotif {
  std::vector<core::Polyline> strokes;
  core::Point refStart;
  core::Point refEnd;
  double width = 0.0;  // natural size (tenths of a millimetre), after the upright swap
  double height = 0.0;
  double gap = 0.0;        // run gap, tenths of a millimetre
  double drawWidth = 0.0;  // bounding box of the strokes, drawing units
  double drawHeight = 0.0;
  double closedTolerance = 0.0;
};

RunMotif run_motif_from_pattern(const PatternMotif& motif);

// One stroke chain: the strokes of `motif` scaled to `width` x `height` (tenths of a millimetre),
// optionally mirrored across, chained from the reference start into one path. `refStart` and
// `refEnd` receive the scaled reference points.
core::Polyline chain_run_motif(const RunMotif& motif, double width, double height, bool mirror,
                               core::Point* refStart, core::Point* refEnd);

}  // namespace fennorbeck::stitch
