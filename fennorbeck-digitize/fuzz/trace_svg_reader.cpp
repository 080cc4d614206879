// Arbitrary text through the polygon SVG reader. Every failure must be a clean TraceError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fennorbeck/digitize/trace_svg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fd = fennorbeck::digitize;
  try {
    (void)fd::read_polygon_svg(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const fd::TraceError&) {
  }
  return 0;
}
