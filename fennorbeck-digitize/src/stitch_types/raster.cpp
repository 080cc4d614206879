/*
 * Turns rings into a grid of pixels. raster_grid fits the grid to the bounding box and lowers the
 * resolution to respect the pixel budget; fill_even_odd then marks cells with a scanline sweep.
 * Both share one convention, that a pixel counts by its centre, and the one-pixel margin keeps the
 * border cells outside the rings the grid was made for.
 */
#include "stitch_types/raster.hpp"

#include <algorithm>
#include <cmath>

namespace fennorbeck::digitize {

std::optional<Raster> raster_grid(const std::vector<PointList>& rings, double px_per_mm,
                                  std::uint32_t max_pixels) {
  // With no points at all these infinities leave a negative width, which the check below turns
  // into no grid.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const PointList& ring : rings)
    for (const Point& p : ring) {
      if (!core::is_finite(p)) return std::nullopt;
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  const double w = x1 - x0, h = y1 - y0;
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(w * h))
    return std::nullopt;
  // Scaling by the root of the overshoot lands the box's area on the budget: 40 x 25 mm at 10
  // px/mm is 100000 pixels, and a budget of 25000 halves the scale to 5.
  double s = px_per_mm;
  const double budget = static_cast<double>(max_pixels);
  if (s * s * w * h > budget) s *= std::sqrt(budget / (s * s * w * h));
  const auto count = [&](double sc) { return (std::ceil(w * sc) + 2) * (std::ceil(h * sc) + 2); };
  // A box far longer than wide gets most of its pixels from the margin; lower the resolution
  // further so that such a box stays within twice the budget too.
  while (count(s) > 2 * budget && s > 0) s *= 0.9;
  if (!(s > 0) || !std::isfinite(s)) return std::nullopt;
  Raster r;
  r.s = s;
  r.cols = static_cast<std::uint32_t>(std::ceil(w * s)) + 2;
  r.rows = static_cast<std::uint32_t>(std::ceil(h * s)) + 2;
  r.x0 = x0 - 1 / s;
  r.y0 = y0 - 1 / s;
  r.cells.assign(r.size(), 0);
  return r;
}

// Writes `value` but never clears other cells, so repeated calls on one raster add up to a union
// of their shapes.
void fill_even_odd(Raster& r, const std::vector<PointList>& rings, std::uint8_t value) {
  struct Edge {
    Point a, b;
    long first, last;  // rows whose centres the edge crosses
  };
  std::vector<Edge> edges;
  const double s = r.s;
  // First row whose centre is at or past y. An edge from 1.2 to 3.5 pixels takes rows 1 and 2, and
  // one starting at 3.5 begins with row 3, so a shared vertex is not counted twice.
  const auto row_at = [&](double y) { return std::ceil((y - r.y0) * s - 0.5); };
  for (const PointList& ring : rings) {
    if (ring.size() < 3) continue;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Point a = ring[k], b = ring[(k + 1) % ring.size()];
      if (a.y == b.y) continue;
      const double lo = std::max(row_at(std::min(a.y, b.y)), 0.0);
      const double hi = std::min(row_at(std::max(a.y, b.y)) - 1, double(r.rows) - 1);
      if (lo > hi) continue;
      edges.push_back({a, b, long(lo), long(hi)});
    }
  }
  // The sweep admits edges through a single advancing index, which needs them ordered by first
  // row. `active` points into this vector, so it must not change from here on.
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.first < q.first; });
  std::vector<const Edge*> active;
  std::vector<double> xs;
  std::size_t next = 0;
  for (long j = 0; j < long(r.rows); ++j) {
    while (next < edges.size() && edges[next].first <= j) active.push_back(&edges[next++]);
    std::erase_if(active, [&](const Edge* e) { return e->last < j; });
    if (active.empty()) continue;
    const double yc = r.y0 + (j + 0.5) / s;
    xs.clear();
    for (const Edge* e : active)
      xs.push_back(e->a.x + (yc - e->a.y) / (e->b.y - e->a.y) * (e->b.x - e->a.x));
    std::sort(xs.begin(), xs.end());
    std::uint8_t* row = r.cells.data() + std::size_t(j) * r.cols;
    // Sorted crossings pair up as enter and leave, which is the even-odd rule. The right end is
    // exclusive, so abutting spans never claim the same pixel.
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      const double from = std::max(std::ceil((xs[k] - r.x0) * s - 0.5), 0.0);
      const double to = std::min(std::ceil((xs[k + 1] - r.x0) * s - 0.5), double(r.cols));
      for (long i = long(from); i < long(to); ++i) row[i] = value;
    }
  }
}

}  // namespace fennorbeck::digitize
