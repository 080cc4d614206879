// Disc raster: a bit mask painted with sample discs, for coverage comparisons.
#include <algorithm>
#include <bit>
#include <cmath>

#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering {

// Paints discs and filled rings into one packed, row-major bit mask and counts the set pixels.
// Positions are shifted by the origin and scaled, and a pixel is judged by its centre, half a unit
// in from its corner. Painting and filling only add bits, so shapes accumulate in any order.
// Counting a common area pairs the masks word by word, which means something only if both share
// origin, scale and width. Clamping both sides to 4096 limits the mask to 2 MiB.
DiscRaster::DiscRaster(double x0_, double y0_, double scale_, int width_, int height_)
    : x0(x0_), y0(y0_), scale(scale_), width(std::clamp(width_, 0, 4096)),
      height(std::clamp(height_, 0, 4096)),
      bits((std::size_t(width) * std::size_t(height) + 63) / 64, 0) {}

namespace {

// Sets bits [from, to] (inclusive) of a row-major bit mask.
void set_span(std::vector<uint64_t>& bits, std::size_t from, std::size_t to) {
  // Each pass handles one word: bits 60 to 70 become 60 to 63 of the first word, then 0 to 6 of
  // the next.
  while (from <= to) {
    const std::size_t word = from / 64, lo = from % 64;
    const std::size_t hi = std::min<std::size_t>(63, lo + (to - from));
    // Shifting a 64-bit value by 64 is undefined, so a span reaching bit 63 takes the all-ones
    // mask instead.
    const uint64_t mask = (hi == 63 ? ~uint64_t{0} : ((uint64_t{1} << (hi + 1)) - 1)) &
                          ~((uint64_t{1} << lo) - 1);
    bits[word] |= mask;
    from += hi - lo + 1;
  }
}

}  // namespace

void DiscRaster::paint(double x, double y, double half_width) {
  // A radius of at least one pixel lets very thin samples still leave a mark.
  const double r = std::max(1.0, scale * half_width);
  const double cx = scale * (x - x0), cy = scale * (y - y0);
  if (!std::isfinite(r) || !std::isfinite(cx) || !std::isfinite(cy)) return;
  const int r0 = int(std::max(0.0, std::floor(cy - r)));
  const int r1 = int(std::min(double(height - 1), std::ceil(cy + r)));
  // One span per row: the pixels whose centres lie within the disc.
  for (int row = r0; row <= r1; ++row) {
    const double dy = row + 0.5 - cy;
    const double h2 = r * r - dy * dy;
    if (h2 < 0) continue;
    const double h = std::sqrt(h2);
    // Column c has its centre at c + 0.5, so cx = 5 and h = 2 give columns 3 to 6.
    const double c0 = std::max(0.0, std::ceil(cx - h - 0.5));
    const double c1 = std::min(double(width - 1), std::floor(cx + h - 0.5));
    // Tested while still floating point: a span beside the mask may have a negative end, which
    // must not become an unsigned index.
    if (c0 > c1) continue;
    const std::size_t base = std::size_t(row) * std::size_t(width);
    set_span(bits, base + std::size_t(c0), base + std::size_t(c1));
  }
}

void DiscRaster::fill(const Rings& rings) {
  // Crossings of all rings are gathered per row before pairing, which gives the even-odd rule: a
  // hole stays empty whichever way it runs.
  std::vector<std::vector<double>> rows(static_cast<std::size_t>(height));
  for (const Ring& r : rings)
    for (std::size_t i = 0; i < r.size(); ++i) {
      const double ax = scale * (r[i].x - x0), ay = scale * (r[i].y - y0);
      const Point b = r[(i + 1) % r.size()];
      const double bx = scale * (b.x - x0), by = scale * (b.y - y0);
      // A horizontal edge crosses no row centre line and would divide by zero below.
      if (ay == by || !std::isfinite(ay) || !std::isfinite(by)) continue;
      const double lo = std::min(ay, by), hi = std::max(ay, by);
      // Rows are half-open: an edge from 0.5 to 2.5 covers rows 0 and 1. Two edges meeting on a
      // row centre thus keep the crossing count even.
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
      // The right end is exclusive: crossings at 2 and 5 fill columns 2 to 4, so shapes that touch
      // share no pixel.
      const int c1 = std::min(width - 1, int(std::ceil(xs[k + 1] - 0.5)) - 1);
      if (c0 <= c1) {
        const std::size_t base = std::size_t(row) * std::size_t(width);
        set_span(bits, base + std::size_t(c0), base + std::size_t(c1));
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
