// Crossings: junction clusters with four arms whose opposite arms continue into each other
// (the middle of an "X") become two strokes passing over each other.
#include <algorithm>
#include <cmath>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"
#include "internal.hpp"

namespace fennorbeck::lettering {

namespace detail {

// Turns places where a stroke skeleton has four arms into two strokes passing over each other.
// resolve_crossings first works through the facing splits ranked by crossing_candidates, then
// through the junctions left over, pairing their arms by angle. Both passes collect the arms with
// gather_cluster and finish in link_crossing, which links opposite arms in the StrokeGraph and has
// bridge_crossing replace the way through the middle by a curve. The graph is changed in place,
// while the skeleton, the assignment and the splits are only read. Nodes used by one crossing are
// remembered, so the order of the passes decides who gets a junction.
ArmEnd arm_end(const core::StrokeSkeleton& sk, const std::vector<std::size_t>& path,
               std::size_t branch) {
  std::size_t k = 0;
  const Point d = arm_direction(sk, path, &k);
  const auto& node = sk.nodes.at(path[k]);
  return {branch, path, node.centre, unit_vector(d), node.r, path[k]};
}

// An arm path with fewer than two nodes has no direction and is left out, so the result can be
// shorter than the list of arms. The arms and arm_branches lists are read by the same index.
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

// Cuts the stretch between the junction and the arm's end node, whichever way the samples run, and
// returns the index of the end sample that is kept. With junction J and end node 6, nodes J 5 6 9
// become 6 9 and give 0, while 9 6 5 J become 9 6 and give 1. On nullopt the samples are
// unchanged.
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

// Each failing check returns before the graph is written, so false means nothing has changed and
// the caller can still lead the stroke over the inner branch.
bool bridge_crossing(StrokeGraph& graph, const core::StrokeSkeleton& sk, const detail::ArmEnd& from,
                     const detail::ArmEnd& to, const std::vector<std::size_t>& inner_path,
                     double step) {
  // An arm whose end node is the junction itself has no stretch that a bridge could replace.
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
  // A way much longer than the gap is a real detour and keeps its shape: with a gap of 10, a way
  // of 40 is still bridged and one of 41 is not. The negated test also turns down a NaN length.
  if (!(through <= 4 * gap)) return false;
  // The two arms must be different branches, since both trimmed lists are written back at the end
  // and one would overwrite the other.
  const auto fit = graph.vertices.find(from.branch), tit = graph.vertices.find(to.branch);
  if (fit == graph.vertices.end() || tit == graph.vertices.end() || from.branch == to.branch)
    return false;
  Samples a = fit->second, b = tit->second;
  const auto ia = detail::trim_to_arm_end(a, from), ib = detail::trim_to_arm_end(b, to);
  if (!ia || !ib) return false;
  // Leaves the first arm's end heading into the crossing, arrives at the second heading out.
  const std::size_t n = std::size_t(std::clamp(std::ceil(gap / std::max(step, 1e-9)), 2.0, 256.0));
  // An arm's direction points away from the crossing, so the first one is negated to start the
  // curve inwards. The value n grows with the gap: a gap of 10 and a step of 3 give 4, held
  // between 2 and 256.
  const Polyline curve = core::fit_clothoid(from.point, from.direction * -1.0, to.point,
                                            to.direction, n);
  if (curve.size() < 2) return false;
  // Half widths follow the skeleton way the bridge replaces, by share of its length: the
  // crossing keeps the width its inscribed discs give it.
  std::vector<std::size_t> way(from.path.begin(), kf + 1);
  // Arm paths start at the junction, so the first is turned round to make the way run from the
  // first arm's end, over the inner branch, to the second arm's end.
  std::reverse(way.begin(), way.end());
  way.insert(way.end(), inner_path.begin(), inner_path.end());
  way.insert(way.end(), to.path.begin(), kt + 1);
  const Polyline way_points = detail::node_points(sk, way);
  std::vector<double> way_widths;
  // A node missing from the skeleton adds no width. The list lengths then differ, and width_at
  // falls back to the first arm's radius instead of pairing widths with the wrong arcs.
  for (std::size_t node : way)
    if (const auto it = sk.nodes.find(node); it != sk.nodes.end()) way_widths.push_back(it->second.r);
  const std::vector<double> way_arcs = core::polyline_arc_lengths(way_points);
  // Interpolates linearly between the two nodes round the given share of the length. With arcs 0,
  // 4, 10 and widths 2, 3, 1, a share of 0.7 lies at 7, halfway along the second span, and gives
  // 2.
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
  // Starts at 1 because the trimmed first arm already has a sample at its end. The last point
  // takes the second arm's node and half width, so the two lists meet there without a jump in
  // width.
  for (std::size_t k = 1; k < curve.size(); ++k) {
    const bool last = k + 1 == curve.size();
    const double hw = last ? sb.half_width : width_at(double(k) / double(curve.size() - 1));
    bridge.push_back({curve[k].x, curve[k].y, hw, 1.0, last ? sb.node : sa.node});
  }
  // The bridge hangs off the first arm's end, finishing on the second arm's end sample, which
  // the stroke builder then joins by its node.
  if (*ia == 0) {
    // Here the arm's end is the first sample, so the bridge goes in front of it and must run
    // backwards, with the second arm's node at the very start.
    std::reverse(bridge.begin(), bridge.end());
    a.insert(a.begin(), bridge.begin(), bridge.end());
  } else {
    a.insert(a.end(), bridge.begin(), bridge.end());
  }
  fit->second = std::move(a);
  tit->second = std::move(b);
  return true;
}

namespace {

// A junction with the junctions joined to it by a branch no longer than their two radii: the
// place where two strokes cross, with its outer arms and inner branches.
struct Cluster {
  // gather_cluster puts in at most two nodes and one inner branch. The ends are the arms leading
  // out of the cluster, and both passes need exactly four of them.
  std::vector<std::size_t> nodes, inner;
  std::vector<detail::ArmEnd> ends;
  Point centre;
};

// The node must be a key of as.junction_arms, as the lookup throws otherwise.
Cluster gather_cluster(const core::StrokeSkeleton& sk, const StrokeAssignment& as, std::size_t node,
                       const std::set<std::size_t>& used_nodes) {
  Cluster c;
  c.nodes = {node};
  const double r0 = sk.nodes.at(node).r;
  for (std::size_t b : as.junction_arms.at(node)) {
    const auto& br = as.branches[b];
    const std::size_t other = br.front() == node ? br.back() : br.front();
    // Passes over loops back to the same node, branches that end at no junction, and junctions
    // already taken by another crossing.
    if (other == node || !as.junction_arms.count(other) || used_nodes.count(other)) continue;
    const double len = detail::polyline_length(detail::node_points(sk, br));
    // Radii 5 and 4 join over a branch up to 9 long. The size test lets only the first such
    // neighbour in.
    if (len <= r0 + sk.nodes.at(other).r && c.nodes.size() == 1) {
      c.nodes.push_back(other);
      c.inner.push_back(b);
    }
  }
  // The inner branch is an arm of both nodes and is dropped from each, so two junctions with three
  // arms give four ends.
  for (std::size_t n : c.nodes)
    for (auto& e : detail::junction_arm_ends(sk, as, n))
      if (std::find(c.inner.begin(), c.inner.end(), e.branch) == c.inner.end()) c.ends.push_back(e);
  for (std::size_t n : c.nodes) c.centre += sk.nodes.at(n).centre / double(c.nodes.size());
  return c;
}

// Links the two strokes through a crossing (arms e0 with e2, e1 with e3), bridges each by a
// clothoid where its skeleton way is short enough, and records the "crossing".
void link_crossing(StrokeGraph& graph, const core::StrokeSkeleton& sk, const StrokeAssignment& as,
                   const Cluster& c, const std::array<detail::ArmEnd, 4>& e, double step,
                   std::vector<std::size_t> features) {
  graph.link(e[0].branch, e[2].branch);
  graph.link(e[1].branch, e[3].branch);
  // The inner branch of a two-node crossing belongs to neither stroke once one is bridged.
  auto inner_between = [&](const detail::ArmEnd& x, const detail::ArmEnd& y) {
    std::vector<std::size_t> path;
    // An empty path means either that both arms leave the same node or that no inner branch joins
    // their nodes. The callers compare the front nodes to tell these apart.
    if (x.path.front() == y.path.front()) return path;
    for (std::size_t b : c.inner) {
      const auto& br = as.branches[b];
      // The path is returned running from x's node to y's, as the bridge needs it: a branch stored
      // as 7 8 9 comes back as 9 8 7 when x starts at 9.
      if (br.front() == x.path.front() && br.back() == y.path.front()) path = br;
      if (br.back() == x.path.front() && br.front() == y.path.front())
        path.assign(br.rbegin(), br.rend());
    }
    return path;
  };
  const auto inner02 = inner_between(e[0], e[2]), inner13 = inner_between(e[1], e[3]);
  const bool bridged02 = (e[0].path.front() == e[2].path.front() || !inner02.empty()) &&
                         bridge_crossing(graph, sk, e[0], e[2], inner02, step);
  if (e[1].path.front() == e[3].path.front() || !inner13.empty())
    bridge_crossing(graph, sk, e[1], e[3], inner13, step);
  for (std::size_t b : c.inner) {
    if (bridged02) {
      graph.vertices.erase(b);
      continue;
    }
    // Without a bridge between e0 and e2 the inner branch keeps its samples and is linked between
    // them, so that stroke runs through it.
    graph.link(e[0].branch, b);
    graph.link(b, e[2].branch);
  }
  StrokeJunction j;
  j.kind = "crossing";
  j.node = c.nodes.front();
  j.nodes = c.nodes;
  j.centre = c.centre;
  // Arms keep the order of e, so 0 and 2 belong to one stroke and 1 and 3 to the other.
  for (std::size_t k = 0; k < 4; ++k) {
    j.arms[k] = detail::to_junction_arm(e[k]);
    j.branches.push_back(e[k].branch);
  }
  for (std::size_t b : c.inner) j.branches.push_back(b);
  j.features = std::move(features);
  graph.junctions.push_back(std::move(j));
}

}  // namespace

// The indices in a candidate point into splits.taken, the lower one first, and the list runs from
// the largest product down.
std::vector<CrossingCandidate> crossing_candidates(const core::StrokeSkeleton& sk,
                                                   const std::vector<OutlineFeature>& features,
                                                   const StrokeAssignment& as,
                                                   const SplitResult& splits, const Rings& rings,
                                                   double sigma) {
  std::vector<CrossingCandidate> out;
  const auto& t = splits.taken;
  // Of a feature's two side tangents, takes the one lying more nearly square to the axis, with a
  // tie going to side a. For axis (1, 0), a side along (0.6, 0.8) wins over one along (0.8, 0.6).
  auto side_end = [&](const OutlineFeature& f, Point axis) -> std::pair<Point, Point> {
    if (!f.tangents) return {f.point, opening_direction(f)};
    const auto& tg = *f.tangents;
    if (std::abs(core::dot(tg.b_dir, axis)) < std::abs(core::dot(tg.a_dir, axis)))
      return {tg.b_point, tg.b_dir};
    return {tg.a_point, tg.a_dir};
  };
  for (std::size_t i = 0; i < t.size(); ++i)
    for (std::size_t j = i + 1; j < t.size(); ++j) {
      const Split &si = t[i], &sj = t[j];
      if (si.crossed.empty() || sj.crossed.empty() || si.group == sj.group) continue;
      const Point pi = features[si.a].point, qi = features[si.b].point;
      const Point pj = features[sj.a].point, qj = features[sj.b].point;
      // Chords trimmed by 1.0 at both ends (a quarter of a chord shorter than 2.0).
      const auto [ai, bi] = shortened_chord(pi, qi, 1.0);
      const auto [aj, bj] = shortened_chord(pj, qj, 1.0);
      // Chords that cut each other do not face each other across a crossing. Trimming them first
      // keeps two chords that merely share a notch from counting as cutting there.
      if (segment_intersection(ai, bi, aj, bj)) continue;
      const auto& pathi = as.branches[si.crossed.front()];
      const auto& pathj = as.branches[sj.crossed.front()];
      // Equal first two nodes mean that both splits cross the same arm from the same end, so they
      // cannot name two different arms.
      if (pathi.size() >= 2 && pathj.size() >= 2 && pathi[0] == pathj[0] && pathi[1] == pathj[1])
        continue;
      if (!(core::dot(si.direction, sj.direction) < -0.5)) continue;
      // a with b' and b with a': each side of the crossing, from one split's notch to the other's.
      const OutlineFeature &a = features[si.a], &b = features[si.b];
      const OutlineFeature &a2 = features[sj.a], &b2 = features[sj.b];
      auto end_pair = [&](const OutlineFeature& x, const OutlineFeature& y, const Split& sx,
                          const Split& sy) {
        const Point axis = unit_vector(opening_direction(x) + opening_direction(y));
        auto ex = side_end(x, axis), ey = side_end(y, axis);
        const auto& px = as.branches[sx.crossed.front()];
        const auto& py = as.branches[sy.crossed.front()];
        if (detour_ratio(sk, rings, px.front(), px.back()) < 2.7) ex.second = sx.direction;
        if (detour_ratio(sk, rings, py.front(), py.back()) < 2.7) ey.second = sy.direction;
        return continuation_score(ex.first, ex.second, ey.first, ey.second, sigma);
      };
      // Both sides have to continue well, as one weak side pulls the product down: 0.5 and 0.4
      // give 0.2 and pass, 0.3 and 0.4 give 0.12 and fail.
      const double product = end_pair(a, b2, si, sj) * end_pair(b, a2, si, sj);
      if (!(product >= 0.15)) continue;
      out.push_back({i, j, product});
    }
  std::vector<double> keys;
  for (const auto& c : out) keys.push_back(c.product);
  std::vector<CrossingCandidate> sorted;
  for (std::size_t k : stable_order_by(keys, true)) sorted.push_back(out[k]);
  return sorted;
}

void resolve_crossings(const core::StrokeSkeleton& sk, const std::vector<OutlineFeature>& features,
                       const StrokeAssignment& as, const SplitResult& splits, StrokeGraph& graph,
                       double largest_radius, double step, const Rings& rings) {
  // The fallback radius of 1 keeps sigma above zero. A radius of 10 gives about 28.3.
  const double sigma = 2 * std::sqrt(2.0) * (largest_radius > 0 ? largest_radius : 1.0);
  std::set<std::size_t> used_nodes, used_splits, used_branches;
  // Facing pairs of taken splits first: each names the two arms of one stroke through the
  // crossing (the branches its chords cross); the other two arms make the other stroke.
  for (const auto& cand : crossing_candidates(sk, features, as, splits, rings, sigma)) {
    const Split &si = splits.taken[cand.first], &sj = splits.taken[cand.second];
    if (used_splits.count(cand.first) || used_splits.count(cand.second) || !si.junction ||
        used_nodes.count(*si.junction) || !as.junction_arms.count(*si.junction))
      continue;
    const Cluster c = gather_cluster(sk, as, *si.junction, used_nodes);
    if (c.ends.size() != 4) continue;
    // The cluster is gathered round the first split's junction, so the second split must cross one
    // of its arms too. If either is not found, or both name the same arm, the pair is passed over.
    std::optional<std::size_t> xi, xj;
    for (std::size_t k = 0; k < 4; ++k) {
      if (c.ends[k].branch == si.crossed.front()) xi = k;
      if (c.ends[k].branch == sj.crossed.front()) xj = k;
    }
    if (!xi || !xj || *xi == *xj) continue;
    bool fresh = true;
    // A branch between two places is an arm of both. Once a better candidate has used it, later
    // ones in this pass leave it alone.
    for (const auto& e : c.ends) fresh = fresh && !used_branches.count(e.branch);
    if (!fresh) continue;
    std::vector<std::size_t> rest;
    for (std::size_t k = 0; k < 4; ++k)
      if (k != *xi && k != *xj) rest.push_back(k);
    // link_crossing joins the first with the third and the second with the fourth, so the two
    // named arms go to places 0 and 2. With xi 1 and xj 3, the order is 1, 0, 3, 2.
    link_crossing(graph, sk, as, c, {c.ends[*xi], c.ends[rest[0]], c.ends[*xj], c.ends[rest[1]]},
                  step, {si.a, si.b, sj.a, sj.b});
    used_splits.insert(cand.first);
    used_splits.insert(cand.second);
    used_nodes.insert(c.nodes.begin(), c.nodes.end());
    for (const auto& e : c.ends) used_branches.insert(e.branch);
  }
  // Then junction clusters with four arms whose opposite arms (by angle round the cluster)
  // face each other and continue into each other well enough.
  for (const auto& [node, arms] : as.junction_arms) {
    if (used_nodes.count(node)) continue;
    Cluster c = gather_cluster(sk, as, node, used_nodes);
    if (c.ends.size() != 4) continue;
    auto& ends = c.ends;
    const Point centre = c.centre;
    // Sorting by angle puts opposite arms two places apart: arms at -135, -45, 45 and 135 degrees
    // pair as first with third and second with fourth.
    std::stable_sort(ends.begin(), ends.end(), [&](const auto& a, const auto& b) {
      return std::atan2(a.point.y - centre.y, a.point.x - centre.x) <
             std::atan2(b.point.y - centre.y, b.point.x - centre.x);
    });
    // Arm directions are unit vectors, so both pairs must point more than 120 degrees apart.
    if (core::dot(ends[0].direction, ends[2].direction) >= -0.5 ||
        core::dot(ends[1].direction, ends[3].direction) >= -0.5)
      continue;
    const double product =
        continuation_score(ends[0].point, ends[0].direction, ends[2].point, ends[2].direction,
                           sigma) *
        continuation_score(ends[1].point, ends[1].direction, ends[3].point, ends[3].direction,
                           sigma);
    if (!(product >= 0.15)) continue;
    link_crossing(graph, sk, as, c, {ends[0], ends[1], ends[2], ends[3]}, step, {});
    // Marks the second node of a two-node cluster as well, or the loop would handle the same
    // crossing again on reaching it.
    used_nodes.insert(c.nodes.begin(), c.nodes.end());
  }
}

}  // namespace fennorbeck::lettering
