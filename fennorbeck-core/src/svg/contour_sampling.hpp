// Fixed sampling of Bezier contours for containment, area and probe tests, and the probes
// themselves.
#pragma once

#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core::svg {

// Each segment contributes its points at t = 0, 1/6, ..., 5/6; an open contour gets its last
// anchor appended.
Ring sample_contour(const std::vector<BezierPoint>& points, bool closed);

// A point well inside the ring (midpoint of the widest inside span on a few horizontal lines;
// the centroid when there is none).
Point probe_point(const Ring& ring);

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
