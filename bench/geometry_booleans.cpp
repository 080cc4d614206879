// Boolean-operation timings on the shapes the engine must handle: smooth outlines (the common
// case) and two dense stars whose edges cross about 130,000 times (the stress case).
#include <benchmark/benchmark.h>

#include <cmath>

#include "fennorbeck/core/overlay.hpp"

using namespace fennorbeck::core;

namespace {

Ring smooth_outline(Point centre, double phase) {
  Ring r;
  for (int i = 0; i < 2000; ++i) {
    const double t = 2 * M_PI * i / 2000;
    const double rad = 100 + 12 * std::sin(7 * (t + phase)) + 5 * std::cos(13 * (t + phase));
    r.push_back({centre.x + rad * std::cos(t), centre.y + rad * std::sin(t)});
  }
  return r;
}

Ring dense_star(Point centre) {
  Ring r;
  for (int i = 0; i < 2000; ++i) {
    const double t = 2 * M_PI * i / 2000, rad = (i % 2) ? 40 : 100;
    r.push_back({centre.x + rad * std::cos(t), centre.y + rad * std::sin(t)});
  }
  return r;
}

void BM_UnionSmooth2000(benchmark::State& state) {
  const Ring a = smooth_outline({0, 0}, 0), b = smooth_outline({60, 20}, 0.4);
  for (auto _ : state) benchmark::DoNotOptimize(overlay_rings({a}, {b}, BoolOp::Union));
}
BENCHMARK(BM_UnionSmooth2000)->Unit(benchmark::kMillisecond);

void BM_UnionDenseStars2000(benchmark::State& state) {
  const Ring a = dense_star({0, 0}), b = dense_star({30, 10});
  for (auto _ : state) benchmark::DoNotOptimize(overlay_rings({a}, {b}, BoolOp::Union));
}
BENCHMARK(BM_UnionDenseStars2000)->Unit(benchmark::kMillisecond);

}  // namespace
