/*
 * Treats a polyline as a distance axis: a table of running lengths, one entry per vertex, turns an
 * arc position into a point, a direction or a cut-out stretch, and a nearby point is turned back
 * into an arc position. The table must be built from the same points it is passed with. Further
 * helpers lay and join point lists, dropping repeats and capping the size.
 */
#include "running_path_util.hpp"

#include <algorithm>
#include <cstdio>

#include "fennorbeck/stitch/generators/running.hpp"

namespace fennorbeck::stitch::detail {

// The first entry is 0 and the last the whole length. No points give an empty table, so callers
// that read its last entry need at least one point.
std::vector<double> cumulative_lengths(const Polyline& pts) {
  std::vector<double> cum(pts.size(), 0.0);
  for (std::size_t i = 1; i < pts.size(); ++i)
    cum[i] = cum[i - 1] + core::distance(pts[i - 1], pts[i]);
  return cum;
}

Point point_at_arc(const Polyline& pts, const std::vector<double>& cum, double d,
                   std::size_t* seg) {
  // A lone point must leave here, before the size minus 2 below could wrap round.
  if (pts.size() == 1 || d <= 0.0) {
    if (seg) *seg = 0;
    return pts.front();
  }
  if (d >= cum.back()) {
    if (seg) *seg = pts.size() - 2;
    return pts.back();
  }
  // The first entry beyond d ends the segment, so d exactly on a vertex picks the segment that
  // starts there: lengths 0, 10, 30 and d = 10 give segment 1.
  std::size_t i =
      static_cast<std::size_t>(std::upper_bound(cum.begin(), cum.end(), d) - cum.begin());
  i = std::clamp<std::size_t>(i, 1, pts.size() - 1) - 1;
  if (seg) *seg = i;
  double len = cum[i + 1] - cum[i];
  if (len < 1e-10) return pts[i + 1];
  double t = (d - cum[i]) / len;
  return pts[i] + (pts[i + 1] - pts[i]) * t;
}

Point direction_at_arc(const Polyline& pts, const std::vector<double>& cum, double d) {
  std::size_t seg = 0;
  point_at_arc(pts, cum, d, &seg);
  auto unit = [&](std::size_t i) -> std::optional<Point> {
    Point v = pts[i + 1] - pts[i];
    double l = core::length(v);
    if (l < 1e-10) return std::nullopt;
    return v / l;
  };
  // Looks forward first, then back, so a zero-length segment borrows the direction of its nearest
  // usable successor.
  for (std::size_t i = seg; i + 1 < pts.size(); ++i)
    if (auto u = unit(i)) return *u;
  for (std::size_t i = seg; i-- > 0;)
    if (auto u = unit(i)) return *u;
  return {1.0, 0.0};
}

Polyline sub_polyline(const Polyline& pts, const std::vector<double>& cum, double a, double b,
                      const std::set<std::uint32_t>* anchors, std::set<std::uint32_t>* subAnchors) {
  bool rev = b < a;
  double lo = std::min(a, b), hi = std::max(a, b);
  Polyline out{point_at_arc(pts, cum, lo)};
  std::vector<std::uint32_t> mapped;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (cum[i] > lo && cum[i] < hi) {
      if (core::distance(out.back(), pts[i]) > 1e-12 || out.size() == 1) {
        out.push_back(pts[i]);
        if (anchors && anchors->count(static_cast<std::uint32_t>(i)))
          mapped.push_back(static_cast<std::uint32_t>(out.size() - 1));
      }
    }
  }
  out.push_back(point_at_arc(pts, cum, hi));
  if (rev) {
    std::reverse(out.begin(), out.end());
    // Reversal moves index m to size - 1 - m: among four points, anchor 1 becomes 2.
    for (auto& m : mapped) m = static_cast<std::uint32_t>(out.size() - 1 - m);
  }
  if (subAnchors) subAnchors->insert(mapped.begin(), mapped.end());
  return out;
}

double nearest_arc(const Polyline& pts, const std::vector<double>& cum, Point p) {
  double best = 0.0, bestD = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    Point d = pts[i + 1] - pts[i];
    double l2 = core::dot(d, d);
    double t = l2 > 0 ? std::clamp(core::dot(p - pts[i], d) / l2, 0.0, 1.0) : 0.0;
    double dist = core::distance(p, pts[i] + d * t);
    // The strict comparison keeps the earliest arc position on a tie.
    if (dist < bestD) {
      bestD = dist;
      best = cum[i] + t * (cum[i + 1] - cum[i]);
    }
  }
  if (pts.size() == 1) return 0.0;
  return best;
}

Polyline straight_run(Point a, Point b, double step) {
  Polyline out{a};
  double d = core::distance(a, b);
  if (d <= 1e-9) return out;
  step = std::max(step, 1e-3);
  // The remainder goes into the last step: a distance of 25 with step 10 gives n = 3, so points at
  // 10 and 20, then b.
  std::size_t n = static_cast<std::size_t>(std::ceil(d / step));
  check_output_size(n);
  Point u = (b - a) / d;
  for (std::size_t k = 1; k < n; ++k) out.push_back(a + u * (step * static_cast<double>(k)));
  out.push_back(b);
  return out;
}

void append_distinct(Polyline& out, const Polyline& more, double eps) {
  for (Point p : more) push_distinct(out, p, eps);
}

void check_output_size(std::size_t n) {
  if (n > kMaxOutputPoints)
    throw GeneratorError("the stitches would exceed " + std::to_string(kMaxOutputPoints) +
                         " needle points; use a longer stitch length or a shorter line");
}

}  // namespace fennorbeck::stitch::detail
