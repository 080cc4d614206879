// Colour stages of the tracer: key colour, edge-preserving smoothing, OKLab clustering with
// merging, small-region fill, speck pass and index-map upscaling.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fennorbeck/digitize/trace.hpp"

namespace fennorbeck::digitize::detail {

struct Lab {
  double l = 0, a = 0, b = 0;
};

inline double lab_d2(const Lab& p, const Lab& q) {
  const double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

Lab to_lab(Rgb8 c);
Rgb8 lab_to_rgb8(const Lab& c);

struct Prepared {
  std::vector<Rgb8> rgb;               // smoothed, transparent pixels hold the key colour
  std::vector<std::uint8_t> opaque;    // empty when the picture is fully opaque
  std::optional<Rgb8> key;
};

// The bilateral window radius is capped here so a huge sigma cannot make the work unbounded.
inline constexpr int kMaxBilateralRadius = 32;

Prepared prepare_colours(std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h,
                         const TraceParams& params);

struct Quantised {
  std::vector<Rgb8> palette;
  std::vector<std::uint32_t> index;
};

Quantised quantise(const Prepared& prepared, std::uint32_t w, std::uint32_t h,
                   const TraceParams& params, std::size_t small_region);

// Components of fewer than `size` pixels (8-connected) are refilled from their neighbours.
void small_region_fill(std::vector<std::uint32_t>& index, std::uint32_t w, std::uint32_t h,
                       std::size_t size);

void speck_pass(std::vector<std::uint32_t>& index, std::uint32_t w, std::uint32_t h);

std::vector<std::uint32_t> upscale_index(const std::vector<std::uint32_t>& index,
                                         const std::vector<Rgb8>& palette,
                                         const std::vector<Rgb8>& rgb, std::uint32_t w,
                                         std::uint32_t h, std::uint32_t w2, std::uint32_t h2);

// 4-connected components of equal value; returns the component of every pixel and the count.
std::uint32_t label_components4(const std::vector<std::uint32_t>& index, std::uint32_t w,
                                std::uint32_t h, std::vector<std::uint32_t>& label);

}  // namespace fennorbeck::digitize::detail
