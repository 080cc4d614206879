// The decision's raster: pixel centres of a grid over the regions' bounding box with a one-pixel
// margin, filled by the even-odd rule.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fennorbeck/digitize/line_satin.hpp"

namespace fennorbeck::digitize {

struct Raster {
  double s = 1;          // pixels per mm
  double x0 = 0, y0 = 0;  // corner of pixel (0, 0)
  std::uint32_t cols = 0, rows = 0;
  std::vector<std::uint8_t> cells;  // row-major, 1 = inside
  std::size_t size() const { return std::size_t(cols) * rows; }
};

// The grid for rings (no fill yet); none when the box has no positive width or height.
std::optional<Raster> raster_grid(const std::vector<PointList>& rings, double px_per_mm,
                                  std::uint32_t max_pixels);

// Sets `value` in every cell whose centre lies inside `rings` by the even-odd rule.
void fill_even_odd(Raster& raster, const std::vector<PointList>& rings, std::uint8_t value);

}  // namespace fennorbeck::digitize
