// Stroke analysis figures: every alphanumeric of DejaVu Sans and Lato (normalised to 150), the
// median and slowest glyph, and a 40-tooth comb outline of 2,000 points; peak memory at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "glyph_rings.hpp"

using namespace fennorbeck::lettering;

namespace {

// Measures glyph_outline_to_strokes on three kinds of input: font glyphs, recorded block letters
// and a synthetic comb. Outlines are loaded or built before each timing loop, so file reading and
// resampling are not measured. A font that fails to load is skipped here, which can leave the
// glyph list short or empty, and the glyph benchmark allows for that when it reports its counters.
std::vector<std::pair<std::string, Rings>> all_glyphs() {
  std::vector<std::pair<std::string, Rings>> out;
  for (const auto& path : {testing::dejavu_sans_path(), testing::lato_path()}) {
    const testing::GlyphSource font(path);
    if (!font.ok()) continue;
    for (char c : testing::GlyphSource::alphanumerics()) out.push_back({std::string(1, c), font.rings(c)});
  }
  return out;
}

// A comb: a 150-wide spine with 40 teeth, outline resampled to about 2,000 points.
Rings comb() {
  Ring r{{0, 0}, {150, 0}};
  const double pitch = 150.0 / 40;
  // Walks the teeth from right to left, each half a pitch wide. For k = 39, x is 146.25: the tooth
  // top runs from 150 to 148.125, then the outline drops to y = 30 and crosses the gap to 146.25.
  for (int k = 39; k >= 0; --k) {
    const double x = k * pitch;
    r.push_back({x + pitch, 150});
    r.push_back({x + pitch * 0.5, 150});
    r.push_back({x + pitch * 0.5, 30});
    r.push_back({x, 30});
  }
  // Replaces the last gap corner (0, 30), so the closing edge runs down the left side from (0,
  // 150) to (0, 0).
  r.back() = {0, 150};
  double len = 0;
  // The modulo adds the closing edge, so the spacing len / 2000 covers the whole perimeter.
  for (std::size_t i = 0; i < r.size(); ++i) len += fennorbeck::core::distance(r[i], r[(i + 1) % r.size()]);
  Ring res = fennorbeck::core::resample_polyline_uniform(r, len / 2000, true);
  // Drops a repeated closing point, leaving the ring closed implicitly.
  if (res.size() > 1 && res.front() == res.back()) res.pop_back();
  return {res};
}

void BM_GlyphSet(benchmark::State& state) {
  const auto glyphs = all_glyphs();
  std::vector<double> ms;
  for (auto _ : state) {
    // Keeps only the last pass, so the counters describe one sample per glyph.
    ms.clear();
    for (const auto& [name, rings] : glyphs) {
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(glyph_outline_to_strokes(rings));
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(ms.begin(), ms.end());
  // With no glyphs, indexing the median or calling back() would be undefined.
  if (!ms.empty()) {
    state.counters["glyphs"] = double(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["slowest_ms"] = ms.back();
  }
}
BENCHMARK(BM_GlyphSet)->Unit(benchmark::kMillisecond)->Iterations(3);

// The block letters recorded for the engine module's tests, for comparison with
// bench/lettering_strokes_wasm.mjs.
void BM_BlockLetters(benchmark::State& state) {
  std::vector<Rings> letters;
  std::ifstream in(std::string(FENNORBECK_SOURCE_ROOT) +
                   "/fennorbeck-lettering/tests/strokestyle/data/block_letters.json");
  // If the file cannot be opened, letters stays empty and the loop below has no outlines to
  // analyse.
  if (in.good())
    for (const auto& c : nlohmann::json::parse(in)) {
      Rings rings;
      for (const auto& r : c["rings"]) {
        Ring ring;
        for (const auto& p : r) ring.push_back({p[0].get<double>(), p[1].get<double>()});
        rings.push_back(std::move(ring));
      }
      letters.push_back(std::move(rings));
    }
  for (auto _ : state)
    for (const auto& rings : letters) benchmark::DoNotOptimize(glyph_outline_to_strokes(rings));
}
BENCHMARK(BM_BlockLetters)->Unit(benchmark::kMillisecond);

void BM_Comb2000(benchmark::State& state) {
  const Rings rings = comb();
  for (auto _ : state) benchmark::DoNotOptimize(glyph_outline_to_strokes(rings));
  state.counters["points"] = double(rings[0].size());
  struct rusage u {};
  // The peak belongs to the whole process, so benchmarks run earlier count too. Linux reports it
  // in kilobytes, hence the division by 1024.
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_mb"] = double(u.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_Comb2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
