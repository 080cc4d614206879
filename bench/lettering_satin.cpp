// Font import figures: the face index of DejaVu Sans (the compiled-in face), as the export makes
// it per call (validation, names, style, the character map and every glyph's contour count).
// Target: at most 15 ms natively; bench/lettering_satin.mjs times the same through the module
// (target at most 3 times that). Also the tatami record of each of A-Z, a-z, 0-9.
#include <benchmark/benchmark.h>

#include <string>

#include "fennorbeck/lettering/fallback_font.hpp"
#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/lettering/glyph_digitize.hpp"

namespace lt = fennorbeck::lettering;

namespace {

void BM_FaceIndexDejaVuSans(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string index = lt::lettering_face_index(lt::fallback_font(), 0);
    bytes = index.size();
    benchmark::DoNotOptimize(index);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FaceIndexDejaVuSans)->Unit(benchmark::kMillisecond);

// The 62 letters and digits digitized as tatami records, one call each.
void BM_TatamiGlyphs62(benchmark::State& state) {
  const lt::FontFace face(lt::fallback_font(), 0);
  std::vector<std::uint32_t> gids;
  for (char32_t c : std::u32string(U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
    gids.push_back(face.glyph_index(c));
  for (auto _ : state)
    for (std::uint32_t g : gids)
      benchmark::DoNotOptimize(lt::lettering_digitize_glyph(lt::fallback_font(), 0, g, "tatami", 0.75));
}
BENCHMARK(BM_TatamiGlyphs62)->Unit(benchmark::kMillisecond);

}  // namespace
