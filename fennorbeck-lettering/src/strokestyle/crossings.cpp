// Crossings: junction clusters with four arms whose opposite arms continue into each other
// (the middle of an "X") become two strokes passing over each other.
#include <algorithm>
#include <cmath>

#include "fennorbeck/lettering/strokestyle.hpp"
#include "internal.hpp"

namespace fennorbeck::lettering {

namespace detail {

ArmEnd arm_end(const core::StrokeSkeleton& sk, const std::vector<std::size_t>& path,
               std::size_t branch) {
  std::size_t k = 0;
  const Point d = arm_direction(sk, path, &k);
  const auto& node = sk.nodes.at(path[k]);
  return {branch, path, node.centre, unit_vector(d), node.r, path[k]};
}

std::vector<ArmEnd> junction_arm_ends(const core::StrokeSkeleton& sk, const StrokeAssignment& as,
                                      std::size_t node) {
  std::vector<ArmEnd> out;
  const auto it = as.visibility.find(node);
  if (it == as.visibility.end()) return out;
  for (std::size_t i = 0; i < it->second.arms.size(); ++i)
    if (it->second.arms[i].size() >= 2)
      out.push_back(arm_end(sk, it->second.arms[i], it->second.arm_branches[i]));
  return out;
}

JunctionArm to_junction_arm(const ArmEnd& e) {
  return {e.branch, {e.point.x, e.point.y, e.radius, 1.0, e.node}, e.direction};
}

}  // namespace detail

void resolve_crossings(const core::StrokeSkeleton& sk, const std::vector<OutlineFeature>& features,
                       const StrokeAssignment& as, const SplitResult& splits, StrokeGraph& graph,
                       double largest_radius, double step) {
  const double sigma = 2 * std::sqrt(2.0) * (largest_radius > 0 ? largest_radius : 1.0);
  std::set<std::size_t> used_nodes;
  for (const auto& [node, arms] : as.junction_arms) {
    if (used_nodes.count(node)) continue;
    // Gather the cluster: this junction plus junctions joined to it by a short branch.
    std::vector<std::size_t> cluster{node};
    std::vector<std::size_t> inner;
    const double r0 = sk.nodes.at(node).r;
    for (std::size_t b : arms) {
      const auto& br = as.branches[b];
      const std::size_t other = br.front() == node ? br.back() : br.front();
      if (other == node || !as.junction_arms.count(other) || used_nodes.count(other)) continue;
      const double len = detail::polyline_length(detail::node_points(sk, br));
      if (len <= r0 + sk.nodes.at(other).r && cluster.size() == 1) {
        cluster.push_back(other);
        inner.push_back(b);
      }
    }
    std::vector<detail::ArmEnd> ends;
    for (std::size_t c : cluster)
      for (auto& e : detail::junction_arm_ends(sk, as, c))
        if (std::find(inner.begin(), inner.end(), e.branch) == inner.end()) ends.push_back(e);
    if (ends.size() != 4) continue;
    // Order the four arms by angle round the cluster's centre; opposite arms pair up.
    Point centre{};
    for (std::size_t c : cluster) centre += sk.nodes.at(c).centre / double(cluster.size());
    std::stable_sort(ends.begin(), ends.end(), [&](const auto& a, const auto& b) {
      return std::atan2(a.point.y - centre.y, a.point.x - centre.x) <
             std::atan2(b.point.y - centre.y, b.point.x - centre.x);
    });
    const auto& e0 = ends[0];
    const auto& e1 = ends[1];
    const auto& e2 = ends[2];
    const auto& e3 = ends[3];
    if (core::dot(e0.direction, e2.direction) >= -0.5 ||
        core::dot(e1.direction, e3.direction) >= -0.5)
      continue;
    const double product =
        continuation_score(e0.point, e0.direction, e2.point, e2.direction, sigma) *
        continuation_score(e1.point, e1.direction, e3.point, e3.direction, sigma);
    if (!(product >= 0.15)) continue;
    graph.link(e0.branch, e2.branch);
    graph.link(e1.branch, e3.branch);
    for (std::size_t b : inner) {
      graph.link(e0.branch, b);
      graph.link(b, e2.branch);
    }
    StrokeJunction j;
    j.kind = "crossing";
    j.node = node;
    j.nodes = cluster;
    j.centre = centre;
    for (std::size_t k = 0; k < 4; ++k) {
      j.arms[k] = detail::to_junction_arm(ends[k]);
      j.branches.push_back(ends[k].branch);
    }
    for (std::size_t b : inner) j.branches.push_back(b);
    graph.junctions.push_back(std::move(j));
    used_nodes.insert(cluster.begin(), cluster.end());
  }
}

}  // namespace fennorbeck::lettering
