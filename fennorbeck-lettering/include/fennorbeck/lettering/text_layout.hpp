// Text layout: a string set in one font face at a size, letter spacing, line height and
// alignment, as positioned glyph outlines (millimetres, y up, origin at the left end of the
// first line's baseline).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/lettering/glyph_contours.hpp"
#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::lettering {

// A layout that cannot be made; what() is the caller-facing text, shown as written.
class LayoutError : public stitch::GeneratorError {
 public:
  using stitch::GeneratorError::GeneratorError;
};

struct TextLayoutRequest {
  std::string_view text;  // UTF-8; invalid sequences read as U+FFFD
  double fontSizeMm = 0;  // the em size
  double letterSpacingMm = 0;
  std::optional<double> lineHeightMm;  // absent or not finite: the font's own
  std::string_view align;              // "center", "right", anything else left
};

struct GlyphSpan {
  std::uint32_t cluster = 0;  // byte offset in the normalised text
  std::uint32_t glyphId = 0;
  std::vector<std::uint32_t> fillPathIndices;
  double penXMm = 0;
  double advanceMm = 0;
  double baselineYMm = 0;
};

struct BBox {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct TextLayoutResult {
  std::vector<FillPath> fillPaths;
  std::vector<GlyphSpan> perGlyph;
  double advanceWidthMm = 0;
  std::optional<BBox> bbox;
  std::vector<std::string> warnings;
};

// Throws LayoutError with "font_size_mm must be finite and greater than zero" (checked before
// the font is read), "could not parse font face at index {}" or "font reports units_per_em = 0
// (corrupt head table)".
TextLayoutResult layout_text(std::span<const std::uint8_t> fontBytes, std::uint32_t faceIndex,
                             const TextLayoutRequest& request);

// The same with a face already open.
TextLayoutResult layout_text(const FontFace& face, const TextLayoutRequest& request);

}  // namespace fennorbeck::lettering
