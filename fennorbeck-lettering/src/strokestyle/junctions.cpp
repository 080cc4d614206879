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

double arm_score(const OutlineFeature& f, Point node, double node_radius, double step) {
  const double d = core::distance(f.point, node);
  if (!(d >= 1e-9)) return 0.0;
  const Point u = (node - f.point) / d;
  const double phi = signed_angle(u, opening_direction(f) * -1.0);
  const double c = std::cos(phi);
  const double s = (c * c - 0.5 * std::log(d * d / std::max(4 * node_radius * node_radius, 1e-9))) /
                   std::sqrt(std::max(step, f.radius));
  return std::isnan(s) ? 0.0 : s;
}

std::size_t choose_hypothesis(const std::vector<HypothesisScore>& h) {
  const std::size_t n = h.size();
  if (n <= 1) return 0;
  auto plain = [](const std::string& k) { return k == "null" || k == "blunt"; };
  auto finite = [](double v) { return std::isnan(v) ? 0.0 : v; };
  std::vector<double> total(n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      double si = kind_factor(h[i].kind) * h[i].coverage;
      double sj = kind_factor(h[j].kind) * h[j].coverage;
      if (!plain(h[i].kind) && !plain(h[j].kind)) {
        si *= (h[i].kind == "T" ? h[i].prior_t : h[i].prior_other) * h[i].arm;
        sj *= (h[j].kind == "T" ? h[j].prior_t : h[j].prior_other) * h[j].arm;
        if (h[i].kind == "T" && h[j].kind == "T") si *= h[i].continuation, sj *= h[j].continuation;
      }
      si = finite(si), sj = finite(sj);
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

std::array<double, 2> junction_priors(const std::vector<std::vector<StrokeSample>>& arms) {
  double w_min = INFINITY, w_max = 0, l_min = INFINITY, l_max = 0;
  bool any = false;
  for (const auto& a : arms) {
    if (a.size() < 2) continue;
    any = true;
    double w = 0, l = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      w += a[i].half_width / double(a.size());
      if (i > 0) l += core::distance({a[i - 1].x, a[i - 1].y}, {a[i].x, a[i].y});
    }
    w_min = std::min(w_min, w), w_max = std::max(w_max, w);
    l_min = std::min(l_min, l), l_max = std::max(l_max, l);
  }
  if (!any) return {0.999, 0.001};
  // A bar and the stem against it come from one pen: alike in width. The arms of a fork or a
  // corner are alike in length.
  const double t = w_min / (w_max + 1e-5), other = l_min / (l_max + 1e-5);
  return {std::isnan(t) ? 0.0 : t, std::isnan(other) ? 0.0 : other};
}

void straighten_samples(std::vector<StrokeSample>& s) {
  if (s.size() < 3) return;
  const StrokeSample a = s.front(), b = s.back();
  const double n = double(s.size() - 1);
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const double t = double(i) / n;
    s[i].x = a.x + (b.x - a.x) * t;
    s[i].y = a.y + (b.y - a.y) * t;
    s[i].half_width = a.half_width + (b.half_width - a.half_width) * t;
  }
}

namespace {

using Samples = std::vector<StrokeSample>;
using Edits = std::map<std::size_t, Samples>;  // branch -> its samples under a reading

// Ends a stem where it enters the bar's discs: its samples inside them go and a sample on the
// bar's edge takes their place, so the stem meets the bar without running into it. Returns the
// stem's last sample clear of the bar (by a hair: a cut along the bar's edge would graze its
// corners) when the stem changed and there is one; none when the stem does not start or end at
// the junction.
std::optional<StrokeSample> end_stem_at_bar(Samples& stem, const std::array<Samples, 2>& bars,
                                            std::size_t junction) {
  if (stem.size() < 3 || stem.front().node == stem.back().node) return std::nullopt;
  const bool reversed = stem.front().node == junction;
  if (!reversed && stem.back().node != junction) return std::nullopt;
  auto in_bar = [&](Point p, double grow) {
    for (const Samples& bar : bars)
      for (const StrokeSample& q : bar) {
        const double dx = p.x - q.x, dy = p.y - q.y, r = q.half_width * grow;
        if (dx * dx + dy * dy < r * r) return true;
      }
    return false;
  };
  auto at = [](const StrokeSample& s) { return Point{s.x, s.y}; };
  if (reversed) std::reverse(stem.begin(), stem.end());
  std::size_t keep = stem.size();
  while (keep > 1 && in_bar(at(stem[keep - 1]), 1.0)) --keep;
  std::optional<StrokeSample> clear;
  if (keep >= 2 && keep < stem.size()) {
    // The bar's edge between the last sample outside and the first inside, by bisection.
    const StrokeSample out = stem[keep - 1], in = stem[keep];
    auto entry = [&](const StrokeSample& a, const StrokeSample& b, double grow) {
      double lo = 0, hi = 1;
      for (int k = 0; k < 30; ++k) {
        const double mid = 0.5 * (lo + hi);
        (in_bar(at(a) + (at(b) - at(a)) * mid, grow) ? hi : lo) = mid;
      }
      const Point p = at(a) + (at(b) - at(a)) * lo;
      return StrokeSample{p.x, p.y, a.half_width + (b.half_width - a.half_width) * lo, b.weight,
                          b.node};
    };
    stem.resize(keep);
    stem.push_back(entry(out, in, 1.0));
    for (std::size_t i = keep; i-- > 0 && !clear;)
      if (!in_bar(at(stem[i]), 1.01)) clear = entry(stem[i], stem[i + 1], 1.01);
  }
  if (reversed) std::reverse(stem.begin(), stem.end());
  return clear;
}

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

// Drops an arm's samples between the junction and its end sample. An arm whose end sample an
// earlier reading already took (a short branch between two junctions) loses only the junction's
// own sample. The index of the arm's end in the trimmed list, or none.
std::optional<std::size_t> trim_arm(Samples& s, const detail::ArmEnd& e) {
  if (const auto at = detail::trim_to_arm_end(s, e)) return at;
  if (s.size() < 3 || e.path.empty() || s.front().node == s.back().node) return std::nullopt;
  if (s.front().node == e.path.front()) {
    s.erase(s.begin());
    return 0;
  }
  if (s.back().node == e.path.front()) {
    s.pop_back();
    return s.size() - 1;
  }
  return std::nullopt;
}

// Samples of two arms' branches trimmed to their end samples and joined by the samples that
// `between` makes from those two ends (ordered from a's towards b's); the last joining sample
// goes to both branches with the junction's node id, so the stroke builder joins them through
// it once. None when an arm does not run from the junction.
template <typename Between>
std::optional<Edits> join_arms(const StrokeGraph& graph, const detail::ArmEnd& a,
                               const detail::ArmEnd& b, Between between) {
  const auto ia_it = graph.vertices.find(a.branch), ib_it = graph.vertices.find(b.branch);
  if (ia_it == graph.vertices.end() || ib_it == graph.vertices.end() || a.branch == b.branch)
    return std::nullopt;
  Samples sa = ia_it->second, sb = ib_it->second;
  const auto ia = trim_arm(sa, a), ib = trim_arm(sb, b);
  if (!ia || !ib) return std::nullopt;
  Samples join = between(sa[*ia], sb[*ib]);
  if (join.empty()) return std::nullopt;
  const StrokeSample last = join.back();
  join.pop_back();
  if (*ia == 0) {
    std::reverse(join.begin(), join.end());
    sa.insert(sa.begin(), join.begin(), join.end());
    sa.insert(sa.begin(), last);
  } else {
    sa.insert(sa.end(), join.begin(), join.end());
    sa.push_back(last);
  }
  sb.insert(*ib == 0 ? sb.begin() : sb.end(), last);
  // A short arm, lying within the junction's disc up to its far end (a branch on to the next
  // junction), is bridged straight rather than kept with the skeleton's bends.
  if (a.node == a.path.back()) straighten_samples(sa);
  if (b.node == b.path.back()) straighten_samples(sb);
  Edits out;
  out[a.branch] = std::move(sa);
  out[b.branch] = std::move(sb);
  return out;
}

// An elbow turns on its constructed corner, which replaces the samples between the arm ends and
// takes the junction's radius as its half width.
std::optional<Edits> elbow_edits(const StrokeGraph& graph, const core::StrokeSkeleton& sk,
                                 const detail::ArmEnd& a, const detail::ArmEnd& b,
                                 const core::SkeletonNode& junction, std::size_t node,
                                 double step) {
  const auto [seg_a, tan_a] = arm_lines(sk, a, step);
  const auto [seg_b, tan_b] = arm_lines(sk, b, step);
  const auto corner = elbow_corner(a.point, seg_a, tan_a, b.point, seg_b, tan_b);
  if (!corner) return std::nullopt;
  return join_arms(graph, a, b, [&](const StrokeSample&, const StrokeSample&) {
    return Samples{{corner->x, corner->y, junction.r, 1.0, node}};
  });
}

// The stroke a bar or a fork makes of two arms is recomputed along them: a straight run of
// samples, about a step apart, from one arm's end sample to the other's, widths interpolated,
// in place of the skeleton's dip towards the arm that ends there.
std::optional<Edits> straight_join(const StrokeGraph& graph, const detail::ArmEnd& a,
                                   const detail::ArmEnd& b, std::size_t node, double step) {
  return join_arms(graph, a, b, [&](const StrokeSample& from, const StrokeSample& to) {
    const Point p{from.x, from.y}, q{to.x, to.y};
    const std::size_t n =
        std::size_t(std::clamp(std::ceil(core::distance(p, q) / std::max(step, 1e-9)), 2.0, 256.0));
    Samples between;
    for (std::size_t k = 1; k < n; ++k) {
      const double t = double(k) / double(n);
      const Point x = p + (q - p) * t;
      between.push_back(
          {x.x, x.y, from.half_width + (to.half_width - from.half_width) * t, 1.0, node});
    }
    return between;
  });
}

// Share of the hypothesis' own discs that the junction's branches covered before any reading.
double coverage(const DiscRaster& frame, const DiscRaster& before, const StrokeGraph& graph,
                const std::vector<std::size_t>& branches, const Edits& edits) {
  DiscRaster own(frame.x0, frame.y0, frame.scale, frame.width, frame.height);
  for (std::size_t b : branches) {
    const auto e = edits.find(b);
    const Samples* s = nullptr;
    if (e != edits.end())
      s = &e->second;
    else if (const auto v = graph.vertices.find(b); v != graph.vertices.end())
      s = &v->second;
    if (s)
      for (const auto& x : *s) own.paint(x.x, x.y, x.half_width);
  }
  const std::size_t total = own.count();
  return total ? double(own.count_and(before)) / double(total) : 1.0;
}

// Wedge (region) of a junction holding a point, by angle round the junction.
std::optional<std::size_t> wedge_of(const Visibility& v, Point p) {
  double th = std::atan2(p.y - v.centre.y, p.x - v.centre.x);
  if (th < 0) th += 2 * std::numbers::pi;
  for (std::size_t k = 0; k < v.intervals.size(); ++k)
    if (angle_in_interval(th, v.intervals[k].first, v.intervals[k].second)) return k;
  return std::nullopt;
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

  // The coverage frame of every reading: all samples, 5 units of margin, 256 pixels a side.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto& [b, samples] : graph.vertices)
    for (const auto& s : samples)
      x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
  x0 -= 5, y0 -= 5, x1 += 5, y1 += 5;
  const double frame_scale = 255.0 / std::max(std::max(x1 - x0, y1 - y0), 1e-9);
  const DiscRaster frame(std::isfinite(x0) ? x0 : 0, std::isfinite(y0) ? y0 : 0,
                         std::isfinite(frame_scale) ? frame_scale : 1, 256, 256);

  std::set<std::size_t> split_nodes;
  for (const Split& s : splits.taken)
    if (s.junction) split_nodes.insert(*s.junction);

  // Each notch belongs to the junction whose disc it lies nearest.
  std::map<std::size_t, std::size_t> notch_junction;
  for (std::size_t f = 0; f < features.size(); ++f) {
    if (features[f].sign >= 0) continue;
    double best = INFINITY;
    for (const auto& [node, arms] : as.junction_arms) {
      if (arms.size() < 3) continue;
      const auto& n = sk.nodes.at(node);
      const double d = core::distance(features[f].point, n.centre) - n.r;
      if (d < best) best = d, notch_junction[f] = node;
    }
  }

  struct Pending {
    std::size_t node;
    std::vector<detail::ArmEnd> ends;
    std::vector<double> detours;
    std::vector<double> arm_best;                       // per end: its best notch's arm score
    std::vector<std::pair<std::size_t, double>> notches;  // concave features, arm scores
    std::vector<std::optional<std::size_t>> notch_wedge;
    double priority = 0;
  };
  std::vector<Pending> pending;
  for (const auto& [node, arms] : as.junction_arms) {
    if (done.count(node)) continue;
    auto ends = detail::junction_arm_ends(sk, as, node);
    std::erase_if(ends, [&](const detail::ArmEnd& e) { return !graph.vertices.count(e.branch); });
    if (ends.size() < 3) continue;
    const core::SkeletonNode& jn = sk.nodes.at(node);
    Pending p{node, std::move(ends), {}, {}, {}, {}, 0};
    for (const auto& e : p.ends) p.detours.push_back(detour_ratio(sk, rings, node, e.path.back()));
    // The junction's notches: concave features owning a point its disc touches, and those
    // nearer to its disc than to any other junction's.
    std::set<std::size_t> near;
    for (std::size_t t : jn.touch)
      if (const auto o = as.point_owner.find(t); o != as.point_owner.end()) near.insert(o->second);
    for (const auto& [f, n] : notch_junction)
      if (n == node) near.insert(f);
    const Visibility* vis = nullptr;
    if (const auto v = as.visibility.find(node); v != as.visibility.end()) vis = &v->second;
    p.arm_best.assign(p.ends.size(), 0.0);
    std::vector<bool> scored(p.ends.size(), false);
    for (std::size_t f : near) {
      if (features[f].sign >= 0) continue;
      const double a = arm_score(features[f], jn.centre, jn.r, step);
      p.notches.push_back({f, a});
      std::optional<std::size_t> wedge = vis ? wedge_of(*vis, features[f].point) : std::nullopt;
      p.notch_wedge.push_back(wedge);
      if (!wedge || !vis || vis->arm_branches.empty()) continue;
      // A notch in wedge w (between arms w and w + 1) is scored for arm w - 1, as `arm_of`
      // counts: at a three-way junction the arm across from it.
      const std::size_t nw = vis->arm_branches.size();
      const std::size_t slot = (*wedge + nw - 1) % nw;
      for (std::size_t e = 0; e < p.ends.size(); ++e)
        if (p.ends[e].branch == vis->arm_branches[slot] && (!scored[e] || a > p.arm_best[e]))
          p.arm_best[e] = a, scored[e] = true;
    }
    double m = INFINITY;
    for (double d : p.detours)
      if (!std::isnan(d)) m = std::min(m, d);
    if (!std::isfinite(m)) m = 0;
    if (split_nodes.count(node)) {
      double c = 0;
      for (std::size_t i = 0; i < p.ends.size(); ++i)
        for (std::size_t k = i + 1; k < p.ends.size(); ++k) {
          const double v = continuation_score(p.ends[i].point, p.ends[i].direction,
                                              p.ends[k].point, p.ends[k].direction, sigma);
          if (!std::isnan(v)) c = std::max(c, v);
        }
      p.priority = 100000 + m * c;
    } else {
      double a = 0;
      for (const auto& [f, v] : p.notches)
        if (!std::isnan(v)) a = std::max(a, v);
      p.priority = 1000 + m * a;
    }
    pending.push_back(std::move(p));
  }

  struct Hypothesis {
    std::string kind;
    std::size_t a = 0, b = 0;  // linked arm positions (unused for "null")
    Edits edits;
    HypothesisScore score;
  };
  std::vector<double> keys;
  for (const auto& p : pending) keys.push_back(p.priority);
  for (std::size_t idx : stable_order_by(keys, true)) {
    const Pending& p = pending[idx];
    const auto& ends = p.ends;
    // An earlier reading may have changed or dropped a branch of this junction.
    bool intact = true;
    for (const auto& e : ends) intact = intact && graph.vertices.count(e.branch);
    if (!intact) continue;
    const core::SkeletonNode& jn = sk.nodes.at(p.node);
    std::vector<std::size_t> branches;
    std::vector<Samples> arm_samples;
    DiscRaster before(frame.x0, frame.y0, frame.scale, frame.width, frame.height);
    for (const auto& e : ends) {
      branches.push_back(e.branch);
      arm_samples.push_back(graph.vertices.at(e.branch));
      for (const auto& s : arm_samples.back()) before.paint(s.x, s.y, s.half_width);
    }
    const auto priors = junction_priors(arm_samples);
    // The "T" notch: the junction's notch with the best arm score.
    std::optional<std::size_t> notch;
    for (std::size_t k = 0; k < p.notches.size(); ++k)
      if (!notch || p.notches[k].second > p.notches[*notch].second) notch = k;

    std::vector<Hypothesis> hyps;
    for (std::size_t i = 0; i < ends.size(); ++i)
      for (std::size_t k = i + 1; k < ends.size(); ++k) {
        // The arms left over decide the reading: short spurs make a corner, otherwise a straight
        // pair is a bar with a stem against it and a bent pair a fork.
        bool spur_rest = true;
        std::vector<std::size_t> rest;
        for (std::size_t o = 0; o < ends.size(); ++o) {
          if (o == i || o == k) continue;
          rest.push_back(o);
          // A short arm into a corner, not a short branch on to another junction.
          const std::size_t far = ends[o].path.back();
          const bool leaf = far != p.node && degree(far) <= 1 &&
                            (as.branches[ends[o].branch].size() <= 2 ||
                             detail::polyline_length(detail::node_points(sk, ends[o].path)) <
                                 2 * jn.r);
          spur_rest = spur_rest && leaf;
        }
        Hypothesis h;
        h.a = i, h.b = k;
        std::optional<Edits> edits;
        if (spur_rest) edits = elbow_edits(graph, sk, ends[i], ends[k], jn, p.node, step);
        if (edits) {
          h.kind = "elbow";
        } else if (core::dot(ends[i].direction, ends[k].direction) < -0.5 &&
                   t_reading_allowed(p.detours) && notch && rest.size() == 1 &&
                   p.notch_wedge[*notch]) {
          // A bar with its stem: the notch lies beside the stem, whose path runs far round the
          // outline, opens towards it, and is a real corner for the junction's disc.
          const OutlineFeature& nf = features[p.notches[*notch].first];
          const std::size_t stem = rest.front();
          const Visibility& vis = as.visibility.at(p.node);
          const std::size_t w = *p.notch_wedge[*notch], nw = vis.arm_branches.size();
          const bool beside = vis.arm_branches[w] == ends[stem].branch ||
                              vis.arm_branches[(w + 1) % nw] == ends[stem].branch;
          const Point o = opening_direction(nf);
          const Point bar = ends[i].direction;
          const bool towards =
              core::cross(bar, o) * core::cross(bar, ends[stem].direction) >= 0;
          double open_angle = 0;
          if (nf.tangents) open_angle = std::abs(signed_angle(nf.tangents->a_dir, nf.tangents->b_dir));
          // A corner sharp for the junction's disc: the more the outline turns there, the
          // smaller its radius must be (a notch on a straight outline is no corner).
          const bool corner = nf.radius < 0.5 * jn.r * std::cos(0.5 * open_angle);
          h.kind = beside && p.detours[stem] >= 2.7 && towards && corner ? "T" : "Y";
        } else {
          h.kind = "Y";
        }
        // Both ends of one loop (a bowl closing through the junction) already run on as one
        // branch.
        if (h.kind != "elbow")
          edits = ends[i].branch == ends[k].branch
                      ? Edits{}
                      : straight_join(graph, ends[i], ends[k], p.node, step);
        if (!edits) continue;  // no reading can be built from this pair
        h.edits = std::move(*edits);
        h.score.kind = h.kind;
        h.score.coverage =
            coverage(frame, before, graph, {ends[i].branch, ends[k].branch}, h.edits);
        h.score.prior_t = priors[0], h.score.prior_other = priors[1];
        h.score.arm = std::exp(0.5 * (std::log(std::max(p.arm_best[i], 1e-12)) +
                                      std::log(std::max(p.arm_best[k], 1e-12))));
        h.score.continuation = continuation_score(ends[i].point, ends[i].direction, ends[k].point,
                                                  ends[k].direction, sigma);
        hyps.push_back(std::move(h));
      }
    Hypothesis none;
    none.kind = "null";
    none.score = {"null", 1.0, priors[0], priors[1], 0.0, 1.0};
    hyps.push_back(std::move(none));
    std::vector<HypothesisScore> scores;
    for (const auto& h : hyps) scores.push_back(h.score);
    const Hypothesis& h = hyps[choose_hypothesis(scores)];

    StrokeJunction j;
    j.kind = h.kind;
    j.node = p.node;
    j.nodes = {p.node};
    j.centre = jn.centre;
    for (std::size_t k = 0; k < ends.size() && k < 4; ++k) {
      j.arms[k] = detail::to_junction_arm(ends[k]);
      j.branches.push_back(ends[k].branch);
    }
    for (const auto& [f, a] : p.notches) j.features.push_back(f);
    if (h.kind == "null") {
      j.weights = null_weights({ends.size() > 0 ? p.arm_best[0] : 0.0,
                                ends.size() > 1 ? p.arm_best[1] : 0.0,
                                ends.size() > 2 ? p.arm_best[2] : 0.0});
    } else {
      for (auto& [b, samples] : h.edits) graph.vertices[b] = std::move(samples);
      if (ends[h.a].branch != ends[h.b].branch) graph.link(ends[h.a].branch, ends[h.b].branch);
      // A stem ends against its bar, at the bar's edge: carrying the junction's disc, it would
      // take the bar's middle as its own and be sewn over it. The area cut moves with it.
      if (h.kind == "T")
        for (std::size_t o = 0; o < ends.size(); ++o) {
          if (o == h.a || o == h.b || h.edits.count(ends[o].branch)) continue;
          const auto v = graph.vertices.find(ends[o].branch);
          if (v == graph.vertices.end()) continue;
          const auto clear = end_stem_at_bar(
              v->second, {graph.vertices.at(ends[h.a].branch), graph.vertices.at(ends[h.b].branch)},
              p.node);
          if (clear && o < j.arms.size() && j.arms[o]) j.arms[o]->end = *clear;
        }
      // The stroke running on through a bar or a fork is smoothed where it passes the arms
      // that end there.
      if (h.kind == "T" || h.kind == "Y") {
        SmoothingPlace place{jn.centre, {ends[h.a].branch, ends[h.b].branch}, {}};
        for (std::size_t o = 0; o < ends.size(); ++o)
          if (o != h.a && o != h.b) place.references.push_back(ends[o].branch);
        graph.smoothing.push_back(std::move(place));
      }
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
      if (s.node != end.node) continue;  // a reading moved this end
      s.half_width = std::min(s.half_width, core::distance({s.x, s.y}, mean));
      StrokeJunction j;
      j.kind = "blunt";
      j.node = end.node;
      j.nodes = {end.node};
      j.branches = {b};
      j.features = {*end.tip_feature};
      graph.junctions.push_back(std::move(j));
    }
}

}  // namespace fennorbeck::lettering
