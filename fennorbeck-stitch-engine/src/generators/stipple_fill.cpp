// Stipple fill: a meandering line along a jittered Hilbert curve, clipped to the inset shape and
// joined along its boundary.
#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>

#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "fennorbeck/stitch/random.hpp"
#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using EdgeValue = std::pair<BBox, std::pair<std::size_t, std::size_t>>;

constexpr int kOrderLimit = 10;

struct Loc {
  Point p;
  double s = 0;
  std::size_t ring = 0;
};

struct Run {
  Loc start, end;
  Polyline pts;
};

class Region {
 public:
  explicit Region(const core::Polygon& poly) {
    auto add = [&](const Ring& raw) {
      Ring r = distinct_points(raw);
      if (r.size() < 3) return;
      std::vector<double> cum{0};
      for (std::size_t i = 0; i < r.size(); ++i)
        cum.push_back(cum.back() + core::distance(r[i], r[(i + 1) % r.size()]));
      rings_.push_back(std::move(r));
      cum_.push_back(std::move(cum));
    };
    add(poly.exterior);
    if (rings_.empty()) return;
    for (const Ring& h : poly.holes) add(h);
    std::vector<EdgeValue> edges;
    for (std::size_t k = 0; k < rings_.size(); ++k)
      for (std::size_t e = 0; e < rings_[k].size(); ++e) {
        const Point a = rings_[k][e], b = rings_[k][(e + 1) % rings_[k].size()];
        edges.push_back({BBox(BPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                              BPoint(std::max(a.x, b.x), std::max(a.y, b.y))),
                         {k, e}});
      }
    tree_ = bgi::rtree<EdgeValue, bgi::rstar<16>>(edges.begin(), edges.end());
  }

  bool empty() const { return rings_.empty(); }
  const Ring& outer() const { return rings_[0]; }
  Rings holes() const { return Rings(rings_.begin() + 1, rings_.end()); }

  bool inside(Point p) const {
    if (!point_in_ring(p, rings_[0])) return false;
    for (std::size_t k = 1; k < rings_.size(); ++k)
      if (point_in_ring(p, rings_[k])) return false;
    return true;
  }

  Loc nearest(Point p) const {
    Loc best;
    double bd = INFINITY;
    for (auto it = tree_.qbegin(bgi::nearest(BPoint(p.x, p.y), 4)); it != tree_.qend(); ++it) {
      const auto [k, e] = it->second;
      const Ring& r = rings_[k];
      const Point a = r[e], ab = r[(e + 1) % r.size()] - a;
      const double l2 = core::dot(ab, ab);
      const double t = l2 > 0 ? std::clamp(core::dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
      const Point q = a + ab * t;
      const double d = core::distance(p, q);
      if (d < bd) {
        bd = d;
        best = {q, cum_[k][e] + t * std::sqrt(l2), k};
      }
    }
    return best;
  }

  // Crossings of segment a-b with every ring, by distance along the segment.
  std::vector<std::pair<double, Loc>> crossings(Point a, Point b) const {
    std::vector<std::pair<double, Loc>> xs;
    const Point ab = b - a;
    const BBox q(BPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                 BPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
    for (auto it = tree_.qbegin(bgi::intersects(q)); it != tree_.qend(); ++it) {
      const auto [k, e] = it->second;
      const Ring& r = rings_[k];
      const Point c = r[e], cd = r[(e + 1) % r.size()] - c;
      const double den = core::cross(ab, cd);
      if (std::abs(den) < 1e-15) continue;
      const double t = core::cross(c - a, cd) / den, u = core::cross(c - a, ab) / den;
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      xs.push_back({t, {a + ab * t, cum_[k][e] + u * core::length(cd), k}});
    }
    std::sort(xs.begin(), xs.end(), [](auto& x, auto& y) { return x.first < y.first; });
    return xs;
  }

  // Along the shared ring the shorter way; between rings through the region, round any ring
  // in the way.
  void travel(const Loc& a, const Loc& b, Polyline& out, const HoleRouter& router) const {
    if (a.ring != b.ring) {
      for (Point p : router.route({a.p, b.p})) detail::push_distinct(out, p);
      return;
    }
    const Ring& r = rings_[a.ring];
    const auto& cum = cum_[a.ring];
    const double P = cum.back();
    if (P <= 1e-9) return;
    const double f = std::fmod(b.s - a.s + 2 * P, P);
    std::vector<std::pair<double, std::size_t>> vs;
    const bool fwd = f <= P - f;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const double d =
          fwd ? std::fmod(cum[i] - a.s + 2 * P, P) : std::fmod(a.s - cum[i] + 2 * P, P);
      if (d > 1e-12 && d < (fwd ? f : P - f)) vs.push_back({d, i});
    }
    std::sort(vs.begin(), vs.end());
    for (auto& [d, i] : vs) detail::push_distinct(out, r[i]);
  }

 private:
  std::vector<Ring> rings_;
  std::vector<std::vector<double>> cum_;
  bgi::rtree<EdgeValue, bgi::rstar<16>> tree_;
};

Polyline smooth_run(const Polyline& pts) {
  if (pts.size() < 3) return pts;
  Polyline out{pts.front()};
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    out.push_back(pts[i] + (pts[i + 1] - pts[i]) * 0.25);
    out.push_back(pts[i] + (pts[i + 1] - pts[i]) * 0.75);
  }
  out.push_back(pts.back());
  return out;
}

}  // namespace

std::vector<double> stipple_fill(const FillShape& shape, const WireFillStitchConfig& config) {
  check_shape("stipple", shape);
  const double s = config.loopSpacingMm.value_or(2.0) * 10;
  if (!std::isfinite(s) || s <= 0)
    fail(format_message("stipple: loop spacing must be positive and finite, got {}",
                        {format_number(config.loopSpacingMm.value_or(2.0))}));
  double inset = 10;
  if (config.insetMm)
    inset = std::isfinite(*config.insetMm) ? std::max(0.0, *config.insetMm * 10) : 0;
  double jitter = config.jitter.value_or(0.3);
  jitter = std::isfinite(jitter) ? std::clamp(jitter, 0.0, 0.45) : 0.0;
  const double seedIn = config.seed.value_or(0);
  XorShift64 rng(std::isfinite(seedIn) && seedIn >= 0 && seedIn < 1.8e19
                     ? static_cast<std::uint64_t>(seedIn)
                     : 0);
  RunningConfig run = fill_running_config(config.run, 15.0, 4.0);
  run.tolerance = 0.5;

  const auto pieces = inset_pieces(to_polygon(shape), inset, "stipple");
  const std::optional<Point> entry =
      config.entryPoint ? std::optional<Point>(*config.entryPoint * 10.0) : std::nullopt;
  const std::optional<Point> exit =
      config.exitPoint ? std::optional<Point>(*config.exitPoint * 10.0) : std::nullopt;

  // Check every region's lattice before sewing any.
  std::vector<Region> regions;
  std::vector<int> orders;
  for (const core::Polygon& pc : pieces) {
    Region reg(pc);
    if (reg.empty()) fail("stipple: the shape has no extent");
    double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
    for (Point p : reg.outer()) {
      lx = std::min(lx, p.x);
      hx = std::max(hx, p.x);
      ly = std::min(ly, p.y);
      hy = std::max(hy, p.y);
    }
    const double w = hx - lx, h = hy - ly;
    double k = std::ceil(std::log2(std::max(1.0, std::ceil(std::max(w, h) / s))));
    if (!std::isfinite(k) || k < 1) k = 1;
    if (k >= kOrderLimit + 1)
      fail(
          format_message("stipple: a {} × {} shape at a loop spacing of {} needs a lattice of "
                         "order {}; the limit is {}",
                         {format_number(w), format_number(h), format_number(s), format_number(k),
                          std::to_string(kOrderLimit)}));
    orders.push_back(static_cast<int>(k));
    regions.push_back(std::move(reg));
  }

  Polyline path;
  for (std::size_t ri = 0; ri < regions.size(); ++ri) {
    const Region& reg = regions[ri];
    const HoleRouter inner(reg.holes(), 0.0, &reg.outer());
    double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
    for (Point p : reg.outer()) {
      lx = std::min(lx, p.x);
      hx = std::max(hx, p.x);
      ly = std::min(ly, p.y);
      hy = std::max(hy, p.y);
    }
    const double w = hx - lx, h = hy - ly;
    const long N = 1L << orders[ri];
    const double x0 = lx - (N * s - w) / 2 + s / 2, y0 = ly - (N * s - h) / 2 + s / 2;
    const std::uint64_t cells = std::uint64_t(N) * std::uint64_t(N);

    std::vector<Run> runs;
    bool open = false;
    Point prev;
    for (std::uint64_t d = 0; d < cells; ++d) {
      long i = 0, j = 0;
      std::uint64_t t = d;
      for (long st = 1; st < N; st *= 2) {
        const long rx = 1 & long(t / 2), ry = 1 & long(t ^ std::uint64_t(rx));
        if (ry == 0) {
          if (rx == 1) {
            i = st - 1 - i;
            j = st - 1 - j;
          }
          std::swap(i, j);
        }
        i += st * rx;
        j += st * ry;
        t /= 4;
      }
      const double u1 = rng.next_f64(), u2 = rng.next_f64();
      const Point p{x0 + s * double(i) + s * jitter * (2 * u1 - 1),
                    y0 + s * double(j) + s * jitter * (2 * u2 - 1)};
      const bool in = reg.inside(p);
      if (d == 0) {
        if (in) {
          runs.push_back({reg.nearest(p), {}, {p}});
          open = true;
        }
      } else {
        const auto xs = reg.crossings(prev, p);
        if (open) {
          if (in && xs.size() < 2) {
            runs.back().pts.push_back(p);
          } else {
            // Leaving, or passing over a hole between two inside points: the run ends at the
            // first crossing and, when the point is inside again, a new one starts at the last.
            const Loc end = xs.empty() ? reg.nearest((prev + p) * 0.5) : xs.front().second;
            detail::push_distinct(runs.back().pts, end.p);
            runs.back().end = end;
            open = false;
            if (in) {
              const Loc st = xs.empty() ? end : xs.back().second;
              runs.push_back({st, {}, {st.p, p}});
              open = true;
            }
          }
        } else if (in) {
          const Loc st = xs.empty() ? reg.nearest((prev + p) * 0.5) : xs.back().second;
          runs.push_back({st, {}, {st.p, p}});
          open = true;
        }
      }
      prev = p;
    }
    if (open) {
      runs.back().end = reg.nearest(prev);
      detail::push_distinct(runs.back().pts, runs.back().end.p);
    }
    if (runs.empty()) continue;

    const bool lastRegion = ri + 1 == regions.size();
    const std::optional<Point> e =
        ri == 0 ? entry : (path.empty() ? std::nullopt : std::optional<Point>(path.back()));
    const std::optional<Point> x = lastRegion ? exit : std::nullopt;
    auto dd = [](const std::optional<Point>& a, Point b) {
      return a ? core::distance(*a, b) : 0.0;
    };
    if (dd(e, runs.back().end.p) + dd(x, runs.front().start.p) + 1e-9 <
        dd(e, runs.front().start.p) + dd(x, runs.back().end.p)) {
      std::reverse(runs.begin(), runs.end());
      for (Run& r : runs) {
        std::reverse(r.pts.begin(), r.pts.end());
        std::swap(r.start, r.end);
      }
    }
    for (Run& r : runs) r.pts = smooth_run(r.pts);

    if (e) {
      const Loc at = reg.nearest(*e);
      detail::push_distinct(path, at.p);
      reg.travel(at, runs.front().start, path, inner);
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if (k > 0) reg.travel(runs[k - 1].end, runs[k].start, path, inner);
      detail::append_distinct(path, runs[k].pts);
    }
    if (x) {
      const Loc at = reg.nearest(*x);
      reg.travel(runs.back().end, at, path, inner);
      detail::push_distinct(path, at.p);
    }
  }
  if (path.empty()) return {};
  // Lines between regions go round the shape's holes and stay inside its outline.
  HoleRouter router(shape.holes, run.tolerance + 0.5, &shape.exterior);
  Polyline full;
  if (entry) full.push_back(*entry);
  detail::append_distinct(full, router.route(path));
  if (exit) detail::push_distinct(full, *exit);
  return sew_path(full, run);
}

}  // namespace fennorbeck::stitch::fill
