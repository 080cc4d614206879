// The GPU renderer core natively: upload_block of 100,000 stitches as capsules and as realistic
// quads (each run uploads changed vertices, so geometry is rebuilt), and the plan of a frame of
// 2,000 blocks. Compare with bench/gpu_wasm.mjs for the WebAssembly module.
#include <benchmark/benchmark.h>

#include <vector>

#include "fennorbeck/gpu/renderer.hpp"

namespace {

using namespace fennorbeck::gpu;

std::vector<float> zigzag(int n, float shift) {
  std::vector<float> v(3 * size_t(n));
  for (int i = 0; i < n; ++i) {
    v[3 * i] = float(i % 200) * 0.5f + shift;
    v[3 * i + 1] = float(i / 200) * 0.4f + float(i % 2) * 0.2f;
    v[3 * i + 2] = 1;
  }
  return v;
}

void upload(benchmark::State& state) {
  const bool realistic = state.range(0) != 0;
  Renderer r(1280, 800, 4, 1);
  const std::vector<float> verts[2] = {zigzag(100000, 0), zigzag(100000, 0.001f)};
  const float red[4] = {1, 0, 0, 1}, box[4] = {0, 0, 100, 200};
  FrameParams p;
  int i = 0;
  for (auto _ : state) {
    r.upload_block(1, verts[i++ % 2], red, box, 0, realistic, 0.2f);
    state.PauseTiming();
    r.plan_frame(p);  // hands the buffers over, as a frame would
    state.ResumeTiming();
  }
  state.SetLabel(realistic ? "100,000 stitches, realistic" : "100,000 stitches");
}
BENCHMARK(upload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void plan(benchmark::State& state) {
  Renderer r(1280, 800, 4, 1);
  const float red[4] = {1, 0, 0, 1};
  for (uint32_t b = 0; b < 2000; ++b) {
    const float box[4] = {float(b % 40), 0, float(b % 40) + 25, 0.6f};
    r.upload_block(b, zigzag(50, float(b % 40)), red, box, 0, false, 0.2f);
  }
  FrameParams p;
  p.zoom = 10;
  r.plan_frame(p);
  int i = 0;
  for (auto _ : state) {
    p.center_x = float(i++ % 2);  // a moved view rebuilds the grid, as when panning
    benchmark::DoNotOptimize(r.plan_frame(p).draws.size());
  }
  state.SetLabel("2,000 blocks");
}
BENCHMARK(plan)->Unit(benchmark::kMicrosecond);

}  // namespace
