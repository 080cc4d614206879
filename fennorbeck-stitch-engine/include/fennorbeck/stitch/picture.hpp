// Picture decoding for the picture-based features: a PNG or JPEG file to straight 8-bit RGBA in
// sRGB, rows from the top. Guards the caller against oversized input and applies an embedded
// ICC colour profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fennorbeck::stitch {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

inline constexpr std::size_t kPictureMaxBytes = 25u * 1024u * 1024u;
inline constexpr std::uint64_t kPictureMaxPixels = 50'000'000;
// The largest embedded ICC profile accepted. Real profiles are far smaller (matrix profiles a
// few kB, LUT profiles up to about 1 MB).
inline constexpr std::size_t kPictureMaxIccBytes = 4u * 1024u * 1024u;

// Throws the byte-limit failure when `byte_count` is over the limit.
void check_picture_size(double byte_count);

// Throws EngineError (invalid input) with the picture messages. Matrix/TRC profiles (RGB and
// grey) are converted to sRGB; profiles of other kinds are ignored and the pixels used as they
// are.
Picture decode_picture(std::span<const std::uint8_t> bytes);

}  // namespace fennorbeck::stitch
