// Pixel grids sewn as small satin blocks, one per cell, with the stitch direction of each cell
// chosen by a scheme (checkerboard, by slot, horizontal, vertical or a per-cell grid).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fennorbeck/stitch/generators/cross_stitch.hpp"

namespace fennorbeck::stitch {

// The smallest cell in millimetres: below it satin stitches are too short to cover.
inline constexpr double kMinSatinGridCellMm = 1.0;
inline double satin_grid_min_cell_mm() { return kMinSatinGridCellMm; }

struct SatinGridOptions {
  double cellSizeMm = 0;
  std::optional<std::string> direction;  // absent: checkerboard
  // Per-cell directions (rows of numbers, bit 0: 1 vertical); used instead of `direction`.
  std::optional<std::vector<std::vector<double>>> directionGrid;
  std::optional<double> bleedMm, zigzagSpacingMm, maxTravelMm;

  bool operator==(const SatinGridOptions&) const = default;
};

// One block per slot with stitches, in slot order. Throws EngineError (invalid input).
std::vector<GridBlock> satin_grid(const GridInput& grid, const SatinGridOptions& options);

}  // namespace fennorbeck::stitch
