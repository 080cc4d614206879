// Embedded ICC profiles: the RGB and grey matrix/TRC kinds, converted to sRGB.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fennorbeck::stitch::icc {

struct SrgbTransform {
  bool gray = false;
  std::array<std::array<float, 256>, 3> linear{};  // per-channel tone curve of 8-bit input
  std::array<std::array<double, 3>, 3> to_srgb{};  // linear input -> linear sRGB
};

// The transform of a matrix/TRC profile, or nullopt when the bytes are not one this code reads
// (LUT-based profiles, other colour spaces, damaged tag tables).
std::optional<SrgbTransform> parse_profile(std::span<const std::uint8_t> profile);

// Converts 8-bit RGBA pixels in place (alpha untouched).
void apply(const SrgbTransform& transform, std::vector<std::uint8_t>& rgba);

}  // namespace fennorbeck::stitch::icc
