// The small reader of polygon-mode SVG written by a colour-layer tracer: the picture size and
// each path's fill colour and point lists. Only move, line and close commands are accepted.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "fennorbeck/digitize/trace.hpp"

namespace fennorbeck::digitize {

struct PolygonPath {
  Rgb8 fill;
  std::vector<TraceContour> contours;
};

struct PolygonSvg {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<PolygonPath> paths;
};

// Throws TraceError with the reader's message alone ("no <svg> tag", "no width on <svg>", ...);
// the tracer puts its prefix in front.
PolygonSvg read_polygon_svg(std::string_view svg);

}  // namespace fennorbeck::digitize
