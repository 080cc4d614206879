// Fuzzes the stroke analysis with up to three rings of up to 200 points, scaled to 150 units as
// glyph outlines arrive: it must return (no crash, no runaway work) with one region per stroke
// and finite centre lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fennorbeck/lettering/strokestyle.hpp"

using namespace fennorbeck::lettering;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Rings: a count byte (mod 201), then that many (x, y) byte pairs on a 0..150 grid.
  Rings rings;
  size_t i = 0;
  while (i < size && rings.size() < 3) {
    const size_t n = data[i++] % 201;
    Ring r;
    for (size_t k = 0; k < n && i + 1 < size; ++k, i += 2)
      r.push_back({data[i] * (150.0 / 255.0), data[i + 1] * (150.0 / 255.0)});
    rings.push_back(std::move(r));
  }
  const StrokeAnalysis a = glyph_outline_to_strokes(rings);
  if (a.strokes.size() != a.stroke_regions.size()) std::abort();
  for (const LetterStroke& s : a.strokes)
    for (Point p : s.centre)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
  return 0;
}
