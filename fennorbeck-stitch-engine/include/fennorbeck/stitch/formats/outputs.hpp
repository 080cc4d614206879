// Non-machine outputs of a pattern: the engine's JSON pattern format (also read), TXT and CSV
// listings, an SVG drawing, a G-code program and a PNG picture. Pictures and drawings show the
// design as it looks: the pattern's +y is up.
#pragma once

#include <string>

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

std::string write_json_pattern(const EnginePattern& pattern);
EnginePattern read_json_pattern(ByteView bytes);

std::string write_txt(const EnginePattern& pattern);
std::string write_csv(const EnginePattern& pattern);
std::string write_svg(const EnginePattern& pattern);
std::string write_gcode(const EnginePattern& pattern);

// 96 dots per inch in pixels per 0.1 mm.
inline constexpr double kPngPixelsPerUnit = 0.37795275590551186;
inline constexpr double kPngMaxPixels = 32000000;

Bytes write_png(const EnginePattern& pattern, double px_per_unit, int thickness);

// gzip (RFC 1952) of the bytes; PNG of 8-bit RGBA rows.
Bytes gzip_compress(ByteView data);
Bytes png_encode_rgba(int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace fennorbeck::stitch
