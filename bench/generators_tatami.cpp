// Tatami fill timings on the two reference shapes: a 100 x 100 mm square with ten round holes
// (0.4 mm rows, 4 mm stitches, default underlay) and a 200 x 200 mm traced outline of 2,000
// vertices (0.25 mm rows). Prints milliseconds per fill and stitches per millisecond.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "fennorbeck/stitch/generators/tatami.hpp"

using namespace fennorbeck;
using core::Point;
using core::Ring;
using core::Rings;

namespace {

Ring circle_tenths(Point c, double r, int n, bool cw) {
  Ring out;
  for (int k = 0; k < n; ++k) {
    double a = 2 * std::numbers::pi * k / n * (cw ? -1 : 1);
    out.push_back({(c.x + r * std::cos(a)) * 10, (c.y + r * std::sin(a)) * 10});
  }
  return out;
}

void run(benchmark::State& state, const Ring& ext, const Rings& holes,
         const stitch::TatamiConfig& cfg) {
  std::size_t stitches = 0;
  for (auto _ : state) {
    auto v = stitch::generate_tatami_fill(ext, holes, cfg);
    stitches = v.size() / 3;
    benchmark::DoNotOptimize(v);
  }
  state.counters["stitches"] = static_cast<double>(stitches);
  // Stitches per millisecond of one fill.
  state.counters["stitches_per_ms"] = benchmark::Counter(
      static_cast<double>(stitches) * static_cast<double>(state.iterations()) / 1000.0,
      benchmark::Counter::kIsRate);
}

void BM_SquareTenHoles(benchmark::State& state) {
  Ring ext{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  Rings holes;
  for (int k = 0; k < 10; ++k)
    holes.push_back(circle_tenths({15.0 + (k % 5) * 17.5, 30.0 + (k / 5) * 40.0}, 5, 48, true));
  stitch::TatamiConfig cfg;
  cfg.angleDeg = 30;
  cfg.rowSpacingMm = 0.4;
  cfg.maxStitchLengthMm = 4.0;
  run(state, ext, holes, cfg);
}
BENCHMARK(BM_SquareTenHoles)->Unit(benchmark::kMillisecond);

void BM_TracedOutline2000(benchmark::State& state) {
  Ring ext;
  for (int i = 0; i < 2000; ++i) {
    double t = 2 * std::numbers::pi * i / 2000;
    double r = 85 + 8 * std::sin(7 * t) + 4 * std::cos(13 * t) + 2 * std::sin(31 * t);
    ext.push_back({(100 + r * std::cos(t)) * 10, (100 + r * std::sin(t)) * 10});
  }
  stitch::TatamiConfig cfg;
  cfg.angleDeg = 0;
  cfg.rowSpacingMm = 0.25;
  cfg.maxStitchLengthMm = 4.0;
  run(state, ext, {}, cfg);
}
BENCHMARK(BM_TracedOutline2000)->Unit(benchmark::kMillisecond);

// The same outline with underpath travel between an entry and an exit on opposite sides, and
// ten holes to route round: the travel graph, smoothing and sewn-row bookkeeping included.
void BM_TracedOutlineUnderpathTravel(benchmark::State& state) {
  Ring ext;
  for (int i = 0; i < 2000; ++i) {
    double t = 2 * std::numbers::pi * i / 2000;
    double r = 85 + 8 * std::sin(7 * t) + 4 * std::cos(13 * t) + 2 * std::sin(31 * t);
    ext.push_back({(100 + r * std::cos(t)) * 10, (100 + r * std::sin(t)) * 10});
  }
  Rings holes;
  for (int k = 0; k < 10; ++k)
    holes.push_back(circle_tenths({50.0 + (k % 5) * 25.0, 80.0 + (k / 5) * 40.0}, 6, 48, true));
  stitch::TatamiConfig cfg;
  cfg.angleDeg = 20;
  cfg.rowSpacingMm = 0.4;
  cfg.maxStitchLengthMm = 4.0;
  cfg.underpath = true;
  cfg.underlayUnderpath = true;
  cfg.entryPoint = Point{30, 100};
  cfg.exitPoint = Point{170, 100};
  run(state, ext, holes, cfg);
}
BENCHMARK(BM_TracedOutlineUnderpathTravel)->Unit(benchmark::kMillisecond);

}  // namespace
