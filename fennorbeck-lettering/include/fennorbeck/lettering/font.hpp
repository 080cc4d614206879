// Font reading for lettering: one face of a TrueType or OpenType (CFF) font or collection.
// Every font is validated before any table is handed to the outline reader, which itself checks
// no bounds; a font that fails is refused with a FontError and never read further.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennorbeck::lettering {

namespace detail {
struct CheckedFace;
}

// A font that cannot be read. what() is the reason alone ("malformed font", "unknown magic",
// "face index is out of bounds", "the head table is missing or malformed", ...).
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The faces in a font file: the count of a collection, 1 for a single font. Throws FontError
// for bytes that are neither.
std::uint32_t font_face_count(std::span<const std::uint8_t> bytes);

// One outline command in font units (y up), as the font stores it.
struct OutlineCommand {
  enum Kind : std::uint8_t { Move, Line, Quad, Cubic } kind = Move;
  // Move/Line: p[0] is the end point. Quad: p[0] control, p[1] end. Cubic: p[0], p[1] controls,
  // p[2] end.
  double p[3][2] = {};
};

struct GlyphBox {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The vertical metrics a line height is made of, in font units.
struct LineMetrics {
  double ascender = 0, descender = 0, lineGap = 0;
};

class FontFace {
 public:
  // Validates face `faceIndex` of `bytes` and opens it. The bytes are not copied: they must
  // outlive the face. Throws FontError.
  FontFace(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  std::uint32_t glyph_count() const { return glyphCount_; }
  std::uint32_t units_per_em() const { return unitsPerEm_; }
  // The glyph of a Unicode code point; 0 (.notdef) when the font has none.
  std::uint32_t glyph_index(char32_t codePoint) const;
  // Horizontal advance (hmtx) and pair kerning (GPOS pairs, else `kern`), font units.
  int advance(std::uint32_t glyph) const;
  int kerning(std::uint32_t left, std::uint32_t right) const;
  // Typographic metrics when the font sets USE_TYPO_METRICS, else the hhea ones.
  LineMetrics line_metrics() const { return metrics_; }
  // The glyph's bounding box; none for a glyph without outline.
  std::optional<GlyphBox> glyph_box(std::uint32_t glyph) const;
  // The glyph's outline; empty for a glyph without one. Throws FontError when the outline
  // cannot be decoded.
  std::vector<OutlineCommand> outline(std::uint32_t glyph) const;
  // Whether outline(glyph) has at least one contour; false when it cannot be decoded. TrueType
  // glyphs answer from the checks made on opening, without decoding.
  bool has_contours(std::uint32_t glyph) const;
  // The bytes and the validated table directory the face was opened on.
  std::span<const std::uint8_t> bytes() const;
  const detail::CheckedFace& checked() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint32_t glyphCount_ = 0;
  std::uint32_t unitsPerEm_ = 0;
  LineMetrics metrics_;
};

}  // namespace fennorbeck::lettering
