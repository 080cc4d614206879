/*
 * Sets a string in the font compiled into the program and returns its glyph outlines as closed
 * contours with y pointing down. The SVG outliner only forwards its request fields; the outline
 * function lays the text out at the origin through layout_text, then moves every contour to the
 * requested point.
 */
#include "fennorbeck/lettering/fallback_font.hpp"

#include <cmath>
#include <cstddef>

#include "fennorbeck/lettering/text_layout.hpp"

namespace fennorbeck::lettering {
namespace detail {
extern const std::uint8_t kFallbackFont[];
extern const std::size_t kFallbackFont_size;
}  // namespace detail

std::span<const std::uint8_t> fallback_font() {
  return {detail::kFallbackFont, detail::kFallbackFont_size};
}

std::vector<core::Contour> fallback_text_outlines(std::string_view text, double size, double x,
                                                  double y, std::string_view anchor) {
  std::vector<core::Contour> out;
  // Answering with no contours here keeps a zero or non-finite size from reaching layout_text,
  // which would throw LayoutError.
  if (!std::isfinite(size) || size <= 0 || !std::isfinite(x) || !std::isfinite(y)) return out;
  // The compiled-in font is checked once; it never changes.
  static const FontFace face(fallback_font(), 0);
  const TextLayoutResult r = layout_text(face, {text, size, 0, std::nullopt, "left"});
  // With an advance of 40 and x = 100, "middle" starts the text at 80 and "end" at 60.
  const double shift = anchor == "middle" ? -r.advanceWidthMm / 2
                       : anchor == "end"  ? -r.advanceWidthMm
                                          : 0.0;
  auto place = [&](const BezierContour& points) {
    core::Contour c;
    c.closed = true;
    c.points = points;
    // Handles are absolute points like the anchors, so all three go through the same shift and y
    // flip.
    auto map = [&](core::Point p) { return core::Point{x + shift + p.x, y - p.y}; };
    for (core::BezierPoint& p : c.points) {
      const core::Point q = map(p.anchor());
      p.x = q.x, p.y = q.y;
      if (p.handleIn) p.handleIn = map(*p.handleIn);
      if (p.handleOut) p.handleOut = map(*p.handleOut);
    }
    out.push_back(std::move(c));
  };
  for (const FillPath& path : r.fillPaths) {
    place(path.points);
    for (const BezierContour& hole : path.holes) place(hole);
  }
  return out;
}

core::SvgTextOutliner fallback_svg_text_outliner() {
  return [](const core::SvgTextRequest& r) {
    return fallback_text_outlines(r.text, r.fontSize, r.x, r.y, r.anchor);
  };
}

}  // namespace fennorbeck::lettering
