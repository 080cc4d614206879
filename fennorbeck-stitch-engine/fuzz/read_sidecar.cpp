// Reads arbitrary bytes as an INF, EDR or COL colour side file (chosen by the first byte);
// every failure must be a clean EngineError.
#include <cstddef>
#include <cstdint>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/sidecar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = fennorbeck::stitch;
  if (size == 0) return 0;
  static const char* const kKinds[] = {"inf", "edr", "col"};
  const char* kind = kKinds[data[0] % 3];
  try {
    const auto threads = fs::read_color_sidecar({data + 1, size - 1}, kind);
    (void)fs::read_color_sidecar(fs::write_color_sidecar(threads, kind), kind);
  } catch (const fs::EngineError&) {
  }
  return 0;
}
