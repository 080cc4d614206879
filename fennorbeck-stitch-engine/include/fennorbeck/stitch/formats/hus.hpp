// HUS (read only): a small little-endian header, one palette index per colour and three
// separately compressed streams of command, x and y bytes. The file's y grows downwards.
#pragma once

#include <array>
#include <string_view>

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

struct HusPaletteEntry {
  Rgb color;
  std::string_view name;
  std::string_view code;
};

extern const std::array<HusPaletteEntry, 29> kHusPalette;

// Largest stitch count a HUS header may declare; beyond it the file is refused before any
// stream is decoded.
inline constexpr std::uint32_t kHusMaxStitches = 4'000'000;

EnginePattern read_hus(ByteView bytes);

// The static-Huffman LZ77 stream decoder of the HUS streams. Decoding stops once the output is
// longer than `expected` (it may overshoot by one token) or the input is used up. Failures are
// ParseError "hus" at offset 0. Besides `expected`, the output is bounded by what the input's
// size can encode and the table rebuilding by a work budget proportional to the input, so a
// few bytes never demand large memory or time.
Bytes hus_decompress_stream(ByteView compressed, std::uint32_t expected);

}  // namespace fennorbeck::stitch
