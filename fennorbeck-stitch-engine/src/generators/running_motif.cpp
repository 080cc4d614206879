// Motif runs: motifs of the fill-pattern table laid one after another along a line, joined by
// running stitch.
#include <algorithm>
#include <cmath>
#include <limits>

#include "fennorbeck/stitch/generators/motif_table.hpp"
#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Polyline;
using namespace detail;

namespace {

constexpr std::size_t kMaxMotifs = 10'000;

struct Instance {
  double start, end;
};

// Arc position q >= p where the straight chord from the point at p is `chord` long.
std::optional<double> chord_end(const Polyline& line, const std::vector<double>& cum, double p,
                                double chord) {
  const double total = cum.back();
  const Point a = point_at_arc(line, cum, p);
  auto far_enough = [&](double q) {
    return core::distance(a, point_at_arc(line, cum, q)) >= chord;
  };
  double q = p + chord;
  if (q > total + 1e-9) return std::nullopt;
  q = std::min(q, total);
  if (far_enough(q)) return q;
  const double step = std::max(5.0, chord / 8.0);  // 0.5 mm in tenths
  double prev = q;
  while (true) {
    if (q >= total) return std::nullopt;
    prev = q;
    q = std::min(total, q + step);
    if (far_enough(q)) break;
  }
  double lo = prev, hi = q;
  for (int i = 0; i < 48; ++i) {
    double mid = 0.5 * (lo + hi);
    if (far_enough(mid))
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

// The motif's size (tenths of a millimetre) from the wire record, refused when unusable.
std::pair<double, double> motif_run_size(const RunMotif& rm, const WireMotifRun& wire) {
  double width = rm.width, height = rm.height;
  if (wire.sizeMm) {
    double target = mm_to_tenths(*wire.sizeMm);
    double refSide = width > 0 ? width : height;
    double f = refSide > 0 ? target / refSide : 0.0;
    width *= f;
    height *= f;
  }
  if (!(std::isfinite(width) && std::isfinite(height) && width >= 0 && height >= 0 &&
        (width > 0 || height > 0)))
    throw GeneratorError(
        fill_template("a motif size must be non-negative with one side positive, not {}",
                      {format_number(width / 10.0) + " x " + format_number(height / 10.0)}));
  return {width, height};
}

// Refuses a motif without a stroke of two finite points or with non-finite reference points.
void check_motif_strokes(const RunMotif& rm) {
  bool hasStroke = false;
  for (const auto& s : rm.strokes) {
    std::size_t finite = 0;
    for (Point p : s) finite += core::is_finite(p) ? 1 : 0;
    hasStroke = hasStroke || finite >= 2;
  }
  if (!hasStroke) throw GeneratorError("a run motif needs a stroke of at least two finite points");
  if (!core::is_finite(rm.refStart) || !core::is_finite(rm.refEnd))
    throw GeneratorError("a run motif's reference points must be finite");
}

// Where the instances sit along the line: spread evenly with fit, else one after the other with
// the gap between a chord's end and the next start.
std::vector<Instance> place_instances(const Polyline& line, const std::vector<double>& cum,
                                      double refLen, double gap, bool fit) {
  const double total = cum.back();
  std::vector<Instance> instances;
  auto place = [&](double p) -> bool {
    if (total - p < refLen - 1e-9) return false;
    if (refLen <= 1e-9) {
      instances.push_back({p, p});
      return true;
    }
    auto q = chord_end(line, cum, p, refLen);
    if (!q) return false;
    instances.push_back({p, *q});
    return true;
  };
  auto too_many = [] {
    return GeneratorError(
        fill_template("more than {} motifs on one path", {std::to_string(kMaxMotifs)}));
  };
  if (fit) {
    double nd = std::max(1.0, std::round(total / (gap + refLen)));
    if (!(nd <= static_cast<double>(kMaxMotifs))) throw too_many();
    const std::size_t n = static_cast<std::size_t>(nd);
    for (std::size_t k = 0; k < n; ++k)
      if (!place(static_cast<double>(k) * total / static_cast<double>(n))) break;
  } else {
    double p = 0.0;
    while (p <= total && place(p)) {
      if (instances.size() > kMaxMotifs) throw too_many();
      double next = instances.back().end + gap;
      if (next <= p && refLen <= 1e-9) next = p + gap;
      if (!(next > p)) break;
      p = next;
    }
  }
  if (instances.size() > kMaxMotifs) throw too_many();
  return instances;
}

}  // namespace

Polyline motif_run_path(const Polyline& lineMm, bool closedLine, bool reversed,
                        const WireMotifRun& wire, const RunningConfig& cfg,
                        const PatternMotif& motif) {
  RunMotif rm = run_motif_from_pattern(motif);
  const auto [width, height] = motif_run_size(rm, wire);
  const double gap = wire.gapMm ? mm_to_tenths(*wire.gapMm) : rm.gap;
  if (!std::isfinite(gap)) throw GeneratorError("a motif gap must be finite");
  check_motif_strokes(rm);

  const bool mirror = wire.mirror.value_or(false) != reversed;
  Point refA, refB;
  Polyline shape = chain_run_motif(rm, width, height, mirror, &refA, &refB);
  const double refLen = core::distance(refA, refB);
  if (refLen + gap < 1.0)
    throw GeneratorError(fill_template(
        "the motif repeat (reference length plus gap) collapses at size {} and gap {}",
        {format_number(std::max(width, height) > 0 ? (width > 0 ? width : height) / 10.0 : 0.0),
         format_number(gap / 10.0)}));

  // The run works with y up.
  Polyline line;
  for (Point p : lineMm) line.push_back({mm_to_tenths(p.x), -mm_to_tenths(p.y)});
  const auto cum = cumulative_lengths(line);
  const double total = cum.back();
  const std::vector<Instance> instances =
      place_instances(line, cum, refLen, gap, wire.fit.value_or(closedLine));

  RunningConfig motifCfg;
  motifCfg.lengths = {15.0};
  motifCfg.tolerance = 1.0;
  motifCfg.randomize = cfg.randomize;
  motifCfg.randomSeed = cfg.randomSeed;
  motifCfg.randomSigma = cfg.randomSigma;
  motifCfg.minCornerAngleDeg = cfg.minCornerAngleDeg;

  Polyline out;
  // Running stitches from where the output stands to `q` (a motif that closed back on its
  // entry, or a fitted instance that starts before the previous one's chord ended).
  auto link_to = [&](Point q) {
    if (!out.empty() && core::distance(out.back(), q) > 1e-9) {
      RunningConfig link = cfg;
      link.anchors.clear();
      append_distinct(out, generate_running_path({out.back(), q}, link));
    }
  };
  auto run_segment = [&](double a, double b) {
    if (b - a <= 1e-9) return;
    std::set<std::uint32_t> sub;
    Polyline part = sub_polyline(line, cum, a, b, &cfg.anchors, &sub);
    RunningConfig c = cfg;
    c.anchors = std::move(sub);
    link_to(part.front());
    append_distinct(out, generate_running_path(part, c));
    check_output_size(out.size());
  };
  const Point refDir = refLen > 1e-9 ? (refB - refA) / refLen : Point{1.0, 0.0};
  double pos = 0.0;
  for (std::size_t k = 0; k < instances.size(); ++k) {
    const Instance& in = instances[k];
    run_segment(pos, in.start);
    pos = std::max(pos, in.end);
    if ((k == 0 && wire.omitFirst.value_or(false)) ||
        (k + 1 == instances.size() && wire.omitLast.value_or(false))) {
      run_segment(in.start, in.end);
      continue;
    }
    Point a = point_at_arc(line, cum, in.start);
    Point dir = in.end - in.start > 1e-9 ? point_at_arc(line, cum, in.end) - a
                                         : direction_at_arc(line, cum, in.start);
    double ang = std::atan2(dir.y, dir.x) - std::atan2(refDir.y, refDir.x);
    double c = std::cos(ang), s = std::sin(ang);
    // The instance enters at its reference start on the line; a motif whose strokes begin
    // elsewhere (a spiral's centre) is reached by motif stitches, not one long stitch.
    Polyline placed{a};
    for (Point p : shape) {
      Point d = p - refA;
      push_distinct(placed, a + Point{d.x * c - d.y * s, d.x * s + d.y * c});
    }
    link_to(a);
    append_distinct(out, generate_running_path(placed, motifCfg));
    // A closed motif comes back to where it entered; walk on to the chord's end with running
    // stitches rather than one long stitch.
    link_to(point_at_arc(line, cum, in.end));
    check_output_size(out.size());
  }
  run_segment(pos, total);
  if (out.empty() && !line.empty()) out.push_back(line.front());
  for (auto& p : out) p.y = -p.y;
  return out;
}

}  // namespace fennorbeck::stitch
