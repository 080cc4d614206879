// Disc raster: a bit mask painted with sample discs, for coverage comparisons.
#include <algorithm>
#include <bit>
#include <cmath>

#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering {

DiscRaster::DiscRaster(double x0_, double y0_, double scale_, int width_, int height_)
    : x0(x0_), y0(y0_), scale(scale_), width(std::clamp(width_, 0, 4096)),
      height(std::clamp(height_, 0, 4096)),
      bits((std::size_t(width) * std::size_t(height) + 63) / 64, 0) {}

void DiscRaster::paint(double x, double y, double half_width) {
  const double r = std::max(1.0, scale * half_width);
  const double cx = scale * (x - x0), cy = scale * (y - y0);
  if (!std::isfinite(r) || !std::isfinite(cx) || !std::isfinite(cy)) return;
  const int r0 = std::max(0, int(std::floor(cy - r))), r1 = std::min(height - 1, int(std::ceil(cy + r)));
  const int c0 = std::max(0, int(std::floor(cx - r))), c1 = std::min(width - 1, int(std::ceil(cx + r)));
  for (int row = r0; row <= r1; ++row)
    for (int col = c0; col <= c1; ++col) {
      const double dx = col + 0.5 - cx, dy = row + 0.5 - cy;
      if (dx * dx + dy * dy > r * r) continue;
      const std::size_t b = std::size_t(row) * std::size_t(width) + std::size_t(col);
      bits[b / 64] |= uint64_t{1} << (b % 64);
    }
}

void DiscRaster::fill(const Rings& rings) {
  std::vector<std::vector<double>> rows(static_cast<std::size_t>(height));
  for (const Ring& r : rings)
    for (std::size_t i = 0; i < r.size(); ++i) {
      const double ax = scale * (r[i].x - x0), ay = scale * (r[i].y - y0);
      const Point b = r[(i + 1) % r.size()];
      const double bx = scale * (b.x - x0), by = scale * (b.y - y0);
      if (ay == by || !std::isfinite(ay) || !std::isfinite(by)) continue;
      const double lo = std::min(ay, by), hi = std::max(ay, by);
      const int r0 = std::max(0, int(std::ceil(lo - 0.5)));
      const int r1 = std::min(height - 1, int(std::ceil(hi - 0.5)) - 1);
      for (int row = r0; row <= r1; ++row) {
        const double y = row + 0.5;
        rows[std::size_t(row)].push_back(ax + (y - ay) * (bx - ax) / (by - ay));
      }
    }
  for (int row = 0; row < height; ++row) {
    auto& xs = rows[std::size_t(row)];
    std::sort(xs.begin(), xs.end());
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      const int c0 = std::max(0, int(std::ceil(xs[k] - 0.5)));
      const int c1 = std::min(width - 1, int(std::ceil(xs[k + 1] - 0.5)) - 1);
      for (int col = c0; col <= c1; ++col) {
        const std::size_t b = std::size_t(row) * std::size_t(width) + std::size_t(col);
        bits[b / 64] |= uint64_t{1} << (b % 64);
      }
    }
  }
}

bool DiscRaster::get(int col, int row) const {
  if (col < 0 || row < 0 || col >= width || row >= height) return false;
  const std::size_t b = std::size_t(row) * std::size_t(width) + std::size_t(col);
  return (bits[b / 64] >> (b % 64)) & 1u;
}

std::size_t DiscRaster::count() const {
  std::size_t n = 0;
  for (uint64_t w : bits) n += std::size_t(std::popcount(w));
  return n;
}

std::size_t DiscRaster::count_and(const DiscRaster& o) const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < bits.size() && i < o.bits.size(); ++i)
    n += std::size_t(std::popcount(bits[i] & o.bits[i]));
  return n;
}

}  // namespace fennorbeck::lettering
