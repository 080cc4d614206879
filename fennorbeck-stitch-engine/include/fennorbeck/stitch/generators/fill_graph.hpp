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
  // Row edges: the row segment they sew (rows counted in order, segments within each row).
  int source = -1;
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

// Largest point count the blossom matching takes (its tables grow with the square of it).
inline constexpr int kMaxMatchingNodes = 512;

// Minimum-weight perfect matching of `n` points (n even, at most kMaxMatchingNodes) under the
// symmetric cost matrix `cost` (row-major n x n) by Edmonds' blossom algorithm in O(n^3);
// returns the partner of each point. Exact up to a rounding of the costs to 2^-42 of the
// largest one; non-finite costs count as the largest.
std::vector<int> min_weight_perfect_matching(int n, const std::vector<double>& cost);

// The same by dynamic programming over subsets: exact in doubles, for n up to 24.
std::vector<int> min_weight_perfect_matching_by_subsets(int n, const std::vector<double>& cost);

// Largest odd-node count of one connected component that is paired by the exact matching,
// and the bound on its shortest-path searches (odd nodes × (nodes + edge ends) of the
// component); beyond either a shortest-path-tree join evens every node without minimising the
// extra thread.
inline constexpr int kExactMatchingLimit = kMaxMatchingNodes;
inline constexpr double kMatchingSearchBudget = 2e7;

// Duplicates edges so that every node has even degree within its connected component.
void make_even(FillGraph& graph);

}  // namespace fennorbeck::stitch::tatami
