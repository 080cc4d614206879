/*
 * Turns two paired rails into the needle points of a satin column. The rails are sampled into
 * rungs, the rung ends are adjusted, and a midline through the rung centres carries the runs along
 * the column. Underlay is built from the rails, while the top starts as a list of rung sides and
 * becomes points, then layers, then split stitches. One of three routes joins underlay and top:
 * plain, open with ends, or closed with ends; stitches that are too short are dropped from the
 * joined path. The two rails must keep matching indices throughout, since point k of one is sewn
 * across to point k of the other.
 */
#include "fennorbeck/stitch/generators/satin.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "fennorbeck/stitch/generators/flexi_split.hpp"
#include "fennorbeck/stitch/random.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Polyline;
using namespace detail;

namespace {

// One crossing of the column: a lies on rail A and b on rail B. Later adjustments move a and b but
// leave arc alone, so arc keeps telling where the rung was placed.
struct Rung {
  Point a, b;
  double arc = 0.0;  // position along the reference line
};

// Holds references, not copies, so both rails must outlive the column. The rails need equal sizes,
// as indices valid for A are used on B too.
struct Column {
  const Polyline& A;
  const Polyline& B;
  bool closed;
  // A ring has one more gap, from the last point back to the first: five points make four gaps
  // when open and five when closed.
  std::size_t gaps() const { return closed ? A.size() : A.size() - 1; }
  std::size_t next(std::size_t k) const { return (k + 1) % A.size(); }
};

// Interpolates linearly between neighbouring table entries, from column width to rung spacing,
// both in millimetres. A width of 2.5 lies halfway between 2.0 and 3.0, so the spacing is 0.44.
// Widths outside the table take its first or last value, and the negated test sends a NaN width to
// the first.
double lerp_width_table(double widthMm) {
  static const double w[] = {0.3, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0};
  static const double s[] = {0.54, 0.51, 0.49, 0.47, 0.46, 0.42, 0.40, 0.37, 0.36, 0.34, 0.34};
  if (!(widthMm > w[0])) return s[0];
  for (int i = 1; i < 11; ++i)
    if (widthMm <= w[i])
      return s[i - 1] + (s[i] - s[i - 1]) * (widthMm - w[i - 1]) / (w[i] - w[i - 1]);
  return s[10];
}

// Lengths of each rung gap along the chosen reference line.
std::vector<double> reference_gap_lengths(const Column& c, const SatinConfig& cfg) {
  std::vector<double> g(c.gaps());
  for (std::size_t k = 0; k < g.size(); ++k) {
    std::size_t j = c.next(k);
    Point a0 = c.A[k], a1 = c.A[j], b0 = c.B[k], b1 = c.B[j];
    switch (cfg.densityReference) {
      case DensityReference::Center:
        g[k] = core::distance((a0 + b0) * 0.5, (a1 + b1) * 0.5);
        break;
      case DensityReference::Outer:
        // The longer side is picked gap by gap, so in an S-shaped column the reference changes
        // rails where the bend changes.
        g[k] = std::max(core::distance(a0, a1), core::distance(b0, b1));
        break;
      case DensityReference::Inset: {
        // Decided once for the gap, so that both of its ends are measured from the same rail.
        bool aOuter = core::distance(a0, a1) >= core::distance(b0, b1);
        auto inset = [&](Point o, Point i) {
          double w = core::distance(o, i);
          if (w < 1e-9) return o;
          // The inset stops at half the width, so on a narrow column the reference reaches the
          // centre but does not pass it.
          return o + (i - o) * (std::min(cfg.densityInset, w / 2) / w);
        };
        Point p0 = aOuter ? inset(a0, b0) : inset(b0, a0);
        Point p1 = aOuter ? inset(a1, b1) : inset(b1, a1);
        g[k] = core::distance(p0, p1);
        break;
      }
    }
  }
  return g;
}

// Maps a distance along the reference line to a rung. cum has one entry more than there are gaps,
// and the column is held by reference, so it must outlive the placer.
struct RungPlacer {
  const Column& c;
  std::vector<double> cum;  // cumulative reference arc at each rail point
  double total = 0.0;

  RungPlacer(const Column& col, const std::vector<double>& gapLen) : c(col) {
    cum.assign(gapLen.size() + 1, 0.0);
    for (std::size_t k = 0; k < gapLen.size(); ++k) cum[k + 1] = cum[k] + gapLen[k];
    total = cum.back();
  }

  Rung raw(double d) const {
    d = std::clamp(d, 0.0, total);
    std::size_t k =
        static_cast<std::size_t>(std::upper_bound(cum.begin(), cum.end(), d) - cum.begin());
    // At d = total the search runs off the end; the clamp brings it back to the last gap with t =
    // 1, which on a ring is the first rail point again.
    k = std::clamp<std::size_t>(k, 1, cum.size() - 1) - 1;
    double len = cum[k + 1] - cum[k];
    double t = len > 0 ? (d - cum[k]) / len : 0.0;
    std::size_t j = c.next(k);
    // The same fraction t is used on both rails, so a rung joins matching places even where one
    // rail is much longer than the other.
    return {c.A[k] + (c.A[j] - c.A[k]) * t, c.B[k] + (c.B[j] - c.B[k]) * t, d};
  }
};

// Moves both ends outwards by the same amount, or inwards when it is negative. A rung 40 wide with
// fixed 2 and factor 0.05 gets 4 at each end and becomes 48. The limit of 0.45 of the width per
// end means that inward compensation leaves at least a tenth of the rung.
void apply_pull(Rung& r, double fixed, double factor) {
  double w = core::distance(r.a, r.b);
  if (w < 1e-9) return;
  double ca = std::clamp(fixed + factor * w, -0.45 * w, 0.45 * w);
  double cb = ca;
  if (ca + cb < -w) {
    double s = -w / (ca + cb);
    ca *= s, cb *= s;
  }
  Point u = (r.a - r.b) / w;
  r.a = r.a + u * ca;
  r.b = r.b - u * cb;
}

// Samples the column into rungs at a fixed spacing or one that follows the width. At least one
// rung is returned, which Midline and the sewing routes rely on.
std::vector<Rung> place_rungs(const Column& c, const SatinConfig& cfg, double fixedSpacing,
                              bool autoSpacing, bool pull) {
  RungPlacer placer(c, reference_gap_lengths(c, cfg));
  const double L = placer.total;
  std::vector<Rung> rungs;
  // Written as a negation so that a NaN length also ends here, with a single rung.
  if (!(L >= 1e-9)) {
    rungs.push_back({c.A[0], c.B[0], 0.0});
    return rungs;
  }
  if (!autoSpacing) {
    const double s = std::max(fixedSpacing, 0.1);
    double nd = std::max(1.0, std::ceil(L / s));
    // The limit of 1e12 comes before the cast, because converting a double too large for the
    // integer type is undefined. The check then refuses the size before any rung is stored.
    check_output_size(static_cast<std::size_t>(std::min(nd, 1e12)));
    std::size_t n = static_cast<std::size_t>(nd);
    // Rungs stand at multiples of s and the remainder falls in the last gap: length 10 with
    // spacing 4 gives 0, 4 and 8. An open column adds one at 10; on a ring that would repeat the
    // rung at 0.
    for (std::size_t k = 0; k < n; ++k) rungs.push_back(placer.raw(s * static_cast<double>(k)));
    if (!c.closed) rungs.push_back(placer.raw(L));
  } else {
    const double factor = cfg.autoSpacingDensity;
    // Even at the widest spacing of the table the column would need too many rungs.
    check_output_size(static_cast<std::size_t>(std::min(L / std::max(0.1, factor * 5.4), 1e12)));
    double d = 0.0;
    while (d < L - 1e-9 || rungs.empty()) {
      Rung r = placer.raw(d);
      rungs.push_back(r);
      check_output_size(rungs.size());
      // The width goes from tenths to millimetres for the table and the result back to tenths. A
      // rung 30 wide with factor 1 steps on by 4.2. The floor of 0.1 keeps d moving forwards when
      // the factor is zero or negative.
      double sp =
          std::max(0.1, mm_to_tenths(factor * lerp_width_table(core::distance(r.a, r.b) / 10.0)));
      d += sp;
    }
    if (!c.closed) rungs.push_back(placer.raw(L));
  }
  // Pull comes after placement, so automatic spacing follows the uncompensated width.
  if (pull)
    for (auto& r : rungs) apply_pull(r, cfg.pullCompensation, cfg.pullCompensationFactor);
  // A cramped last gap is opened by removing the rung before the end, not the end itself. With
  // rungs at 0, 4, 8, 10 and a minimum of 3, the one at 8 goes. Needing three rungs keeps both
  // ends of the column.
  if (!c.closed && rungs.size() >= 3) {
    double last = rungs.back().arc - rungs[rungs.size() - 2].arc;
    if (last < cfg.minEndSpacing - 1e-9) rungs.erase(rungs.end() - 2);
  }
  return rungs;
}

// Where rungs crowd together on one side, slides the later end along its own rung until it is minD
// from the previous end. The previous end is read after its own move, so a correction carries on
// down the column and the rungs must be in sewing order.
void enforce_inner_spacing(std::vector<Rung>& rungs, double minD, double limit) {
  for (int side = 0; side < 2; ++side) {
    for (std::size_t i = 1; i < rungs.size(); ++i) {
      Point& x = side == 0 ? rungs[i].a : rungs[i].b;
      Point y = side == 0 ? rungs[i].b : rungs[i].a;
      Point p = side == 0 ? rungs[i - 1].a : rungs[i - 1].b;
      if (core::distance(x, p) >= minD) continue;
      Point d = y - x, f = x - p;
      double a = core::dot(d, d);
      if (a < 1e-18) continue;
      // Solves |f + t * d| = minD for t, the fraction of the rung to give up. With the previous
      // end at (0,0), this end at (3,0), the far end at (3,40) and minD 5, t is 0.1 and the end
      // lands on (3,4).
      double b = 2 * core::dot(f, d), cc = core::dot(f, f) - minD * minD;
      double disc = b * b - 4 * a * cc;
      double t = limit;
      if (disc >= 0) {
        double t2 = (-b + std::sqrt(disc)) / (2 * a);
        // When the needed shift is more than limit, the end moves by limit and stays closer than
        // minD.
        if (t2 >= 0 && t2 <= limit) t = t2;
      }
      x = x + d * t;
    }
  }
}

// Shortens crowded rung ends in a repeating pattern, separately for each side. The table must not
// be empty, because its size is the divisor that makes the pattern repeat.
void apply_short_stitches(std::vector<Rung>& rungs, double distance,
                          const std::vector<double>& table) {
  // Crowding is judged on a copy, so an end that has just been shortened does not change the
  // verdict on its neighbour.
  const std::vector<Rung> orig = rungs;
  for (int side = 0; side < 2; ++side) {
    std::size_t c = 0;
    for (std::size_t i = 1; i < rungs.size(); ++i) {
      Point cur = side == 0 ? orig[i].a : orig[i].b;
      Point prev = side == 0 ? orig[i - 1].a : orig[i - 1].b;
      if (core::distance(cur, prev) < distance) {
        // The fraction applies to the half towards the centre: 0.3 on a rung 40 wide pulls the end
        // in by 6. The counter picks the entry, so a table of 0.3 and 0 shortens alternate rungs
        // of a crowded stretch.
        double f = std::clamp(table[c % table.size()], 0.0, 0.45);
        Point mid = (orig[i].a + orig[i].b) * 0.5;
        Point& end = side == 0 ? rungs[i].a : rungs[i].b;
        end = end + (mid - end) * f;
        ++c;
      } else {
        // A gap that is wide enough ends the stretch, and the next crowded one starts again at the
        // first table entry.
        c = 0;
      }
    }
  }
}

// Pulls randomly picked rung ends inwards. Roughness 3 sets the threshold to 0.3, and an end moves
// when its first draw is below that; the second draw sets how far, up to 0.45 of the current
// width.
void apply_jagged(std::vector<Rung>& rungs, const JaggedEdge& j) {
  XorShift64 rng(j.seed);
  const double r = std::clamp(j.roughness, 1, 10) / 10.0;
  for (auto& rung : rungs) {
    for (int side = 0; side < 2; ++side) {
      bool use = j.side == JaggedSide::Both || (side == 0 && j.side == JaggedSide::A) ||
                 (side == 1 && j.side == JaggedSide::B);
      if (!use) continue;
      // Both numbers are drawn before the tests, so a rung that stays as it is uses up as many
      // draws as one that moves and the later rungs keep their pattern.
      double u1 = rng.next_f64(), u2 = rng.next_f64();
      double w = core::distance(rung.a, rung.b);
      if (u1 < r && w >= 1e-9) {
        Point& end = side == 0 ? rung.a : rung.b;
        Point other = side == 0 ? rung.b : rung.a;
        end = end + (other - end) * (std::min(j.range * u2, 0.45 * w) / w);
      }
    }
  }
}

// Works in two stages from one random stream: first extra rungs are put between the existing ones,
// then the ends are scattered. The stages must keep this order, since the second also scatters the
// inserted rungs and continues the stream.
void apply_hand_stitch(std::vector<Rung>& rungs, const HandStitchStyle& h) {
  if (rungs.size() < 2) return;
  XorShift64 rng(h.seed);
  const int c = std::max<int>(1, h.count);
  const double wf = std::min<int>(h.random, 5) / 5.0;
  if (!(c <= 1 && h.random == 0)) {
    std::vector<Rung> out{rungs[0]};
    for (std::size_t i = 1; i < rungs.size(); ++i) {
      double r = rng.next_f64();
      // At full randomness (wf = 1) a draw below 0.4 adds a rung and one from 0.4 to 0.6 takes one
      // away. Nothing is taken away when c is 1, which keeps insert from going negative.
      int extra = r < 0.4 * wf ? 1 : (c > 1 && r < 0.6 * wf ? -1 : 0);
      // c | 1 makes the count odd: 3 stays 3 and 4 becomes 5, giving 2 and 4 inserted rungs before
      // extra is added.
      int insert = (c | 1) + extra - 1;
      for (int k = 1; k <= insert; ++k) {
        double t = static_cast<double>(k) / (insert + 1);
        const Rung &p = rungs[i - 1], &q = rungs[i];
        out.push_back({p.a + (q.a - p.a) * t, p.b + (q.b - p.b) * t, p.arc + (q.arc - p.arc) * t});
      }
      out.push_back(rungs[i]);
      check_output_size(out.size());
    }
    rungs = std::move(out);
  }
  // Settings run up to 5: at 5 an end can shift by a quarter of the rung width along the rung, and
  // by 0.35 of it along the rail.
  const double Lf = 0.25 * std::min<int>(h.length, 5) / 5.0;
  const double Gf = 0.35 * std::min<int>(h.angle, 5) / 5.0;
  if (h.length == 0 && h.angle == 0) return;
  // Offsets are taken from this copy, so one moved end does not drag its neighbours along.
  const std::vector<Rung> orig = rungs;
  for (std::size_t i = 0; i < rungs.size(); ++i) {
    double w = core::distance(orig[i].a, orig[i].b);
    for (int side = 0; side < 2; ++side) {
      // Drawn before the width test, so rungs without width do not shift the random sequence of
      // those after them.
      double u1 = rng.next_f64(), u2 = rng.next_f64();
      if (w < 1e-9) continue;
      Point end = side == 0 ? orig[i].a : orig[i].b;
      Point other = side == 0 ? orig[i].b : orig[i].a;
      Point along = (other - end) / w;
      Point moved = end + along * (w * Lf * (2 * u1 - 1));
      // The first and last rungs lack a neighbour on one side, so they get no shift along the rail
      // and the column keeps its ends.
      if (i > 0 && i + 1 < rungs.size()) {
        Point prev = side == 0 ? orig[i - 1].a : orig[i - 1].b;
        Point next = side == 0 ? orig[i + 1].a : orig[i + 1].b;
        Point t = next - prev;
        double tl = core::length(t);
        if (tl > 1e-9) moved = moved + t / tl * (w * Gf * (2 * u2 - 1));
      }
      (side == 0 ? rungs[i].a : rungs[i].b) = moved;
    }
  }
}

// Midline of the rails and its cumulative length.
Polyline rail_midline(const Column& c) {
  Polyline m;
  for (std::size_t i = 0; i < c.A.size(); ++i) m.push_back((c.A[i] + c.B[i]) * 0.5);
  // Repeating the first point gives the closing gap of a ring a length like the others.
  if (c.closed) m.push_back(m.front());
  return m;
}

// Averages the width weighted by midline length, so densely placed rail points do not count for
// more. A width of 20 over a length of 90 and 40 over 10 give 22. If the midline has no length
// there is nothing to weight by, and the mean rail step is used in its place.
double average_width(const Column& c) {
  double num = 0, den = 0, railSum = 0;
  for (std::size_t k = 0; k < c.gaps(); ++k) {
    std::size_t j = c.next(k);
    double w0 = core::distance(c.A[k], c.B[k]), w1 = core::distance(c.A[j], c.B[j]);
    double ml = core::distance((c.A[k] + c.B[k]) * 0.5, (c.A[j] + c.B[j]) * 0.5);
    num += (w0 + w1) / 2 * ml;
    den += ml;
    railSum += (core::distance(c.A[k], c.A[j]) + core::distance(c.B[k], c.B[j])) / 2;
  }
  if (den > 0) return num / den;
  return railSum / static_cast<double>(c.A.size());
}

// center and contour are switches, while zigzag is a number of passes.
struct UnderlayFlags {
  bool center = false, contour = false;
  int zigzag = 0;
};

// Manual settings win outright. Otherwise the average width in tenths of a millimetre decides:
// below 1 mm nothing, then a centre run, from 3 mm contour runs, and from 6 mm zigzag as well. An
// average of 45, for example, gets contour alone.
UnderlayFlags choose_underlay(const Column& c, const SatinConfig& cfg) {
  if (cfg.manualUnderlay)
    return {cfg.centerUnderlay, cfg.contourUnderlay, cfg.zigzagUnderlay ? 1 : 0};
  double w = average_width(c);
  if (w < 10) return {};
  if (w < 30) return {true, false, 0};
  if (w < 60) return {false, true, 0};
  if (cfg.stretchBands) return {false, true, 2};
  if (w < 100) return {false, true, 1};
  return {false, true, 2};
}

// Rails restricted to the stretch between the two margins, measured along the shorter rail.
bool trim_rails(const Column& c, double margin, Polyline& A, Polyline& B) {
  A = c.A, B = c.B;
  // A ring has no ends to hold back from, so it is passed through whole.
  if (c.closed || margin <= 0) return true;
  auto ca = cumulative_lengths(c.A), cb = cumulative_lengths(c.B);
  const auto& cum = ca.back() <= cb.back() ? ca : cb;
  const double len = cum.back();
  // The margins meet or overlap, so no stretch is left. A and B still hold the full rails here,
  // and callers must go by the return value.
  if (2 * margin >= len) return false;
  auto param = [&](double d) {
    std::size_t k =
        static_cast<std::size_t>(std::upper_bound(cum.begin(), cum.end(), d) - cum.begin());
    k = std::clamp<std::size_t>(k, 1, cum.size() - 1) - 1;
    double l = cum[k + 1] - cum[k];
    return std::pair{k, l > 0 ? (d - cum[k]) / l : 0.0};
  };
  // Position and fraction are found once and applied to both rails, which keeps them paired. With
  // points at 0, 40 and 80 and margin 10, the cuts are segment 0 at 0.25 and segment 1 at 0.75,
  // with the middle point kept between them.
  auto [k0, t0] = param(margin);
  auto [k1, t1] = param(len - margin);
  auto at = [](const Polyline& r, std::size_t k, double t) { return r[k] + (r[k + 1] - r[k]) * t; };
  A.clear(), B.clear();
  A.push_back(at(c.A, k0, t0)), B.push_back(at(c.B, k0, t0));
  for (std::size_t i = k0 + 1; i <= k1; ++i) A.push_back(c.A[i]), B.push_back(c.B[i]);
  A.push_back(at(c.A, k1, t1)), B.push_back(at(c.B, k1, t1));
  return true;
}

// Moves the rails towards each other in place, so callers hand in copies. At most 0.45 of the
// width is taken from each side, so the rails do not cross where the column is narrow.
void inset_rails(Polyline& A, Polyline& B, double inset) {
  for (std::size_t i = 0; i < A.size(); ++i) {
    double w = core::distance(A[i], B[i]);
    if (w < 1e-9) continue;
    double d = std::min(inset, 0.45 * w);
    Point u = (B[i] - A[i]) / w;
    A[i] = A[i] + u * d;
    B[i] = B[i] - u * d;
  }
}

Polyline running(const Polyline& pts, double length) {
  RunningConfig rc;
  // The length is floored at 1.0, a tenth of a millimetre, so a zero or negative setting still
  // gives a usable stitch.
  rc.lengths = {std::max(1.0, length)};
  return generate_running_path(pts, rc);
}

// Appends `pass` after `out`, reversing it when its far end is nearer to where `out` stopped.
void append_pass(Polyline& out, Polyline pass) {
  // Must come first, as front and back of an empty pass cannot be read.
  if (pass.empty()) return;
  if (!out.empty() &&
      core::distance(out.back(), pass.back()) < core::distance(out.back(), pass.front()))
    std::reverse(pass.begin(), pass.end());
  append_distinct(out, pass);
}

// Sews the chosen layers in a fixed order: centre run, contour, zigzag. Each contour or zigzag
// pass is started or turned to suit where the previous one stopped. An empty result means no
// underlay is wanted or the end margins leave no room for it.
Polyline build_underlay(const Column& c, const SatinConfig& cfg) {
  UnderlayFlags f = choose_underlay(c, cfg);
  Polyline out;
  if (!f.center && !f.contour && f.zigzag == 0) return out;
  Polyline A, B;
  if (!trim_rails(c, cfg.underlayEndMargin, A, B)) return out;
  Column t{A, B, c.closed};
  if (f.center) {
    Polyline mid = rail_midline(t);
    Polyline run = running(mid, cfg.centerUnderlaySpacing);
    std::uint32_t reps = std::max<std::uint32_t>(1, cfg.centerUnderlayRepeats);
    for (std::uint32_t r = 0; r < reps; ++r) {
      Polyline p = run;
      // Odd repeats go backwards, so the run continues from where it stands; an even number of
      // repeats ends where it began.
      if (r % 2 == 1) std::reverse(p.begin(), p.end());
      append_distinct(out, p);
      check_output_size(out.size());
    }
  }
  if (f.contour) {
    Polyline a = A, b = B;
    inset_rails(a, b, cfg.contourUnderlayInset);
    // Done after the inset, so the closing point equals the moved first point.
    if (c.closed) a.push_back(a.front()), b.push_back(b.front());
    Polyline ra = running(a, cfg.contourUnderlaySpacing);
    Polyline rb = running(b, cfg.contourUnderlaySpacing);
    // Out along one rail and back along the other, starting at whichever rail end is nearest
    // to where the previous pass stopped.
    Polyline ra2(ra.rbegin(), ra.rend()), rb2(rb.rbegin(), rb.rend());
    std::pair<const Polyline*, const Polyline*> options[] = {
        {&ra, &rb2}, {&rb, &ra2}, {&ra2, &rb}, {&rb2, &ra}};
    // With nothing sewn yet there is no position to be near, so the pass starts along rail A.
    auto best = options[0];
    if (!out.empty()) {
      double bd = std::numeric_limits<double>::infinity();
      for (auto& o : options) {
        double d = core::distance(out.back(), o.first->front());
        if (d < bd) bd = d, best = o;
      }
    }
    Polyline pass = *best.first;
    append_distinct(pass, *best.second);
    append_distinct(out, pass);
  }
  if (f.zigzag > 0) {
    Polyline a = A, b = B;
    inset_rails(a, b, cfg.zigzagUnderlayInset);
    Column z{a, b, c.closed};
    // Rungs are placed at half the spacing and the loop below takes every second one as a start,
    // so crossings begin one full spacing apart. The rungs between serve as landing places for
    // slanted crossings.
    const double half = std::max(0.1, cfg.zigzagUnderlaySpacing / 2);
    std::vector<Rung> rungs = place_rungs(z, cfg, half, false, false);
    const double ang = std::clamp(cfg.underlayZigzagAngleDeg, -80.0, 80.0) * std::numbers::pi / 180;
    for (int pass = 0; pass < f.zigzag; ++pass) {
      std::vector<Rung> rs = rungs;
      int side = pass % 2;  // the second pass starts on the other side, from the far end
      if (pass % 2 == 1) std::reverse(rs.begin(), rs.end());
      Polyline zz;
      for (std::size_t i = 0; i < rs.size(); i += 2) {
        double w = core::distance(rs[i].a, rs[i].b);
        // Turns the slant into a number of rungs: at 45 degrees, a width of 40 and rungs 10 apart,
        // the crossing lands 4 rungs further on. The limit of 12 and the clamp of j keep wide
        // columns and column ends within the rung list.
        long shift = std::lround(std::clamp(std::tan(ang) * w / half, -12.0, 12.0));
        long j =
            std::clamp<long>(static_cast<long>(i) + shift, 0, static_cast<long>(rs.size()) - 1);
        Point first = side == 0 ? rs[i].a : rs[i].b;
        Point second = side == 0 ? rs[j].b : rs[j].a;
        push_distinct(zz, first);
        push_distinct(zz, second);
        side ^= 1;
      }
      append_pass(out, zz);
    }
  }
  return out;
}

// Names a needle point by rung and side instead of by position, so sewing patterns can be laid out
// without coordinates and the split step still knows which rung a point came from.
struct SideRef {
  std::size_t rung;
  bool sideA;
};

// Translates the rungs, in sewing order, into the needle sequence of the chosen border style. An
// index may occur more than once in order, as seams sew some rungs twice.
std::vector<SideRef> top_sequence(const std::vector<std::size_t>& order, const SatinConfig& cfg) {
  std::vector<SideRef> seq;
  // An upper bound on the points per rung, used to refuse an oversized sequence before it is
  // built.
  const double perRung = cfg.border == SatinBorder::EStitch
                             ? 3.0 + std::max<std::uint32_t>(2, cfg.eStitchRuns | 1)
                             : 1.0 + std::max<std::uint32_t>(1, cfg.satinCount);
  check_output_size(
      static_cast<std::size_t>(std::min(perRung * static_cast<double>(order.size()), 1e12)));
  // Tested before the switch, so satinZigzag overrides the border style. It takes one point per
  // rung on alternating sides.
  const bool zig = cfg.border == SatinBorder::Zigzag || cfg.satinZigzag;
  if (zig) {
    for (std::size_t k = 0; k < order.size(); ++k) seq.push_back({order[k], k % 2 == 0});
    return seq;
  }
  switch (cfg.border) {
    case SatinBorder::EStitch: {
      const std::uint32_t runs = std::max<std::uint32_t>(1, cfg.eStitchRuns);
      for (std::size_t k = 0; k < order.size(); ++k) {
        seq.push_back({order[k], true});
        seq.push_back({order[k], false});
        seq.push_back({order[k], true});
        if (runs >= 2 && k + 1 < order.size()) {
          // Makes the number of runs to the next rung odd, so that they finish there. For 3 runs,
          // extra is 2: forwards, back, and the next rung's own first point makes the third. A
          // setting of 2 is also sewn as 3.
          std::uint32_t extra = std::max<std::uint32_t>(2, runs | 1) - 1;
          for (std::uint32_t e = 0; e < extra; ++e)
            seq.push_back({e % 2 == 0 ? order[k + 1] : order[k], true});
        }
      }
      break;
    }
    case SatinBorder::Square: {
      if (order.empty()) break;
      seq.push_back({order[0], true});
      // Travels along a rail to the next rung and then crosses it: A0, A1, B1, B2, A2, A3 and so
      // on.
      for (std::size_t k = 1; k < order.size(); ++k) {
        bool aFirst = k % 2 == 1;
        seq.push_back({order[k], aFirst});
        seq.push_back({order[k], !aFirst});
      }
      break;
    }
    default: {
      const std::uint32_t count = std::max<std::uint32_t>(1, cfg.satinCount);
      // count is the number of crossings per rung. With 1 a rung gives A, B; with 2 it gives A, B,
      // A. Each rung starts at A again.
      for (std::size_t r : order)
        for (std::uint32_t k = 0; k <= count; ++k) seq.push_back({r, k % 2 == 0});
    }
  }
  return seq;
}

// Puts extra needle points into stitches longer than the maximum, either in equal parts or on
// staggered marks. The original points all stay. A maximum that is not positive turns splitting
// off.
Polyline split_long(const Polyline& top, const SatinConfig& cfg) {
  if (!(cfg.maxStitchLength > 0) || top.size() < 2) return top;
  const double mx = cfg.maxStitchLength;
  const bool jitter = cfg.randomSeed != 0 && cfg.splitJitter > 0;
  const double jit = std::clamp(cfg.splitJitter, 0.0, 0.45);
  XorShift64 rng(cfg.randomSeed);
  const std::uint32_t staggers = std::max<std::uint32_t>(1, cfg.splitStaggers);
  Polyline out{top.front()};
  for (std::size_t j = 1; j < top.size(); ++j) {
    Point p = top[j - 1], q = top[j];
    double d = core::distance(p, q);
    if (d > mx) {
      if (!cfg.staggeredSplit) {
        // The stitch is cut into the fewest equal parts that fit: 300 with a maximum of 120 gives
        // 3 parts, with cuts at 100 and 200.
        double nd = std::ceil(d / mx);
        std::size_t n = static_cast<std::size_t>(std::min(nd, 1e7));
        check_output_size(out.size() + n);
        for (std::size_t k = 1; k < n; ++k) {
          double f = static_cast<double>(k) / static_cast<double>(n);
          // Jitter is a share of one part, at most 0.45 and so less than half the distance to the
          // next cut.
          if (jitter)
            f = std::clamp(f + (2 * rng.next_f64() - 1) * jit / static_cast<double>(n), 0.0, 1.0);
          out.push_back(p + (q - p) * f);
        }
      } else {
        // Two successive stitches share a stagger step. With 4 staggers and a maximum of 120, the
        // second pair starts its marks at 30, so a stitch of 200 is cut at 30 and 150.
        std::size_t idx = (j - 1) / 2;
        double fr = static_cast<double>(idx % staggers) / staggers;
        double phase = std::fmod(fr * mx, d);
        for (double s = phase; s < d; s += mx) {
          // Marks within one per cent of either end are left out, as they would fall almost on an
          // existing point; phase 0 starts with such a mark.
          if (s >= 0.01 * d && s <= 0.99 * d) out.push_back(p + (q - p) * (s / d));
          check_output_size(out.size());
        }
      }
    }
    out.push_back(q);
  }
  return out;
}

// Converts the seam overlap from a length to a number of rungs by the fixed spacing, even when
// automatic spacing is on. A given length rounds up: 10 at spacing 4 is 3 rungs. A negative
// setting selects a default of about 1.5 mm, which at spacing 4 is 4 rungs.
std::size_t seam_overlap_rungs(const SatinConfig& cfg) {
  const double s = cfg.spacing > 0 ? cfg.spacing : 1.0;
  double o;
  if (cfg.seamOverlap >= 0) {
    o = std::ceil(cfg.seamOverlap / s);
  } else {
    o = std::round(15.0 / s);
    o = std::clamp(o, 2.0, std::max(2.0, std::floor(20.0 / s)));
  }
  return static_cast<std::size_t>(std::clamp(o, 0.0, 1e7));
}

Polyline top_points(const std::vector<Rung>& rungs, const std::vector<std::size_t>& order,
                    const SatinConfig& cfg, const Column& col) {
  std::vector<SideRef> seq = top_sequence(order, cfg);
  Polyline top;
  if (cfg.flexiSplit) {
    std::vector<FlexiRung> fr;
    fr.reserve(rungs.size());
    for (const auto& r : rungs) fr.push_back({r.a, r.b});
    // The frame is built from all rungs and the full rails, not just those in order, so the two
    // parts of a divided top are cut against the same frame.
    FlexiFrame frame = flexi_frame(fr, *cfg.flexiSplit, col.A, col.B);
    Polyline raw;
    std::vector<std::size_t> rungOf;
    std::vector<bool> sideA;
    for (const auto& s : seq) {
      // raw, rungOf and sideA are filled together and must stay the same length, with entry i of
      // each describing one needle point.
      raw.push_back(s.sideA ? rungs[s.rung].a : rungs[s.rung].b);
      rungOf.push_back(s.rung);
      sideA.push_back(s.sideA);
    }
    top = flexi_cut_stitches(raw, rungOf, sideA, frame, *cfg.flexiSplit);
  } else {
    for (const auto& s : seq) top.push_back(s.sideA ? rungs[s.rung].a : rungs[s.rung].b);
  }
  return top;
}

// The top sewn over the rungs in `order`. When the order is sewn in two parts (an exit inside
// the column), `part2` is where the second part begins and `link` gives the travel between the
// parts: a run under the second part rather than one stitch as long as the gap between them.
Polyline sew_top(const std::vector<Rung>& rungs, const std::vector<std::size_t>& order,
                 const SatinConfig& cfg, const Column& col, std::size_t part2 = 0,
                 const std::function<Polyline(Point, Point)>& link = {}) {
  Polyline top;
  if (part2 > 0 && part2 < order.size() && link) {
    std::vector<std::size_t> first(order.begin(), order.begin() + static_cast<long>(part2));
    std::vector<std::size_t> second(order.begin() + static_cast<long>(part2), order.end());
    top = top_points(rungs, first, cfg, col);
    Polyline tail = top_points(rungs, second, cfg, col);
    if (!top.empty() && !tail.empty()) {
      Polyline run = link(top.back(), tail.front());
      // The first and last points of the run are skipped, because they are already the end of top
      // and the start of tail.
      for (std::size_t i = 1; i + 1 < run.size(); ++i) top.push_back(run[i]);
    }
    top.insert(top.end(), tail.begin(), tail.end());
  } else {
    top = top_points(rungs, order, cfg, col);
  }
  // Checked on the product before the layers are copied, so a high layer count is refused early.
  check_output_size(top.size() * std::max<std::uint32_t>(1, cfg.raisedLayers));
  Polyline layered;
  for (std::uint32_t l = 0; l < std::max<std::uint32_t>(1, cfg.raisedLayers); ++l) {
    Polyline p = top;
    // Odd layers run backwards, so a layer starts at the point where the one below it ended.
    if (l % 2 == 1) std::reverse(p.begin(), p.end());
    append_distinct(layered, p, 0.0);
  }
  // Splitting comes last, over all layers at once, so the stagger pattern runs on from layer to
  // layer.
  return split_long(layered, cfg);
}

// Running stitch along the midline ring or line between two arc positions.
Polyline midline_run(const Polyline& mid, const std::vector<double>& cum, double a, double b,
                     double length) {
  // Equal positions give one point without calling the running generator. When a is beyond b,
  // sub_polyline reverses the stretch, so the run goes backwards.
  if (std::abs(a - b) <= 1e-9) return {point_at_arc(mid, cum, a)};
  return running(sub_polyline(mid, cum, a, b), length);
}

// Leads from the entry to the middle of the rung, where the midline runs take over. An entry
// further from the middle than half the rung width goes by way of the nearer rung end: on a rung
// 40 wide, one at 50 does so and one at 10 goes straight in.
Polyline entry_leg(Point entry, const Rung& r, double step) {
  Point m = (r.a + r.b) * 0.5;
  double hw = core::distance(r.a, r.b) / 2;
  Polyline out;
  if (core::distance(entry, m) > hw && hw > 0) {
    Point nearEnd = core::distance(entry, r.a) <= core::distance(entry, r.b) ? r.a : r.b;
    out = straight_run(entry, nearEnd, step);
    append_distinct(out, straight_run(nearEnd, m, step));
  } else {
    out = straight_run(entry, m, step);
  }
  return out;
}

// The rungs of the column with every rung adjustment applied.
std::vector<Rung> prepared_rungs(const Column& col, const SatinConfig& cfg) {
  // The order matters, since a step sees the ends left by the one before it. Pull is already
  // applied inside place_rungs, and the hand stitch style comes last because it can change the
  // number of rungs.
  std::vector<Rung> rungs = place_rungs(col, cfg, cfg.spacing, cfg.autoSpacing, true);
  if (cfg.minInnerSpacing > 0 && cfg.innerSpacingLimit > 0)
    enforce_inner_spacing(rungs, cfg.minInnerSpacing, cfg.innerSpacingLimit);
  if (cfg.shortStitchDistance > 0 && !cfg.shortStitchTable.empty())
    apply_short_stitches(rungs, cfg.shortStitchDistance, cfg.shortStitchTable);
  if (cfg.jaggedEdge && cfg.jaggedEdge->side != JaggedSide::None && cfg.jaggedEdge->range > 0)
    apply_jagged(rungs, *cfg.jaggedEdge);
  if (cfg.handStitch) apply_hand_stitch(rungs, *cfg.handStitch);
  return rungs;
}

// The midline through the rung centres (closed round for a ring), for the runs along the
// column.
struct Midline {
  Polyline pts;
  std::vector<double> cum;
  double len = 0;

  // Needs at least one rung, as the length is read from the last table entry. For a ring the
  // centre of rung 0 is added again at the end, so index i below the rung count still means rung
  // i.
  Midline(const std::vector<Rung>& rungs, bool closed) {
    for (const auto& r : rungs) pts.push_back((r.a + r.b) * 0.5);
    if (closed && !pts.empty()) pts.push_back(pts.front());
    cum = cumulative_lengths(pts);
    len = cum.back();
  }
  // Arc position of rung i's centre.
  double rung_arc(std::size_t i) const { return cum[i]; }
  double arc_of(Point p) const { return nearest_arc(pts, cum, p); }
  // Position as a share of the length, from 0 to 1. A point beyond an open end maps to that end.
  double frac_of(Point p) const { return len > 0 ? arc_of(p) / len : 0.0; }
  Polyline run(double a, double b, double length) const {
    return midline_run(pts, cum, a, b, length);
  }
};

// What the sewing routes share. The rungs, midline, rails and settings are borrowed from the
// caller and must outlive this; the underlay is owned, so it can be turned round in place.
struct ColumnParts {
  const Column& col;
  const std::vector<Rung>& rungs;
  const Midline& mid;
  const SatinConfig& cfg;
  Polyline underlay;
  double travel = 0;        // stitch length of the runs along the column
  std::size_t overlap = 0;  // rungs sewn twice at a seam
};

// An open column with an entry or exit: in at the entry, underlay, the top sewn in two parts
// so that it ends at the exit, out to the exit.
Polyline sew_open_with_ends(ColumnParts& c) {
  const auto& rungs = c.rungs;
  const Midline& mid = c.mid;
  const std::size_t n = rungs.size(), o = c.overlap;
  Point e0 = mid.pts.front(), e1 = mid.pts.back();
  Point entry, exit;
  if (c.cfg.entry) {
    entry = *c.cfg.entry;
    // A missing exit becomes the column end further from the entry, so the top runs away from it;
    // a missing entry is chosen the same way from the exit.
    exit = c.cfg.exit ? *c.cfg.exit
                      : (core::distance(entry, e0) >= core::distance(entry, e1) ? e0 : e1);
  } else {
    exit = *c.cfg.exit;
    entry = core::distance(exit, e0) >= core::distance(exit, e1) ? e0 : e1;
  }
  const double fe = mid.frac_of(entry), fx = mid.frac_of(exit);
  // The exit rung, capped because a fraction of 1 would give n: 50 rungs and a fraction of 0.7
  // give rung 35.
  std::size_t x = std::min<std::size_t>(
      n - 1, static_cast<std::size_t>(std::llround(fx * static_cast<double>(n))));
  std::vector<std::size_t> order;
  std::size_t part2 = 0;
  if (fx >= 0.5) {
    // With n = 50, x = 35 and o = 4 this sews 0 to 38, then 49 back to 35. Both parts meet at the
    // exit, and rungs 35 to 38 are sewn twice to close the seam.
    for (std::size_t i = 0; i < std::min(x + o, n); ++i) order.push_back(i);
    part2 = order.size();
    for (std::size_t i = n; i-- > x;)
      if (x != n - 1) order.push_back(i);
    if (x == n - 1 && (order.empty() || order.back() != x)) order.push_back(x);
  } else {
    // Mirror image for an exit in the first half: x = 10 and o = 4 sew 49 down to 6, then 0 up to
    // 10. The comparison stops the unsigned subtraction from wrapping.
    std::size_t lo = x >= o ? x - o : 0;
    for (std::size_t i = n; i-- > lo;) order.push_back(i);
    part2 = order.size();
    for (std::size_t i = 0; i <= x; ++i) order.push_back(i);
  }
  auto under = [&](Point from, Point to) {
    // from and to lie on the rung ends while the run follows the centre, so both are added
    // explicitly around it.
    Polyline run{from};
    append_distinct(run, mid.run(mid.arc_of(from), mid.arc_of(to), c.travel));
    append_distinct(run, Polyline{to});
    return run;
  };
  Polyline top = sew_top(rungs, order, c.cfg, c.col, part2, under);
  // Entry rung: the rung nearest the entry's position along the column.
  std::size_t ie = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    // Measured along the column and not in a straight line, so an entry beside a bend finds the
    // rung where its midline position lies.
    double d = std::abs(mid.rung_arc(i) - fe * mid.len);
    if (d < best) best = d, ie = i;
  }
  Polyline out = entry_leg(entry, rungs[ie], c.travel);
  double pos = mid.rung_arc(ie);
  Polyline& underlay = c.underlay;
  if (!underlay.empty()) {
    // Turned so that it begins at the end nearer to the entry rung; the next run then starts from
    // wherever the underlay stops.
    if (core::distance(underlay.front(), mid.pts[ie]) >
        core::distance(underlay.back(), mid.pts[ie]))
      std::reverse(underlay.begin(), underlay.end());
    append_distinct(out, mid.run(pos, mid.arc_of(underlay.front()), c.travel));
    append_distinct(out, underlay);
    pos = mid.arc_of(underlay.back());
  }
  if (!top.empty()) {
    append_distinct(out, mid.run(pos, mid.arc_of(top.front()), c.travel));
    append_distinct(out, top);
  }
  // out holds at least the entry point by now, so its last point can be read even without underlay
  // or top.
  append_distinct(out, straight_run(out.back(), exit, c.travel));
  return out;
}

// A ring's underlay sewn from the rail point nearest rung `start`, so that it begins and ends
// where the run along the midline reached the column, appended to `out`.
void append_ring_underlay(const ColumnParts& c, std::size_t start, const Polyline& top,
                          Polyline& out) {
  const Polyline& railA = c.col.A;
  const Polyline& railB = c.col.B;
  const Point at = c.rungs[start].a * 0.5 + c.rungs[start].b * 0.5;
  std::size_t k = 0;
  double bestD = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < railA.size(); ++i) {
    double d = core::distance((railA[i] + railB[i]) * 0.5, at);
    if (d < bestD) bestD = d, k = i;
  }
  // Both rails are rotated by the same k, so the pairs stay together while the ring now begins at
  // the rail points nearest the start rung. The underlay has to be built again, because its passes
  // begin at index 0.
  Polyline ra(railA.begin() + static_cast<long>(k), railA.end());
  ra.insert(ra.end(), railA.begin(), railA.begin() + static_cast<long>(k));
  Polyline rb(railB.begin() + static_cast<long>(k), railB.end());
  rb.insert(rb.end(), railB.begin(), railB.begin() + static_cast<long>(k));
  Polyline underlay = build_underlay(Column{ra, rb, true}, c.cfg);
  // The rail vertex it starts from may lie a whole rail segment away from the start rung:
  // travel there in stitches of the travel length.
  if (!underlay.empty() && !out.empty()) {
    if (core::distance(out.back(), underlay.back()) < core::distance(out.back(), underlay.front()))
      std::reverse(underlay.begin(), underlay.end());
    append_distinct(out, straight_run(out.back(), underlay.front(), c.travel));
  }
  append_pass(out, underlay);
  // Without a top the run has no length and adds nothing.
  append_distinct(out, straight_run(out.back(), top.empty() ? out.back() : top.front(), c.travel));
}

// A closed column with an entry or exit: round the ring the shorter way to the start rung,
// underlay, the top from there round to the exit rung, out to the exit.
Polyline sew_closed_with_ends(const ColumnParts& c) {
  const std::size_t n = c.rungs.size();
  const Midline& mid = c.mid;
  Point entry = c.cfg.entry ? *c.cfg.entry : *c.cfg.exit;
  // A missing entry or exit takes the place of the other, so the thread leaves where it came in.
  Point exit = c.cfg.exit ? *c.cfg.exit : *c.cfg.entry;
  const double fe = mid.frac_of(entry), fx = mid.frac_of(exit);
  const long nn = static_cast<long>(n);
  // The remainder folds a position just before the closing point back onto rung 0: with 60 rungs,
  // 0.995 rounds to 60 and becomes 0.
  long ie = std::lround(fe * static_cast<double>(n)) % nn;
  long ix = std::lround(fx * static_cast<double>(n)) % nn;
  long fwdSteps = ((ix - ie) % nn + nn) % nn;
  // Sews forwards when the exit is at most half a ring ahead of the entry, otherwise backwards.
  int dir = 2 * fwdSteps <= nn ? 1 : -1;
  long oo = static_cast<long>(std::min<std::size_t>(c.overlap, n - 1));
  // Starts the overlap ahead of the exit, against the sewing direction. With 60 rungs, exit rung
  // 20, overlap 4 and forward sewing it starts at 16, goes all the way round and ends at 20 after
  // 65 rungs. Adding nn before the last remainder keeps the index from being negative.
  long start = (((ix - dir * oo) % nn) + nn) % nn;
  std::vector<std::size_t> order;
  for (long k = 0; k <= nn + oo; ++k) {
    long idx = (((start + dir * k) % nn) + nn) % nn;
    order.push_back(static_cast<std::size_t>(idx));
  }
  // Ends on ix: n + o + 1 rungs from the start.
  order.resize(static_cast<std::size_t>(nn + oo + 1));
  Polyline top = sew_top(c.rungs, order, c.cfg, c.col);
  const double ringLen = mid.len;
  Polyline out = straight_run(entry, point_at_arc(mid.pts, mid.cum, fe * mid.len), c.travel);
  double from = fe * mid.len, to = mid.rung_arc(static_cast<std::size_t>(start));
  // Forward distance round the ring: from 90 to 10 on a length of 100 is 20.
  double fwd = std::fmod(to - from + ringLen, ringLen);
  // The run round the ring, the shorter way (forwards on a tie), unrolled over two laps.
  Polyline twice = mid.pts;
  // Starts at 1 because the closing point of the first lap is also the first point of the second.
  for (std::size_t i = 1; i < mid.pts.size(); ++i) twice.push_back(mid.pts[i]);
  auto tcum = cumulative_lengths(twice);
  Polyline ring;
  // On the doubled line neither direction has to cross the join. With length 100, going from 90 to
  // 10 runs from 90 to 110, and going from 10 to 90 runs back from 110 to 90.
  if (fwd <= ringLen - fwd)
    ring = midline_run(twice, tcum, from, from + fwd, c.travel);
  else
    ring = midline_run(twice, tcum, from + ringLen, from + ringLen - (ringLen - fwd), c.travel);
  append_distinct(out, ring);
  // The stored underlay only tells whether there is one to sew; the stitches are built afresh from
  // the start rung.
  if (!c.underlay.empty()) append_ring_underlay(c, static_cast<std::size_t>(start), top, out);
  append_distinct(out, top);
  append_distinct(out, straight_run(out.back(), exit, c.travel));
  return out;
}

// No entry or exit: the underlay, then the top from the end nearer to where the underlay ended.
Polyline sew_plain(const ColumnParts& c, bool closed) {
  const std::size_t n = c.rungs.size();
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i) order.push_back(i);
  // Repeats the first rungs after the last to cover the seam: 60 rungs with overlap 4 end in 0, 1,
  // 2, 3. The limit of n - 1 keeps the overlap below a full second lap.
  if (closed)
    for (std::size_t i = 0; i < std::min(c.overlap, n - 1); ++i) order.push_back(i);
  Polyline top = sew_top(c.rungs, order, c.cfg, c.col);
  Polyline out = c.underlay;
  if (!out.empty() && !top.empty() &&
      core::distance(out.back(), top.back()) < core::distance(out.back(), top.front()))
    std::reverse(top.begin(), top.end());
  append_distinct(out, top);
  return out;
}

// Drops needle points that would make stitches shorter than the minimum.
Polyline drop_short_stitches(const Polyline& out, const SatinConfig& cfg) {
  Polyline result;
  for (Point p : out) {
    if (result.empty()) {
      result.push_back(p);
      continue;
    }
    // Measured from the last point kept, so small steps add up until one is long enough. With a
    // minimum of 5, points at 0, 3, 6 and 7 leave 0 and 6; the final point gets no exception.
    double d = core::distance(result.back(), p);
    if (d <= 1e-9 || (cfg.minStitchLength > 0 && d < cfg.minStitchLength)) continue;
    result.push_back(p);
  }
  return result;
}

}  // namespace

Polyline satin_column_stitches(const Polyline& railA, const Polyline& railB, bool closed,
                               const SatinConfig& cfg) {
  // Rails that cannot be paired, or a spacing that is not positive, give an empty result and no
  // error. The spacing is needed even with automatic spacing, since it also sizes the seam
  // overlap.
  if (railA.size() < 2 || railA.size() != railB.size() || !(cfg.spacing > 0)) return {};
  for (std::size_t i = 0; i < railA.size(); ++i)
    if (!core::is_finite(railA[i]) || !core::is_finite(railB[i])) return {};
  Column col{railA, railB, closed};
  const std::vector<Rung> rungs = prepared_rungs(col, cfg);
  // Built from the adjusted rungs, so runs along the column follow the centre of what is sewn and
  // not of the original rails.
  const Midline mid(rungs, closed);
  ColumnParts parts{col,
                    rungs,
                    mid,
                    cfg,
                    build_underlay(col, cfg),
                    std::max(1.0, cfg.entryExitStitchLength),
                    seam_overlap_rungs(cfg)};
  const bool ends = (cfg.entry || cfg.exit) && !rungs.empty();
  Polyline out = !ends    ? sew_plain(parts, closed)
                 : closed ? sew_closed_with_ends(parts)
                          : sew_open_with_ends(parts);
  // Runs over the joined path, so short stitches where two parts meet are caught as well.
  return drop_short_stitches(out, cfg);
}

}  // namespace fennorbeck::stitch
