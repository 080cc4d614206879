// Density analysis of a 300,000-stitch design spread over 200 × 200 mm at the default
// resolution (0.5 mm cells, maps drawn at 3 pixels per cell). Prints the time per analysis
// (target: at most 300 ms with the maps) and the process's peak resident memory (peak_rss_mb,
// limit 512 MB); the run without maps separates the analysis from the drawing.
#include "fennorbeck/stitch/analysis/density.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

namespace fs = fennorbeck::stitch;

namespace {

// A seeded walk of short stitches in 10 colours, kept inside a 200 mm square.
std::vector<fs::EncodableBlock> design(std::size_t stitches) {
  const std::size_t colours = 10, per = stitches / colours;
  std::vector<fs::EncodableBlock> blocks(colours);
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  double x = 0, y = 0;
  for (std::size_t c = 0; c < colours; ++c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<unsigned>(c * 20),
                  static_cast<unsigned>(200 - c * 20), 90u);
    blocks[c].color = hex;
    blocks[c].id = "object-" + std::to_string(c);
    blocks[c].vertices.reserve(3 * per);
    for (std::size_t i = 0; i < per; ++i) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      x += static_cast<double>(static_cast<int>(s % 81) - 40) / 10.0;
      y += static_cast<double>(static_cast<int>((s >> 16) % 81) - 40) / 10.0;
      if (x > 100 || x < -100) x *= 0.5;
      if (y > 100 || y < -100) y *= 0.5;
      blocks[c].vertices.insert(blocks[c].vertices.end(), {x, y, 1.0});
    }
  }
  return blocks;
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_AnalyzeDensity300k(benchmark::State& state) {
  const auto blocks = design(300000);
  for (auto _ : state) {
    fs::DensityAnalysis a = fs::analyze_density(blocks, {});
    benchmark::DoNotOptimize(a.report.verdict);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 300000);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_AnalyzeDensity300k)->Unit(benchmark::kMillisecond);

// The same without the map pictures, to separate the analysis from the drawing.
void BM_AnalyzeDensity300kNoMaps(benchmark::State& state) {
  const auto blocks = design(300000);
  fs::AnalyzeDensityOptions o;
  o.maps = false;
  for (auto _ : state) {
    fs::DensityAnalysis a = fs::analyze_density(blocks, o);
    benchmark::DoNotOptimize(a.report.verdict);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 300000);
}
BENCHMARK(BM_AnalyzeDensity300kNoMaps)->Unit(benchmark::kMillisecond);

}  // namespace
