// Picture decoding of arbitrary bytes: every input either decodes to a buffer of the stated size
// or fails with an engine error; nothing reads out of bounds or allocates without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/picture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto picture = fennorbeck::stitch::decode_picture({data, size});
    const std::size_t expected = std::size_t(picture.width) * picture.height * 4;
    if (picture.width == 0 || picture.height == 0 || picture.rgba.size() != expected) std::abort();
  } catch (const fennorbeck::stitch::EngineError&) {
  }
  return 0;
}
