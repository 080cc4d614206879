// What each arm of a skeleton junction sees: visibility polygons cast from a point inside each
// wedge between neighbouring arms, kept as bit masks (32 KB per region rather than 256 KB).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"
#include "internal.hpp"

namespace fennorbeck::lettering {

namespace {
constexpr int kN = Visibility::kMaskSize;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Brings an angle into one positive turn. fmod keeps the sign of its argument, so a negative
// result needs a full turn added: -0.5 becomes about 5.78.
double wrap_angle(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}
}  // namespace

// Fits the box into the mask with one scale for both axes, so angles survive, and puts its centre
// at pixel 256. A 100 by 50 box pads to 110 by 55, giving a scale of 4.6, and its long side covers
// pixels 26 to 486. The floor of 1e-9 keeps the division finite for a flat or single-point box.
RasterTransform visibility_transform(double min_x, double min_y, double max_x, double max_y) {
  const double cx = 0.5 * (min_x + max_x), cy = 0.5 * (min_y + max_y);
  const double w = std::max((max_x - min_x) * 1.1, 1e-9);
  const double h = std::max((max_y - min_y) * 1.1, 1e-9);
  const double s = std::min(506.0 / w, 506.0 / h);
  return {256 - cx * s, 256 - cy * s, s};
}

namespace {
// Squared distance from p to segment ab (a zero-length segment is its end point).
double segment_distance2(Point p, Point a, Point b) {
  const Point d = b - a;
  const double len2 = core::dot(d, d);
  const double t = len2 > 0 ? std::clamp(core::dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
  const Point q = a + d * t - p;
  return core::dot(q, q);
}
}  // namespace

// Casts rays from v towards the ring vertices and joins the nearest hits in order of angle.
// Between neighbouring vertex directions the visible wall does not change, so no other directions
// are needed. A ray that hits nothing adds no point, and without rings the polygon is empty.
Polyline visibility_polygon(Point v, const Rings& rings) {
  struct Seg {
    Point a, b;
    double dist;  // squared
  };
  std::vector<Seg> segs;
  std::vector<double> angles;
  for (const Ring& r : rings) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Point a = r[i], b = r[(i + 1) % r.size()];
      if (r.size() >= 2) segs.push_back({a, b, segment_distance2(v, a, b)});
      const double t = std::atan2(a.y - v.y, a.x - v.x);
      // The two side rays pass just beside the vertex; where the outline turns away there, one of
      // them reaches the wall behind it and records the jump in depth.
      angles.insert(angles.end(), {t - 1e-4, t, t + 1e-4});
    }
  }
  std::stable_sort(segs.begin(), segs.end(),
                   [](const Seg& a, const Seg& b) { return a.dist < b.dist; });
  std::sort(angles.begin(), angles.end());
  angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
  Polyline poly;
  for (double t : angles) {
    const Point d{std::cos(t), std::sin(t)};
    double best = std::numeric_limits<double>::infinity();
    for (const Seg& s : segs) {
      // Segments come nearest first, so once one lies farther off than the best hit, none after it
      // can improve on it. With a hit at 10 the scan ends at the first squared distance above 100;
      // the small margin allows for rounding.
      if (std::isfinite(best)) {
        const double stop = best * 1.000000001 + 1e-12;
        if (s.dist > stop * stop) break;
      }
      const Point e = s.b - s.a;
      const double den = core::cross(d, e);
      if (std::abs(den) <= 1e-15) continue;
      const Point w = s.a - v;
      // Solves v + d * ray_t = s.a + e * seg_u by cross products. Since d has unit length, ray_t
      // is a true distance and can be compared with the stored segment distances.
      const double ray_t = core::cross(w, e) / den;
      const double seg_u = core::cross(w, d) / den;
      if (ray_t <= 1e-9 || seg_u < 0 || seg_u > 1) continue;
      best = std::min(best, ray_t);
    }
    if (std::isfinite(best)) poly.push_back(v + d * best);
  }
  return poly;
}

namespace {

// Even-odd scanline fill of a polygon into a bit mask; a pixel is set when its centre lies
// inside its row's span.
std::vector<uint64_t> fill_mask(const Polyline& poly, const RasterTransform& t) {
  std::vector<uint64_t> bits(std::size_t(kN) * kN / 64, 0);
  std::vector<std::vector<float>> rows(kN);
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const float ax = float(poly[i].x * t.scale + t.origin_x);
    const float ay = float(poly[i].y * t.scale + t.origin_y);
    const float bx = float(poly[(i + 1) % n].x * t.scale + t.origin_x);
    const float by = float(poly[(i + 1) % n].y * t.scale + t.origin_y);
    if (ay == by || !std::isfinite(ay) || !std::isfinite(by)) continue;
    const float lo = std::min(ay, by), hi = std::max(ay, by);
    // Rows are half open: a centre on the lower bound counts and one on the upper does not. For
    // 2.2 to 4.5 this gives rows 2 and 3; centre 4.5 is left to the edge that starts there, so a
    // shared vertex is not crossed twice and the even-odd pairs stay in step.
    const int r0 = std::max(0, int(std::ceil(lo - 0.5f)));
    const int r1 = std::min(kN - 1, int(std::ceil(hi - 0.5f)) - 1);
    for (int r = r0; r <= r1; ++r) {
      const float y = float(r) + 0.5f;
      rows[r].push_back(ax + (y - ay) * (bx - ax) / (by - ay));
    }
  }
  for (int r = 0; r < kN; ++r) {
    auto& xs = rows[r];
    std::sort(xs.begin(), xs.end());
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      // Sorted crossings pair up as entry and exit. A span from 2.4 to 5.5 sets columns 2, 3 and
      // 4, whose centres are 2.5, 3.5 and 4.5.
      const int c0 = std::max(0, int(std::round(xs[k])));
      const int c1 = std::min(kN - 1, int(std::ceil(xs[k + 1] - 0.5f)) - 1);
      for (int c = c0; c <= c1; ++c) {
        const std::size_t bit = std::size_t(r) * kN + std::size_t(c);
        bits[bit / 64] |= uint64_t{1} << (bit % 64);
      }
    }
  }
  return bits;
}

}  // namespace

// Both ends count as inside. When a is greater than b the interval runs through angle zero: from 5
// to 1 it holds 6 and 0.5 but not 3.
bool angle_in_interval(double theta, double a, double b) {
  return a <= b ? (a <= theta && theta <= b) : (theta >= a || theta <= b);
}

// In mode 1 the answer comes from the region's mask, so build_visibility_masks must have run;
// until then nothing is contained. Otherwise the region is an unbounded wedge at the centre that
// ignores walls, and its interval ends must lie in the same 0 to 2 pi range as theta.
bool contains(const Visibility& v, Point p, std::size_t region) {
  if (v.mode == 1) {
    if (region >= v.masks.size() || v.masks[region].empty()) return false;
    const double cx = p.x * v.scale + v.origin_x, cy = p.y * v.scale + v.origin_y;
    // Tested before the casts because truncation would turn -0.5 into pixel 0. The negated form
    // also rejects NaN.
    if (!(cx >= 0 && cx < kN && cy >= 0 && cy < kN)) return false;
    const std::size_t bit = std::size_t(cy) * kN + std::size_t(cx);
    return (v.masks[region][bit / 64] >> (bit % 64)) & 1u;
  }
  if (region >= v.intervals.size()) return false;
  const double theta = wrap_angle(std::atan2(p.y - v.centre.y, p.x - v.centre.x));
  return angle_in_interval(theta, v.intervals[region].first, v.intervals[region].second);
}

// Regions may overlap, and the lowest index wins.
std::optional<std::size_t> region_of(const Visibility& v, Point p) {
  const std::size_t n = std::max(v.masks.size(), v.intervals.size());
  for (std::size_t r = 0; r < n; ++r)
    if (contains(v, p, r)) return r;
  return std::nullopt;
}

std::optional<std::size_t> arm_of(const Visibility& v, const OutlineFeature& f) {
  const std::size_t n = v.intervals.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Region i lies between arms i and i + 1, so arm k is matched with the wedge that starts at
    // the next arm. With three arms, arm 0 takes region 1, between arms 1 and 2, which is the one
    // facing it.
    const std::size_t region = (k + 1) % n;
    if (contains(v, f.point, region)) {
      if (k < v.arms.size()) return k;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Builds the regions of one junction from its arms (already sorted by angle).
namespace detail {
// Needs one distance per arm angle, in the same order. Fewer than two arms leave no regions, and
// rings without points fall back to plain angular intervals even when raster is asked for.
void build_visibility(Visibility& v, const std::vector<double>& distances, const Rings& rings,
                      bool raster) {
  const std::size_t n = v.arm_angles.size();
  if (n < 2) return;
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const Ring& r : rings)
    for (Point p : r) {
      min_x = std::min(min_x, p.x), min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x), max_y = std::max(max_y, p.y);
    }
  const bool have_box = raster && min_x <= max_x && min_y <= max_y;
  RasterTransform t;
  if (have_box) {
    t = visibility_transform(min_x, min_y, max_x, max_y);
    v.mode = 1;
    v.origin_x = t.origin_x, v.origin_y = t.origin_y, v.scale = t.scale;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double a = v.arm_angles[i], b = v.arm_angles[(i + 1) % n];
    v.intervals.push_back({a, b});
    if (!have_box) continue;
    // The modulo measures the wedge from a round to b across angle zero. For a = 5 and b = 1 the
    // width is about 2.28, so the middle is about 6.14 and not 3, which would lie outside the
    // wedge.
    const double mid = a + std::fmod(b - a + kTwoPi, kTwoPi) / 2;
    const double reach = std::min(distances[i], distances[(i + 1) % n]);
    v.viewpoints.push_back(v.centre + Point{std::cos(mid), std::sin(mid)} * reach);
  }
}

}  // namespace detail

// Kept apart from build_visibility so that the costly ray casting can wait; a repeated call does
// nothing. Masks follow the order of the viewpoints, which keeps mask and interval indices equal,
// and reuse the stored transform that contains applies to its points.
void build_visibility_masks(Visibility& v, const Rings& rings) {
  if (v.mode != 1 || !v.masks.empty()) return;
  const RasterTransform t{v.origin_x, v.origin_y, v.scale};
  for (Point view : v.viewpoints) v.masks.push_back(fill_mask(visibility_polygon(view, rings), t));
}

}  // namespace fennorbeck::lettering
