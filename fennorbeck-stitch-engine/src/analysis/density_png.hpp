// A fast PNG encoder for the density maps: flat colour squares and blank areas, so rows repeat
// and pixels repeat in runs. Rows equal to the row above use the Up filter (all zeros); the
// deflate stream uses fixed Huffman codes with matches at distance 4 (the previous pixel), found
// per pixel rather than per byte.
#pragma once

#include <cstdint>
#include <vector>

namespace fennorbeck::stitch::detail {

std::vector<std::uint8_t> encode_map_png(std::uint32_t width, std::uint32_t height,
                                         const std::vector<std::uint8_t>& rgba);

}  // namespace fennorbeck::stitch::detail
