// Fuzzes the stitch-type decision: the params reader, the regions reader and every decision,
// line strokes included. The data is "<params JSON>\x01<regions JSON>"; without the separator
// all of it is the regions. The raster and the outlines are kept small so that each input stays
// quick under the sanitizers (the library's own bounds are far larger).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fennorbeck/digitize/stitch_types.hpp"

using namespace fennorbeck::digitize;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\x01');
  const std::string_view params_text = cut == std::string_view::npos ? "{}" : text.substr(0, cut);
  const std::string_view regions_text = cut == std::string_view::npos ? text : text.substr(cut + 1);
  try {
    StitchTypeParams params = read_stitch_type_params(params_text);
    params.max_pixels = std::min<std::uint32_t>(params.max_pixels, 1u << 16);
    for (const auto& rings : read_stitch_type_regions(regions_text)) {
      double outline = 0;
      for (const PointList& r : rings) outline += polyline_length(r, true);
      if (!(outline <= 1000)) continue;
      const StitchTypeDecision d = decide_stitch_type(rings, params);
      if (!(d.thin_share >= 0 && d.thin_share <= 1)) __builtin_trap();
      for (const StitchStroke& s : d.strokes)
        if (s.left.size() != s.right.size() || s.center.empty()) __builtin_trap();
    }
  } catch (const StitchTypeError&) {
  }
  return 0;
}
