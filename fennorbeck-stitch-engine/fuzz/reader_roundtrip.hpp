#pragma once
// Shared body of the machine-file reader fuzzers: arbitrary bytes are read as one format and every
// failure must be a clean EngineError. What reads is converted to blocks, written back (in the same
// format, or in `write_ext` where the format is read-only) and read again, so the writers also meet
// odd patterns.
#include <cstddef>
#include <cstdint>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/export.hpp"

inline int fuzz_reader_roundtrip(const std::uint8_t* data, std::size_t size, const char* read_ext,
                                 const char* write_ext) {
  namespace fs = fennorbeck::stitch;
  try {
    const fs::EnginePattern p = fs::read_pattern_by_extension({data, size}, read_ext);
    (void)fs::pattern_to_blocks(p);
    const fs::Bytes again = fs::write_pattern_by_extension(p, write_ext);
    (void)fs::read_pattern_by_extension(again, write_ext);
  } catch (const fs::EngineError&) {
  }
  return 0;
}
