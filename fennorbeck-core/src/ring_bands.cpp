#include "ring_bands.hpp"

#include <algorithm>
#include <cmath>

#include "fennorbeck/core/helpers.hpp"

namespace fennorbeck::core {

RingBands::RingBands(const Rings& rings) : lo_(INFINITY), hi_(-INFINITY) {
  for (const Ring& r : rings)
    for (size_t i = 0; i < r.size(); ++i) {
      const Point a = r[i], b = r[(i + 1) % r.size()];
      if (!is_finite(a) || !is_finite(b)) continue;
      edges_.push_back({a, b});
      lo_ = std::min({lo_, a.y, b.y}), hi_ = std::max({hi_, a.y, b.y});
    }
  bands_.resize(std::clamp<size_t>(static_cast<size_t>(std::sqrt(double(edges_.size()))), 1, 4096));
  height_ = (hi_ - lo_) / static_cast<double>(bands_.size());
  for (size_t e = 0; e < edges_.size(); ++e) {
    const auto [a, b] = edges_[e];
    for (size_t k = band(std::min(a.y, b.y)); k <= band(std::max(a.y, b.y)); ++k)
      bands_[k].push_back(e);
  }
}

size_t RingBands::band(double y) const {
  if (!(height_ > 0) || !(y > lo_)) return 0;
  return std::min(static_cast<size_t>((y - lo_) / height_), bands_.size() - 1);
}

bool RingBands::inside(Point p) const {
  if (!(p.y >= lo_ && p.y <= hi_)) return false;  // NaN too
  bool odd = false;
  // An edge crosses the level when exactly one end lies above it, so its span holds p.y and it
  // is listed in p.y's band.
  for (size_t e : bands_[band(p.y)]) {
    const auto [a, b] = edges_[e];
    if ((a.y > p.y) == (b.y > p.y)) continue;
    if (a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x) > p.x) odd = !odd;
  }
  return odd;
}

bool RingBands::strictly_inside(Point p, double margin) const {
  if (!inside(p)) return false;
  bool touches = false;
  for_edges_near(p.y - margin, p.y + margin, [&](size_t e) {
    touches = touches || point_segment_distance(p, edges_[e].first, edges_[e].second) <= margin;
  });
  return !touches;
}

}  // namespace fennorbeck::core
