// Maze fill: one running line that spirals in along every other ring of half-spacing inward
// offsets and spirals back out between them; lobes split off by the offsets get mazes of their
// own, reached from the innermost common ring.
#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BSeg = bg::model::segment<BPoint>;
using SegTree = bgi::rtree<std::pair<BSeg, std::size_t>, bgi::rstar<16>>;

// Bounds the mutual recursion between region and sew_innermost. Levels start at 0, so a shape that
// still splits at level 64 is refused with an error.
constexpr int kMaxLobeDepth = 64;

// A closed ring with lookup by arc length. cum holds one entry more than pts: cum[i] is the arc at
// vertex i and the last entry is the perimeter, closing edge included, so a square of side 10
// gives 0, 10, 20, 30, 40. samples and sampleArc run in parallel and stay empty until sample_rings
// fills them.
struct MazeRing {
  Ring pts;
  std::vector<double> cum;
  SegTree tree;
  std::vector<Point> samples;
  std::vector<double> sampleArc;

  explicit MazeRing(Ring r) : pts(std::move(r)) {
    cum.push_back(0);
    std::vector<std::pair<BSeg, std::size_t>> segs;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const Point a = pts[i], b = pts[(i + 1) % pts.size()];
      cum.push_back(cum.back() + core::distance(a, b));
      segs.push_back({BSeg(BPoint(a.x, a.y), BPoint(b.x, b.y)), i});
    }
    tree = SegTree(segs.begin(), segs.end());
  }
  double length() const { return cum.back(); }
  // Takes an arc outside one lap as well, the double fmod bringing negative values into range. On
  // the square of side 10, at(-5) becomes 35, falls in the closing edge and returns its midpoint.
  // The perimeter must not be zero, which inset_rings ensures by dropping rings of 1e-6 or less.
  Point at(double s) const {
    const double P = length();
    s = std::fmod(std::fmod(s, P) + P, P);
    std::size_t i = std::upper_bound(cum.begin(), cum.end(), s) - cum.begin();
    // Rounding can leave s equal to the perimeter, where upper_bound returns the end; the clamp
    // then picks the closing edge.
    i = std::clamp<std::size_t>(i, 1, pts.size()) - 1;
    const double l = cum[i + 1] - cum[i];
    const double t = l > 0 ? (s - cum[i]) / l : 0;
    return pts[i] + (pts[(i + 1) % pts.size()] - pts[i]) * t;
  }
  // Arc position and point nearest to p. With a hint, the search first looks only at segments
  // near p: a hit no farther than the hint is the nearest overall, anything else searches all.
  std::pair<double, Point> nearest(Point p, double hint = INFINITY) const {
    std::pair<BSeg, std::size_t> hit[1];
    const BPoint bp(p.x, p.y);
    std::size_t found = 0;
    if (hint < INFINITY) {
      const bg::model::box<BPoint> near(BPoint(p.x - hint, p.y - hint),
                                        BPoint(p.x + hint, p.y + hint));
      found = tree.query(bgi::intersects(near) && bgi::nearest(bp, 1), hit);
      // The box reaches farther at its corners than the hint, up to about 1.41 times as far. A hit
      // out there could hide a closer segment outside the box, so it is discarded and the whole
      // tree is searched.
      if (found == 1 && bg::distance(bp, hit[0].first) > hint) found = 0;
    }
    if (found == 0) found = tree.query(bgi::nearest(bp, 1), hit);
    if (found == 0) return {0, pts[0]};
    const std::size_t i = hit[0].second;
    const Point a = pts[i], ab = pts[(i + 1) % pts.size()] - a;
    const double l2 = core::dot(ab, ab);
    const double t = l2 > 0 ? std::clamp(core::dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    // The arc can equal the full perimeter when the hit is the far end of the closing edge, so
    // callers reduce differences of arcs modulo the length.
    return {cum[i] + t * std::sqrt(l2), a + ab * t};
  }
  // Vertices strictly between arcs a and a + f going forwards, in order.
  void forward_vertices(double a, double f, Polyline& out) const {
    // On the square of side 10, a = 5 and f = 30 gives vertices 1, 2 and 3, at forward distances
    // 5, 15 and 25; vertex 0 lies at 35 and is left out. Passing the full length as f walks the
    // whole ring. Sorting is needed because index order starts at vertex 0, not at a.
    const double P = length();
    std::vector<std::pair<double, std::size_t>> vs;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const double d = std::fmod(cum[i] - a + 2 * P, P);
      if (d > 1e-12 && d < f) vs.push_back({d, i});
    }
    std::sort(vs.begin(), vs.end());
    for (auto& [d, i] : vs) detail::push_distinct(out, pts[i]);
  }
};

// Resamples the ring at even steps and replaces each sample by the mean of its neighbours in a
// window about r long. With P = 400 and r0 = 40 the step is 2.5, n is 160 and half is 8, so 17
// samples are averaged. Capping r at a quarter of the perimeter stops the window from swallowing a
// small ring.
Ring smooth_ring(const Ring& ring, double r0) {
  const double P = ring_length(ring);
  if (ring.size() < 3 || P <= 1e-9) return ring;
  const double r = std::min(r0, P / 4);
  const double n = std::max(8.0, std::ceil(P / std::max(P / 8192, r / 16)));
  MazeRing m(ring);
  std::vector<Point> samples;
  for (double k = 0; k < n; ++k) samples.push_back(m.at(k * P / n));
  const long half = std::lround((r / 2) / (P / n));
  Ring out;
  const long N = static_cast<long>(samples.size());
  for (long i = 0; i < N; ++i) {
    Point sum;
    // The remainder of a negative number is negative in C++, so N is added before the second
    // modulo to wrap indices ahead of sample 0.
    for (long j = -half; j <= half; ++j) sum += samples[((i + j) % N + N) % N];
    out.push_back(sum / static_cast<double>(2 * half + 1));
  }
  return out;
}

// Measures the exterior alone; holes are not subtracted, and the absolute value makes the winding
// irrelevant.
double polygon_area(const core::Polygon& p) {
  return std::abs(core::ring_signed_area(distinct_points(p.exterior)));
}

class Maze {
 public:
  Maze(double spacing, double smoothing, double sense)
      : spacing_(spacing),
        g_(spacing / 2),
        a0_(0.001 * g_ * g_),
        r0_(2 * spacing * smoothing),
        sense_(sense) {}

  void region(const Ring& R, Point entry, int level, Polyline& out) const;

 private:
  // The rings inset one after the other from R while the shape stays in one piece; where it
  // splits, its lobes (mazes of their own, or too small and sewn round once).
  void inset_rings(const Ring& R, int level, std::vector<MazeRing>& rings,
                   std::vector<Ring>& children, std::vector<Ring>& small) const;
  // The innermost ring, going out to each lobe where it attaches and back.
  void sew_innermost(const MazeRing& inner, const std::vector<Ring>& children,
                     const std::vector<Ring>& small, int level, Polyline& out) const;

  // g_ is the step between neighbouring rings, so rings two apart lie one spacing from each other.
  // Pieces of area a0_ or less are ignored. Members initialise in declaration order and a0_ is
  // computed from g_, so g_ must stay ahead of it. sense_ is 1 or -1, the sign of the area the
  // rings are wound to.
  double spacing_, g_, a0_, r0_, sense_;
};

void Maze::inset_rings(const Ring& R, int level, std::vector<MazeRing>& rings,
                       std::vector<Ring>& children, std::vector<Ring>& small) const {
  Ring prev = R;
  // Pass 0 insets by nothing, giving the outermost ring; later passes start from the previous ring
  // as smoothed, so the smoothing builds up inwards.
  for (std::size_t i = 0; i <= kRingLimit; ++i) {
    core::Polygon poly;
    poly.exterior = prev;
    auto pieces = inset_pieces(poly, i == 0 ? 0.0 : g_, "maze fill");
    // Slivers go before the pieces are counted, otherwise a speck beside the main piece would be
    // taken for a split and end the rings early.
    std::erase_if(pieces, [&](const core::Polygon& p) { return polygon_area(p) <= a0_; });
    if (pieces.empty()) return;
    if (pieces.size() >= 2) {
      // Every lobe is sewn: deep splits are refused instead of being left bare.
      if (level >= kMaxLobeDepth)
        fail(
            fill_template("maze fill: the shape splits into lobes more than {} levels deep; "
                          "choose another fill or a larger spacing",
                          {std::to_string(kMaxLobeDepth)}));
      for (const auto& p : pieces) {
        Ring lobe = distinct_points(p.exterior);
        if (lobe.size() >= 3)
          (polygon_area(p) >= g_ * g_ ? children : small).push_back(std::move(lobe));
      }
      return;
    }
    Ring cand = distinct_points(pieces[0].exterior);
    if (cand.size() < 3) return;
    // The rings must share one winding, because sample_rings matches them by moving forwards along
    // both.
    if ((core::ring_signed_area(cand) >= 0 ? 1.0 : -1.0) != sense_)
      std::reverse(cand.begin(), cand.end());
    if (i >= 1 && r0_ > 0) cand = smooth_ring(cand, r0_);
    if (ring_length(cand) <= 1e-6) return;
    // prev has to copy cand before the next line moves it away.
    prev = cand;
    rings.emplace_back(std::move(cand));
  }
}

// Samples on every ring: evenly on the outermost from the point nearest E, and on each inner
// ring the nearest points to its outer neighbour's samples, never running backwards.
void sample_rings(std::vector<MazeRing>& rings, Point E, double spacing) {
  // Each ring ends up with the same number of samples, so index j marks matching places on all of
  // them and the spirals can blend ring to ring. A perimeter of 400 at spacing 4 gives 400
  // samples; short rings still get 12.
  const double P0 = rings[0].length();
  const double N = std::max(12.0, std::ceil(P0 / (spacing / 4)));
  const double s0 = rings[0].nearest(E).first;
  for (double k = 0; k < N; ++k) {
    rings[0].sampleArc.push_back(std::fmod(s0 + k * P0 / N, P0));
    rings[0].samples.push_back(rings[0].at(s0 + k * P0 / N));
  }
  for (std::size_t i = 1; i < rings.size(); ++i) {
    const MazeRing& a = rings[i - 1];
    MazeRing& b = rings[i];
    const double P = b.length();
    double cur = b.nearest(a.samples[0]).first, acc = 0;
    b.sampleArc.push_back(cur);
    b.samples.push_back(b.at(cur));
    for (std::size_t k = 1; k < a.samples.size(); ++k) {
      const double t = b.nearest(a.samples[k], 2 * spacing).first;
      // A nearest point that lies behind shows up as a forward step of almost a full lap. With P =
      // 100 and cur = 20, t = 18 gives f = 98, which is over half a lap, so the sample stays at
      // 20; t = 25 gives 5 and is accepted. acc keeps the total under one lap.
      const double f = std::fmod(t - cur + 2 * P, P);
      if (f <= P / 2 && acc + f < P) {
        cur = t;
        acc += f;
      }
      b.sampleArc.push_back(cur);
      b.samples.push_back(b.at(cur));
    }
  }
}

void Maze::sew_innermost(const MazeRing& inner, const std::vector<Ring>& children,
                         const std::vector<Ring>& small, int level, Polyline& out) const {
  const double P = inner.length(), s0 = inner.sampleArc[0];
  struct Visit {
    double f;
    double arc;
    Point attach;
    const Ring* lobe;
    bool maze;
  };
  std::vector<Visit> visits;
  // Queues a lobe at the ring point nearest its centre, keyed by forward distance from the start.
  // A lobe of almost no area uses the mean of its vertices in place of ring_centroid. The visit
  // keeps a pointer to the lobe, so children and small must outlive it.
  auto plan = [&](const Ring& lobe, bool maze) {
    Point c = std::abs(core::ring_signed_area(lobe)) < 1e-9 ? Point{} : ring_centroid(lobe);
    if (std::abs(core::ring_signed_area(lobe)) < 1e-9) {
      for (Point p : lobe) c += p;
      c = c / static_cast<double>(lobe.size());
    }
    auto [arc, pt] = inner.nearest(c);
    visits.push_back({std::fmod(arc - s0 + 2 * P, P), arc, pt, &lobe, maze});
  };
  for (const Ring& c : children) plan(c, true);
  for (const Ring& c : small) plan(c, false);
  // Sorting by distance from the start lets one forward lap serve the lobes; on a tie those with
  // mazes come first.
  std::stable_sort(visits.begin(), visits.end(),
                   [](const Visit& a, const Visit& b) { return a.f < b.f; });
  double pos = s0;
  for (const Visit& v : visits) {
    inner.forward_vertices(pos, std::fmod(v.arc - pos + 2 * P, P), out);
    detail::push_distinct(out, v.attach);
    MazeRing lobe(*v.lobe);
    auto [ls, lp] = lobe.nearest(v.attach);
    detail::push_distinct(out, lp);
    if (v.maze) {
      region(*v.lobe, v.attach, level + 1, out);
    } else {
      lobe.forward_vertices(ls, lobe.length(), out);
    }
    detail::push_distinct(out, lp);
    detail::push_distinct(out, v.attach);
    pos = v.arc;
  }
  // With no lobes pos is still s0 and the remainder is 0, which here has to mean a full lap. With
  // P = 100, s0 = 20 and a lobe at 70, the remainder is 50. The caller adds the closing point.
  const double rest = std::fmod(s0 - pos + 2 * P, P);
  inner.forward_vertices(pos, rest > 1e-12 ? rest : P, out);
}

// Appends the maze for R to out, starting at the point nearest E. With five rings it laps ring 0,
// spirals 0 to 2 and 2 to 4, sews ring 4 with its lobes, steps to ring 3 and spirals out to ring
// 1. With four it spirals 0 to 2, steps to ring 3, sews that and spirals out to ring 1.
void Maze::region(const Ring& R, Point E, int level, Polyline& out) const {
  std::vector<MazeRing> rings;
  std::vector<Ring> children, small;
  inset_rings(R, level, rings, children, small);
  const std::size_t m = rings.size();
  if (m == 0) {
    // Too small for a ring of its own: its outline once round.
    if (R.size() >= 3) {
      MazeRing outline(R);
      auto [s, p] = outline.nearest(E);
      detail::push_distinct(out, p);
      outline.forward_vertices(s, outline.length(), out);
      detail::push_distinct(out, p);
    }
    return;
  }
  sample_rings(rings, E, spacing_);
  // One lap sliding from ring a to ring b: a quarter of the way round, the point is a quarter of
  // the way across. Going out replays the lap in reverse, so at a given index the outward line
  // sits one ring from the inward one instead of crossing it.
  auto turn = [&](std::size_t a, std::size_t b, bool backwards) {
    const auto& A = rings[a].samples;
    const auto& B = rings[b].samples;
    const std::size_t N = A.size();
    Polyline t;
    for (std::size_t j = 0; j <= N; ++j)
      t.push_back(A[j % N] + (B[j % N] - A[j % N]) * (double(j) / double(N)));
    if (backwards) std::reverse(t.begin(), t.end());
    for (Point p : t) detail::push_distinct(out, p);
  };
  auto start = [&](std::size_t i) { return rings[i].samples[0]; };

  // Inwards over every other ring, the innermost with its lobes, and out over the others.
  if (m >= 2) {
    detail::push_distinct(out, start(0));
    rings[0].forward_vertices(rings[0].sampleArc[0], rings[0].length(), out);
    detail::push_distinct(out, start(0));
  }
  for (std::size_t a = 0; a + 2 < m; a += 2) turn(a, a + 2, false);
  const std::size_t q = m - 1;
  if (q % 2 == 1) detail::push_distinct(out, start(q));
  detail::push_distinct(out, start(q));
  sew_innermost(rings[q], children, small, level, out);
  detail::push_distinct(out, start(q));
  if (q >= 2) {
    // From an even innermost ring the way out must first step onto the odd rings, since the even
    // ones carried the line inwards.
    if (q % 2 == 0) detail::push_distinct(out, start(q - 1));
    for (std::size_t j = (q % 2 == 1 ? q : q - 1); j >= 3; j -= 2) turn(j - 2, j, true);
  }
}

}  // namespace

std::vector<double> maze_fill(const FillShape& shape, const WireFillStitchConfig& config) {
  check_shape("maze fill", shape);
  const double spacing = checked_spacing("maze fill", config.spacingMm, 20.0);
  const double smoothing = config.smoothing.value_or(0.0);
  // Written as a negated test so that NaN, which fails both comparisons, is refused too.
  if (!(smoothing >= 0 && smoothing <= 1))
    fail(fill_template("maze fill: smoothing must be between 0 and 1, got {}",
                       {format_number(smoothing)}));
  RunningConfig run = fill_running_config(config.run, 20.0, 5.0);
  const Ring outline = distinct_points(shape.exterior);
  if (outline.empty()) fail("maze fill: the shape has no extent");
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (Point p : outline) {
    lx = std::min(lx, p.x);
    hx = std::max(hx, p.x);
    ly = std::min(ly, p.y);
    hy = std::max(hy, p.y);
  }
  // Half the longer side of the bounding box is a generous bound on how deep the insets can go,
  // checked before any ring is built. A 1000 by 400 shape at spacing 4 counts as 500 deep and
  // needs 250 rings.
  const double depth = std::max(hx - lx, hy - ly) / 2;
  const double needed = std::ceil(depth / (spacing / 2));
  if (!(needed <= static_cast<double>(kRingLimit)))
    fail(
        fill_template("maze fill: a shape {} deep at a spacing of {} needs {} rings; the limit "
                      "is {}",
                      {format_number(depth), format_number(spacing), format_number(needed),
                       std::to_string(kRingLimit)}));
  // The outline's own winding decides the direction unless the config names one of the two known
  // values; other strings leave it as it is.
  double sense = core::ring_signed_area(outline) >= 0 ? 1.0 : -1.0;
  if (config.direction && *config.direction == "counterclockwise") sense = 1;
  if (config.direction && *config.direction == "clockwise") sense = -1;

  // Without an entry point the first exterior vertex merely picks where the maze starts. A given
  // entry point is also put on the path, so the line runs from it to the outline.
  const Point entry = config.entryPoint ? mm_to_tenths(*config.entryPoint) : shape.exterior[0];
  Polyline path;
  if (config.entryPoint) path.push_back(entry);
  Maze(spacing, smoothing, sense).region(outline, entry, 0, path);
  if (config.exitPoint) detail::push_distinct(path, mm_to_tenths(*config.exitPoint));
  // The maze is laid out from the outline; where it passes over a hole the line follows the
  // hole's boundary instead of sewing across it.
  HoleRouter router(shape.holes, run.tolerance + 0.5);
  return sew_path(router.route(path), run);
}

}  // namespace fennorbeck::stitch::fill
