// Junction readings: which arms of a skeleton junction continue into each other, chosen by a
// round robin over scored hypotheses, and blunt caps at cut-off stroke ends.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"
#include "internal.hpp"

namespace fennorbeck::lettering {

bool t_reading_allowed(const std::vector<double>& arm_detours) {
  for (double d : arm_detours)
    if (!(d >= 1.45)) return false;
  return true;
}

std::array<double, 3> null_weights(const std::array<double, 3>& best) {
  const double sum = best[0] + best[1] + best[2];
  if (!(sum > 0)) return {0, 0, 0};
  return {best[0] / sum, best[1] / sum, best[2] / sum};
}

double kind_factor(const std::string& kind) {
  if (kind == "T") return 1.1;
  if (kind == "null") return 0.95;
  return 1.0;
}

std::optional<Point> elbow_corner(Point a, Point seg_a, Point tan_a, Point b, Point seg_b,
                                  Point tan_b) {
  const double angle =
      std::acos(std::clamp(core::dot(unit_vector(seg_a), unit_vector(seg_b)), -1.0, 1.0)) * 180 /
      std::numbers::pi;
  const bool by_segments = angle >= 20 && angle <= 160;
  const Point ua = unit_vector(by_segments ? seg_a : tan_a);
  const Point ub = unit_vector(by_segments ? seg_b : tan_b);
  // a - t ua = b - s ub, both parameters positive: the corner lies towards the junction.
  const Point d = b - a;
  const double det = core::cross(ub, ua);
  if (!(std::abs(det) >= 1e-12)) return std::nullopt;
  const double t = core::cross(d, ub) / det, s = core::cross(d, ua) / det;
  if (!(t > 0 && s > 0)) return std::nullopt;
  return a - ua * t;
}

std::size_t round_robin_choice(const std::vector<double>& scores) {
  const std::size_t n = scores.size();
  if (n <= 1) return 0;
  std::vector<double> total(n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double si = std::isnan(scores[i]) ? 0 : scores[i];
      const double sj = std::isnan(scores[j]) ? 0 : scores[j];
      if (si > 0) {
        total[i] += si / (si + sj);
        total[j] += sj / (si + sj);
      } else {
        total[j] += sj > 0 ? 1.0 : 0.0;
      }
    }
  std::size_t best = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (total[i] >= total[best]) best = i;
  return best;
}

namespace {

// First segment and first tangent of an arm, pointing away from its junction.
std::pair<Point, Point> arm_lines(const core::StrokeSkeleton& sk, const detail::ArmEnd& e,
                                  double step) {
  const auto at = std::find(e.path.begin(), e.path.end(), e.node);
  if (at == e.path.end() || at + 1 == e.path.end()) return {e.direction, e.direction};
  const Polyline outward = detail::node_points(sk, {at, e.path.end()});
  const auto tangents = tangent_directions(outward, 0.1 * step);
  const Point tangent = tangents.empty() ? e.direction : tangents.front();
  return {unit_vector(outward[1] - outward[0]), tangent};
}

// An elbow's stroke turns on the constructed corner: the samples between the two arm ends are
// replaced by the corner, with the junction's radius as its half width.
void turn_corner(StrokeGraph& graph, const core::StrokeSkeleton& sk, const detail::ArmEnd& a,
                 const detail::ArmEnd& b, const core::SkeletonNode& junction, std::size_t node,
                 double step) {
  const auto [seg_a, tan_a] = arm_lines(sk, a, step);
  const auto [seg_b, tan_b] = arm_lines(sk, b, step);
  const auto corner = elbow_corner(a.point, seg_a, tan_a, b.point, seg_b, tan_b);
  const auto ia_it = graph.vertices.find(a.branch), ib_it = graph.vertices.find(b.branch);
  if (!corner || ia_it == graph.vertices.end() || ib_it == graph.vertices.end()) return;
  auto sa = ia_it->second, sb = ib_it->second;
  const auto ia = detail::trim_to_arm_end(sa, a), ib = detail::trim_to_arm_end(sb, b);
  if (!ia || !ib) return;
  // The corner carries the junction's node id on both branches, so the stroke builder joins
  // them through it once.
  const StrokeSample c{corner->x, corner->y, junction.r, 1.0, node};
  sa.insert(*ia == 0 ? sa.begin() : sa.end(), c);
  sb.insert(*ib == 0 ? sb.begin() : sb.end(), c);
  ia_it->second = std::move(sa);
  ib_it->second = std::move(sb);
}

}  // namespace

void resolve_junctions(const core::StrokeSkeleton& sk, const std::vector<OutlineFeature>& features,
                       const StrokeAssignment& as, const SplitResult& splits, StrokeGraph& graph,
                       const Rings& rings, double step) {
  double largest = 0;
  for (const auto& [id, n] : sk.nodes) largest = std::max(largest, n.r);
  const double sigma = 2 * std::sqrt(2.0) * (largest > 0 ? largest : 1.0);
  std::set<std::size_t> done;
  for (const auto& j : graph.junctions) done.insert(j.nodes.begin(), j.nodes.end());

  struct Hypothesis {
    std::string kind;
    std::size_t a = 0, b = 0;  // linked arm positions (unused for "null")
    double score = 0;
  };
  struct Pending {
    std::size_t node;
    std::vector<detail::ArmEnd> ends;
    double priority;
  };
  // Corner spurs: short leaf branches by which the skeleton forks into the corners of a square
  // stroke end. They are no strokes; the stroke ends at the fork.
  auto degree = [&](std::size_t n) {
    const auto it = sk.adjacency.find(n);
    return it == sk.adjacency.end() ? std::size_t{0} : it->second.size();
  };
  for (const auto& [node, arms] : as.junction_arms) {
    if (done.count(node)) continue;
    const double r = sk.nodes.at(node).r;
    std::vector<std::size_t> spurs;
    std::size_t others = 0;
    for (std::size_t b : arms) {
      const auto& br = as.branches[b];
      const std::size_t far = br.front() == node ? br.back() : br.front();
      // Into a corner the leaf's disc shrinks to nothing; a slanted cut makes the spur up to
      // about three radii long.
      const bool spur = far != node && degree(far) == 1 && sk.nodes.at(far).r < 0.5 * r &&
                        detail::polyline_length(detail::node_points(sk, br)) <= 3 * r;
      if (spur)
        spurs.push_back(b);
      else
        ++others;
    }
    if (others == 0) continue;
    for (std::size_t b : spurs) graph.vertices.erase(b);
  }

  std::vector<Pending> pending;
  for (const auto& [node, arms] : as.junction_arms) {
    if (done.count(node)) continue;
    auto ends = detail::junction_arm_ends(sk, as, node);
    std::erase_if(ends, [&](const detail::ArmEnd& e) { return !graph.vertices.count(e.branch); });
    if (ends.size() < 3) continue;
    double best = 0;
    for (std::size_t i = 0; i < ends.size(); ++i)
      for (std::size_t k = i + 1; k < ends.size(); ++k) {
        const double c = continuation_score(ends[i].point, ends[i].direction, ends[k].point,
                                            ends[k].direction, sigma);
        if (!std::isnan(c)) best = std::max(best, c);
      }
    pending.push_back({node, std::move(ends), best});
  }
  std::vector<double> keys;
  for (const auto& p : pending) keys.push_back(p.priority);
  for (std::size_t idx : stable_order_by(keys, true)) {
    const Pending& p = pending[idx];
    const auto& ends = p.ends;
    const core::SkeletonNode& jn = sk.nodes.at(p.node);
    std::vector<double> detours;
    for (const auto& e : ends) detours.push_back(detour_ratio(sk, rings, p.node, e.path.back()));
    std::vector<Hypothesis> hyps;
    for (std::size_t i = 0; i < ends.size(); ++i)
      for (std::size_t k = i + 1; k < ends.size(); ++k) {
        // The arms left over decide the reading: a short spur makes a corner, otherwise a
        // straight pair is a bar with a stem against it and a bent pair a fork.
        bool spur_rest = true;
        for (std::size_t o = 0; o < ends.size(); ++o) {
          if (o == i || o == k) continue;
          const bool leaf = as.branches[ends[o].branch].size() <= 2 ||
                            detail::polyline_length(detail::node_points(sk, ends[o].path)) <
                                2 * jn.r;
          spur_rest = spur_rest && leaf;
        }
        std::string kind;
        if (spur_rest)
          kind = "elbow";
        else if (core::dot(ends[i].direction, ends[k].direction) < -0.5)
          kind = t_reading_allowed(detours) ? "T" : "Y";
        else
          kind = "Y";
        const double c = continuation_score(ends[i].point, ends[i].direction, ends[k].point,
                                            ends[k].direction, sigma);
        hyps.push_back({kind, i, k, kind_factor(kind) * c});
      }
    hyps.push_back({"null", 0, 0, kind_factor("null") * 0.15});
    std::vector<double> scores;
    for (const auto& h : hyps) scores.push_back(h.score);
    const Hypothesis& h = hyps[round_robin_choice(scores)];
    StrokeJunction j;
    j.kind = h.kind;
    j.node = p.node;
    j.nodes = {p.node};
    j.centre = jn.centre;
    for (std::size_t k = 0; k < ends.size() && k < 4; ++k) {
      j.arms[k] = detail::to_junction_arm(ends[k]);
      j.branches.push_back(ends[k].branch);
    }
    if (h.kind == "null") {
      std::array<double, 3> best{0, 0, 0};
      for (std::size_t k = 0; k < ends.size(); ++k)
        best[k % 3] = std::max(best[k % 3], ends[k].radius);
      j.weights = null_weights(best);
    } else if (ends[h.a].branch != ends[h.b].branch) {
      graph.link(ends[h.a].branch, ends[h.b].branch);
      if (h.kind == "elbow") turn_corner(graph, sk, ends[h.a], ends[h.b], jn, p.node, step);
    }
    graph.junctions.push_back(std::move(j));
  }

  // Blunt caps: a free stroke end at a convex tip takes the tip's mean outline distance.
  for (std::size_t b = 0; b < as.branch_ends.size(); ++b)
    for (std::size_t e = 0; e < 2; ++e) {
      const auto& end = as.branch_ends[b][e];
      if (!end.tip_feature) continue;
      const OutlineFeature& f = features[*end.tip_feature];
      if (f.sign <= 0 || f.run.empty() || f.ring >= rings.size()) continue;
      Point mean{};
      for (uint32_t i : f.run) mean += rings[f.ring][i] / double(f.run.size());
      const auto vit = graph.vertices.find(b);
      if (vit == graph.vertices.end() || vit->second.empty()) continue;
      auto& samples = vit->second;
      StrokeSample& s = e == 0 ? samples.front() : samples.back();
      s.half_width = std::min(s.half_width, core::distance({s.x, s.y}, mean));
      StrokeJunction j;
      j.kind = "blunt";
      j.node = end.node;
      j.nodes = {end.node};
      j.branches = {b};
      j.features = {*end.tip_feature};
      graph.junctions.push_back(std::move(j));
    }
  (void)splits;
}

}  // namespace fennorbeck::lettering
