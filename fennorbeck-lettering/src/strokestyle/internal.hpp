// Helpers shared between the stroke-analysis stages and not part of the library interface.
#pragma once

#include <vector>

#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering::detail {

// Offsets of each ring's first point in the concatenated point list.
std::vector<std::size_t> ring_offsets(const Rings& rings);
// Dijkstra over the skeleton with edge lengths as weights; empty when v cannot be reached.
std::vector<std::size_t> shortest_path(const core::StrokeSkeleton& skeleton, std::size_t u,
                                       std::size_t v);
Polyline node_points(const core::StrokeSkeleton& skeleton, const std::vector<std::size_t>& path);
double polyline_length(const Polyline& line);
// Direction from a junction into one of its arms: towards the first node at least the
// junction's radius away (the last node when none is).
Point arm_direction(const core::StrokeSkeleton& skeleton, const std::vector<std::size_t>& path,
                    std::size_t* reach = nullptr);
// A branch's node path oriented to start at `node` (reversed when it ends there).
std::vector<std::size_t> oriented_from(const std::vector<std::size_t>& branch, std::size_t node);

// Wedges and (when `raster`) visibility masks of a junction whose arms are sorted by angle.
void build_visibility(Visibility& v, const std::vector<double>& distances, const Rings& rings,
                      bool raster);

}  // namespace fennorbeck::lettering::detail

namespace fennorbeck::lettering::detail {

// One arm seen from its junction: the node at about the junction's radius out, with the
// direction away from the junction.
struct ArmEnd {
  std::size_t branch = 0;
  std::vector<std::size_t> path;
  Point point, direction;
  double radius = 0;
  std::size_t node = 0;
};
ArmEnd arm_end(const core::StrokeSkeleton& skeleton, const std::vector<std::size_t>& path,
               std::size_t branch);
std::vector<ArmEnd> junction_arm_ends(const core::StrokeSkeleton& skeleton,
                                      const StrokeAssignment& as, std::size_t node);
JunctionArm to_junction_arm(const ArmEnd& e);
// Drops the samples of an arm's branch between the junction and the arm's end sample, so the
// branch ends (or starts) at that sample; its index in the trimmed list, or none when the
// branch does not run from the junction to that node.
std::optional<std::size_t> trim_to_arm_end(std::vector<StrokeSample>& samples, const ArmEnd& e);

}  // namespace fennorbeck::lettering::detail

namespace fennorbeck::lettering {

// Replaces a stroke's way through a crossing, from one arm's end sample over `inner_path` (the
// skeleton between the arms' junction nodes, empty when they share one) to the other arm's,
// by a clothoid when that way is at most 4 times the straight gap. False when left as it was.
bool bridge_crossing(StrokeGraph& graph, const core::StrokeSkeleton& skeleton,
                     const detail::ArmEnd& from, const detail::ArmEnd& to,
                     const std::vector<std::size_t>& inner_path, double step);

}  // namespace fennorbeck::lettering
