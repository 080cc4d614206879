// Font bytes from outside: the face index, and a glyph digitized both ways. The first two bytes
// choose the glyph id, the rest is the font.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fennorbeck/lettering/glyph_digitize.hpp"

using namespace fennorbeck::lettering;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t gid = std::uint32_t(data[0]) << 8 | data[1];
  const std::span<const std::uint8_t> bytes(data + 2, size - 2);
  for (std::uint32_t faceIndex : {0u, 1u}) {
    try {
      lettering_face_index(bytes, faceIndex);
    } catch (const GlyphError&) {
    }
    for (const char* method : {"tatami", "satin"}) {
      try {
        lettering_digitize_glyph(bytes, faceIndex, gid, method, 0.75);
      } catch (const GlyphError&) {
      }
    }
  }
  return 0;
}
