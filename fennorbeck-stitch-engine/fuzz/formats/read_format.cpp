// One reader fuzz target per readable format of the registry (FNB_FUZZ_FORMAT names it): bytes are
// read as that format and every failure must be a clean EngineError. What reads is converted to
// blocks, written back (in the same format, or as VP3 where the format is read-only) and read
// again, and written as SVG and CSV, so the writers also meet odd patterns.
#include <cstddef>
#include <cstdint>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = fennorbeck::stitch;
  static const fs::FormatEntry* const format = fs::find_format(FNB_FUZZ_FORMAT);
  static const char* const write_ext = format->write ? FNB_FUZZ_FORMAT : "vp3";
  try {
    const fs::EnginePattern p = format->read({data, size});
    (void)fs::pattern_to_blocks(p);
    const fs::Bytes again = fs::write_pattern_by_extension(p, write_ext);
    (void)fs::read_pattern_by_extension(again, write_ext);
    (void)fs::write_pattern_by_extension(p, "svg");
    (void)fs::write_pattern_by_extension(p, "csv");
  } catch (const fs::EngineError&) {
  }
  return 0;
}
