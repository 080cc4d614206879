/*
 * Collects drawing commands into closed Bezier contours, then sorts finished contours into filled
 * shapes with their holes. Nodes gather in open_ until close() moves them to done_, and take()
 * hands over the result. The grouping flattens contours to polygons only to measure area and
 * nesting; glyph_hole_rings builds its fill paths from the original curves.
 */
#include "fennorbeck/lettering/glyph_contours.hpp"

#include <algorithm>
#include <cmath>

namespace fennorbeck::lettering {
namespace {

const std::string kCorner = "corner";

bool close_to(core::Point a, core::Point b) {
  return std::abs(a.x - b.x) <= 1e-6 && std::abs(a.y - b.y) <= 1e-6;
}

}  // namespace

// Leaves the outgoing handle alone: the next curve command writes it onto open_.back() before
// pushing its own end point.
void GlyphContourBuilder::push(core::Point p, std::optional<core::Point> handleIn) {
  core::BezierPoint bp;
  bp.x = p.x;
  bp.y = p.y;
  bp.handleIn = handleIn;
  bp.nodeType = kCorner;
  open_.push_back(std::move(bp));
}

void GlyphContourBuilder::move_to(double x, double y) {
  close();
  push(map(x, y), std::nullopt);
}

void GlyphContourBuilder::line_to(double x, double y) {
  // With no open contour the end point becomes the start; the curve commands do the same and drop
  // their control points.
  if (open_.empty()) return move_to(x, y);
  push(map(x, y), std::nullopt);
}

void GlyphContourBuilder::quad_to(double cx, double cy, double x, double y) {
  if (open_.empty()) return move_to(x, y);
  const core::Point p0 = open_.back().anchor(), q = map(cx, cy), p2 = map(x, y);
  // Raises the quadratic to a cubic: each handle lies two thirds of the way from its end to q.
  // Ends (0,0) and (6,0) with q (3,3) give handles (2,2) and (4,2).
  open_.back().handleOut = p0 + (q - p0) * (2.0 / 3.0);
  push(p2, p2 + (q - p2) * (2.0 / 3.0));
}

void GlyphContourBuilder::cubic_to(double c1x, double c1y, double c2x, double c2y, double x,
                                   double y) {
  if (open_.empty()) return move_to(x, y);
  open_.back().handleOut = map(c1x, c1y);
  push(map(x, y), map(c2x, c2y));
}

void GlyphContourBuilder::close() {
  if (open_.empty()) return;
  // An end point repeating the start is dropped, but its incoming handle moves to the first node,
  // or the closing curve would lose its shape.
  if (open_.size() > 1 && close_to(open_.back().anchor(), open_.front().anchor())) {
    if (!open_.front().handleIn) open_.front().handleIn = open_.back().handleIn;
    open_.pop_back();
  }
  done_.push_back(std::move(open_));
  open_.clear();
}

// The last contour stays open afterwards, so a further call can continue it; a later Move or
// take() ends it.
void GlyphContourBuilder::add(std::span<const OutlineCommand> commands) {
  for (const OutlineCommand& c : commands) {
    switch (c.kind) {
      case OutlineCommand::Move:
        move_to(c.p[0][0], c.p[0][1]);
        break;
      case OutlineCommand::Line:
        line_to(c.p[0][0], c.p[0][1]);
        break;
      case OutlineCommand::Quad:
        quad_to(c.p[0][0], c.p[0][1], c.p[1][0], c.p[1][1]);
        break;
      case OutlineCommand::Cubic:
        cubic_to(c.p[0][0], c.p[0][1], c.p[1][0], c.p[1][1], c.p[2][0], c.p[2][1]);
        break;
    }
  }
}

std::vector<BezierContour> GlyphContourBuilder::take() {
  close();
  return std::move(done_);
}

namespace {

constexpr double kFlattenTolerance = 0.05;

// The closed contour as a polygon: straight where a segment has no handles, cubic pieces
// subdivided so the chords stay within the tolerance.
core::Ring flatten(const BezierContour& c) {
  core::Ring ring;
  const std::size_t n = c.size();
  for (std::size_t i = 0; i < n; ++i) {
    const core::BezierPoint& a = c[i];
    const core::BezierPoint& b = c[(i + 1) % n];
    ring.push_back(a.anchor());
    if (!a.handleOut && !b.handleIn) continue;
    const core::Point p0 = a.anchor(), p3 = b.anchor();
    const core::Point p1 = a.handleOut.value_or(p0), p2 = b.handleIn.value_or(p3);
    const double dd = std::max(core::length(p0 - p1 * 2 + p2), core::length(p1 - p2 * 2 + p3));
    // A cubic cut into n chords strays at most 0.75 * dd / n² from them, solved here for n. A dd
    // of 15 gives sqrt(225) = 15 steps; the cap of 64 is reached near 273.
    const int steps =
        std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / kFlattenTolerance))), 1, 64);
    for (int k = 1; k < steps; ++k) {
      const double t = double(k) / steps, u = 1 - t;
      ring.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) +
                     p3 * (t * t * t));
    }
  }
  return ring;
}

bool contains(const core::Ring& ring, core::Point p) {
  bool inside = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const core::Point a = ring[i], b = ring[j];
    // The half-open test on y counts a shared vertex once and skips horizontal edges, so the
    // division never meets a zero height.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

}  // namespace

// Returns indices into `contours`, the outer ring first in each group. Even depth means filled,
// odd means hole: nested areas 100, 60 and 10 have depths 0, 1 and 2, giving groups {100, 60} and
// {10}.
std::vector<std::vector<std::size_t>> glyph_hole_groups(
    const std::vector<BezierContour>& contours) {
  struct RingInfo {
    std::size_t contour;
    core::Ring ring;
    double area;
    core::Point centroid;
    int depth = 0;
  };
  std::vector<RingInfo> rings;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (contours[i].size() < 2) continue;
    RingInfo r{i, flatten(contours[i]), 0.0, {}};
    double twice = 0;
    core::Point sum{};
    for (std::size_t k = 0, n = r.ring.size(); k < n; ++k) {
      twice += core::cross(r.ring[k], r.ring[(k + 1) % n]);
      sum += r.ring[k];
    }
    r.area = std::abs(twice) / 2;
    r.centroid = r.ring.empty() ? core::Point{} : sum / double(r.ring.size());
    rings.push_back(std::move(r));
  }
  for (RingInfo& r : rings)
    for (const RingInfo& o : rings)
      if (&o != &r && o.area > r.area && contains(o.ring, r.centroid)) ++r.depth;

  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> groupOf(rings.size(), SIZE_MAX);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    if (rings[i].depth % 2) continue;
    groupOf[i] = groups.size();
    groups.push_back({rings[i].contour});
  }
  std::vector<std::vector<std::size_t>> orphans;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    if (rings[i].depth % 2 == 0) continue;
    std::size_t best = SIZE_MAX;
    for (std::size_t k = 0; k < rings.size(); ++k) {
      // Only a larger ring can hold a hole: an island inside the hole also contains its
      // centre but is no container of it.
      if (rings[k].depth % 2 || !(rings[k].area > rings[i].area) ||
          !contains(rings[k].ring, rings[i].centroid))
        continue;
      // The smallest qualifying ring is the nearest container, so a hole in an inner island goes
      // to that island and not to the outermost ring.
      if (best == SIZE_MAX || rings[k].area < rings[best].area) best = k;
    }
    // Depth tests only centres, so an odd ring may have no even container; it then becomes a group
    // of its own, appended last to keep groupOf valid.
    if (best == SIZE_MAX)
      orphans.push_back({rings[i].contour});
    else
      groups[groupOf[best]].push_back(rings[i].contour);
  }
  for (auto& o : orphans) groups.push_back(std::move(o));
  return groups;
}

std::vector<FillPath> glyph_hole_rings(const std::vector<BezierContour>& contours) {
  std::vector<FillPath> out;
  for (const auto& group : glyph_hole_groups(contours)) {
    FillPath path;
    path.points = contours[group[0]];
    for (std::size_t k = 1; k < group.size(); ++k) path.holes.push_back(contours[group[k]]);
    out.push_back(std::move(path));
  }
  return out;
}

}  // namespace fennorbeck::lettering
