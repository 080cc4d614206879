// Glyph satin columns: per stroke of the stroke analysis, four outline-following candidates
// (each end pointed or open), a probe construction from the centre line and a plain column
// offset from it; the best reading of each stroke is thinned and kept.
#include "fennorbeck/core/no_coverage.hpp"
#include "fennorbeck/lettering/satin_columns.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/portable_math.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"

namespace fennorbeck::lettering {
namespace {

using core::Point;
using core::Polyline;
using core::Ring;
using core::Rings;

// ---- raster -----------------------------------------------------------------------------------

struct Grid {
  double x0 = 0, y0 = 0, cell = 1;
  int w = 1, h = 1;
  std::vector<std::uint8_t> on;

  Grid(double minX, double minY, double maxX, double maxY, double margin, int cells) {
    minX -= margin, minY -= margin, maxX += margin, maxY += margin;
    const double side = std::max({maxX - minX, maxY - minY, 1e-6});
    cell = side / cells;
    x0 = minX, y0 = minY;
    w = std::max(1, int(std::ceil((maxX - minX) / cell)));
    h = std::max(1, int(std::ceil((maxY - minY) / cell)));
    on.assign(std::size_t(w) * h, 0);
  }

  // Even-odd fill of the rings at cell centres, OR-ed into the grid. Each edge adds its crossings
  // to the rows it spans, so a row costs its own crossings rather than every edge.
  template <class RingList>
  void fill(const RingList& rings) {
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& r : rings)
      for (Point p : r) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
    if (!(hi >= lo)) return;
    const int r0 = std::max(0, int(std::floor((lo - y0) / cell - 0.5)));
    const int r1 = std::min(h - 1, int(std::ceil((hi - y0) / cell)));
    crossings.clear();
    for (const auto& r : rings)
      for (std::size_t i = 0, n = r.size(); i < n; ++i) {
        const Point a = r[i], b = r[(i + 1) % n];
        const double first = std::max(double(r0), std::floor((std::min(a.y, b.y) - y0) / cell - 0.5) - 1);
        const double last = std::min(double(r1), std::ceil((std::max(a.y, b.y) - y0) / cell) + 1);
        for (int row = int(first); row <= int(last) && first <= last; ++row) {
          const double yc = y0 + (row + 0.5) * cell;
          if ((a.y <= yc) != (b.y <= yc))
            crossings.push_back({row, a.x + (yc - a.y) / (b.y - a.y) * (b.x - a.x)});
        }
      }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t k = 0; k < crossings.size();) {
      const int row = crossings[k].first;
      std::size_t end = k;
      while (end < crossings.size() && crossings[end].first == row) ++end;
      for (; k + 1 < end; k += 2) {
        const double c0 = std::floor((crossings[k].second - x0) / cell);
        const double c1 = std::ceil((crossings[k + 1].second - x0) / cell);
        const int a = int(std::max(0.0, c0)), b = int(std::min(double(w), c1));
        std::fill(on.begin() + std::ptrdiff_t(row) * w + a, on.begin() + std::ptrdiff_t(row) * w + std::max(a, b), 1);
      }
      k = end;
    }
  }

 private:
  std::vector<std::pair<int, double>> crossings;
};

template <class RingList>
std::array<double, 4> bounds_of(const RingList& rings) {
  std::array<double, 4> b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const auto& r : rings)
    for (Point p : r)
      b = {std::min(b[0], p.x), std::min(b[1], p.y), std::max(b[2], p.x), std::max(b[3], p.y)};
  return b;
}

// ---- small geometry -----------------------------------------------------------------------------

double polyline_length(const Polyline& l) {
  double s = 0;
  for (std::size_t i = 1; i < l.size(); ++i) s += core::distance(l[i - 1], l[i]);
  return s;
}

// The point at arc length `a` (clamped) along a polyline with cumulative lengths `cum`.
Point point_at(const Polyline& pts, const std::vector<double>& cum, double a) {
  if (pts.size() == 1 || a <= 0) return pts.front();
  if (a >= cum.back()) return pts.back();
  const std::size_t k = std::size_t(std::upper_bound(cum.begin(), cum.end(), a) - cum.begin());
  const double seg = cum[k] - cum[k - 1];
  const double t = seg > 0 ? (a - cum[k - 1]) / seg : 0;
  return pts[k - 1] + (pts[k] - pts[k - 1]) * t;
}

struct Projection {
  double pos = 0;  // arc length along the line
  double dist = INFINITY;
  int side = 0;    // +1 left of the line
};

// Keeps the nearest of the line's segments; on equal distances the first segment wins.
struct NearestSegment {
  Projection best;
  std::size_t index = SIZE_MAX;

  void offer(Point p, const Polyline& line, const std::vector<double>& cum, std::size_t i) {
    const Point a = line[i], d = line[i + 1] - a;
    const double len2 = core::dot(d, d);
    const double t = len2 > 0 ? std::clamp(core::dot(p - a, d) / len2, 0.0, 1.0) : 0;
    const double dist = core::distance(p, a + d * t);
    if (!(dist < best.dist || (dist == best.dist && index != SIZE_MAX && i < index))) return;
    index = i;
    best.dist = dist;
    best.pos = cum[i] + t * (cum[i + 1] - cum[i]);
    const double c = core::cross(d, p - a);
    best.side = c > 0 ? 1 : c < 0 ? -1 : 0;
  }
};

Projection project(Point p, const Polyline& line, const std::vector<double>& cum) {
  NearestSegment near;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) near.offer(p, line, cum, i);
  return near.best;
}

// Projection onto a long line through a uniform grid of its segments' boxes: a glyph outline and
// centre line of thousands of points each would cost a full scan per outline vertex. Cells are
// searched outwards until no unvisited cell can hold a segment as near as the best found, so the
// result is the scan's, ties included.
class LineProjector {
 public:
  LineProjector(const Polyline& line, const std::vector<double>& cum) : line_(line), cum_(cum) {
    const std::size_t segs = line.size() > 1 ? line.size() - 1 : 0;
    if (segs < 64) return;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Point q : line) x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    const double side = std::max(x1 - x0, y1 - y0);
    if (!std::isfinite(side) || !(side > 0)) return;
    n_ = std::clamp(int(std::ceil(std::sqrt(double(segs)))), 1, 256);
    cell_ = side / n_;
    x0_ = x0, y0_ = y0;
    start_.assign(std::size_t(n_) * n_ + 1, 0);
    auto each_cell = [&](std::size_t i, auto&& f) {
      const Point a = line[i], b = line[i + 1];
      const int cx0 = clampCell(std::min(a.x, b.x) - x0_), cx1 = clampCell(std::max(a.x, b.x) - x0_);
      const int cy0 = clampCell(std::min(a.y, b.y) - y0_), cy1 = clampCell(std::max(a.y, b.y) - y0_);
      for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) f(std::size_t(cy) * n_ + cx);
    };
    for (std::size_t i = 0; i < segs; ++i) each_cell(i, [&](std::size_t c) { ++start_[c + 1]; });
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    segs_.resize(start_.back());
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < segs; ++i) each_cell(i, [&](std::size_t c) { segs_[fill[c]++] = std::uint32_t(i); });
  }

  Projection operator()(Point p) const {
    if (n_ == 0 || !std::isfinite(p.x) || !std::isfinite(p.y)) return project(p, line_, cum_);
    NearestSegment near;
    const int cx = clampCell(p.x - x0_), cy = clampCell(p.y - y0_);
    for (int r = 0;; ++r) {
      const int bx0 = cx - r, bx1 = cx + r, by0 = cy - r, by1 = cy + r;
      for (int y = std::max(by0, 0); y <= std::min(by1, n_ - 1); ++y)
        for (int x = std::max(bx0, 0); x <= std::min(bx1, n_ - 1); ++x) {
          if (y != by0 && y != by1 && x != bx0 && x != bx1) continue;  // inner cells were visited
          const std::size_t c = std::size_t(y) * n_ + x;
          for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) near.offer(p, line_, cum_, segs_[k]);
        }
      // The nearest any unvisited cell can be: the distance to the edge of the visited block on
      // each side that still has cells beyond it.
      double bound = INFINITY;
      if (bx0 > 0) bound = std::min(bound, std::max(0.0, p.x - (x0_ + bx0 * cell_)));
      if (bx1 < n_ - 1) bound = std::min(bound, std::max(0.0, x0_ + (bx1 + 1) * cell_ - p.x));
      if (by0 > 0) bound = std::min(bound, std::max(0.0, p.y - (y0_ + by0 * cell_)));
      if (by1 < n_ - 1) bound = std::min(bound, std::max(0.0, y0_ + (by1 + 1) * cell_ - p.y));
      if (!(bound - cell_ * 1e-9 <= near.best.dist)) return near.best;
    }
  }

 private:
  int clampCell(double v) const {
    const double c = std::floor(v / cell_);
    return c <= 0 ? 0 : c >= n_ - 1 ? n_ - 1 : int(c);
  }

  const Polyline& line_;
  const std::vector<double>& cum_;
  int n_ = 0;
  double cell_ = 1, x0_ = 0, y0_ = 0;
  std::vector<std::uint32_t> start_, segs_;
};

double quad_area(const Rung& a, const Rung& b) {
  const Point q[4] = {a[0], b[0], b[1], a[1]};
  double s = 0;
  for (int i = 0; i < 4; ++i) s += core::cross(q[i], q[(i + 1) % 4]);
  return std::abs(s) / 2;
}

double column_area(const SatinColumn& c) {
  double s = 0;
  const std::size_t n = c.rungs.size();
  for (std::size_t i = 0; i + 1 < n; ++i) s += quad_area(c.rungs[i], c.rungs[i + 1]);
  if (c.closed && n > 2) s += quad_area(c.rungs[n - 1], c.rungs[0]);
  return s;
}

// ---- stations ---------------------------------------------------------------------------------

struct Station {
  Point p, normal;
  double w = 0.5;
};

std::vector<Station> stations_of(const LetterStroke& stroke, double maxStep) {
  Polyline line = stroke.centre;
  std::vector<double> widths = stroke.half_widths;
  if (widths.empty()) widths.push_back(0.5);
  widths.resize(line.size(), widths.back());
  if (stroke.closed && line.size() > 1 && !(line.front() == line.back())) {
    line.push_back(line.front());
    widths.push_back(widths.front());
  }
  const std::vector<double> cum = core::polyline_arc_lengths(line);
  const double total = cum.back();
  const std::size_t n = std::max<std::size_t>(2, std::size_t(std::ceil(total / maxStep)));
  std::vector<Station> out;
  const std::size_t count = stroke.closed ? n : n + 1;
  for (std::size_t k = 0; k < count; ++k) {
    const double a = total * double(k) / double(n);
    std::size_t j = std::size_t(std::upper_bound(cum.begin(), cum.end(), a) - cum.begin());
    j = std::clamp<std::size_t>(j, 1, line.size() - 1);
    const double seg = cum[j] - cum[j - 1];
    const double t = seg > 0 ? std::clamp((a - cum[j - 1]) / seg, 0.0, 1.0) : 0;
    out.push_back({line[j - 1] + (line[j] - line[j - 1]) * t, {},
                   std::max(0.5, widths[j - 1] + (widths[j] - widths[j - 1]) * t)});
  }
  const std::size_t m = out.size();
  for (std::size_t k = 0; k < m; ++k) {
    Point prev, next;
    if (stroke.closed) {
      prev = out[(k + m - 1) % m].p, next = out[(k + 1) % m].p;
    } else {
      prev = out[k == 0 ? 0 : k - 1].p, next = out[k + 1 == m ? k : k + 1].p;
    }
    const Point d = next - prev;
    const double len = core::length(d);
    out[k].normal = len > 1e-9 ? Point{-d.y / len, d.x / len} : Point{0, 1};
    if (!std::isfinite(out[k].w)) out[k].w = 0.5;
  }
  return out;
}

// ---- probe hits -------------------------------------------------------------------------------

struct Hit {
  Point p;
  int ring = -1;
  double arc = 0;
};

struct TracedRings {
  const Rings* rings;
  std::vector<std::vector<double>> cum;  // closed arc lengths, one longer than the ring
  explicit TracedRings(const Rings& r) : rings(&r) {
    for (const Ring& ring : r) cum.push_back(core::ring_arc_lengths(ring, true));
  }
  double perimeter(int r) const { return cum[std::size_t(r)].back(); }
  Point at(int r, double a) const {
    const Ring& ring = (*rings)[std::size_t(r)];
    const double per = perimeter(r);
    a = per > 0 ? std::fmod(std::fmod(a, per) + per, per) : 0;
    Polyline closed = ring;  // small rings only pay this on the probe path
    closed.push_back(ring.front());
    return point_at(closed, cum[std::size_t(r)], a);
  }
  // Signed shorter way round from a to b on ring r.
  double way(int r, double a, double b) const {
    const double per = perimeter(r);
    double d = std::fmod(b - a, per);
    if (d > per / 2) d -= per;
    if (d < -per / 2) d += per;
    return d;
  }
};

std::optional<Hit> cast(Point o, Point dir, double reach, const TracedRings& tr, int onlyRing) {
  std::optional<Hit> best;
  double bestT = INFINITY;
  for (std::size_t r = 0; r < tr.rings->size(); ++r) {
    if (onlyRing >= 0 && int(r) != onlyRing) continue;
    const Ring& ring = (*tr.rings)[r];
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
      const Point a = ring[i], e = ring[(i + 1) % n] - a;
      const double den = core::cross(dir, e);
      if (std::abs(den) <= 1e-12) continue;
      const double t = core::cross(a - o, e) / den, u = core::cross(a - o, dir) / den;
      if (u < 0 || u > 1 || !(t > 1e-9) || t > reach || t >= bestT) continue;
      bestT = t;
      best = Hit{o + dir * t, int(r), tr.cum[r][i] + u * (tr.cum[r][i + 1] - tr.cum[r][i])};
    }
  }
  return best;
}

// Drops jumps and out-and-back spikes along one side's hits, stations in order.
void filter_hits(std::vector<std::optional<Hit>>& hits, const TracedRings& tr) {
  std::optional<Hit> prev;
  for (std::size_t k = 0; k < hits.size(); ++k) {
    if (!hits[k]) continue;
    const Hit h = *hits[k];
    if (prev && prev->ring == h.ring) {
      const double d = tr.way(h.ring, prev->arc, h.arc);
      bool drop = std::abs(d) > 24;
      if (!drop && std::abs(d) > 12) {
        for (std::size_t j = k + 1; j < hits.size(); ++j) {
          if (!hits[j]) continue;
          if (hits[j]->ring == h.ring) {
            const double back = tr.way(h.ring, h.arc, hits[j]->arc);
            drop = std::abs(back) > 12 && (back > 0) != (d > 0);
          }
          break;
        }
      }
      if (drop) {
        hits[k].reset();
        continue;
      }
    }
    prev = h;
  }
}

// ---- constructions ----------------------------------------------------------------------------

SatinColumn plain_column(const LetterStroke& stroke) {
  SatinColumn c;
  c.closed = stroke.closed;
  for (const Station& s : stations_of(stroke, 3.0))
    c.rungs.push_back({s.p + s.normal * s.w, s.p - s.normal * s.w});
  return c;
}

SatinColumn probe_column(const LetterStroke& stroke, const std::vector<Station>& st,
                         const Rings& region) {
  const TracedRings tr(region);
  const bool ringShaped = region.size() == 2;
  SatinColumn best;
  std::size_t bestBoth = 0;
  for (int assign = 0; assign < (ringShaped ? 2 : 1); ++assign) {
    std::vector<std::optional<Hit>> left(st.size()), right(st.size());
    for (std::size_t k = 0; k < st.size(); ++k) {
      const double reach = 1.75 * st[k].w;
      left[k] = cast(st[k].p, st[k].normal, reach, tr, ringShaped ? assign : -1);
      right[k] = cast(st[k].p, -st[k].normal, reach, tr, ringShaped ? 1 - assign : -1);
    }
    std::size_t both = 0;
    for (std::size_t k = 0; k < st.size(); ++k) both += left[k] && right[k];
    filter_hits(left, tr), filter_hits(right, tr);
    std::vector<std::size_t> anchors;
    for (std::size_t k = 0; k < st.size(); ++k)
      if (left[k] && right[k]) anchors.push_back(k);

    SatinColumn c;
    c.closed = stroke.closed;
    if (double(both) > 0.35 * double(st.size()) && !anchors.empty()) {
      // Rails follow the anchors, their gaps walked along the outline where that is direct.
      auto gap = [&](const Hit& a, const Hit& b, double& len) -> std::function<Point(double)> {
        const double straight = core::distance(a.p, b.p);
        if (a.ring == b.ring) {
          const double d = tr.way(a.ring, a.arc, b.arc);
          if (std::abs(d) <= 4 * straight + 6) {
            len = std::abs(d);
            return [&tr, a, d](double t) { return tr.at(a.ring, a.arc + d * t); };
          }
        }
        len = straight;
        return [a, b](double t) { return a.p + (b.p - a.p) * t; };
      };
      const std::size_t na = anchors.size();
      const std::size_t spans = stroke.closed ? na : na - 1;
      for (std::size_t i = 0; i < na; ++i) {
        const Hit& la = *left[anchors[i]];
        const Hit& ra = *right[anchors[i]];
        c.rungs.push_back({la.p, ra.p});
        if (i >= spans) continue;
        const std::size_t j = (i + 1) % na;
        double gl = 0, gr = 0;
        const auto fl = gap(la, *left[anchors[j]], gl);
        const auto fr = gap(ra, *right[anchors[j]], gr);
        const int steps = std::max(1, int(std::lround(std::max(gl, gr) / 6.0)));
        for (int s = 1; s < steps; ++s) c.rungs.push_back({fl(double(s) / steps), fr(double(s) / steps)});
      }
    } else {
      // Too few stations see both sides: each side takes its hit where it has one.
      for (std::size_t k = 0; k < st.size(); ++k)
        c.rungs.push_back({left[k] ? left[k]->p : st[k].p + st[k].normal * st[k].w,
                           right[k] ? right[k]->p : st[k].p - st[k].normal * st[k].w});
    }
    if (assign == 0 || both > bestBoth) best = std::move(c), bestBoth = both;
  }
  return best;
}

struct CoverageCount {
  double covered = 1.0;  // share of the rings' cells under some quad
  double outside = 0.0;  // quad cells outside the rings, per cell of the rings
};
CoverageCount count_coverage(const Rings& rings, const std::vector<SatinColumn>& columns,
                             double margin, int cells);

// A column whose quads spread this far beyond the region it reads (per cell of the region)
// pairs the wrong stretches of outline and is not used.
// Probe rails stay within reach of the centre line; they get a looser bound because their gaps
// are bridged straight where the outline detours.
constexpr double kMaxOutside = 0.03;
// Region vertices within this of the glyph's outline lie on it (rings are resampled at 1.0).
constexpr double kOnOutline = 0.5;
constexpr double kMaxProbeOutside = 0.10;

double thread_length(const SatinColumn& c) {
  static const stitch::SatinConfig config = [] {
    stitch::SatinConfig k;
    k.autoSpacing = false;
    k.spacing = 3.0;
    return k;
  }();
  Polyline l, r;
  for (const Rung& g : c.rungs) l.push_back(g[0]), r.push_back(g[1]);
  return polyline_length(stitch::satin_column_stitches(l, r, c.closed, config));
}

struct Candidate {
  SatinColumn column;
  double score = 0, thread = 0;
  int folds = 0;
};

// The four end combinations of a single-ring region, best by score, thread length and folds.
// An end of a stroke region that lies inside the glyph, away from its outline, is where the
// region was cut off from a neighbouring stroke: a pointed end there would leave a notch
// between the two columns, so that end stays open.
bool on_outline(Point p, const Rings& glyph) {
  for (const Ring& r : glyph)
    for (std::size_t i = 0; i < r.size(); ++i)
      if (core::point_segment_distance(p, r[i], r[(i + 1) % r.size()]) <= kOnOutline) return true;
  return false;
}

bool end_inside_glyph(const Ring& ring, std::array<std::size_t, 3> arc, const Rings& glyph) {
  if (glyph.empty()) return false;
  const std::size_t n = ring.size();
  // The point halfway along the arc: a cut across the glyph may be a single long edge.
  double len = 0;
  for (std::size_t i = arc[0]; i != arc[1]; i = (i + 1) % n) len += core::distance(ring[i], ring[(i + 1) % n]);
  Point mid = ring[arc[0]];
  double walked = 0;
  for (std::size_t i = arc[0]; i != arc[1] && len > 0; i = (i + 1) % n) {
    const double e = core::distance(ring[i], ring[(i + 1) % n]);
    if (walked + e >= len / 2) {
      mid = ring[i] + (ring[(i + 1) % n] - ring[i]) * ((len / 2 - walked) / e);
      break;
    }
    walked += e;
  }
  return !on_outline(mid, glyph);
}

std::optional<Candidate> best_candidate(const LetterStroke& stroke, const Ring& ringIn,
                                        const std::vector<OutlineFeature>& features,
                                        const Rings& glyph) {
  Polyline line = stroke.centre;
  if (stroke.closed && line.size() > 1) line.push_back(line.front());
  if (line.size() < 2) return {};
  Ring ring = ringIn;
  if (ring_signed_area(ring) < 0) std::reverse(ring.begin(), ring.end());
  const std::size_t n = ring.size();
  if (n < 3) return {};
  const std::vector<double> cum = core::polyline_arc_lengths(line);
  const double total = cum.back();
  std::vector<Projection> proj(n);
  const LineProjector onLine(line, cum);
  for (std::size_t i = 0; i < n; ++i) proj[i] = onLine(ring[i]);
  std::size_t ts = 0, te = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (proj[i].pos < proj[ts].pos) ts = i;
    if (proj[i].pos > proj[te].pos) te = i;
  }
  if (ts == te) return {};
  auto next = [n](std::size_t i) { return (i + 1) % n; };
  auto prev = [n](std::size_t i) { return (i + n - 1) % n; };
  // The run of vertices around a tip that belongs to that end of the centre line.
  auto end_arc = [&](std::size_t tip, bool atStart) {
    auto inEnd = [&](std::size_t i) {
      if (atStart ? proj[tip].pos <= 1e-6 : proj[tip].pos >= total - 1e-6)
        return atStart ? proj[i].pos <= 1e-6 : proj[i].pos >= total - 1e-6;
      return std::abs(proj[i].pos - proj[tip].pos) <= 0.5;
    };
    std::size_t a = tip, b = tip, count = 1;
    while (count < n / 2 && inEnd(prev(a))) a = prev(a), ++count;
    while (count < n / 2 && inEnd(next(b))) b = next(b), ++count;
    // A cut across the glyph at the tip belongs to the end as a whole: a centre line that ends
    // on the cut but meets it a hair off square projects only one of the cut's ends onto its
    // end, which would leave the stroke pointed against its neighbour.
    if (!glyph.empty()) {
      auto cut = [&](std::size_t i, std::size_t j) {
        return !on_outline((ring[i] + ring[j]) / 2.0, glyph);
      };
      while (count < n / 2 && cut(prev(a), a)) a = prev(a), ++count;
      while (count < n / 2 && cut(b, next(b))) b = next(b), ++count;
    }
    return std::array<std::size_t, 3>{a, b, count};
  };
  const auto sArc = end_arc(ts, true), eArc = end_arc(te, false);
  auto arc_len = [&](std::array<std::size_t, 3> e) {
    double s = 0;
    for (std::size_t i = e[0]; i != e[1]; i = next(i)) s += core::distance(ring[i], ring[next(i)]);
    return s;
  };
  const bool sCanOpen = arc_len(sArc) >= 1e-6, eCanOpen = arc_len(eArc) >= 1e-6;
  const bool sMustOpen = sCanOpen && end_inside_glyph(ring, sArc, glyph);
  const bool eMustOpen = eCanOpen && end_inside_glyph(ring, eArc, glyph);
  auto pointed = [&](std::array<std::size_t, 3> e) {
    const std::size_t mid = (e[0] + (e[2] - 1) / 2) % n;
    return std::array<std::size_t, 3>{mid, mid, 1};
  };

  std::optional<Candidate> best;
  for (int combo = 0; combo < 4; ++combo) {
    const bool sOpen = combo >= 2, eOpen = combo % 2 == 1;
    if ((sOpen && !sCanOpen) || (eOpen && !eCanOpen)) continue;
    if ((!sOpen && sMustOpen) || (!eOpen && eMustOpen)) continue;
    const auto s = sOpen ? sArc : pointed(sArc);
    const auto e = eOpen ? eArc : pointed(eArc);
    // Side 1 runs forward from the start's far end to the end's near end, side 2 backward.
    std::vector<std::size_t> side1, side2;
    bool ok = true;
    for (std::size_t i = s[1];; i = next(i)) {
      side1.push_back(i);
      if (i == e[0]) break;
      if (side1.size() > n) { ok = false; break; }
    }
    for (std::size_t i = s[0]; ok; i = prev(i)) {
      side2.push_back(i);
      if (i == e[1]) break;
      if (side2.size() > n) ok = false;
    }
    if (!ok || side1.size() + side2.size() > n + 2) continue;
    struct Side {
      Polyline pts;
      std::vector<double> pos, arc;
    };
    auto make_side = [&](const std::vector<std::size_t>& idx) {
      Side sd;
      double run = -INFINITY;
      for (std::size_t i : idx) {
        sd.pts.push_back(ring[i]);
        run = std::max(run, proj[i].pos);
        sd.pos.push_back(run);
      }
      sd.arc = core::polyline_arc_lengths(sd.pts);
      return sd;
    };
    Side A = make_side(side1), B = make_side(side2);
    int sideSum = 0;
    for (std::size_t i : side1) sideSum += proj[i].side;
    for (std::size_t i : side2) sideSum -= proj[i].side;
    if (sideSum < 0) std::swap(A, B);  // A is the left rail

    std::vector<double> match = A.pos;
    match.insert(match.end(), B.pos.begin(), B.pos.end());
    std::sort(match.begin(), match.end());
    std::vector<double> merged;
    for (double m : match)
      if (merged.empty() || m - merged.back() >= 1e-6) merged.push_back(m);
    auto arc_at = [](const Side& sd, double m) {
      const auto it = std::lower_bound(sd.pos.begin(), sd.pos.end(), m);
      if (it == sd.pos.begin()) return sd.arc.front();
      if (it == sd.pos.end()) return sd.arc.back();
      const std::size_t k = std::size_t(it - sd.pos.begin());
      const double dp = sd.pos[k] - sd.pos[k - 1];
      return dp > 0 ? sd.arc[k - 1] + (m - sd.pos[k - 1]) / dp * (sd.arc[k] - sd.arc[k - 1])
                    : sd.arc[k];
    };
    std::vector<std::array<double, 2>> pairs;
    for (double m : merged) pairs.push_back({arc_at(A, m), arc_at(B, m)});
    // Features near a side pin a rung there.
    for (const OutlineFeature& f : features) {
      for (int side = 0; side < 2; ++side) {
        const Side& sd = side == 0 ? A : B;
        const Projection pr = project(f.point, sd.pts, sd.arc);
        if (!(pr.dist <= 1.2) || pairs.empty()) continue;
        const double a = pr.pos;
        if (std::abs(a - pairs.front()[side]) <= 1e-6 || std::abs(a - pairs.back()[side]) <= 1e-6)
          continue;
        bool near = false;
        for (const auto& p : pairs) near = near || std::abs(p[side] - a) <= 1e-6;
        if (near || a < pairs.front()[side] || a > pairs.back()[side]) continue;
        std::size_t k = 1;
        while (k < pairs.size() && pairs[k][side] < a) ++k;
        if (k >= pairs.size()) continue;
        const auto& p0 = pairs[k - 1];
        const auto& p1 = pairs[k];
        const double span = p1[side] - p0[side];
        const double t = span > 0 ? (a - p0[side]) / span : 0;
        std::array<double, 2> q;
        q[side] = a;
        q[1 - side] = p0[1 - side] + t * (p1[1 - side] - p0[1 - side]);
        pairs.insert(pairs.begin() + std::ptrdiff_t(k), q);
      }
    }
    std::vector<std::array<double, 2>> dense;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      if (k > 0) {
        const auto p0 = pairs[k - 1], p1 = pairs[k];
        const int extra = int(std::ceil(std::max(p1[0] - p0[0], p1[1] - p0[1]) / 5.0)) - 1;
        for (int j = 1; j <= extra; ++j) {
          const double t = double(j) / (extra + 1);
          dense.push_back({p0[0] + t * (p1[0] - p0[0]), p0[1] + t * (p1[1] - p0[1])});
        }
      }
      dense.push_back(pairs[k]);
    }
    Candidate c;
    for (const auto& p : dense)
      c.column.rungs.push_back({point_at(A.pts, A.arc, p[0]), point_at(B.pts, B.arc, p[1])});
    if (c.column.rungs.size() < 2) continue;
    const CoverageCount cc = count_coverage({ringIn}, {c.column}, 1.0, 190);
    if (cc.outside > kMaxOutside) continue;
    c.score = cc.covered;
    c.thread = thread_length(c.column);
    c.folds = count_folds(c.column);
    bool better = !best;
    if (best) {
      if (c.score > best->score + 0.005) better = true;
      else if (std::abs(c.score - best->score) <= 0.005) {
        if (c.thread < 0.995 * best->thread) better = true;
        else if (c.thread <= best->thread / 0.995 && c.folds < best->folds) better = true;
      }
    }
    if (better) best = std::move(c);
  }
  return best;
}

// `ownRegion` is false when the stroke shares the whole outline with other strokes: the outline
// candidates would then pair sides of different strokes, so only the probe rails apply.
std::optional<SatinColumn> stroke_column(const LetterStroke& stroke, const Rings& region,
                                         bool ownRegion,
                                         const std::vector<OutlineFeature>& features,
                                         const Rings& glyph) {
  if (stroke.centre.size() < 2 || region.empty()) return {};
  const std::vector<Station> st = stations_of(stroke, 6.0);
  std::optional<Candidate> cand;
  if (region.size() == 1 && ownRegion) cand = best_candidate(stroke, region[0], features, glyph);
  if (cand && cand->score >= 0.995) return cand->column;
  SatinColumn probe = probe_column(stroke, st, region);
  const bool probeOk =
      probe.rungs.size() > 1 && count_coverage(region, {probe}, 1.0, 190).outside <= kMaxProbeOutside;
  if (cand) {
    if (!probeOk) return cand->column;
    const double ap = column_area(probe), ac = column_area(cand->column);
    const double rel = (ap - ac) / std::max({ap, ac, 1e-9});
    if (rel > 0.02 || (std::abs(rel) <= 0.02 && count_folds(probe) < cand->folds)) return probe;
    return cand->column;
  }
  if (probeOk) return probe;
  SatinColumn plain = plain_column(stroke);
  if (plain.rungs.size() < 2) return {};
  return plain;
}

bool proper_cross(Point a, Point b, Point c, Point d) {
  const double d1 = core::cross(b - a, c - a), d2 = core::cross(b - a, d - a);
  const double d3 = core::cross(d - c, a - c), d4 = core::cross(d - c, b - c);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

}  // namespace

namespace {

// The rung strictly between i and j whose rails stray farthest from the chords of rungs i and j.
// Distances are portable: a symmetric column has mirror-equal candidates, and the first of them
// must be the same one natively and in WebAssembly.
// A rail point on the same side of the chord as the other rail means the chord passes beyond
// the rail, outside the column's outline: that deviation is scaled by `outwardScale`.
FENNORBECK_NO_COVERAGE std::size_t farthest_rung(const Rung* rungs, std::size_t i, std::size_t j,
                                                 double outwardScale, double& bestD) {
  std::size_t best = i;
  for (std::size_t k = i + 1; k < j; ++k) {
    double d = 0;
    for (int r = 0; r < 2; ++r) {
      const Point a = rungs[i][r], b = rungs[j][r], q = rungs[k][r], o = rungs[k][1 - r];
      double e = core::portable::point_segment_distance(q, a, b);
      if (core::cross(b - a, q - a) * core::cross(b - a, o - a) > 0) e *= outwardScale;
      d = std::max(d, e);
    }
    if (d > bestD) bestD = d, best = k;
  }
  return best;
}

}  // namespace

std::vector<Rung> thin_rungs(const std::vector<Rung>& rungs, bool closed, double tolerance,
                             double outwardTolerance) {
  outwardTolerance = std::min(outwardTolerance, tolerance);
  const std::size_t n = rungs.size();
  if (n <= 2) return rungs;
  std::vector<char> keep(n, 0);
  keep[0] = keep[n - 1] = 1;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  if (closed) {
    std::size_t far = 0;
    double farD = -1;
    for (std::size_t i = 1; i < n; ++i) {
      const double d = core::portable::distance(rungs[i][0], rungs[0][0]);
      if (d > farD) farD = d, far = i;
    }
    keep[far] = 1;
    spans = {{0, far}, {far, n - 1}};
  } else {
    spans = {{0, n - 1}};
  }
  while (!spans.empty()) {
    const auto [i, j] = spans.back();
    spans.pop_back();
    if (j <= i + 1) continue;
    double bestD = -1;
    const std::size_t best = farthest_rung(rungs.data(), i, j, tolerance / outwardTolerance, bestD);
    if (bestD > tolerance) {
      keep[best] = 1;
      spans.push_back({i, best});
      spans.push_back({best, j});
    }
  }
  std::vector<Rung> out;
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(rungs[i]);
  return out;
}

int count_folds(const SatinColumn& c) {
  int folds = 0;
  const std::size_t n = c.rungs.size();
  for (std::size_t i = 0; i + 1 < n; ++i)
    folds += proper_cross(c.rungs[i][0], c.rungs[i][1], c.rungs[i + 1][0], c.rungs[i + 1][1]);
  if (c.closed && n > 2)
    folds += proper_cross(c.rungs[n - 1][0], c.rungs[n - 1][1], c.rungs[0][0], c.rungs[0][1]);
  return folds;
}

namespace {

CoverageCount count_coverage(const Rings& rings, const std::vector<SatinColumn>& columns,
                             double margin, int cells) {
  const auto b = bounds_of(rings);
  if (!(b[2] >= b[0])) return {};
  Grid shape(b[0], b[1], b[2], b[3], margin, cells);
  shape.fill(rings);
  Grid quads = shape;
  std::fill(quads.on.begin(), quads.on.end(), 0);
  for (const SatinColumn& c : columns) {
    const std::size_t n = c.rungs.size();
    const std::size_t count = c.closed && n > 2 ? n : n - 1;
    for (std::size_t i = 0; n >= 2 && i < count; ++i) {
      const Rung& a = c.rungs[i];
      const Rung& z = c.rungs[(i + 1) % n];
      const std::array<std::array<Point, 4>, 1> quad{{{a[0], z[0], z[1], a[1]}}};
      quads.fill(quad);
    }
  }
  std::size_t inside = 0, covered = 0, outside = 0;
  for (std::size_t i = 0; i < shape.on.size(); ++i) {
    inside += shape.on[i];
    covered += shape.on[i] & quads.on[i];
    outside += quads.on[i] & !shape.on[i];
  }
  if (!inside) return {};
  return {double(covered) / double(inside), double(outside) / double(inside)};
}

}  // namespace

double quad_coverage(const Rings& rings, const std::vector<SatinColumn>& columns, double margin,
                     int cells) {
  return count_coverage(rings, columns, margin, cells).covered;
}

std::vector<SatinColumn> glyph_satin_columns(const Rings& rings) {
  const StrokeAnalysis analysis = glyph_outline_to_strokes(rings);
  std::vector<SatinColumn> out;
  for (std::size_t i = 0; i < analysis.strokes.size(); ++i) {
    const bool hasOwn = i < analysis.stroke_regions.size() && !analysis.stroke_regions[i].empty();
    const Rings& own = hasOwn ? analysis.stroke_regions[i] : rings;
    std::optional<SatinColumn> c = stroke_column(analysis.strokes[i], own,
                                                 hasOwn || analysis.strokes.size() == 1,
                                                 analysis.features, rings);
    if (!c) continue;
    c->rungs = thin_rungs(c->rungs, c->closed, 2.0, kOutwardThinning);
    if (c->rungs.size() >= 2) out.push_back(std::move(*c));
  }
  return out;
}

}  // namespace fennorbeck::lettering
