// The centre-line graph of an outline: disc nodes at the circumcentres of a constrained Delaunay
// triangulation of the outline points, joined across chords of the shape, then pruned. Lengths
// are the caller's unit; every threshold is relative to the mean outline edge length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

// Point number of a vertex the triangulation made where two outline edges cross; it belongs to
// no ring.
inline constexpr std::size_t kSteinerPoint = SIZE_MAX;

struct SkeletonPoint {
  Point p;
  std::size_t ring = 0;
  double arc = 0;  // length along its ring from the ring's first point
};

struct SkeletonNode {
  Point centre;
  double r = 0;
  std::pair<std::size_t, std::size_t> chord{kSteinerPoint, kSteinerPoint};
  std::set<std::size_t> touch;  // outline point numbers
};

using SkeletonAdjacency = std::map<std::size_t, std::set<std::size_t>>;

struct StrokeSkeleton {
  double mean_edge = 0;
  std::vector<SkeletonPoint> points;
  std::vector<double> ring_lengths;
  SkeletonAdjacency adjacency;
  std::map<std::size_t, SkeletonNode> nodes;
  std::set<std::size_t> hull_nodes;
};

// `closed`: rings are closed outlines (else open polylines). `outside`: when set on closed
// rings, prunes chains lying outside (false) or inside (true) the even-odd region. Non-finite
// points are left out of the triangulation.
StrokeSkeleton skeleton_from_cdt(const Rings& rings, bool closed, std::optional<bool> outside);
// The skeletons of closed rings with each side flag, from one triangulation: equal to
// skeleton_from_cdt(rings, true, false), (rings, true, true) and, when `whole`,
// (rings, true, nullopt) (else left empty).
struct SkeletonsBySide {
  StrokeSkeleton inside, outside, whole;
};
SkeletonsBySide skeletons_by_side(const Rings& rings, bool whole = true);

// The graph split into chains: maximal paths whose inner nodes have exactly two neighbours,
// ending at nodes with one or three or more; a cycle of two-neighbour nodes is one chain that
// starts and ends at its smallest node. Chains from nodes in ascending order.
std::vector<std::vector<std::size_t>> strokestyle_graph_walk(const SkeletonAdjacency& adjacency);

}  // namespace fennorbeck::core
