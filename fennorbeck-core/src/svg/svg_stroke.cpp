// Stroke outlines: the area a stroke of given width, join, cap and miter limit covers.
//
// Each flattened contour becomes one ring per side: the offset on the left going forward, the
// offset on the right coming back (joined by the caps of an open contour). At a corner the
// outer side gets the join (mitre, arc or bevel) and the inner side passes through the corner
// vertex itself, or through the meeting point of the two offset edges when that lies on both.
// The ring then equals the sum of one quad per segment and one wedge per join, all turning the
// same way, so the non-zero union of the rings is exactly the stroked area: the overlaps and
// the folds of tight inner corners only count more than once.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/svg_import.hpp"

namespace fennorbeck::core {

namespace {

// Largest gap allowed between an arc and the chords that stand for it, in millimetres.
constexpr double kArcToleranceMm = 0.01;
constexpr int kMaxArcSteps = 64;
// Bounds on one path's outline: its points (round joins on a dense zigzag add many per vertex)
// and the crossings the union may resolve. Past them the outline is left empty rather than
// spending seconds on one path.
constexpr size_t kMaxOutlinePoints = 500'000;
constexpr size_t kMaxOutlineCrossings = 200'000;

enum class Join { Miter, Round, Bevel };
enum class Cap { Butt, Round, Square };

Point left_normal(Point d) {
  const double l = length(d);
  return l > 0 ? Point{-d.y / l, d.x / l} : Point{0, 1};
}

Point rotate(Point v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

int arc_steps(double h, double angle) {
  const double ratio = std::clamp(1 - kArcToleranceMm / h, -1.0, 1.0);
  const double per = 2 * std::acos(ratio);
  const double n = per > 0 ? std::ceil(std::abs(angle) / per) : kMaxArcSteps;
  return std::clamp(int(n), 1, kMaxArcSteps);
}

// Points of the arc of radius h around c from direction `from` turning by `angle`, both ends
// included.
void append_arc(Ring& ring, Point c, Point from, double h, double angle) {
  const int n = arc_steps(h, angle);
  for (int k = 0; k <= n; ++k) ring.push_back(c + rotate(from, angle * k / n) * h);
}

// The outer side of the corner at v, from v + o1·h to v + o2·h.
void append_outer_join(Ring& side, Point v, Point o1, Point o2, double h, Join join,
                       double miter_limit) {
  const double cosang = std::clamp(dot(o1, o2), -1.0, 1.0);
  const double angle = std::acos(cosang);
  // Where the three joins differ by less than the tolerance a bevel stands for all of them.
  if (h * (1 - std::cos(angle / 2)) < kArcToleranceMm / 2 && angle < std::numbers::pi / 2)
    join = Join::Bevel;
  if (join == Join::Round) {
    double turn = std::atan2(cross(o1, o2), dot(o1, o2));
    // A full reversal (only ever on the left side) goes round the tip, ahead of the path.
    if (std::abs(cross(o1, o2)) < 1e-12 && cosang < 0) turn = -std::numbers::pi;
    append_arc(side, v, o1, h, turn);
    return;
  }
  side.push_back(v + o1 * h);
  if (join == Join::Miter) {
    const Point m = o1 + o2;
    const double ml = length(m);
    const double half_cos = std::cos(angle / 2);
    if (ml > 1e-12 && half_cos > 1e-12 && 1 / half_cos <= miter_limit)
      side.push_back(v + m / ml * (h / half_cos));
  }
  side.push_back(v + o2 * h);
}

// The cap at `end` of a contour leaving in direction `dir`, from end + n·h round to end − n·h
// (n the left normal of dir), both ends included.
void append_cap(Ring& ring, Point end, Point dir, double h, Cap cap) {
  const Point n = left_normal(dir);
  const Point d{n.y, -n.x};  // unit dir
  if (cap == Cap::Round) {
    append_arc(ring, end, n, h, -std::numbers::pi);
    return;
  }
  ring.push_back(end + n * h);
  if (cap == Cap::Square) {
    ring.push_back(end + n * h + d * h);
    ring.push_back(end - n * h + d * h);
  }
  ring.push_back(end - n * h);
}

// Adds the ring without its repeated points.
void push_ring(Rings& rings, Ring r) {
  Ring out;
  out.reserve(r.size());
  for (Point q : r)
    if (out.empty() || q != out.back()) out.push_back(q);
  while (out.size() > 1 && out.front() == out.back()) out.pop_back();
  if (out.size() >= 3) rings.push_back(std::move(out));
}

Polyline clean(Polyline p, bool closed) {
  Polyline out;
  out.reserve(p.size());
  for (Point q : p) {
    if (!is_finite(q)) continue;
    if (out.empty() || distance(out.back(), q) > 1e-9) out.push_back(q);
  }
  if (closed && out.size() > 1 && distance(out.front(), out.back()) <= 1e-9) out.pop_back();
  return out;
}

void stroke_contour(Rings& rings, const std::vector<BezierPoint>& points, bool closed, double h,
                    Join join, Cap cap, double miter_limit) {
  if (points.empty()) return;
  size_t points_so_far = 0;
  for (const Ring& r : rings) points_so_far += r.size();
  const Polyline p = clean(flatten_bezier_adaptive(points, closed), closed);
  if (p.empty()) return;
  const size_t n = p.size();
  if (n == 1) {
    // A zero-length subpath shows only its caps, facing along x.
    if (cap == Cap::Butt) return;
    Ring r;
    append_cap(r, p[0], {1, 0}, h, cap);
    append_cap(r, p[0], {-1, 0}, h, cap);
    push_ring(rings, std::move(r));
    return;
  }
  if (closed && n == 2) closed = false;  // there and back: an open line
  const size_t segs = closed ? n : n - 1;
  std::vector<Point> normal(segs);
  std::vector<double> len(segs);
  for (size_t i = 0; i < segs; ++i) {
    normal[i] = left_normal(p[(i + 1) % n] - p[i]);
    len[i] = distance(p[(i + 1) % n], p[i]);
  }
  Ring left, right;  // both forward; the right side is reversed at the end
  // The inner side of a corner: where the two offset edges meet when that lies on both of them
  // (the common case on flattened curves), else through the vertex itself.
  auto inner = [&](Ring& side, Point v, Point i1, Point i2, double l1, double l2) {
    const Point m = i1 + i2;
    const double ml = length(m);
    const double half_cos = ml / 2;  // cos of half the angle between the normals
    if (ml > 1e-9 && half_cos > 1e-9) {
      const double along = h * std::sqrt(std::max(0.0, 1 - half_cos * half_cos)) / half_cos;
      if (along <= std::min(l1, l2)) {
        side.push_back(v + m / ml * (h / half_cos));
        return;
      }
    }
    side.insert(side.end(), {v + i1 * h, v, v + i2 * h});
  };
  auto corner = [&](size_t i, size_t s1, size_t s2) {
    const Point v = p[i], n1 = normal[s1], n2 = normal[s2];
    const double turn = cross(n1, n2);
    if (turn <= 0) {
      // A right turn (or a reversal): the left side is outside.
      append_outer_join(left, v, n1, n2, h, join, miter_limit);
      inner(right, v, -n1, -n2, len[s1], len[s2]);
    } else {
      inner(left, v, n1, n2, len[s1], len[s2]);
      append_outer_join(right, v, -n1, -n2, h, join, miter_limit);
    }
  };
  if (closed) {
    for (size_t i = 0; i < n; ++i) corner(i, (i + n - 1) % n, i);
  } else {
    left.push_back(p[0] + normal[0] * h);
    right.push_back(p[0] - normal[0] * h);
    for (size_t i = 1; i + 1 < n; ++i) corner(i, i - 1, i);
    left.push_back(p[n - 1] + normal[segs - 1] * h);
    right.push_back(p[n - 1] - normal[segs - 1] * h);
  }
  if (points_so_far + left.size() + right.size() > kMaxOutlinePoints)
    throw OverlayTooComplex("stroke too complex");
  std::reverse(right.begin(), right.end());
  if (closed) {
    push_ring(rings, std::move(left));
    push_ring(rings, std::move(right));
    return;
  }
  // Left forward, the end cap, right backward, the start cap.
  Ring ring = std::move(left);
  ring.pop_back();
  append_cap(ring, p[n - 1], p[n - 1] - p[n - 2], h, cap);
  ring.insert(ring.end(), right.begin() + 1, right.end() - 1);
  append_cap(ring, p[0], p[0] - p[1], h, cap);
  push_ring(rings, std::move(ring));
}

std::vector<BezierPoint> corners(const Ring& ring) {
  std::vector<BezierPoint> out;
  out.reserve(ring.size());
  for (Point q : ring) out.push_back({q.x, q.y, std::nullopt, std::nullopt, "corner"});
  while (out.size() > 1 && distance(out.front().anchor(), out.back().anchor()) <= 0.0001)
    out.pop_back();
  return out;
}

}  // namespace

std::vector<StrokeOutlineRegion> outline_stroke_region(const SvgPathResult& result,
                                                       const StrokeSpec& stroke) {
  const double h = stroke.widthMm / 2;
  if (!(h > 0) || !std::isfinite(h)) return {};
  const Join join = stroke.linejoin == "round"   ? Join::Round
                    : stroke.linejoin == "bevel" ? Join::Bevel
                                                 : Join::Miter;
  const Cap cap = stroke.linecap == "round"    ? Cap::Round
                  : stroke.linecap == "square" ? Cap::Square
                                               : Cap::Butt;
  const double limit = std::isfinite(stroke.miterLimit) ? std::max(1.0, stroke.miterLimit) : 4.0;
  std::vector<StrokeOutlineRegion> out;
  try {
    Rings rings;
    stroke_contour(rings, result.points, result.closed, h, join, cap, limit);
    for (const auto& hole : result.holes) stroke_contour(rings, hole, true, h, join, cap, limit);
    if (rings.empty()) return out;
    OverlayOptions opts;
    opts.subject_fill = FillRule::NonZero;
    opts.clip_fill = FillRule::NonZero;
    opts.max_crossings = kMaxOutlineCrossings;
    for (const Polygon& poly : overlay_rings(rings, {}, BoolOp::Union, opts)) {
      StrokeOutlineRegion region;
      region.points = corners(poly.exterior);
      if (region.points.size() < 3) continue;
      for (const Ring& hole : poly.holes) {
        auto pts = corners(hole);
        if (pts.size() >= 3) region.holes.push_back(std::move(pts));
      }
      out.push_back(std::move(region));
    }
  } catch (const OverlayTooComplex&) {
    out.clear();
  } catch (const GeometryError&) {
    out.clear();
  }
  return out;
}

}  // namespace fennorbeck::core
