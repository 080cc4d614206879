/*
 * Repeats a motif along a column between two rails and joins the repeats with running stitches on
 * the midline. motif_column_stitches checks the input, then build_frame turns the rails into
 * midpoints and half rungs indexed by arc length. place_motifs chooses where the repeats go on
 * that arc, and sew_motifs bends the unit-size motif through the frame at those places.
 * column_sizing has to run before placement, which divides by the motif height it checks. Lengths
 * are in tenths of a millimetre once the wire config has been converted.
 */
#include "fennorbeck/stitch/generators/motif_column.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fennorbeck/stitch/generators/motif_table.hpp"
#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Polyline;
using namespace detail;

namespace {

// layout throws when it places motif 10,001, which stops a tiny pitch on a long column from
// running away.
constexpr std::size_t kMaxColumnMotifs = 10'000;

// h points from the midpoint to rail B, so m - h lies on rail A and m + h on rail B.
struct Sample {
  Point m, h;
  double arc;
};

// The column as samples of midline point and half rung along the midline's arc length.
struct Frame {
  // Arcs start at 0 and rise by more than 1e-9 from sample to sample. at() reads the first and
  // last entries, so it needs a non-empty frame; build_frame's first push guarantees one.
  std::vector<Sample> s;
  double length() const { return s.empty() ? 0.0 : s.back().arc; }

  std::pair<Point, Point> at(double u) const {
    if (u <= s.front().arc) return {s.front().m, s.front().h};
    if (u >= s.back().arc) return {s.back().m, s.back().h};
    // The two returns above leave u strictly between the end arcs, so both the found sample and
    // the one before it exist.
    auto it = std::upper_bound(s.begin(), s.end(), u,
                               [](double v, const Sample& x) { return v < x.arc; });
    const Sample& b = *it;
    const Sample& a = *(it - 1);
    double t = b.arc > a.arc ? (u - a.arc) / (b.arc - a.arc) : 0.0;
    return {a.m + (b.m - a.m) * t, a.h + (b.h - a.h) * t};
  }
  // Maps v = 0 to rail A, 0.5 to the midline and 1 to rail B. For a rung from (0, 0) to (0, 40), v
  // = 0.25 gives 20 + 20 * (-0.5) = 10.
  Point point(double u, double v) const {
    auto [m, h] = at(u);
    return m + h * (2 * v - 1);
  }
  double width(double u) const { return 2 * core::length(at(u).second); }
};

// Both rails must have the same count, at least one point, as they are paired by index; the caller
// checks this. A closed column gets one more gap, from the last rung back to the first.
Frame build_frame(const Polyline& A, const Polyline& B, bool closed) {
  Frame f;
  const std::size_t n = A.size();
  auto push = [&](Point a, Point b) {
    Point m = (a + b) * 0.5, h = (b - a) * 0.5;
    double arc = f.s.empty() ? 0.0 : f.s.back().arc + core::distance(f.s.back().m, m);
    // A rung that does not move the midline is dropped, so where rungs turn about a fixed midpoint
    // the first one stands.
    if (!f.s.empty() && arc - f.s.back().arc <= 1e-9) return;
    f.s.push_back({m, h, arc});
  };
  push(A[0], B[0]);
  const std::size_t gaps = closed ? n : n - 1;
  for (std::size_t k = 0; k < gaps; ++k) {
    std::size_t j = (k + 1) % n;
    double md = core::distance((A[k] + B[k]) * 0.5, (A[j] + B[j]) * 0.5);
    // Rungs are interpolated so that the midline moves at most 5 units per step: a gap of 12 gives
    // 3 steps of 4.
    double stepsD = std::max(1.0, std::ceil(md / 5.0));
    // The size is checked before the samples are made, and the cap keeps the conversion to an
    // integer in range.
    check_output_size(f.s.size() + static_cast<std::size_t>(std::min(stepsD, 1e12)));
    std::size_t steps = static_cast<std::size_t>(stepsD);
    for (std::size_t q = 1; q <= steps; ++q) {
      double t = static_cast<double>(q) / static_cast<double>(steps);
      push(A[k] + (A[j] - A[k]) * t, B[k] + (B[j] - B[k]) * t);
    }
  }
  return f;
}

struct Placed {
  double s, L;
};

}  // namespace

// Absent fields keep the defaults of MotifColumnConfig. Sizing is proportional unless the wire
// says exactly "fixed". fit stays optional so that place_motifs can tell unset from false.
MotifColumnConfig motif_column_config_from_wire(const WireMotifColumn& w) {
  MotifColumnConfig c;
  if (w.name) c.name = *w.name;
  c.fixedSizing = w.sizing.value_or("") == "fixed";
  if (w.sizeXPct) c.sizeFactor = *w.sizeXPct;
  if (w.spacingPct) c.spacingFactor = *w.spacingPct;
  if (w.sizeXMm) c.length = mm_to_tenths(*w.sizeXMm);
  if (w.spacingMm) c.gap = mm_to_tenths(*w.spacingMm);
  c.mirror = w.mirror.value_or(false);
  c.fit = w.fit;
  if (w.runStitchLengthMm) c.runStitchLength = mm_to_tenths(*w.runStitchLengthMm);
  return c;
}

namespace {

// A motif's length and gap along the column: fixed, or proportional to the column's width.
struct ColumnSizing {
  double natLen = 0, natH = 0, natGap = 0;  // the motif's own proportions
  double fixedLen = 0, fixedGap = 0;
};

// Fills in both kinds of sizing but validates just the one in use. An unset length or gap falls
// back to the motif's own.
ColumnSizing column_sizing(const RunMotif& rm, const MotifColumnConfig& c) {
  ColumnSizing z{rm.width, rm.height, rm.gap, c.length.value_or(rm.width), c.gap.value_or(rm.gap)};
  if (!c.fixedSizing) {
    // The negated comparisons also catch NaN.
    if (!(c.sizeFactor > 0) || !(c.spacingFactor >= 0) || !std::isfinite(c.sizeFactor) ||
        !std::isfinite(c.spacingFactor))
      throw GeneratorError(
          fill_template("proportional sizing needs a positive size factor and a non-negative "
                        "spacing factor, not {} and {}",
                        {format_number(c.sizeFactor), format_number(c.spacingFactor)}));
    if (!(z.natH > 0))
      throw GeneratorError(
          "a motif with no height cannot be scaled to the column's width; use fixed sizing");
  } else {
    if (!std::isfinite(z.fixedLen) || !std::isfinite(z.fixedGap))
      throw GeneratorError("the motif's size and gap must be finite");
    // The gap may be negative, overlapping the motifs, as long as the pitch reaches 1 unit: length
    // 30 with gap -10 passes with a pitch of 20.
    if (!(z.fixedLen >= 0) || !(z.fixedLen + z.fixedGap >= 1.0))
      throw GeneratorError(
          fill_template("fixed sizing needs a non-negative length and a spacing that together "
                        "come to at least 0.1 mm, not {} and {}",
                        {format_number(z.fixedLen / 10.0), format_number(z.fixedGap / 10.0)}));
  }
  return z;
}

// The motifs' places along the column; with fit, spread so that the last one ends at the
// column's end (with one more motif when the space left is at least half a pitch).
std::vector<Placed> place_motifs(const Frame& frame, const ColumnSizing& z,
                                 const MotifColumnConfig& c) {
  const double total = frame.length();
  // Proportional sizes scale with the width where the motif starts. A motif 20 long and 10 high on
  // a column 40 wide, with size factor 1, becomes 80 long.
  auto size_at = [&](double s) {
    if (c.fixedSizing) return std::pair{z.fixedLen, z.fixedGap};
    double w = frame.width(s);
    return std::pair{c.sizeFactor * z.natLen * w / z.natH, c.spacingFactor * z.natGap * w / z.natH};
  };
  // Works in two ways: with the largest possible maxCount it stops before a motif would pass the
  // column's end, with a real count it places that many wherever they land. extra is added to each
  // pitch.
  auto layout = [&](double extra, std::size_t maxCount) {
    std::vector<Placed> out;
    double s = 0.0;
    while (out.size() < maxCount) {
      auto [L, g] = size_at(s);
      double step = L + g + extra;
      if (maxCount == std::numeric_limits<std::size_t>::max() && s + L > total + 1e-9) break;
      out.push_back({s, L});
      if (out.size() > kMaxColumnMotifs)
        throw GeneratorError(
            fill_template("more than {} motifs on one column", {std::to_string(kMaxColumnMotifs)}));
      // A pitch below 1 unit, as where the column narrows to a point, ends the row instead of
      // creeping on.
      if (!std::isfinite(step) || step < 1.0) break;
      s += step;
    }
    return out;
  };
  std::vector<Placed> inst = layout(0.0, std::numeric_limits<std::size_t>::max());
  // When fit is unset, closed columns are fitted and open ones are not.
  if (!c.fit.value_or(c.closed) || inst.empty()) return inst;
  const std::size_t n = inst.size();
  auto [L, g] = size_at(inst.back().s);
  double left = total - (inst.back().s + inst.back().L);
  std::vector<std::size_t> tries;
  // With length 20 and gap 5, a column of 115 holds four motifs ending at 95; the 20 left exceeds
  // 12.5, so five are tried first and squeezed by 1.25 per pitch. A column of 100 leaves 5, so
  // four are spread by 1.67 per pitch.
  if (left >= 0.5 * (L + g)) tries.push_back(n + 1);
  tries.push_back(n);
  for (std::size_t k : tries) {
    // A lone motif has no pitch to stretch.
    if (k < 2) continue;
    double e = 0.0;
    std::vector<Placed> cand;
    for (int round = 0; round < 16; ++round) {
      cand = layout(e, k);
      if (cand.size() < k) break;
      double end = cand.back().s + cand.back().L;
      if (std::abs(total - end) <= 1e-6) return cand;
      // The error is shared over the k - 1 pitches. Fixed sizes settle after one correction;
      // proportional ones change as the motifs move, hence the repeated rounds. If no count
      // settles, the unfitted row is returned.
      e += (total - end) / static_cast<double>(k - 1);
    }
  }
  return inst;
}

// The motifs mapped onto the column, joined by running stitches along its middle.
Polyline sew_motifs(const Frame& frame, const std::vector<Placed>& inst, const Polyline& unit,
                    const MotifColumnConfig& c) {
  const double total = frame.length();
  RunningConfig motifRun;
  motifRun.lengths = {c.motifStitchLength};
  motifRun.tolerance = 1.0;
  RunningConfig joinRun;
  joinRun.lengths = {c.runStitchLength};
  Polyline midline;
  for (const auto& s : frame.s) midline.push_back(s.m);
  // The midline uses the frame's own sample points, so its lengths agree with the frame's arcs and
  // a motif's s can cut it directly.
  const auto mcum = cumulative_lengths(midline);

  Polyline out;
  // A motif that ends away from where the next piece starts (a closed outline comes back to
  // its entry) is joined by running stitches rather than one long stitch.
  auto link_to = [&](Point to) {
    if (!out.empty() && core::distance(out.back(), to) > 1e-9)
      append_distinct(out, generate_running_path({out.back(), to}, joinRun));
  };
  double pos = 0.0;
  for (const auto& in : inst) {
    if (in.s > pos + 1e-9) {
      Polyline run = generate_running_path(sub_polyline(midline, mcum, pos, in.s), joinRun);
      link_to(run.front());
      append_distinct(out, run);
    }
    const double w = frame.width(in.s);
    Polyline mapped;
    for (std::size_t i = 0; i < unit.size(); ++i) {
      if (i == 0) {
        mapped.push_back(frame.point(in.s + unit[0].x * in.L, unit[0].y));
        continue;
      }
      Point p = unit[i - 1], q = unit[i];
      // Straight motif lines are cut into pieces of about 5 units so that they follow the column's
      // bends. A line spanning 0.5 across a width of 40 and 0.2 along a length of 30 measures 20
      // and 6, giving 4 pieces.
      double steps = std::max(
          1.0, std::ceil(std::max(std::abs(q.y - p.y) * w, std::abs(q.x - p.x) * in.L) / 5.0));
      std::size_t ns = static_cast<std::size_t>(std::min(steps, 1e6));
      for (std::size_t k = 1; k <= ns; ++k) {
        Point r = p + (q - p) * (static_cast<double>(k) / static_cast<double>(ns));
        mapped.push_back(frame.point(in.s + r.x * in.L, r.y));
      }
      check_output_size(mapped.size());
    }
    link_to(mapped.front());
    append_distinct(out, generate_running_path(mapped, motifRun));
    check_output_size(out.size());
    // With overlapping motifs a later one may end before an earlier one did; taking the larger
    // value keeps the joining run from going back over sewn column.
    pos = std::max(pos, in.s + in.L);
  }
  if (total > pos + 1e-9) {
    Polyline run = generate_running_path(sub_polyline(midline, mcum, pos, total), joinRun);
    link_to(run.front());
    append_distinct(out, run);
  }
  return out;
}

}  // namespace

// Throws GeneratorError on mismatched or non-finite rails, bad stitch lengths, an unknown motif or
// unusable sizing, before any stitch is made.
Polyline motif_column_stitches(const Polyline& railA, const Polyline& railB,
                               const MotifColumnConfig& c) {
  if (railA.size() < 2 || railB.size() < 2 || railA.size() != railB.size())
    throw GeneratorError(fill_template(
        "motif column: the rails need at least two points each and the same count, not {} and {}",
        {std::to_string(railA.size()), std::to_string(railB.size())}));
  for (const auto* r : {&railA, &railB})
    for (Point p : *r)
      if (!core::is_finite(p)) throw GeneratorError("motif column: a rail has a non-finite point");
  if (!(c.motifStitchLength > 0) || !std::isfinite(c.motifStitchLength))
    throw GeneratorError("the motif stitch length must be positive");
  if (!(c.runStitchLength > 0) || !std::isfinite(c.runStitchLength))
    throw GeneratorError("the motif column's run stitch length must be positive and finite");
  auto motif = tatami_pattern_motifs(c.name);
  if (!motif) throw GeneratorError(fill_template("unknown motif {}", {c.name}));
  RunMotif rm = run_motif_from_pattern(*motif);
  const ColumnSizing sizing = column_sizing(rm, c);

  // The motif at unit size: x along its length, y across, both 0..1.
  Point refA, refB;
  const double refW = std::abs(rm.refEnd.x - rm.refStart.x);
  Polyline unit = chain_run_motif(rm, refW > 1e-9 ? 1.0 : 0.0, 1.0, c.mirror, &refA, &refB);
  // Switches the x scale from the distance between the reference points to the drawn width: 30
  // over 40 multiplies x by 0.75. If either is near zero, x is left alone, which also avoids
  // dividing by zero.
  if (rm.drawWidth > 1e-9 && refW > 1e-9)
    for (auto& p : unit) p.x *= refW / rm.drawWidth;

  const Frame frame = build_frame(railA, railB, c.closed);
  return sew_motifs(frame, place_motifs(frame, sizing, c), unit, c);
}

}  // namespace fennorbeck::stitch
