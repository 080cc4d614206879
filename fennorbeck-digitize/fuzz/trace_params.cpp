// Parameter JSON and a tiny picture through the whole tracer. The first two bytes give the
// size (1..6 each way), the next w*h*4 bytes the pixels, the rest the JSON. Every failure must
// be a clean TraceError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fennorbeck/digitize/trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fd = fennorbeck::digitize;
  if (size < 2) return 0;
  const std::uint32_t w = 1 + data[0] % 6, h = 1 + data[1] % 6;
  const std::size_t n = std::size_t(w) * h * 4;
  if (size < 2 + n) return 0;
  const std::span<const std::uint8_t> rgba(data + 2, n);
  const std::string json(reinterpret_cast<const char*>(data + 2 + n), size - 2 - n);
  try {
    const fd::TraceParams p = fd::trace_params_from_json(json);
    // Upscaling to the full working-picture cap is correct but too slow for fuzzing speed.
    if (p.min_px_per_mm > 0 && p.target_size_mm > 0 && p.min_px_per_mm * p.target_size_mm > 64) return 0;
    (void)fd::trace_image_to_svg(rgba, w, h, json);
  } catch (const fd::TraceError&) {
  }
  return 0;
}
