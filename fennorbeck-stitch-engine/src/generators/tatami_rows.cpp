/*
 * Cuts a region into parallel rows and places needle points along a row. Rows are found by
 * projecting vertices across the row direction, collecting the edges that span each row and
 * pairing the sorted crossings into inside segments. Row numbers and needle phases come from
 * absolute coordinates rather than from the shape, so separate segments with the same angle and
 * spacing follow one common lattice. The needle step assumes that its start point lies on a row,
 * because the row number is recovered from that point alone.
 */
#include "fennorbeck/stitch/generators/tatami_rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/fill_pattern.hpp"
#include "fennorbeck/stitch/random.hpp"

namespace fennorbeck::stitch::tatami {

namespace {

// s and c are the sine and cosine of the row angle, cx and cy the centre of the exterior's box,
// and pmin and pmax the extent across the rows. Rows run along (c, -s); at angle 0 they are
// horizontal and the projection is y - cy.
struct Frame {
  double s, c, cx, cy, pmin, pmax;
};

// The exterior must have points, or the centre is not finite; callers check this first. The extent
// covers the holes as well.
Frame frame_of(const Region& region, double angle) {
  Frame f{std::sin(angle), std::cos(angle), 0, 0, 0, 0};
  double minx = std::numeric_limits<double>::infinity(), miny = minx, maxx = -minx, maxy = -minx;
  for (Point p : region.exterior()) {
    minx = std::min(minx, p.x);
    miny = std::min(miny, p.y);
    maxx = std::max(maxx, p.x);
    maxy = std::max(maxy, p.y);
  }
  f.cx = (minx + maxx) / 2;
  f.cy = (miny + maxy) / 2;
  f.pmin = std::numeric_limits<double>::infinity();
  f.pmax = -f.pmin;
  for (const Ring& r : region.rings)
    for (Point p : r) {
      double v = f.s * (p.x - f.cx) + f.c * (p.y - f.cy);
      f.pmin = std::min(f.pmin, v);
      f.pmax = std::max(f.pmax, v);
    }
  return f;
}

// For a tiny negative v the subtraction can round up to exactly 1, so that case is folded back to
// 0.
double frac(double v) {
  double f = v - std::floor(v);
  return f >= 1.0 ? 0.0 : f;
}

// The clamp keeps the value within the 64-bit range before the cast, and non-finite input gives 0.
std::int64_t round_half_away(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -9.0e18, 9.0e18);
  return static_cast<std::int64_t>(std::round(v));
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// Values of 1e15 and above, or non-finite ones, are printed in %.6g form instead of being cast to
// an integer.
std::string count_text(double v) {
  if (std::isfinite(v) && std::abs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

// An extent of 100 at spacing 4 needs 25 + 2 = 27 rows. Checking before the rows are laid stops a
// tiny spacing from filling memory; the millimetre values serve the message alone.
void check_row_budget(double extent, double spacing, const char* what) {
  const double need = std::ceil(extent / spacing) + 2;
  if (need <= static_cast<double>(kMaxRows)) return;
  const double mm = 1.0 / (10.0 * kPxPerTenth);
  const double span = extent * mm;
  throw EngineError::invalid_input(fill_template(
      "{}: shape spans {} mm at {} mm rows, which needs about {} rows — the limit is {}",
      {what, std::abs(span) < 1e15 ? fixed(span, 1) : count_text(span), fixed(spacing * mm, 2),
       count_text(need), std::to_string(kMaxRows)}));
}

double region_extent_across(const Region& region, double angle) {
  if (region.rings.empty() || region.exterior().size() < 3) return 0.0;
  Frame f = frame_of(region, angle);
  return f.pmax - f.pmin;
}

// Returns one entry per row in the order of the row positions, and a row that misses the shape
// keeps an empty entry. Non-finite offsets are dropped, so later rows then move up. Each segment
// runs along (c, -s).
std::vector<std::vector<RowSegment>> lay_rows(const Region& region, const RowLattice& lat,
                                              const char* what) {
  std::vector<std::vector<RowSegment>> rows;
  if (region.rings.empty() || region.exterior().size() < 3 || !std::isfinite(lat.angle))
    return rows;
  const Frame f = frame_of(region, lat.angle);
  if (!(f.pmax > f.pmin) || !std::isfinite(f.pmax - f.pmin)) return rows;
  const double extent = f.pmax - f.pmin;

  std::vector<double> ps;
  if (lat.offsets) {
    for (double o : *lat.offsets)
      if (std::isfinite(o)) ps.push_back(f.pmin + o);
  } else {
    const double S = lat.spacing;
    const double E = lat.end_spacing.value_or(S);
    if (!(S > 0) || !std::isfinite(S) || !(E > 0) || !std::isfinite(E))
      throw EngineError::invalid_input(std::string(what) +
                                       ": row spacing must be a finite value above zero");
    const double smallest = std::min(S, E);
    check_row_budget(extent, smallest, what);
    // Shifts the first row down to a multiple of S in absolute coordinates, matching row_index.
    // With S = 4 and the shape starting at 10, r is 2 and rows lie at 8, 12, 16.
    double r = std::fmod(f.c * f.cy + f.s * f.cx + f.pmin, S);
    if (r < 0) r += S;
    if (r >= S) r = 0;
    const double p0 = f.pmin - r;
    for (double p = p0; p < f.pmax;) {
      ps.push_back(p);
      double step = S;
      // The step changes linearly from S to E: from 4 to 8 over an extent of 100, it is 6 at the
      // middle. The lower bound below keeps the row count within the budget checked above.
      if (lat.end_spacing) step = S + (E - S) * ((p - p0) / extent);
      p += std::max(step, smallest);
    }
  }
  if (ps.size() > kMaxRows) throw EngineError::invalid_input(std::string(what) + ": too many rows");

  // Rows are bucketed per edge: an edge crosses row p when p lies in [min, max) of its ends'
  // projections (half-open, so a row through a vertex counts each crossing once).
  std::vector<std::size_t> order(ps.size());
  // Offsets may come in any order, but the binary search needs sorted positions; order maps each
  // sorted position back to its original row.
  for (std::size_t i = 0; i < ps.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](auto x, auto y) { return ps[x] < ps[y]; });
  std::vector<double> sorted(ps.size());
  for (std::size_t i = 0; i < ps.size(); ++i) sorted[i] = ps[order[i]];

  struct Hit {
    int ring;
    int edge;
  };
  std::vector<std::vector<Hit>> hits(ps.size());
  for (std::size_t r = 0; r < region.rings.size(); ++r) {
    const Ring& ring = region.rings[r];
    for (std::size_t i = 0; i < ring.size(); ++i) {
      Point a = ring[i], b = ring[(i + 1) % ring.size()];
      double pa = f.s * (a.x - f.cx) + f.c * (a.y - f.cy);
      double pb = f.s * (b.x - f.cx) + f.c * (b.y - f.cy);
      double lo = std::min(pa, pb), hi = std::max(pa, pb);
      auto it = std::lower_bound(sorted.begin(), sorted.end(), lo);
      for (; it != sorted.end() && *it < hi; ++it)
        hits[order[static_cast<std::size_t>(it - sorted.begin())]].push_back(
            {static_cast<int>(r), static_cast<int>(i)});
    }
  }

  std::vector<RingArc> arcs;
  for (const Ring& ring : region.rings) arcs.push_back(ring_arc(ring));
  const Point dir{f.c, -f.s};
  rows.reserve(ps.size());
  struct Cross {
    double q;
    Point x;
    int ring;
    double t;
  };
  std::vector<Cross> xs;
  for (std::size_t k = 0; k < ps.size(); ++k) {
    const double p = ps[k];
    const Point origin{f.cx + f.s * p, f.cy + f.c * p};
    xs.clear();
    for (const Hit& h : hits[k]) {
      const Ring& ring = region.rings[h.ring];
      Point a = ring[h.edge], b = ring[(h.edge + 1) % ring.size()];
      double pa = f.s * (a.x - f.cx) + f.c * (a.y - f.cy);
      double pb = f.s * (b.x - f.cx) + f.c * (b.y - f.cy);
      // The divisor is not zero, because an edge parallel to the rows has lo equal to hi and was
      // given no hit.
      double u = (p - pa) / (pb - pa);
      u = std::clamp(u, 0.0, 1.0);
      Point x = a + (b - a) * u;
      double t = arcs[h.ring].cum[h.edge] + core::distance(a, b) * u;
      xs.push_back({core::dot(x - origin, dir), x, h.ring, t});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross& l, const Cross& r) { return l.q < r.q; });
    std::vector<RowSegment> segs;
    std::vector<double> seg_q;  // row coordinate of each segment's far end
    // Crossings alternate between entering and leaving, so pairs 0-1, 2-3 and so on are the inside
    // stretches.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      RowSegment s{xs[i].x, xs[i + 1].x, xs[i].ring, xs[i + 1].ring, xs[i].t, xs[i + 1].t};
      Point d = s.b - s.a;
      if (core::dot(d, d) < 1e-18) continue;
      // Touching segments share a node. Segments run in order along the row, so only the
      // trailing ones within reach can hold a nearby end.
      const double qa = xs[i].q;
      // Ends less than 0.1 apart are made identical: after a segment from 0 to 10, one starting at
      // 10.05 starts at 10. The ring and arc parameters keep their original values.
      for (std::size_t k = segs.size(); k-- > 0;) {
        if (seg_q[k] < qa - 0.2) break;
        for (Point e : {segs[k].a, segs[k].b}) {
          Point da = s.a - e, db = s.b - e;
          if (core::dot(da, da) < 0.01) s.a = e;
          if (core::dot(db, db) < 0.01) s.b = e;
        }
      }
      if (s.a == s.b) continue;
      segs.push_back(s);
      seg_q.push_back(xs[i + 1].q);
    }
    rows.push_back(std::move(segs));
  }
  return rows;
}

std::int64_t row_index(Point p, const NeedleStyle& st) {
  const double s = std::sin(st.angle), c = std::cos(st.angle);
  return round_half_away((p.x * s + p.y * c) / st.spacing);
}

// Returns the needles from a towards b; a zero or non-finite length gives a alone. true_end is set
// just when an inset pulled the last needle back from b.
Polyline place_needles(Point a, Point b, const NeedleStyle& st, std::optional<Point>* true_end) {
  Polyline out;
  if (true_end) true_end->reset();
  const Point ab = b - a;
  const double len = core::length(ab);
  if (!(len > 0) || !std::isfinite(len)) {
    out.push_back(a);
    return out;
  }
  const Point u = ab / len;
  const double L = st.stitch;
  const double m = std::max(0.0, st.min_stitch);
  const std::int64_t k = row_index(a, st);

  double e = 0.0;
  if (st.backstitch == Backstitch::Standard && (k % 2 != 0)) {
    const double inset = kBackstitchInset;
    // Odd rows start and stop short of the edge, unless too little would remain: with an inset of
    // 2 and m of 1, the row must be at least 6 long.
    if (len - 2 * inset >= std::max(inset, m)) e = inset;
  }

  std::vector<double> pos;
  if (st.random_factor > 0) {
    const std::uint64_t kk = static_cast<std::uint64_t>(k);
    const std::uint64_t mix = kk * 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = st.random_seed ^ mix;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z = z ^ (z >> 31);
    // When the seed equals mix, z was 0 and the scrambling leaves it 0, a state an xorshift
    // generator cannot leave. Segments on the same row draw the same sequence.
    if (st.random_seed == mix) z = 0x853C49E6748FEA9BULL;
    XorShift64 rng(z);
    const double r = std::min(st.random_factor, 1.0) / 2;
    double d = L * rng.next_f64();
    while (d < len) {
      pos.push_back(d);
      // For draws from 0 to 1, a factor of 1 and L = 10 give gaps between 5 and 15. The minimum
      // keeps the loop advancing.
      d += std::max(1e-9, L * (1 + r * (2 * rng.next_f64() - 1)));
    }
  } else {
    const double s = std::sin(st.angle), c = std::cos(st.angle);
    double phi;
    if (!st.partition_digits.empty()) {
      const std::size_t n = st.partition_digits.size();
      // The double modulo keeps the index positive for negative rows: with two digits, row -1 uses
      // digit 1.
      const auto idx = static_cast<std::size_t>(
          ((k % static_cast<std::int64_t>(n)) + static_cast<std::int64_t>(n)) %
          static_cast<std::int64_t>(n));
      const double bang = std::clamp(st.partition_angle, -80.0 * std::numbers::pi / 180,
                                     80.0 * std::numbers::pi / 180);
      const double h = st.spacing * std::tan(bang) / L;
      phi = frac(st.partition_digits[idx] / 8.0 + static_cast<double>(k) * h);
    } else if (st.stagger_offsets) {
      const auto [A, B] = *st.stagger_offsets;
      const double k2 = std::floor(static_cast<double>(k) / 2.0);
      const double km = static_cast<double>(((k % 2) + 2) % 2);
      // Phases add up row by row, A into an odd row and B into an even one. With A = 0.3 and B =
      // 0.5, row 3 has 1.1, which becomes 0.1.
      phi = frac(A * km + (A + B) * k2);
    } else {
      phi = frac(static_cast<double>(k) / std::max<std::uint32_t>(1, st.staggers));
    }
    if (!std::isfinite(phi)) phi = 0;
    const double qa = a.x * c - a.y * s;
    // Row coordinate grows along u exactly when u = (c, -s); rows run either way.
    const double along = u.x * c - u.y * s;
    // With L = 10, phase 0.25 and a at 7, rem is 4.5: the next point is 5.5 ahead going forward or
    // 4.5 going backward. Both directions therefore hit the same lattice.
    double rem = std::fmod(qa - L * phi, L);
    if (rem < 0) rem += L;
    // Distance from a to the first lattice point ahead of it along u.
    double d0 = along >= 0 ? (rem == 0 ? 0 : L - rem) : rem;
    if (d0 < 0) d0 += L;
    for (double d = d0; d < len; d += L) {
      pos.push_back(d);
      if (pos.size() > 10'000'000) break;
    }
  }

  if (st.pattern) pos = cut_row(a, b, pos, L, st.skip_last, *st.pattern);

  const double end_d = len - e;
  out.push_back(a + u * e);
  for (double d : pos) {
    if (e > 0 && !(d > e + 1e-9 && d < len - e - 1e-9)) continue;
    if (d <= e + 1e-9) continue;
    // Drops needles closer than m to the start and, if the end gets its own needle, to the end.
    // With length 100 and m = 5, 3 and 97 go; with skip_last, 97 stays.
    if (d - e < m) continue;
    if (!st.skip_last && d > end_d - m) continue;
    if (d >= end_d) continue;
    out.push_back(a + u * d);
  }
  if (!st.skip_last) {
    const Point end = a + u * end_d;
    if (core::distance(end, out.back()) > mm_to_px(0.1)) out.push_back(end);
    if (e > 0 && true_end) *true_end = b;
  }
  return out;
}

}  // namespace fennorbeck::stitch::tatami
