// Shapes from the contours of one painted path, and their stroke outlines.
#include <algorithm>

#include "fennorbeck/core/svg_import.hpp"

namespace fennorbeck::core {

void add_import_warning(std::vector<std::string>& warnings, std::string_view text) {
  if (std::find(warnings.begin(), warnings.end(), text) == warnings.end())
    warnings.emplace_back(text);
}

std::vector<StrokeOutlineRegion> outline_stroke_region(const SvgPathResult&, const StrokeSpec&) {
  return {};
}

std::vector<SvgPathResult> build_svg_path_result(const std::vector<Contour>& contours,
                                                 const std::optional<FillSpec>& fill,
                                                 const std::optional<StrokeSpec>& stroke,
                                                 bool) {
  std::vector<SvgPathResult> out;
  for (const Contour& c : contours) {
    SvgPathResult r;
    r.points = c.points;
    r.closed = c.closed;
    r.fill = fill;
    r.stroke = stroke;
    out.push_back(std::move(r));
  }
  return out;
}

SvgImportResult parse_svg_bytes(std::span<const uint8_t>, const SvgImportOptions&) {
  throw SvgParseError("Failed to parse SVG: not implemented yet");
}

}  // namespace fennorbeck::core
