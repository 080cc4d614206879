// Reading a closed shape into satin columns, in a space where the larger side of the outer
// boundary's box is 150: pieces without holes are read as one column between two of their ends
// (flat stretches, points, rounded tips), split at concave corners when that reads better; a
// ring with one hole is one closed column; the symmetry of the outline is labelled.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <tuple>
#include <numeric>

#include "fennorbeck/core/no_coverage.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/portable_math.hpp"
#include "fennorbeck/lettering/shape_satin.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"
#include "portable_geometry.hpp"

namespace fennorbeck::lettering {
namespace pm = core::portable;
namespace {

using core::Point;
using core::Polyline;
using core::Ring;
using core::Rings;

constexpr double kPi = 3.14159265358979323846;

double turn_deg(Point a, Point b, Point c) {
  const Point u = b - a, v = c - b;
  return pm::atan2(core::cross(u, v), core::dot(u, v)) * 180 / kPi;
}

// Squared distance from p to segment ab (no square root: the inner loops compare these).
inline double seg_dist2(Point p, Point a, Point b) {
  const Point d = b - a, v = p - a;
  const double l2 = core::dot(d, d);
  double t = l2 > 0 ? core::dot(v, d) / l2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const Point e = v - d * t;
  return core::dot(e, e);
}

FENNORBECK_NO_COVERAGE double dist_to_ring(Point p, const Ring& r) {
  const std::size_t n = r.size();
  if (n == 0) return INFINITY;
  // Closing edge first, then consecutive pairs: no modulo in the hot loop.
  const Point* q = r.data();
  double d = seg_dist2(p, q[n - 1], q[0]);
  for (std::size_t i = 1; i < n; ++i) d = std::min(d, seg_dist2(p, q[i - 1], q[i]));
  return std::sqrt(d);
}

// Distance from p to the ring when p is inside it (the same crossing rule as the core's
// point-in-ring test), -1 when outside: one pass over the edges instead of two.
FENNORBECK_NO_COVERAGE double clearance_inside(Point p, const Ring& r) {
  const std::size_t n = r.size();
  if (n == 0) return -1;
  bool inside = false;
  double d = INFINITY;
  const Point* q = r.data();
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = q[i == 0 ? n - 1 : i - 1], b = q[i];
    d = std::min(d, seg_dist2(p, a, b));
    if ((a.y > p.y) != (b.y > p.y) && a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x) > p.x) inside = !inside;
  }
  return inside ? std::sqrt(d) : -1;
}

bool segments_cross(Point a, Point b, Point c, Point d) {
  const double d1 = core::cross(b - a, c - a), d2 = core::cross(b - a, d - a);
  const double d3 = core::cross(d - c, a - c), d4 = core::cross(d - c, b - c);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool self_crossing(const Ring& r) {
  const std::size_t n = r.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      if (segments_cross(r[i], r[(i + 1) % n], r[j], r[(j + 1) % n])) return true;
    }
  return false;
}

// ---- symmetry -------------------------------------------------------------------------------

Ring resample_count(const Ring& r, std::size_t count) {
  Polyline closed = r;
  closed.push_back(r.front());
  const auto cum = geo::polyline_arc_lengths(closed);
  Polyline out;
  core::push_uniform_distances(closed, cum, cum.back(), count, count, out);
  return out;
}

// Mean distance of every third point, mapped by f, to the outline. Callers only ask whether it
// is below `limit`: once the running sum alone reaches limit times the count, the rest is skipped
// and INFINITY returned, so rejected transforms cost a fraction of a full pass.
template <class F>
double transform_error(const Ring& pts, const Ring& outline, const F& f, double limit = INFINITY) {
  const std::size_t n = (pts.size() + 2) / 3;
  if (n == 0) return INFINITY;
  const double cap = limit * double(n);
  double s = 0;
  for (std::size_t i = 0; i < pts.size(); i += 3) {
    s += dist_to_ring(f(pts[i]), outline);
    if (s >= cap) return INFINITY;
  }
  return s / double(n);
}

}  // namespace

namespace {

// An affine map about the centre: q -> c + M (q - c).
struct Transform {
  double m00 = 1, m01 = 0, m10 = 0, m11 = 1;
  Point c;
  bool reflection = false;
  Point operator()(Point q) const {
    const Point v = q - c;
    return c + Point{m00 * v.x + m01 * v.y, m10 * v.x + m11 * v.y};
  }
};

Transform rotation_about(Point c, double ang) {
  const double cs = pm::cos(ang), sn = pm::sin(ang);
  return {cs, -sn, sn, cs, c, false};
}
Transform reflection_about(Point c, double ang) {
  const double cs = pm::cos(2 * ang), sn = pm::sin(2 * ang);
  return {cs, sn, sn, -cs, c, true};
}

struct Symmetry {
  std::string label = "none";
  std::vector<Transform> transforms;  // identity excluded
  bool isotropic = false;
};

// The 720-point symmetry search on a ring in normalised space (150 across).
Symmetry symmetry_of(const Ring& input) {
  Symmetry out;
  if (input.size() < 3) return out;
  Ring ring = input;
  if (ring_signed_area(ring) < 0) std::reverse(ring.begin(), ring.end());
  const Ring p = resample_count(ring, 720);
  if (p.size() != 720) return out;
  // Distances to the outline are taken to every second of the 720 points: they lie on the
  // outline and are about a unit apart at 150 across, far below the 1.0 error bound's scale.
  Ring outline;
  for (std::size_t i = 0; i < 720; i += 2) outline.push_back(p[i]);
  Point c{0, 0};
  for (Point q : p) c += q;
  c = c / 720.0;
  auto partner = [](int k, int i) { return std::size_t(((k - i) % 720 + 720) % 720); };
  std::vector<double> err(720, INFINITY), axis(720, 0);
  for (int k = 0; k < 720; ++k) {
    double sxx = 0, syy = 0, sxy = 0;
    for (int i = 0; i < 360; ++i) {
      const Point v = (p[std::size_t(i)] + p[partner(k, i)]) / 2.0 - c;
      sxx += v.x * v.x, syy += v.y * v.y, sxy += v.x * v.y;
    }
    if ((sxx + syy) / 360 < 1) continue;
    axis[std::size_t(k)] = 0.5 * pm::atan2(2 * sxy, sxx - syy);
    const Transform f = reflection_about(c, axis[std::size_t(k)]);
    double e = 0;
    for (int i = 0; i < 360; ++i) e += geo::distance(f(p[std::size_t(i)]), p[partner(k, i)]);
    err[std::size_t(k)] = e / 360;
  }
  std::vector<std::pair<double, double>> accepted;  // error, axis
  for (int k = 0; k < 720; ++k) {
    const double e = err[std::size_t(k)];
    if (!std::isfinite(e) || e > err[std::size_t((k + 719) % 720)] || e > err[std::size_t((k + 1) % 720)])
      continue;
    const double te = transform_error(p, outline, reflection_about(c, axis[std::size_t(k)]), 1.0);
    if (te < 1.0) accepted.push_back({te, axis[std::size_t(k)]});
  }
  std::sort(accepted.begin(), accepted.end());
  std::vector<double> axes;
  auto same_axis = [](double a, double b) {
    const double d = std::fmod(std::abs(a - b) * 180 / kPi, 180.0);
    return std::min(d, 180 - d) <= 1.5;
  };
  for (const auto& [e, a] : accepted) {
    bool dup = false;
    for (double b : axes) dup = dup || same_axis(a, b);
    if (!dup) axes.push_back(a);
  }
  int order = 1;
  if (axes.size() > 12) {
    out.isotropic = true;
    out.label = "isotropic";
    order = 4;
    axes = {0, kPi / 4, kPi / 2, 3 * kPi / 4};
  } else {
    for (int n = 12; n >= 2; --n)
      if (transform_error(p, outline, rotation_about(c, 2 * kPi / n), 1.0) < 1.0) {
        order = n;
        break;
      }
    if (!axes.empty() && order > 1) {
      const double first = axes.front();
      axes.clear();
      for (int k = 0; k < order; ++k) {
        const double a = first + k * kPi / order;
        if (k == 0 || transform_error(p, outline, reflection_about(c, a), 1.0) < 1.0) axes.push_back(a);
      }
    }
    if (!axes.empty()) out.label = order > 1 ? "D" + std::to_string(order) : "mirror";
    else out.label = order > 1 ? "C" + std::to_string(order) : "none";
  }
  for (int k = 1; k < order; ++k) out.transforms.push_back(rotation_about(c, 2 * kPi * k / order));
  for (double a : axes) out.transforms.push_back(reflection_about(c, a));
  return out;
}

}  // namespace

std::string ring_symmetry(const Ring& input) {
  // Judged at 150 across the larger side, where the error bounds are set.
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (Point q : input) lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x), hy = std::max(hy, q.y);
  const double k = 150 / std::max(std::max(hx - lx, hy - ly), 1e-9);
  Ring ring;
  for (Point q : input) ring.push_back((q - Point{lx, ly}) * k);
  return symmetry_of(ring).label;
}

namespace {

// ---- pieces ---------------------------------------------------------------------------------

struct Piece {
  Ring pts;                    // counter-clockwise
  std::vector<char> cut;       // edge i -> i+1 lies on a cut
  std::vector<char> corner;    // vertex is a corner
  std::vector<double> turn;    // degrees, positive left
  std::vector<signed char> marker;
  std::vector<std::pair<std::size_t, std::size_t>> fixed;  // rungs the column must contain
  double width = 1;

  std::size_t size() const { return pts.size(); }
  double edge(std::size_t i) const { return geo::distance(pts[i], pts[(i + 1) % size()]); }
  double perimeter() const {
    double s = 0;
    for (std::size_t i = 0; i < size(); ++i) s += edge(i);
    return s;
  }
};

void compute_turns(Piece& p) {
  const std::size_t n = p.size();
  p.turn.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) p.turn[i] = turn_deg(p.pts[(i + n - 1) % n], p.pts[i], p.pts[(i + 1) % n]);
}

struct Medial {
  Point p;
  double r;
};

// Twice the largest clearance over the medial samples inside the ring and the centres of a
// 16 x 16 grid over its box that lie inside, at least 0.5.
void compute_width(Piece& p, const std::vector<Medial>& medial = {}) {
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (Point q : p.pts) lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x), hy = std::max(hy, q.y);
  // Judged on every k-th vertex (corners kept): the ring is dense, clearance changes little.
  const std::size_t k = std::max<std::size_t>(1, p.size() / 96);
  Ring coarse;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (i % k == 0 || p.corner[i]) coarse.push_back(p.pts[i]);
  double best = 0;
  // Samples come largest disc first: once a disc is no larger than the best clearance, no
  // later one can beat it.
  for (const Medial& m : medial) {
    if (m.r <= best) break;
    if (m.p.x < lx || m.p.x > hx || m.p.y < ly || m.p.y > hy) continue;
    if (const double d = clearance_inside(m.p, coarse); d >= 0) best = std::max(best, std::min(m.r, d));
  }
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) {
      const Point q{lx + (i + 0.5) * (hx - lx) / 16, ly + (j + 0.5) * (hy - ly) / 16};
      best = std::max(best, clearance_inside(q, coarse));
    }
  p.width = std::max(0.5, 2 * best);
}

// Rounded bends: the middles of runs of strong convex curvature become tips.
void mark_bends(Piece& p) {
  const std::size_t n = p.size();
  if (n < 5) return;
  p.marker.assign(n, 0);
  std::vector<double> k(n, 0);
  double top = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double t = 0, len = 0;
    // Corners are no part of a rounded bend: their turn would mark their straight neighbours.
    for (int d = -2; d <= 2; ++d) {
      const std::size_t j = (i + n + std::size_t(d + int(n))) % n;
      if (!p.corner[j]) t += p.turn[j] * kPi / 180;
    }
    for (int d = -2; d < 2; ++d) len += p.edge((i + n + std::size_t(d + int(n))) % n);
    k[i] = len > 0 ? std::max(0.0, t / len) : 0;
    top = std::max(top, k[i]);
  }
  if (top <= 1e-9) return;
  std::vector<char> on(n, 0);
  for (std::size_t i = 0; i < n; ++i) on[i] = !p.corner[i] && k[i] >= 0.55 * top;
  std::size_t start = 0;
  while (start < n && on[start]) ++start;
  if (start == n) return;  // all marked: no distinct bend
  struct Run {
    double mean;
    std::size_t mid;
  };
  std::vector<Run> runs;
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t i = (start + s) % n;
    if (!on[i] || on[(i + n - 1) % n]) continue;
    std::size_t len = 0;
    double sum = 0;
    while (on[(i + len) % n] && len < n) sum += k[(i + len) % n], ++len;
    runs.push_back({sum / double(len), (i + len / 2) % n});
  }
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.mean > b.mean; });
  std::vector<Point> added;
  const double sep = 0.04 * p.perimeter();
  for (const Run& r : runs) {
    if (added.size() >= 4) break;
    bool near = false;
    for (Point q : added) near = near || geo::distance(q, p.pts[r.mid]) < sep;
    if (near) continue;
    p.marker[r.mid] = 1;
    added.push_back(p.pts[r.mid]);
  }
}

struct End {
  std::size_t a, b;
};

std::vector<End> find_ends(const Piece& p) {
  const std::size_t n = p.size();
  std::vector<End> ends;
  auto len_between = [&](std::size_t a, std::size_t b) {
    double s = 0;
    for (std::size_t i = a; i != b; i = (i + 1) % n) s += p.edge(i);
    return s;
  };
  const std::size_t cuts = std::size_t(std::count(p.cut.begin(), p.cut.end(), 1));
  if (cuts > 0 && cuts < n) {
    std::size_t s0 = 0;
    while (p.cut[s0] || !p.cut[(s0 + 1) % n]) s0 = (s0 + 1) % n;
    for (std::size_t s = 0; s < n; ++s) {
      const std::size_t i = (s0 + 1 + s) % n;
      if (!p.cut[i] || p.cut[(i + n - 1) % n]) continue;
      std::size_t j = i;
      while (p.cut[j]) j = (j + 1) % n;
      if (len_between(i, j) <= 4 * p.width) ends.push_back({i, j});
    }
  }
  // Flat ends between corners.
  for (std::size_t a = 0; a < n; ++a) {
    if (!p.corner[a] || p.turn[a] < -6) continue;
    std::size_t b = (a + 1) % n;
    double sum = 0;
    bool ok = !p.cut[a];
    while (ok && !p.corner[b] && b != a) {
      if (p.cut[b] || std::abs(p.turn[b]) > 1.5) ok = false;
      sum += p.turn[b];
      b = (b + 1) % n;
    }
    if (!ok || b == a || p.turn[b] < -6 || std::abs(sum) >= 3) continue;
    const double len = len_between(a, b);
    if (len > 3.0 && len <= 4 * p.width) ends.push_back({a, b});
  }
  for (std::size_t i = 0; i < n; ++i)
    if ((p.corner[i] && p.turn[i] > 6) || (!p.marker.empty() && p.marker[i] == 1)) ends.push_back({i, i});
  if (ends.size() < 2) {
    ends.clear();
    double cx = 0, cy = 0, tot = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Point m = (p.pts[i] + p.pts[(i + 1) % n]) / 2.0;
      const double l = p.edge(i);
      cx += m.x * l, cy += m.y * l, tot += l;
    }
    if (tot <= 0) return {};
    cx /= tot, cy /= tot;
    double sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Point m = (p.pts[i] + p.pts[(i + 1) % n]) / 2.0 - Point{cx, cy};
      const double l = p.edge(i);
      sxx += l * m.x * m.x, syy += l * m.y * m.y, sxy += l * m.x * m.y;
    }
    const double tr = sxx + syy, det = sxx * syy - sxy * sxy;
    const double disc = std::sqrt(std::max(0.0, tr * tr / 4 - det));
    const double l1 = tr / 2 + disc, l2 = tr / 2 - disc;
    const double ang = l1 < 1.05 * l2 ? kPi / 2 : 0.5 * pm::atan2(2 * sxy, sxx - syy);
    const Point d{pm::cos(ang), pm::sin(ang)};
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (core::dot(p.pts[i], d) < core::dot(p.pts[lo], d)) lo = i;
      if (core::dot(p.pts[i], d) > core::dot(p.pts[hi], d)) hi = i;
    }
    if (lo == hi) return {};
    ends = {{lo, lo}, {hi, hi}};
  }
  std::sort(ends.begin(), ends.end(), [](const End& x, const End& y) { return x.a < y.a || (x.a == y.a && x.b < y.b); });
  ends.erase(std::unique(ends.begin(), ends.end(), [](const End& x, const End& y) { return x.a == y.a && x.b == y.b; }), ends.end());
  return ends;
}

struct ColumnRead {
  SatinColumn column;
  double cost = 3.0, aspect = 0;
  Point dir;
};

// Squared distance from p to the nearest segment of a polyline.
FENNORBECK_NO_COVERAGE double nearest_on_polyline2(Point p, const Polyline& line) {
  double d2 = INFINITY;
  const Point* q = line.data();
  for (std::size_t k = 0; k + 1 < line.size(); ++k) d2 = std::min(d2, seg_dist2(p, q[k], q[k + 1]));
  return d2;
}

// Mean over the points of a of the distance to the nearest point of b.
FENNORBECK_NO_COVERAGE double mean_nearest_distance(const Polyline& a, const Polyline& b) {
  double sum = 0;
  for (Point q : a) {
    double d2 = INFINITY;
    for (Point r : b) d2 = std::min(d2, core::dot(q - r, q - r));
    sum += std::sqrt(d2);
  }
  return a.empty() ? 0 : sum / double(a.size());
}

double quality(const SatinColumn& c, const Polyline& A, const Polyline& B, double& aspect) {
  const std::size_t n = c.rungs.size();
  if (n < 2) return 3.0;
  Polyline mids;
  std::vector<double> lens;
  for (const Rung& r : c.rungs) mids.push_back((r[0] + r[1]) / 2.0), lens.push_back(geo::distance(r[0], r[1]));
  const auto cum = geo::polyline_arc_lengths(mids);
  const double L = cum.back();
  double oblique = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point t = mids[std::min(i + 1, n - 1)] - mids[i == 0 ? 0 : i - 1];
    const Point r = c.rungs[i][1] - c.rungs[i][0];
    const double lt = geo::length(t), lr = geo::length(r);
    oblique += lt > 0 && lr > 0 ? std::abs(core::dot(t, r)) / (lt * lr) : 0;
  }
  oblique /= double(n);
  const double meanLen = std::accumulate(lens.begin(), lens.end(), 0.0) / double(n);
  double irregular = 0;
  if (n >= 4 && meanLen > 0 && L > 0) {
    // Least-squares quadratic of rung length against position.
    double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
      const double x = cum[i] / L;
      double xp = 1;
      for (int k = 0; k < 5; ++k) s[k] += xp, xp *= x;
      t[0] += lens[i], t[1] += lens[i] * x, t[2] += lens[i] * x * x;
    }
    double m[3][4] = {{s[0], s[1], s[2], t[0]}, {s[1], s[2], s[3], t[1]}, {s[2], s[3], s[4], t[2]}};
    for (int col = 0; col < 3; ++col) {
      int piv = col;
      for (int r = col + 1; r < 3; ++r)
        if (std::abs(m[r][col]) > std::abs(m[piv][col])) piv = r;
      std::swap(m[col], m[piv]);
      if (std::abs(m[col][col]) < 1e-12) continue;
      for (int r = 0; r < 3; ++r) {
        if (r == col) continue;
        const double f = m[r][col] / m[col][col];
        for (int k = col; k < 4; ++k) m[r][k] -= f * m[col][k];
      }
    }
    double coef[3];
    for (int k = 0; k < 3; ++k) coef[k] = std::abs(m[k][k]) < 1e-12 ? 0 : m[k][3] / m[k][k];
    double ss = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = cum[i] / L;
      const double e = lens[i] - (coef[0] + coef[1] * x + coef[2] * x * x);
      ss += e * e;
    }
    irregular = std::sqrt(ss / double(n)) / meanLen;
  }
  double twist = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const Point a = c.rungs[i - 1][1] - c.rungs[i - 1][0], b = c.rungs[i][1] - c.rungs[i][0];
    twist += std::abs(pm::atan2(core::cross(a, b), core::dot(a, b))) * 180 / kPi;
  }
  twist = L > 0 ? std::min(1.0, twist / 4 / L) : 1.0;
  double excess = 0;
  const std::size_t lo = std::size_t(std::floor(0.15 * double(n))), hi = n - lo;
  std::size_t cnt = 0;
  for (std::size_t i = lo; i < hi; ++i) {
    const double half = std::sqrt(std::min(nearest_on_polyline2(mids[i], A), nearest_on_polyline2(mids[i], B)));
    // A rung of no length (a pointed end) has no excess.
    excess += lens[i] <= 1e-9 ? 0.0 : half > 0 ? std::clamp(lens[i] / (2 * half) - 1, 0.0, 2.0) : 2.0;
    ++cnt;
  }
  excess = cnt ? excess / double(cnt) / 2 : 0;
  double sideLen = 0;
  for (const Polyline* s : {&A, &B}) sideLen += geo::polyline_arc_lengths(*s).back() / 2;
  aspect = sideLen > 0 ? meanLen / sideLen : INFINITY;
  return 1.4 * oblique + irregular + 0.8 * twist + 2 * excess;
}

// A matching path made symmetric where the sides allow it: when the two sides step alike, the
// path with the sides exchanged joins it; when each side reads the same from either end, the
// path run from the other ends joins it (and with both, the two combined). The paths are
// sampled at 2m even places along their pairs and averaged; `onA` and `onB` give the outline
// point at a fractional sample index of each side. None when no other path joins.
template <class OnA, class OnB>
std::optional<std::vector<Rung>> symmetric_average(const Polyline& a, const Polyline& b,
                                                   const std::vector<std::pair<std::size_t, std::size_t>>& path,
                                                   const OnA& onA, const OnB& onB) {
  const std::size_t m = a.size();
  if (m < 2 || b.size() != m || path.size() < 2) return {};
  std::vector<double> sa(m - 1), sb(m - 1);
  double mean = 0;
  for (std::size_t k = 0; k + 1 < m; ++k) {
    sa[k] = geo::distance(a[k], a[k + 1]), sb[k] = geo::distance(b[k], b[k + 1]);
    mean += sa[k] + sb[k];
  }
  const double tol = 0.2 * (mean / double(2 * (m - 1)) + 1);
  bool alike = true, palindromic = true;
  for (std::size_t k = 0; k + 1 < m; ++k) {
    alike = alike && std::abs(sa[k] - sb[k]) <= tol;
    palindromic = palindromic && std::abs(sa[k] - sa[m - 2 - k]) <= tol && std::abs(sb[k] - sb[m - 2 - k]) <= tol;
  }
  if (!alike && !palindromic) return {};
  using Path = std::vector<std::pair<double, double>>;
  std::vector<Path> paths(1);
  for (const auto& [i, j] : path) paths[0].push_back({double(i), double(j)});
  const double last = double(m - 1);
  auto mapped = [&](auto f) {
    Path q;
    for (const auto& [i, j] : paths[0]) q.push_back(f(i, j));
    std::sort(q.begin(), q.end());
    return q;
  };
  if (alike) paths.push_back(mapped([](double i, double j) { return std::make_pair(j, i); }));
  if (palindromic) paths.push_back(mapped([&](double i, double j) { return std::make_pair(last - i, last - j); }));
  if (alike && palindromic)
    paths.push_back(mapped([&](double i, double j) { return std::make_pair(last - j, last - i); }));
  const std::size_t K = 2 * m;
  std::vector<Rung> rungs;
  for (std::size_t s = 0; s < K; ++s) {
    double fi = 0, fj = 0;
    for (const Path& q : paths) {
      const double x = double(s) / double(K - 1) * double(q.size() - 1);
      const std::size_t k = std::min<std::size_t>(std::size_t(x), q.size() - 2);
      const double t = x - double(k);
      fi += q[k].first + t * (q[k + 1].first - q[k].first);
      fj += q[k].second + t * (q[k + 1].second - q[k].second);
    }
    rungs.push_back({onA(fi / double(paths.size())), onB(fj / double(paths.size()))});
  }
  return rungs;
}

// Outside share of a point on lazily measured 2.25 cells: 0 inside or within 0.9 of the
// outline, rising to 1 at 4.5 outside; cells are -1 until measured.
struct OutsideGrid {
  std::vector<float>& cells;
  int gw, gh;
  double lx, ly;
  const Ring& coarse;

  FENNORBECK_NO_COVERAGE double share(Point m) {
    const int cx = int(std::floor((m.x - lx) / 2.25)), cy = int(std::floor((m.y - ly) / 2.25));
    if (cx < 0 || cy < 0 || cx >= gw || cy >= gh) return 1.0;  // beyond the grown box: far out
    float& cell = cells[std::size_t(cy) * std::size_t(gw) + std::size_t(cx)];
    if (cell < 0) cell = measure(cx, cy);
    return cell;
  }
  float measure(int cx, int cy) const {
    const Point c{lx + (cx + 0.5) * 2.25, ly + (cy + 0.5) * 2.25};
    return float(std::clamp((dist_to_ring(c, coarse) - 0.9) / 3.6, 0.0, 1.0));
  }
};

// Cost of pairing sample i of side A with sample j of side B, into cost[i * m + j]; `off` is
// indexed by i - j; `outside` is null when the piece needs no outside test.
FENNORBECK_NO_COVERAGE void pair_costs(std::size_t m, const Point* pa, const Point* pb, const double* off,
                                       OutsideGrid* outside, double* cost) {
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j) {
      const double dx = pa[i].x - pb[j].x, dy = pa[i].y - pb[j].y;
      double c = dx * dx + dy * dy + off[std::ptrdiff_t(i) - std::ptrdiff_t(j)];
      if (outside) c += 10000 * outside->share(Point{(pa[i].x + pb[j].x) / 2, (pa[i].y + pb[j].y) / 2});
      cost[i * m + j] = c;
    }
}

// The plain matching (no pinned pairs): row and column 0 have one predecessor, the rest three
// (diagonal first, then along A, then along B on ties). Most of a reading's work.
FENNORBECK_NO_COVERAGE void plain_matching(std::size_t m, const double* cost, double diag, double alongA,
                                           double alongB, double* d, unsigned char* fr) {
  for (std::size_t j = 1; j < m; ++j) d[j] = d[j - 1] + cost[j] * alongB, fr[j] = 2;
  for (std::size_t i = 1; i < m; ++i) {
    double* row = d + i * m;
    const double* up = row - m;
    const double* c = cost + i * m;
    unsigned char* f = fr + i * m;
    row[0] = up[0] + c[0] * alongA, f[0] = 1;
    for (std::size_t j = 1; j < m; ++j) {
      const double wd = up[j - 1] + c[j] * diag, wa = up[j] + c[j] * alongA, wb = row[j - 1] + c[j] * alongB;
      double v = wd;
      unsigned char k = 0;
      if (wa < v) v = wa, k = 1;
      if (wb < v) v = wb, k = 2;
      row[j] = v, f[j] = k;
    }
  }
}

// Outlines (all rings, at 1.0 spacing) longer than this are read without the stroke analysis,
// whose cost grows faster than the outline: 3,072 is five times a square's perimeter at 150
// across, and keeps one hostile reading within a few seconds under the fuzzer's sanitizers.
constexpr std::size_t kMaxStrokeAnalysisPoints = 3072;

// Reads a piece as one column: every pair of ends, rails matched by a monotone least-cost path.

// Matching cells (samples of one side times samples of the other, summed over the end pairs
// tried, and part widths at their share) that one reading may spend: the test shapes need at
// most about 5 million; a hostile outline cut into many pieces would need over 50 million.
constexpr std::size_t kReadingWork = 6'000'000;

// More ends than this would try more end pairs than a whole piece's split budget (5000).
constexpr std::size_t kMaxEnds = 100;

// `budget`, when given, is charged one unit per pair of ends tried, and no pair is tried once it
// is spent: the split search's bound holds inside a reading too.
std::optional<ColumnRead> read_piece(const Piece& p, const std::vector<End>& ends, long* budget = nullptr,
                                     std::size_t* work = nullptr) {
  if (ends.size() > kMaxEnds) return {};  // no column: the piece costs 3.0
  const std::size_t n = p.size();
  bool concave = false;
  for (double t : p.turn) concave = concave || t <= -6;
  // Arc position of every vertex, for sampling stretches of the ring without copying them.
  std::vector<double> cum(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) cum[i + 1] = cum[i] + p.edge(i);
  const double per = cum[n];
  Polyline closed = p.pts;
  closed.push_back(p.pts.front());
  auto at_arc = [&](double a) {
    a = std::fmod(a, per);
    if (a < 0) a += per;
    const std::size_t k = std::clamp<std::size_t>(
        std::size_t(std::upper_bound(cum.begin(), cum.end(), a) - cum.begin()), 1, n);
    const double seg = cum[k] - cum[k - 1];
    return closed[k - 1] + (closed[k] - closed[k - 1]) * (seg > 0 ? (a - cum[k - 1]) / seg : 0);
  };
  auto stretch = [&](std::size_t u, std::size_t v) {
    double l = cum[v] - cum[u];
    if (l < 0) l += per;
    return l;
  };
  // The outside test on lazily classified 2.25 cells over the ring's box grown by 6.75.
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (Point q : p.pts) lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x), hy = std::max(hy, q.y);
  lx -= 6.75, ly -= 6.75, hx += 6.75, hy += 6.75;
  const int gw = concave ? int(std::ceil((hx - lx) / 2.25)) + 1 : 0;
  const int gh = concave ? int(std::ceil((hy - ly) / 2.25)) + 1 : 0;
  std::vector<float> grid(std::size_t(gw) * std::size_t(gh), -1.0f);
  // Cells are 2.25 across and the ramp starts 0.9 out: every k-th vertex (corners kept) serves.
  Ring coarse;
  if (concave) {
    const std::size_t k = std::max<std::size_t>(1, n / 200);
    for (std::size_t i = 0; i < n; ++i)
      if (i % k == 0 || p.corner[i]) coarse.push_back(p.pts[i]);
    // Cells whose centre is inside are fully inside (scanlines at the centres); cells more than
    // three cells from every edge are far outside. Only the cells between are measured, lazily.
    std::vector<char> near(grid.size(), 0);
    for (std::size_t i = 0; i < coarse.size(); ++i) {
      const Point a = coarse[i], b = coarse[(i + 1) % coarse.size()];
      const int x0 = std::max(0, int(std::floor((std::min(a.x, b.x) - lx) / 2.25)) - 3);
      const int x1 = std::min(gw - 1, int(std::floor((std::max(a.x, b.x) - lx) / 2.25)) + 3);
      const int y0 = std::max(0, int(std::floor((std::min(a.y, b.y) - ly) / 2.25)) - 3);
      const int y1 = std::min(gh - 1, int(std::floor((std::max(a.y, b.y) - ly) / 2.25)) + 3);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) near[std::size_t(y) * std::size_t(gw) + std::size_t(x)] = 1;
    }
    std::vector<double> xs;
    for (int y = 0; y < gh; ++y) {
      const double yc = ly + (y + 0.5) * 2.25;
      xs.clear();
      for (std::size_t i = 0; i < coarse.size(); ++i) {
        const Point a = coarse[i], b = coarse[(i + 1) % coarse.size()];
        if ((a.y <= yc) != (b.y <= yc)) xs.push_back(a.x + (yc - a.y) / (b.y - a.y) * (b.x - a.x));
      }
      std::sort(xs.begin(), xs.end());
      for (int x = 0; x < gw; ++x) {
        const double xc = lx + (x + 0.5) * 2.25;
        const bool in = (std::upper_bound(xs.begin(), xs.end(), xc) - xs.begin()) % 2 == 1;
        float& cell = grid[std::size_t(y) * std::size_t(gw) + std::size_t(x)];
        if (in) cell = 0.0f;
        else if (!near[std::size_t(y) * std::size_t(gw) + std::size_t(x)]) cell = 1.0f;
      }
    }
  }
  OutsideGrid outside{grid, gw, gh, lx, ly, coarse};
  std::optional<ColumnRead> best;
  Polyline a, b;
  std::vector<double> D, C;  // the matching's tables, reused across end pairs
  std::vector<unsigned char> from;
  for (std::size_t e1 = 0; e1 < ends.size(); ++e1)
    for (std::size_t e2 = e1 + 1; e2 < ends.size(); ++e2) {
      if (budget && (*budget)-- <= 0) return best;
      const End& s = ends[e1];
      const End& t = ends[e2];
      // Side A from the first end forward to the second, side B back from the first end.
      const double la = stretch(s.b, t.a), lb = stretch(t.b, s.a);
      if (la <= 0 || lb <= 0 || la + lb > per + 1e-9) continue;
      const std::size_t m = std::clamp<std::size_t>(std::size_t(std::ceil(std::max(la, lb) / (per / 230))), 6, 50);
      if (work) {
        if (*work < m * m) return best;
        *work -= m * m;
      }
      a.resize(m), b.resize(m);
      for (std::size_t k = 0; k < m; ++k) {
        const double f = double(k) / double(m - 1);
        a[k] = at_arc(cum[s.b] + f * la);
        b[k] = at_arc(cum[s.a] - f * lb);
      }
      // Fixed rungs join a vertex of each side; their vertices are kept as samples.
      std::vector<std::pair<std::size_t, std::size_t>> pinned;
      bool fits = true;
      for (auto [u, v] : p.fixed) {
        auto on_a = [&](std::size_t x) { return stretch(s.b, x) <= la + 1e-9; };
        auto on_b = [&](std::size_t x) { return stretch(t.b, x) <= lb + 1e-9; };
        if (!(on_a(u) && on_b(v))) std::swap(u, v);
        if (!(on_a(u) && on_b(v))) {
          fits = false;
          break;
        }
        const std::size_t iu = std::size_t(std::lround(stretch(s.b, u) / la * double(m - 1)));
        const std::size_t jv = std::size_t(std::lround(stretch(v, s.a) / lb * double(m - 1)));
        a[iu] = p.pts[u], b[jv] = p.pts[v];
        pinned.push_back({iu, jv});
      }
      if (!fits) continue;
      auto blocked = [&](std::size_t i, std::size_t j) {
        for (const auto& [iu, jv] : pinned)
          if ((i < iu && j > jv) || (i > iu && j < jv)) return true;
        return false;
      };
      // A step may not jump from before a pinned pair to after it without landing on it.
      auto leaps = [&](std::size_t pi, std::size_t pj, std::size_t i, std::size_t j) {
        for (const auto& [iu, jv] : pinned) {
          const bool before = pi <= iu && pj <= jv && !(pi == iu && pj == jv);
          const bool after = i >= iu && j >= jv && !(i == iu && j == jv);
          if (before && after) return true;
        }
        return false;
      };
      const Polyline& A = a;
      const Polyline& B = b;
      const double wbar = mean_nearest_distance(a, b);
      // The relative-position term depends on i - j only.
      std::vector<double> offDiagonal(2 * m - 1);
      for (std::size_t k = 0; k < offDiagonal.size(); ++k) {
        const double ds = wbar * (double(k) - double(m - 1)) / double(m - 1);
        offDiagonal[k] = 0.5 * ds * ds;
      }
      const Point* pa = a.data();
      const Point* pb = b.data();
      const double* off = offDiagonal.data() + (m - 1);
      C.resize(m * m);
      pair_costs(m, pa, pb, off, concave ? &outside : nullptr, C.data());
      auto pair_cost = [&](std::size_t i, std::size_t j) { return C[i * m + j]; };
      const double stepA = la / double(m - 1), stepB = lb / double(m - 1);
      D.assign(m * m, INFINITY);
      from.assign(m * m, 0);
      const double diag = (stepA + stepB) / 2, alongA = 1.03 * stepA / 2, alongB = 1.03 * stepB / 2;
      const bool constrained = !pinned.empty();
      D[0] = 0;
      if (!constrained) plain_matching(m, C.data(), diag, alongA, alongB, D.data(), from.data());
      for (std::size_t i = 0; constrained && i < m; ++i) {
        double* row = &D[i * m];
        const double* up = i ? &D[(i - 1) * m] : nullptr;
        for (std::size_t j = 0; j < m; ++j) {
          if (i == 0 && j == 0) continue;
          if (blocked(i, j)) continue;  // a monotone path through every pinned pair
          const double c = pair_cost(i, j);
          double v = INFINITY;
          unsigned char f = 0;
          if (up && j) {
            const double w = up[j - 1] + c * diag;
            if (w < v && !leaps(i - 1, j - 1, i, j)) v = w, f = 0;
          }
          if (up) {
            const double w = up[j] + c * alongA;
            if (w < v && !leaps(i - 1, j, i, j)) v = w, f = 1;
          }
          if (j) {
            const double w = row[j - 1] + c * alongB;
            if (w < v && !leaps(i, j - 1, i, j)) v = w, f = 2;
          }
          row[j] = v, from[i * m + j] = f;
        }
      }
      std::vector<std::pair<std::size_t, std::size_t>> path;
      for (std::size_t i = m - 1, j = m - 1;;) {
        path.push_back({i, j});
        if (i == 0 && j == 0) break;
        const unsigned char f = from[i * m + j];
        if (f == 0) --i, --j;
        else if (f == 1) --i;
        else --j;
      }
      std::reverse(path.begin(), path.end());
      if (!std::isfinite(D[m * m - 1])) continue;
      ColumnRead r;
      if (!constrained) {
        // Along the outline, not the chords between samples, so rung ends stay on it.
        auto onA = [&](double f) { return at_arc(cum[s.b] + f / double(m - 1) * la); };
        auto onB = [&](double f) { return at_arc(cum[s.a] - f / double(m - 1) * lb); };
        if (auto averaged = symmetric_average(a, b, path, onA, onB)) {
          r.column.rungs = thin_rungs(*averaged, false, 0.6);
          path.clear();
        }
      }
      // Thinned between pinned rungs, so that the fixed rungs stay.
      std::vector<Rung> run;
      for (const auto& [i, j] : path) {
        run.push_back({a[i], b[j]});
        const bool pin = std::find(pinned.begin(), pinned.end(), std::make_pair(i, j)) != pinned.end();
        if (pin || (i == m - 1 && j == m - 1)) {
          std::vector<Rung> thin = thin_rungs(run, false, 0.6);
          r.column.rungs.insert(r.column.rungs.end(), thin.begin() + (r.column.rungs.empty() ? 0 : 1), thin.end());
          run = {run.back()};
        }
      }
      r.cost = quality(r.column, A, B, r.aspect);
      Point ca{0, 0}, cb{0, 0};
      for (Point q : a) ca += q;
      for (Point q : b) cb += q;
      r.dir = geo::direction(cb - ca);
      if (r.dir.x < 0) r.dir = -r.dir;
      bool better = !best;
      if (best) {
        if (r.cost < best->cost - 0.02) better = true;
        else if (r.cost <= best->cost + 0.02) {
          if (r.aspect * 1.05 < best->aspect) better = true;
          else if (r.aspect <= best->aspect * 1.05) {
            const double ar = std::round(pm::acos(std::clamp(r.dir.x, -1.0, 1.0)) * 1e6);
            const double ab = std::round(pm::acos(std::clamp(best->dir.x, -1.0, 1.0)) * 1e6);
            better = ar < ab || (ar == ab && r.dir.y > best->dir.y);
          }
        }
      }
      if (better) best = std::move(r);
    }
  return best;
}

double ring_area_abs(const Ring& r) { return std::abs(ring_signed_area(r)); }

struct PieceResult {
  std::vector<SatinColumn> columns;
  Rings patches;  // parts lying almost wholly on cuts: read with the junction patches instead
  double penalty = 0, weighted = 0, area = 0;
  int cuts = 0;
  double score() const { return penalty + weighted / std::max(area, 1e-9); }
};

// The part of `p` along the cyclic vertex list `idx`: steps between ring neighbours keep the
// outline's flags, other steps are cuts, subdivided at about 1.0, whose ends become corners.
Piece make_part(const Piece& p, const std::vector<std::size_t>& idx) {
  Piece q;
  const std::size_t n = p.size(), m = idx.size();
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t x = idx[k], y = idx[(k + 1) % m];
    const bool along = y == (x + 1) % n;
    const bool chordEnd = idx[(k + m - 1) % m] != (x + n - 1) % n || !along;
    q.pts.push_back(p.pts[x]);
    q.corner.push_back(p.corner[x] || chordEnd);
    q.marker.push_back(p.marker.empty() ? 0 : p.marker[x]);
    q.cut.push_back(along ? p.cut[x] : 1);
    if (along) continue;
    const Point a = p.pts[x], b = p.pts[y];
    const int steps = std::max(1, int(std::ceil(geo::distance(a, b))));
    for (int s = 1; s < steps; ++s) {
      q.pts.push_back(a + (b - a) * (double(s) / steps));
      q.corner.push_back(0), q.marker.push_back(0), q.cut.push_back(1);
    }
  }
  compute_turns(q);
  return q;  // its width is computed once the cheaper checks pass
}

// Inserts a vertex on edge i (after vertex i) and keeps every per-vertex list in step.
std::size_t insert_vertex(Piece& p, std::size_t i, Point q) {
  const std::size_t at = i + 1;
  p.pts.insert(p.pts.begin() + std::ptrdiff_t(at), q);
  p.cut.insert(p.cut.begin() + std::ptrdiff_t(at), p.cut[i]);
  p.corner.insert(p.corner.begin() + std::ptrdiff_t(at), 0);
  if (!p.marker.empty()) p.marker.insert(p.marker.begin() + std::ptrdiff_t(at), 0);
  for (auto& [u, v] : p.fixed) u += u >= at, v += v >= at;
  compute_turns(p);
  return at;
}

// The vertex at q: an existing one within 1.5, otherwise one inserted on the nearest edge.
std::size_t vertex_at(Piece& p, Point q) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < p.size(); ++i)
    if (geo::distance(p.pts[i], q) < geo::distance(p.pts[best], q)) best = i;
  if (geo::distance(p.pts[best], q) <= 1.5) return best;
  std::size_t edge = 0;
  double ed = INFINITY;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double d = seg_dist2(q, p.pts[i], p.pts[(i + 1) % p.size()]);
    if (d < ed) ed = d, edge = i;
  }
  const Point a = p.pts[edge], d = p.pts[(edge + 1) % p.size()] - a;
  const double l2 = core::dot(d, d);
  return insert_vertex(p, edge, a + d * (l2 > 0 ? std::clamp(core::dot(q - a, d) / l2, 0.0, 1.0) : 0));
}

// Index of the ring's vertex nearest to q, with its squared distance.
FENNORBECK_NO_COVERAGE std::size_t nearest_vertex(Point q, const Ring& ring, double& d2min) {
  const Point* r = ring.data();
  std::size_t near = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const double d2 = core::dot(r[i] - q, r[i] - q);
    if (d2 < d2min) d2min = d2, near = i;
  }
  return near;
}

// Index of the ring's edge (from vertex i to the next) nearest to q, with its squared distance.
FENNORBECK_NO_COVERAGE std::size_t nearest_edge(Point q, const Ring& ring, double& d2min) {
  const Point* r = ring.data();
  const std::size_t n = ring.size();
  std::size_t edge = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d2 = seg_dist2(q, r[i], r[i + 1 == n ? 0 : i + 1]);
    if (d2 < d2min) d2min = d2, edge = i;
  }
  return edge;
}

// Gives the images of every corner and marked vertex under the shape's symmetry the same flags:
// an existing vertex within 1.5 takes them (corner flags combine), otherwise a vertex is
// inserted where the outline passes within 2.0. A piece's corners and tips then come in
// symmetric sets, and so do the ends and cuts read from them.
void symmetrise_vertices(Piece& p, const std::vector<Transform>& transforms) {
  if (transforms.empty() || p.size() < 3) return;
  if (p.marker.size() != p.size()) p.marker.assign(p.size(), 0);
  struct Source {
    Point at;
    char corner;
    signed char marker;
  };
  std::vector<Source> sources;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p.corner[i] || p.marker[i]) sources.push_back({p.pts[i], p.corner[i], p.marker[i]});
  // Inserting is linear in the ring: a hostile outline with thousands of corners gets no more
  // images than a real one needs.
  if (sources.size() * transforms.size() > 4096) return;
  for (const Transform& t : transforms)
    for (const Source& src : sources) {
      const Point q = t(src.at);
      double nd = INFINITY;
      std::size_t v = nearest_vertex(q, p.pts, nd);
      if (nd > 1.5 * 1.5) {
        double ed = INFINITY;
        const std::size_t edge = nearest_edge(q, p.pts, ed);
        if (ed > 2.0 * 2.0) continue;
        const Point a = p.pts[edge], d = p.pts[(edge + 1) % p.size()] - a;
        const double l2 = core::dot(d, d);
        v = insert_vertex(p, edge, a + d * (l2 > 0 ? std::clamp(core::dot(q - a, d) / l2, 0.0, 1.0) : 0.0));
      }
      p.corner[v] = char(p.corner[v] | src.corner);
      if (!p.marker[v]) p.marker[v] = src.marker;
    }
}

// Guides that cross the piece in exactly one stretch become fixed rungs.
void add_fixed_rungs(Piece& p, const std::vector<std::pair<Point, Point>>& guides) {
  for (const auto& [g0, g1] : guides) {
    const Point d = g1 - g0;
    std::vector<double> ts;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Point a = p.pts[i], e = p.pts[(i + 1) % p.size()] - a;
      const double den = core::cross(d, e);
      if (std::abs(den) < 1e-12) continue;
      const double t = core::cross(a - g0, e) / den, u = core::cross(a - g0, d) / den;
      if (t >= 0 && t <= 1 && u >= 0 && u < 1) ts.push_back(t);
    }
    if (dist_to_ring(g0, p.pts) <= 1.5) ts.push_back(0);
    if (dist_to_ring(g1, p.pts) <= 1.5) ts.push_back(1);
    std::sort(ts.begin(), ts.end());
    std::vector<std::pair<double, double>> stretches;
    for (std::size_t k = 0; k + 1 < ts.size(); ++k)
      if (ts[k + 1] - ts[k] > 1e-9 && core::point_in_ring(g0 + d * ((ts[k] + ts[k + 1]) / 2), p.pts))
        stretches.push_back({ts[k], ts[k + 1]});
    if (stretches.size() != 1) continue;
    const std::size_t u = vertex_at(p, g0 + d * stretches[0].first);
    const std::size_t v = vertex_at(p, g0 + d * stretches[0].second);
    if (u != v) p.fixed.push_back({u, v});
  }
}

// Stroke tips near the outline become tip vertices (marker 1), away from cuts and points.
void mark_tips(Piece& p, const std::vector<Point>& tips) {
  if (p.marker.size() != p.size()) p.marker.assign(p.size(), 0);
  for (Point tip : tips) {
    std::size_t edge = 0;
    double ed = INFINITY;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const double d = seg_dist2(tip, p.pts[i], p.pts[(i + 1) % p.size()]);
      if (d < ed) ed = d, edge = i;
    }
    if (std::sqrt(ed) > 8.0 || p.cut[edge]) continue;
    bool nearPoint = false;
    for (std::size_t i = 0; i < p.size() && !nearPoint; ++i)
      nearPoint = p.corner[i] && p.turn[i] > 6 && geo::distance(p.pts[i], tip) < 0.3 * p.width;
    if (nearPoint) continue;
    const Point a = p.pts[edge], d = p.pts[(edge + 1) % p.size()] - a;
    const double l2 = core::dot(d, d);
    const Point on = a + d * (l2 > 0 ? std::clamp(core::dot(tip - a, d) / l2, 0.0, 1.0) : 0);
    const std::size_t v = vertex_at(p, on);
    p.marker[v] = 1;
  }
}

// Splits the ring's vertex cycle along non-crossing chords.
std::vector<std::vector<std::size_t>> split_cycle(std::size_t n,
                                                  const std::vector<std::pair<std::size_t, std::size_t>>& cuts) {
  std::vector<std::vector<std::size_t>> parts(1);
  for (std::size_t i = 0; i < n; ++i) parts[0].push_back(i);
  for (const auto& [a, b] : cuts) {
    bool done = false;
    for (std::size_t k = 0; k < parts.size() && !done; ++k) {
      const auto& part = parts[k];
      const auto ia = std::find(part.begin(), part.end(), a), ib = std::find(part.begin(), part.end(), b);
      if (ia == part.end() || ib == part.end()) continue;
      const std::size_t pa = std::size_t(ia - part.begin()), pb = std::size_t(ib - part.begin()), m = part.size();
      std::vector<std::size_t> one, two;
      for (std::size_t i = pa;; i = (i + 1) % m) {
        one.push_back(part[i]);
        if (i == pb) break;
      }
      for (std::size_t i = pb;; i = (i + 1) % m) {
        two.push_back(part[i]);
        if (i == pa) break;
      }
      if (one.size() < 3 || two.size() < 3) return {};
      parts[k] = std::move(one);
      parts.push_back(std::move(two));
      done = true;
    }
    if (!done) return {};
  }
  return parts;
}

// Share of the ring's length that lies on cuts.
double cut_share(const Piece& p) {
  double on = 0, all = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double l = p.edge(i);
    all += l;
    if (p.cut[i]) on += l;
  }
  return all > 0 ? on / all : 0;
}

struct Memo {
  std::size_t* work = nullptr;        // the reading's matching cells left (kReadingWork)
  std::vector<Transform> transforms;  // the shape's symmetry, for symmetric cut sets
  bool ownSymmetry = false;           // cut sets only under the transforms mapping a part onto itself
  std::vector<std::pair<Point, Point>> guides;
  std::vector<Medial> medial;
  struct Seen {
    Ring ring;
    double area;
    int depth;
    PieceResult result;
  };
  std::vector<Seen> seen;  // parts read so far, for parts that are their images
  std::map<std::pair<std::vector<long>, int>, PieceResult> results;
  std::map<std::vector<long>, std::pair<std::size_t, std::optional<ColumnRead>>> reads;
};

PieceResult split_piece_uncached(const Piece& p, int depth, long& budget, Memo& memo);

// A part's width probes a 16 x 16 grid against its outline (at most about 100 points): charged
// to the reading's work like the matching cells it costs about as much as.
void charge_width(Memo& memo, const Piece& q) {
  if (!memo.work) return;
  const std::size_t cost = 64 * std::min<std::size_t>(q.size(), 200);
  *memo.work -= std::min(*memo.work, cost);
}

// Less work left than one end pair's largest matching.
bool out_of_work(const Memo& memo) { return memo.work && *memo.work < 50 * 50; }

// Closest point of ring r to p: segment index and parameter.
std::pair<std::size_t, double> closest_on(const Ring& r, Point p) {
  std::size_t bi = 0;
  double bt = 0, bd = INFINITY;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const Point a = r[i], d = r[(i + 1) % r.size()] - a;
    const double l2 = core::dot(d, d);
    const double t = l2 > 0 ? std::clamp(core::dot(p - a, d) / l2, 0.0, 1.0) : 0;
    const Point e = p - (a + d * t);
    const double d2 = core::dot(e, e);
    if (d2 < bd) bd = d2, bi = i, bt = t;
  }
  return {bi, bt};
}

Point on_ring(const Ring& r, std::size_t i, double t) { return r[i] + (r[(i + 1) % r.size()] - r[i]) * t; }

// The inverse of a rotation or reflection about its centre (their matrices are orthogonal).
Transform inverse(const Transform& t) {
  Transform u = t;
  std::swap(u.m01, u.m10);
  return u;
}

// Whether every point of `from` (about 64 of them), mapped by t, lies within 2.0 of `to`.
bool lands_on(const Ring& from, const Ring& to, const Transform& t) {
  const std::size_t step = std::max<std::size_t>(1, from.size() / 64);
  for (std::size_t i = 0; i < from.size(); i += step)
    if (dist_to_ring(t(from[i]), to) > 2.0) return false;
  return true;
}

// Parts met again in one search (points equal to a tenth) at the same depth are read once.
PieceResult split_piece(const Piece& p, int depth, long& budget, Memo& memo) {
  std::vector<long> key;
  key.reserve(2 * p.size());
  for (Point q : p.pts) key.push_back(std::lround(q.x * 10)), key.push_back(std::lround(q.y * 10));
  auto k = std::make_pair(std::move(key), depth);
  if (const auto it = memo.results.find(k); it != memo.results.end()) return it->second;
  // A part that is the image of one read before under the shape's symmetry takes its columns.
  const double area = ring_area_abs(p.pts);
  for (const Memo::Seen& seen : memo.seen) {
    if (seen.depth != depth || std::abs(seen.area - area) > 0.03 * std::max(seen.area, area)) continue;
    for (const Transform& t : memo.transforms) {
      if (!lands_on(seen.ring, p.pts, t) || !lands_on(p.pts, seen.ring, inverse(t))) continue;
      PieceResult r = seen.result;
      // The transforms are only as exact as the symmetry search: rung ends go back onto the outline.
      auto onto = [&](Point q) {
        const auto [i, u] = closest_on(p.pts, q);
        return on_ring(p.pts, i, u);
      };
      for (SatinColumn& c : r.columns)
        for (Rung& g : c.rungs) {
          g = {onto(t(g[0])), onto(t(g[1]))};
          if (t.reflection) std::swap(g[0], g[1]);  // keep the left rail on the left
        }
      for (Ring& ring : r.patches) {
        for (Point& q : ring) q = t(q);
        if (t.reflection) std::reverse(ring.begin(), ring.end());
      }
      memo.results.emplace(std::move(k), r);
      return r;
    }
  }
  PieceResult r = split_piece_uncached(p, depth, budget, memo);
  if (!memo.transforms.empty()) memo.seen.push_back({p.pts, area, depth, r});
  memo.results.emplace(std::move(k), r);
  return r;
}

PieceResult split_piece_uncached(const Piece& piece, int depth, long& budget, Memo& memo) {
  Piece guided = piece;
  if (!memo.guides.empty()) {
    guided.fixed.clear();
    add_fixed_rungs(guided, memo.guides);
  }
  const Piece& p = guided;
  PieceResult res;
  res.area = ring_area_abs(p.pts);
  std::vector<long> key;
  for (Point q : p.pts) key.push_back(std::lround(q.x * 10)), key.push_back(std::lround(q.y * 10));
  auto known = memo.reads.find(key);
  if (known == memo.reads.end()) {
    // The column of a part does not depend on the depth it is met at: read it once.
    const std::vector<End> ends = find_ends(p);
    // The reading takes its pairs from the budget as it tries them.
    known = memo.reads.emplace(std::move(key), std::make_pair(ends.size(), read_piece(p, ends, &budget, memo.work))).first;
  }
  const std::optional<ColumnRead>& col = known->second.second;
  double cost = col ? col->cost : 3.0;
  // A patch between cuts costs nothing here: it is read with the junction patches.
  const bool patch = cut_share(p) >= 0.97;
  if (patch) cost = 0.0, res.patches.push_back(p.pts);
  else if (col) res.columns.push_back(col->column);
  double sharpest = 0;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p.corner[i]) sharpest = std::min(sharpest, p.turn[i]);
  res.penalty = sharpest <= -55 ? 0.2 : 0.0;
  res.weighted = res.area * cost;
  const double threshold = sharpest <= -45 ? 0.1 : 0.2;
  if (depth == 0 || budget <= 0 || out_of_work(memo) || res.penalty + cost <= threshold) return res;

  // Cuts from concave corners, best class (aimed, both concave) and shortest first.
  const std::size_t n = p.size();
  struct Cut {
    std::size_t a, b;
    int cls;
    double len;
    bool aimed;
  };
  std::vector<Cut> cuts;
  for (std::size_t a = 0; a < n; ++a) {
    if (!(p.corner[a] && p.turn[a] < -6)) continue;
    const Point bis = geo::direction(-(geo::direction(p.pts[(a + n - 1) % n] - p.pts[a]) +
                                          geo::direction(p.pts[(a + 1) % n] - p.pts[a])));
    for (std::size_t b = 0; b < n; ++b) {
      const std::size_t gap = (b + n - a) % n;
      if (gap < 2 || gap > n - 2 || !(p.corner[b] || (!p.marker.empty() && p.marker[b]))) continue;
      const double d = geo::distance(p.pts[a], p.pts[b]);
      if (d < 0.15 * p.width || d > 2.5 * p.width) continue;
      if (!core::point_in_ring((p.pts[a] + p.pts[b]) / 2.0, p.pts)) continue;
      bool crossing = false;
      for (std::size_t i = 0; i < n && !crossing; ++i) {
        const std::size_t j = (i + 1) % n;
        if (i == a || j == a || i == b || j == b) continue;
        crossing = segments_cross(p.pts[a], p.pts[b], p.pts[i], p.pts[j]);
      }
      if (crossing) continue;
      const bool concaveB = p.corner[b] && p.turn[b] < -6;
      const bool aimed = core::dot(geo::direction(p.pts[b] - p.pts[a]), bis) >= 0.9063077870366499 &&
                         p.corner[b] && p.turn[b] > 6;
      cuts.push_back({a, b, 1 + int(concaveB) + (aimed ? 3 : 0), d, aimed});
    }
  }
  std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) {
    return x.cls != y.cls ? x.cls > y.cls : x.len < y.len;
  });
  // The ring vertex within 2.0 of a transformed vertex.
  auto image = [&](const Transform& t, std::size_t v) -> std::optional<std::size_t> {
    const Point q = t(p.pts[v]);
    std::optional<std::size_t> best;
    double bd = 4.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double d2 = core::dot(p.pts[i] - q, p.pts[i] - q);
      if (d2 <= bd) bd = d2, best = i;
    }
    return best;
  };
  PieceResult best = res;
  int tried = 0;
  std::set<std::vector<std::pair<std::size_t, std::size_t>>> seenSets;
  // A stroke region's cuts are mirrored under the transforms that map it onto itself: a region
  // that is not symmetric as the shape is (the stem of an "E" split off from its bars) has no
  // images of its cuts under the rest, and would otherwise never be cut.
  std::vector<Transform> own;
  for (const Transform& t : memo.transforms)
    if (!memo.ownSymmetry || lands_on(p.pts, p.pts, t)) own.push_back(t);
  for (const Cut& c : cuts) {
    if (tried >= 8 || budget <= 0 || out_of_work(memo)) break;
    // The cut with its images under the shape's symmetry.
    std::vector<std::pair<std::size_t, std::size_t>> set = {{std::min(c.a, c.b), std::max(c.a, c.b)}};
    bool complete = true;
    for (const Transform& t : own) {
      const auto ia = image(t, c.a), ib = image(t, c.b);
      if (!ia || !ib) {
        complete = false;
        break;
      }
      if (*ia == *ib) continue;
      set.push_back({std::min(*ia, *ib), std::max(*ia, *ib)});
    }
    if (!complete) continue;
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    if (!seenSets.insert(set).second) continue;
    bool crossing = false;
    for (std::size_t i = 0; i < set.size() && !crossing; ++i)
      for (std::size_t j = i + 1; j < set.size() && !crossing; ++j)
        crossing = segments_cross(p.pts[set[i].first], p.pts[set[i].second], p.pts[set[j].first],
                                  p.pts[set[j].second]);
    if (crossing) continue;
    const auto cycles = split_cycle(n, set);
    if (cycles.size() != set.size() + 1) continue;
    std::vector<Piece> parts;
    bool ok = true;
    double longest = 0;
    for (const auto& [x, y] : set) longest = std::max(longest, geo::distance(p.pts[x], p.pts[y]));
    double narrowest = INFINITY;
    for (const auto& cyc : cycles) {
      Piece q = make_part(p, cyc);
      const double area = ring_area_abs(q.pts);
      // A small part must be a patch between cuts, not a sliver of the outline.
      if (area < 1.0 || (area < 225 && cut_share(q) < 0.97)) {
        ok = false;
        break;
      }
      parts.push_back(std::move(q));
    }
    if (!ok) continue;
    for (Piece& q : parts) {
      compute_width(q, memo.medial), narrowest = std::min(narrowest, q.width);
      charge_width(memo, q);
    }
    if (longest > 2.5 * narrowest) continue;
    ++tried;
    bool sharpAimed = true;
    for (const auto& [x, y] : set) {
      const bool fromX = p.turn[x] <= -45 && p.corner[x], fromY = p.turn[y] <= -45 && p.corner[y];
      sharpAimed = sharpAimed && (fromX || fromY) && c.aimed;
    }
    PieceResult sum;
    sum.penalty = sharpAimed ? 0.1 : 0.2;
    sum.cuts = int(set.size());
    bool abandoned = false;
    for (const Piece& q : parts) {
      // Deeper splitting only while the split so far still promises to beat the best.
      const double running = sum.penalty + sum.weighted / std::max(res.area, 1e-9);
      const int d = running + 0.1 < best.score() ? depth - 1 : 0;
      PieceResult r = split_piece(q, d, budget, memo);
      sum.penalty += r.penalty;
      sum.weighted += r.weighted;
      sum.area += r.area;
      sum.cuts += r.cuts;
      sum.columns.insert(sum.columns.end(), r.columns.begin(), r.columns.end());
      sum.patches.insert(sum.patches.end(), r.patches.begin(), r.patches.end());
      if (sum.penalty + sum.weighted / std::max(res.area, 1e-9) >= best.score() - 1e-9) {
        abandoned = true;
        break;
      }
    }
    if (!abandoned && sum.score() < best.score() - 1e-9) best = std::move(sum);
  }
  return best;
}

using HolePart = Piece;

struct Region {
  Piece outer;  // counter-clockwise, with its flags
  Rings holes;  // clockwise
  std::vector<std::vector<char>> holeCuts;  // per hole, its edges on cuts (empty: none)
  const std::vector<char>* cuts_of(std::size_t h) const {
    return h < holeCuts.size() && !holeCuts[h].empty() ? &holeCuts[h] : nullptr;
  }
};

struct HoleCut {
  int far = -1;  // the ring the cut ends on: -1 the outer ring, otherwise that hole
  Point onHole, onOuter;  // onOuter: the end on the far ring
  std::size_t holeSeg = 0, outerSeg = 0;  // segment of each ring the end lies on
  double holeT = 0, outerT = 0;
  double holeArc = 0;  // position of the hole end along the hole
  double len = 0;
};

// Valid cuts between a hole and the other rings (the outline, and the other holes when
// `toHoles`), shortest first.
std::vector<HoleCut> hole_cuts(const Region& reg, std::size_t h, bool toHoles) {
  const Ring& hole = reg.holes[h];
  const Ring& outer = reg.outer.pts;
  const auto hcum = geo::ring_arc_lengths(hole, true);
  std::vector<HoleCut> out;
  auto add = [&](int far, const Ring& other, std::size_t hs, double ht, std::size_t os, double ot) {
    HoleCut c{far, on_ring(hole, hs, ht), on_ring(other, os, ot), hs, os, ht, ot,
              hcum[hs] + ht * (hcum[hs + 1] - hcum[hs]), 0};
    c.len = geo::distance(c.onHole, c.onOuter);
    if (c.len < 1e-6) return;
    const Point mid = (c.onHole + c.onOuter) / 2.0;
    if (!core::point_in_ring(mid, outer)) return;
    for (const Ring& r : reg.holes)
      if (core::point_in_ring(mid, r)) return;
    const Point a = c.onHole + (c.onOuter - c.onHole) * 0.001, b = c.onOuter + (c.onHole - c.onOuter) * 0.001;
    auto crosses = [&](const Ring& r) {
      for (std::size_t i = 0; i < r.size(); ++i) {
        const Point p = r[i], q = r[(i + 1) % r.size()];
        const double d1 = core::cross(b - a, p - a), d2 = core::cross(b - a, q - a);
        const double d3 = core::cross(q - p, a - p), d4 = core::cross(q - p, b - p);
        if (((d1 >= 0 && d2 <= 0) || (d1 <= 0 && d2 >= 0)) && ((d3 >= 0 && d4 <= 0) || (d3 <= 0 && d4 >= 0)))
          return true;
      }
      return false;
    };
    if (crosses(outer)) return;
    for (const Ring& r : reg.holes)
      if (crosses(r)) return;
    out.push_back(c);
  };
  const std::size_t hk = std::max<std::size_t>(1, hole.size() / 180);
  for (int far = -1; far < int(reg.holes.size()); ++far) {
    if (far == int(h) || (far >= 0 && !toHoles)) continue;
    const Ring& other = far < 0 ? outer : reg.holes[std::size_t(far)];
    const std::size_t ok = std::max<std::size_t>(1, other.size() / (far < 0 ? 360 : 180));
    for (std::size_t i = 0; i < hole.size(); i += hk) {
      const auto [os, ot] = closest_on(other, hole[i]);
      add(far, other, i, 0, os, ot);
    }
    for (std::size_t i = 0; i < other.size(); i += ok) {
      const auto [hs, ht] = closest_on(hole, other[i]);
      add(far, other, hs, ht, i, 0);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const HoleCut& x, const HoleCut& y) { return x.len < y.len; });
  return out;
}

// The two cuts of a hole: the most level of the nearly shortest, then one far round the hole.
// Both cuts end on the same ring, so that they split the region in two.
std::optional<std::pair<HoleCut, HoleCut>> choose_cuts(const Region& reg, std::size_t h, bool toHoles) {
  const std::vector<HoleCut> cand = hole_cuts(reg, h, toHoles);
  if (cand.empty()) return {};
  const double lim = 1.03 * cand.front().len;
  const HoleCut* first = nullptr;
  auto level = [](const HoleCut& c) { return std::round(std::abs(c.onOuter.y - c.onHole.y) / c.len * 1000); };
  for (const HoleCut& c : cand) {
    if (c.len > lim) break;
    if (!first || level(c) < level(*first) ||
        (level(c) == level(*first) && c.onHole.y + c.onOuter.y < first->onHole.y + first->onOuter.y))
      first = &c;
  }
  const double per = geo::ring_arc_lengths(reg.holes[h], true).back();
  auto round_dist = [per](double a, double b) {
    const double d = std::fmod(std::abs(a - b), per);
    return std::min(d, per - d);
  };
  std::vector<const HoleCut*> second;
  for (const HoleCut& c : cand) {
    if (c.far != first->far || round_dist(c.holeArc, first->holeArc) < per / 3) continue;
    if (segments_cross(c.onHole, c.onOuter, first->onHole, first->onOuter)) continue;
    if (geo::distance(c.onOuter, first->onOuter) <= 1e-6) continue;
    second.push_back(&c);
  }
  if (second.empty()) return {};
  const double lim2 = 1.03 * second.front()->len;
  const HoleCut* pick = nullptr;
  for (const HoleCut* c : second) {
    if (c->len > lim2) break;
    if (!pick || round_dist(c->holeArc, first->holeArc) > round_dist(pick->holeArc, first->holeArc)) pick = c;
  }
  return std::make_pair(*first, *pick);
}

// A ring walked from (seg a, t a) forward to (seg b, t b), end points included.
void walk(const Ring& r, std::size_t sa, double ta, std::size_t sb, double tb, Ring& out,
          std::vector<char>* cuts, const std::vector<char>* ringCuts, std::vector<char>* corners,
          const std::vector<char>* ringCorners) {
  const std::size_t n = r.size();
  auto push = [&](Point p, char cut, char corner) {
    out.push_back(p);
    if (cuts) cuts->push_back(cut);
    if (corners) corners->push_back(corner);
  };
  push(on_ring(r, sa, ta), ringCuts ? (*ringCuts)[sa] : 0, 1);
  std::size_t i = (sa + 1) % n;
  if (!(sa == sb && tb > ta)) {
    for (std::size_t guard = 0; guard < n; ++guard) {
      push(r[i], ringCuts ? (*ringCuts)[i] : 0, ringCorners ? (*ringCorners)[i] : 0);
      if (i == sb) break;
      i = (i + 1) % n;
    }
  }
  push(on_ring(r, sb, tb), 1, 1);  // the cut leaves from here
}

// Splits regions until no part has a hole.
bool cut_holes(Region reg, std::vector<HolePart>& parts) {
  if (reg.holes.empty()) {
    parts.push_back(std::move(reg.outer));
    return true;
  }
  // Cuts may end on another hole; when no such pair of cuts serves, holes are cut to the outline.
  std::optional<std::pair<HoleCut, HoleCut>> best;
  std::size_t bh = 0;
  for (bool toHoles : {true, false}) {
    for (std::size_t h = 0; h < reg.holes.size(); ++h) {
      auto c = choose_cuts(reg, h, toHoles);
      if (c && (!best || c->first.len < best->first.len)) best = c, bh = h;
    }
    if (best || reg.holes.size() < 2) break;
  }
  if (!best) return false;
  const auto& [c1, c2] = *best;
  const Ring& hole = reg.holes[bh];
  const bool toHole = c1.far >= 0;
  const Ring& farRing = toHole ? reg.holes[std::size_t(c1.far)] : reg.outer.pts;
  const std::vector<char>* farCuts = toHole ? reg.cuts_of(std::size_t(c1.far)) : &reg.outer.cut;
  const std::vector<char>* farCorners = toHole ? nullptr : &reg.outer.corner;
  auto build = [&](const HoleCut& from, const HoleCut& to) {
    // The far ring from one cut to the other, across, along the hole back, and across again.
    Piece q;
    walk(farRing, from.outerSeg, from.outerT, to.outerSeg, to.outerT, q.pts, &q.cut, farCuts, &q.corner, farCorners);
    Ring h;
    std::vector<char> hc, hk;
    walk(hole, to.holeSeg, to.holeT, from.holeSeg, from.holeT, h, &hc, reg.cuts_of(bh), &hk, nullptr);
    q.pts.insert(q.pts.end(), h.begin(), h.end());
    q.cut.insert(q.cut.end(), hc.begin(), hc.end());
    q.corner.insert(q.corner.end(), hk.begin(), hk.end());
    q.cut.back() = 1;
    // The cuts themselves, divided at about 1.0 like the outline.
    Piece d;
    for (std::size_t i = 0; i < q.pts.size(); ++i) {
      const Point a = q.pts[i], b = q.pts[(i + 1) % q.pts.size()];
      d.pts.push_back(a), d.cut.push_back(q.cut[i]), d.corner.push_back(q.corner[i]);
      if (!q.cut[i]) continue;
      const int steps = std::max(1, int(std::ceil(geo::distance(a, b))));
      for (int k = 1; k < steps; ++k) {
        d.pts.push_back(a + (b - a) * (double(k) / steps));
        d.cut.push_back(1), d.corner.push_back(0);
      }
    }
    compute_turns(d);
    return d;
  };
  Piece one = build(c1, c2), two = build(c2, c1);
  double whole = ring_signed_area(reg.outer.pts);
  for (const Ring& r : reg.holes) whole -= std::abs(ring_signed_area(r));
  const double a1 = ring_signed_area(one.pts), a2 = ring_signed_area(two.pts);
  if (!toHole) {
    const double region = ring_signed_area(reg.outer.pts) - std::abs(ring_signed_area(hole));
    if (!(a1 > 0 && a2 > 0) || std::abs(a1 + a2 - region) > 0.01 * std::abs(region)) return false;
    Region r1{std::move(one), {}, {}}, r2{std::move(two), {}, {}};
    for (std::size_t h = 0; h < reg.holes.size(); ++h) {
      if (h == bh) continue;
      Region& r = core::point_in_ring(reg.holes[h].front(), r1.outer.pts) ? r1 : r2;
      r.holes.push_back(reg.holes[h]);
      r.holeCuts.push_back(reg.cuts_of(h) ? *reg.cuts_of(h) : std::vector<char>{});
    }
    return cut_holes(std::move(r1), parts) && cut_holes(std::move(r2), parts);
  }
  // Between two holes: one cycle bounds the part between the cuts (counter-clockwise), the other
  // the two holes joined into one (clockwise), which the rest of the region keeps as its hole.
  if (!((a1 > 0) != (a2 > 0))) return false;
  Piece& between = a1 > 0 ? one : two;
  Piece& joined = a1 > 0 ? two : one;
  const double gap = std::abs(ring_signed_area(joined.pts)) - std::abs(ring_signed_area(hole)) -
                     std::abs(ring_signed_area(farRing));
  if (!(ring_signed_area(between.pts) > 0) ||
      std::abs(ring_signed_area(between.pts) - gap) > 0.01 * std::abs(whole))
    return false;
  Region r1{std::move(between), {}, {}}, r2{reg.outer, {}, {}};
  for (std::size_t h = 0; h < reg.holes.size(); ++h) {
    if (h == bh || int(h) == c1.far) continue;
    Region& r = core::point_in_ring(reg.holes[h].front(), r1.outer.pts) ? r1 : r2;
    r.holes.push_back(reg.holes[h]);
    r.holeCuts.push_back(reg.cuts_of(h) ? *reg.cuts_of(h) : std::vector<char>{});
  }
  r2.holes.push_back(std::move(joined.pts));
  r2.holeCuts.push_back(std::move(joined.cut));
  return cut_holes(std::move(r1), parts) && cut_holes(std::move(r2), parts);
}

// ---- junction patches -------------------------------------------------------------------------

// Concave bend points of a ring (region on its left): curvature over nine vertices below -0.03
// and a local minimum.
std::vector<Point> concave_bends(const Ring& r) {
  const std::size_t n = r.size();
  std::vector<Point> out;
  if (n < 11) return out;
  std::vector<double> turn(n), edge(n), k(n);
  for (std::size_t i = 0; i < n; ++i) {
    turn[i] = turn_deg(r[(i + n - 1) % n], r[i], r[(i + 1) % n]) * kPi / 180;
    edge[i] = geo::distance(r[i], r[(i + 1) % n]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    double t = 0, len = 0;
    for (std::size_t d = 0; d < 9; ++d) t += turn[(i + n - 4 + d) % n];
    for (std::size_t d = 0; d < 8; ++d) len += edge[(i + n - 4 + d) % n];
    k[i] = len > 0 ? t / len : 0;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (k[i] < -0.03 && k[i] < k[(i + 1) % n] && k[i] <= k[(i + n - 1) % n]) out.push_back(r[i]);
  return out;
}

bool inside_shape(Point p, const Ring& outer, const Rings& holes) {
  if (!core::point_in_ring(p, outer)) return false;
  for (const Ring& h : holes)
    if (core::point_in_ring(p, h)) return false;
  return true;
}

// Patches at the junctions where three or more strokes meet: polygons through the shape's
// concave corners and bend points round each group of junction discs, made symmetric.
Rings junction_patches(const Piece& whole, const Rings& holes, const std::vector<Medial>& discs,
                       const std::vector<Polyline>& strokes, const std::vector<Transform>& transforms) {
  Rings out;
  if (discs.empty()) return out;
  // Discs closer than the sum of their radii form one group.
  std::vector<std::size_t> group(discs.size());
  std::iota(group.begin(), group.end(), 0);
  auto root = [&](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  for (std::size_t i = 0; i < discs.size(); ++i)
    for (std::size_t j = i + 1; j < discs.size(); ++j)
      if (geo::distance(discs[i].p, discs[j].p) < discs[i].r + discs[j].r) group[root(j)] = root(i);
  std::vector<Point> concave;
  for (std::size_t i = 0; i < whole.size(); ++i)
    if (whole.corner[i] && whole.turn[i] < -6) concave.push_back(whole.pts[i]);
  for (Point q : concave_bends(whole.pts)) concave.push_back(q);
  for (const Ring& h : holes)
    for (Point q : concave_bends(h)) concave.push_back(q);
  for (std::size_t g = 0; g < discs.size(); ++g) {
    if (root(g) != g) continue;
    Point c{0, 0};
    double radius = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < discs.size(); ++i)
      if (root(i) == g) c += discs[i].p, radius = std::max(radius, discs[i].r), ++count;
    c = c / double(count);
    std::size_t meeting = 0;
    for (const Polyline& line : strokes) {
      double d = INFINITY;
      for (std::size_t k = 0; k + 1 < line.size(); ++k) d = std::min(d, geo::point_segment_distance(c, line[k], line[k + 1]));
      if (line.size() == 1) d = geo::distance(c, line[0]);
      meeting += d <= radius;
    }
    if (meeting < 3) continue;
    std::vector<std::pair<double, Point>> around;
    for (Point q : concave)
      if (geo::distance(q, c) <= 1.6 * radius) around.push_back({pm::atan2(q.y - c.y, q.x - c.x), q});
    // Points at one angle keep one order on every standard library: nearer first.
    std::sort(around.begin(), around.end(), [&](const auto& a, const auto& b) {
      const double da = core::dot(a.second - c, a.second - c), db = core::dot(b.second - c, b.second - c);
      return std::tie(a.first, da, a.second.x, a.second.y) < std::tie(b.first, db, b.second.x, b.second.y);
    });
    Ring poly;
    for (const auto& [ang, q] : around)
      if (poly.empty() || geo::distance(poly.back(), q) >= 4.0) poly.push_back(q);
    if (poly.size() >= 3 && geo::distance(poly.back(), poly.front()) < 4.0) poly.pop_back();
    if (poly.size() < 3) continue;
    bool inside = true;
    for (std::size_t i = 0; i < poly.size() && inside; ++i)
      for (double f : {0.25, 0.5, 0.75})
        inside = inside && inside_shape(poly[i] + (poly[(i + 1) % poly.size()] - poly[i]) * f, whole.pts, holes);
    if (!inside) continue;
    // Each vertex becomes the mean of the symmetric images that the patch has.
    Ring sym = poly;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      Point sum = poly[i];
      double n = 1;
      for (const Transform& t : transforms) {
        const Point q = t(poly[i]);
        for (Point v : poly)
          if (geo::distance(v, q) <= 2.0) {
            // Back through the inverse map (rotations and reflections are orthogonal).
            const Point d = v - t.c;
            sum += t.c + Point{t.m00 * d.x + t.m10 * d.y, t.m01 * d.x + t.m11 * d.y};
            n += 1;
            break;
          }
      }
      // Back onto the outline it came from: the transforms are only as exact as the search.
      sym[i] = sum / n;
      double best = INFINITY;
      Point on = sym[i];
      for (const Ring* r : [&] {
             std::vector<const Ring*> rs = {&whole.pts};
             for (const Ring& h : holes) rs.push_back(&h);
             return rs;
           }()) {
        const auto [seg, t] = closest_on(*r, sym[i]);
        const Point q = on_ring(*r, seg, t);
        if (geo::distance(q, sym[i]) < best) best = geo::distance(q, sym[i]), on = q;
      }
      sym[i] = on;
    }
    if (ring_signed_area(sym) < 0) std::reverse(sym.begin(), sym.end());
    // A chord past a concave corner would leave the shape: the patch keeps only what lies in it.
    Rings shape = {whole.pts};
    shape.insert(shape.end(), holes.begin(), holes.end());
    Ring largest;
    for (Ring& r : overlay_ring_lists({sym}, shape, RingOp::Intersection))
      if (ring_signed_area(r) > 0 && ring_signed_area(r) > ring_signed_area(largest)) largest = std::move(r);
    if (largest.size() >= 3 && ring_signed_area(largest) > 1e-6) out.push_back(std::move(largest));
  }
  return out;
}

// A cut reaches the outline where its edges come within 1.5 of it: every run of cut edges is
// carried on along the neighbouring edges that stay on its line (0.05 aside, 5.5 along at most).
void extend_cut_runs(Piece& q) {
  const std::size_t n = q.size();
  if (n < 3) return;
  const std::vector<char> was = q.cut;
  for (std::size_t i = 0; i < n; ++i) {
    for (int dir : {1, -1}) {
      // A run's last edge going forward (dir 1) or its first going back (dir -1).
      const std::size_t next = dir > 0 ? (i + 1) % n : (i + n - 1) % n;
      if (!was[i] || was[next]) continue;
      const Point a = q.pts[i], b = q.pts[(i + 1) % n];
      const double len = geo::distance(a, b);
      if (len < 1e-9) continue;
      const Point u = (b - a) / len;
      const Point from = dir > 0 ? b : a;
      for (std::size_t e = next, steps = 0; !was[e] && steps < n; e = dir > 0 ? (e + 1) % n : (e + n - 1) % n, ++steps) {
        const Point far = dir > 0 ? q.pts[(e + 1) % n] : q.pts[e];
        const Point d = far - from;
        if (std::abs(core::cross(u, d)) > 0.05 || std::abs(core::dot(u, d)) > 5.5) break;
        q.cut[e] = 1;
      }
    }
  }
}

// Regions from a ring list (outer rings counter-clockwise, holes clockwise): each outer ring with
// the holes inside it, its edges along a patch or away from the shape's outline (more than 1.5)
// marked as cuts, their ends fixed corners, divided at about 1.0. Empty when the rings are too
// long to read.
std::vector<Region> regions_of(const Rings& rest, const Rings& shape, const Rings& patches, const Piece& whole,
                               std::size_t& points) {
  std::vector<Region> out;
  // The outline at every k-th vertex (corners kept) for the 1.5 test, and the corners alone.
  Rings coarse(1);
  std::vector<Point> corners;
  const std::size_t step = std::max<std::size_t>(1, whole.size() / 256);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (whole.corner[i]) corners.push_back(whole.pts[i]);
    if (i % step == 0 || whole.corner[i]) coarse[0].push_back(whole.pts[i]);
  }
  for (std::size_t h = 1; h < shape.size(); ++h) {
    coarse.emplace_back();
    for (std::size_t i = 0; i < shape[h].size(); i += step) coarse.back().push_back(shape[h][i]);
  }
  auto from_outline = [&](Point m) {
    double d = INFINITY;
    for (const Ring& c : coarse) d = std::min(d, dist_to_ring(m, c));
    return d;
  };
  Rings holes;
  for (const Ring& r : rest) {
    if (r.size() < 3) continue;
    points += std::size_t(std::ceil(geo::ring_arc_lengths(r, true).back())) + r.size();
    if (points > kMaxAnalysedPoints) return {};
    if (ring_signed_area(r) < 0) {
      holes.push_back(r);
      continue;
    }
    auto on_patch = [&](Point q) {
      for (const Ring& pr : patches)
        for (std::size_t i = 0; i < pr.size(); ++i)
          if (geo::point_segment_distance(q, pr[i], pr[(i + 1) % pr.size()]) <= 0.001) return true;
      return false;
    };
    Piece q;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Point a0 = r[i], b0 = r[(i + 1) % r.size()];
      const bool cut = (on_patch(a0) && on_patch(b0)) || from_outline((a0 + b0) / 2.0) > 1.5;
      // Region outlines follow the shape's within the cleaning's 0.3 gap.
      char corner = 0;
      for (std::size_t k = 0; k < corners.size() && !corner; ++k) corner = geo::distance(corners[k], a0) <= 0.5;
      const int steps = std::max(1, int(std::ceil(geo::distance(a0, b0))));
      for (int k = 0; k < steps; ++k) {
        q.pts.push_back(a0 + (b0 - a0) * (double(k) / steps));
        q.cut.push_back(cut), q.corner.push_back(k == 0 ? corner : 0);
      }
    }
    extend_cut_runs(q);
    for (std::size_t i = 0; i < q.size(); ++i)
      if (q.cut[i] != q.cut[(i + q.size() - 1) % q.size()]) q.corner[i] = 1;  // where a cut meets the outline
    compute_turns(q);
    out.push_back({std::move(q), {}, {}});
  }
  for (Ring& h : holes) {
    for (Region& reg : out)
      if (core::point_in_ring(h.front(), reg.outer.pts)) {
        reg.holes.push_back(std::move(h));
        break;
      }
  }
  return out;
}

// The regions of the shape outside the patches; slivers left between a patch and the outline
// are dropped.
std::vector<Region> regions_without(const Rings& shape, const Rings& patches, const Piece& whole) {
  Rings rest = overlay_ring_lists(shape, patches, RingOp::Difference);
  std::erase_if(rest, [](const Ring& r) { return r.size() < 3 || ring_area_abs(r) <= 56.25; });
  std::size_t points = 0;
  return regions_of(rest, shape, patches, whole, points);
}

// A ring without points closer than `gap` to the one before (nor a closing point that close to
// the first) and without spikes turning by more than 170 degrees, cleaned until none is left.
Ring clean_ring(Ring r, double gap) {
  for (bool changed = true; changed && r.size() >= 3;) {
    changed = false;
    Ring kept;
    for (Point q : r)
      if (kept.empty() || geo::distance(kept.back(), q) >= gap) kept.push_back(q);
    if (kept.size() > 1 && geo::distance(kept.back(), kept.front()) < gap) kept.pop_back();
    for (std::size_t i = 0; i < kept.size() && kept.size() >= 3; ++i) {
      const std::size_t n = kept.size();
      if (std::abs(turn_deg(kept[(i + n - 1) % n], kept[i], kept[(i + 1) % n])) > 170) {
        kept.erase(kept.begin() + std::ptrdiff_t(i));
        changed = true;
        break;
      }
    }
    changed = changed || kept.size() != r.size();
    r = std::move(kept);
  }
  return r;
}

double rings_area(const Rings& rs) {
  double a = 0;
  for (const Ring& r : rs) a += ring_signed_area(r);
  return a;
}

// Share of a stroke's centre line between its nearer end and the overlap: the shorter of the
// stretch before its first point inside and the stretch after its last, over its length (1
// when no point lies inside). Small for a stroke that ends in the overlap, large for one
// passing through it.
double end_distance(const Polyline& line, const Rings& overlap) {
  const std::vector<double> arc = geo::polyline_arc_lengths(line);
  if (arc.empty() || arc.back() <= 0) return 1;
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (point_in_rings(line[i], overlap)) {
      if (!first) first = i;
      last = i;
    }
  if (!first) return 1;
  return std::min(arc[*first], arc.back() - arc[*last]) / arc.back();
}

// How upright a stroke runs: the y part of the unit vector from its first to its last point.
double upright_share(const Polyline& line) {
  if (line.size() < 2) return 0;
  const Point d = geo::direction(line.back() - line.front());
  return core::is_finite(d) ? std::abs(d.y) : 0;
}

struct Bounds {
  Point lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
  bool overlaps(const Bounds& o) const { return lo.x <= o.hi.x && o.lo.x <= hi.x && lo.y <= o.hi.y && o.lo.y <= hi.y; }
};

Bounds bounds_of(const Rings& rs) {
  Bounds b;
  for (const Ring& r : rs)
    for (Point q : r)
      b.lo = {std::min(b.lo.x, q.x), std::min(b.lo.y, q.y)}, b.hi = {std::max(b.hi.x, q.x), std::max(b.hi.y, q.y)};
  return b;
}

// The stroke regions as the regions to read: each less the junction patches; where two overlap
// by more than 56.25 the overlap stays with one (the stroke that ends in it rather than one
// passing through, else the less upright stroke, else the smaller region); cleaned, and a region
// trimmed by an overlap or a patch keeps only its rings above 56.25 (and the shape's own holes).
// Empty when no stroke has a region of its own.
std::vector<Rings> read_stroke_regions(const std::vector<Rings>& strokeRegions, const std::vector<Polyline>& lines,
                                       const Rings& patches, const Rings& shape) {
  const Rings shapeHoles(shape.begin() + 1, shape.end());
  std::vector<Rings> regions;
  std::vector<std::size_t> stroke;
  std::vector<char> trimmed;
  for (std::size_t i = 0; i < strokeRegions.size(); ++i) {
    Rings r;
    for (const Ring& ring : strokeRegions[i])
      if (ring.size() >= 3) r.push_back(ring);
    if (r.empty()) continue;
    const double before = rings_area(r);
    if (!patches.empty()) r = overlay_ring_lists(r, patches, RingOp::Difference);
    regions.push_back(std::move(r));
    stroke.push_back(i);
    trimmed.push_back(std::abs(rings_area(regions.back()) - before) > 1e-6);
  }
  for (std::size_t i = 0; i < regions.size(); ++i)
    for (std::size_t j = i + 1; j < regions.size(); ++j) {
      if (regions[i].empty() || regions[j].empty() || !bounds_of(regions[i]).overlaps(bounds_of(regions[j]))) continue;
      const Rings overlap = overlay_ring_lists(regions[i], regions[j], RingOp::Intersection);
      if (std::abs(rings_area(overlap)) <= 56.25) continue;
      const Polyline& li = lines[stroke[i]];
      const Polyline& lj = lines[stroke[j]];
      const double ei = end_distance(li, overlap), ej = end_distance(lj, overlap);
      bool iKeeps;
      if (std::abs(ei - ej) > 0.1) iKeeps = ei < ej;
      else if (std::abs(upright_share(li) - upright_share(lj)) > 1e-6) iKeeps = upright_share(li) < upright_share(lj);
      else iKeeps = std::abs(rings_area(regions[i])) <= std::abs(rings_area(regions[j]));
      const std::size_t loser = iKeeps ? j : i;
      regions[loser] = overlay_ring_lists(regions[loser], overlap, RingOp::Difference);
      trimmed[loser] = 1;
    }
  // A hole of the shape stays a hole whatever its size; other small rings are slivers.
  auto shape_hole = [&](const Ring& r) {
    for (const Ring& h : shapeHoles) {
      bool on = true;
      for (std::size_t k = 0; k < r.size() && on; ++k) on = dist_to_ring(r[k], h) <= 0.01;
      if (on) return true;
    }
    return false;
  };
  std::vector<Rings> out;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    Rings kept;
    // Cleaning cuts across the outline's corners, and the analysis' regions follow the outline
    // only as closely as its own steps: what lies outside the shape is taken off.
    Rings cleaned;
    for (const Ring& ring : regions[i])
      if (Ring c = clean_ring(ring, 0.3); c.size() >= 3) cleaned.push_back(std::move(c));
    for (const Ring& ring : overlay_ring_lists(cleaned, shape, RingOp::Intersection)) {
      if (ring.size() < 3) continue;
      // A small hole that is no hole of the shape is a sliver of the analysis (a degenerate
      // outline can leave dozens): cutting them all away would cost more than it reads.
      const bool small = ring_area_abs(ring) <= 56.25, hole = ring_signed_area(ring) < 0;
      if (small && (hole ? !shape_hole(ring) : bool(trimmed[i]))) continue;
      kept.push_back(ring);
    }
    if (!kept.empty()) out.push_back(std::move(kept));
  }
  return out;
}

// Patches welded (a vertex within 1.5 of one seen before takes its place) and united.
Rings united_patches(const Rings& patches) {
  std::vector<Point> seen;
  Rings welded;
  for (const Ring& r : patches) {
    Ring w;
    for (Point q : r) {
      for (Point s : seen)
        if (geo::distance(s, q) <= 1.5) {
          q = s;
          break;
        }
      seen.push_back(q);
      w.push_back(q);
    }
    welded.push_back(std::move(w));
  }
  Rings acc;
  for (const Ring& r : welded) acc = acc.empty() ? Rings{r} : overlay_ring_lists(acc, {r}, RingOp::Union);
  Rings out;
  for (Ring& r : acc)
    if (ring_signed_area(r) > 0) out.push_back(std::move(r));
  return out;
}

// A patch as a piece of its own: cleaned (points closer than 1.5 and spikes dropped),
// counter-clockwise, corners where it turns by more than 6 degrees, edges divided into parts of
// at most 8.0, every edge a cut.
std::optional<Piece> patch_piece(Ring r, const std::vector<Medial>& medial) {
  r = clean_ring(std::move(r), 1.5);
  if (r.size() < 3) return {};
  if (ring_signed_area(r) < 0) std::reverse(r.begin(), r.end());
  Piece p;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const std::size_t n = r.size();
    const double t = turn_deg(r[(i + n - 1) % n], r[i], r[(i + 1) % n]);
    const Point a = r[i], b = r[(i + 1) % n];
    const int steps = std::max(1, int(std::ceil(geo::distance(a, b) / 8.0)));
    for (int k = 0; k < steps; ++k) {
      p.pts.push_back(a + (b - a) * (double(k) / steps));
      p.corner.push_back(k == 0 && std::abs(t) > 6);
      p.cut.push_back(1);
    }
  }
  compute_turns(p);
  compute_width(p, medial);
  return p;
}

// Two columns whose end rungs meet at both ends (within 2 % of a rung) as one ring.
std::optional<SatinColumn> join_ring(SatinColumn a, SatinColumn b) {
  auto meets = [](const Rung& x, const Rung& y) {
    const double tol = 0.02 * std::max(geo::distance(x[0], x[1]), geo::distance(y[0], y[1]));
    return (geo::distance(x[0], y[0]) <= tol && geo::distance(x[1], y[1]) <= tol) ||
           (geo::distance(x[0], y[1]) <= tol && geo::distance(x[1], y[0]) <= tol);
  };
  if (a.rungs.size() < 2 || b.rungs.size() < 2) return {};
  if (!meets(a.rungs.back(), b.rungs.front())) std::reverse(b.rungs.begin(), b.rungs.end());
  if (!meets(a.rungs.back(), b.rungs.front()) || !meets(b.rungs.back(), a.rungs.front())) return {};
  // Keep the left rail on one side: b's rungs turn round when they meet a's swapped.
  if (geo::distance(a.rungs.back()[0], b.rungs.front()[0]) > geo::distance(a.rungs.back()[0], b.rungs.front()[1]))
    for (Rung& r : b.rungs) std::swap(r[0], r[1]);
  SatinColumn ring;
  ring.closed = true;
  ring.rungs = a.rungs;
  ring.rungs.insert(ring.rungs.end(), b.rungs.begin() + 1, b.rungs.end() - 1);
  return ring;
}

// How far a point lies outside the shape (0 inside): rings[0] is the outline, the rest holes.
double outside_by(Point p, const Rings& shape) {
  bool inside = core::point_in_ring(p, shape[0]);
  for (std::size_t h = 1; inside && h < shape.size(); ++h) inside = !core::point_in_ring(p, shape[h]);
  if (inside) return 0;
  double d = INFINITY;
  for (const Ring& r : shape) d = std::min(d, dist_to_ring(p, r));
  return d;
}

double farthest_midpoint_outside(const SatinColumn& c, const Rings& shape) {
  double worst = 0;
  for (const Rung& r : c.rungs) worst = std::max(worst, outside_by((r[0] + r[1]) / 2.0, shape));
  return worst;
}

// Evens out how the rungs pair the two rails: the pairing of relative rail positions is sampled
// as (mean position w, difference d) and d is smoothed with a Gaussian, so rungs turn gradually
// instead of following every jog of the matching. Every old rail vertex stays a rail vertex;
// `spacing` sets the kernel and the rungs added between. False when the rails cannot be paired.
bool smooth_rungs(const SatinColumn& in, double spacing, SatinColumn& out) {
  const std::size_t n = in.rungs.size();
  Polyline rail[2];
  for (const Rung& r : in.rungs) rail[0].push_back(r[0]), rail[1].push_back(r[1]);
  std::vector<double> cum[2];
  double len[2];
  for (int k = 0; k < 2; ++k) cum[k] = geo::polyline_arc_lengths(rail[k]), len[k] = cum[k].back();
  if (len[0] < 1e-9 || len[1] < 1e-9) return false;
  std::vector<double> u(n), v(n), w(n), d(n);
  for (std::size_t i = 0; i < n; ++i) {
    u[i] = cum[0][i] / len[0], v[i] = cum[1][i] / len[1];
    w[i] = (u[i] + v[i]) / 2, d[i] = u[i] - v[i];
  }
  const double meanLen = (len[0] + len[1]) / 2;
  const double raw = std::ceil(8 * meanLen / spacing);
  const std::size_t N = std::size_t(std::clamp(raw, 512.0, 8192.0));
  // A column far shorter than the spacing (N held at 512) would get a kernel many times the
  // samples' length, and the smoothing would take N times that: a kernel as wide as the samples
  // already averages the pairing flat.
  const double sigma = std::min(double(N) * spacing / meanLen, double(N));
  // d sampled at N even steps of w (w never falls along the rails).
  std::vector<double> ds(N);
  for (std::size_t k = 0, i = 0; k < N; ++k) {
    const double x = double(k) / double(N - 1);
    while (i + 2 < n && w[i + 1] < x) ++i;
    const double span = w[i + 1] - w[i];
    const double t = span > 1e-15 ? std::clamp((x - w[i]) / span, 0.0, 1.0) : 1.0;
    ds[k] = d[i] + t * (d[i + 1] - d[i]);
  }
  // Odd reflection about both ends keeps d = 0 there, so the end rungs stay where they were.
  const long reach = long(std::ceil(3 * sigma));
  std::vector<double> kernel(std::size_t(reach) + 1);
  double ksum = 0;
  for (long k = 0; k <= reach; ++k) {
    kernel[std::size_t(k)] = pm::exp(-double(k * k) / (2 * sigma * sigma));
    ksum += k ? 2 * kernel[std::size_t(k)] : kernel[0];
  }
  const long last = long(N) - 1;
  auto sample = [&](long k) {
    double sign = 1;
    // Reflections repeat while k lies beyond an end; a column is far longer than the kernel in
    // nearly every case, so this loop runs once or twice.
    for (int guard = 0; guard < 64 && (k < 0 || k > last); ++guard) {
      if (k < 0) k = -k, sign = -sign;
      if (k > last) k = 2 * last - k, sign = -sign;
    }
    return sign * ds[std::size_t(std::clamp(k, 0L, last))];
  };
  std::vector<double> smooth(N);
  for (long k = 0; k <= last; ++k) {
    double acc = kernel[0] * sample(k);
    for (long j = 1; j <= reach; ++j) acc += kernel[std::size_t(j)] * (sample(k - j) + sample(k + j));
    smooth[std::size_t(k)] = acc / ksum;
  }
  smooth.front() = 0, smooth.back() = 0;
  auto d_at = [&](double x) {
    const double f = std::clamp(x, 0.0, 1.0) * double(N - 1);
    const std::size_t k = std::min<std::size_t>(std::size_t(f), N - 2);
    return smooth[k] + (f - double(k)) * (smooth[k + 1] - smooth[k]);
  };
  // Solving u = w + d(w)/2 (or v = w - d(w)/2) for w: both sides rise with w, bisection.
  auto w_of = [&](double target, int side) {
    double lo = 0, hi = 1;
    for (int it = 0; it < 48; ++it) {
      const double mid = (lo + hi) / 2;
      const double val = side == 0 ? mid + d_at(mid) / 2 : mid - d_at(mid) / 2;
      (val < target ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
  };
  std::vector<double> ws;
  for (std::size_t i = 0; i < n; ++i) ws.push_back(w_of(u[i], 0)), ws.push_back(w_of(v[i], 1));
  const std::size_t between = std::size_t(std::ceil(meanLen / spacing));
  for (std::size_t k = 0; k <= between; ++k) ws.push_back(double(k) / double(std::max<std::size_t>(between, 1)));
  std::sort(ws.begin(), ws.end());
  auto at = [&](int side, double rel) {
    const double a = std::clamp(rel, 0.0, 1.0) * len[side];
    const auto& c = cum[side];
    const std::size_t k = std::clamp<std::size_t>(std::size_t(std::upper_bound(c.begin(), c.end(), a) - c.begin()), 1, n - 1);
    const double seg = c[k] - c[k - 1];
    return rail[side][k - 1] + (rail[side][k] - rail[side][k - 1]) * (seg > 0 ? (a - c[k - 1]) / seg : 0.0);
  };
  out = SatinColumn{};
  double prev = -1;
  for (double x : ws) {
    if (x - prev < 1e-9) continue;
    prev = x;
    const double dd = d_at(x);
    out.rungs.push_back({at(0, x + dd / 2), at(1, x - dd / 2)});
  }
  out.rungs.front() = in.rungs.front(), out.rungs.back() = in.rungs.back();
  out.rungs = thin_rungs(out.rungs, false, 0.6);
  return out.rungs.size() >= 2;
}

// Regularises a run of rungs: up to four attempts, halving the spacing each time, kept when no
// rung midpoint lies farther outside the shape than before (or 0.9) and no folds are added.
void regularise_run(SatinColumn& c, const Rings& shape, double scale) {
  if (c.rungs.size() < 3) return;
  std::vector<double> lens;
  for (const Rung& r : c.rungs) lens.push_back(geo::distance(r[0], r[1]));
  std::nth_element(lens.begin(), lens.begin() + std::ptrdiff_t(lens.size() / 2), lens.end());
  double spacing = std::max(lens[lens.size() / 2], 0.6 * scale);
  const double allowed = std::max(0.9, farthest_midpoint_outside(c, shape));
  const int folds = count_folds(c);
  for (int attempt = 0; attempt < 4; ++attempt, spacing /= 2) {
    SatinColumn next;
    if (!smooth_rungs(c, spacing, next)) return;
    if (farthest_midpoint_outside(next, shape) <= allowed && count_folds(next) <= folds) {
      c = std::move(next);
      return;
    }
  }
}

}  // namespace

namespace shape_detail {

std::vector<Rings> regions_to_read(const std::vector<Rings>& strokeRegions, const std::vector<Polyline>& lines,
                                   const Rings& patches, const Rings& shape) {
  return read_stroke_regions(strokeRegions, lines, patches, shape);
}

std::pair<Ring, std::vector<char>> mirror_symmetrised_corners(const Ring& ring, const std::vector<char>& corner,
                                                              Point centre, double axisDeg) {
  Piece p;
  p.pts = ring;
  p.corner = corner;
  p.cut.assign(ring.size(), 0);
  compute_turns(p);
  symmetrise_vertices(p, {reflection_about(centre, axisDeg * kPi / 180)});
  return {p.pts, p.corner};
}

// Regularises an open column between its fixed rungs (those lying along a guide), which stay.
void regularise_column(SatinColumn& c, const Rings& shape, double scale,
                       const std::vector<std::pair<Point, Point>>& guides) {
  if (c.closed || c.rungs.size() < 3) return;
  auto on_guide = [&](const Rung& r) {
    for (const auto& [g0, g1] : guides)
      if (geo::point_segment_distance(r[0], g0, g1) <= 1.6 && geo::point_segment_distance(r[1], g0, g1) <= 1.6)
        return true;
    return false;
  };
  SatinColumn out;
  std::size_t from = 0;
  for (std::size_t i = 1; i < c.rungs.size(); ++i) {
    if (i + 1 < c.rungs.size() && !on_guide(c.rungs[i])) continue;
    SatinColumn run;
    run.rungs.assign(c.rungs.begin() + std::ptrdiff_t(from), c.rungs.begin() + std::ptrdiff_t(i) + 1);
    regularise_run(run, shape, scale);
    out.rungs.insert(out.rungs.end(), run.rungs.begin() + (out.rungs.empty() ? 0 : 1), run.rungs.end());
    from = i;
  }
  c.rungs = std::move(out.rungs);
}

}  // namespace shape_detail

namespace {

}  // namespace

// ---- the reading ------------------------------------------------------------------------------

namespace shape_detail {

// Flattens a contour: curved segments at t = k/24, straight ones by their end anchor. `anchorAt`
// receives the ring index of every anchor.
Ring flatten_contour(const std::vector<core::BezierPoint>& c, std::vector<std::size_t>* anchorAt) {
  Ring out;
  const std::size_t n = c.size();
  auto handle = [](const std::optional<Point>& h, Point a) {
    return h && geo::distance(*h, a) > 1e-9 ? *h : a;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const core::BezierPoint& p = c[i];
    const core::BezierPoint& q = c[(i + 1) % n];
    const Point a = p.anchor(), b = q.anchor();
    const Point h1 = handle(p.handleOut, a), h2 = handle(q.handleIn, b);
    if (!(h1 == a) || !(h2 == b)) {
      for (int k = 1; k < 24; ++k) {
        const double t = k / 24.0, u = 1 - t;
        out.push_back(a * (u * u * u) + h1 * (3 * u * u * t) + h2 * (3 * u * t * t) + b * (t * t * t));
      }
    }
    if (anchorAt) anchorAt->push_back(out.size());
    out.push_back(b);
  }
  if (anchorAt && !anchorAt->empty()) {
    // Anchor i + 1 was pushed at segment i; rotate so entry i names anchor i.
    std::rotate(anchorAt->begin(), anchorAt->end() - 1, anchorAt->end());
  }
  return out;
}

std::optional<ShapeReading> read_uncached(const std::vector<std::vector<core::BezierPoint>>& contours,
                                          std::span<const double> guides) {
  if (contours.empty()) return {};
  for (const auto& c : contours)
    for (const auto& p : c)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || (p.handleIn && !core::is_finite(*p.handleIn)) ||
          (p.handleOut && !core::is_finite(*p.handleOut)))
        return {};
  std::vector<std::size_t> anchorAt;
  Ring outer = flatten_contour(contours[0], &anchorAt);
  std::size_t total = outer.size();
  if (outer.size() < 3 || std::abs(ring_signed_area(outer)) < 1e-9) return {};
  std::vector<Ring> holes;
  for (std::size_t k = 1; k < contours.size(); ++k) {
    holes.push_back(flatten_contour(contours[k], nullptr));
    total += holes.back().size();
  }
  if (total > kMaxAnalysedPoints) return {};
  if (self_crossing(outer)) return {};
  for (const Ring& h : holes)
    if (h.size() >= 3 && self_crossing(h)) return {};

  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (Point q : outer) lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x), hy = std::max(hy, q.y);
  const Point centre{(lx + hx) / 2, (ly + hy) / 2};
  const double scale = 150 / std::max(std::max(hx - lx, hy - ly), 1e-9);
  auto norm = [&](Point q) { return (q - centre) * scale; };

  // Corners of the outer contour from its anchors.
  const std::size_t na = contours[0].size();
  std::vector<double> anchorTurn(na, NAN);
  for (std::size_t i = 0; i < na; ++i) {
    const core::BezierPoint& p = contours[0][i];
    const Point a = p.anchor();
    const Point prev = p.handleIn && geo::distance(*p.handleIn, a) > 1e-9 ? *p.handleIn : contours[0][(i + na - 1) % na].anchor();
    const Point next = p.handleOut && geo::distance(*p.handleOut, a) > 1e-9 ? *p.handleOut : contours[0][(i + 1) % na].anchor();
    if (geo::distance(prev, a) > 1e-9 && geo::distance(next, a) > 1e-9) anchorTurn[i] = turn_deg(prev, a, next);
  }
  const double orient = ring_signed_area(outer) > 0 ? 1 : -1;

  // The outer ring in normalised space: long edges divided at about 1.0, anchors kept.
  Piece whole;
  std::vector<char> isCorner(outer.size(), 0);
  std::vector<double> cornerTurn(outer.size(), 0);
  for (std::size_t i = 0; i < na; ++i) {
    const double t = anchorTurn[i] * orient, ap = std::abs(t);
    if (!std::isfinite(t) || ap <= 6) continue;
    const auto& p = contours[0][i];
    const bool curve = p.handleIn || p.handleOut || contours[0][(i + na - 1) % na].handleOut ||
                       contours[0][(i + 1) % na].handleIn;
    const double nb = std::max(std::abs(anchorTurn[(i + na - 1) % na]), std::abs(anchorTurn[(i + 1) % na]));
    if (curve || ap >= 35 || ap > 2 * (std::isfinite(nb) ? nb : 0)) isCorner[anchorAt[i] % outer.size()] = 1;
  }
  for (std::size_t i = 0; i < outer.size(); ++i) {
    const Point a = norm(outer[i]), b = norm(outer[(i + 1) % outer.size()]);
    whole.pts.push_back(a);
    whole.corner.push_back(isCorner[i]);
    const int steps = std::max(1, int(std::ceil(geo::distance(a, b))));
    if (whole.pts.size() + std::size_t(steps) > kMaxAnalysedPoints) return {};
    for (int k = 1; k < steps; ++k) {
      whole.pts.push_back(a + (b - a) * (double(k) / steps));
      whole.corner.push_back(0);
    }
  }
  if (whole.pts.size() < 8) return {};
  if (orient < 0) {
    std::reverse(whole.pts.begin(), whole.pts.end());
    std::reverse(whole.corner.begin(), whole.corner.end());
  }
  whole.cut.assign(whole.pts.size(), 0);
  compute_turns(whole);
  mark_bends(whole);

  Rings normHoles;
  std::size_t points = whole.pts.size();
  for (const Ring& h : holes) {
    if (h.size() < 3 || std::abs(ring_signed_area(h)) < 1e-9) continue;
    Ring r;
    for (Point q : h) r.push_back(norm(q));
    // Rings too long to analyse give no reading rather than unbounded work.
    points += std::size_t(std::ceil(geo::ring_arc_lengths(r, true).back()));
    if (points > kMaxAnalysedPoints) return {};
    // Edges divided at about 1.0 with the vertices kept: even resampling would cut across the
    // hole's corners, and rails along it would run inside the hole.
    Ring divided;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Point a = r[i], b = r[(i + 1) % r.size()];
      const int steps = std::max(1, int(std::ceil(geo::distance(a, b))));
      for (int k = 0; k < steps; ++k) divided.push_back(a + (b - a) * (double(k) / steps));
    }
    r = std::move(divided);
    if (ring_signed_area(r) > 0) std::reverse(r.begin(), r.end());  // holes run clockwise
    if (r.size() >= 8) normHoles.push_back(std::move(r));
  }

  ShapeReading reading;
  // Guides: ends moved onto the outline; kept when both lie near it, apart, and the guide's
  // middle lies in the shape.
  std::vector<std::pair<Point, Point>> kept;
  for (std::size_t g = 0; g + 3 < guides.size(); g += 4) {
    std::array<Point, 2> e = {norm({guides[g], guides[g + 1]}), norm({guides[g + 2], guides[g + 3]})};
    bool ok = true;
    for (Point& q : e) {
      double bd = INFINITY;
      Point moved = q;
      for (const Ring* r : [&] {
             std::vector<const Ring*> rs = {&whole.pts};
             for (const Ring& h : normHoles) rs.push_back(&h);
             return rs;
           }()) {
        const auto [i, t] = closest_on(*r, q);
        const Point c = on_ring(*r, i, t);
        if (geo::distance(c, q) < bd) bd = geo::distance(c, q), moved = c;
      }
      ok = ok && bd <= 6.0;
      q = moved;
    }
    const Point mid = (e[0] + e[1]) / 2.0;
    ok = ok && geo::distance(e[0], e[1]) > 3.0 && core::point_in_ring(mid, whole.pts);
    for (const Ring& h : normHoles) ok = ok && !core::point_in_ring(mid, h);
    if (ok) kept.push_back({e[0], e[1]});
  }
  Symmetry sym = symmetry_of(whole.pts);
  reading.symmetry = sym.label;
  // Cuts are mirrored only under transforms that map every hole onto a hole.
  std::erase_if(sym.transforms, [&](const Transform& t) {
    for (const Ring& h : normHoles) {
      Point c{0, 0};
      for (Point q : h) c += q;
      c = c / double(h.size());
      const Point tc = t(c);
      const Ring* match = nullptr;
      double bd = INFINITY;
      for (const Ring& g : normHoles) {
        Point gc{0, 0};
        for (Point q : g) gc += q;
        gc = gc / double(g.size());
        if (geo::distance(gc, tc) < bd) bd = geo::distance(gc, tc), match = &g;
      }
      const Ring sample = resample_count(h, 90);
      double err = 0;
      for (Point q : sample) err += dist_to_ring(t(q), *match);
      if (err / double(sample.size()) >= 1.0) return true;
    }
    for (const auto& [g0, g1] : kept) {
      bool found = false;
      for (const auto& [h0, h1] : kept)
        found = found || (geo::distance(t(g0), h0) <= 1.5 && geo::distance(t(g1), h1) <= 1.5) ||
                (geo::distance(t(g0), h1) <= 1.5 && geo::distance(t(g1), h0) <= 1.5);
      if (!found) return true;
    }
    return false;
  });
  // The stroke analysis gives the medial samples (piece widths) and the stroke tips.
  std::vector<Medial> medial, junctionDiscs;
  std::vector<Point> tips;
  std::vector<Polyline> strokeLines;
  std::vector<Rings> strokeRegions;
  // Its cost grows fast with the outline's length; a longer outline is read without it (widths
  // from the grid alone, no tip ends).
  if (points <= kMaxStrokeAnalysisPoints) {
    Rings rings = {whole.pts};
    rings.insert(rings.end(), normHoles.begin(), normHoles.end());
    const StrokeAnalysis analysis = glyph_outline_to_strokes(rings);
    for (const auto& [id, node] : analysis.skeleton.nodes) medial.push_back({node.centre, node.r});
    for (const StrokeJunction& j : analysis.graph.junctions) {
      if (j.kind != "T" && j.kind != "Y" && j.kind != "crossing") continue;
      if (const auto it = analysis.skeleton.nodes.find(j.node); it != analysis.skeleton.nodes.end())
        junctionDiscs.push_back({it->second.centre, it->second.r});
    }
    for (const LetterStroke& st : analysis.strokes) strokeLines.push_back(st.centre);
    strokeRegions = analysis.stroke_regions;
    std::stable_sort(medial.begin(), medial.end(), [](const Medial& a, const Medial& b) { return a.r > b.r; });
    for (const LetterStroke& st : analysis.strokes) {
      if (st.closed || st.centre.size() < 2) continue;
      for (int end = 0; end < 2; ++end) {
        const std::size_t n = st.centre.size();
        const std::size_t e = end ? n - 1 : 0;
        const double hw = st.half_widths.empty() ? 0.0 : st.half_widths[std::min(e, st.half_widths.size() - 1)];
        const double reach = std::max(1.0, hw);
        for (std::size_t k = 1; k < n; ++k) {
          const Point q = st.centre[end ? n - 1 - k : k];
          if (geo::distance(q, st.centre[e]) < reach) continue;
          const Point dir = geo::direction(st.centre[e] - q);
          if (core::is_finite(dir) && geo::length(dir) > 0.5) tips.push_back(st.centre[e] + dir * std::max(0.0, hw));
          break;
        }
      }
    }
  }
  compute_width(whole, medial);
  symmetrise_vertices(whole, sym.transforms);
  if (!sym.isotropic) mark_tips(whole, tips);
  symmetrise_vertices(whole, sym.transforms);
  Rings all = {whole.pts};
  all.insert(all.end(), normHoles.begin(), normHoles.end());
  // Every piece's split search has its own budget of end pairs; this bounds the reading as a
  // whole, so a shape cut into many pieces cannot multiply the work.
  std::size_t work = kReadingWork;
  // Junctions of three or more strokes get a patch of their own, read after the rest as one
  // column; the shape less its patches is read as before.
  const Rings patches = junction_patches(whole, normHoles, junctionDiscs, strokeLines, sym.transforms);
  // A shape that turns onto itself in three or more ways (a star, a cross) whose stroke regions
  // do not (the analysis may give a star's five arms to two strokes) would read unevenly: it is
  // read whole, split symmetrically, instead.
  std::vector<Transform> turns;
  for (const Transform& t : sym.transforms)
    if (!t.reflection) turns.push_back(t);
  Rings outers;
  for (const Rings& area : strokeRegions)
    for (const Ring& r : area)
      if (r.size() >= 3 && ring_signed_area(r) > 0) outers.push_back(r);
  const bool followsTurns = turns.size() < 2 || std::all_of(outers.begin(), outers.end(), [&](const Ring& r) {
    return std::all_of(turns.begin(), turns.end(), [&](const Transform& t) {
      return std::any_of(outers.begin(), outers.end(), [&](const Ring& o) { return lands_on(r, o, t); });
    });
  });
  // The stroke regions (less the patches, overlaps given to one stroke) are the regions read;
  // without them, or when they read badly, the shape less its patches.
  std::vector<Region> regions;
  std::size_t regionPoints = 0;
  if (followsTurns)
    for (const Rings& area : read_stroke_regions(strokeRegions, strokeLines, patches, all)) {
      for (Region& r : regions_of(area, all, patches, whole, regionPoints)) regions.push_back(std::move(r));
      if (regionPoints > kMaxAnalysedPoints) return {};
    }
  bool fromStrokes = true, failed = false;
  auto fall_back = [&] {
    fromStrokes = false;
    regions.clear();
    if (!patches.empty()) {
      regions = regions_without(all, patches, whole);
      failed = regions.empty();
    }
  };
  if (regions.empty()) fall_back();
  // A stroke region that holds more than one arm can read as one column across the notch
  // between them, its rungs far outside the shape, or as parts whose columns leave much of it
  // bare: such a reading gives way, as soon as it shows, to the shape less its patches.
  auto reads_badly = [&](const Piece& piece, const PieceResult& r) {
    for (const SatinColumn& c : r.columns)
      if (farthest_midpoint_outside(c, all) > 0.9) return true;
    double patchArea = 0;
    for (const Ring& ring : r.patches) patchArea += ring_area_abs(ring);
    const double area = std::max(ring_area_abs(piece.pts), 1e-9);
    return quad_coverage({piece.pts}, r.columns, 1.0, 64) + patchArea / area < 0.9;
  };
  // Patches, welded and united, each read as one column that carries the junction flag and
  // weighs its area times its cost. `counted`: the areas are in the pieces' area already.
  auto read_patches = [&](const Rings& rings, bool counted, double& weighted, double& area) {
    std::vector<SatinColumn> columns;
    for (const Ring& united : united_patches(rings)) {
      const double patchArea = ring_area_abs(united);
      if (patchArea < 22.5) continue;
      std::optional<ColumnRead> col;
      if (auto piece = patch_piece(united, medial)) col = read_piece(*piece, find_ends(*piece), nullptr, &work);
      weighted += patchArea * (col ? col->cost : 3.0);
      if (!counted) area += patchArea;
      if (col) columns.push_back(std::move(col->column));
    }
    return columns;
  };
  // A piece read with the split search (its own budget and memo; `seen` carries the pieces
  // read before, whose images take their columns), its columns regularised.
  auto split_and_regularise = [&](const Piece& piece, std::vector<Memo::Seen>& seen) {
    long budget = 5000;
    Memo memo;
    memo.work = &work;
    memo.transforms = sym.transforms;
    memo.guides = kept;
    memo.medial = medial;
    memo.ownSymmetry = fromStrokes;
    memo.seen = std::move(seen);
    PieceResult r = split_piece(piece, 3, budget, memo);
    seen = std::move(memo.seen);
    for (SatinColumn& c : r.columns) regularise_column(c, all, scale, kept);
    return r;
  };
  std::size_t junctionColumns = 0;  // the last columns of the reading
  const ShapeReading blank = reading;
  for (;;) {
    if (failed) return {};
    reading = blank;
    if (normHoles.empty() && regions.empty()) {
      std::vector<Memo::Seen> none;
      PieceResult r = split_and_regularise(whole, none);
      std::vector<SatinColumn> patchColumns = read_patches(r.patches, true, r.weighted, r.area);
      reading.columns = std::move(r.columns);
      junctionColumns = patchColumns.size();
      for (SatinColumn& c : patchColumns) reading.columns.push_back(std::move(c));
      reading.cuts = r.cuts;
      reading.score = r.score();
      reading.penalty = r.penalty;
    } else {
      // Holes are cut away from the outline two cuts at a time; the hole-free parts are pieces.
      std::vector<HolePart> parts;
      if (regions.empty()) regions.push_back({whole, normHoles, {}});
      reading.cuts = 0;
      for (const Ring& patch : patches) reading.cuts += int(patch.size());  // every patch edge is a cut
      // Where stroke regions meet, the shape is cut too: each such run of cut edges lies on the
      // outlines of the two regions beside it.
      int sharedRuns = 0;
      for (const Region& region : fromStrokes ? regions : std::vector<Region>{}) {
        const Piece& q = region.outer;
        for (std::size_t i = 0; i < q.size(); ++i) sharedRuns += q.cut[i] && !q.cut[(i + q.size() - 1) % q.size()];
      }
      reading.cuts += (sharedRuns + 1) / 2;
      bool cut = true;
      for (Region& region : regions) {
        reading.cuts += int(2 * region.holes.size());
        cut = cut && cut_holes(std::move(region), parts);
      }
      if (!cut && fromStrokes) {
        fall_back();  // a stroke region whose holes cannot be cut: the shape is read whole
        continue;
      }
      if (!cut) return {};
      std::vector<PieceResult> results;
      double penalty = 0, weighted = 0, area = 0;
      // Pieces that are images of one read before take its columns.
      std::vector<Memo::Seen> seen;
      bool bad = false;
      for (Piece& piece : parts) {
        compute_width(piece, medial);
        mark_bends(piece);
        symmetrise_vertices(piece, sym.transforms);
        if (!sym.isotropic) mark_tips(piece, tips);
        symmetrise_vertices(piece, sym.transforms);
        results.push_back(split_and_regularise(piece, seen));
        reading.cuts += results.back().cuts;
        penalty += results.back().penalty, weighted += results.back().weighted, area += results.back().area;
        if (fromStrokes && reads_badly(piece, results.back())) {
          bad = true;
          break;
        }
      }
      if (bad) {
        fall_back();
        continue;
      }
      // The junction patches and the parts like them, welded and united.
      Rings gathered = patches;
      for (const PieceResult& r : results) gathered.insert(gathered.end(), r.patches.begin(), r.patches.end());
      double patchArea = 0;
      std::vector<SatinColumn> patchColumns = read_patches(gathered, false, weighted, patchArea);
      double splitPatchArea = 0;  // already in the pieces' area
      for (const PieceResult& r : results)
        for (const Ring& ring : r.patches) splitPatchArea += ring_area_abs(ring);
      area += std::max(0.0, patchArea - splitPatchArea);
      reading.score = penalty + weighted / std::max(area, 1e-9);
      reading.penalty = penalty;
      // One hole whose two pieces read as one column each: the columns close into a ring.
      std::optional<SatinColumn> ring;
      const bool oneHoleCut = patches.empty() && normHoles.size() == 1 && regions.size() == 1;
      if (oneHoleCut && results.size() == 2 && results[0].cuts == 0 && results[1].cuts == 0 &&
          results[0].columns.size() == 1 && results[1].columns.size() == 1)
        ring = join_ring(results[0].columns[0], results[1].columns[0]);
      if (!ring && oneHoleCut && parts.size() == 2) {
        // Otherwise each half is read from cut to cut, which closes the ring where a user expects it.
        std::vector<SatinColumn> halves;
        for (const Piece& piece : parts) {
          std::vector<End> ends;
          for (const End& e : find_ends(piece)) {
            bool allCut = e.a != e.b;
            for (std::size_t i = e.a; allCut && i != e.b; i = (i + 1) % piece.size()) allCut = piece.cut[i];
            if (allCut) ends.push_back(e);
          }
          if (ends.size() != 2) break;
          if (auto c = read_piece(piece, ends, nullptr, &work)) {
            regularise_column(c->column, all, scale, kept);
            halves.push_back(std::move(c->column));
          }
        }
        if (halves.size() == 2) ring = join_ring(halves[0], halves[1]);
      }
      if (ring) {
        reading.columns.push_back(std::move(*ring));
        reading.singleClosed = true;
      } else {
        for (PieceResult& r : results)
          for (SatinColumn& c : r.columns) reading.columns.push_back(std::move(c));
      }
      junctionColumns = patchColumns.size();
      for (SatinColumn& c : patchColumns) reading.columns.push_back(std::move(c));
    }
    break;
  }
  if (reading.columns.empty()) return {};
  // Rung ends interpolated between rail samples (the symmetric average, the smoothing) cut
  // across the outline's concave corners: an end left outside the shape goes back onto it.
  for (SatinColumn& c : reading.columns)
    for (Rung& r : c.rungs)
      for (Point& q : r) {
        if (outside_by(q, all) <= 0) continue;
        double best = INFINITY;
        const Point from = q;
        for (const Ring& ring : all) {
          const auto [i, t] = closest_on(ring, from);
          const Point on = on_ring(ring, i, t);
          if (geo::distance(on, from) < best) best = geo::distance(on, from), q = on;
        }
      }
  // Double coverage from the columns' quads against each other, measured on the shape's raster.
  double overlapCells = 0;
  for (std::size_t i = 0; i < reading.columns.size(); ++i)
    for (std::size_t j = i + 1; j < reading.columns.size(); ++j) {
      const auto& ci = reading.columns[i];
      Rings region;
      Ring left, right;
      for (const Rung& r : ci.rungs) left.push_back(r[0]), right.push_back(r[1]);
      left.insert(left.end(), right.rbegin(), right.rend());
      region.push_back(left);
      overlapCells += quad_coverage(region, {reading.columns[j]}, 1.0) * std::abs(ring_signed_area(left));
    }
  double shapeArea = std::abs(ring_signed_area(whole.pts));
  for (const Ring& h : normHoles) shapeArea -= std::abs(ring_signed_area(h));
  reading.doubleCoverage = overlapCells / std::max(shapeArea, 1e-9);
  reading.junction.assign(reading.columns.size(), false);
  std::fill(reading.junction.end() - std::ptrdiff_t(junctionColumns), reading.junction.end(), true);
  for (SatinColumn& c : reading.columns)
    for (Rung& r : c.rungs)
      for (Point& q : r) q = q / scale + centre;
  return reading;
}

}  // namespace shape_detail

}  // namespace fennorbeck::lettering
