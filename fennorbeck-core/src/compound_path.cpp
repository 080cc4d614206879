/*
 * Converts compound paths to straight-edged polygons and polygons back to compound paths. A
 * parametric record is turned into an outline directly; otherwise the Bezier contours are
 * flattened, with a cubic approximated by quadratics along which points are spaced by a
 * curvature-based cost. On the way back a ring becomes a closed contour of corner points with a
 * new random id. Polygon rings repeat their first point while contours do not, so the conversions
 * add or remove that point. The ids draw on a per-thread pool of random bytes that is refilled
 * when used up.
 */
#include "fennorbeck/core/compound_path.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#ifdef __EMSCRIPTEN__
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#else
#include <unistd.h>
#endif

namespace fennorbeck::core {
namespace {

// Parabola-integral flattening: each quadratic is mapped onto y = x², where the arc "cost"
// of keeping a chord within tolerance has a closed-form approximation.
double parabola_integral(double x) {
  // Close to x near zero and to sqrt(2x) for large positive x, so equal steps in the result lie
  // further apart where the parabola is flatter.
  constexpr double d = 0.67;
  return x / (1.0 - d + std::sqrt(std::sqrt(d * d * d * d + 0.25 * x * x)));
}

double parabola_inverse_integral(double x) {
  // Approximates the inverse of parabola_integral: close to x near zero and to x²/2 for large
  // positive x. It is not exact, so quad_params rescales its results to make the ends land on 0
  // and 1.
  constexpr double b = 0.39;
  return x * (1.0 - b + std::sqrt(b * b + 0.25 * x * x));
}

struct Quad {
  Point p0, p1, p2;
  Point eval(double t) const {
    const double mt = 1 - t;
    return p0 * (mt * mt) + p1 * (2 * mt * t) + p2 * (t * t);
  }
};

struct QuadParams {
  double a0 = 0, a2 = 0, u0 = 0, uscale = 0, val = 0;
};

// Finds which stretch x0 to x2 of the parabola the quadratic corresponds to, and its cost val,
// which decides how many points it gets.
QuadParams quad_params(const Quad& q, double sqrt_tol) {
  const Point d01 = q.p1 - q.p0, d12 = q.p2 - q.p1, dd = d01 - d12;
  const double cr = cross(q.p2 - q.p0, dd);
  const double x0 = dot(d01, dd) / cr, x2 = dot(d12, dd) / cr;
  const double scale = std::abs(cr / (length(dd) * (x2 - x0)));
  QuadParams p;
  p.a0 = parabola_integral(x0);
  p.a2 = parabola_integral(x2);
  // A straight quadratic makes cr zero and the divisions infinite or NaN. It then keeps val 0 and
  // gets no interior points, which also keeps flatten_cubic from dividing by that val.
  if (std::isfinite(scale) && std::isfinite(p.a0) && std::isfinite(p.a2)) {
    const double da = std::abs(p.a2 - p.a0), sqrt_scale = std::sqrt(scale);
    if ((x0 < 0) == (x2 < 0)) {
      p.val = da * sqrt_scale;
    } else {
      // The span holds the curvature peak: bound it by the tolerance instead.
      const double xmin = sqrt_tol / sqrt_scale;
      p.val = sqrt_tol * da / parabola_integral(xmin);
    }
    if (!std::isfinite(p.val)) p.val = 0;
  }
  const double u0 = parabola_inverse_integral(p.a0), u2 = parabola_inverse_integral(p.a2);
  p.u0 = u0;
  // Maps the approximate inverse back to the curve parameter so that a0 gives t = 0 and a2 gives t
  // = 1.
  p.uscale = 1.0 / (u2 - u0);
  return p;
}

Point cubic_eval(const std::array<Point, 4>& c, double t) {
  const double mt = 1 - t;
  return c[0] * (mt * mt * mt) + c[1] * (3 * mt * mt * t) + c[2] * (3 * mt * t * t) +
         c[3] * (t * t * t);
}

// Appends the points of a cubic after its start point, ending with its end point.
void flatten_cubic(const std::array<Point, 4>& c, Polyline& out) {
  // A tenth of the tolerance goes to replacing the cubic by quadratics, the rest to replacing
  // those by chords.
  constexpr double kQuadShare = 0.1;
  const double quad_tol = kFlattenToleranceMm * kQuadShare;
  const Point e = c[3] - c[2] * 3 + c[1] * 3 - c[0];
  const double err = dot(e, e);
  // err is a squared length and the error falls with the cube of the piece count, hence the sixth
  // root. A ratio of 100 gives about 2.15, so 3 pieces.
  double nq = std::ceil(std::pow(err / (432.0 * quad_tol * quad_tol), 1.0 / 6.0));
  // Written as a negation so that NaN also ends up as 1; a true quadratic, with err 0, does too.
  if (!(nq >= 1)) nq = 1;
  // Bound the work on absurd input (huge or non-finite coordinates).
  const int n_quads = static_cast<int>(std::min(nq, 4096.0));
  const double sqrt_tol = std::sqrt(kFlattenToleranceMm * (1 - kQuadShare));
  std::vector<std::pair<Quad, QuadParams>> quads;
  quads.reserve(n_quads);
  double sum = 0;
  for (int i = 0; i < n_quads; ++i) {
    const double t0 = double(i) / n_quads, t1 = double(i + 1) / n_quads;
    const Point s0 = cubic_eval(c, t0), s3 = cubic_eval(c, t1);
    // Control points of the sub-cubic, via its end derivatives.
    auto deriv = [&](double t) {
      const double mt = 1 - t;
      return (c[1] - c[0]) * (3 * mt * mt) + (c[2] - c[1]) * (6 * mt * t) +
             (c[3] - c[2]) * (3 * t * t);
    };
    // A Bezier control point lies a third of the parameter span along the end derivative, which
    // gives s1 and s2 for this piece.
    const double h = (t1 - t0) / 3;
    const Point s1 = s0 + deriv(t0) * h, s2 = s3 - deriv(t1) * h;
    // The middle control point averages the estimates from both ends. The piece's end points are
    // kept, so neighbouring quadratics join without a gap.
    const Quad q{s0, ((s1 * 3 - s0) + (s2 * 3 - s3)) / 4, s3};
    const QuadParams p = quad_params(q, sqrt_tol);
    sum += p.val;
    quads.push_back({q, p});
  }
  double nd = std::ceil(0.5 * sum / sqrt_tol);
  if (!(nd >= 1)) nd = 1;
  // A cubic spanning a kilometre needs a few thousand points; more means absurd coordinates.
  const int n = static_cast<int>(std::min(nd, 100000.0));
  // The cost is shared out over the whole cubic, not per quadratic. With costs 3 and 5 and n = 4
  // the step is 2: target 2 falls in the first at u = 2/3, targets 4 and 6 in the second at u =
  // 1/5 and 3/5.
  const double step = sum / n;
  int i = 1;
  double val_sum = 0;
  for (const auto& [q, p] : quads) {
    if (i >= n) break;
    double target = i * step;
    while (target < val_sum + p.val) {
      const double u = (target - val_sum) / p.val;
      const double a = p.a0 + (p.a2 - p.a0) * u;
      const double t = (parabola_inverse_integral(a) - p.u0) * p.uscale;
      out.push_back(q.eval(t));
      if (++i >= n) break;
      target = i * step;
    }
    val_sum += p.val;
  }
  // The end point is copied, not evaluated, so the next segment starts at exactly the same
  // position.
  out.push_back(c[3]);
}

bool ring_is_closed(const Ring& r) {
  return r.size() >= 2 && std::abs(r.front().x - r.back().x) <= 1e-9 &&
         std::abs(r.front().y - r.back().y) <= 1e-9;
}

// The radii alternate from vertex to vertex, starting with the first. Two equal radii give a
// regular polygon; a star passes twice its point count, so 5 points make 10 vertices.
Ring regular_outline(double cx, double cy, int n, double start,
                     const std::array<double, 2>& radii) {
  Ring r;
  r.reserve(n + 1);
  for (int i = 0; i < n; ++i) {
    const double a = start + 2 * M_PI * i / n, rad = radii[i % 2];
    r.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
  }
  r.push_back(r.front());
  return r;
}

// The bound of one contour holds for a whole shape too: many contours just under it each would
// still add up without limit.
void add_flattened_points(size_t& total, size_t more) {
  total += more;
  if (total > kMaxFlattenedPoints) throw GeometryError("Shape is too large to flatten");
}

bool has_handles(const Contour& c) {
  return std::any_of(c.points.begin(), c.points.end(),
                     [](const BezierPoint& p) { return p.handleIn || p.handleOut; });
}

}  // namespace

// Starts with the first anchor, and each segment then adds the points after its start. A closed
// contour of two or more points therefore ends with its first anchor repeated.
Polyline flatten_bezier_adaptive(const std::vector<BezierPoint>& points, bool closed) {
  Polyline out;
  if (points.empty()) return out;
  out.push_back(points.front().anchor());
  if (points.size() == 1) return out;
  const size_t n = points.size(), segs = closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    const BezierPoint& s = points[i];
    const BezierPoint& e = points[(i + 1) % n];
    if (!s.handleOut && !e.handleIn) {
      out.push_back(e.anchor());
      continue;
    }
    flatten_cubic(
        {s.anchor(), s.handleOut.value_or(s.anchor()), e.handleIn.value_or(e.anchor()), e.anchor()},
        out);
    if (out.size() > kMaxFlattenedPoints) throw GeometryError("Shape is too large to flatten");
  }
  return out;
}

Polygon closed_polygon_from_rings(Ring exterior, Rings holes) {
  auto close = [](Ring& r) {
    if (!r.empty() && !(r.back() == r.front())) r.push_back(r.front());
  };
  close(exterior);
  for (Ring& h : holes) close(h);
  return {std::move(exterior), std::move(holes)};
}

// A parametric record takes precedence over the contours, except for a rectangle with rounded
// corners, which falls through to them. Otherwise the first contour is the exterior and must be
// closed, while later ones become holes and are skipped when open.
Polygon flatten_compound_path(const CompoundPath& path) {
  if (path.parametric) {
    const ParametricMetadata& m = *path.parametric;
    if (std::holds_alternative<ParametricText>(m))
      throw GeometryError("Convert text to outlines before boolean ops");
    if (const auto* r = std::get_if<ParametricRectangle>(&m)) {
      // A rectangle drawn with rounded corners keeps them: its contours are the outline the
      // user sees, and the record carries no corner radius.
      const bool rounded = !path.contours.empty() && path.contours.front().closed &&
                           has_handles(path.contours.front());
      if (!rounded)
        return {{{r->x, r->y},
                 {r->x + r->width, r->y},
                 {r->x + r->width, r->y + r->height},
                 {r->x, r->y + r->height},
                 {r->x, r->y}},
                {}};
    } else if (const auto* e = std::get_if<ParametricEllipse>(&m)) {
      Ring ring;
      // 64 vertices whatever the size; the repeated first point makes 65.
      for (int i = 0; i < 64; ++i)
        ring.push_back({e->cx + e->rx * std::cos(2 * M_PI * i / 64),
                        e->cy + e->ry * std::sin(2 * M_PI * i / 64)});
      ring.push_back(ring.front());
      return {std::move(ring), {}};
    } else if (const auto* p = std::get_if<ParametricPolygon>(&m)) {
      // Drawn polygons and stars put their first vertex a quarter turn past the rotation.
      const int n = static_cast<int>(std::clamp<unsigned>(p->sides, 3, 100000));
      return {regular_outline(p->cx, p->cy, n, p->rotation + M_PI / 2, {p->r, p->r}), {}};
    } else if (const auto* s = std::get_if<ParametricStar>(&m)) {
      const int n = static_cast<int>(std::clamp<unsigned>(s->points, 3, 100000));
      return {regular_outline(s->cx, s->cy, 2 * n, s->rotation + M_PI / 2, {s->rOuter, s->rInner}),
              {}};
    }
  }
  if (path.contours.empty()) throw GeometryError("Empty compound path");
  const Contour& first = path.contours.front();
  if (!first.closed) throw GeometryError("Boolean operations require closed shapes");
  Ring exterior = flatten_bezier_adaptive(first.points, true);
  // The count includes the first point repeated at the end.
  if (exterior.size() < 3) throw GeometryError("Exterior contour has too few points");
  Rings holes;
  size_t total = exterior.size();
  for (size_t i = 1; i < path.contours.size(); ++i) {
    const Contour& c = path.contours[i];
    if (!c.closed) continue;
    Ring ring = flatten_bezier_adaptive(c.points, true);
    add_flattened_points(total, ring.size());
    if (ring.size() >= 3) holes.push_back(std::move(ring));
  }
  return closed_polygon_from_rings(std::move(exterior), std::move(holes));
}

// Unlike flatten_compound_path this skips open contours without an error, treats the first contour
// like the others and may return an empty list.
Rings flatten_closed_contours(const std::vector<Contour>& contours) {
  Rings rings;
  size_t total = 0;
  for (const Contour& c : contours)
    if (c.closed) {
      Ring r = flatten_bezier_adaptive(c.points, true);
      add_flattened_points(total, r.size());
      if (!r.empty()) rings.push_back(std::move(r));
    }
  return rings;
}

namespace {

// Random bytes come from the platform's cryptographic source in blocks: in WebAssembly every
// call into it crosses into script (and the runtime's own device reads one byte per call), so
// a block serves 16 ids.
constexpr size_t kRandomBlock = 256;

#ifdef __EMSCRIPTEN__
// clang-format off
EM_JS(int, fnb_random_block, (unsigned char* out, int n), {
  if (typeof crypto != 'object' || typeof crypto.getRandomValues != 'function') return 0;
  var bytes = new Uint8Array(n);
  crypto.getRandomValues(bytes);
  HEAPU8.set(bytes, out >>> 0);
  return 1;
});
// clang-format on
#endif

bool fill_random_block(unsigned char* out) {
#ifdef __EMSCRIPTEN__
  if (fnb_random_block(out, static_cast<int>(kRandomBlock))) return true;
#else
  // getentropy accepts at most 256 bytes per call, so kRandomBlock cannot grow without splitting
  // this request.
  if (getentropy(out, kRandomBlock) == 0) return true;
#endif
  try {
    std::random_device rd;
    for (size_t i = 0; i < kRandomBlock; i += 4) {
      const unsigned v = rd();
      for (size_t k = 0; k < 4; ++k) out[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    return true;
  } catch (const std::exception&) {
    // std::random_device reports a missing source by throwing; this becomes false, and new_uuid
    // raises the GeometryError.
    return false;
  }
}

}  // namespace

std::string new_uuid() {
  thread_local std::array<unsigned char, kRandomBlock> pool{};
  // Starting at the end of the pool makes a thread's first call fill it. Since the pool is per
  // thread, no lock is needed and no two threads hand out the same bytes from it.
  thread_local size_t used = kRandomBlock;
  std::array<unsigned char, 16> b{};
  if (used + b.size() > pool.size()) {
    if (!fill_random_block(pool.data()))
      throw GeometryError("could not retrieve random bytes for uuid");
    // Reset after a successful fill, so a failed one is tried again on the next call.
    used = 0;
  }
  std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(used), b.size(), b.begin());
  // Bytes handed out are not kept.
  std::fill_n(pool.begin() + static_cast<std::ptrdiff_t>(used), b.size(), 0);
  used += b.size();
  // Sets the version 4 and variant bits of a random UUID: a byte 0xff becomes 0x4f here and 0xbf
  // in the next line.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in total.
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kHex[b[i] >> 4]);
    s.push_back(kHex[b[i] & 15]);
  }
  return s;
}

Contour new_contour_with_id(const Ring& ring) {
  Contour c;
  c.id = new_uuid();
  c.closed = true;
  size_t n = ring.size();
  // The closed flag already implies the edge back to the start, so a repeated closing point would
  // become a duplicate anchor.
  if (ring_is_closed(ring)) --n;
  c.points.reserve(n);
  for (size_t i = 0; i < n; ++i)
    c.points.push_back(BezierPoint{ring[i].x, ring[i].y, std::nullopt, std::nullopt, "corner"});
  return c;
}

// The exterior becomes the first contour, where flatten_compound_path looks for it. The parametric
// record stays unset, since the outline no longer matches a drawn primitive.
std::vector<CompoundPath> polygons_to_compound_paths(const std::vector<Polygon>& polygons) {
  std::vector<CompoundPath> out;
  out.reserve(polygons.size());
  for (const Polygon& p : polygons) {
    CompoundPath cp;
    cp.contours.push_back(new_contour_with_id(p.exterior));
    for (const Ring& h : p.holes) cp.contours.push_back(new_contour_with_id(h));
    out.push_back(std::move(cp));
  }
  return out;
}

// Positive for counter-clockwise rings with y pointing up: (0, 0), (2, 0), (2, 1), (0, 1) sums to
// 4 and gives 2. A repeated closing point adds zero, so open and closed rings agree.
double ring_signed_area(const Ring& r) {
  double s = 0;
  const size_t n = r.size();
  for (size_t i = 0; i < n; ++i) {
    const Point a = r[i], b = r[(i + 1) % n];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}

// Puts the ring of largest area first in its path, whatever its place in the polygon, so that it
// is read as the exterior later.
std::vector<CompoundPath> rebuild_contours(const std::vector<Polygon>& regions) {
  std::vector<CompoundPath> out;
  for (const Polygon& p : regions) {
    std::vector<const Ring*> rings{&p.exterior};
    for (const Ring& h : p.holes) rings.push_back(&h);
    size_t largest = 0;
    double best = -1;
    for (size_t i = 0; i < rings.size(); ++i) {
      const double a = std::abs(ring_signed_area(*rings[i]));
      if (a > best) best = a, largest = i;
    }
    // Drops the whole region when even its largest ring is smaller than 1e-4, the area of a square
    // of side 0.01.
    if (best < 1e-4) continue;
    std::swap(rings[0], rings[largest]);
    CompoundPath cp;
    for (const Ring* r : rings) cp.contours.push_back(new_contour_with_id(*r));
    out.push_back(std::move(cp));
  }
  return out;
}

}  // namespace fennorbeck::core
