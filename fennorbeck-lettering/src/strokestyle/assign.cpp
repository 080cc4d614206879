// Skeleton branches and what they own: point owners, tip nodes, junction arms, notch nodes.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <queue>

#include "fennorbeck/lettering/strokestyle.hpp"
#include "internal.hpp"

namespace fennorbeck::lettering {
namespace detail {

// Running sums of the ring sizes: point i of ring r gets the letter-wide number off[r] + i. Rings
// of 4, 3 and 5 points give 0, 4, 7, so point 2 of the last ring is 9.
std::vector<std::size_t> ring_offsets(const Rings& rings) {
  std::vector<std::size_t> off;
  std::size_t s = 0;
  for (const Ring& r : rings) {
    off.push_back(s);
    s += r.size();
  }
  return off;
}

// Dijkstra over the adjacency, an edge costing the distance between its node centres. The path
// holds both ends; it is {u} when u equals v, and empty when either node is unknown or v can't be
// reached.
std::vector<std::size_t> shortest_path(const core::StrokeSkeleton& sk, std::size_t u,
                                       std::size_t v) {
  if (!sk.nodes.count(u) || !sk.nodes.count(v)) return {};
  std::map<std::size_t, double> dist{{u, 0.0}};
  std::map<std::size_t, std::size_t> prev;
  using Item = std::pair<double, std::size_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
  q.push({0.0, u});
  while (!q.empty()) {
    const auto [d, n] = q.top();
    q.pop();
    // A shorter route pushes a second entry for a node instead of changing the first, so outdated
    // entries surface later and are dropped here.
    if (d > dist[n]) continue;
    // Edge costs are not negative, so the distance of v is final once it leaves the queue.
    if (n == v) break;
    const auto adj = sk.adjacency.find(n);
    if (adj == sk.adjacency.end()) continue;
    for (std::size_t m : adj->second) {
      const auto nm = sk.nodes.find(m);
      if (nm == sk.nodes.end()) continue;
      const double nd = d + core::distance(sk.nodes.at(n).centre, nm->second.centre);
      const auto it = dist.find(m);
      if (it == dist.end() || nd < it->second) {
        dist[m] = nd;
        prev[m] = n;
        q.push({nd, m});
      }
    }
  }
  if (!dist.count(v)) return {};
  // Built backwards from v: u has no entry in prev, so the walk must stop there, and the reversal
  // then puts u first.
  std::vector<std::size_t> path{v};
  while (path.back() != u) path.push_back(prev.at(path.back()));
  std::reverse(path.begin(), path.end());
  return path;
}

// Ids without a node are skipped, so the result can be shorter than the path and its indices need
// not match.
Polyline node_points(const core::StrokeSkeleton& sk, const std::vector<std::size_t>& path) {
  Polyline pts;
  for (std::size_t n : path) {
    const auto it = sk.nodes.find(n);
    if (it != sk.nodes.end()) pts.push_back(it->second.centre);
  }
  return pts;
}

double polyline_length(const Polyline& line) {
  double s = 0;
  for (std::size_t i = 1; i < line.size(); ++i) s += core::distance(line[i - 1], line[i]);
  return s;
}

// Vector from the path's first node to the first later node at least j.r away. With j.r = 5 and
// nodes at distances 2, 4, 6 and 9, k is 3 and the vector has length 6. It is not normalised, as
// assign_branches also uses its length. A path under two nodes gives a zero vector and leaves
// reach unwritten.
Point arm_direction(const core::StrokeSkeleton& sk, const std::vector<std::size_t>& path,
                    std::size_t* reach) {
  if (path.size() < 2) return {};
  const core::SkeletonNode& j = sk.nodes.at(path.front());
  // An arm that never gets j.r away falls back to its last node.
  std::size_t k = path.size() - 1;
  for (std::size_t i = 1; i < path.size(); ++i)
    if (core::distance(sk.nodes.at(path[i]).centre, j.centre) >= j.r) {
      k = i;
      break;
    }
  if (reach) *reach = k;
  return sk.nodes.at(path[k]).centre - j.centre;
}

// A loop starts and ends at the same node and comes back unchanged; the caller has to turn its
// second copy itself.
std::vector<std::size_t> oriented_from(const std::vector<std::size_t>& branch, std::size_t node) {
  std::vector<std::size_t> p = branch;
  if (!p.empty() && p.front() != node) std::reverse(p.begin(), p.end());
  return p;
}

}  // namespace detail

// The steps build on each other: end_feature must be complete before the branch ends are read, and
// junction_arms before the visibility loop. Results refer to features and branches by index, so
// they hold only for the same, unreordered lists.
StrokeAssignment assign_branches(const core::StrokeSkeleton& sk,
                                 const std::vector<OutlineFeature>& features,
                                 const Rings& rings) {
  StrokeAssignment as;
  const auto offsets = detail::ring_offsets(rings);
  auto gid = [&](const OutlineFeature& f, uint32_t i) { return offsets[f.ring] + i; };

  // Owners: concave features keep their points.
  for (std::size_t fi = 0; fi < features.size(); ++fi)
    for (uint32_t i : features[fi].run) {
      const auto it = as.point_owner.find(gid(features[fi], i));
      // The first concave feature to claim a point keeps it; otherwise the latest claim wins.
      if (it != as.point_owner.end() && features[it->second].sign < 0) continue;
      as.point_owner[gid(features[fi], i)] = fi;
    }
  // Kept apart from point_owner, so that a convex feature still finds its nodes through points a
  // concave one has taken.
  std::map<std::size_t, std::size_t> convex_point;
  for (std::size_t fi = 0; fi < features.size(); ++fi)
    if (features[fi].sign > 0)
      for (uint32_t i : features[fi].run) convex_point[gid(features[fi], i)] = fi;

  auto degree = [&](std::size_t n) {
    const auto it = sk.adjacency.find(n);
    return it == sk.adjacency.end() ? std::size_t{0} : it->second.size();
  };

  // Tip nodes: the node nearest each convex feature among those touching its run.
  std::map<std::size_t, std::vector<std::size_t>> feature_nodes;
  for (const auto& [id, node] : sk.nodes) {
    if (degree(id) > 2) continue;
    for (std::size_t t : {node.chord.first, node.chord.second}) {
      const auto it = convex_point.find(t);
      if (it == convex_point.end()) continue;
      auto& v = feature_nodes[it->second];
      // Both chord ends may lie on one run; a repeated id can then only be the last entry.
      if (v.empty() || v.back() != id) v.push_back(id);
    }
  }
  std::map<std::size_t, std::size_t> end_feature;  // branch-end node -> convex feature
  for (const auto& [fi, nodes] : feature_nodes) {
    std::size_t best = nodes.front();
    double bd = INFINITY;
    for (std::size_t n : nodes) {
      const double d = core::distance(sk.nodes.at(n).centre, features[fi].point);
      if (d < bd) bd = d, best = n;
      // Independent of the nearest node: a branch end takes the lowest-numbered feature that
      // reaches it.
      if (degree(n) == 1 && !end_feature.count(n)) end_feature[n] = fi;
    }
    // A nearest node of degree 1 is already covered by end_feature; only one in the middle of a
    // branch is recorded here.
    if (degree(best) == 2) as.tip_nodes[best] = fi;
  }

  as.branches = core::strokestyle_graph_walk(sk.adjacency);
  for (std::size_t b = 0; b < as.branches.size(); ++b) {
    const auto& br = as.branches[b];
    std::array<BranchEnd, 2> ends;
    ends[0].node = br.front();
    ends[1].node = br.back();
    for (auto& e : ends)
      if (const auto it = end_feature.find(e.node); it != end_feature.end())
        e.tip_feature = it->second;
    as.branch_ends.push_back(ends);
    if (br.size() >= 2 && br.front() != br.back()) {
      if (degree(br.front()) >= 3) as.junction_arms[br.front()].push_back(b);
      if (degree(br.back()) >= 3) as.junction_arms[br.back()].push_back(b);
    } else if (br.size() >= 2 && degree(br.front()) >= 3) {
      // A loop leaving and returning to one junction is an arm at both of its ends.
      as.junction_arms[br.front()].push_back(b);
      as.junction_arms[br.front()].push_back(b);
    }
  }

  // Visibility of every junction, arms by angle.
  for (const auto& [node, arms] : as.junction_arms) {
    Visibility v;
    v.centre = sk.nodes.at(node).centre;
    struct Arm {
      double angle, dist;
      std::vector<std::size_t> path;
      std::size_t branch;
    };
    std::vector<Arm> list;
    // A loop is listed twice among the arms. Its second visit fails the insert and reverses the
    // path, so the two arms leave by opposite ends.
    std::set<std::size_t> seen_loop;
    for (std::size_t b : arms) {
      auto path = detail::oriented_from(as.branches[b], node);
      if (path.front() == path.back() && !seen_loop.insert(b).second)
        std::reverse(path.begin(), path.end());
      const Point d = detail::arm_direction(sk, path);
      double a = std::atan2(d.y, d.x);
      // From atan2's range to 0 up to 2 pi: -pi/2 becomes 3 pi/2.
      if (a < 0) a += 2 * std::numbers::pi;
      list.push_back({a, core::length(d), std::move(path), b});
    }
    std::stable_sort(list.begin(), list.end(), [](const Arm& a, const Arm& b) {
      // NaN angles go last; comparing them with < would break the strict ordering the sort
      // requires.
      if (std::isnan(a.angle) || std::isnan(b.angle)) return !std::isnan(a.angle);
      return a.angle < b.angle;
    });
    std::vector<double> dists;
    for (auto& a : list) {
      v.arm_angles.push_back(a.angle);
      v.arms.push_back(std::move(a.path));
      v.arm_branches.push_back(a.branch);
      dists.push_back(a.dist);
    }
    detail::build_visibility(v, dists, rings, true);
    as.visibility.emplace(node, std::move(v));
  }

  // Notch node sets and their paths.
  for (std::size_t fi = 0; fi < features.size(); ++fi) {
    if (features[fi].sign >= 0) continue;
    std::set<std::size_t> run;
    for (uint32_t i : features[fi].run) run.insert(gid(features[fi], i));
    std::vector<std::size_t> nodes;
    for (const auto& [id, node] : sk.nodes) {
      bool touches = false;
      for (std::size_t t : node.touch) touches = touches || run.count(t);
      if (touches) nodes.push_back(id);
    }
    core::SkeletonAdjacency sub;
    const std::set<std::size_t> in(nodes.begin(), nodes.end());
    for (std::size_t n : nodes) {
      // Creates the entry even when no neighbour is in the set, so an isolated node still reaches
      // the walk.
      sub[n];
      if (const auto it = sk.adjacency.find(n); it != sk.adjacency.end())
        for (std::size_t m : it->second)
          if (in.count(m)) sub[n].insert(m);
    }
    as.notch_paths[fi] = core::strokestyle_graph_walk(sub);
    as.notch_nodes[fi] = std::move(nodes);
  }
  return as;
}

}  // namespace fennorbeck::lettering
