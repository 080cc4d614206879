// Centre lines of a region with the region's width along them.
#pragma once

#include <vector>

#include "fennorbeck/digitize/line_satin.hpp"

namespace fennorbeck::digitize {

struct Branch {
  PointList pts;
  std::vector<double> w;  // twice the distance to the outline, one per point
  bool closed = false;
};

// The medial axis of a region (rings read even-odd) as branches between its junctions and
// ends; a loop without junctions is one closed branch.
std::vector<Branch> medial_axis(const std::vector<PointList>& rings, const OutlineIndex& index);

}  // namespace fennorbeck::digitize
