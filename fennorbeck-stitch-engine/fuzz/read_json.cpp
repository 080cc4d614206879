// Reads arbitrary bytes as an engine JSON pattern; every failure must be a clean EngineError.
// What reads is written back and read again.
#include <cstddef>
#include <cstdint>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/export.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = fennorbeck::stitch;
  try {
    const fs::EnginePattern p = fs::read_pattern_by_extension({data, size}, "json");
    (void)fs::pattern_to_blocks(p);
    const fs::Bytes again = fs::write_pattern_by_extension(p, "json");
    (void)fs::read_pattern_by_extension(again, "json");
    (void)fs::write_pattern_by_extension(p, "svg");
    (void)fs::write_pattern_by_extension(p, "csv");
  } catch (const fs::EngineError&) {
  }
  return 0;
}
