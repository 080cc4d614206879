// Masks of up to 16 x 16 through the mask tracer: the first two bytes give the size, then one
// byte a pixel, then the parameter JSON. Every failure must be a clean TraceError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fennorbeck/digitize/trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fd = fennorbeck::digitize;
  if (size < 2) return 0;
  const std::uint32_t w = data[0] % 17, h = data[1] % 17;
  const std::size_t n = std::min<std::size_t>(std::size_t(w) * h, size - 2);
  const std::span<const std::uint8_t> mask(data + 2, n);
  const std::string json(reinterpret_cast<const char*>(data + 2 + n), size - 2 - n);
  try {
    const fd::TraceParams p = fd::trace_params_from_json(json);
    if (p.min_px_per_mm > 0 && p.target_size_mm > 0 && p.min_px_per_mm * p.target_size_mm > 64) return 0;
    (void)fd::trace_mask(mask, w, h, json);
  } catch (const fd::TraceError&) {
  }
  return 0;
}
