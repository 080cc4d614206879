// The validating pre-pass every font goes through before the outline reader sees it. It checks
// each structure the reader will walk (offsets, counts, lengths, composite nesting) against the
// bytes, so that no later read leaves the file and no glyph recurses without end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fennorbeck::lettering::detail {

struct TableRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool found = false;
};

struct CheckedFace {
  std::uint32_t faceOffset = 0;
  TableRef head, hhea, maxp, hmtx, cmap, loca, glyf, kern, gpos, cff, os2, name, post;
  std::uint32_t glyphCount = 0;
  std::uint32_t hMetricCount = 0;
  std::uint32_t unitsPerEm = 0;
  // The Unicode cmap subtable the face is read through (absolute offset), 0 when none.
  std::uint32_t cmapSubtable = 0;
  std::uint32_t cmapSubtableLength = 0;
  std::uint16_t cmapFormat = 0;
  // GPOS holds pair adjustments the reader applies (else kerning comes from `kern`).
  bool gposPairs = false;
  // Per glyph, 1 when the outline reader cannot read it; empty when every glyph is readable.
  std::vector<std::uint8_t> unreadableGlyphs;
  // TrueType outlines: per glyph, 1 when it expands to at least one contour (composites count
  // their components); empty for CFF outlines.
  std::vector<std::uint8_t> outlinedGlyphs;
};

// Throws FontError naming what is wrong.
CheckedFace check_face(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex);

// The face count of a collection or 1; throws FontError for anything else.
std::uint32_t face_count(std::span<const std::uint8_t> bytes);

}  // namespace fennorbeck::lettering::detail
