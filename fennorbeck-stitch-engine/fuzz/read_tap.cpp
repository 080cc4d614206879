// Reads arbitrary bytes as a TAP file; every failure must be a clean EngineError. What reads is
// written back and read again, so the writers also meet odd patterns.
#include <cstddef>
#include <cstdint>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/export.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = fennorbeck::stitch;
  try {
    const fs::EnginePattern p = fs::read_pattern_by_extension({data, size}, "tap");
    (void)fs::pattern_to_blocks(p);
    const char* out = "tap";
    if (out[0] == 't') out = "dst";
    const fs::Bytes again = fs::write_pattern_by_extension(p, out);
    (void)fs::read_pattern_by_extension(again, out);
  } catch (const fs::EngineError&) {
  }
  return 0;
}
