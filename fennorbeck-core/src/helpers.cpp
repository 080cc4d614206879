/*
 * Collects planar geometry routines on points, polylines and rings: parity containment, two
 * polyline simplifiers, uniform resampling, disc overlap area, graph components, and clothoid and
 * cubic Bezier fitting. They are free functions that keep no state between calls. The larger ones
 * build on the smaller: arc lengths feed the resampler and the starting parameters of the Bezier
 * fit, and fresnel serves both the clothoid solve and its sampling. Both simplifiers return
 * ascending indices into their input rather than points.
 */
#include "fennorbeck/core/helpers.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <queue>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/no_coverage.hpp"

namespace fennorbeck::core {

// Casts a ray from p towards positive x and flips the answer at each edge it meets, which is the
// even-odd rule. A ring may repeat its first point or not: the wrap edge is then zero-length and
// skipped. An empty ring gives false.
FENNORBECK_NO_COVERAGE bool point_in_ring(Point p, const Ring& ring) {
  bool inside = false;
  const size_t n = ring.size();
  const Point* r = ring.data();
  for (size_t i = 0; i < n; ++i) {
    const Point a = r[i], b = r[i + 1 == n ? 0 : i + 1];
    // Strictly above against not above is a half-open test, so a vertex on the ray that joins a
    // rising edge to another rising edge counts once. Horizontal edges are skipped too, which
    // keeps the divisor below away from zero.
    if ((a.y > p.y) == (b.y > p.y)) continue;
    const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
    if (x > p.x) inside = !inside;
  }
  return inside;
}

// Drops non-finite points, consecutive exact repeats and closing copies of the first point: A, A,
// B, C, A becomes A, B, C. The size check in the last loop leaves a lone point in place.
Ring open_ring(const Ring& ring) {
  Ring out;
  out.reserve(ring.size());
  for (Point p : ring) {
    if (!is_finite(p)) continue;
    if (!out.empty() && out.back() == p) continue;
    out.push_back(p);
  }
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

// Returns a parity, not a number. A point inside an outer ring and inside its hole gives true ^
// true = false, whatever the winding or order of the rings.
bool ring_containment_count(Point p, const Rings& rings) {
  bool odd = false;
  for (const Ring& r : rings) odd ^= point_in_ring(p, r);
  return odd;
}

// Projects p on the segment and clamps the position to its ends. For p (5, 3), a (0, 0), b (4, 0),
// t is 20 / 16, clamped to 1, so the distance is measured to b.
double point_segment_distance(Point p, Point a, Point b) {
  const Point d = b - a;
  const double len2 = dot(d, d);
  // A segment shorter than 1e-6 is treated as the point a, which avoids dividing by a vanishing
  // length.
  if (len2 < 1e-12) return distance(p, a);
  const double t = std::clamp(dot(p - a, d) / len2, 0.0, 1.0);
  return distance(p, a + d * t);
}

// Entry i is the length travelled from the first point to point i, so (0,0), (3,4), (3,10) gives
// 0, 5, 11. Empty input gives an empty list, so callers must check before taking back().
std::vector<double> polyline_arc_lengths(const Polyline& points) {
  std::vector<double> out;
  out.reserve(points.size());
  double s = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i) s += distance(points[i - 1], points[i]);
    out.push_back(s);
  }
  return out;
}

// A closed ring gets one entry more than it has points, the full perimeter: a unit square gives 0,
// 1, 2, 3, 4.
std::vector<double> ring_arc_lengths(const Polyline& points, bool closed) {
  std::vector<double> out = polyline_arc_lengths(points);
  if (closed && !points.empty()) out.push_back(out.back() + distance(points.back(), points[0]));
  return out;
}

// Douglas-Peucker: each span keeps its farthest interior point if that lies beyond the tolerance,
// then both halves are examined. The two end points are kept unconditionally.
std::vector<size_t> simplify_polyline_dp(const Polyline& points, double tolerance) {
  const size_t n = points.size();
  if (n <= 2) {
    std::vector<size_t> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = i;
    return all;
  }
  std::vector<char> keep(n, 0);
  keep[0] = keep[n - 1] = 1;
  // Explicit stack: deep inputs must not exhaust the call stack.
  std::vector<std::pair<size_t, size_t>> spans{{0, n - 1}};
  while (!spans.empty()) {
    const auto [s, e] = spans.back();
    spans.pop_back();
    if (e <= s + 1) continue;
    double best = -1;
    size_t at = s;
    for (size_t i = s + 1; i < e; ++i) {
      const double d = point_segment_distance(points[i], points[s], points[e]);
      if (d > best) best = d, at = i;
    }
    // The split point lies strictly between s and e, so spans shrink and the loop ends. The order
    // of the two pushes does not affect the result, because keep is indexed by point.
    if (best > tolerance) {
      keep[at] = 1;
      spans.push_back({at, e});
      spans.push_back({s, at});
    }
  }
  std::vector<size_t> out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(i);
  return out;
}

// Each ring is treated as an open polyline, so its first and last points survive and a thin ring
// may come back with two points.
Rings simplify_ring_list(const Rings& rings) {
  Rings out;
  out.reserve(rings.size());
  for (const Ring& r : rings) {
    Ring s;
    for (size_t i : simplify_polyline_dp(r, 0.3)) s.push_back(r[i]);
    out.push_back(std::move(s));
  }
  return out;
}

// Visvalingam-Whyatt: repeatedly removes the interior point whose triangle with its live
// neighbours has the least area, until that area reaches the threshold. prev and next form a
// linked list over the survivors; the two ends never enter the heap.
std::vector<size_t> simplify_polyline_vw(const Polyline& points, double area_threshold) {
  const size_t n = points.size();
  std::vector<size_t> prev(n), next(n);
  std::vector<double> area(n, INFINITY);
  std::vector<char> alive(n, 1);
  auto tri = [&](size_t i) {
    return std::abs(cross(points[i] - points[prev[i]], points[next[i]] - points[prev[i]])) / 2;
  };
  using Entry = std::pair<double, size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  for (size_t i = 0; i < n; ++i) {
    prev[i] = i ? i - 1 : 0;
    next[i] = i + 1 < n ? i + 1 : i;
  }
  for (size_t i = 1; i + 1 < n; ++i) {
    area[i] = tri(i);
    heap.push({area[i], i});
  }
  while (!heap.empty()) {
    const auto [a, i] = heap.top();
    heap.pop();
    // Heap entries are not updated in place. One whose area no longer matches the current area of
    // its point is stale and is skipped.
    if (!alive[i] || a != area[i]) continue;
    if (!(a < area_threshold)) break;
    alive[i] = 0;
    const size_t p = prev[i], q = next[i];
    next[p] = q;
    prev[q] = p;
    // Removing i changes the triangles of both neighbours, so they are measured again and pushed
    // anew. The new area is used as it is, even if smaller than the one just removed.
    for (size_t k : {p, q})
      if (k != 0 && k != n - 1) {
        area[k] = tri(k);
        heap.push({area[k], k});
      }
  }
  std::vector<size_t> out;
  for (size_t i = 0; i < n; ++i)
    if (alive[i]) out.push_back(i);
  return out;
}

// Appends the points at distances total * i / n for i below count. Needs non-empty points with one
// cumulative entry each; a count of n + 1 includes the end point, n leaves it out.
void push_uniform_distances(const Polyline& points, const std::vector<double>& cumulative,
                            double total, size_t n, size_t count, Polyline& out) {
  for (size_t i = 0; i < count; ++i) {
    const double d = total * double(i) / double(n);
    // The segment [j, j + 1] whose cumulative span holds d.
    size_t j = static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), d) -
                                   cumulative.begin());
    // upper_bound finds the first entry above d, so one step back gives the start of the segment:
    // with 0, 5, 11 and d = 5 it finds index 2 and j becomes 1.
    j = j == 0 ? 0 : j - 1;
    // The full length, or a distance rounded just past it, has no following segment and gives the
    // last point exactly.
    if (j + 1 >= points.size()) {
      out.push_back(points.back());
      continue;
    }
    const double seg = cumulative[j + 1] - cumulative[j];
    if (seg <= 0) {
      out.push_back(points[j]);
      continue;
    }
    const double t = (d - cumulative[j]) / seg;
    out.push_back(points[j] + (points[j + 1] - points[j]) * t);
  }
}

// Fits a whole number of equal pieces, so the real spacing is close to the requested one. Length
// 10 at spacing 3 gives 3 pieces of 3.33: four points when open, three when closed, since the
// start is not repeated.
Polyline resample_polyline_uniform(const Polyline& input, double spacing, bool closed) {
  if (input.empty()) return {};
  Polyline points = input;
  if (closed) points.push_back(points.front());
  const std::vector<double> cum = polyline_arc_lengths(points);
  const double total = cum.back();
  // The negated test also catches a NaN length. Such input returns one point before the spacing is
  // looked at, so a bad spacing does not throw here.
  if (!(total >= 1e-12)) return {points.front()};
  if (!(std::isfinite(spacing) && spacing > 0))
    throw GeometryError("spacing must be positive and finite");
  const double pieces = std::round(total / spacing);
  // Must come before the cast below, because converting an out-of-range double to an integer is
  // undefined.
  if (!(pieces <= 1e7)) throw GeometryError("too many points for this spacing");
  const size_t n = std::max<size_t>(1, static_cast<size_t>(pieces));
  Polyline out;
  out.reserve(n + 1);
  push_uniform_distances(points, cum, total, n, closed ? n : n + 1, out);
  return out;
}

// Adds the two circular segments cut off by the common chord; alpha and beta are their full
// central angles. For two unit circles at distance 1 each angle is 2.094 and the area is about
// 1.228.
double circle_intersection_area(Point c1, double r1, Point c2, double r2) {
  const double d = distance(c1, c2);
  if (d >= r1 + r2) return 0;
  // One disc lies within the other. With non-negative radii, these two early returns also take d =
  // 0 and zero radii, so the divisions below have nonzero divisors.
  if (d <= std::abs(r1 - r2)) {
    const double r = std::min(r1, r2);
    return M_PI * r * r;
  }
  const double alpha =
      2 * std::acos(std::clamp((r1 * r1 + d * d - r2 * r2) / (2 * r1 * d), -1.0, 1.0));
  const double beta =
      2 * std::acos(std::clamp((r2 * r2 + d * d - r1 * r1) / (2 * r2 * d), -1.0, 1.0));
  return r1 * r1 / 2 * (alpha - std::sin(alpha)) + r2 * r2 / 2 * (beta - std::sin(beta));
}

// Depth-first search from each unvisited node in index order. Edges are followed as listed, so
// both directions must be present: with just 1 -> 0 listed, nodes 0 and 1 end up in separate
// components.
std::vector<std::vector<size_t>> graph_connected_components(
    const std::vector<std::vector<size_t>>& adjacency) {
  const size_t n = adjacency.size();
  std::vector<char> seen(n, 0);
  std::vector<std::vector<size_t>> out;
  std::vector<size_t> stack;
  for (size_t s = 0; s < n; ++s) {
    if (seen[s]) continue;
    out.emplace_back();
    stack.assign(1, s);
    seen[s] = 1;
    while (!stack.empty()) {
      const size_t v = stack.back();
      stack.pop_back();
      out.back().push_back(v);
      // Walking the neighbours backwards makes the first listed one pop first. Marking a node when
      // it is pushed keeps it from being stacked twice, and indices out of range are ignored.
      for (auto it = adjacency[v].rbegin(); it != adjacency[v].rend(); ++it)
        if (*it < n && !seen[*it]) {
          seen[*it] = 1;
          stack.push_back(*it);
        }
    }
  }
  return out;
}

// Rational approximation of the normalised Fresnel integrals at t / sqrt(pi / 2). With that
// scaling, the curve (c, s) has tangent angle t * t, which clothoid_g relies on.
void fresnel(double t, double& c, double& s) {
  const double x = t / std::sqrt(M_PI / 2);
  if (x == 0) {
    c = s = 0;
    return;
  }
  const double u = std::abs(x), u2 = u * u, u3 = u2 * u, u4 = u3 * u, u5 = u4 * u, u6 = u5 * u;
  const double r =
      (1 + 0.7769507 * u + 0.6460117 * u2 + 0.3460509 * u3 + 0.133925 * u4 + 0.0433995 * u5) /
      (std::sqrt(2.0) + 2.5129806 * u + 2.7196741 * u2 + 1.9840524 * u3 + 1.0917325 * u4 +
       0.4205217 * u5 + 0.13634704 * u6);
  const double a = (1 + 0.1945161 * u + 0.2363641 * u2 + 0.068324 * u3 + 0.0241212 * u4) /
                   (2 + 2.9355041 * u + 2.7570246 * u2 + 1.875721 * u3 + 0.978113 * u4 +
                    0.356681 * u5 + 0.118247 * u6);
  // Both integrals are odd, so they are evaluated at |x| and given the sign back here.
  const double sg = x < 0 ? -1.0 : 1.0;
  const double phase = M_PI / 2 * (a - u2);
  c = sg * (0.5 - r * std::sin(phase));
  s = sg * (0.5 - r * std::cos(phase));
}

namespace {

// Maps an angle into [-pi, pi): 3 pi / 2 becomes -pi / 2, and pi itself becomes -pi.
double wrap_angle(double a) { return a - 2 * M_PI * std::floor(a / (2 * M_PI) + 0.5); }

// Turn from chord to end tangent minus turn from start tangent to chord, on the spiral piece
// between t0 and t1. The total turn t1 * t1 - t0 * t0 equals a for positive k, so k alone shifts
// the balance. It is odd in k, and k = 0 is a circular arc with equal turns.
double clothoid_g(double a, double k) {
  if (k == 0) return 0;
  if (k < 0) return -clothoid_g(a, -k);
  const double s = std::sqrt(2 * k), t0 = (a - k / 2) / s, t1 = (a + k / 2) / s;
  double c0, s0, c1, s1;
  fresnel(t0, c0, s0);
  fresnel(t1, c1, s1);
  const double beta = std::atan2(s1 - s0, c1 - c0);
  return wrap_angle(t1 * t1 - beta) - wrap_angle(beta - t0 * t0);
}

}  // namespace

// Samples n points of a clothoid from p0 to p1. It measures the end tangents against the chord,
// solves for the k that gives their difference in turn, samples the standard spiral, then moves
// that piece onto the chord. Tangent lengths have no effect.
Polyline fit_clothoid(Point p0, Point tan0, Point p1, Point tan1, size_t n) {
  if (n <= 1) return {p0};
  const Point d = p1 - p0;
  const double phi = std::atan2(d.y, d.x);
  double th0 = wrap_angle(phi - std::atan2(tan0.y, tan0.x));
  double th1 = wrap_angle(std::atan2(tan1.y, tan1.x) - phi);
  // If either tangent strays more than a quarter turn from the chord, both are reversed together:
  // turns of 3 pi / 4 each become -pi / 4.
  if (std::abs(th0) > M_PI / 2 || std::abs(th1) > M_PI / 2) {
    th0 = wrap_angle(th0 - M_PI);
    th1 = wrap_angle(th1 - M_PI);
  }
  // Equal turns would solve to k = 0, where the sampling range divides by zero.
  if (std::abs(th0 - th1) < 1e-5) th1 += 1e-5;
  const double a = th0 + th1, diff = th1 - th0;
  // For small k, clothoid_g is close to k / 6, hence the factor 6 in both starting guesses of the
  // secant iteration.
  double k0 = 6 * diff, f0 = diff - clothoid_g(a, k0);
  double k1 = k0 + 6 * f0, f1 = diff - clothoid_g(a, k1);
  for (int step = 0; step < 10 && !(std::abs(f1) < 1e-9); ++step) {
    if (f1 == f0) break;
    const double k2 = k1 + f1 * (k0 - k1) / (f1 - f0);
    k0 = k1, f0 = f1;
    k1 = k2, f1 = diff - clothoid_g(a, k1);
  }
  // A solve that ended non-finite falls back to a tiny k, which is nearly a circular arc with the
  // same total turn.
  double k = std::isfinite(k1) ? k1 : 0;
  if (k == 0) k = 1e-6;
  const double s = std::sqrt(2 * std::abs(k)), t0 = (a - k / 2) / s, t1 = (a + k / 2) / s;
  // A negative k makes t run backwards; mirroring y then keeps the total turn equal to a.
  const double sigma = t1 < t0 ? -1 : 1;
  Polyline q(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = t0 + (t1 - t0) * double(i) / double(n - 1);
    double c, sv, c2, s2;
    fresnel(t, c, sv);
    fresnel(sigma * t, c2, s2);
    q[i] = {c, s2};
  }
  const Point qd = q[n - 1] - q[0];
  const double ql = length(qd);
  if (!(ql > 0)) return Polyline(n, p0);
  const double scale = length(d) / ql;
  // Signed angle from the sampled chord to the wanted one. Rotation and uniform scaling keep the
  // tangent angles relative to the chord, so the solved turns survive.
  const double psi = std::atan2(qd.x * d.y - qd.y * d.x, qd.x * d.x + qd.y * d.y);
  const double cs = std::cos(psi), sn = std::sin(psi);
  Polyline out(n);
  for (size_t i = 0; i < n; ++i) {
    const Point v = q[i] - q[0];
    out[i] = p0 + Point{v.x * cs - v.y * sn, v.x * sn + v.y * cs} * scale;
  }
  return out;
}

namespace {

Point bez(const CubicFit& c, double t) {
  const double m = 1 - t;
  return c.p0 * (m * m * m) + c.p1 * (3 * m * m * t) + c.p2 * (3 * m * t * t) + c.p3 * (t * t * t);
}

// Least-squares fit with the end points fixed and one parameter in u per point. max_error stays 0
// here; fit_cubic_bezier fills it in.
CubicFit fit_with_params(const Polyline& pts, const std::vector<double>& u) {
  CubicFit f{pts.front(), pts.front(), pts.back(), pts.back(), 0};
  const size_t n = pts.size();
  // Unknowns p1 and p2 (x and y solved together): rows B1(u) p1 + B2(u) p2 = pt - B0 p0 - B3 p3.
  Eigen::MatrixXd A(n, 2);
  Eigen::MatrixXd rhs(n, 2);
  for (size_t i = 0; i < n; ++i) {
    const double t = u[i], m = 1 - t;
    const double b0 = m * m * m, b1 = 3 * m * m * t, b2 = 3 * m * t * t, b3 = t * t * t;
    A(i, 0) = b1;
    A(i, 1) = b2;
    const Point r = pts[i] - f.p0 * b0 - f.p3 * b3;
    rhs(i, 0) = r.x;
    rhs(i, 1) = r.y;
  }
  const Eigen::MatrixXd sol = A.colPivHouseholderQr().solve(rhs);
  // With three points the end rows are zero, leaving one equation per coordinate for two unknowns.
  // Then, or on a non-finite solution, the handles go to the thirds of the chord, a straight
  // segment.
  if (sol.allFinite() && n >= 4) {
    f.p1 = {sol(0, 0), sol(0, 1)};
    f.p2 = {sol(1, 0), sol(1, 1)};
  } else {
    f.p1 = f.p0 + (f.p3 - f.p0) / 3;
    f.p2 = f.p0 + (f.p3 - f.p0) * (2.0 / 3);
  }
  return f;
}

}  // namespace

// Alternates between fitting the handles for fixed parameters and moving the parameters for a
// fixed curve, starting from normalised arc length. One or two points give a straight cubic with
// zero error.
CubicFit fit_cubic_bezier(const Polyline& pts) {
  if (pts.empty()) return {};
  if (pts.size() < 3) {
    const Point a = pts.front(), b = pts.back();
    return {a, a + (b - a) / 3, a + (b - a) * (2.0 / 3), b, 0};
  }
  std::vector<double> u = polyline_arc_lengths(pts);
  const double total = u.back();
  for (double& v : u) v = total > 0 ? v / total : 0;
  CubicFit f = fit_with_params(pts, u);
  // Newton steps move each parameter to the nearest point of the current curve.
  for (int iter = 0; iter < 32; ++iter) {
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
      const double t = u[i], m = 1 - t;
      const Point p = bez(f, t) - pts[i];
      const Point d1 =
          (f.p1 - f.p0) * (3 * m * m) + (f.p2 - f.p1) * (6 * m * t) + (f.p3 - f.p2) * (3 * t * t);
      const Point d2 = (f.p2 - f.p1 * 2 + f.p0) * (6 * m) + (f.p3 - f.p2 * 2 + f.p1) * (6 * t);
      // Derivative of dot(p, d1) with respect to t; the parameter stays put when it is too close
      // to zero.
      const double den = dot(d1, d1) + dot(p, d2);
      if (std::abs(den) > 1e-12) u[i] = std::clamp(t - dot(p, d1) / den, 0.0, 1.0);
    }
    f = fit_with_params(pts, u);
  }
  // Uses the parameters of the last refit, so the error belongs to the returned curve. It is
  // measured at the input points, not between them.
  for (size_t i = 0; i < pts.size(); ++i)
    f.max_error = std::max(f.max_error, distance(bez(f, u[i]), pts[i]));
  return f;
}

// Splits until each piece is within tolerance or spans fewer than three edges; such short pieces
// are accepted whatever their error. Neighbouring pieces share their split point, but no common
// tangent is imposed.
std::vector<CubicFit> fit_bezier_spline(const Polyline& points, double tolerance) {
  std::vector<CubicFit> out;
  if (points.size() < 2) return out;
  std::vector<std::pair<size_t, size_t>> spans{{0, points.size() - 1}};
  while (!spans.empty()) {
    const auto [s, e] = spans.back();
    spans.pop_back();
    const Polyline part(points.begin() + s, points.begin() + e + 1);
    const CubicFit f = fit_cubic_bezier(part);
    if (f.max_error <= tolerance || e - s < 3) {
      out.push_back(f);
      continue;
    }
    // Halve the span and fit each half on its own.
    const size_t mid = s + std::max<size_t>(1, std::min(e - s - 1, (e - s) / 2));
    // The right half goes on the stack first so that the left is handled next and the output
    // follows the path.
    spans.push_back({mid, e});
    spans.push_back({s, mid});
  }
  return out;
}

}  // namespace fennorbeck::core
