// Redwork routing figures: 1,000 strokes with about 5,000 crossings in "double" and "single",
// and 3,000 short separate strokes in "single". Inputs go through the strokes JSON reader, as
// the export's do; bench/digitize_lines.mjs runs the same texts on the module.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "fennorbeck/digitize/redwork.hpp"

namespace {

// The same xorshift as bench/digitize_lines.mjs, so both print figures for one input.
struct Xorshift {
  std::uint32_t s = 2463534242u;
  double next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s / 4294967296.0;
  }
};

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// 500 horizontal and 500 vertical strokes of 14 mm scattered over 100 mm: about 4,900 crossings.
std::string crossing_strokes() {
  Xorshift r;
  std::string s = R"({"width":100,"height":100,"strokes":[)";
  for (int i = 0; i < 1000; ++i) {
    const double x = r.next() * 86, y = r.next() * 86, c = r.next() * 100;
    const bool h = i % 2 == 0;
    const double x0 = h ? x : c, y0 = h ? c : y, x1 = h ? x + 14 : c, y1 = h ? c : y + 14;
    if (i) s += ',';
    s += R"({"points":[[)" + num(x0) + "," + num(y0) + "],[" + num(x1) + "," + num(y1) + "]]}";
  }
  return s + "]}";
}

// 3,000 strokes of 3.2 mm, 3 mm apart: no bridges, 3,000 parts.
std::string separate_strokes() {
  std::string s = R"({"width":310,"height":180,"strokes":[)";
  for (int i = 0; i < 3000; ++i) {
    const double x = (i % 50) * 6.2, y = (i / 50) * 3.0;
    if (i) s += ',';
    s += R"({"points":[[)" + num(x) + "," + num(y) + "],[" + num(x + 3.2) + "," + num(y) + "]]}";
  }
  return s + "]}";
}

void run(benchmark::State& state, const std::string& input, const char* params) {
  for (auto _ : state) {
    const auto r = fennorbeck::digitize::autodigitize_redwork_paths(input, params);
    benchmark::DoNotOptimize(r.paths.size());
    state.counters["crossings"] = double(r.stats.crossings);
    state.counters["paths"] = double(r.stats.paths);
  }
  state.SetLabel(std::to_string(input.size()) + " bytes");
}

void BM_RedworkCrossingsDouble(benchmark::State& state) {
  run(state, crossing_strokes(), R"({"passes":"double"})");
}
void BM_RedworkCrossingsSingle(benchmark::State& state) {
  run(state, crossing_strokes(), R"({"passes":"single"})");
}
void BM_RedworkSeparateSingle(benchmark::State& state) {
  run(state, separate_strokes(), R"({"passes":"single","width_mm":310})");
}

}  // namespace

BENCHMARK(BM_RedworkCrossingsDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedworkCrossingsSingle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedworkSeparateSingle)->Unit(benchmark::kMillisecond);
