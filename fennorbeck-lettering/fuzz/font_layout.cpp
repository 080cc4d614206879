// Font bytes from outside: the validating pre-pass, every reader call the layout makes, and the
// layout itself, on faces 0 and 1.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/lettering/text_layout.hpp"

using namespace fennorbeck::lettering;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (std::uint32_t faceIndex : {0u, 1u}) {
    try {
      const FontFace face(bytes, faceIndex);
      // Glyphs reached through the cmap, and the first glyphs by number.
      std::uint32_t previous = 0;
      for (char32_t cp : U"AVOIÄ .\uFFFD\u4E00\U0001F600") {
        const std::uint32_t g = face.glyph_index(cp);
        face.outline(g);
        face.glyph_box(g);
        face.advance(g);
        face.kerning(previous, g);
        previous = g;
      }
      for (std::uint32_t g = 0; g < face.glyph_count() && g < 48; ++g) {
        face.outline(g);
        face.glyph_box(g);
      }
      layout_text(face, {"AV O\r\nIÄ\xC3(", 12.5, 0.3, std::nullopt, "center"});
    } catch (const FontError&) {
    } catch (const LayoutError&) {
    }
  }
  return 0;
}
