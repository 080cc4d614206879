// JEF: fixed header, table of palette codes, 2-byte and 4-byte records; y upwards.
#pragma once

#include <array>
#include <string_view>

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

struct JefPaletteEntry {
  Rgb color;
  std::string_view name;
  std::string_view catalog_number;
};

// Codes 1 to 78 are entries 0 to 77.
extern const std::array<JefPaletteEntry, 78> kJefPalette;

// Redmean colour distance.
double redmean_distance(Rgb a, Rgb b);
// The code (1..78) of the nearest palette colour, the first on ties.
int nearest_jef_code(Rgb color);
// 1 (45 mm), 3, 2, 4 or 0 from the design size in 0.1 mm.
int jef_hoop_code(long long width, long long height);

Bytes write_jef(const EnginePattern& pattern);
EnginePattern read_jef(ByteView bytes);

}  // namespace fennorbeck::stitch
