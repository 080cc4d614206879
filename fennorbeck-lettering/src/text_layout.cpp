/*
 * Sets a text in a font face and returns filled outlines placed in millimetres, with a span per
 * glyph, a common box and warnings. The overload on font bytes parses the face and passes it to
 * the overload that does the layout. There the line breaks are unified, lines are decoded into
 * code points and mapped to kerned glyphs, and all widths are measured before any glyph is placed,
 * because alignment depends on the widest line. Advances stay in font units until they are scaled,
 * and byte offsets refer to the text after its breaks were unified.
 */
#include "fennorbeck/lettering/text_layout.hpp"

#include <cmath>
#include <string>
#include <unordered_map>

namespace fennorbeck::lettering {
namespace {

struct CodePoint {
  char32_t value;
  std::uint32_t offset;  // byte offset in the normalised text
};

// UTF-8 decoding; each maximal ill-formed subsequence reads as one U+FFFD.
void decode_line(std::string_view text, std::size_t begin, std::size_t end,
                 std::vector<CodePoint>& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = begin;
  while (i < end) {
    const unsigned char c = s[i];
    const std::uint32_t at = static_cast<std::uint32_t>(i);
    if (c < 0x80) {
      out.push_back({c, at});
      ++i;
      continue;
    }
    int need = 0;
    char32_t cp = 0;
    // These bounds narrow the first continuation byte alone and are reset after it. They shut out
    // overlong forms after E0 and F0, surrogates after ED and values above U+10FFFF after F4.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      need = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out.push_back({0xFFFD, at});
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= end || s[j] < lo || s[j] > hi) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 = 0xE9.
      cp = cp << 6 | (s[j] & 0x3F);
      lo = 0x80, hi = 0xBF;
    }
    out.push_back({ok ? cp : char32_t(0xFFFD), at});
    // On failure j rests on the byte that did not fit, so that byte is decoded afresh: E2 82 41
    // yields U+FFFD and then the letter A. As j is at least i + 1, the loop still advances.
    i = j;
  }
}

// Turns CR LF and a lone CR into one LF. Offsets taken later can therefore be smaller than in the
// caller's text: in "a\r\nb" the b moves from byte 3 to byte 2.
std::string normalise_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A glyph's outline in font units and the grouping of its contours into fill paths, made once
// per glyph and call (grouping does not change under translation and uniform scale).
struct GlyphCache {
  std::vector<OutlineCommand> outline;
  std::vector<std::vector<std::size_t>> groups;
  std::optional<GlyphBox> box;
  bool grouped = false;
};

}  // namespace

TextLayoutResult layout_text(std::span<const std::uint8_t> fontBytes, std::uint32_t faceIndex,
                             const TextLayoutRequest& request) {
  // Checked before parsing, so a bad size is reported as such even when the font cannot be read
  // either.
  if (!std::isfinite(request.fontSizeMm) || request.fontSizeMm <= 0)
    throw LayoutError("font_size_mm must be finite and greater than zero");
  try {
    const FontFace face(fontBytes, faceIndex);
    return layout_text(face, request);
  } catch (const FontError&) {
    throw LayoutError("could not parse font face at index " + std::to_string(faceIndex));
  }
}

TextLayoutResult layout_text(const FontFace& face, const TextLayoutRequest& request) {
  if (!std::isfinite(request.fontSizeMm) || request.fontSizeMm <= 0)
    throw LayoutError("font_size_mm must be finite and greater than zero");
  if (face.units_per_em() == 0)
    throw LayoutError("font reports units_per_em = 0 (corrupt head table)");
  // Millimetres per font unit: a size of 10 with 1000 units per em gives 0.01.
  const double s = request.fontSizeMm / face.units_per_em();
  const double spacing = request.letterSpacingMm;

  double h = 0;
  // A finite requested height is taken as it is, even zero or negative.
  if (request.lineHeightMm && std::isfinite(*request.lineHeightMm)) {
    h = *request.lineHeightMm;
  } else {
    const LineMetrics m = face.line_metrics();
    // The descender is subtracted because it is negative below the baseline: 800, -200 and no gap
    // make 1000 units. If the metrics give no positive height, 1.2 times the size stands in, so
    // lines do not collapse onto each other.
    h = s * (m.ascender - m.descender + m.lineGap);
    if (!(h > 0)) h = 1.2 * request.fontSizeMm;
  }

  // Lines and their glyphs: one glyph per code point, pair kerning folded into the advance of
  // the left glyph of each pair.
  const std::string text = normalise_breaks(request.text);
  struct Shaped {
    std::uint32_t glyph, cluster;
    int advance;
  };
  std::vector<std::vector<Shaped>> lines;
  std::vector<CodePoint> cps;
  std::unordered_map<char32_t, std::uint32_t> glyphOf;
  // The exit test comes after the line is stored, so empty text still gives one empty line and a
  // closing line break gives an empty last one. Later steps rely on there being at least one line.
  for (std::size_t begin = 0;;) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    cps.clear();
    decode_line(text, begin, end, cps);
    std::vector<Shaped> line;
    line.reserve(cps.size());
    for (const CodePoint& cp : cps) {
      auto [it, fresh] = glyphOf.try_emplace(cp.value, 0);
      if (fresh) it->second = face.glyph_index(cp.value);
      const std::uint32_t g = it->second;
      // Must run before the new glyph is pushed, while back() is still the left one of the pair.
      // An advance of 600 with kerning of -50 becomes 550; the last glyph of a line keeps its
      // plain advance.
      if (!line.empty()) line.back().advance += face.kerning(line.back().glyph, g);
      line.push_back({g, cp.offset, face.advance(g)});
    }
    lines.push_back(std::move(line));
    if (end == text.size()) break;
    begin = end + 1;
  }

  TextLayoutResult result;
  std::vector<double> widths;
  widths.reserve(lines.size());
  // A starting value below any real width lets the maximum hold even if negative letter spacing
  // makes all the widths negative.
  result.advanceWidthMm = -HUGE_VAL;
  for (const auto& line : lines) {
    double w = 0;
    for (const Shaped& g : line) w += s * g.advance;
    // Spacing goes between glyphs and not after the last: three advances of 5 with spacing 1
    // measure 17.
    if (line.size() > 1) w += spacing * double(line.size() - 1);
    widths.push_back(w);
    result.advanceWidthMm = std::max(result.advanceWidthMm, w);
  }

  // Any other align value sets the lines flush left.
  const bool centre = request.align == "center", right = request.align == "right";
  std::unordered_map<std::uint32_t, GlyphCache> cache;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // The first baseline is at zero and later ones go down in y, so at a height of 12 the third
    // line sits at -24.
    const double baseline = -double(k) * h;
    // Shifts the line within the widest one: 30 in 40 starts at 5 when centred and at 10 when set
    // right.
    double pen = centre  ? (result.advanceWidthMm - widths[k]) / 2
                 : right ? result.advanceWidthMm - widths[k]
                         : 0.0;
    for (std::size_t i = 0; i < lines[k].size(); ++i) {
      const Shaped& g = lines[k][i];
      // Uses the kerned advance and the same spacing as the width sum, so the placed line ends
      // where its measured width says.
      if (i > 0) pen += s * lines[k][i - 1].advance + spacing;
      GlyphSpan span;
      span.cluster = g.cluster;
      span.glyphId = g.glyph;
      span.penXMm = pen;
      span.advanceMm = s * g.advance;
      span.baselineYMm = baseline;
      if (g.glyph == 0)
        result.warnings.push_back("no glyph for input at byte " + std::to_string(g.cluster) +
                                  " (.notdef substituted)");

      auto [it, fresh] = cache.try_emplace(g.glyph);
      GlyphCache& c = it->second;
      if (fresh) {
        c.outline = face.outline(g.glyph);
        c.box = face.glyph_box(g.glyph);
      }
      if (!c.outline.empty()) {
        GlyphContourBuilder builder(s, pen, baseline);
        builder.add(c.outline);
        std::vector<BezierContour> contours = builder.take();
        // The groups hold contour indices, not points, so those found at the first placement also
        // serve later ones. This relies on the builder giving the contours in the same order each
        // time.
        if (!c.grouped) {
          c.groups = glyph_hole_groups(contours);
          c.grouped = true;
        }
        for (const auto& group : c.groups) {
          FillPath path;
          // The first index of a group is the outer contour and the rest are its holes. Contours
          // are moved out, so an index may appear in just one group.
          path.points = std::move(contours[group[0]]);
          for (std::size_t h2 = 1; h2 < group.size(); ++h2)
            path.holes.push_back(std::move(contours[group[h2]]));
          // The size before the push is the index the path is about to get.
          span.fillPathIndices.push_back(static_cast<std::uint32_t>(result.fillPaths.size()));
          result.fillPaths.push_back(std::move(path));
        }
      }
      // A glyph without a box leaves the total untouched, and if none has one, result.bbox stays
      // unset. The scale is positive, so minima and maxima keep their roles.
      if (c.box) {
        const BBox placed{pen + s * c.box->minX, baseline + s * c.box->minY, pen + s * c.box->maxX,
                          baseline + s * c.box->maxY};
        if (!result.bbox) {
          result.bbox = placed;
        } else {
          result.bbox->minX = std::min(result.bbox->minX, placed.minX);
          result.bbox->minY = std::min(result.bbox->minY, placed.minY);
          result.bbox->maxX = std::max(result.bbox->maxX, placed.maxX);
          result.bbox->maxY = std::max(result.bbox->maxY, placed.maxY);
        }
      }
      // Glyphs without an outline are recorded too, with no fill paths, so the spans match the
      // decoded code points one to one.
      result.perGlyph.push_back(std::move(span));
    }
  }
  return result;
}

}  // namespace fennorbeck::lettering
