// Running stitch and satin column generation speed. Targets: a 2 m running path with bean
// repeats within 0.5 ms, a 500 mm satin column with centre-walk and zigzag underlay at 0.4 mm
// spacing within 1 ms. Each benchmark reports stitches per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/generators/satin_centerline.hpp"

namespace st = fennorbeck::stitch;

namespace {

// A gently waving path of `length` millimetres sampled every millimetre.
std::vector<double> wave(double length) {
  std::vector<double> pts;
  for (double x = 0; x <= length; x += 1.0)
    pts.insert(pts.end(), {x, 8.0 * std::sin(x * 2 * std::numbers::pi / 60.0)});
  return pts;
}

void report(benchmark::State& state, std::size_t vertices) {
  state.counters["stitches"] = static_cast<double>(vertices / 3);
  state.counters["stitches/s"] = benchmark::Counter(
      static_cast<double>(vertices / 3) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_RunningPath2mBeanRepeats(benchmark::State& state) {
  const auto pts = wave(2000);
  st::WireRunningConfig cfg;
  cfg.stitchLengthMm = 2.5;
  cfg.beanRepeats = 2;
  std::size_t n = 0;
  for (auto _ : state) {
    auto v = st::generate_running_stitch(pts, cfg);
    n = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  report(state, n);
}
BENCHMARK(BM_RunningPath2mBeanRepeats)->Unit(benchmark::kMillisecond);

void BM_SatinColumn500mmUnderlay(benchmark::State& state) {
  // 4 mm wide column along a 500 mm wave.
  const auto centre = wave(500);
  std::vector<double> a, b;
  for (std::size_t i = 0; i + 1 < centre.size(); i += 2) {
    std::size_t j = i + 2 < centre.size() ? i + 2 : i;
    std::size_t k = i >= 2 ? i - 2 : i;
    double dx = centre[j] - centre[k], dy = centre[j + 1] - centre[k + 1];
    double l = std::hypot(dx, dy);
    double nx = -dy / l * 2.0, ny = dx / l * 2.0;
    a.insert(a.end(), {centre[i] + nx, centre[i + 1] + ny});
    b.insert(b.end(), {centre[i] - nx, centre[i + 1] - ny});
  }
  st::WireSatinConfig cfg;
  cfg.zigzagSpacingMm = 0.4;
  cfg.spacingMode = "fixed";
  cfg.underlayMode = "manual";
  cfg.centerUnderlay = true;
  cfg.zigzagUnderlay = true;
  std::size_t n = 0;
  for (auto _ : state) {
    auto v = st::generate_satin(a, b, cfg);
    n = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  report(state, n);
}
BENCHMARK(BM_SatinColumn500mmUnderlay)->Unit(benchmark::kMillisecond);

void BM_CenterlineSatinCorners(benchmark::State& state) {
  // A 200 mm zigzag centre line with eight sharp corners, 3 mm wide, mitred.
  std::vector<double> anchors;
  for (int i = 0; i <= 8; ++i) anchors.insert(anchors.end(), {25.0 * i, (i % 2) ? 20.0 : 0.0});
  st::WireSatinConfig cfg;
  cfg.zigzagSpacingMm = 0.4;
  cfg.spacingMode = "fixed";
  std::size_t n = 0;
  for (auto _ : state) {
    auto v = st::satin_from_centerline_with_method(anchors, anchors, anchors, 1.5, "miter", "miter",
                                                   cfg);
    n = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  report(state, n);
}
BENCHMARK(BM_CenterlineSatinCorners)->Unit(benchmark::kMillisecond);

}  // namespace
