/*
 * Checks cross stitch generation from an indexed grid and from an encoded picture. The grid route
 * takes row-major cells that point into an RGB byte palette and returns blocks tagged with their
 * slot; the picture route takes PNG bytes, which the tests build in memory, and returns plain
 * coloured blocks. Both inputs count rows downwards while the stitches have y upwards, so several
 * tests exist to pin the flip. Vertices are flat triples of x, y in millimetres and a code: 0
 * jump, 1 stitch, 2 trim.
 */
#include "fennorbeck/stitch/generators/cross_stitch.hpp"

#include <gtest/gtest.h>

#include <set>

#include "fill_test_support.hpp"

using namespace fennorbeck::stitch;
using fills_test::error_of;

namespace {

// Cells run row by row from the top, so cell i sits at row i / cols and column i % cols. The
// palette holds three bytes per slot.
struct Grid {
  std::vector<std::uint32_t> cells;
  std::uint32_t cols, rows;
  std::vector<std::uint8_t> palette;
  GridInput in() const { return {cells, cols, rows, palette}; }
};

constexpr std::uint32_t E = EMPTY_CELL;

TEST(GridChecks, MessagesInOrder) {
  struct Case {
    Grid g;
    std::string message;
  };
  // One slot more than a 16-bit index can reach: 65537 slots of three bytes.
  std::vector<std::uint8_t> big(65537 * 3, 0);
  const std::vector<Case> cases = {
      {{{}, 0, 2, {1, 2, 3}}, "grid must have a non-zero width and height"},
      {{{0, 0, 0}, 2, 2, {1, 2, 3}}, "expected 4 cells for 2x2, got 3"},
      {{{0}, 1, 1, {1, 2}}, "palette must be 3 bytes per slot, got 2"},
      {{{0}, 1, 1, big},
       "palette has 65537 entries, more than the 65536 a 16-bit thread index can address"},
      {{{0}, 1, 1, {}}, "palette is empty"},
      {{{E, 3}, 2, 1, {1, 2, 3}},
       "cell (0, 1) holds palette index 3, but the palette has 1 entries"},
      {{{E, E, E, E}, 2, 2, {1, 2, 3}}, "grid has no painted cells (every cell is EMPTY_CELL)"},
  };
  // Stitch size 2.0 is valid, so the refusal must come from the grid itself. Messages name a cell
  // as (row, column): index 1 of the 2 x 1 grid is (0, 1).
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { cross_stitch_from_grid(c.g.in(), 2.0); }),
              "invalid input: cross_stitch_from_grid: " + c.message);
  }
  // All 1001 x 1000 cells are painted with slot 0, which is one column of 1000 cells over the
  // limit.
  Grid huge{std::vector<std::uint32_t>(1001 * 1000, 0), 1001, 1000, {1, 2, 3}};
  EXPECT_EQ(error_of([&] { cross_stitch_from_grid(huge.in(), 2.0); }),
            "invalid input: cross_stitch_from_grid: 1001000 painted cells exceed the limit of "
            "1000000");
  // The grid is valid here, leaving the zero stitch size as the one thing to refuse.
  Grid ok{{0}, 1, 1, {1, 2, 3}};
  EXPECT_EQ(
      error_of([&] { cross_stitch_from_grid(ok.in(), 0.0); }),
      "invalid input: cross_stitch_from_grid: stitch_size must be a finite number > 0, got 0");
}

TEST(CrossStitch, OneCellIsOneCrossAtTheTop) {
  // Row 0 is the top row: the painted cell (0, 1) of a 2 x 2 grid of 2 mm cells spans
  // x 2..4 mm, y 2..4 mm in the y-up output.
  Grid g{{E, 0, E, E}, 2, 2, {0xAB, 0xCD, 0xEF}};
  auto blocks = cross_stitch_from_grid(g.in(), 2.0);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].block.color, "#abcdef");
  EXPECT_EQ(blocks[0].slot, 0u);
  const auto& v = blocks[0].block.vertices;
  EXPECT_EQ(v[2], 0.0);  // jump to the start corner
  std::set<std::pair<double, double>> corners;
  for (std::size_t i = 0; i < v.size(); i += 3) {
    EXPECT_GE(v[i], 2.0 - 1e-9);
    EXPECT_LE(v[i], 4.0 + 1e-9);
    EXPECT_GE(v[i + 1], 2.0 - 1e-9);
    EXPECT_LE(v[i + 1], 4.0 + 1e-9);
    // Keeps sewn points whose coordinates are both multiples of the 2 mm cell, which inside this
    // cell means its corners. The set drops repeat visits.
    if (v[i + 2] == 1 && std::fmod(v[i], 2.0) == 0 && std::fmod(v[i + 1], 2.0) == 0)
      corners.insert({v[i], v[i + 1]});
  }
  EXPECT_EQ(corners.size(), 4u);  // both legs reach all four corners
  // Both diagonals are sewn as straight stitches from corner to corner.
  bool diag1 = false, diag2 = false;
  // Starting at the second triple lets v[i - 3], v[i - 2] and v[i - 1] read the x, y and code of
  // the one before. Both ends must be sewn, so moves into or out of a jump don't count as legs.
  for (std::size_t i = 3; i < v.size(); i += 3) {
    if (v[i + 2] != 1 || v[i - 1] != 1) continue;
    double dx = v[i] - v[i - 3], dy = v[i + 1] - v[i - 2];
    // The sign of dx * dy tells the diagonals apart whichever way they are sewn: (2, 2) to (4, 4)
    // and back both give 4, while (2, 4) to (4, 2) gives -4.
    if (std::abs(std::abs(dx) - 2) < 1e-9 && std::abs(std::abs(dy) - 2) < 1e-9)
      (dx * dy > 0 ? diag1 : diag2) = true;
  }
  EXPECT_TRUE(diag1 && diag2);
}

TEST(CrossStitch, EveryCellGetsBothLegsAndSlotsAreSeparateBlocks) {
  // A checker of two slots plus a detached patch: diagonal touching cells form one component.
  Grid g{{0, 1, 0, E, E, 1, 0, 1, E, 0, 0, 1, 0, E, 0}, 5, 3, {255, 0, 0, 0, 0, 255}};
  // Slot 0 owns the five corner and centre cells of the 3 x 3 checker plus a two-cell strip in the
  // last column; slot 1 owns the other four checker cells.
  auto blocks = cross_stitch_from_grid(g.in(), 2.0);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].slot, 0u);
  EXPECT_EQ(blocks[1].slot, 1u);
  for (const auto& b : blocks) {
    // Every painted cell of the slot sees stitches along both its diagonals.
    std::set<std::tuple<int, int, int>> legs;
    const auto& v = b.block.vertices;
    for (std::size_t i = 3; i < v.size(); i += 3) {
      if (v[i + 2] != 1 || v[i - 1] != 1) continue;
      double x0 = v[i - 3], y0 = v[i - 2], x1 = v[i], y1 = v[i + 1];
      // Sample the stitch and note which cell diagonal each sample lies on.
      for (double t = 0.1; t < 1; t += 0.2) {
        // The grid is three rows of 2 mm, so 6 - y restores rows counted from the top: an output y
        // of 5 becomes 1, in row 0.
        double x = x0 + (x1 - x0) * t, y = 6.0 - (y0 + (y1 - y0) * t);  // back to y down
        int c = int(x / 2), r = int(y / 2);
        double fx = x / 2 - c, fy = y / 2 - r;
        if (std::abs(fx - fy) < 1e-6) legs.insert({r, c, 0});
        if (std::abs(fx + fy - 1) < 1e-6) legs.insert({r, c, 1});
      }
    }
    // Turns the flat index back into row and column for five columns, so cell 9 is looked up as
    // (1, 4).
    for (std::uint32_t i = 0; i < g.cells.size(); ++i)
      if (g.cells[i] == b.slot) {
        EXPECT_TRUE(legs.count({int(i / 5), int(i % 5), 0})) << "cell " << i;
        EXPECT_TRUE(legs.count({int(i / 5), int(i % 5), 1})) << "cell " << i;
      }
    // Separate walks of one slot are joined by a trim and a jump.
    EXPECT_EQ(v[2], 0.0);
  }
  // A second run on the same grid must give the same vertices for the first block.
  EXPECT_EQ(blocks[0].block.vertices, cross_stitch_from_grid(g.in(), 2.0)[0].block.vertices);
}

}  // namespace

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// Encodes RGBA pixels, four bytes each and w * 4 bytes per row, as a PNG held in memory, so the
// tests need no picture files.
std::vector<std::uint8_t> png(int w, int h, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        // The writer takes a plain C function pointer, so the lambda can't capture; the output
        // vector travels through ctx instead. Appending keeps the result whole even if the data
        // arrives in several pieces.
        auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<std::uint8_t*>(data),
                  static_cast<std::uint8_t*>(data) + size);
      },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

TEST(CrossStitchFromImage, TopPixelStaysOnTopAndPatternIsCentred) {
  // 1 x 3 picture: red on top, a transparent pixel, blue at the bottom.
  auto bytes = png(1, 3, {255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 255, 255});
  auto blocks = cross_stitch_from_image(bytes, 2.0);
  // The transparent pixel yields no block but still takes up its row, which keeps a 2 mm gap
  // between red and blue.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].color, "#ff0000");
  EXPECT_EQ(blocks[1].color, "#0000ff");
  // Finds the lowest and highest sewn y of a block. Trims and jumps are left out because they may
  // lie outside the stitched cell.
  auto stitchY = [](const PatternBlock& b) {
    std::pair<double, double> r{INFINITY, -INFINITY};
    for (std::size_t i = 0; i < b.vertices.size(); i += 3)
      if (b.vertices[i + 2] == 1)
        r = {std::min(r.first, b.vertices[i + 1]), std::max(r.second, b.vertices[i + 1])};
    return r;
  };
  EXPECT_NEAR(stitchY(blocks[0]).first, 1.0, 1e-9);   // red above blue, y up
  EXPECT_NEAR(stitchY(blocks[0]).second, 3.0, 1e-9);  // 6 mm tall, centred on the origin
  EXPECT_NEAR(stitchY(blocks[1]).first, -3.0, 1e-9);
  EXPECT_NEAR(stitchY(blocks[1]).second, -1.0, 1e-9);
  // This differs from the grid route, whose blocks open with a jump.
  EXPECT_EQ(blocks[0].vertices[2], 2.0);  // opens with a trim

  EXPECT_EQ(error_of([&] { cross_stitch_from_image(bytes, 0.0); }),
            "invalid input: cross_stitch: stitch_size must be > 0");
  EXPECT_EQ(error_of([&] { cross_stitch_from_image(bytes, INFINITY); }),
            "invalid input: cross_stitch: stitch_size must be finite, got inf");
  // Alpha 127 still counts as invisible, so neither pixel gives a stitch.
  auto clear = png(2, 1, {1, 2, 3, 0, 4, 5, 6, 127});
  EXPECT_EQ(
      error_of([&] { cross_stitch_from_image(clear, 1.0); }),
      "invalid input: cross_stitch: no visible pixels (alpha below threshold or image empty)");
}

TEST(CrossStitchFromImage, RefusesMoreColoursThanThreadIndexHolds) {
  // 257 x 256 is 65792 pixels, 256 more than the index can address.
  const int w = 257, h = 256;
  std::vector<std::uint8_t> rgba;
  // Spreading i over three bytes gives each pixel its own colour: pixel 65535 is (255, 255, 0) and
  // pixel 65536 is (0, 0, 1). Full alpha keeps them all visible.
  for (int i = 0; i < w * h; ++i)
    rgba.insert(rgba.end(), {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 255});
  EXPECT_EQ(error_of([&] { cross_stitch_from_image(png(w, h, rgba), 1.0); }),
            "invalid input: cross_stitch: the picture has 65792 colours, more than the 65536 a "
            "16-bit thread index can address; reduce its colours first");
}

}  // namespace
