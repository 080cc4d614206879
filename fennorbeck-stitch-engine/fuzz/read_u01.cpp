// Reads arbitrary bytes as a U01 file; every failure must be a clean EngineError. What reads is
// converted to blocks and, where the format is writable, written back and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/export.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = fennorbeck::stitch;
  constexpr std::string_view kExt = "u01";
  try {
    const fs::EnginePattern p = fs::read_pattern_by_extension({data, size}, kExt);
    (void)fs::pattern_to_blocks(p);
    const char* out = kExt == "vp3" || kExt == "u01" || kExt == "xxx" ? kExt.data() : "vp3";
    const fs::Bytes again = fs::write_pattern_by_extension(p, out);
    (void)fs::read_pattern_by_extension(again, out);
  } catch (const fs::EngineError&) {
  }
  return 0;
}
