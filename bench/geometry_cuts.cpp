// Slicing, skeleton, triangulation and block-joining timings at the sizes the editor meets:
// a 2,000-vertex outline cut by a 50-point line, the skeleton of 2,000 outline points, a
// 2,000-vertex ring with 20 holes, and 500 blocks of 1,000,000 stitches joined for export.
#include <benchmark/benchmark.h>

#include <cmath>

#include "fennorbeck/core/overlap.hpp"
#include "fennorbeck/core/skeleton.hpp"
#include "fennorbeck/core/slice.hpp"
#include "fennorbeck/core/triangulate.hpp"
#include "fennorbeck/stitch/sync_vertices.hpp"

using namespace fennorbeck;
using core::Point;

namespace {

// Generates every input from fixed formulas before the timing loops, so each run measures the same
// geometry. One wavy outline feeds three of the benchmarks: wrapped as a closed compound path for
// slicing, kept as a ring for the skeleton, and flattened to x, y doubles for triangulation. The
// overlap and vertex-sync benchmarks build their own grids and blocks. Only the sync loop needs
// fresh input per iteration, because it moves its argument away.
core::Ring wavy_outline(int n, double radius) {
  core::Ring r;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n;
    // The factor stays within 0.83 to 1.17, so the radius never reaches zero and the outline
    // cannot cross itself as t advances.
    const double rad = radius * (1 + 0.12 * std::sin(7 * t) + 0.05 * std::cos(13 * t));
    r.push_back({rad * std::cos(t), rad * std::sin(t)});
  }
  return r;
}

core::CompoundPath as_shape(const core::Ring& ring) {
  core::Contour c{"c", {}, true};
  for (Point p : ring) c.points.push_back({p.x, p.y, {}, {}, "corner"});
  return {{c}, {}};
}

void BM_SliceOutline2000By50PointCut(benchmark::State& state) {
  const core::CompoundPath shape = as_shape(wavy_outline(2000, 100));
  core::Polyline cut;
  // Dividing by 49 puts the last of the 50 points exactly at x = 130. The outline reaches at most
  // 117 from the origin, so both ends lie outside it and the zigzag cuts right through.
  for (int i = 0; i < 50; ++i) cut.push_back({-130 + 260.0 * i / 49, (i % 2 ? 15.0 : -15.0)});
  for (auto _ : state) benchmark::DoNotOptimize(core::slice_shape_even_odd(shape, cut));
}
BENCHMARK(BM_SliceOutline2000By50PointCut)->Unit(benchmark::kMillisecond);

void BM_Skeleton2000Points(benchmark::State& state) {
  const core::Rings rings{wavy_outline(2000, 100)};
  for (auto _ : state) benchmark::DoNotOptimize(core::skeleton_from_cdt(rings, true, false));
}
BENCHMARK(BM_Skeleton2000Points)->Unit(benchmark::kMillisecond);

void BM_Triangulate2000With20Holes(benchmark::State& state) {
  std::vector<double> exterior, holes, lengths;
  for (Point p : wavy_outline(2000, 100)) exterior.insert(exterior.end(), {p.x, p.y});
  for (int h = 0; h < 20; ++h) {
    // Five columns by four rows: h = 7 gives column 2, row 1, centre (0, -15). Centres 30 apart
    // keep the radius-8 holes separate, and the corner ones still fit inside the outline.
    const double cx = -60 + 30 * (h % 5), cy = -45 + 30 * (h / 5);
    for (int k = 0; k < 16; ++k) {
      // The negative angle winds the holes opposite to the exterior.
      const double t = -2 * M_PI * k / 16;
      holes.insert(holes.end(), {cx + 8 * std::cos(t), cy + 8 * std::sin(t)});
    }
    // Counts vertices, not doubles: each hole adds 16 here but 32 values to holes.
    lengths.push_back(16);
  }
  for (auto _ : state) benchmark::DoNotOptimize(core::triangulate_region(exterior, holes, lengths));
}
BENCHMARK(BM_Triangulate2000With20Holes)->Unit(benchmark::kMillisecond);

// 5,000 filled blobs of four cubic segments in a strip, each overlapping about two later ones:
// the import's overlap resolution at the size of a large SVG.
void BM_ResolveOverlaps5000CubicPaths(benchmark::State& state) {
  std::vector<core::OverlapPath> paths;
  for (int i = 0; i < 5000; ++i) {
    const double cx = (i % 100) * 4.0, cy = (i / 100) * 4.0, r = 3.0, k = 0.55 * r;
    core::OverlapPath p;
    p.closed = p.filled = true;
    const Point c[4] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
    // Handle offsets along the direction of travel: the first point (cx + 3, cy) gets handles at
    // cy - 1.65 and cy + 1.65, which makes each quarter nearly circular.
    const Point tangent[4] = {{0, k}, {-k, 0}, {0, -k}, {k, 0}};
    for (int j = 0; j < 4; ++j)
      p.points.push_back({c[j].x, c[j].y, c[j] - tangent[j], c[j] + tangent[j], {}});
    paths.push_back(std::move(p));
  }
  for (auto _ : state) benchmark::DoNotOptimize(core::resolve_path_overlaps(paths));
}
BENCHMARK(BM_ResolveOverlaps5000CubicPaths)->Unit(benchmark::kMillisecond);

void BM_SyncAllVertices500Blocks1M(benchmark::State& state) {
  std::vector<stitch::EncodableBlock> blocks(500);
  for (size_t b = 0; b < blocks.size(); ++b) {
    blocks[b].id = "b" + std::to_string(b);
    blocks[b].color = b % 50 < 40 ? "#ff0000" : "#0000ff";
    // The fifth entry equals the amount subtracted from each x below.
    blocks[b].transform = {1, 0, 0, 1, double(b % 7), 0.5};
    for (int k = 0; k < 2000; ++k)
      blocks[b].vertices.insert(blocks[b].vertices.end(),
                                {k * 0.1 - double(b % 7), b * 0.3 + (k % 2), 1});
  }
  for (auto _ : state) {
    // Copying 1,000,000 stitches would otherwise be counted in the measured time.
    state.PauseTiming();
    std::vector<stitch::EncodableBlock> copy = blocks;
    state.ResumeTiming();
    benchmark::DoNotOptimize(stitch::sync_all_vertices(std::move(copy), 500, 0.5, {}));
  }
}
BENCHMARK(BM_SyncAllVertices500Blocks1M)->Unit(benchmark::kMillisecond);

}  // namespace
