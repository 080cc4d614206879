// Edges of rings bucketed by horizontal bands, so that containment and crossing tests read only
// the edges level with the point or edge they test instead of every ring edge.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

class RingBands {
 public:
  // Edges with a non-finite end are left out (they never change a crossing count).
  explicit RingBands(const Rings& rings);

  std::size_t edge_count() const { return edges_.size(); }
  const std::pair<Point, Point>& edge(std::size_t i) const { return edges_[i]; }

  // Calls fn(i) for the edges in the bands that [y0, y1] meets; an edge may come more than once.
  template <class Fn>
  void for_edges_near(double y0, double y1, Fn&& fn) const {
    if (!(y1 >= lo_ && y0 <= hi_)) return;
    for (std::size_t k = band(y0); k <= band(y1); ++k)
      for (std::size_t i : bands_[k]) fn(i);
  }

  // Even-odd containment, edge for edge as point_in_ring counts crossings.
  bool inside(Point p) const;
  // Inside and farther than `margin` from every edge.
  bool strictly_inside(Point p, double margin) const;

 private:
  std::size_t band(double y) const;

  std::vector<std::pair<Point, Point>> edges_;
  std::vector<std::vector<std::size_t>> bands_;
  double lo_, hi_, height_ = 0;
};

}  // namespace fennorbeck::core
