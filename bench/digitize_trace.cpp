// Picture tracing and photo stitch timings. Prints milliseconds per call for: the 600 x 400
// logo at the defaults (upscaled to 1000 x 667); the same call with another final size (the
// cached colour stages are skipped); the logo traced as colour layers; a 2000 x 2000 photo at
// 16 colours, also as colour layers; a 1000 x 1000 mask; photo stitch of an 800 x 600 photo at
// the defaults and its reconnect; and photo stitch at the front end's largest settings (300 mm,
// density 20, 0.1 mm shortest stitch, 2048 px, 40 passes).
#include <benchmark/benchmark.h>

#include <cmath>

#include "../fennorbeck-digitize/tests/trace/pictures.hpp"
#include "fennorbeck/digitize/photostitch.hpp"
#include "fennorbeck/digitize/trace.hpp"

using namespace fennorbeck;

namespace {

// A synthetic photograph: smooth colour fields, soft edges and fine detail.
std::vector<std::uint8_t> photo(std::uint32_t w, std::uint32_t h, int channels) {
  std::vector<std::uint8_t> out(std::size_t(w) * h * channels);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      const double r = 128 + 100 * std::sin(u * 9.1 + 1.3) * std::cos(v * 7.3);
      const double g = 128 + 90 * std::sin(u * 4.7 - v * 6.1) + 20 * std::sin(x * 0.31);
      const double b = 128 + 110 * std::cos(u * 3.3 + v * 11.7) * std::sin(y * 0.05);
      std::uint8_t* p = &out[(std::size_t(y) * w + x) * channels];
      p[0] = std::uint8_t(std::clamp(std::lround(r), 0L, 255L));
      p[1] = std::uint8_t(std::clamp(std::lround(g), 0L, 255L));
      p[2] = std::uint8_t(std::clamp(std::lround(b), 0L, 255L));
      if (channels == 4) p[3] = 255;
    }
  }
  return out;
}

void BM_TraceLogoDefaults(benchmark::State& state) {
  const digitize::testing::Logo logo;
  int k = 0;
  for (auto _ : state) {
    // A fresh seed each time defeats the cache: every call runs all stages.
    const std::string params = "{\"seed\": " + std::to_string(++k) + "}";
    benchmark::DoNotOptimize(digitize::trace_image_to_svg(logo.canvas.rgba, 600, 400, params));
  }
}

void BM_TraceLogoLayers(benchmark::State& state) {
  const digitize::testing::Logo logo;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        digitize::trace_image_to_svg(logo.canvas.rgba, 600, 400, R"({"shared_borders": false})"));
  }
}

void BM_TraceLogoOtherFinalSize(benchmark::State& state) {
  const digitize::testing::Logo logo;
  digitize::trace_image_to_svg(logo.canvas.rgba, 600, 400, "{}");
  int k = 0;
  for (auto _ : state) {
    const std::string params = "{\"final_size_mm\": [" + std::to_string(60 + (++k % 7)) + ", 40]}";
    benchmark::DoNotOptimize(digitize::trace_image_to_svg(logo.canvas.rgba, 600, 400, params));
  }
}

void BM_TracePhoto2000Sixteen(benchmark::State& state) {
  const auto rgba = photo(2000, 2000, 4);
  int k = 0;
  for (auto _ : state) {
    const std::string params = "{\"n_colors\": 16, \"seed\": " + std::to_string(++k) + "}";
    benchmark::DoNotOptimize(digitize::trace_image_to_svg(rgba, 2000, 2000, params));
  }
}

void BM_TracePhoto2000Layers(benchmark::State& state) {
  const auto rgba = photo(2000, 2000, 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(digitize::trace_image_to_svg(
        rgba, 2000, 2000, R"({"n_colors": 16, "shared_borders": false, "min_region_mm2": 0})"));
  }
}

void BM_TraceMask1000(benchmark::State& state) {
  std::vector<std::uint8_t> mask(1000 * 1000);
  for (int y = 0; y < 1000; ++y) {
    for (int x = 0; x < 1000; ++x) {
      const double r = std::hypot(x - 500.0, y - 500.0);
      mask[y * 1000 + x] = (r < 420 && r > 150) || (std::abs(x - 500) < 40 && y > 100);
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(digitize::trace_mask(mask, 1000, 1000, "{}"));
}

void BM_PhotoStitch800x600(benchmark::State& state) {
  const auto rgb = photo(800, 600, 3);
  std::size_t stitches = 0;
  for (auto _ : state) {
    const auto result = digitize::photostitch_plan(rgb, 800, 600, "{}");
    stitches = 0;
    for (const auto& b : result.blocks) stitches += b.stitch_count;
    benchmark::DoNotOptimize(result);
  }
  state.counters["stitches"] = double(stitches);
}

void BM_PhotoStitchReconnect(benchmark::State& state) {
  const auto rgb = photo(800, 600, 3);
  const auto plan = digitize::photostitch_plan(rgb, 800, 600, "{}").plan_json;
  for (auto _ : state) {
    benchmark::DoNotOptimize(digitize::photostitch_reconnect(plan, R"({"connector": "Wavy"})"));
  }
}

void BM_PhotoStitchLargest(benchmark::State& state) {
  const auto rgb = photo(2048, 1536, 3);
  const std::string params =
      R"({"size_mm": 300, "budget": {"Density": 20}, "min_stitch_mm": 0.1, "iterations": 40})";
  std::size_t stitches = 0;
  for (auto _ : state) {
    const auto result = digitize::photostitch_plan(rgb, 2048, 1536, params);
    stitches = 0;
    for (const auto& b : result.blocks) stitches += b.stitch_count;
    benchmark::DoNotOptimize(result);
  }
  state.counters["stitches"] = double(stitches);
}

}  // namespace

BENCHMARK(BM_TraceLogoDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceLogoLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceLogoOtherFinalSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracePhoto2000Sixteen)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TracePhoto2000Layers)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TraceMask1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoStitch800x600)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PhotoStitchReconnect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoStitchLargest)->Unit(benchmark::kMillisecond)->Iterations(1);
