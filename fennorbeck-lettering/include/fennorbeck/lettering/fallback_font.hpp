// The font compiled into the engine (DejaVu Sans): text that names no usable font of its own,
// such as SVG text elements, is set in it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fennorbeck/core/svg_import.hpp"
#include "fennorbeck/core/types.hpp"

namespace fennorbeck::lettering {

std::span<const std::uint8_t> fallback_font();

// One line of text set in the fallback font, em size `size`, as closed glyph contours in a
// y-down frame (SVG user units): (x, y) is the anchor on the baseline; `anchor` "middle" centres
// the line on x, "end" ends it there, anything else starts it there. Outer contours and holes
// keep the font's opposite directions, so the non-zero rule fills them right. A size that is not
// a positive finite number gives nothing.
std::vector<core::Contour> fallback_text_outlines(std::string_view text, double size, double x,
                                                  double y, std::string_view anchor);

// The SVG importer's text outliner: every text element set in the fallback font at its size,
// position and anchor (the font it names is not looked for).
core::SvgTextOutliner fallback_svg_text_outliner();

}  // namespace fennorbeck::lettering
