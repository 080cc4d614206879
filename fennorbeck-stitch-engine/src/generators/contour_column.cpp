/*
 * Fills a column between two rails, given as matching points A[i] and B[i] that form rungs, with
 * lines running along the rails, and turns them into needle points. contour_column_stitches checks
 * the input, derives the number of gaps from the widest rung and turns an open column so that it
 * begins near the entry. The lines are then laid out as one spiral for a closed column, as evenly
 * spaced lines, or as lines counted rung by rung. sew_lines takes them in list order, has
 * stitch_line place the needle points and bridges the gaps between lines. Lengths are in tenths of
 * a millimetre.
 */
#include "fennorbeck/stitch/generators/contour_column.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Polyline;
using namespace detail;

namespace {

// Halves go away from zero, so 2.5 gaps become 3.
double round_half_away(double v) { return std::round(v); }

struct Line {
  Polyline pts;
};

// Needle points of one line: staggered by the offset fraction of a stitch from line to line.
Polyline stitch_line(const Polyline& line, std::size_t index, const ContourColumnConfig& c) {
  auto cum = cumulative_lengths(line);
  const double len = cum.back();
  Polyline out{line.front()};
  if (len <= 1e-9) return out;
  const double L = c.stitchLength;
  // The end stitches of a line must be longer than m: 8 tenths, or the stitch length where that is
  // smaller.
  const double m = std::min(8.0, L);
  double frac = c.offsetFraction * static_cast<double>(index);
  double s = L * (frac - std::floor(frac));
  if (s <= m) s += L;
  std::vector<double> arcs{0.0};
  // Stopping m before the end keeps the last stitch longer than m. The size is checked while the
  // list grows, because a tiny stitch length on a long line could fill memory first.
  for (; s < len - m; s += L) {
    arcs.push_back(s);
    check_output_size(arcs.size());
  }
  arcs.push_back(len);
  if (c.chordGap > 0) {
    // A stitch is halved only when longer than 2 * m, so both halves stay above m; the floor of 1
    // bounds the recursion for tiny stitch lengths.
    const double shortest = std::max(2 * m, 1.0);
    std::vector<double> refined{arcs.front()};
    // Halve stitches whose chord strays from the line by more than the chord gap.
    auto strays = [&](double a, double b) {
      Point pa = point_at_arc(line, cum, a), pb = point_at_arc(line, cum, b);
      Point d = pb - pa;
      double dl = core::length(d);
      double worst = 0;
      // Only the vertices strictly between the stitch's two ends.
      auto first = std::upper_bound(cum.begin(), cum.end(), a) - cum.begin();
      for (std::size_t i = static_cast<std::size_t>(first); i < line.size() && cum[i] < b; ++i) {
        // When both ends of the chord coincide it has no direction, so the plain distance to that
        // point is used.
        double dist =
            dl > 0 ? std::abs(core::cross(d, line[i] - pa)) / dl : core::distance(line[i], pa);
        worst = std::max(worst, dist);
      }
      return worst > c.chordGap;
    };
    // The left half is handled first and each final piece records just its right end, so refined
    // stays ascending and holds every midpoint once.
    std::function<void(double, double)> split = [&](double a, double b) {
      if (b - a > shortest && strays(a, b)) {
        double mid = 0.5 * (a + b);
        split(a, mid);
        split(mid, b);
      } else {
        refined.push_back(b);
      }
    };
    for (std::size_t i = 1; i < arcs.size(); ++i) split(arcs[i - 1], arcs[i]);
    arcs = std::move(refined);
  }
  for (std::size_t i = 1; i < arcs.size(); ++i) out.push_back(point_at_arc(line, cum, arcs[i]));
  return out;
}

Point across(const Polyline& A, const Polyline& B, std::size_t i, double f) {
  return A[i] + (B[i] - A[i]) * f;
}

}  // namespace

// A missing, non-finite or non-positive spacing or stitch length keeps the default. The offset is
// clamped instead, and a non-finite one becomes 0.5. Any finite chord gap is accepted, and zero or
// less turns off the halving in stitch_line.
ContourColumnConfig contour_config_from_wire(const WireContour& w) {
  ContourColumnConfig c;
  if (w.spacingMm && std::isfinite(*w.spacingMm) && *w.spacingMm > 0)
    c.spacing = mm_to_tenths(*w.spacingMm);
  if (w.stitchLengthMm && std::isfinite(*w.stitchLengthMm) && *w.stitchLengthMm > 0)
    c.stitchLength = mm_to_tenths(*w.stitchLengthMm);
  if (w.offsetFraction)
    c.offsetFraction =
        std::isfinite(*w.offsetFraction) ? std::clamp(*w.offsetFraction, 0.0, 1.0) : 0.5;
  if (w.chordGapMm && std::isfinite(*w.chordGapMm)) c.chordGap = mm_to_tenths(*w.chordGapMm);
  c.evenDensity = w.evenDensity.value_or(false);
  return c;
}

namespace {

// A closed column: one spiral drifting from the start rail to the other over n turns, starting
// at the rail point nearest the entry (or, for an exit alone, ending nearest it).
Polyline spiral_line(const Polyline& A, const Polyline& B, std::size_t n,
                     const ContourColumnConfig& c) {
  const std::size_t R = A.size();
  std::size_t start = 0;
  bool fromA = true;
  if (c.entry || c.exit) {
    Point ref = c.entry ? *c.entry : *c.exit;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < R; ++i) {
      for (int s = 0; s < 2; ++s) {
        double d = core::distance(ref, s == 0 ? A[i] : B[i]);
        if (d < best) best = d, start = i, fromA = s == 0;
      }
    }
    // With an exit alone, the nearest point has to be the end. The spiral ends on the opposite
    // rail at the same rung, so the rails trade roles.
    if (!c.entry) fromA = !fromA;
  }
  const Polyline& S = fromA ? A : B;
  const Polyline& O = fromA ? B : A;
  Polyline spiral;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < R; ++k) {
      // The fraction grows at every rung rather than once a turn, so there is no step between
      // turns. With n = 2 and R = 4, rung 2 of the second turn lies at (1 + 0.5) / 2 = 0.75.
      double f = (static_cast<double>(i) + static_cast<double>(k) / R) / static_cast<double>(n);
      spiral.push_back(across(S, O, (start + k) % R, f));
    }
  // The loops stop one step short of fraction 1; this point finishes on the far rail.
  spiral.push_back(O[start]);
  return spiral;
}

// n + 1 lines from rail A to rail B (one more when the last would end far from the exit),
// alternating in direction.
std::vector<Polyline> even_lines(const Polyline& A, const Polyline& B, std::size_t n,
                                 const ContourColumnConfig& c) {
  const std::size_t R = A.size();
  std::size_t count = n + 1;
  if (c.exit) {
    // Lines with an even index run forwards, so an even last index ends at the last rung. With n =
    // 2 the three lines end there; if the exit is nearer the first rung, a fourth line brings the
    // finish back and the lines lie at thirds instead of halves.
    const bool endsAtLast = (count - 1) % 2 == 0;
    const double dFirst = core::distance(*c.exit, (A.front() + B.front()) * 0.5);
    const double dLast = core::distance(*c.exit, (A.back() + B.back()) * 0.5);
    if (endsAtLast ? dLast > dFirst : dFirst > dLast) ++count;
  }
  std::vector<Polyline> out;
  for (std::size_t j = 0; j < count; ++j) {
    double f = static_cast<double>(j) / static_cast<double>(count - 1);
    Polyline l;
    for (std::size_t i = 0; i < R; ++i) l.push_back(across(A, B, i, f));
    if (j % 2 == 1) std::reverse(l.begin(), l.end());
    out.push_back(std::move(l));
  }
  return out;
}

// Even density: each rung gets lines by its own width, so narrow rungs carry fewer lines. Lines
// that run the whole column, or a column with one waist, are sewn as runs; any other shape falls
// back to even_lines.
std::vector<Polyline> even_density_lines(const Polyline& A, const Polyline& B, std::size_t n,
                                         const ContourColumnConfig& c) {
  const std::size_t R = A.size();
  std::vector<std::size_t> cnt(R);
  std::size_t maxC = 0;
  for (std::size_t i = 0; i < R; ++i) {
    // The count is at least 2, which keeps the divisor cnt[i] - 1 in point() above zero. At
    // spacing 4, a rung 12 wide gets 4 points and one 5 wide gets 2.
    cnt[i] = static_cast<std::size_t>(
                 std::max(1.0, round_half_away(core::distance(A[i], B[i]) / c.spacing))) +
             1;
    maxC = std::max(maxC, cnt[i]);
  }
  auto point = [&](std::size_t j, std::size_t i) {
    return across(A, B, i, static_cast<double>(j) / static_cast<double>(cnt[i] - 1));
  };
  // Runs of consecutive rungs with more than j points, as [first, last] pairs.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> runs(maxC);
  for (std::size_t j = 0; j < maxC; ++j) {
    for (std::size_t i = 0; i < R;) {
      if (cnt[i] <= j) {
        ++i;
        continue;
      }
      std::size_t k = i;
      while (k + 1 < R && cnt[k + 1] > j) ++k;
      runs[j].push_back({i, k});
      i = k + 1;
    }
  }
  auto part = [&](std::size_t j, std::size_t from, std::size_t to, bool backwards) {
    Polyline l;
    for (std::size_t i = from; i <= to; ++i) l.push_back(point(j, i));
    if (backwards) std::reverse(l.begin(), l.end());
    return l;
  };
  const bool single = std::all_of(runs.begin(), runs.end(), [](auto& r) { return r.size() == 1; });
  // Here every line either spans the whole column or is broken once and still reaches both ends.
  const bool waist = !single && std::all_of(runs.begin(), runs.end(), [&](auto& r) {
    return (r.size() == 1 && r[0].first == 0 && r[0].second == R - 1) ||
           (r.size() == 2 && r[0].first == 0 && r[1].second == R - 1);
  });
  std::vector<Polyline> lines;
  if (single) {
    std::size_t kept = 0;
    for (std::size_t j = 0; j < maxC; ++j) {
      auto [a, b] = runs[j][0];
      // A run of one rung has no length to sew. Directions follow the kept lines, not j, so they
      // still alternate after a skip.
      if (a == b) continue;
      lines.push_back(part(j, a, b, kept % 2 == 1));
      ++kept;
    }
  } else if (waist) {
    std::size_t w =
        static_cast<std::size_t>(std::min_element(cnt.begin(), cnt.end()) - cnt.begin());
    for (std::size_t j = maxC; j-- > 0;) {
      std::size_t end = runs[j].size() == 2 ? runs[j][0].second : w;
      if (end > 0) lines.push_back(part(j, 0, end, j % 2 == 1));
    }
    for (std::size_t j = 0; j < maxC; ++j) {
      std::size_t begin = runs[j].size() == 2 ? runs[j][1].first : w;
      if (begin < R - 1) lines.push_back(part(j, begin, R - 1, j % 2 == 1));
    }
  } else {
    lines = even_lines(A, B, n, c);
  }
  return lines;
}

// The lines sewn one after the other, joined by straight runs of the stitch length, from the
// entry to the exit.
Polyline sew_lines(const std::vector<Polyline>& lines, const ContourColumnConfig& c) {
  Polyline out;
  if (c.entry) out.push_back(*c.entry);
  auto join = [&](Point to) {
    if (out.empty()) {
      out.push_back(to);
      return;
    }
    Point from = out.back();
    double d = core::distance(from, to);
    // A gap of 60 at stitch length 25 gives 3 steps of 20; a gap of zero still counts as one step.
    std::size_t steps =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(d / c.stitchLength)));
    check_output_size(out.size() + steps);
    for (std::size_t k = 1; k <= steps; ++k)
      push_distinct(out,
                    from + (to - from) * (static_cast<double>(k) / static_cast<double>(steps)));
  };
  for (std::size_t j = 0; j < lines.size(); ++j) {
    Polyline st = stitch_line(lines[j], j, c);
    join(st.front());
    append_distinct(out, st);
    check_output_size(out.size());
  }
  if (c.exit) join(*c.exit);
  return out;
}

}  // namespace

Polyline contour_column_stitches(const Polyline& railA, const Polyline& railB,
                                 const ContourColumnConfig& c) {
  // Testing for the good case and negating it also rejects NaN.
  if (!(std::isfinite(c.spacing) && c.spacing > 0))
    throw GeneratorError(fill_template("{} must be positive and finite, got {}",
                                       {"contour: spacing", format_number(c.spacing / 10.0)}));
  if (!(std::isfinite(c.stitchLength) && c.stitchLength > 0))
    throw GeneratorError(
        fill_template("{} must be positive and finite, got {}",
                      {"contour: stitch length", format_number(c.stitchLength / 10.0)}));
  for (const auto* r : {&railA, &railB})
    for (Point p : *r)
      if (!core::is_finite(p))
        throw GeneratorError("contour: the column has a non-finite coordinate");
  if (railA.size() < 2 || railA.size() != railB.size())
    throw GeneratorError(
        "contour: the column needs at least two rungs, with both rails the same length");
  Polyline A = railA, B = railB;
  // The repeated closing rung is dropped only if both rails repeat it; left in, it would add a
  // standstill to each turn of the spiral.
  if (c.closed && A.size() >= 2 && core::distance(A.front(), A.back()) <= 1e-9 &&
      core::distance(B.front(), B.back()) <= 1e-9) {
    A.pop_back();
    B.pop_back();
  }
  const std::size_t R = A.size();
  double longest = 0;
  for (std::size_t i = 0; i < R; ++i) longest = std::max(longest, core::distance(A[i], B[i]));
  // A widest rung of 47 at spacing 4 gives 11.75, so 12 gaps; coinciding rails still get 1.
  const double nd = std::max(1.0, round_half_away(longest / c.spacing));
  // Compared as doubles before the cast, because a huge ratio may not fit std::size_t.
  if (nd * static_cast<double>(R) > static_cast<double>(kMaxOutputPoints))
    check_output_size(kMaxOutputPoints + 1);
  const std::size_t n = static_cast<std::size_t>(nd);

  // The spiral does not look at evenDensity. A closed column of two rungs has no loop to follow
  // and is treated as open.
  if (c.closed && R >= 3) return sew_lines({spiral_line(A, B, n, c)}, c);
  // Start corner: the column corner nearest the entry.
  if (c.entry) {
    // Odd indices lie on rail B, and 2 and 3 at the far end. For index 3, reversing and then
    // swapping makes the old B.back() the new A.front(), where even_lines starts.
    Point corners[4] = {A.front(), B.front(), A.back(), B.back()};
    int best = 0;
    for (int i = 1; i < 4; ++i)
      if (core::distance(*c.entry, corners[i]) < core::distance(*c.entry, corners[best])) best = i;
    if (best >= 2) {
      std::reverse(A.begin(), A.end());
      std::reverse(B.begin(), B.end());
    }
    if (best % 2 == 1) std::swap(A, B);
  }
  return sew_lines(c.evenDensity ? even_density_lines(A, B, n, c) : even_lines(A, B, n, c), c);
}

}  // namespace fennorbeck::stitch
