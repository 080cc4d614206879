// Describing a font face and digitizing its glyphs into embroidery objects for the digitized font
// container: the face's names, style and glyph list, and per glyph a record of satin columns or
// tatami regions in font units (y up).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::lettering {

// A face or glyph that cannot be described or digitized; what() is the caller-facing text.
class GlyphError : public stitch::GeneratorError {
 public:
  using stitch::GeneratorError::GeneratorError;
};

struct FaceStyle {
  int weight = 400;
  double width = 100;  // percent
  bool italic = false;
};

// What the name, OS/2, post and cmap tables say about a face.
struct FaceTables {
  std::optional<std::string> family;          // name id 16, else 1 (UTF-8)
  std::optional<std::string> postscriptName;  // name id 6
  FaceStyle style;
};

// Throws GlyphError("font parse: ...") for a face that cannot be read.
FaceTables read_face_tables(std::span<const std::uint8_t> fontBytes, std::uint32_t faceIndex);
FaceTables read_face_tables(const FontFace& face);

// Per glyph id (index into the result, glyph count long), the code points the face's Unicode
// subtables map to it, ascending and without repeats. With `only`, the lists of other glyphs
// stay empty. Throws GlyphError("font parse: malformed font") when the subtables map more than
// kMaxCmapPairs code-point/glyph pairs.
std::vector<std::vector<char32_t>> glyph_chars(std::span<const std::uint8_t> fontBytes,
                                               std::uint32_t faceIndex,
                                               std::optional<std::uint32_t> only = {});
std::vector<std::vector<char32_t>> glyph_chars(const FontFace& face,
                                               std::optional<std::uint32_t> only = {});
inline constexpr std::uint64_t kMaxCmapPairs = 4'456'448;

// "PostScript name ... says ..., but OS/2 weight is ..." when the name's weight word and the
// OS/2 weight fall in different weight classes; empty when they agree or the name has no word.
std::string postscript_weight_warning(std::string_view postscriptName, int os2Weight);

// The face index record as compact JSON text.
std::string lettering_face_index(std::span<const std::uint8_t> fontBytes, std::uint32_t faceIndex);

// One embroidery object of a glyph record.
struct GlyphContour {
  std::string id;
  std::vector<core::BezierPoint> points;
  bool closed = true;
};
struct SatinParametric {
  std::string leftRailContourId = "l", rightRailContourId = "r";
  std::vector<std::array<core::Point, 2>> rungs;
  bool closed = false;
};
struct GlyphObject {
  std::vector<GlyphContour> contours;
  std::optional<SatinParametric> parametric;
  std::string fillType;  // "tatami", "running" or "satin"
  std::optional<double> angle;
};
struct GlyphRecord {
  std::uint32_t gid = 0;
  std::u32string chars;  // omitted when empty
  std::string origin = "derived";
  std::vector<GlyphObject> objects;
};

// The record's stored text: indented JSON with a point (and its handles) on one line, every
// coordinate rounded to three decimals half away from zero.
std::string write_glyph_record(const GlyphRecord& record);

// Coordinate text: rounded to three decimals, -0 as 0, shortest form that reads back, integers
// without a fraction, null when not finite.
std::string glyph_number(double v);

// One tatami object per filled region of the glyph's outline (contours "o", "h0", "h1", ...).
// Throws GlyphError for a font that cannot be read or a glyph without outline.
GlyphRecord tatami_glyph_record(std::span<const std::uint8_t> fontBytes, std::uint32_t faceIndex,
                                std::uint32_t gid);

// The glyph digitizing result record as compact JSON text. `method` is "satin" or "tatami".
std::string lettering_digitize_glyph(std::span<const std::uint8_t> fontBytes,
                                     std::uint32_t faceIndex, std::uint64_t gid,
                                     std::string_view method, double minCoverage);

}  // namespace fennorbeck::lettering
