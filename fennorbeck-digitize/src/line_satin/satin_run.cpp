/*
 * Turns one centre line with widths into satin columns whose left and right rails hold one point
 * per centre point. Candidates wait on a last-in, first-out work list. A popped candidate gets
 * extra points where its rails leave the region, then its rails are pulled inside and crossing
 * rungs are untangled. Checks for width, rail crossings and length follow. A candidate that fails
 * one is cut or shortened and goes back on the list, is counted as failed, or is dropped when too
 * short. Centre, widths and rails share indices throughout, so a step that adds or removes a point
 * must treat them alike.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "fennorbeck/digitize/line_satin.hpp"

namespace fennorbeck::digitize {

namespace {

// Bounds the work of one satin_run call, since cuts keep feeding the list. Past it, each candidate
// still waiting with enough points counts as one failure.
constexpr std::size_t kMaxCandidates = 64;
// A round halves a failing gap, so three rounds take a 4 mm gap down to 0.5 mm.
constexpr int kRefineRounds = 3;
constexpr double kRefineGapMm = 0.5;
// Twelve halvings place a pulled-in rail point to within 1/4096 of its offset from the centre.
constexpr int kPullSteps = 12;
constexpr std::size_t kLoopReach = 12;
constexpr double kWideSlackMm = 0.01;
// Cosine of the turn: corners sharper than about 45 degrees qualify.
constexpr double kSplitCos = 0.7;
constexpr double kNarrowMm = 1.1;
constexpr double kThinStepMm = 0.55;

// Divides by the length of d, so callers must pass a non-zero vector. Example: (1, 0) gives (0,
// 1).
Point left_normal(Point d) {
  const double l = core::length(d);
  return {-d.y / l, d.x / l};
}

// Cuts a candidate at point k: an open one into [0..k] and [k..], a closed one into one open
// candidate from k round to k. The parts go on the work list, the first part on top.
void split_at(const SatinCandidate& c, std::size_t k, std::vector<SatinCandidate>& work) {
  const std::size_t n = c.center.size();
  if (c.closed) {
    SatinCandidate open;
    // The count runs to n inclusive, so point k stands at both ends. Four points cut at 1 give 1,
    // 2, 3, 0, 1.
    for (std::size_t s = 0; s <= n; ++s) {
      open.center.push_back(c.center[(k + s) % n]);
      open.widths.push_back(c.widths[(k + s) % n]);
    }
    work.push_back(std::move(open));
    return;
  }
  // Both parts keep point k, so their columns meet there. For an open line k must be an interior
  // point: at an end, one part would be the whole candidate again and no progress would be made.
  SatinCandidate a, b;
  a.center.assign(c.center.begin(), c.center.begin() + static_cast<long>(k) + 1);
  a.widths.assign(c.widths.begin(), c.widths.begin() + static_cast<long>(k) + 1);
  b.center.assign(c.center.begin() + static_cast<long>(k), c.center.end());
  b.widths.assign(c.widths.begin() + static_cast<long>(k), c.widths.end());
  work.push_back(std::move(b));
  work.push_back(std::move(a));
}

// Cosine of the direction change at point k: 1 for straight on, 0 for a right angle, -1 for a
// reversal. Indices wrap, so on an open line k must be interior.
double turn_cos(const PointList& p, std::size_t k, bool closed) {
  const std::size_t n = p.size();
  const Point a = p[(k + n - 1) % n], b = p[k], c = p[(k + 1) % n];
  const Point u = b - a, v = c - b;
  const double lu = core::length(u), lv = core::length(v);
  // A segment without length has no direction, so the point reads as straight.
  if (lu < 1e-12 || lv < 1e-12) return 1;
  return core::dot(u, v) / (lu * lv);
}

// The sharpest turn among the interior points (all points of a closed line), or only those
// from rung i to rung j; none when no turn is below `limit`.
std::optional<std::size_t> sharpest_corner(const SatinCandidate& c, double limit,
                                           std::optional<std::pair<std::size_t, std::size_t>> span) {
  const std::size_t n = c.center.size();
  std::optional<std::size_t> best;
  // A smaller cosine is a sharper turn. With an infinite limit even a straight point qualifies,
  // and ties keep the first one found.
  double best_cos = limit;
  const auto consider = [&](std::size_t k) {
    if (!c.closed && (k == 0 || k + 1 >= n)) return;
    const double v = turn_cos(c.center, k, c.closed);
    if (v < best_cos) best_cos = v, best = k;
  };
  if (span) {
    auto [i, j] = *span;
    // The walk includes both i and j and wraps, so on a closed line j may lie before i.
    for (std::size_t k = i;; k = (k + 1) % n) {
      consider(k);
      if (k == j) break;
    }
  } else {
    for (std::size_t k = 0; k < n; ++k) consider(k);
  }
  return best;
}

bool rails_cross(const SatinRails& r, bool closed) {
  if (closed)
    return ring_self_crosses(r.left) || ring_self_crosses(r.right) ||
           polylines_cross(r.left, true, r.right, true);
  // Left rail forwards plus right rail backwards makes one ring, so a single test finds a rail
  // crossing itself, the rails crossing each other, and crossings with the end rungs.
  PointList ring = r.left;
  ring.insert(ring.end(), r.right.rbegin(), r.right.rend());
  return ring_self_crosses(ring);
}

// Replaces the points inside small loops of a rail by the loop's crossing point.
void cut_rail_loops(PointList& rail, bool closed) {
  const std::size_t n = rail.size();
  if (n < 4) return;
  const std::size_t edges = closed ? n : n - 1;
  // On a closed rail the reach stops short of half the ring, so the shorter side counts as the
  // loop: 9 points give a reach of 4.
  const std::size_t reach = std::min(kLoopReach, closed ? (n - 1) / 2 : n - 2);
  for (std::size_t i = 0; i < edges; ++i)
    for (std::size_t s = 2; s <= reach; ++s) {
      const std::size_t j = i + s;
      if (!closed && j >= edges) break;
      const Point a = rail[i], b = rail[(i + 1) % n];
      const Point c = rail[j % n], d = rail[(j + 1) % n];
      if (!segments_cross(a, b, c, d)) continue;
      const double den = core::cross(b - a, d - c);
      // Solves for the crossing along a-b. With a (0,0), b (2,2), c (2,0), d (0,2) the factor is
      // 4/8 and x is (1,1).
      const Point x = a + (b - a) * (core::cross(c - a, d - c) / den);
      // The loop's points collapse onto x instead of being erased, because rail[k] must stay
      // paired with the other rail and the centre.
      for (std::size_t k = i + 1; k <= j; ++k) rail[k % n] = x;
    }
}

bool ok_point(const OutlineIndex& index, Point p) { return index.inside_or_near(p); }

}  // namespace

// Moves each centre point half its width to both sides along the averaged normal of its two
// segments. Both rails come out as long as the centre line.
SatinRails satin_rails(const PointList& center, const std::vector<double>& widths, bool closed) {
  const std::size_t n = center.size();
  SatinRails r;
  r.left.resize(n), r.right.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::optional<Point> in, out;
    if (k > 0 || (closed && n > 1)) in = center[k] - center[(k + n - 1) % n];
    if (k + 1 < n || (closed && n > 1)) out = center[(k + 1) % n] - center[k];
    // Zero-length segments borrow the direction of the other side. With neither side usable the
    // normal stays (0, 1).
    if (in && core::length(*in) < 1e-12) in.reset();
    if (out && core::length(*out) < 1e-12) out.reset();
    if (!in) in = out;
    if (!out) out = in;
    Point normal{0, 1};
    double factor = 1;
    if (in) {
      const Point n1 = left_normal(*in), n2 = left_normal(*out);
      const Point sum = n1 + n2;
      // On an exact reversal the two normals cancel out, so the incoming one is used.
      if (core::length(sum) < 1e-9) {
        normal = n1;
      } else {
        normal = sum / core::length(sum);
        // Mitre factor that keeps the rail half a width from both segments. A 90 degree turn gives
        // 1.41; from 120 degrees on the cap of 2 stops spikes.
        factor = std::min(1 / std::max(core::dot(n1, normal), 1e-9), 2.0);
      }
    }
    const double w = k < widths.size() ? widths[k] : 0.2;
    const double offset = std::max(w, 0.4) / 2 * factor;
    r.left[k] = center[k] + normal * offset;
    r.right[k] = center[k] - normal * offset;
  }
  return r;
}

SatinRunResult satin_run(const SatinCandidate& candidate, double satin_max_mm,
                         const OutlineIndex& index) {
  SatinRunResult result;
  std::vector<SatinCandidate> work{candidate};
  // Pads or trims the widths to the number of points, since the steps below index both by the same
  // k.
  work.back().widths.resize(work.back().center.size(), 0.2);
  std::size_t worked = 0;
  while (!work.empty()) {
    SatinCandidate c = std::move(work.back());
    work.pop_back();
    if (c.center.size() < 2 || (c.closed && c.center.size() == 2)) continue;
    if (worked >= kMaxCandidates) {
      ++result.failed;
      continue;
    }
    ++worked;

    // Refinement: midpoints where a rail segment leaves the region.
    SatinRails rails;
    for (int round = 0; round < kRefineRounds; ++round) {
      rails = satin_rails(c.center, c.widths, c.closed);
      const std::size_t n = c.center.size();
      std::vector<std::size_t> at;
      const std::size_t last = c.closed ? n : n - 1;
      for (std::size_t i = 0; i < last; ++i) {
        const std::size_t j = (i + 1) % n;
        if (core::distance(c.center[i], c.center[j]) > kRefineGapMm &&
            (!index.segment_ok(rails.left[i], rails.left[j]) ||
             !index.segment_ok(rails.right[i], rails.right[j])))
          at.push_back(i);
      }
      if (at.empty()) break;
      // Inserting from the back keeps the smaller indices in the list valid.
      for (auto it = at.rbegin(); it != at.rend(); ++it) {
        const std::size_t i = *it, j = (i + 1) % n;
        const Point mid = (c.center[i] + c.center[j]) / 2;
        const double w = (c.widths[i] + c.widths[j]) / 2;
        c.center.insert(c.center.begin() + static_cast<long>(i) + 1, mid);
        c.widths.insert(c.widths.begin() + static_cast<long>(i) + 1, w);
      }
    }
    // The last round may have added points after its rails were built, so they are built again.
    rails = satin_rails(c.center, c.widths, c.closed);
    const std::size_t n = c.center.size();

    // Pull-in of rail points that left the region while their centre point did not.
    for (PointList* rail : {&rails.left, &rails.right})
      for (std::size_t k = 0; k < n; ++k) {
        if (ok_point(index, (*rail)[k]) || !ok_point(index, c.center[k])) continue;
        // Bisection between centre (lo) and rail point (hi). The result uses lo, which is the
        // centre itself or a position that passed the test.
        double lo = 0, hi = 1;
        const Point from = c.center[k], span = (*rail)[k] - c.center[k];
        for (int s = 0; s < kPullSteps; ++s) {
          const double mid = (lo + hi) / 2;
          (ok_point(index, from + span * mid) ? lo : hi) = mid;
        }
        (*rail)[k] = from + span * lo;
      }

    // Untangling of folded rungs.
    bool failed = false, resplit = false;
    const std::size_t limit = 4 * n + 3;
    for (std::size_t rep = 0;; ++rep) {
      cut_rail_loops(rails.left, c.closed);
      cut_rail_loops(rails.right, c.closed);
      std::size_t i = 0, j = 0;
      if (!find_crossing_rungs(rails.left, rails.right, c.closed, i, j)) break;
      const Point a = rails.left[i], b = rails.right[i], p = rails.left[j], q = rails.right[j];
      const double den = core::cross(b - a, q - p);
      // Near-parallel rungs have no usable crossing point, and moved points can cause new
      // crossings, hence the round limit. Both cases cut the candidate at its sharpest point
      // between the two rungs.
      if (std::abs(den) < 1e-15 || rep + 1 >= limit) {
        if (const auto k = sharpest_corner(c, INFINITY, std::pair{i, j})) {
          split_at(c, *k, work);
          resplit = true;
        } else {
          failed = true;
        }
        break;
      }
      const double t = std::clamp(core::cross(p - a, q - p) / den, 0.0, 1.0);
      const Point x = a + (b - a) * t;
      const double dl = core::distance((rails.left[i] + rails.left[j]) / 2, x);
      const double dr = core::distance((rails.right[i] + rails.right[j]) / 2, x);
      // The rail whose points lie nearer the crossing is the inner side of the bend; its points
      // gather at x and the rungs fan out from there.
      PointList& rail = dr < dl ? rails.right : rails.left;
      for (std::size_t k = i; k != j; k = (k + 1) % n) rail[k] = x;
    }
    if (failed) {
      ++result.failed;
      continue;
    }
    if (resplit) continue;

    // Too wide: cut at the first rung past the limit.
    std::optional<std::size_t> wide;
    for (std::size_t k = 0; k < n && !wide; ++k)
      if (core::distance(rails.left[k], rails.right[k]) > satin_max_mm + kWideSlackMm) wide = k;
    if (wide) {
      const std::size_t k = *wide;
      // Cutting at an end would return the same candidate, so the end point is removed instead. An
      // interior cut puts the wide rung at the end of both parts, where this branch can then trim
      // it.
      if (!c.closed && (k == 0 || k + 1 == n)) {
        const long at = k == 0 ? 0 : static_cast<long>(k);
        c.center.erase(c.center.begin() + at);
        c.widths.erase(c.widths.begin() + at);
        work.push_back(std::move(c));
      } else {
        split_at(c, k, work);
      }
      continue;
    }

    if (rails_cross(rails, c.closed)) {
      if (const auto k = sharpest_corner(c, kSplitCos, std::nullopt))
        split_at(c, *k, work);
      else
        ++result.failed;
      continue;
    }
    // Open stubs are dropped without counting as failures: at a median width of 2 mm, those
    // shorter than 3 mm.
    if (!c.closed && polyline_length(c.center, false) < 1.5 * median_of(c.widths)) continue;

    SatinColumn col{std::move(c.center), std::move(c.widths), std::move(rails.left),
                    std::move(rails.right), c.closed};
    // Narrow columns: fewer rungs, about 0.55 mm apart.
    if (median_of(col.widths) < kNarrowMm) {
      PointList pts;
      std::vector<double> ws;
      for (std::size_t k = 0; k < col.center.size(); ++k) {
        const bool last = k + 1 == col.center.size();
        const bool far = pts.empty() || core::distance(col.center[k], pts.back()) >= kThinStepMm;
        // An open line keeps its last point even when it is close to the previous one. On a loop
        // the last point neighbours the first across the seam, so it is skipped when closer than
        // the step.
        if (pts.empty() || (last && !col.closed) ||
            (far && !(last && col.closed &&
                      core::distance(col.center[k], pts.front()) < kThinStepMm))) {
          pts.push_back(col.center[k]);
          ws.push_back(col.widths[k]);
        }
      }
      if (pts.size() >= 2 && !(col.closed && pts.size() < 3)) {
        SatinRails thin = satin_rails(pts, ws, col.closed);
        std::size_t i = 0, j = 0;
        // Thinning replaces the dense column only if the new rungs do not cross; otherwise the
        // untangled dense column stays.
        if (!find_crossing_rungs(thin.left, thin.right, col.closed, i, j)) {
          col.center = std::move(pts), col.widths = std::move(ws);
          col.left = std::move(thin.left), col.right = std::move(thin.right);
        }
      }
    }
    result.columns.push_back(std::move(col));
  }
  return result;
}

}  // namespace fennorbeck::digitize
