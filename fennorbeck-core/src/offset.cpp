/*
 * Builds two side rails at a given half width around a centre line, which is either a polyline or
 * a chain of cubic Beziers. Points go to both rails together, rail a along the left normal and
 * rail b opposite, so equal indices belong together. Both kinds of line share one corner routine.
 * Between corners, polylines are filled at roughly unit spacing, while curves are walked in steps
 * chosen by measured deviation. Oversized work ends in a GeometryError.
 */
#include "fennorbeck/core/offset.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "fennorbeck/core/compound_path.hpp"

namespace fennorbeck::core {
namespace {

// Bounds that keep absurd input from allocating or working without limit: a round join never
// gets more steps than this, rails never more points than the second, and the adaptive walk of
// bezier rails never more offset evaluations than the third (about a second natively; a
// curved segment of a real column needs a few thousand).
constexpr int kMaxRoundSteps = 4096;
constexpr double kMaxRailPoints = 4'000'000;
constexpr size_t kMaxOffsetEvaluations = 10'000'000;

// Unit vector a quarter turn counter-clockwise from d: (1, 0) gives (0, 1). Callers must rule out
// a zero length first, as it is the divisor.
Point left_normal(Point d) {
  const double len = length(d);
  return {-d.y / len, d.x / len};
}

Point rotate(Point p, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

void check_half_width(double h) {
  if (!(std::isfinite(h) && h > 0))
    throw GeometryError("half_width_mm must be positive and finite");
}

// An odd trailing value would be dropped silently by the halving, so the entry points check for
// even length first.
std::vector<Point> pairs(const std::vector<double>& flat) {
  std::vector<Point> pts(flat.size() / 2);
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = {flat[2 * i], flat[2 * i + 1]};
  return pts;
}

void append(Polyline& a, Polyline& b, Point p, Point n, double h) {
  a.push_back(p + n * h);
  b.push_back(p - n * h);
}

// One cubic segment in Bernstein form. d1 and d2 are full derivatives in t, with their factors 3
// and 6, because the radius of curvature in offset_at depends on their magnitudes.
struct Cubic {
  Point p0, p1, p2, p3;
  Point at(double t) const {
    const double m = 1 - t;
    return p0 * (m * m * m) + p1 * (3 * m * m * t) + p2 * (3 * m * t * t) + p3 * (t * t * t);
  }
  Point d1(double t) const {
    const double m = 1 - t;
    return (p1 - p0) * (3 * m * m) + (p2 - p1) * (6 * m * t) + (p3 - p2) * (3 * t * t);
  }
  Point d2(double t) const {
    return (p2 - p1 * 2 + p0) * (6 * (1 - t)) + (p3 - p2 * 2 + p1) * (6 * t);
  }
};

struct RailPair {
  Point a, b;
};

// Offset points at parameter t; the inner side of a bend is held inside 0.9 of the radius of
// curvature so that the rail does not loop back on itself.
std::optional<RailPair> offset_at(const Cubic& c, double t, double h) {
  Point d = c.d1(t);
  // The derivative vanishes where a handle sits on its anchor. The direction then comes from the
  // nearer handle, next from the chord; with neither there is no offset at all.
  if (length(d) < 1e-6) {
    d = t < 0.5 ? c.p1 - c.p0 : c.p3 - c.p2;
    if (length(d) < 1e-6) d = c.p3 - c.p0;
    if (length(d) < 1e-6) return std::nullopt;
  }
  const Point n = left_normal(d), p = c.at(t);
  const Point dd = c.d2(t), d1 = c.d1(t);
  const double turn = cross(d1, dd);
  double left = h, right = h;
  // A borrowed direction carries no usable curvature, so both sides then keep the full h.
  if (turn != 0 && length(d1) >= 1e-6) {
    // A positive turn bends left, which makes the left rail the inner one. With h = 5 and a radius
    // of 4 on a left bend, left becomes min(5, 3.6) = 3.6 and right stays 5.
    const double radius = std::pow(length(d1), 3) / std::abs(turn);
    (turn > 0 ? left : right) = std::min(h, 0.9 * radius);
  }
  return RailPair{p + n * left, p - n * right};
}

double point_segment_dist(Point p, Point a, Point b) {
  const Point d = b - a;
  const double len2 = dot(d, d);
  if (len2 < 1e-12) return distance(p, a);
  const double t = std::clamp(dot(p - a, d) / len2, 0.0, 1.0);
  return distance(p, a + d * t);
}

// Largest distance of nine inner offset samples from the straight line joining the span's end
// offsets, over both rails. The count of 11 is those nine plus the two ends; it accumulates across
// the whole path through the reference.
double span_error(const Cubic& c, double t0, double t1, double h, size_t& evaluations) {
  evaluations += 11;
  if (evaluations > kMaxOffsetEvaluations) throw GeometryError("bezier path is too long to offset");
  const auto s = offset_at(c, t0, h), e = offset_at(c, t1, h);
  // Without an offset at either end there is nothing to measure, and 0 makes the caller accept the
  // span.
  if (!s || !e) return 0;
  double worst = 0;
  for (int j = 1; j <= 9; ++j) {
    const auto m = offset_at(c, t0 + (t1 - t0) * j / 10, h);
    if (!m) continue;
    worst = std::max(
        {worst, point_segment_dist(m->a, s->a, e->a), point_segment_dist(m->b, s->b, e->b)});
  }
  return worst;
}

}  // namespace

// Ignores letter case; any other word, the empty one included, means Mitre.
CornerStyle parse_corner_style(std::string_view word) {
  std::string lower(word);
  // tolower is undefined for negative values, hence the cast through unsigned char.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower == "bevel") return CornerStyle::Bevel;
  if (lower == "round") return CornerStyle::Round;
  return CornerStyle::Mitre;
}

// Joins the rails at vertex v between the incoming normal n1 and the outgoing n2, both of unit
// length. Every style adds equally many points to a and b, which keeps the rails paired.
void offset_corner_join(Point v, Point n1, Point n2, double h, CornerStyle style, Polyline& a,
                        Polyline& b) {
  const Point m = n1 + n2;
  const double mlen = length(m);
  auto bevel = [&] {
    append(a, b, v, n1, h);
    append(a, b, v, n2, h);
  };
  // A full reversal (or a non-finite normal) has no middle direction to join along.
  if (!(mlen >= 1e-6) || style == CornerStyle::Bevel) return bevel();
  if (style == CornerStyle::Mitre) {
    const Point mu = m / mlen;
    const double d = dot(n1, mu);
    // d is the cosine of half the turn, and h / d reaches the point where the offset edges meet:
    // 1.414 h at a right angle. Past four times h, a turn of about 151 degrees, the corner is
    // bevelled instead.
    if (std::abs(d) < 1e-6 || 1 / std::abs(d) > 4) return bevel();
    append(a, b, v, mu, h / d);
    return;
  }
  const double theta = std::atan2(cross(n1, n2), dot(n1, n2));
  // Aims at arc steps of at most half a unit: h = 10 over a right angle gives 31.4, so 32 steps
  // and 33 points.
  const double steps = std::ceil(2 * h * std::abs(theta));  // NaN for a NaN width
  // The comparisons come before the cast, so NaN ends up as 2 and huge values as the limit without
  // an invalid conversion.
  const int k =
      steps >= 2 ? (steps <= kMaxRoundSteps ? static_cast<int>(steps) : kMaxRoundSteps) : 2;
  for (int j = 0; j <= k; ++j) append(a, b, v, rotate(n1, theta * j / k), h);
}

// Fewer than two points give empty rails. Open ends get one point per rail along their segment's
// normal, while the other vertices get a join between the normals before and after them, wrapping
// round when closed.
OffsetRails offset_polyline_with_corners(const std::vector<double>& flat_xy, double h, bool closed,
                                         std::string_view corner_style) {
  if (flat_xy.size() % 2) throw GeometryError("polyline must have even length (x, y pairs)");
  check_half_width(h);
  const std::vector<Point> p = pairs(flat_xy);
  const CornerStyle style = parse_corner_style(corner_style);
  OffsetRails r;
  const size_t n = p.size();
  if (n < 2) return r;
  const size_t segs = closed ? n : n - 1;
  std::vector<Point> normal(segs);
  std::vector<double> len(segs);
  double planned = 0;
  for (size_t i = 0; i < segs; ++i) {
    const Point d = p[(i + 1) % n] - p[i];
    len[i] = length(d);
    // A zero-length or non-finite segment inherits the previous normal, so a repeated vertex
    // causes no false corner. If it comes first, it takes (0, 1).
    normal[i] = len[i] < 1e-9 || !std::isfinite(len[i]) ? (i ? normal[i - 1] : Point{0, 1})
                                                        : left_normal(d);
    if (std::isfinite(len[i])) planned += std::ceil(len[i]);
  }
  // Rejects long input before any rail point is made. It also bounds each finite length, so the
  // cast to int in the fill step below stays in range.
  if (planned > kMaxRailPoints) throw GeometryError("polyline is too long to offset");
  for (size_t i = 0; i < n; ++i) {
    if (!closed && i == 0)
      append(r.a, r.b, p[i], normal[0], h);
    else if (!closed && i == n - 1)
      append(r.a, r.b, p[i], normal[segs - 1], h);
    else
      offset_corner_join(p[i], normal[(i + segs - 1) % segs], normal[i], h, style, r.a, r.b);
    // Round joins of a wide offset on a dense zigzag add thousands of points per vertex.
    if (r.a.size() > kMaxRailPoints) throw GeometryError("polyline is too long to offset");
    if (i < segs && len[i] >= 1e-9 && std::isfinite(len[i])) {
      // Inner points alone, as the joins supply the vertices. Length 10.5 gives c = 10, spaced
      // 10.5 / 11 = 0.95; a segment of length 2 or less gets just its midpoint.
      const int c = std::max(1, static_cast<int>(std::ceil(len[i])) - 1);
      const Point d = p[(i + 1) % n] - p[i];
      for (int j = 1; j <= c; ++j) append(r.a, r.b, p[i] + d * (double(j) / (c + 1)), normal[i], h);
    }
  }
  return r;
}

// Expects one outgoing and one incoming handle per anchor, as absolute positions, and does not
// check the list sizes or the width itself. Besides the rails, it records where each corner's
// points lie in them.
BezierRails offset_bezier_rails(const std::vector<Point>& anchors,
                                const std::vector<Point>& handles_out,
                                const std::vector<Point>& handles_in, double h, bool closed,
                                CornerStyle style) {
  BezierRails out;
  const size_t n = anchors.size();
  if (n < 2) return out;
  const size_t segs = closed ? n : n - 1;
  struct Seg {
    Cubic c;
    bool straight;
    Point n_start, n_end;
  };
  // A segment counts as straight when both its handles lie on their own anchors, within 0.001 per
  // axis.
  auto near = [](Point a, Point b) {
    return std::abs(a.x - b.x) <= 0.001 && std::abs(a.y - b.y) <= 0.001;
  };
  auto normal_of = [](Point t) { return length(t) < 1e-6 ? Point{0, 1} : left_normal(t); };
  auto pick = [](Point first, Point second, Point third) {
    if (length(first) >= 1e-6) return first;
    if (length(second) >= 1e-6) return second;
    return third;
  };
  std::vector<Seg> seg(segs);
  for (size_t i = 0; i < segs; ++i) {
    const size_t j = (i + 1) % n;
    Seg& s = seg[i];
    s.c = {anchors[i], handles_out[i], handles_in[j], anchors[j]};
    s.straight = near(s.c.p1, s.c.p0) && near(s.c.p2, s.c.p3);
    const Point chord = s.c.p3 - s.c.p0;
    if (s.straight) {
      s.n_start = s.n_end = normal_of(chord);
    } else {
      // When a handle coincides with its anchor, the tangent there points to the next control
      // point, and failing that along the chord.
      s.n_start = normal_of(pick((s.c.p1 - s.c.p0) * 3, (s.c.p2 - s.c.p0) * 3, chord));
      s.n_end = normal_of(pick((s.c.p3 - s.c.p2) * 3, (s.c.p3 - s.c.p1) * 3, chord));
    }
  }
  Polyline& a = out.rails.a;
  Polyline& b = out.rails.b;
  size_t evaluations = 0;
  for (size_t i = 0; i < n; ++i) {
    if (a.size() > kMaxRailPoints) throw GeometryError("bezier path is too long to offset");
    if (!closed && i == 0) {
      append(a, b, anchors[0], seg[0].n_start, h);
    } else if (!closed && i == n - 1) {
      append(a, b, anchors[i], seg[segs - 1].n_end, h);
    } else {
      const Point n1 = seg[(i + segs - 1) % segs].n_end, n2 = seg[i].n_start;
      CornerRecord rec;
      rec.vertex = anchors[i];
      rec.n_in = n1;
      rec.n_out = n2;
      rec.angle = std::acos(std::clamp(dot(n1, n2), -1.0, 1.0));
      rec.cross = cross(n1, n2);
      // The corner owns the half-open index range from rail_begin to rail_end, valid for both
      // rails since they grow together.
      rec.rail_begin = a.size();
      offset_corner_join(anchors[i], n1, n2, h, style, a, b);
      rec.rail_end = a.size();
      out.corners.push_back(rec);
    }
    // Straight segments need no inner points; the vertices at their ends suffice.
    if (i >= segs || seg[i].straight) continue;
    const Cubic& c = seg[i].c;
    if (!is_finite(c.p0) || !is_finite(c.p1) || !is_finite(c.p2) || !is_finite(c.p3)) continue;
    constexpr double kTol = 0.1;
    double t0 = 0;
    // Each round takes the longest step from t0 that bisection finds within kTol, emits its end
    // and continues from there, until the remainder fits as one span.
    for (int step = 0; step < 4096; ++step) {
      if (span_error(c, t0, 1, h, evaluations) <= kTol) break;
      double lo = t0, hi = 1;
      for (int k = 0; k < 28; ++k) {
        // hi starts at 1, which has just failed the test, and lo at the empty span. 28 halvings
        // close in on the boundary between them.
        const double mid = (lo + hi) / 2;
        (span_error(c, t0, mid, h, evaluations) <= kTol ? lo : hi) = mid;
      }
      double t1 = lo;
      // If even a tiny span fails the tolerance, a fixed step of 0.02 is forced so that the walk
      // still advances.
      if (t1 - t0 < 0.0001) t1 = t0 + 0.02;
      t1 = std::min(t1, 1.0);
      // The end of the segment is left to the next vertex, which adds its own points there.
      if (t1 >= 0.999999) break;
      if (const auto o = offset_at(c, t1, h)) {
        a.push_back(o->a);
        b.push_back(o->b);
      }
      t0 = t1;
    }
  }
  return out;
}

OffsetRails offset_bezier_path_with_corners(const std::vector<double>& anchors,
                                            const std::vector<double>& handles_out,
                                            const std::vector<double>& handles_in,
                                            double half_width_mm, bool closed,
                                            std::string_view corner_style) {
  // The sizes must be checked here, because offset_bezier_rails reads both handle lists with
  // anchor indices.
  if (anchors.size() % 2) throw GeometryError("anchors must have even length (x, y pairs)");
  if (handles_out.size() != anchors.size())
    throw GeometryError("handles_out must match anchors length");
  if (handles_in.size() != anchors.size())
    throw GeometryError("handles_in must match anchors length");
  check_half_width(half_width_mm);
  return offset_bezier_rails(pairs(anchors), pairs(handles_out), pairs(handles_in), half_width_mm,
                             closed, parse_corner_style(corner_style))
      .rails;
}

}  // namespace fennorbeck::core
