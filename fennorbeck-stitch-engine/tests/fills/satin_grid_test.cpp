/*
 * Checks satin_grid, which turns a grid of palette slots into one block of satin stitches per
 * colour. A Grid holds the cells, opts() sets the cell size and direction, and the result is read
 * as flat x, y, type triples in which 1 is a stitch, 0 a jump and 2 a trim. Options are given in
 * mm, but the refusals quote them in units of 0.1 mm.
 */
#include "fennorbeck/stitch/generators/satin_grid.hpp"

#include <gtest/gtest.h>

#include "fill_test_support.hpp"

using namespace fennorbeck::stitch;
using fills_test::error_of;

namespace {

constexpr std::uint32_t E = EMPTY_CELL;

// Cells run row by row from the top, each holding a palette slot or E. The palette has three bytes
// per slot, red first, so {10, 20, 30} makes slot 0 come out as #0a141e.
struct Grid {
  std::vector<std::uint32_t> cells;
  std::uint32_t cols, rows;
  std::vector<std::uint8_t> palette;
  GridInput in() const { return {cells, cols, rows, palette}; }
};

SatinGridOptions opts(double cell, std::string dir = "checkerboard") {
  SatinGridOptions o;
  o.cellSizeMm = cell;
  o.direction = std::move(dir);
  return o;
}

// Starts at index 2 and steps by 3 so that only the type of each triple is compared, never a
// coordinate that happens to equal it.
int count(const std::vector<double>& v, double type) {
  int n = 0;
  for (std::size_t i = 2; i < v.size(); i += 3) n += v[i] == type;
  return n;
}

TEST(SatinGrid, OptionChecks) {
  Grid g{{0}, 1, 1, {1, 2, 3}};
  EXPECT_EQ(satin_grid_min_cell_mm(), 1.0);
  EXPECT_EQ(error_of([&] { satin_grid(g.in(), opts(0.9)); }),
            "invalid input: satin_grid: cell_size must be a finite number of at least "
            "MIN_SATIN_GRID_CELL_SIZE (10 = 1 mm), got 9. Below that the satin stitches are too "
            "short to cover — they perforate the fabric and break thread.");
  // The limit itself is accepted; only sizes below 1 mm are refused.
  EXPECT_NO_THROW(satin_grid(g.in(), opts(1.0)));
  auto o = opts(2.0);
  o.zigzagSpacingMm = 0;
  EXPECT_EQ(error_of([&] { satin_grid(g.in(), o); }),
            "invalid input: satin_grid: zigzag_spacing must be a finite number > 0, got 0");
  o = opts(2.0);
  o.bleedMm = -0.1;
  EXPECT_EQ(error_of([&] { satin_grid(g.in(), o); }),
            "invalid input: satin_grid: bleed must be a finite number >= 0, got -1");
  o = opts(2.0);
  o.maxTravelMm = -1;
  EXPECT_EQ(error_of([&] { satin_grid(g.in(), o); }),
            "invalid input: satin_grid: max_travel must be >= 0 (infinity for no cap), got -10");
  EXPECT_EQ(error_of([&] { satin_grid(g.in(), opts(2.0, "diagonal")); }),
            "invalid input: satin_grid: unknown direction diagonal; expected checkerboard, "
            "checkerboardInverted, bySlot, horizontal or vertical");
  o = opts(2.0);
  o.directionGrid = std::vector<std::vector<double>>{{0, 1}};
  EXPECT_EQ(error_of([&] { satin_grid(g.in(), o); }),
            "invalid input: satin_grid: direction grid is 1 rows x 2 columns but the cell grid is "
            "1 x 1 — they must match");
  o = opts(2.0);
  // Positive and finite, so it passes the spacing check, but a 2 mm cell at this spacing needs at
  // least 2 / 1e-7, or 20 million, stitches, well over the limit.
  o.zigzagSpacingMm = 1e-7;
  EXPECT_NE(error_of([&] { satin_grid(g.in(), o); }).find("exceed the limit of 5000000 stitches"),
            std::string::npos);
  Grid empty{{E}, 1, 1, {1, 2, 3}};
  EXPECT_EQ(error_of([&] { satin_grid(empty.in(), opts(2.0)); }),
            "invalid input: satin_grid: grid has no painted cells (every cell is EMPTY_CELL)");
}

TEST(SatinGrid, CellBlockStitchesSpanTheCellWithBleed) {
  // One 2 mm cell at the top-left of a 1 x 2 grid, horizontal stitches, 0.4 mm spacing: 10
  // stitches across x -0.25..2.25 mm, stepping down from the top edge (y 4) to y 2.
  Grid g{{0, E}, 1, 2, {10, 20, 30}};
  auto blocks = satin_grid(g.in(), opts(2.0, "horizontal"));
  ASSERT_EQ(blocks.size(), 1u);
  const auto& v = blocks[0].block.vertices;
  EXPECT_EQ(blocks[0].block.color, "#0a141e");
  // The box starts inside out so that the first stitch sets all four sides. Only type 1 points
  // count, which keeps jumps and trims from widening it.
  double lx = INFINITY, hx = -INFINITY, ly = INFINITY, hy = -INFINITY;
  for (std::size_t i = 0; i < v.size(); i += 3)
    if (v[i + 2] == 1) {
      lx = std::min(lx, v[i]);
      hx = std::max(hx, v[i]);
      ly = std::min(ly, v[i + 1]);
      hy = std::max(hy, v[i + 1]);
    }
  // The bleed lengthens the stitches by 0.25 mm at both ends, so a cell from 0 to 2 gives -0.25 to
  // 2.25. Across the stitches there is none, and y stays within 2 to 4.
  EXPECT_NEAR(lx, -0.25, 1e-9);
  EXPECT_NEAR(hx, 2.25, 1e-9);
  EXPECT_NEAR(ly, 2.0, 1e-9);
  EXPECT_NEAR(hy, 4.0, 1e-9);
  // The 2 mm cell holds 2 / 0.4 = 5 spacing steps with two stitches each, and the start point
  // makes eleven.
  EXPECT_EQ(count(v, 1), 11);  // start point and ten stitches

  // Turning the stitches moves the bleed to the other axis: the top rises to 4 + 0.25 while x
  // still begins at 0.
  auto vert = satin_grid(g.in(), opts(2.0, "vertical"))[0].block.vertices;
  double vlx = INFINITY, vhy = -INFINITY;
  for (std::size_t i = 0; i < vert.size(); i += 3) {
    vlx = std::min(vlx, vert[i]);
    vhy = std::max(vhy, vert[i + 1]);
  }
  EXPECT_NEAR(vlx, 0.0, 1e-9);
  EXPECT_NEAR(vhy, 4.25, 1e-9);
}

TEST(SatinGrid, PatchesPartedByEmptyCellsAreJoinedByTrimAndJump) {
  // Two patches of slot 0 with an empty column between them, and a slot 1 cell.
  Grid g{{0, E, 0, 0, E, 0, E, E, 1}, 3, 3, {255, 0, 0, 0, 255, 0}};
  auto blocks = satin_grid(g.in(), opts(2.0));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].slot, 1u);
  // In the length check below, v[i - 1] is the type of the previous point, so a distance is
  // measured only when both of its ends are stitches. Jumps between patches may be longer.
  const auto& v = blocks[0].block.vertices;
  EXPECT_EQ(count(v, 2), 2);  // trim before the jump to the far patch, trim before slot 1
  EXPECT_GE(count(v, 0), 2);
  // No stitch longer than the 4 mm travel limit or a bled cell diagonal.
  for (std::size_t i = 3; i < v.size(); i += 3)
    if (v[i + 2] == 1 && v[i - 1] == 1)
      EXPECT_LE(std::hypot(v[i] - v[i - 3], v[i + 1] - v[i - 2]), 4.0 + 1e-9);
  EXPECT_EQ(satin_grid(g.in(), opts(2.0))[0].block.vertices, v);
}

TEST(SatinGrid, TravelLimitTrims) {
  // A cross whose arms the depth-first order cannot sew without travelling back; a zero limit
  // trims instead.
  Grid g{{E, E, 0, E, E, 0, 0, 0, 0, 0, E, E, 0, E, E}, 5, 3, {255, 0, 0}};
  auto free = satin_grid(g.in(), opts(2.0))[0].block.vertices;
  auto o = opts(2.0);
  // Zero is a valid limit, since only negative values are refused.
  o.maxTravelMm = 0;
  auto capped = satin_grid(g.in(), o)[0].block.vertices;
  EXPECT_EQ(count(free, 2), 0);
  EXPECT_GT(count(capped, 2), 0);
}

}  // namespace
