// Crossings: junction clusters with four arms whose opposite arms continue into each other
// (the middle of an "X") become two strokes passing over each other.
#include <algorithm>
#include <cmath>

#include "fennorbeck/core/helpers.hpp"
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

namespace detail {

std::optional<std::size_t> trim_to_arm_end(std::vector<StrokeSample>& s, const ArmEnd& e) {
  if (s.size() < 2 || e.path.empty() || s.front().node == s.back().node) return std::nullopt;
  const std::size_t junction = e.path.front();
  const auto at = std::find_if(s.begin(), s.end(),
                               [&](const StrokeSample& x) { return x.node == e.node; });
  if (at == s.end()) return std::nullopt;
  if (s.front().node == junction) {
    s.erase(s.begin(), at);
    return 0;
  }
  if (s.back().node == junction) {
    s.erase(at + 1, s.end());
    return s.size() - 1;
  }
  return std::nullopt;
}

}  // namespace detail

namespace {

using Samples = std::vector<StrokeSample>;

double path_length(const core::StrokeSkeleton& sk, const std::vector<std::size_t>& nodes) {
  return detail::polyline_length(detail::node_points(sk, nodes));
}

}  // namespace

bool bridge_crossing(StrokeGraph& graph, const core::StrokeSkeleton& sk, const detail::ArmEnd& from,
                     const detail::ArmEnd& to, const std::vector<std::size_t>& inner_path,
                     double step) {
  if (from.path.empty() || to.path.empty() || from.node == from.path.front() ||
      to.node == to.path.front())
    return false;
  const auto kf = std::find(from.path.begin(), from.path.end(), from.node);
  const auto kt = std::find(to.path.begin(), to.path.end(), to.node);
  if (kf == from.path.end() || kt == to.path.end()) return false;
  // The stroke's way through the crossing over the skeleton, against the straight gap.
  const double through = path_length(sk, {from.path.begin(), kf + 1}) +
                         path_length(sk, inner_path) + path_length(sk, {to.path.begin(), kt + 1});
  const double gap = std::max(core::distance(from.point, to.point), 1e-9);
  if (!(through <= 4 * gap)) return false;
  const auto fit = graph.vertices.find(from.branch), tit = graph.vertices.find(to.branch);
  if (fit == graph.vertices.end() || tit == graph.vertices.end() || from.branch == to.branch)
    return false;
  Samples a = fit->second, b = tit->second;
  const auto ia = detail::trim_to_arm_end(a, from), ib = detail::trim_to_arm_end(b, to);
  if (!ia || !ib) return false;
  // Leaves the first arm's end heading into the crossing, arrives at the second heading out.
  const std::size_t n = std::size_t(std::clamp(std::ceil(gap / std::max(step, 1e-9)), 2.0, 256.0));
  const Polyline curve = core::fit_clothoid(from.point, from.direction * -1.0, to.point,
                                            to.direction, n);
  if (curve.size() < 2) return false;
  // Half widths follow the skeleton way the bridge replaces, by share of its length: the
  // crossing keeps the width its inscribed discs give it.
  std::vector<std::size_t> way(from.path.begin(), kf + 1);
  std::reverse(way.begin(), way.end());
  way.insert(way.end(), inner_path.begin(), inner_path.end());
  way.insert(way.end(), to.path.begin(), kt + 1);
  const Polyline way_points = detail::node_points(sk, way);
  std::vector<double> way_widths;
  for (std::size_t node : way)
    if (const auto it = sk.nodes.find(node); it != sk.nodes.end()) way_widths.push_back(it->second.r);
  const std::vector<double> way_arcs = core::polyline_arc_lengths(way_points);
  auto width_at = [&](double share) {
    if (way_widths.size() != way_arcs.size() || way_arcs.empty()) return from.radius;
    const double at = share * way_arcs.back();
    const auto hi = std::lower_bound(way_arcs.begin(), way_arcs.end(), at);
    if (hi == way_arcs.begin()) return way_widths.front();
    if (hi == way_arcs.end()) return way_widths.back();
    const std::size_t j = std::size_t(hi - way_arcs.begin());
    const double span = way_arcs[j] - way_arcs[j - 1];
    const double u = span > 0 ? (at - way_arcs[j - 1]) / span : 0.0;
    return way_widths[j - 1] + (way_widths[j] - way_widths[j - 1]) * u;
  };
  Samples bridge;
  const StrokeSample &sa = a[*ia], &sb = b[*ib];
  for (std::size_t k = 1; k < curve.size(); ++k) {
    const bool last = k + 1 == curve.size();
    const double hw = last ? sb.half_width : width_at(double(k) / double(curve.size() - 1));
    bridge.push_back({curve[k].x, curve[k].y, hw, 1.0, last ? sb.node : sa.node});
  }
  // The bridge hangs off the first arm's end, finishing on the second arm's end sample, which
  // the stroke builder then joins by its node.
  if (*ia == 0) {
    std::reverse(bridge.begin(), bridge.end());
    a.insert(a.begin(), bridge.begin(), bridge.end());
  } else {
    a.insert(a.end(), bridge.begin(), bridge.end());
  }
  fit->second = std::move(a);
  tit->second = std::move(b);
  return true;
}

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
    // Each stroke through the crossing is bridged by a clothoid between its arm ends unless
    // its way over the skeleton is far longer than the gap; the inner branch of a two-node
    // crossing then belongs to neither stroke.
    auto inner_between = [&](const detail::ArmEnd& x, const detail::ArmEnd& y) {
      std::vector<std::size_t> path;
      if (x.path.front() == y.path.front()) return path;
      for (std::size_t b : inner) {
        const auto& br = as.branches[b];
        if (br.front() == x.path.front() && br.back() == y.path.front()) path = br;
        if (br.back() == x.path.front() && br.front() == y.path.front())
          path.assign(br.rbegin(), br.rend());
      }
      return path;
    };
    const auto inner02 = inner_between(e0, e2), inner13 = inner_between(e1, e3);
    const bool bridged02 = (e0.path.front() == e2.path.front() || !inner02.empty()) &&
                           bridge_crossing(graph, sk, e0, e2, inner02, step);
    if (e1.path.front() == e3.path.front() || !inner13.empty())
      bridge_crossing(graph, sk, e1, e3, inner13, step);
    for (std::size_t b : inner) {
      if (bridged02) {
        graph.vertices.erase(b);
        continue;
      }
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
