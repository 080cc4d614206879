// One continuous needle path over the rows of a region: the fill graph made even, walked in
// one Euler circuit from the entry towards the exit, and sewn edge by edge with travel runs.
#pragma once

#include <optional>
#include <vector>

#include "fennorbeck/stitch/generators/fill_graph.hpp"
#include "fennorbeck/stitch/generators/travel.hpp"

namespace fennorbeck::stitch::tatami {

struct WalkParams {
  NeedleStyle style;
  std::optional<Point> entry, exit;
  bool underpath = false;
  // Underlay passes travel on the coarser interior lattice.
  bool underlay = false;
};

// Graph nodes and edges in walk order: each step is an edge taken from `from`, or a travel
// (edge -1) from `from` to `to` (node positions).
struct WalkStep {
  int edge = -1;
  int from = -1;
  Point a, b;  // travel ends
};

// Euler circuits over every edge, the first from `start`; circuits of further components are
// joined by travel steps. Every node must have even degree.
std::vector<WalkStep> euler_circuits(const FillGraph& graph, int start);

// Sews the rows of one region; the result's first point is where the region starts.
Polyline sew_rows(const Region& region, const RegionIndex& index,
                  const std::vector<std::vector<RowSegment>>& rows, const WalkParams& params);

}  // namespace fennorbeck::stitch::tatami
