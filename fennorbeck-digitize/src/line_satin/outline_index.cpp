/*
 * Files every ring edge into a uniform grid of cells and into row and column bands, then answers
 * containment, distance and ray queries by looking only at the edges near the query. The
 * constructor must finish the bounds and cell size before the cells and bands, which are both laid
 * out from them. Point containment reads the bands alone, while the distance and ray queries walk
 * cells and share a stamp that keeps an edge from being tested twice in one query. Those queries
 * write that stamp although they are const, so two threads must not run them on one index at once.
 * The free functions at the end do not use the index: they sweep sorted edges for crossings and
 * measure polylines and medians.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/digitize/line_satin.hpp"

namespace fennorbeck::digitize {

namespace {

// Row-band entries allowed before the bands are made taller: a tall outline of long edges
// would otherwise list every edge in thousands of bands.
constexpr std::size_t kMaxBandEntries = 8'000'000;

}  // namespace

OutlineIndex::OutlineIndex(const std::vector<PointList>& rings) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  bool finite = true;
  for (const PointList& ring : rings) {
    if (ring.size() < 2) continue;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Point a = ring[i], b = ring[(i + 1) % ring.size()];
      // Testing a alone is enough, since each vertex of the ring takes its turn as a.
      finite = finite && core::is_finite(a);
      segs_.push_back({a, b});
      x0 = std::min({x0, a.x, b.x}), x1 = std::max({x1, a.x, b.x});
      y0 = std::min({y0, a.y, b.y}), y1 = std::max({y1, a.y, b.y});
    }
  }
  // The differences are checked too, because two finite extremes can lie so far apart that their
  // span overflows. The count limit is there because cells and bands store edge numbers in 32
  // bits. Clearing segs_ is what marks the index empty, and the queries test for that first.
  if (segs_.empty() || !finite || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) ||
      !std::isfinite(y1) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0) ||
      segs_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    segs_.clear();
    return;
  }
  // Cells are at least 1 mm and grow so that the grid stays near a million cells. An outline of
  // 3000 x 2000 mm gives sqrt(3002 * 2002 / 1e6), about 2.45 mm.
  c_ = std::max(1.0, std::sqrt((x1 - x0 + 2) * (y1 - y0 + 2) / 1e6));
  // The origin lies one cell before the outline and the counts leave a spare cell after it. With a
  // width of 10 and 1 mm cells there are floor(11) + 2 = 13 columns, and the largest x falls in
  // column 11.
  ox_ = x0 - c_, oy_ = y0 - c_;
  cols_ = static_cast<long>(std::floor((x1 - ox_) / c_)) + 2;
  rows_ = static_cast<long>(std::floor((y1 - oy_) / c_)) + 2;

  // Cells: each edge is listed in the cells it passes through, row by row.
  const auto cell_col = [&](double x) {
    return std::clamp(static_cast<long>(std::floor((x - ox_) / c_)), 0L, cols_ - 1);
  };
  const auto cell_row = [&](double y) {
    return std::clamp(static_cast<long>(std::floor((y - oy_) / c_)), 0L, rows_ - 1);
  };
  const auto for_cells = [&](const Seg& s, auto&& emit) {
    const long r0 = cell_row(std::min(s.a.y, s.b.y)), r1 = cell_row(std::max(s.a.y, s.b.y));
    const double dy = s.b.y - s.a.y;
    for (long r = r0; r <= r1; ++r) {
      double lo = std::min(s.a.x, s.b.x), hi = std::max(s.a.x, s.b.x);
      // An edge spanning several rows is cut to the part inside this row, so a long diagonal is
      // listed along its path and not in its whole bounding box. The small margin m keeps rounding
      // from dropping a cell the edge only just enters.
      if (r0 != r1 && dy != 0) {
        const double ya = std::max(oy_ + r * c_, std::min(s.a.y, s.b.y));
        const double yb = std::min(oy_ + (r + 1) * c_, std::max(s.a.y, s.b.y));
        const double xa = s.a.x + (s.b.x - s.a.x) * ((ya - s.a.y) / dy);
        const double xb = s.a.x + (s.b.x - s.a.x) * ((yb - s.a.y) / dy);
        const double m = 1e-9 * c_;
        lo = std::max(lo, std::min(xa, xb) - m), hi = std::min(hi, std::max(xa, xb) + m);
      }
      for (long col = cell_col(lo); col <= cell_col(hi); ++col) emit(r * cols_ + col);
    }
  };
  const std::size_t cells = static_cast<std::size_t>(cols_ * rows_);
  // Counting layout: the first pass counts into cell + 1, the running sum turns counts into start
  // offsets, and the second pass writes the edge numbers. Both passes must emit the same cells, or
  // the writes would run over into a neighbour's range.
  cell_start_.assign(cells + 1, 0);
  for (const Seg& s : segs_) for_cells(s, [&](long cell) { ++cell_start_[cell + 1]; });
  std::partial_sum(cell_start_.begin(), cell_start_.end(), cell_start_.begin());
  cell_items_.resize(cell_start_.back());
  {
    std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (std::uint32_t k = 0; k < segs_.size(); ++k)
      for_cells(segs_[k], [&](long cell) { cell_items_[fill[cell]++] = k; });
  }

  build_bands(bands_[0], 0, oy_, y1);
  build_bands(bands_[1], 1, ox_, x1);
  seen_.assign(segs_.size(), 0);
}

// Builds one axis of bands with the same count, sum and fill steps as the cells, but lists an edge
// in every band its extent spans. Must run after segs_ and c_ are set.
void OutlineIndex::build_bands(Bands& bands, int axis, double origin, double extent_max) {
  const auto lo = [&](const Seg& s) { return axis ? std::min(s.a.x, s.b.x) : std::min(s.a.y, s.b.y); };
  const auto hi = [&](const Seg& s) { return axis ? std::max(s.a.x, s.b.x) : std::max(s.a.y, s.b.y); };
  bands.origin = origin;
  bands.size = c_;
  // Doubles the band size until the entries fit the limit or at most two bands are left, so the
  // loop ends even when the edge count alone exceeds the limit.
  for (;;) {
    bands.count = static_cast<long>(std::floor((extent_max - origin) / bands.size)) + 2;
    std::size_t total = 0;
    for (const Seg& s : segs_)
      total += static_cast<std::size_t>(std::floor((hi(s) - origin) / bands.size) -
                                        std::floor((lo(s) - origin) / bands.size)) + 1;
    if (total <= kMaxBandEntries || bands.count <= 2) break;
    bands.size *= 2;
  }
  const auto band_of = [&](double v) {
    return std::clamp(static_cast<long>(std::floor((v - origin) / bands.size)), 0L, bands.count - 1);
  };
  bands.start.assign(static_cast<std::size_t>(bands.count) + 1, 0);
  for (const Seg& s : segs_)
    for (long b = band_of(lo(s)); b <= band_of(hi(s)); ++b) ++bands.start[b + 1];
  std::partial_sum(bands.start.begin(), bands.start.end(), bands.start.begin());
  bands.items.resize(bands.start.back());
  std::vector<std::uint32_t> fill(bands.start.begin(), bands.start.end() - 1);
  for (std::uint32_t k = 0; k < segs_.size(); ++k)
    for (long b = band_of(lo(segs_[k])); b <= band_of(hi(segs_[k])); ++b) bands.items[fill[b]++] = k;
}

// Counts edges crossed by a ray from p and flips the answer at each one, so holes need no
// particular winding. In a square from 0 to 10, the point (5, 5) passes only the edge at x = 10
// and is inside.
bool OutlineIndex::inside(Point p) const {
  if (segs_.empty() || !core::is_finite(p)) return false;
  long at[2];
  for (int axis = 0; axis < 2; ++axis) {
    const Bands& b = bands_[axis];
    // The range is tested while f is still a double, since converting a huge value to long is
    // undefined. A point beyond the bands is beyond the outline.
    const double f = std::floor(((axis ? p.x : p.y) - b.origin) / b.size);
    if (f < 0 || f >= static_cast<double>(b.count)) return false;
    at[axis] = static_cast<long>(f);
  }
  const auto load = [&](int axis) { return bands_[axis].start[at[axis] + 1] - bands_[axis].start[at[axis]]; };
  // The ray runs along the band with fewer edges: rightwards in a row, upwards in a column.
  const int axis = load(1) < load(0) ? 1 : 0;
  const Bands& b = bands_[axis];
  // Exchanging x and y for the column case lets one loop serve both ray directions.
  const auto swap = [&](Point q) { return axis ? Point{q.y, q.x} : q; };
  const Point q = swap(p);
  bool in = false;
  for (std::uint32_t k = b.start[at[axis]]; k < b.start[at[axis] + 1]; ++k) {
    const Seg& seg = segs_[b.items[k]];
    const Point s0 = swap(seg.a), s1 = swap(seg.b);
    // The half-open comparison counts a vertex lying exactly on the ray once where the outline
    // passes through it, and skips edges parallel to the ray. It also guarantees a non-zero
    // divisor below.
    if ((s0.y > q.y) != (s1.y > q.y)) {
      const double x = s0.x + (q.y - s0.y) / (s1.y - s0.y) * (s1.x - s0.x);
      if (x > q.x) in = !in;
    }
  }
  return in;
}

// Calls f for each edge listed in a block of cells, clipped to the grid, and stops the whole walk
// once f returns true. The caller must advance stamp_ first; edges already carrying the current
// stamp are skipped, also across several calls within one query.
template <class F>
void OutlineIndex::each_cell_segment(long cx0, long cy0, long cx1, long cy1, F&& f) const {
  cx0 = std::max(cx0, 0L), cy0 = std::max(cy0, 0L);
  cx1 = std::min(cx1, cols_ - 1), cy1 = std::min(cy1, rows_ - 1);
  for (long r = cy0; r <= cy1; ++r)
    for (long col = cx0; col <= cx1; ++col) {
      const long cell = r * cols_ + col;
      for (std::uint32_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
        const std::uint32_t s = cell_items_[k];
        if (seen_[s] == stamp_) continue;
        seen_[s] = stamp_;
        if (f(segs_[s])) return;
      }
    }
}

bool OutlineIndex::near(Point p, double d) const {
  // Written as !(d >= 0) so that a NaN distance is refused along with negative ones.
  if (segs_.empty() || !core::is_finite(p) || !(d >= 0)) return false;
  // When the counter wraps to 0, old marks could equal new stamps and hide edges, so the marks are
  // cleared and counting restarts at 1.
  if (++stamp_ == 0) std::fill(seen_.begin(), seen_.end(), 0), stamp_ = 1;
  // Enough cells each way to hold any edge within d: 0.3 mm with 1 mm cells gives a reach of 1, a
  // block of 3 x 3 cells.
  const double reach = std::ceil(d / c_);
  const double fx = std::floor((p.x - ox_) / c_), fy = std::floor((p.y - oy_) / c_);
  if (fx + reach < 0 || fy + reach < 0 || fx - reach >= cols_ || fy - reach >= rows_) return false;
  const auto clampl = [](double v) { return static_cast<long>(std::clamp(v, -1.0, 1e15)); };
  bool hit = false;
  each_cell_segment(clampl(fx - reach), clampl(fy - reach), clampl(fx + reach), clampl(fy + reach),
                    [&](const Seg& s) { return hit = core::point_segment_distance(p, s.a, s.b) <= d; });
  return hit;
}

double OutlineIndex::nearest(Point p, double limit) const {
  if (segs_.empty() || !core::is_finite(p)) return INFINITY;
  if (++stamp_ == 0) std::fill(seen_.begin(), seen_.end(), 0), stamp_ = 1;
  // A point off the grid is moved to the cell just outside it. This only understates how far the
  // cells are from p, so the stopping test below still holds.
  const long fx = static_cast<long>(std::clamp(std::floor((p.x - ox_) / c_), -1.0, double(cols_)));
  const long fy = static_cast<long>(std::clamp(std::floor((p.y - oy_) / c_), -1.0, double(rows_)));
  double best = INFINITY;
  const long max_reach = std::max(cols_, rows_) + 2;
  for (long k = 0; k <= max_reach; ++k) {
    // The ring of cells at Chebyshev distance k.
    const auto visit = [&](long x0, long y0, long x1, long y1) {
      each_cell_segment(x0, y0, x1, y1, [&](const Seg& s) {
        best = std::min(best, core::point_segment_distance(p, s.a, s.b));
        return false;
      });
    };
    if (k == 0) {
      visit(fx, fy, fx, fy);
    } else {
      // Full top and bottom rows, then the two sides without their corners.
      visit(fx - k, fy - k, fx + k, fy - k);
      visit(fx - k, fy + k, fx + k, fy + k);
      visit(fx - k, fy - k + 1, fx - k, fy + k - 1);
      visit(fx + k, fy - k + 1, fx + k, fy + k - 1);
    }
    // After ring k, an edge not yet seen is at least k cells away. With 1 mm cells, a best of 2.5
    // after ring 2 is not final, but after ring 3 it is. Once k cells exceed the limit, nothing
    // further out can count.
    if (best <= static_cast<double>(k) * c_ || static_cast<double>(k) * c_ > limit) break;
  }
  return best <= limit ? best : INFINITY;
}

double OutlineIndex::ray(Point p, Point u) const {
  if (segs_.empty() || !core::is_finite(p) || !core::is_finite(u) || (u.x == 0 && u.y == 0))
    return INFINITY;
  if (++stamp_ == 0) std::fill(seen_.begin(), seen_.end(), 0), stamp_ = 1;
  double best = INFINITY;
  const auto test = [&](const Seg& s) {
    // Solves p + t * u = s.a + w * e. From (0, 0) along (1, 0), the edge (3, -1) to (3, 3) gives
    // den 4, t = 3 and w = 0.25. Parallel and zero-length edges have den 0 and are skipped. t is a
    // distance only because u has unit length.
    const Point e = s.b - s.a;
    const double den = core::cross(u, e);
    if (den == 0) return false;
    const double t = core::cross(s.a - p, e) / den;
    const double w = core::cross(s.a - p, u) / den;
    // The slack in w keeps a ray through a shared corner from slipping between two edges, and the
    // lower bound on t ignores an edge that p itself lies on.
    if (w >= -1e-9 && w <= 1 + 1e-9 && t > 1e-9) best = std::min(best, t);
    return false;
  };
  // Walk the cells the ray passes (entering the grid first), nearest first; a hit closer than
  // the far side of the current cell ends the walk.
  const double gx1 = ox_ + cols_ * c_, gy1 = oy_ + rows_ * c_;
  // Clips the ray to the grid rectangle: t0 is where it enters, or 0 when p is already inside, and
  // t1 where it leaves. If t0 exceeds t1 the ray misses the grid.
  double t0 = 0, t1 = INFINITY;
  for (int axis = 0; axis < 2; ++axis) {
    const double o = axis ? p.y : p.x, d = axis ? u.y : u.x;
    const double lo = axis ? oy_ : ox_, hi = axis ? gy1 : gx1;
    if (d == 0) {
      if (o < lo || o > hi) return INFINITY;
      continue;
    }
    double a = (lo - o) / d, b = (hi - o) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a), t1 = std::min(t1, b);
  }
  if (t0 > t1) return INFINITY;
  const Point start = p + u * t0;
  long cx = std::clamp(static_cast<long>(std::floor((start.x - ox_) / c_)), 0L, cols_ - 1);
  long cy = std::clamp(static_cast<long>(std::floor((start.y - oy_) / c_)), 0L, rows_ - 1);
  const long sx = u.x > 0 ? 1 : -1, sy = u.y > 0 ? 1 : -1;
  const auto boundary = [&](long c, long step, double o, double d, double origin) -> double {
    if (d == 0) return INFINITY;
    const double edge = origin + (step > 0 ? c + 1 : c) * c_;
    return (edge - o) / d;
  };
  for (;;) {
    each_cell_segment(cx, cy, cx, cy, test);
    const double tx = boundary(cx, sx, p.x, u.x, ox_), ty = boundary(cy, sy, p.y, u.y, oy_);
    const double leave = std::min(tx, ty);
    // An edge listed here may be hit beyond this cell, so a hit ends the walk only if it comes
    // before the cell's exit. Otherwise it stays in best while nearer cells are still searched.
    if (best <= leave) break;
    if (tx < ty) cx += sx;
    else cy += sy;
    if (cx < 0 || cy < 0 || cx >= cols_ || cy >= rows_) break;
  }
  return best;
}

bool OutlineIndex::segment_ok(Point a, Point b) const {
  const double len = core::distance(a, b);
  // A length of 2.1 mm gives ceil(8.4) = 9 steps and 10 samples, both ends included. Up to 25 m
  // the samples are at most 0.25 mm apart; past that the cap widens the spacing.
  const double n = std::clamp(std::ceil(4 * len), 1.0, 100000.0);
  // Must come before the conversion to long, which is undefined for NaN.
  if (!std::isfinite(len)) return false;
  const auto steps = static_cast<long>(n);
  for (long k = 0; k <= steps; ++k)
    if (!inside_or_near(a + (b - a) * (static_cast<double>(k) / n))) return false;
  return true;
}

// --- shared geometry -------------------------------------------------------------------------

bool segments_cross(Point a, Point b, Point c, Point d) {
  // Each product tells on which side of one segment an end of the other lies. A zero, from
  // touching or collinear ends, satisfies neither strict test and so is no crossing.
  const double o1 = core::cross(b - a, c - a), o2 = core::cross(b - a, d - a);
  const double o3 = core::cross(d - c, a - c), o4 = core::cross(d - c, b - c);
  return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

namespace {

struct Edge {
  Point a, b;
  std::size_t owner, k;  // polyline and edge number
  double lo, hi;         // x extent
};

// Appends the edges of one polyline, numbered from 0 so that callers can recognise neighbours.
// Fewer than two points add nothing.
void add_edges(std::vector<Edge>& out, const PointList& pts, bool closed, std::size_t owner) {
  const std::size_t n = pts.size();
  if (n < 2) return;
  const std::size_t m = closed ? n : n - 1;
  for (std::size_t k = 0; k < m; ++k) {
    const Point a = pts[k], b = pts[(k + 1) % n];
    out.push_back({a, b, owner, k, std::min(a.x, b.x), std::max(a.x, b.x)});
  }
}

// Sweep over x extents; `test(e, f)` for every pair whose extents overlap, stopping at true.
template <class F>
bool any_pair(std::vector<Edge>& edges, F&& test) {
  // Sorts the caller's edges in place by left end, which lets the inner loop stop at the first
  // edge starting beyond e.hi. Extents that merely touch still reach the test, as segments_meet
  // needs. Coordinates must not be NaN, or the ordering breaks.
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) {
    return p.lo < q.lo || (p.lo == q.lo && (p.owner < q.owner || (p.owner == q.owner && p.k < q.k)));
  });
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    const double ylo = std::min(e.a.y, e.b.y), yhi = std::max(e.a.y, e.b.y);
    for (std::size_t j = i + 1; j < edges.size() && edges[j].lo <= e.hi; ++j) {
      const Edge& f = edges[j];
      if (std::max(f.a.y, f.b.y) < ylo || std::min(f.a.y, f.b.y) > yhi) continue;
      if (test(e, f)) return true;
    }
  }
  return false;
}

}  // namespace

// Accepts a proper crossing, or an end lying on the other segment. The second case needs the
// product to be exactly zero, so near misses do not count.
bool segments_meet(Point a, Point b, Point c, Point d) {
  const double o1 = core::cross(b - a, c - a), o2 = core::cross(b - a, d - a);
  const double o3 = core::cross(d - c, a - c), o4 = core::cross(d - c, b - c);
  const auto on = [](Point p, Point q, Point r) {  // r on segment pq, given collinear
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0)))
    return true;
  return (o1 == 0 && on(a, b, c)) || (o2 == 0 && on(a, b, d)) || (o3 == 0 && on(c, d, a)) ||
         (o4 == 0 && on(c, d, b));
}

bool ring_self_crosses(const PointList& ring, bool touching) {
  const std::size_t n = ring.size();
  // In a triangle every pair of edges is adjacent, so nothing could be tested.
  if (n < 4) return false;
  std::vector<Edge> edges;
  add_edges(edges, ring, true, 0);
  return any_pair(edges, [&](const Edge& e, const Edge& f) {
    const std::size_t d = e.k > f.k ? e.k - f.k : f.k - e.k;
    // Neighbouring edges share a vertex and would always touch; n - 1 is the pair of first and
    // last edge. A repeated last point would defeat this: a square given with five points has
    // edges 0 and 3 meeting at the start, which `touching` would report.
    if (d <= 1 || d == n - 1) return false;
    return touching ? segments_meet(e.a, e.b, f.a, f.b) : segments_cross(e.a, e.b, f.a, f.b);
  });
}

bool polylines_cross(const PointList& a, bool a_closed, const PointList& b, bool b_closed) {
  std::vector<Edge> edges;
  add_edges(edges, a, a_closed, 0);
  add_edges(edges, b, b_closed, 1);
  return any_pair(edges, [&](const Edge& e, const Edge& f) {
    // Crossings within one polyline are ignored.
    return e.owner != f.owner && segments_cross(e.a, e.b, f.a, f.b);
  });
}

bool find_crossing_rungs(const PointList& left, const PointList& right, bool closed,
                         std::size_t& i_out, std::size_t& j_out) {
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t s = 1; s <= 3; ++s) {
      std::size_t j = i + s;
      if (j >= n) {
        if (!closed) break;
        // On a closed column of 10 rungs, rung 9 is compared with 0, 1 and 2, so j can be smaller
        // than i. Reaching i again, possible with three rungs or fewer, ends the search for that
        // rung.
        j -= n;
        if (j == i) break;
      }
      if (segments_cross(left[i], right[i], left[j], right[j])) {
        i_out = i, j_out = j;
        return true;
      }
    }
  return false;
}

double polyline_length(const PointList& points, bool closed) {
  double len = 0;
  for (std::size_t k = 1; k < points.size(); ++k) len += core::distance(points[k - 1], points[k]);
  if (closed && points.size() > 1) len += core::distance(points.back(), points.front());
  return len;
}

double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  // NaN last so a degenerate sample never reaches the comparison as an equal.
  const auto less = [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
  const std::size_t m = values.size() / 2;
  // Afterwards the value at m is in its sorted place and nothing before it is larger, so for an
  // even count the lower middle is the maximum of the front part. For 4, 1, 3, 2 that gives 3 and
  // 2, hence 2.5.
  std::nth_element(values.begin(), values.begin() + m, values.end(), less);
  if (values.size() % 2) return values[m];
  const double hi = values[m];
  const double lo = *std::max_element(values.begin(), values.begin() + m, less);
  return (lo + hi) / 2;
}

}  // namespace fennorbeck::digitize
