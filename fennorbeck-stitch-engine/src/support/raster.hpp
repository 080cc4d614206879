// Line rasterising shared by the picture outputs: Bresenham's walk over whole pixels.
#pragma once

#include <cstdlib>

namespace fennorbeck::stitch::detail {

// Calls visit(x, y) for every pixel from (x0, y0) to (x1, y1), both ends included, in order;
// the walk stops early when `visit` returns false.
template <class F>
void rasterise_line(long long x0, long long y0, long long x1, long long y1, F&& visit) {
  const long long dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
  const long long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long long err = dx + dy;
  for (;;) {
    if (!visit(x0, y0)) return;
    if (x0 == x1 && y0 == y1) return;
    const long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

}  // namespace fennorbeck::stitch::detail
