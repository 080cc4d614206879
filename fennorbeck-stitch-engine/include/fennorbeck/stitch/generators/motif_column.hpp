// Motif columns: motifs of the fill-pattern table laid along a satin column, bent with it and
// stretched from rail to rail, joined by running stitch.
#pragma once

#include <optional>
#include <string>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::stitch {

struct WireMotifColumn;

// Lengths in tenths of a millimetre. With proportional sizing the size and spacing are factors
// of the motif's natural length and gap at the local column width (1.0 = natural proportion),
// even though their wire names end in "Pct".
struct MotifColumnConfig {
  std::string name = "heart";
  bool fixedSizing = false;
  double sizeFactor = 1.0;
  double spacingFactor = 1.0;
  std::optional<double> length;  // fixed sizing; absent: the motif's own width
  std::optional<double> gap;     // fixed sizing; absent: the motif's gap
  bool mirror = false;
  std::optional<bool> fit;  // absent: on for a closed column
  double runStitchLength = 25.0;
  double motifStitchLength = 15.0;
  bool closed = false;
};

MotifColumnConfig motif_column_config_from_wire(const WireMotifColumn& wire);

// Needle points (tenths of a millimetre). Throws GeneratorError with the column's message.
core::Polyline motif_column_stitches(const core::Polyline& railA, const core::Polyline& railB,
                                     const MotifColumnConfig& config);

}  // namespace fennorbeck::stitch
