/*
 * Turns a polyline into running-stitch needle points, working in tenths of a millimetre, and
 * flattens them to x, y, flag triples in millimetres. The wire entry point picks the direction or
 * start vertex, builds a RunningConfig and hands over to the path generator or a motif. The path
 * generator cuts the line at corners and anchors, then steps along each piece while a stitch
 * counter and random state carry over. Hand stitch, backstitch, repeats and passes then rework the
 * points in that order. Stem stitch and mid-path entry branch off before the cutting.
 */
#include "fennorbeck/stitch/generators/running.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fennorbeck/stitch/generators/motif_table.hpp"
#include "fennorbeck/stitch/random.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {
namespace {

using core::Point;
using core::Polyline;
using namespace detail;
constexpr double kPi = std::numbers::pi;

// Brings an angle into (-pi, pi]. stitch_end passes differences of two atan2 results, so at most
// one turn is added or removed.
double wrap_angle(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a <= -kPi) a += 2 * kPi;
  return a;
}

// The result has at least one entry and each is 0.1 or more, so callers can index it modulo its
// size and divide by its values. Non-finite lengths become 0.1; an empty list becomes a single
// 30.0.
std::vector<double> effective_lengths(const std::vector<double>& lengths) {
  std::vector<double> out;
  for (double l : lengths) out.push_back(std::isfinite(l) ? std::max(l, 0.1) : 0.1);
  if (out.empty()) out.push_back(30.0);
  return out;
}

// Zero is a valid tolerance and is kept; negative or non-finite values fall back to 2.0.
double effective_tolerance(const RunningConfig& c) {
  return std::isfinite(c.tolerance) && c.tolerance >= 0 ? c.tolerance : 2.0;
}

// A vertex is a corner when the direction turns by more than the threshold: the cosine of the
// angle between the two segments falls below the cosine of the threshold. (Squaring the cosine
// would make thresholds above 90 degrees act like their supplement.)
bool is_corner(const Polyline& p, std::size_t i, double cosThreshold) {
  Point a = p[i] - p[i - 1], b = p[i + 1] - p[i];
  double la = core::length(a), lb = core::length(b);
  // A zero-length segment has no direction, so a vertex beside a duplicate point does not count as
  // a corner.
  if (la < 1e-9 || lb < 1e-9) return false;
  // Multiplying the threshold by both lengths avoids a division and an acos call.
  return core::dot(a, b) < cosThreshold * la * lb;
}

// Cuts the line into pieces that share their cut vertex: the last point of one is the first of the
// next. Anchors are vertex indices into pts, and the two end vertices are not tested because they
// bound pieces anyway.
std::vector<Polyline> split_pieces(const Polyline& pts, const RunningConfig& cfg, double tol) {
  if (pts.size() <= 2) return {pts};
  double deg = std::isfinite(cfg.minCornerAngleDeg) ? cfg.minCornerAngleDeg : 45.0;
  double cosT = std::cos(deg * kPi / 180.0);
  std::vector<Polyline> pieces;
  Polyline cur{pts[0]};
  double curLen = 0.0;
  bool afterAnchor = false;
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    cur.push_back(pts[i]);
    curLen += core::distance(pts[i - 1], pts[i]);
    bool anchor = cfg.anchors.count(static_cast<std::uint32_t>(i)) > 0;
    // An anchor cuts unconditionally. A corner cuts once the current piece is at least twice the
    // tolerance long, so small jitter does not force needle points: with tolerance 2, a corner 3
    // units after the last cut is passed over. Right after an anchor cut the length test is
    // waived.
    bool cut = anchor || (is_corner(pts, i, cosT) && (curLen >= 2 * tol || afterAnchor));
    if (cut) {
      pieces.push_back(std::move(cur));
      cur = {pts[i]};
      curLen = 0.0;
      afterAnchor = anchor;
    }
  }
  cur.push_back(pts.back());
  pieces.push_back(std::move(cur));
  return pieces;
}

// A position on a piece together with its arc length from the start of that piece.
struct ArcPoint {
  Point p;
  double arc;
};

// First point along the piece, from arc `s` (point `cur`, on segment `seg`), that lies `radius`
// from `cur`; the piece end when the line never gets that far.
ArcPoint circle_exit(const Polyline& pc, const std::vector<double>& cum, std::size_t seg, Point cur,
                     double s, double radius) {
  // On the starting segment the search begins at cur itself, not at the segment's first vertex, so
  // line already sewn is not considered again.
  for (std::size_t j = seg; j + 1 < pc.size(); ++j) {
    Point q0 = j == seg ? cur : pc[j];
    Point q1 = pc[j + 1];
    double arc0 = j == seg ? s : cum[j];
    if (core::distance(q1, cur) > radius) {
      Point d = q1 - q0, f = q0 - cur;
      // Solves |f + t*d| = radius for t. q0 is inside the circle and q1 outside, so the larger
      // root is the exit. From (0,0) towards (10,0) with radius 4: a = 100, b = 0, c = -16, giving
      // t = 80 / 200 = 0.4 and the point (4,0).
      double a = core::dot(d, d), b = 2 * core::dot(f, d), c = core::dot(f, f) - radius * radius;
      double disc = std::max(0.0, b * b - 4 * a * c);
      double t = a > 0 ? std::clamp((-b + std::sqrt(disc)) / (2 * a), 0.0, 1.0) : 0.0;
      return {q0 + d * t, arc0 + t * (cum[j + 1] - arc0)};
    }
  }
  return {pc.back(), cum.back()};
}

// Where the stitch starting at `cur` ends: where the line leaves the circle of radius `r`, or
// leaves the cone of directions that pass within the tolerance of every vertex met so far.
ArcPoint stitch_end(const Polyline& pc, const std::vector<double>& cum, std::size_t seg, Point cur,
                    double s, double r, double tol) {
  bool hasCone = false;
  // The cone is held as offsets lo and hi from the direction ref, which is fixed by the first
  // vertex farther than the tolerance. Relative angles keep the comparisons clear of the jump at
  // pi.
  double ref = 0, lo = 0, hi = 0;
  const double slack = 1e-12;
  auto rel_angle = [&](Point p) { return wrap_angle(std::atan2(p.y - cur.y, p.x - cur.x) - ref); };
  auto inside = [&](Point p) {
    double a = rel_angle(p);
    return a >= lo - slack && a <= hi + slack;
  };
  for (std::size_t j = seg; j + 1 < pc.size(); ++j) {
    Point q0 = j == seg ? cur : pc[j];
    Point q1 = pc[j + 1];
    double arc0 = j == seg ? s : cum[j];
    double segLen = cum[j + 1] - arc0;
    Point d = q1 - q0;
    double tCircle = std::numeric_limits<double>::infinity();
    // The circle can only be left on this segment if its far end lies outside; otherwise tCircle
    // stays infinite and the walk goes on.
    if (core::distance(q1, cur) > r) {
      Point f = q0 - cur;
      double a = core::dot(d, d), b = 2 * core::dot(f, d), c = core::dot(f, f) - r * r;
      double disc = std::max(0.0, b * b - 4 * a * c);
      tCircle = a > 0 ? std::clamp((-b + std::sqrt(disc)) / (2 * a), 0.0, 1.0) : 0.0;
    }
    double tCone = std::numeric_limits<double>::infinity();
    if (hasCone && !inside(q1)) {
      // The segment crosses a boundary ray of the cone; find the first crossing.
      for (double bound : {lo, hi}) {
        double ang = ref + bound;
        Point u{std::cos(ang), std::sin(ang)};
        double den = core::cross(u, d);
        // A segment parallel to the boundary ray has no single crossing.
        if (std::abs(den) < 1e-15) continue;
        Point w = q0 - cur;
        double t = core::cross(w, u) / den;
        double lambda = core::cross(w, d) / den;
        // t must lie on the segment, and lambda must be positive so that the crossing is on the
        // ray ahead of cur and not on its extension behind.
        if (t >= 0 && t <= 1 && lambda > 0) tCone = std::min(tCone, t);
      }
      if (!std::isfinite(tCone)) tCone = 0.0;  // numerically on the boundary: stop here
    }
    if (std::isfinite(tCircle) || std::isfinite(tCone)) {
      // Whichever limit is met first ends the stitch.
      double t = std::min(tCircle, tCone);
      return {q0 + d * t, arc0 + t * segLen};
    }
    double dq = core::distance(q1, cur);
    // A vertex within the tolerance of cur is close enough to any stitch starting there, so it
    // does not narrow the cone.
    if (dq > tol) {
      double a = std::atan2(q1.y - cur.y, q1.x - cur.x);
      // A ray turned by delta from the vertex direction passes exactly tol away from the vertex.
      // With tol 2 and a vertex 4 away, delta is asin(0.5), or 30 degrees either side.
      double delta = std::asin(std::min(1.0, tol / dq));
      if (!hasCone) {
        ref = a, lo = -delta, hi = delta, hasCone = true;
      } else {
        double rel = wrap_angle(a - ref);
        // Intersecting the old cone with the new vertex's cone keeps all earlier vertices within
        // tolerance too.
        double nlo = std::max(lo, rel - delta), nhi = std::min(hi, rel + delta);
        if (nlo > nhi + slack) return {q0, arc0};
        lo = nlo, hi = nhi;
      }
    }
  }
  return {pc.back(), cum.back()};
}

// Appends the needle points after the piece's first point, which the caller has already put in
// out. The step is worked out afresh from the remaining length before every stitch, because a
// chord may cover more arc than its own length or be cut short by the tolerance.
void stitch_piece_regular(const Polyline& pc, const RunningConfig& cfg,
                          const std::vector<double>& lengths, double tol, std::size_t& counter,
                          Polyline& out) {
  auto cum = cumulative_lengths(pc);
  const double total = cum.back();
  double s = 0.0;
  std::size_t seg = 0;
  Point cur = pc.front();
  const std::size_t count = lengths.size();
  while (true) {
    double R = total - s;
    if (!(R > 1e-6)) break;
    double step;
    double L = lengths[counter % count];
    if (!cfg.cycle) {
      // Splits what is left into equal steps no longer than L, so no stub remains at the end. With
      // 100 left and L = 30, ceil(3.33) = 4 steps of 25.
      step = R / std::max(1.0, std::ceil(R / L));
    } else {
      // Sum of the lengths from index i until it reaches R (at most 1,000,000 terms); whole
      // cycles are added at once so long lines with short cycles stay linear.
      const double target = R - 1e-9;
      const std::size_t maxTerms = 1'000'000;
      double cycle = 0.0;
      for (double l : lengths) cycle += l;
      std::size_t full = static_cast<std::size_t>(std::min(
          std::floor(std::max(0.0, target) / cycle), static_cast<double>(maxTerms / count)));
      double S = static_cast<double>(full) * cycle;
      for (std::size_t k = full * count; k < maxTerms && S < target; ++k)
        S += lengths[(counter + k) % count];
      // Scales the cycle so that it ends on the piece end. For lengths 20 and 10 with 100 left,
      // three cycles give 90, one more 20 gives S = 110, and this step is 20 * 100 / 110, about
      // 18.2.
      step = S > 0 ? L * R / S : R;
    }
    // The extra 1e-6 keeps the piece end inside the circle when the last step equals the remaining
    // length up to rounding.
    ArcPoint e = stitch_end(pc, cum, seg, cur, s, step + 1e-6, tol);
    // The line may come back to cur, or the cone may close at once. Moving on by arc length
    // instead avoids a zero-length stitch.
    if (core::distance(e.p, cur) <= 1e-9) {
      double a = std::min(total, s + step);
      e = {point_at_arc(pc, cum, a), a};
    }
    if (cfg.minStitchLength > 0) {
      // The minimum is capped by the planned step and takes priority over the tolerance. If two
      // such stitches no longer fit, the rest becomes one: with bound 5 and 8 left, 10 > 8, so the
      // stitch goes to the end.
      double bound = std::min(cfg.minStitchLength, step);
      if (core::distance(e.p, cur) < bound - 1e-9) {
        if (2 * bound > R)
          e = {pc.back(), total};
        else
          e = circle_exit(pc, cum, seg, cur, s, bound);
      }
    }
    if (e.arc <= s) {
      // No progress along the line (numerical corner case): take the plain arc step.
      double a = std::min(total, s + std::max(step, 1e-6));
      e = {point_at_arc(pc, cum, a), a};
    }
    out.push_back(e.p);
    check_output_size(out.size());
    cur = e.p;
    s = e.arc;
    // Called for the segment index it writes to seg; the returned point is not needed.
    point_at_arc(pc, cum, s, &seg);
    // When the stitch ended on a vertex, the next search has to start on the following segment,
    // not on an empty remainder.
    if (seg + 1 < pc.size() && s >= cum[seg + 1]) ++seg;
    ++counter;
  }
  // The cut vertex must itself be a needle point, since the next piece starts there without adding
  // it.
  if (core::distance(out.back(), pc.back()) > 1e-6) out.push_back(pc.back());
}

// `advanced` carries from piece to piece: a step cut short at a corner makes the next piece's
// first step longer, so the lengths still average out along the line.
void stitch_piece_random(const Polyline& pc, const RunningConfig& cfg,
                         const std::vector<double>& lengths, XorShift64& rng, std::size_t& counter,
                         double& advanced, Polyline& out) {
  auto cum = cumulative_lengths(pc);
  const double total = cum.back();
  const double sigma = std::isfinite(cfg.randomSigma) ? cfg.randomSigma : 0.3;
  double d = 0.0;
  while (true) {
    double L = lengths[counter % lengths.size()];
    // Stops once half a nominal length or less is left; the line after the loop then closes the
    // gap with one stitch to the end.
    if (!(d + L / 2 < total)) break;
    double lower = std::max((1 - sigma) * L, 0.1 * L), upper = (1 + sigma) * L;
    // With L = 30 and sigma 0.3 the range is 21 to 39. If the last step was only half completed,
    // advanced is 0.5 and the lower bound rises to 21 + 0.5 * 18 = 30.
    lower += (1 - advanced) * (upper - lower);
    // Keeps the range from inverting, for instance when sigma is negative.
    upper = std::max(upper, lower + 1e-9);
    double step = lower + rng.next_f64() * (upper - lower);
    double target = d + step;
    if (target >= total) {
      // The fraction of the drawn step that fitted: 18 left out of a step of 36 gives 0.5.
      advanced = (total - d) / step;
      out.push_back(pc.back());
    } else {
      advanced = 1.0;
      out.push_back(point_at_arc(pc, cum, target));
    }
    check_output_size(out.size());
    d = target;
    ++counter;
  }
  if (core::distance(out.back(), pc.back()) > 1e-9) out.push_back(pc.back());
}

// Shifts the inner points in place and returns one repeat count per stitch. Offsets are measured
// on a copy, so moving one point does not affect the next, and the two end points stay put.
std::vector<std::uint8_t> apply_hand_stitch(Polyline& pts, const HandStitchStyle& h) {
  XorShift64 rng(h.seed);
  const Polyline orig = pts;
  const double lenF = 0.45 * std::min<int>(h.length, 5) / 5.0;
  const double angF = 0.3 * std::min<int>(h.angle, 5) / 5.0;
  for (std::size_t k = 1; k + 1 < orig.size(); ++k) {
    // Both numbers are drawn before the skip below, so a degenerate point does not change the
    // random values later points receive.
    double u1 = rng.next_f64(), u2 = rng.next_f64();
    double m = std::min(core::distance(orig[k - 1], orig[k]), core::distance(orig[k], orig[k + 1]));
    Point dir = orig[k + 1] - orig[k - 1];
    double dl = core::length(dir);
    if (m < 1e-9 || dl < 1e-9) continue;
    Point ud = dir / dl, n{-ud.y, ud.x};
    // Shifts scale with the shorter neighbouring stitch m. With m = 30, length 5 and u1 = 0.75 the
    // point moves 30 * 0.45 * 0.5 = 6.75 along the line.
    pts[k] = orig[k] + ud * (m * lenF * (2 * u1 - 1)) + n * (m * angF * (2 * u2 - 1));
  }
  std::vector<std::uint8_t> counts;
  // Each repeat in apply_repeats adds two threads, back and forth, so a count of 3 becomes 1
  // repeat and a count of 1 becomes none.
  const int base = std::max<int>(1, h.count) / 2;
  const double w = std::min<int>(h.random, 5) / 5.0;
  for (std::size_t k = 1; k < pts.size(); ++k) {
    double r = rng.next_f64();
    int c = base;
    // At the full random setting w is 1: draws below 0.4 add a repeat, those from 0.4 up to 0.6
    // remove one, and the rest keep the base.
    if (r < 0.4 * w)
      c = std::min(base + 1, 255);
    else if (r < 0.6 * w)
      c = std::max(base - 1, 0);
    counts.push_back(static_cast<std::uint8_t>(c));
  }
  return counts;
}

Polyline apply_backstitch(const Polyline& pts, const BackstitchStyle& b) {
  // Setting the lowest bit makes the number odd, so the last stroke runs forward and ends at the
  // far end of the stitch: 2 becomes 3.
  const int strokes = std::max<int>(1, b.strokes) | 1;
  const double thick = std::isfinite(b.thickness) ? std::max(0.0, b.thickness) : 0.0;
  const double overlap = std::isfinite(b.overlap) ? std::clamp(b.overlap, 0.0, 0.9) : 0.0;
  Polyline out;
  for (std::size_t k = 1; k < pts.size(); ++k) {
    Point a = pts[k - 1], e = pts[k];
    Point d = e - a;
    double len = core::length(d);
    if (len < 1e-9) continue;
    Point start = a;
    // Starts the strokes part way back along the previous stitch. For points at 0, 10 and 20 with
    // overlap 0.5, the second stitch starts at 5.
    if (k >= 2) start = a + (pts[k - 2] - a) * overlap;
    Point n{-d.y / len, d.x / len};
    for (int j = 0; j < strokes; ++j) {
      // Spreads the strokes evenly across the thickness: three strokes with thickness 6 lie at -3,
      // 0 and 3.
      double off = strokes < 2 ? 0.0 : thick * (static_cast<double>(j) / (strokes - 1) - 0.5);
      Point p0 = start + n * off, p1 = e + n * off;
      if (j % 2 == 0) {
        push_distinct(out, p0);
        push_distinct(out, p1);
      } else {
        push_distinct(out, p1);
        push_distinct(out, p0);
      }
    }
    check_output_size(out.size());
  }
  // When all stitches have zero length, one point is kept so that apply_repeats can still read a
  // first point.
  if (out.empty() && !pts.empty()) out.push_back(pts.front());
  return out;
}

// Each table entry is a number of extra round trips, and the table repeats when there are more
// stitches than entries. A value of 1 turns A B into A B A B. Both pts and table must be
// non-empty.
Polyline apply_repeats(const Polyline& pts, const std::vector<std::uint8_t>& table) {
  Polyline out{pts.front()};
  for (std::size_t k = 1; k < pts.size(); ++k) {
    out.push_back(pts[k]);
    std::uint8_t c = table[(k - 1) % table.size()];
    for (int r = 0; r < c; ++r) {
      out.push_back(pts[k - 1]);
      out.push_back(pts[k]);
    }
    check_output_size(out.size());
  }
  return out;
}

// Even passes run backwards and odd ones forwards, each leaving out the point where the needle
// already is. Three passes over A B C give A B C B A B C. Zero passes count as one.
Polyline apply_passes(const Polyline& pts, std::uint32_t passes) {
  passes = std::clamp<std::uint32_t>(passes, 1, 100);
  check_output_size(pts.size() * passes);
  Polyline out = pts;
  for (std::uint32_t p = 2; p <= passes && pts.size() >= 2; ++p) {
    if (p % 2 == 0)
      out.insert(out.end(), pts.rbegin() + 1, pts.rend());
    else
      out.insert(out.end(), pts.begin() + 1, pts.end());
  }
  return out;
}

Polyline stem_stitch(const Polyline& pts, const StemStitchStyle& st) {
  auto cum = cumulative_lengths(pts);
  const double len = cum.back();
  if (len <= 1e-9) return {pts.back()};
  const double h = (std::isfinite(st.thickness) ? st.thickness : 0.0) / 2;
  const double s = std::isfinite(st.spacing) ? std::max(st.spacing, 0.1) : 0.1;
  const double o = std::isfinite(st.overlap) ? std::clamp(st.overlap, 0.0, 0.9) : 0.0;
  // Strokes start every s but reach farther, so neighbours overlap by the fraction o: spacing 10
  // with overlap 0.5 gives strokes spanning 20.
  const double span = s / (1 - o);
  const int strokes = std::max<int>(1, st.strokes) | 1;
  // Checked against an estimate before any points are built.
  check_output_size(static_cast<std::size_t>(len / s) * (strokes + 1));
  Polyline out{pts.front()};
  auto normal_at = [&](double d) {
    Point u = direction_at_arc(pts, cum, d);
    return Point{-u.y, u.x};
  };
  for (std::size_t k = 0;; ++k) {
    // Multiplying by k, not adding s each round, keeps rounding errors from piling up along the
    // line.
    double d = s * static_cast<double>(k);
    if (!(d < len - 1e-9)) break;
    double db = std::min(d + span, len);
    Point A = point_at_arc(pts, cum, d) - normal_at(d) * h;
    Point B = point_at_arc(pts, cum, db) + normal_at(std::min(db, len - 1e-9)) * h;
    // One point more than strokes gives an odd number of stitches between A and B, so the bundle
    // ends at B on the far side, ready for the next A.
    for (int j = 0; j <= strokes; ++j) out.push_back(j % 2 == 0 ? A : B);
  }
  out.push_back(pts.back());
  return out;
}

// Sews from an entry point to an exit point so that the whole line is covered even when both lie
// part way along it. Requires at least one of the two to be set.
Polyline mid_path_entry(const Polyline& pts, const RunningConfig& cfg) {
  auto cum = cumulative_lengths(pts);
  const double len = cum.back();
  const double L = effective_lengths(cfg.lengths).front();
  RunningConfig inner = cfg;
  // Without these resets generate_running_path would come straight back here and recurse without
  // end.
  inner.entry.reset();
  inner.exit.reset();
  auto frac_of = [&](Point p) { return len > 0 ? nearest_arc(pts, cum, p) / len : 0.0; };
  Point entry, exit;
  if (cfg.entry) {
    entry = *cfg.entry;
    // A missing exit becomes the line end farther from the entry by arc length; a missing entry is
    // chosen the same way below.
    exit = cfg.exit ? *cfg.exit : (frac_of(entry) <= 0.5 ? pts.back() : pts.front());
  } else {
    exit = *cfg.exit;
    entry = frac_of(exit) <= 0.5 ? pts.back() : pts.front();
  }
  const double fe = frac_of(entry), fx = frac_of(exit);
  Polyline out = straight_run(entry, point_at_arc(pts, cum, fe * len), L);
  auto run = [&](double fa, double fb) {
    if (std::abs(fa - fb) * len <= 1e-9) return;
    std::set<std::uint32_t> sub;
    // The anchors are carried over to the cut-out part through sub, because their indices into pts
    // do not fit it.
    Polyline part = sub_polyline(pts, cum, fa * len, fb * len, &cfg.anchors, &sub);
    RunningConfig c = inner;
    c.anchors = std::move(sub);
    append_distinct(out, generate_running_path(part, c));
  };
  // Goes first to the end lying away from the exit, then across to the exit. With entry at 0.3 and
  // exit at 0.6 the route is 0.3, 0, 0.6, 1, 0.6.
  const double e = fx >= fe ? 0.0 : 1.0, e2 = 1.0 - e;
  run(fe, e);
  run(e, fx);
  // Skips the trip to the other end when it is at most half a stitch away. With len 300 and L 30
  // the limit is 0.05, so a tail of 12 units (0.04) is left out.
  if (std::abs(fx - e2) > std::min(0.49, std::max(1e-9, len > 0 ? L / (2 * len) : 1e-9))) {
    run(fx, e2);
    run(e2, fx);
  }
  append_distinct(out, straight_run(point_at_arc(pts, cum, fx * len), exit, L));
  return out;
}

}  // namespace

std::optional<Point> point_at_distance(const Polyline& points, double d) {
  if (points.empty()) return std::nullopt;
  return point_at_arc(points, cumulative_lengths(points), d);
}

// Appends triples of x, y and a flag that is 0 for the first point and 1 for the rest. Existing
// contents of out are kept.
void append_path_vertices(const Polyline& points, double to_mm, std::vector<double>& out) {
  out.reserve(out.size() + points.size() * 3);
  for (std::size_t i = 0; i < points.size(); ++i)
    out.insert(out.end(), {points[i].x * to_mm, points[i].y * to_mm, i == 0 ? 0.0 : 1.0});
}

// Unlike append_path_vertices, this gives the first point twice, with flag 0 and then with flag 1,
// so n points become n + 1 triples.
std::vector<double> run_points_to_vertices(const Polyline& points) {
  std::vector<double> v;
  if (points.empty()) return v;
  v.reserve(points.size() * 3 + 3);
  v.insert(v.end(), {tenths_to_mm(points[0].x), tenths_to_mm(points[0].y), 0.0});
  for (Point p : points) v.insert(v.end(), {tenths_to_mm(p.x), tenths_to_mm(p.y), 1.0});
  return v;
}

Polyline generate_running_path(const Polyline& input, const RunningConfig& cfg) {
  Polyline pts;
  for (Point p : input)
    if (core::is_finite(p)) pts.push_back(p);
  if (pts.size() < 2) return pts;
  if (cfg.entry || cfg.exit) return mid_path_entry(pts, cfg);
  // Stem stitch replaces the running stitches and their styling; of the later steps just the
  // passes still apply.
  if (cfg.stemstitch) return apply_passes(stem_stitch(pts, *cfg.stemstitch), cfg.passes);

  const auto lengths = effective_lengths(cfg.lengths);
  const double tol = effective_tolerance(cfg);
  Polyline out{pts.front()};
  // The counter, generator and advanced value live outside the loop so that length cycles and
  // random steps continue across corners.
  std::size_t counter = 0;
  XorShift64 rng(cfg.randomSeed);
  double advanced = 1.0;
  for (const Polyline& pc : split_pieces(pts, cfg, tol)) {
    if (pc.size() < 2) continue;
    if (cfg.randomize)
      stitch_piece_random(pc, cfg, lengths, rng, counter, advanced, out);
    else
      stitch_piece_regular(pc, cfg, lengths, tol, counter, out);
  }

  std::vector<std::uint8_t> handCounts;
  // Runs before backstitch so that the strokes are built on the shifted points.
  if (cfg.handStitch) handCounts = apply_hand_stitch(out, *cfg.handStitch);
  if (cfg.backstitch) out = apply_backstitch(out, *cfg.backstitch);
  bool handRepeats =
      std::any_of(handCounts.begin(), handCounts.end(), [](auto c) { return c > 0; });
  // Hand-stitch counts take the place of the configured repeats when at least one is above zero;
  // if all are zero, the configured repeats apply.
  if (handRepeats)
    out = apply_repeats(out, handCounts);
  else if (!cfg.repeats.empty())
    out = apply_repeats(out, cfg.repeats);
  return apply_passes(out, cfg.passes);
}

HandStitchStyle hand_stitch_from_wire(const WireHandStitch& w) {
  HandStitchStyle h;
  h.length = static_cast<std::uint8_t>(std::min<std::uint32_t>(w.length, 5));
  h.angle = static_cast<std::uint8_t>(std::min<std::uint32_t>(w.angle, 5));
  h.random = static_cast<std::uint8_t>(std::min<std::uint32_t>(w.random, 5));
  h.count = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(w.count, 1, 255));
  if (std::isfinite(w.seed) && w.seed >= 0) {
    double r = std::round(w.seed);
    // Converting a double beyond the 64-bit range is undefined, so such seeds are set to the
    // largest value. A negative or non-finite seed leaves the default.
    h.seed = r >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(r);
  }
  return h;
}

RunningConfig running_config_from_wire(const WireRunningConfig& w) {
  RunningConfig c;
  c.lengths = {mm_to_tenths(w.stitchLengthMm)};
  // A value of 2 gives one extra round trip, so three threads per stitch.
  if (w.beanRepeats >= 2)
    c.repeats = {static_cast<std::uint8_t>(std::min<std::uint32_t>(w.beanRepeats - 1, 255))};
  if (w.passes) c.passes = *w.passes;
  if (w.toleranceMm)
    c.tolerance = std::isfinite(*w.toleranceMm) ? mm_to_tenths(*w.toleranceMm) : 2.0;
  if (w.minCornerAngleDeg && std::isfinite(*w.minCornerAngleDeg))
    c.minCornerAngleDeg = *w.minCornerAngleDeg;
  c.randomize = w.randomize.value_or(false);
  if (c.randomize) {
    if (w.randomSeed) c.randomSeed = *w.randomSeed;
    if (w.randomSigma && std::isfinite(*w.randomSigma)) c.randomSigma = *w.randomSigma;
  }
  if (w.minStitchLengthMm && std::isfinite(*w.minStitchLengthMm) && *w.minStitchLengthMm >= 0)
    c.minStitchLength = mm_to_tenths(*w.minStitchLengthMm);
  if (w.anchorVertices) c.anchors.insert(w.anchorVertices->begin(), w.anchorVertices->end());

  // A valid sculpture setting starts from a fresh config and copies over selected fields. The bean
  // repeats and minimum stitch length set above are therefore dropped, while the styles below are
  // still added.
  if (w.sculpture && std::isfinite(w.sculpture->aMm) && std::isfinite(w.sculpture->bMm) &&
      w.sculpture->aMm > 0 && w.sculpture->bMm > 0) {
    RunningConfig s;
    auto cnt = [](std::uint32_t n) { return n == 0 ? 1u : std::min<std::uint32_t>(n, 255); };
    s.lengths = {mm_to_tenths(w.sculpture->aMm), mm_to_tenths(w.sculpture->bMm)};
    // Counts are turned into extra round trips: 0 and 1 both give none, 3 gives two. Each entry
    // pairs with the length at the same index.
    s.repeats = {static_cast<std::uint8_t>(cnt(w.sculpture->aCount) - 1),
                 static_cast<std::uint8_t>(cnt(w.sculpture->bCount) - 1)};
    s.cycle = true;
    s.tolerance = c.tolerance;
    s.randomize = c.randomize;
    s.randomSeed = c.randomSeed;
    s.randomSigma = c.randomSigma;
    s.minCornerAngleDeg = c.minCornerAngleDeg;
    s.anchors = c.anchors;
    s.passes = c.passes;
    c = std::move(s);
  }
  if (w.backstitch) {
    BackstitchStyle b;
    double t = mm_to_tenths(w.backstitch->thicknessMm);
    b.thickness = std::isfinite(t) && t > 0 ? t : 0.0;
    b.overlap =
        std::isfinite(w.backstitch->overlap) ? std::clamp(w.backstitch->overlap, 0.0, 0.9) : 0.0;
    b.strokes = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(w.backstitch->strokes, 1, 255));
    c.backstitch = b;
  }
  // An unusable spacing or thickness leaves stem stitch off, so the line is sewn as an ordinary
  // run.
  if (w.stemstitch && std::isfinite(w.stemstitch->spacingMm) && w.stemstitch->spacingMm > 0 &&
      std::isfinite(w.stemstitch->thicknessMm)) {
    StemStitchStyle st;
    st.thickness = mm_to_tenths(w.stemstitch->thicknessMm);
    st.spacing = mm_to_tenths(w.stemstitch->spacingMm);
    st.overlap =
        std::isfinite(w.stemstitch->overlap) ? std::clamp(w.stemstitch->overlap, 0.0, 0.9) : 0.0;
    st.strokes =
        static_cast<std::uint8_t>(std::clamp<std::uint32_t>(w.stemstitch->strokes, 1, 255));
    c.stemstitch = st;
  }
  if (w.handStitch) c.handStitch = hand_stitch_from_wire(*w.handStitch);
  if (c.lengths.size() > 1) c.cycle = true;
  return c;
}

// Defined in running_motif.cpp.
Polyline motif_run_path(const Polyline& line, bool closedLine, bool reversed,
                        const WireMotifRun& wire, const RunningConfig& cfg,
                        const PatternMotif& motif);

// Takes flat x, y pairs in millimetres; fewer than two points give an empty result. The wire entry
// and exit points serve here to choose the start vertex or direction, since
// running_config_from_wire copies neither into the config.
std::vector<double> generate_running_stitch(std::span<const double> flat,
                                            const WireRunningConfig& wire) {
  try {
    if (flat.size() % 2 != 0) throw GeneratorError("points must have even length (x, y pairs)");
    const std::size_t n = flat.size() / 2;
    if (n < 2) return {};
    Polyline pts(n);
    for (std::size_t i = 0; i < n; ++i) pts[i] = {flat[2 * i], flat[2 * i + 1]};
    for (Point p : pts)
      if (!core::is_finite(p)) throw GeneratorError("points must be finite numbers");

    std::vector<std::uint32_t> anchors;
    if (wire.anchorVertices) anchors = *wire.anchorVertices;
    const bool closed = n >= 3 && pts.back() == pts.front();
    bool reversed = false;
    if (closed && wire.entryPoint) {
      // The closing point duplicates the first, so the ring is rotated over m = n - 1 vertices and
      // closed again afterwards. The nearest vertex to the entry becomes the start, the earliest
      // one on a tie.
      const std::size_t m = n - 1;
      std::size_t k = 0;
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i < m; ++i) {
        double d = core::distance(pts[i], *wire.entryPoint);
        if (d < best) best = d, k = i;
      }
      Polyline rot;
      for (std::size_t i = 0; i < m; ++i) rot.push_back(pts[(k + i) % m]);
      rot.push_back(rot.front());
      pts = std::move(rot);
      for (auto& a : anchors)
        if (a < m) a = static_cast<std::uint32_t>((a + m - k) % m);
    } else if (!closed) {
      if (wire.entryPoint) {
        double df = core::distance(pts.front(), *wire.entryPoint);
        double dl = core::distance(pts.back(), *wire.entryPoint);
        reversed = dl < df;
        // The exit decides when the entry is equally far from both ends: the line is turned round
        // if the exit is nearer its front.
        if (dl == df && wire.exitPoint)
          reversed = core::distance(pts.front(), *wire.exitPoint) <
                     core::distance(pts.back(), *wire.exitPoint);
      } else if (wire.exitPoint) {
        reversed = core::distance(pts.front(), *wire.exitPoint) <
                   core::distance(pts.back(), *wire.exitPoint);
      }
      if (reversed) {
        std::reverse(pts.begin(), pts.end());
        // With n = 5, anchor 1 becomes 3. An index out of range becomes 0, an end vertex that
        // split_pieces does not test.
        for (auto& a : anchors) a = a < n ? static_cast<std::uint32_t>(n - 1 - a) : 0;
      }
    }

    WireRunningConfig w2 = wire;
    w2.anchorVertices = anchors;
    RunningConfig cfg = running_config_from_wire(w2);

    std::optional<PatternMotif> motif;
    if (wire.motif) motif = tatami_pattern_motifs(wire.motif->name);
    Polyline out;
    if (motif) {
      // The motif path receives its points still in millimetres; the plain path converts them to
      // tenths first.
      out = motif_run_path(pts, closed, reversed, *wire.motif, cfg, *motif);
    } else {
      for (auto& p : pts) p = mm_to_tenths(p);
      out = generate_running_path(pts, cfg);
    }
    return run_points_to_vertices(out);
  } catch (const GeneratorError& e) {
    throw GeneratorError(std::string("InvalidInput: ") + e.what());
  }
}

}  // namespace fennorbeck::stitch
