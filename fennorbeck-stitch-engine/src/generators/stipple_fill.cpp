// Stipple fill: a meandering line along a jittered Hilbert curve, clipped to the inset shape and
// joined along its boundary.
#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>

#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "fennorbeck/stitch/random.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "fill_dispatch_util.hpp"
#include "stipple_region.hpp"

namespace fennorbeck::stitch::fill {

namespace {

using region_detail::Loc;
using region_detail::Region;
using region_detail::Run;
// Order 10 means 2^10 = 1024 cells a side, or 1,048,576 curve points for one region; each further
// order would quadruple that.
constexpr int kOrderLimit = 10;

// One round of corner cutting: each segment gives its points at a quarter and three quarters, and
// the corners between are dropped. The two end points are kept so that a run still meets its
// boundary locations. For example (0,0), (4,0), (4,4) becomes (0,0), (1,0), (3,0), (4,1), (4,3),
// (4,4).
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

// Starts inverted, with the low sides at plus infinity and the high sides at minus infinity, so
// the first point sets all four.
struct Box {
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  double w() const { return hx - lx; }
  double h() const { return hy - ly; }
};

// Needs a region that is not empty, since outer() reads the first ring unchecked; stipple_fill
// tests that first.
Box outer_box(const Region& reg) {
  Box b;
  for (Point p : reg.outer()) {
    b.lx = std::min(b.lx, p.x);
    b.hx = std::max(b.hx, p.x);
    b.ly = std::min(b.ly, p.y);
    b.hy = std::max(b.hy, p.y);
  }
  return b;
}

// The jittered Hilbert curve of the given order over the box, cells `s` apart and centred on it.
Polyline jittered_hilbert(const Box& b, int order, double s, double jitter, XorShift64& rng) {
  const long N = 1L << order;
  // The lattice usually overhangs the box, so half the excess goes on each side and points sit at
  // cell centres. With a width of 30, s = 10 and order 2, the lattice spans 40, the excess is 10
  // and x0 = lx - 5 + 5 = lx.
  const double x0 = b.lx - (N * s - b.w()) / 2 + s / 2, y0 = b.ly - (N * s - b.h()) / 2 + s / 2;
  const std::uint64_t cells = std::uint64_t(N) * std::uint64_t(N);
  Polyline curve;
  curve.reserve(static_cast<std::size_t>(cells));
  for (std::uint64_t d = 0; d < cells; ++d) {
    long i = 0, j = 0;
    std::uint64_t t = d;
    // Reads d two bits at a time, lowest pair first, turning the part built so far before placing
    // it in its quadrant. That turn is what makes consecutive cells neighbours. At order 1, d = 0
    // to 3 visits (0,0), (0,1), (1,1), (1,0).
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
    // Two draws are taken for each cell, x first, so the curve repeats for the same seed and
    // sizes.
    const double u1 = rng.next_f64(), u2 = rng.next_f64();
    curve.push_back({x0 + s * double(i) + s * jitter * (2 * u1 - 1),
                     y0 + s * double(j) + s * jitter * (2 * u2 - 1)});
  }
  return curve;
}

// One region's runs, turned to suit its entry `e` and exit `x`, smoothed and joined by travel
// along the region, appended to `path`.
void sew_region_runs(const Region& reg, std::vector<Run> runs, const std::optional<Point>& e,
                     const std::optional<Point>& x, Polyline& path) {
  const HoleRouter inner(reg.holes(), 0.0, &reg.outer());
  // A missing entry or exit costs nothing, so the direction is then decided by the other one
  // alone.
  auto dd = [](const std::optional<Point>& a, Point b) { return a ? core::distance(*a, b) : 0.0; };
  // Compares the connecting distance of sewing the runs backwards and forwards. The small margin
  // keeps the given order on a tie. The runs must not be empty.
  if (dd(e, runs.back().end.p) + dd(x, runs.front().start.p) + 1e-9 <
      dd(e, runs.front().start.p) + dd(x, runs.back().end.p)) {
    // Run order, point order and the start and end locations must all be flipped together, or
    // travel would leave from the wrong boundary location.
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

}  // namespace

std::vector<double> stipple_fill(const FillShape& shape, const WireFillStitchConfig& config) {
  check_shape("stipple", shape);
  const double s = mm_to_tenths(config.loopSpacingMm.value_or(2.0));
  if (!std::isfinite(s) || s <= 0)
    fail(fill_template("stipple: loop spacing must be positive and finite, got {}",
                       {format_number(config.loopSpacingMm.value_or(2.0))}));
  double inset = 10;
  // A given inset that is not finite becomes 0, not the default of 10 tenths (1 mm); a negative
  // one becomes 0 too.
  if (config.insetMm)
    inset = std::isfinite(*config.insetMm) ? std::max(0.0, mm_to_tenths(*config.insetMm)) : 0;
  double jitter = config.jitter.value_or(0.3);
  jitter = std::isfinite(jitter) ? std::clamp(jitter, 0.0, 0.45) : 0.0;
  const double seedIn = config.seed.value_or(0);
  // One generator serves all regions in turn, so the jitter of a later region depends on the
  // lattice sizes before it. Seeds outside the range that converts cleanly to 64 bits fall back to
  // 0.
  XorShift64 rng(std::isfinite(seedIn) && seedIn >= 0 && seedIn < 1.8e19
                     ? static_cast<std::uint64_t>(seedIn)
                     : 0);
  RunningConfig run = fill_running_config(config.run, 15.0, 4.0);
  run.tolerance = 0.5;

  const auto pieces = inset_pieces(to_polygon(shape), inset, "stipple");
  const std::optional<Point> entry =
      config.entryPoint ? std::optional<Point>(mm_to_tenths(*config.entryPoint)) : std::nullopt;
  const std::optional<Point> exit =
      config.exitPoint ? std::optional<Point>(mm_to_tenths(*config.exitPoint)) : std::nullopt;

  // Check every region's lattice before sewing any.
  std::vector<Region> regions;
  std::vector<int> orders;
  for (const core::Polygon& pc : pieces) {
    Region reg(pc);
    if (reg.empty()) fail("stipple: the shape has no extent");
    const Box b = outer_box(reg);
    // The smallest order whose cells cover the longer side. A 95 by 40 box at a spacing of 20
    // needs ceil(4.75) = 5 cells, log2(5) is about 2.32, so the order is 3, or 8 cells a side.
    double k = std::ceil(std::log2(std::max(1.0, std::ceil(std::max(b.w(), b.h()) / s))));
    if (!std::isfinite(k) || k < 1) k = 1;
    if (k >= kOrderLimit + 1)
      fail(
          fill_template("stipple: a {} × {} shape at a loop spacing of {} needs a lattice of "
                        "order {}; the limit is {}",
                        {format_number(b.w()), format_number(b.h()), format_number(s),
                         format_number(k), std::to_string(kOrderLimit)}));
    orders.push_back(static_cast<int>(k));
    regions.push_back(std::move(reg));
  }

  Polyline path;
  for (std::size_t ri = 0; ri < regions.size(); ++ri) {
    const Region& reg = regions[ri];
    const Polyline curve = jittered_hilbert(outer_box(reg), orders[ri], s, jitter, rng);
    std::vector<Run> runs = clip_to_region(reg, curve, /*through_runs=*/false);
    if (runs.empty()) continue;
    // The first region starts from the configured entry and later ones from the last point sewn.
    // While nothing has been sewn, later regions have no entry and the direction is free.
    const std::optional<Point> e =
        ri == 0 ? entry : (path.empty() ? std::nullopt : std::optional<Point>(path.back()));
    // Only the last region is turned towards the configured exit.
    const std::optional<Point> x = ri + 1 == regions.size() ? exit : std::nullopt;
    sew_region_runs(reg, std::move(runs), e, x, path);
  }
  if (path.empty()) return {};
  // Lines between regions go round the shape's holes and stay inside its outline.
  Polyline full;
  if (entry) full.push_back(*entry);
  detail::append_distinct(full,
                          route_clear(path, shape.holes, run.tolerance + 0.5, &shape.exterior));
  if (exit) detail::push_distinct(full, *exit);
  return sew_path(full, run);
}

}  // namespace fennorbeck::stitch::fill
