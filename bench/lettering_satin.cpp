// Font import figures: the face index of DejaVu Sans (the compiled-in face), as the export makes
// it per call (validation, names, style, the character map and every glyph's contour count).
// Target: at most 15 ms natively; bench/lettering_satin.mjs times the same through the module
// (target at most 3 times that). Also the tatami record of each of A-Z, a-z, 0-9, the satin
// record of each (targets: median at most 40 ms, slowest at most 400 ms), and shape satin
// columns of a 5-point star and an "E" (first call at most 150 ms, cached repeat at most 10 ms).
// Hostile and whole-font figures: the face index of a font whose character map sends the whole
// code space to one glyph (under 100 ms), and the satin record of every glyph of DejaVu Sans
// with the slowest one named (no glyph over 3 s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "fennorbeck/lettering/fallback_font.hpp"
#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/lettering/glyph_digitize.hpp"
#include "fennorbeck/lettering/shape_satin.hpp"
#include "../fennorbeck-lettering/tests/font_builder.hpp"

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

// One group U+0000..U+10FFFF from glyph 1. Format 13 sends the whole code space to that glyph
// (over a million characters to list); format 12 steps through the glyphs, nearly all of them
// beyond the face. Either must be read as ranges, not code point by code point per glyph.
void BM_FaceIndexWholeRangeCmap(benchmark::State& state) {
  lt::testing::FontBuilder f = lt::testing::sample_font();
  f.names = {{1, u"Whole"}, {6, u"Whole-Range"}};
  f.longGroups = {{0, 0x10FFFF, 1}};
  f.longFormat = int(state.range(0));
  state.SetLabel("format " + std::to_string(f.longFormat));
  const lt::testing::Bytes font = f.truetype();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string index = lt::lettering_face_index(font, 0);
    bytes = index.size();
    benchmark::DoNotOptimize(index);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FaceIndexWholeRangeCmap)->Arg(13)->Arg(12)->Unit(benchmark::kMillisecond);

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

// Each of the 62 glyphs digitized as satin; counters give the median and slowest glyph (ms).
void BM_SatinGlyphs62(benchmark::State& state) {
  const lt::FontFace face(lt::fallback_font(), 0);
  std::vector<std::uint32_t> gids;
  for (char32_t c : std::u32string(U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
    gids.push_back(face.glyph_index(c));
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    for (std::uint32_t g : gids) {
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(lt::lettering_digitize_glyph(lt::fallback_font(), 0, g, "satin", 0.75));
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["slowest_ms"] = ms.back();
}
BENCHMARK(BM_SatinGlyphs62)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every glyph of DejaVu Sans that has an outline, digitized as satin once; counters give the
// slowest glyph (ms and its id) and how many glyphs ended in an error.
void BM_SatinAllGlyphsDejaVuSans(benchmark::State& state) {
  const lt::FontFace face(lt::fallback_font(), 0);
  double slowest = 0;
  std::uint32_t slowestGid = 0, glyphs = 0, errors = 0;
  for (auto _ : state) {
    for (std::uint32_t g = 0; g < face.glyph_count(); ++g) {
      if (face.outline(g).empty()) continue;
      ++glyphs;
      const auto t0 = std::chrono::steady_clock::now();
      try {
        benchmark::DoNotOptimize(lt::lettering_digitize_glyph(lt::fallback_font(), 0, g, "satin", 0.75));
      } catch (const std::exception&) {
        ++errors;
      }
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ms > slowest) slowest = ms, slowestGid = g;
    }
  }
  state.counters["glyphs"] = glyphs;
  state.counters["errors"] = errors;
  state.counters["slowest_ms"] = slowest;
  state.SetLabel("slowest gid " + std::to_string(slowestGid));  // exact, unlike a counter
}
BENCHMARK(BM_SatinAllGlyphsDejaVuSans)->Unit(benchmark::kSecond)->Iterations(1);

std::vector<double> star_points() {
  std::vector<double> a;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 8 : 20, t = 3.14159265358979 / 2 + 2 * 3.14159265358979 * i / 10;
    a.push_back(r * std::cos(t)), a.push_back(r * std::sin(t));
  }
  return a;
}
const std::vector<double> kE = {0, 0, 30, 0, 30, 6, 6, 6, 6, 17, 24, 17, 24, 23, 6, 23, 6, 34, 30, 34, 30, 40, 0, 40};

// First call (the cache emptied before each) and a repeat served from the cache.
void BM_ShapeSatin(benchmark::State& state) {
  const std::vector<double> pts = state.range(0) == 0 ? star_points() : kE;
  const bool repeat = state.range(1) == 1;
  lt::clear_reading_cache();
  if (repeat) lt::shape_satin_columns(pts, pts, pts, {}, {}, {}, 0, {}, NAN);
  for (auto _ : state) {
    if (!repeat) lt::clear_reading_cache();
    benchmark::DoNotOptimize(lt::shape_satin_columns(pts, pts, pts, {}, {}, {}, 0, {}, NAN));
  }
  state.SetLabel(std::string(state.range(0) == 0 ? "star" : "E") + (repeat ? " cached" : " first"));
}
BENCHMARK(BM_ShapeSatin)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Stages of a first call: the symmetry search alone, and the reading without sequencing (the
// cached call above is overlap and sequencing alone).
void BM_ShapeStages(benchmark::State& state) {
  const std::vector<double> pts = state.range(0) == 0 ? star_points() : kE;
  std::vector<std::vector<fennorbeck::core::BezierPoint>> contours(1);
  fennorbeck::core::Ring ring;
  for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
    contours[0].push_back({pts[i], pts[i + 1], {}, {}, {}});
    ring.push_back({pts[i], pts[i + 1]});
  }
  for (auto _ : state) {
    if (state.range(1) == 0) {
      benchmark::DoNotOptimize(lt::ring_symmetry(ring));
    } else {
      lt::clear_reading_cache();
      benchmark::DoNotOptimize(lt::read_shape_satin(contours, {}));
    }
  }
  state.SetLabel(std::string(state.range(0) == 0 ? "star" : "E") +
                 (state.range(1) == 0 ? " symmetry" : " reading"));
}
BENCHMARK(BM_ShapeStages)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
