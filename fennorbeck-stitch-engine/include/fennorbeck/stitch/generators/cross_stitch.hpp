// Pixel grids sewn as cross stitches: every painted cell gets two diagonal legs, cells of one
// palette slot that touch are sewn as one walk.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fennorbeck/stitch/pattern.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"

namespace fennorbeck::stitch {

// A cell holding no palette slot.
inline constexpr std::uint32_t EMPTY_CELL = 0xFFFFFFFFu;
inline constexpr std::size_t kMaxGridPaletteSlots = 65536;
// Painted cells one grid or picture may hold: each becomes several needle points, and a design
// beyond this many cells would not fit a machine file anyway.
inline constexpr std::size_t kMaxPaintedCells = 1'000'000;

// One palette slot's stitches of a grid (millimetres, y up: row 0 is the top row).
struct GridBlock {
  std::uint32_t slot = 0;
  PatternBlock block;
};

struct GridInput {
  std::span<const std::uint32_t> cells;  // row by row
  std::uint32_t cols = 0, rows = 0;
  std::span<const std::uint8_t> paletteRgb;  // 3 bytes per slot
};

// The shared checks; `name` prefixes the messages. Throws EngineError (invalid input).
void check_grid(const char* name, const GridInput& grid);

// A pattern whose coordinates are grid tenths (x right, y down from the top-left corner) split
// into one block per colour change, y turned up: y_mm = height_mm - y * 0.1.
std::vector<GridBlock> grid_pattern_to_blocks(const EnginePattern& pattern, double heightTenths);

std::vector<GridBlock> cross_stitch_from_grid(const GridInput& grid, double cellSizeMm);

// Every opaque pixel of the picture becomes one cell of its exact colour. Blocks are centred on
// the origin, y up.
std::vector<PatternBlock> cross_stitch_from_image(std::span<const std::uint8_t> bytes,
                                                  double cellSizeMm);

}  // namespace fennorbeck::stitch
