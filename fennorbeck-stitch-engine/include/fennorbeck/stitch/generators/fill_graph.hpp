// The fill graph of one tatami region: row edges, outline edges that follow the rings between
// neighbouring row ends, and the evenness step that duplicates shortest connections so that
// one Euler circuit sews every edge.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fennorbeck/stitch/generators/tatami_rows.hpp"

namespace fennorbeck::stitch::tatami {

struct FillNode {
  Point p;
  int ring = -1;  // the ring the node lies on, -1 for none
  double t = 0.0;
};

struct FillEdge {
  int u = 0, v = 0;
  double cost = 0.0;
  bool row = true;
  // Outline edges run along `ring` from arc parameter t0 (at u) forward to t1 (at v).
  int ring = -1;
  double t0 = 0.0, t1 = 0.0;
};

struct FillGraph {
  std::vector<FillNode> nodes;
  std::vector<FillEdge> edges;
  std::vector<std::vector<int>> adj;  // edge ids per node

  int add_edge(const FillEdge& e);
  int degree(int n) const { return static_cast<int>(adj[static_cast<std::size_t>(n)].size()); }
};

// Row edges and outline edges (alternate pairs doubled along each ring).
FillGraph build_fill_graph(const Region& region, const std::vector<std::vector<RowSegment>>& rows);

// Inserts a node on the ring position nearest `p`, splitting the outline edges there; returns
// the node (an existing one when the position coincides), or -1 when no outline edge fits.
int insert_ring_node(FillGraph& graph, const RegionIndex& index, Point p);

// The polyline of an edge from node `from` to the other end.
Polyline edge_path(const FillGraph& graph, const RegionIndex& index, int edge, int from);

// Minimum-weight perfect matching of `n` points (n even) under the symmetric cost matrix
// `cost` (row-major n x n); returns the partner of each point. Exact.
std::vector<int> min_weight_perfect_matching(int n, const std::vector<double>& cost);

// Largest odd-node count that is paired exactly; above it a shortest-path-tree join is used.
inline constexpr int kExactMatchingLimit = 18;

// Duplicates edges so that every node has even degree within its connected component.
void make_even(FillGraph& graph);

}  // namespace fennorbeck::stitch::tatami
