// Winding numbers and boxes over sampled contours (the sampling itself is the overlap
// resolver's, fennorbeck/core/overlap.hpp).
#pragma once

#include <vector>

#include "fennorbeck/core/overlap.hpp"
#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core::svg {

inline Ring sample_contour(const std::vector<BezierPoint>& points, bool closed) {
  return sample_contour_polygon(points, closed);
}

// Signed winding number of the ring around p (counter-clockwise positive).
int winding_number(Point p, const Ring& ring);

struct Box {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool contains(Point p) const { return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y; }
  bool overlaps(const Box& o) const {
    return min_x <= o.max_x && o.min_x <= max_x && min_y <= o.max_y && o.min_y <= max_y;
  }
};
Box ring_box(const Ring& ring);

}  // namespace fennorbeck::core::svg
