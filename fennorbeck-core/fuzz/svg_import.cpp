// Fuzzes SVG import end to end: XML, entities, styles, `use`, clipping, strokes and, by bits of
// the first byte, overlap resolution and a text outliner (a box per text). Only the "Failed to
// parse SVG" error may leave it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fennorbeck/core/svg_import.hpp"

using namespace fennorbeck::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small inputs reach every branch; large ones only make each run slower.
  if (size > 16384) return 0;
  SvgImportOptions options;
  options.resolveOverlaps = size > 0 && (data[0] & 1);
  if (size > 0 && (data[0] & 2))
    options.textOutliner = [](const SvgTextRequest& r) {
      Contour c{"", {}, true};
      for (Point p : {Point{r.x, r.y}, Point{r.x + r.fontSize, r.y}, Point{r.x, r.y - r.fontSize}})
        c.points.push_back({p.x, p.y, std::nullopt, std::nullopt, std::nullopt});
      return std::vector<Contour>{c};
    };
  try {
    const SvgImportResult r = parse_svg_bytes({data, size}, options);
    for (const SvgPathResult& p : r.paths)
      if (p.points.empty()) std::abort();  // every result has a contour
  } catch (const SvgParseError& e) {
    if (std::string_view(e.what()).rfind("Failed to parse SVG: ", 0) != 0) std::abort();
  }
  return 0;
}
