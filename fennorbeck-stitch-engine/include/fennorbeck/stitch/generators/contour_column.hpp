// Satin columns filled with something other than satin: running lines that follow the rails
// (contour columns) and motifs laid along the column (motif columns, motif_column.hpp).
#pragma once

#include <optional>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::stitch {

struct WireContour;

// Lengths in tenths of a millimetre.
struct ContourColumnConfig {
  double spacing = 20.0;
  double stitchLength = 25.0;
  double offsetFraction = 0.5;
  double chordGap = 0.0;
  bool evenDensity = false;
  bool closed = false;
  std::optional<core::Point> entry;
  std::optional<core::Point> exit;
};

ContourColumnConfig contour_config_from_wire(const WireContour& wire);

// Needle points (tenths of a millimetre). Throws GeneratorError with the column's message.
core::Polyline contour_column_stitches(const core::Polyline& railA, const core::Polyline& railB,
                                       const ContourColumnConfig& config);

}  // namespace fennorbeck::stitch
