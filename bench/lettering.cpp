// Text layout of 1,000 characters of running English text in DejaVu Sans (the compiled-in face)
// at 10 mm: font validation, shaping, outlines and fill paths, as the export does it per call.
// Target: at most 15 ms natively; bench/lettering.mjs times the same through the module (target
// at most 3 times that).
#include <benchmark/benchmark.h>

#include <string>

#include "fennorbeck/lettering/fallback_font.hpp"
#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/lettering/text_layout.hpp"

namespace lt = fennorbeck::lettering;

namespace {

std::string thousand_characters() {
  std::string text;
  while (text.size() < 1000) text += "The quick brown fox jumps over the lazy dog. ";
  text.resize(1000);
  return text;
}

void BM_LayoutThousandCharacters(benchmark::State& state) {
  const std::string text = thousand_characters();
  std::size_t paths = 0;
  for (auto _ : state) {
    const auto r = lt::layout_text(lt::fallback_font(), 0, {text, 10, 0, std::nullopt, "left"});
    paths = r.fillPaths.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["fill_paths"] = static_cast<double>(paths);
}
BENCHMARK(BM_LayoutThousandCharacters)->Unit(benchmark::kMillisecond);

// The validating pre-pass alone (whole font: tables, every glyph, composites, kerning).
void BM_OpenFace(benchmark::State& state) {
  for (auto _ : state) {
    lt::FontFace face(lt::fallback_font(), 0);
    benchmark::DoNotOptimize(face.glyph_count());
  }
}
BENCHMARK(BM_OpenFace)->Unit(benchmark::kMillisecond);

}  // namespace
