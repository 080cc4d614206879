// Fill-family and grid generators on the workloads their speed is judged by: a 200 mm traced
// outline with 2,000 vertices and two holes at 2 mm (offset fill, maze, stipple of lattice order
// 7), and a 300 x 300-cell dithered grid in 12 colours (cross stitch and satin grid). Prints the
// time per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "fennorbeck/stitch/generators/cross_stitch.hpp"
#include "fennorbeck/stitch/generators/fill_dispatch.hpp"
#include "fennorbeck/stitch/generators/satin_grid.hpp"

namespace fs = fennorbeck::stitch;
using fennorbeck::core::Point;
using fennorbeck::core::Ring;

namespace {

// The negative angle runs the ring in the opposite direction to the outline in traced(), so holes
// and exterior have opposite winding. The first point is not repeated at the end.
Ring circle(Point c, double r, int n) {
  Ring out;
  for (int i = 0; i < n; ++i) {
    const double a = -2 * std::numbers::pi * i / n;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// Tenths of a millimetre: about 200 mm across.
fs::FillShape traced() {
  Ring out;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    // The radius stays between 915 and 1085 tenths. The holes reach at most about 483 from the
    // centre and lie about 680 apart, so they neither touch the outline nor each other.
    const double r = 1000 + 60 * std::sin(7 * a) + 25 * std::cos(23 * a);
    out.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return {out, {circle({300, 0}, 120, 64), circle({-350, 200}, 80, 48)}};
}

void run_fill(benchmark::State& state, const char* kind) {
  const fs::FillShape shape = traced();
  fs::WireFillStitchConfig c;
  c.kind = kind;
  // Both spacing fields get the same 2 mm, so one configuration serves every kind passed in.
  c.spacingMm = 2.0;
  c.loopSpacingMm = 2.0;
  std::size_t vertices = 0;
  for (auto _ : state) {
    auto v = fs::generate_fill_stitch(shape, c);
    // The result is a flat array with three numbers per vertex.
    vertices = v.size() / 3;
    benchmark::DoNotOptimize(v);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}

void BM_OffsetFill_Traced200mm(benchmark::State& s) { run_fill(s, "offset"); }
void BM_Maze_Traced200mm(benchmark::State& s) { run_fill(s, "maze"); }
void BM_StippleOrder7_Traced200mm(benchmark::State& s) { run_fill(s, "stipple"); }
void BM_Spiral_Traced200mm(benchmark::State& s) { run_fill(s, "spiral"); }

// Ordered dithering between neighbouring colours of a smooth 12-colour gradient, with 2 % of
// the cells left empty.
struct DitheredGrid {
  // Cells are stored row by row as palette indices or EMPTY_CELL; the palette holds three bytes
  // per colour.
  std::vector<std::uint32_t> cells;
  std::vector<std::uint8_t> palette;
};
DitheredGrid dithered(std::uint32_t n) {
  static constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  DitheredGrid g;
  for (int k = 0; k < 12; ++k)
    g.palette.insert(g.palette.end(), {std::uint8_t(k * 20), std::uint8_t(255 - k * 20), 128});
  std::uint64_t s = 0x243F6A8885A308D3ull;
  for (std::uint32_t r = 0; r < n; ++r)
    for (std::uint32_t c = 0; c < n; ++c) {
      // The two waves keep v between 0 and 11, the range of the palette indices.
      const double v = 11.0 * (0.5 + 0.25 * std::sin(r * 0.02) + 0.25 * std::cos(c * 0.015));
      const int base = static_cast<int>(v);
      // Each threshold from 0 to 15 occurs once per 4 x 4 tile, so the fraction sets the share
      // rounded up: 0.3 gives 4.8, which exceeds thresholds 0 to 4, or 5 cells in 16.
      const bool up = (v - base) * 16 > kBayer[r % 4][c % 4];
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      // One draw in about fifty leaves the cell empty. The draw is made for every cell,
      // independently of the dithering.
      g.cells.push_back(s % 50 == 0
                            ? fs::EMPTY_CELL
                            : static_cast<std::uint32_t>(std::min(11, base + (up ? 1 : 0))));
    }
  return g;
}

void BM_CrossStitch_300x300_12Colours(benchmark::State& state) {
  const DitheredGrid g = dithered(300);
  // The width and height must match the size given to dithered(), which returns n * n cells.
  const fs::GridInput in{g.cells, 300, 300, g.palette};
  for (auto _ : state) benchmark::DoNotOptimize(fs::cross_stitch_from_grid(in, 2.0));
}

void BM_SatinGrid_300x300_12Colours(benchmark::State& state) {
  const DitheredGrid g = dithered(300);
  const fs::GridInput in{g.cells, 300, 300, g.palette};
  fs::SatinGridOptions o;
  // At 2 mm a cell, the grid measures 600 x 600 mm.
  o.cellSizeMm = 2.0;
  for (auto _ : state) benchmark::DoNotOptimize(fs::satin_grid(in, o));
}

}  // namespace

BENCHMARK(BM_OffsetFill_Traced200mm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Maze_Traced200mm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StippleOrder7_Traced200mm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spiral_Traced200mm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossStitch_300x300_12Colours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SatinGrid_300x300_12Colours)->Unit(benchmark::kMillisecond);
