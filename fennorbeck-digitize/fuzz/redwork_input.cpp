// Fuzzes the whole redwork export: the parameter reader, both drawing readers and the route.
// The data is "<params JSON>\x01<drawing>"; without the separator all of it is the drawing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fennorbeck/digitize/redwork.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\x01');
  const std::string_view params = cut == std::string_view::npos ? std::string_view("{}") : text.substr(0, cut);
  const std::string_view input = cut == std::string_view::npos ? text : text.substr(cut + 1);
  try {
    const auto r = fennorbeck::digitize::autodigitize_redwork_paths(input, params);
    // Every anchor and piece index lies inside its path.
    for (const auto& p : r.paths) {
      if (p.points.size() < 2 || p.anchors.empty() || p.anchors.back() >= p.points.size()) __builtin_trap();
      for (const auto& pc : p.pieces) {
        if (pc.start > pc.end || pc.end >= p.points.size()) __builtin_trap();
      }
    }
    if (r.stats.jumps + (r.paths.empty() ? 0 : 1) != r.paths.size()) __builtin_trap();
  } catch (const fennorbeck::digitize::RedworkError&) {
  }
  return 0;
}
