// Fuzzes SVG import end to end: XML, entities, styles, `use`, clipping, strokes and, for odd
// first bytes, overlap resolution. Only the "Failed to parse SVG" error may leave it.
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
  try {
    const SvgImportResult r = parse_svg_bytes({data, size}, options);
    for (const SvgPathResult& p : r.paths)
      if (p.points.empty()) std::abort();  // every result has a contour
  } catch (const SvgParseError& e) {
    if (std::string_view(e.what()).rfind("Failed to parse SVG: ", 0) != 0) std::abort();
  }
  return 0;
}
