// Flexi split: satin top stitches cut where they cross a repeated motif pattern, so that the
// pattern shows in the satin.
#pragma once

#include <optional>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::stitch {

struct WireFlexiSplit;

enum class FlexiLayout { SingleLine = 0, SingleLineScaled = 1, Rows = 2, RowsScaled = 3 };

// Lengths in tenths of a millimetre.
struct FlexiSplitPattern {
  struct Segment {
    double x0, y0, x1, y1;  // within the tile, 0..sizeX by 0..sizeY
  };
  std::vector<Segment> segments;
  FlexiLayout layout = FlexiLayout::SingleLine;
  double sizeX = 0.0, sizeY = 0.0;
  double indent = 0.0;
  double columnSpacing = 0.0;  // free space between tiles along the column
  double columnOffset = 0.0;   // fraction of the column pitch
  double rowSpacing = 0.0;
  double rowOffset = 0.0;  // fraction of the column pitch, per row
  double minPiece = 5.0;   // pieces shorter than this are merged into their neighbour
};

// The pattern for a wire record, or none when its motif name is unknown. Throws GeneratorError
// when the tile could never be laid (non-positive repeat, non-finite values).
std::optional<FlexiSplitPattern> flexi_split_from_wire(const WireFlexiSplit& wire);

struct FlexiRung {
  core::Point a, b;
};

// Column coordinates of every rung: position along the column (stretched in the scaled
// layouts) and width.
struct FlexiFrame {
  std::vector<double> u;
  std::vector<double> width;
  double maxWidth = 0.0;
  double length = 0.0;
  bool flipY = false;
};

FlexiFrame flexi_frame(const std::vector<FlexiRung>& rungs, const FlexiSplitPattern& pattern,
                       const core::Polyline& railA, const core::Polyline& railB);

// `points[k]` lies on rung `rungOf[k]`, on rail A when `sideA[k]`. Returns the points with the
// cuts of every stitch inserted.
core::Polyline flexi_cut_stitches(const core::Polyline& points,
                                  const std::vector<std::size_t>& rungOf,
                                  const std::vector<bool>& sideA, const FlexiFrame& frame,
                                  const FlexiSplitPattern& pattern);

}  // namespace fennorbeck::stitch
