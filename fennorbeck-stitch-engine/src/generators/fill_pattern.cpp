/*
 * Cuts rows of tatami fill where a repeating motif crosses them, so that the needle points draw
 * the motif. apply_pattern_settings lays the user's settings over a table motif in tenths of a
 * millimetre, prepare_pattern_tiling checks that motif and reduces it to line segments in cell
 * units, and cut_row rewrites the needle positions of one row. In cell units one repeat measures 1
 * by 1, so the lattice arithmetic needs no pitch. Rows cut with the same tiling draw on its shared
 * work_left budget, and a row that cannot be cut keeps the positions it came with.
 */
#include "fennorbeck/stitch/generators/fill_pattern.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "fennorbeck/stitch/units.hpp"

namespace fennorbeck::stitch::tatami {

namespace {
constexpr double kMaxCells = 4096;
bool finite(double v) { return std::isfinite(v); }
}  // namespace

// An unknown name gives nothing. A gap or phase setting that the motif does not mark as adjustable
// is ignored rather than refused, and the resulting values are left for prepare_pattern_tiling to
// check.
std::optional<PatternMotif> apply_pattern_settings(const PatternSettings& s) {
  auto found = tatami_pattern_motifs(s.name);
  if (!found) return std::nullopt;
  PatternMotif m = *found;
  // Motifs are drawn y-down; the tatami lattice runs y-up.
  double ymin = std::numeric_limits<double>::infinity(), ymax = -ymin;
  for (const auto& st : m.strokes)
    for (Point p : st) ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  // Mirroring about the middle of the box leaves the box in place: with y from 2 to 10 the sum is
  // 12, so 2 becomes 10 and 3 becomes 9.
  const double sum = finite(ymin) && finite(ymax) ? ymin + ymax : 0.0;
  for (auto& st : m.strokes)
    for (Point& p : st) p.y = sum - p.y;

  if (s.sizeMm && finite(*s.sizeMm)) {
    // One size scales both sides, so the proportions stay: 50 tenths asked of a motif 20 wide and
    // 10 high gives f = 2.5 and a size of 50 by 25. The strokes are not scaled here, because
    // prepare_pattern_tiling stretches their box to this width and height.
    const double ref = m.width != 0 ? m.width : m.height;
    if (ref != 0 && finite(ref)) {
      const double f = mm_to_tenths(*s.sizeMm) / ref;
      m.width *= f;
      m.height *= f;
    }
  }
  if (s.gapMm) {
    if (m.gap_across_adjustable()) m.gapAcross = mm_to_tenths(s.gapMm->x);
    if (m.gap_along_adjustable()) m.gapAlong = mm_to_tenths(s.gapMm->y);
  }
  if (s.phase) {
    if (m.phase_across_adjustable()) m.phaseAcross = s.phase->x;
    if (m.phase_along_adjustable()) m.phaseAlong = s.phase->y;
  }
  if (s.interiorMm && m.is_closed()) m.interiorLength = mm_to_tenths(*s.interiorMm);
  if (s.orientationDeg) m.orientation = *s.orientationDeg * std::numbers::pi / 180.0;
  return m;
}

std::optional<PatternTiling> prepare_pattern_tiling(const PatternMotif& m) {
  if (!finite(m.orientation) || !finite(m.rowOffset) || !finite(m.phaseAcross) ||
      !finite(m.phaseAlong) || std::abs(m.phaseAcross) > 1e6 || std::abs(m.phaseAlong) > 1e6)
    return std::nullopt;
  if (!finite(m.width) || !finite(m.height) || m.width < 0 || m.height < 0 ||
      !finite(m.gapAcross) || !finite(m.gapAlong))
    return std::nullopt;
  const double pa = m.width + m.gapAcross, pl = m.height + m.gapAlong;
  // A negative gap is allowed as long as the repeat stays positive and at least one pixel each
  // way; smaller repeats would multiply the cells a row has to visit.
  if (!(pa > 0) || !(pl > 0) || pa * kPxPerTenth < 1 || pl * kPxPerTenth < 1) return std::nullopt;

  double minx = std::numeric_limits<double>::infinity(), miny = minx, maxx = -minx, maxy = -minx;
  for (const auto& st : m.strokes)
    for (Point p : st) {
      if (!core::is_finite(p)) return std::nullopt;
      minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
      miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
  if (!finite(minx)) return std::nullopt;
  const double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
  const double bw = maxx - minx, bh = maxy - miny;
  // Scale from stroke units to cells. With width 30, gap 10 and strokes 60 wide, sx is (30 / 60) /
  // 40 = 0.0125, so the motif spans 0.75 of its cell and, centred on 0.5, runs from 0.125 to
  // 0.875. A flat side gets scale 0 and sits on the centre line.
  const double sx = bw > 1e-12 ? (m.width / bw) / pa : 0.0;
  const double sy = bh > 1e-12 ? (m.height / bh) / pl : 0.0;

  PatternTiling t;
  t.pitch_across = pa * kPxPerTenth;
  t.pitch_along = pl * kPxPerTenth;
  t.row_offset = m.rowOffset;
  t.phase_across = m.phaseAcross;
  t.phase_along = m.phaseAlong;
  t.cos_o = std::cos(m.orientation);
  t.sin_o = std::sin(m.orientation);
  double area = 0;
  t.ext_x0 = t.ext_y0 = std::numeric_limits<double>::infinity();
  t.ext_x1 = t.ext_y1 = -t.ext_x0;
  for (const auto& st : m.strokes) {
    for (std::size_t i = 1; i < st.size(); ++i) {
      Point a{sx * (st[i - 1].x - cx) + 0.5, sy * (st[i - 1].y - cy) + 0.5};
      Point b{sx * (st[i].x - cx) + 0.5, sy * (st[i].y - cy) + 0.5};
      if (!core::is_finite(a) || !core::is_finite(b)) return std::nullopt;
      if (std::abs(a.x - b.x) <= 1e-12 && std::abs(a.y - b.y) <= 1e-12) continue;
      t.segments.push_back({a, b});
      // Shoelace sum; its sign tells which way round the strokes are drawn.
      area += a.x * b.y - b.x * a.y;
      for (Point p : {a, b}) {
        t.ext_x0 = std::min(t.ext_x0, p.x), t.ext_x1 = std::max(t.ext_x1, p.x);
        t.ext_y0 = std::min(t.ext_y0, p.y), t.ext_y1 = std::max(t.ext_y1, p.y);
      }
    }
  }
  if (t.segments.empty()) return std::nullopt;
  // The extents can leave 0..1 when a negative gap makes motifs overlap, and row_crossings widens
  // its search by them, so their span has to stay bounded.
  if (t.ext_x1 - t.ext_x0 > kMaxCells || t.ext_y1 - t.ext_y0 > kMaxCells) return std::nullopt;
  t.clearance = std::max(m.cutClearance, 0.0) * kPxPerTenth;
  if (m.interiorLength && finite(*m.interiorLength) && *m.interiorLength > 0 && m.is_closed()) {
    t.interior = true;
    t.interior_length = std::min(*m.interiorLength, 121.0) * kPxPerTenth;
  }
  // Makes entering a shape count +1 whichever way it was drawn. For a positive area and a row
  // running to +x, the edge where the row enters points down, its cross product with the row is
  // negative, and row_crossings then gives it -winding_sign = +1.
  t.winding_sign = area >= 0 ? -1.0 : 1.0;
  return t;
}

namespace {

struct Crossing {
  double d;    // distance along the row
  double dir;  // winding change
};

// Where the row from a to b (pattern cell units) crosses the pattern's segments, in order along
// it; none when the row spans too many cells or the work budget runs out.
std::optional<std::vector<Crossing>> row_crossings(Point a, Point b, double len,
                                                   const PatternTiling& T) {
  const Point r = b - a;
  std::vector<Crossing> xs;
  // Lattice rows whose motif band can touch the row. For a level row at y = 3.4 and extents 0.125
  // to 0.875 this gives j = 2 and 3; band 2 ends at 2.875 and is skipped below.
  const double jlo = std::floor(std::min(a.y, b.y) - T.ext_y1);
  const double jhi = std::floor(std::max(a.y, b.y) - T.ext_y0);
  if (!(jhi - jlo <= kMaxCells)) return std::nullopt;
  for (double j = jlo; j <= jhi; ++j) {
    double tlo = 0, thi = 1;
    if (std::abs(r.y) < 1e-12) {
      if (a.y < j + T.ext_y0 || a.y > j + T.ext_y1) continue;
    } else {
      // Clips the row to the part inside this band, so a long slanted row visits only the columns
      // it passes here and not its full width in every lattice row.
      double t0 = (j + T.ext_y0 - a.y) / r.y, t1 = (j + T.ext_y1 - a.y) / r.y;
      tlo = std::clamp(std::min(t0, t1), 0.0, 1.0);
      thi = std::clamp(std::max(t0, t1), 0.0, 1.0);
      if (tlo > thi) continue;
    }
    const double u0 = a.x + r.x * tlo, u1 = a.x + r.x * thi;
    const double ulo = std::min(u0, u1), uhi = std::max(u0, u1);
    const double ilo = std::floor(ulo - T.row_offset * j - T.ext_x1);
    const double ihi = std::floor(uhi - T.row_offset * j - T.ext_x0);
    if (!(ihi - ilo <= kMaxCells)) continue;
    const double cells = ihi - ilo + 1;
    // The comparison is made in double before the cast and the subtraction, so work_left cannot
    // wrap below zero. Setting it to 0 makes later rows that reach this test give up as well.
    if (cells * static_cast<double>(T.segments.size()) > static_cast<double>(T.work_left)) {
      T.work_left = 0;
      return std::nullopt;
    }
    T.work_left -= static_cast<std::uint64_t>(cells) * T.segments.size();
    for (double i = ilo; i <= ihi; ++i) {
      const Point origin{i + T.row_offset * j, j};
      for (const PatternSegment& s : T.segments) {
        const Point p0 = s.a + origin, sd = s.b - s.a;
        const double d = core::cross(r, sd);
        if (std::abs(d) < 1e-12) continue;
        const Point w = p0 - a;
        // Solves a + r * t = p0 + sd * sp. The map into cell units is affine, so the same fraction
        // t holds in pixels and len * t is the distance along the real row.
        const double t = core::cross(w, sd) / d;
        const double sp = core::cross(w, r) / d;
        if (t < 0 || t > 1 || sp < 0 || sp > 1) continue;
        xs.push_back({len * t, d > 0 ? T.winding_sign : -T.winding_sign});
      }
    }
  }
  std::stable_sort(xs.begin(), xs.end(),
                   [](const Crossing& l, const Crossing& q) { return l.d < q.d; });
  return xs;
}

// The stretches of the row inside closed pattern shapes (by winding), merged.
std::vector<std::pair<double, double>> inside_intervals(const std::vector<Crossing>& xs,
                                                        double len) {
  std::vector<std::pair<double, double>> intervals;
  double sum = 0, m = 0;
  for (const auto& x : xs) {
    sum += x.dir;
    m = std::min(m, sum);
  }
  // Starting at minus the lowest running sum keeps the winding from going negative, which covers a
  // row that begins inside a shape. Changes -1, +1, -1 at 4, 10 and 14 have a lowest sum of -1, so
  // the winding starts at 1 and the intervals are 0 to 4 and 10 to 14.
  double w = -m;
  double open = w != 0 ? 0.0 : -1.0;
  for (const auto& x : xs) {
    const double before = w;
    w += x.dir;
    if (before == 0 && w != 0) open = x.d;
    if (before != 0 && w == 0 && open >= 0) {
      intervals.push_back({open, x.d});
      open = -1;
    }
  }
  if (open >= 0) intervals.push_back({open, len});
  std::vector<std::pair<double, double>> merged;
  for (auto iv : intervals) {
    if (iv.second - iv.first <= len * 1e-12) continue;
    if (!merged.empty() && iv.first - merged.back().second <= len * 1e-12)
      merged.back().second = std::max(merged.back().second, iv.second);
    else
      merged.push_back(iv);
  }
  return merged;
}

// The cuts at least `c` from the row's ends and from each other (in order).
std::vector<double> kept_cuts(const std::vector<Crossing>& xs, double len, double c) {
  std::vector<double> cuts;
  for (const auto& x : xs) {
    if (!(x.d > len * 1e-9 && x.d < len * 0.999999999)) continue;
    // A row through a corner shared by two segments meets both at the same distance; one cut is
    // enough.
    if (!cuts.empty() && x.d - cuts.back() <= len * 1e-12) continue;
    cuts.push_back(x.d);
  }
  std::vector<double> kept;
  // The first cut wins, and distances are measured from the last kept cut, not from dropped ones.
  // With c = 4 and len = 20, cuts at 3, 5, 8, 10 and 17 leave 5 and 10.
  for (double x : cuts) {
    const double prev = kept.empty() ? 0.0 : kept.back();
    if (x - prev >= c && len - x >= c) kept.push_back(x);
  }
  return kept;
}

}  // namespace

// Positions are distances from A and must ascend, since they are merged with the sorted cuts in
// one pass. Both ends of the row are implied and not added to the result.
std::vector<double> cut_row(Point A, Point B, const std::vector<double>& positions, double L,
                            bool skip_last, const PatternTiling& T) {
  const double len = core::distance(A, B);
  if (!(len >= 1e-12) || !finite(len) || !core::is_finite(A) || !core::is_finite(B))
    return positions;
  auto uv = [&](Point p) {
    return Point{(p.x * T.cos_o + p.y * T.sin_o) / T.pitch_across - T.phase_across,
                 (p.y * T.cos_o - p.x * T.sin_o) / T.pitch_along - T.phase_along};
  };
  const Point a = uv(A), b = uv(B);
  if (!core::is_finite(a) || !core::is_finite(b)) return positions;
  const auto xs = row_crossings(a, b, len, T);
  if (!xs) return positions;
  const std::vector<std::pair<double, double>> intervals =
      T.interior && !xs->empty() ? inside_intervals(*xs, len)
                                 : std::vector<std::pair<double, double>>{};
  // At most half a stitch, so a point midway between two cuts one stitch apart still clears both.
  const double c = std::min(T.clearance, L / 2);
  const std::vector<double> kept = kept_cuts(*xs, len, c);
  // A row the pattern does not cut keeps its positions.
  if (std::none_of(xs->begin(), xs->end(),
                   [&](const Crossing& x) { return x.d > len * 1e-9 && x.d < len * 0.999999999; }))
    return positions;

  auto inside_interval = [&](double q) {
    for (auto [s, e] : intervals)
      if (q > s && q < e) return true;
    return false;
  };
  std::vector<double> regular;
  for (double q : positions)
    if (intervals.empty() || !inside_interval(q)) regular.push_back(q);

  // Needle points: the kept cuts and the regular positions clear of them.
  std::vector<double> merged;
  double last = 0;
  std::size_t k = 0;
  for (double q : regular) {
    // Cuts take precedence over regular positions. With c = 4, L = 8, len = 30, a cut at 10 and
    // positions 8, 12 and 16, both 8 and 12 are too close and go, leaving 10 and 16; the gaps are
    // then split at 5 and 23.
    while (k < kept.size() && kept[k] <= q) {
      merged.push_back(kept[k]);
      last = kept[k++];
    }
    const double next_cut = k < kept.size() ? kept[k] : std::numeric_limits<double>::infinity();
    if (q - last >= c && next_cut - q >= c) {
      merged.push_back(q);
      last = q;
    }
  }
  for (; k < kept.size(); ++k) merged.push_back(kept[k]);

  // Gaps longer than a stitch are split evenly (the interior's own length inside shapes).
  const double Li = std::max(std::max(2 * c, T.interior_length), 1e-9);
  std::vector<double> out;
  double prev = 0;
  auto fill_gap = [&](double from, double to) {
    const double gap = to - from;
    // The midpoint decides which length applies. Li and L are both at least 2 * c, so even a gap
    // barely over the step splits into pieces no shorter than c.
    const double step = T.interior && inside_interval((from + to) / 2) ? Li : L;
    if (gap <= step) return;
    const double n = std::ceil(gap / step);
    if (n < 2 || n > 1e6) return;
    for (double i = 1; i < n; ++i) out.push_back(from + gap * i / n);
  };
  for (double q : merged) {
    fill_gap(prev, q);
    out.push_back(q);
    prev = q;
  }
  if (!skip_last) fill_gap(prev, len);
  return out;
}

}  // namespace fennorbeck::stitch::tatami
