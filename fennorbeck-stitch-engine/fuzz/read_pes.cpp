// Fuzzes the PES reader (see reader_roundtrip.hpp).
#include "reader_roundtrip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_reader_roundtrip(data, size, "pes", "pes");
}
