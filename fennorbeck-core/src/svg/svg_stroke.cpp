// Stroke outlines: the area a stroke of given width, join, cap and miter limit covers, built
// as the union of one quad per flattened segment, one wedge per join and one piece per cap.
// The union (non-zero, every piece counter-clockwise) absorbs the overlaps and the inner-side
// folds that offsetting a tight corner produces.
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
// Bound on the pieces of one outline; each flattened segment adds at most three.
constexpr size_t kMaxPieces = 2'000'000;

enum class Join { Miter, Round, Bevel };
enum class Cap { Butt, Round, Square };

Point left_normal(Point d) {
  const double l = length(d);
  return l > 0 ? Point{-d.y / l, d.x / l} : Point{0, 1};
}

int arc_steps(double h, double angle) {
  const double ratio = std::clamp(1 - kArcToleranceMm / h, -1.0, 1.0);
  const double per = 2 * std::acos(ratio);
  const double n = per > 0 ? std::ceil(std::abs(angle) / per) : kMaxArcSteps;
  return std::clamp(int(n), 1, kMaxArcSteps);
}

Point rotate(Point v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

void push_ccw(Rings& pieces, Ring ring) {
  if (ring.size() < 3) return;
  const double a = ring_signed_area(ring);
  if (!(std::abs(a) > 1e-12)) return;
  if (a < 0) std::reverse(ring.begin(), ring.end());
  pieces.push_back(std::move(ring));
}

// An arc of radius h around c from direction `from` turning by `angle` (radians).
void append_arc(Ring& ring, Point c, Point from, double h, double angle) {
  const int n = arc_steps(h, angle);
  for (int k = 0; k <= n; ++k) ring.push_back(c + rotate(from, angle * k / n) * h);
}

void add_disc(Rings& pieces, Point c, double h) {
  Ring r;
  append_arc(r, c, {1, 0}, h, 2 * std::numbers::pi);
  r.pop_back();
  push_ccw(pieces, std::move(r));
}

void add_join(Rings& pieces, Point v, Point d1, Point d2, double h, Join join, double miter_limit) {
  const Point n1 = left_normal(d1), n2 = left_normal(d2);
  const double turn = cross(d1, d2);
  const double cosang = std::clamp(dot(n1, n2), -1.0, 1.0);
  const double angle = std::acos(cosang);
  if (angle < 1e-9) return;
  // The outer side is right of a left turn and left of a right turn.
  const Point o1 = turn > 0 ? -n1 : n1;
  const Point o2 = turn > 0 ? -n2 : n2;
  // Where the three joins differ by less than the tolerance a bevel stands for all of them.
  if (h * (1 - std::cos(angle / 2)) < kArcToleranceMm / 2 && angle < std::numbers::pi / 2)
    join = Join::Bevel;
  Ring r{v, v + o1 * h};
  if (join == Join::Round) {
    const double signed_angle = std::atan2(cross(o1, o2), dot(o1, o2));
    if (std::abs(turn) < 1e-12 && cosang < 0) {
      // A full reversal: half a disc around the end.
      Ring half{v};
      append_arc(half, v, o1, h, std::numbers::pi);
      push_ccw(pieces, std::move(half));
      return;
    }
    append_arc(r, v, o1, h, signed_angle);
  } else if (join == Join::Miter) {
    const Point m = o1 + o2;
    const double ml = length(m);
    const double half_cos = std::cos(angle / 2);
    if (ml > 1e-12 && half_cos > 1e-12 && 1 / half_cos <= miter_limit)
      r.push_back(v + m / ml * (h / half_cos));
  }
  r.push_back(v + o2 * h);
  push_ccw(pieces, std::move(r));
}

void add_cap(Rings& pieces, Point end, Point dir, double h, Cap cap) {
  if (cap == Cap::Butt) return;
  const double l = length(dir);
  if (!(l > 0)) return;
  const Point d = dir / l;
  const Point n = left_normal(d);
  if (cap == Cap::Square) {
    push_ccw(pieces, {end + n * h, end - n * h, end - n * h + d * h, end + n * h + d * h});
    return;
  }
  Ring r{end - n * h};
  append_arc(r, end, -n, h, std::numbers::pi);
  push_ccw(pieces, std::move(r));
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

void stroke_contour(Rings& pieces, const std::vector<BezierPoint>& points, bool closed, double h,
                    Join join, Cap cap, double miter_limit) {
  if (points.empty()) return;
  const Polyline p = clean(flatten_bezier_adaptive(points, closed), closed);
  if (p.empty()) return;
  if (p.size() == 1) {
    // A zero-length subpath shows only its caps.
    if (cap == Cap::Round) add_disc(pieces, p[0], h);
    else if (cap == Cap::Square)
      push_ccw(pieces, {p[0] + Point{-h, -h}, p[0] + Point{h, -h}, p[0] + Point{h, h},
                        p[0] + Point{-h, h}});
    return;
  }
  const size_t n = p.size();
  const size_t segs = closed ? n : n - 1;
  if (pieces.size() + 3 * segs > kMaxPieces) throw OverlayTooComplex("stroke too complex");
  for (size_t i = 0; i < segs; ++i) {
    const Point a = p[i], b = p[(i + 1) % n];
    const Point nn = left_normal(b - a) * h;
    push_ccw(pieces, {a + nn, a - nn, b - nn, b + nn});
  }
  for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i)
    add_join(pieces, p[i], p[i] - p[(i + n - 1) % n], p[(i + 1) % n] - p[i], h, join, miter_limit);
  if (!closed) {
    add_cap(pieces, p[0], p[0] - p[1], h, cap);
    add_cap(pieces, p[n - 1], p[n - 1] - p[n - 2], h, cap);
  }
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
    Rings pieces;
    stroke_contour(pieces, result.points, result.closed, h, join, cap, limit);
    for (const auto& hole : result.holes) stroke_contour(pieces, hole, true, h, join, cap, limit);
    if (pieces.empty()) return out;
    OverlayOptions opts;
    opts.subject_fill = FillRule::NonZero;
    opts.clip_fill = FillRule::NonZero;
    for (const Polygon& poly : overlay_rings(pieces, {}, BoolOp::Union, opts)) {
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
