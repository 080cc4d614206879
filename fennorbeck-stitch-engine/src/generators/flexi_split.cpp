/*
 * Adds needle points to satin stitches where they cross a motif tiled over the column.
 * flexi_split_from_wire builds the pattern, flexi_frame measures the column from its rungs and
 * rails, and flexi_cut_stitches uses both to map stitches into pattern space, find crossings there
 * and place the cuts on the real stitches. In pattern space u runs along the column and v across
 * it, with v = 0 on the centre line. The rung indices passed to the cutting step must refer to the
 * rungs the frame was built from.
 */
#include "fennorbeck/stitch/generators/flexi_split.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fennorbeck/stitch/generators/motif_table.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Polyline;
using namespace detail;

namespace {
// Limit on the tiles tested for one stitch; beyond it the stitch stays uncut.
constexpr double kMaxCells = 20'000;

// The scaled layouts divide by the width and take its logarithm, so a collapsed rung must not give
// zero.
double safe_width(double w) { return w < 1e-9 ? 1.0 : w; }
}  // namespace

// An unknown pattern gives nothing, while unusable numbers throw. A missing or unrecognised layout
// falls back to a single line.
std::optional<FlexiSplitPattern> flexi_split_from_wire(const WireFlexiSplit& w) {
  auto motif = tatami_pattern_motifs(w.pattern);
  if (!motif) return std::nullopt;
  FlexiSplitPattern p;
  const std::string layout = w.layout.value_or("");
  p.layout = layout == "singleLineScaled" ? FlexiLayout::SingleLineScaled
             : layout == "rows"           ? FlexiLayout::Rows
             : layout == "rowsScaled"     ? FlexiLayout::RowsScaled
                                          : FlexiLayout::SingleLine;
  p.sizeX = w.sizeXMm ? mm_to_tenths(*w.sizeXMm) : motif->width;
  p.sizeY = w.sizeYMm ? mm_to_tenths(*w.sizeYMm) : motif->height;
  p.indent =
      w.indentMm && std::isfinite(*w.indentMm) ? std::max(0.0, mm_to_tenths(*w.indentMm)) : 0.0;
  p.columnSpacing = motif->gapAcross;
  p.rowSpacing = motif->gapAlong;
  p.columnOffset = motif->phaseAcross;
  p.rowOffset = motif->rowOffset;
  // The motif's own values stand unless it allows the change. The shift between rows hangs on the
  // same flag as the column gap.
  if (motif->gap_across_adjustable()) {
    if (w.columnSpacingMm) p.columnSpacing = mm_to_tenths(*w.columnSpacingMm);
    if (w.rowOffset) p.rowOffset = *w.rowOffset;
  }
  if (motif->gap_along_adjustable() && w.rowSpacingMm) p.rowSpacing = mm_to_tenths(*w.rowSpacingMm);
  if (motif->phase_across_adjustable() && w.columnOffset) p.columnOffset = *w.columnOffset;

  // Must come before the range test, because NaN would fail none of its comparisons and slip
  // through.
  for (double v : {p.sizeX, p.sizeY, p.columnSpacing, p.rowSpacing, p.columnOffset, p.rowOffset})
    if (!std::isfinite(v)) throw GeneratorError("flexi split: the pattern values must be finite");
  const bool rows = p.layout == FlexiLayout::Rows || p.layout == FlexiLayout::RowsScaled;
  // A repeat of zero or less would tile without end.
  if (p.sizeX < 0 || p.sizeY < 0 || p.sizeX + p.columnSpacing < 2.0 - 1e-9 ||
      (rows && p.sizeY + p.rowSpacing < 2.0 - 1e-9))
    throw GeneratorError(
        fill_template("flexi split: the pattern repeat must be at least 0.2 mm, not {} by {}",
                      {format_number((p.sizeX + p.columnSpacing) / 10.0),
                       format_number((p.sizeY + (rows ? p.rowSpacing : 0.0)) / 10.0)}));

  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  for (const auto& s : motif->strokes)
    for (Point q : s) {
      minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
      minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
  const double bw = maxX - minX, bh = maxY - minY;
  // Stretches the stroke box to the pattern size with its corner at the origin: with x from 10 to
  // 30 and sizeX 50, x = 15 maps to 5 / 20 * 50 = 12.5. A flat side maps to 0 instead of dividing
  // by zero.
  auto map = [&](Point q) {
    return Point{bw > 1e-12 ? (q.x - minX) / bw * p.sizeX : 0.0,
                 bh > 1e-12 ? (q.y - minY) / bh * p.sizeY : 0.0};
  };
  for (const auto& s : motif->strokes)
    for (std::size_t i = 1; i < s.size(); ++i) {
      Point a = map(s[i - 1]), b = map(s[i]);
      if (core::distance(a, b) > 1e-12) p.segments.push_back({a.x, a.y, b.x, b.y});
    }
  return p;
}

FlexiFrame flexi_frame(const std::vector<FlexiRung>& rungs, const FlexiSplitPattern& pattern,
                       const Polyline& railA, const Polyline& railB) {
  FlexiFrame f;
  const bool scaled =
      pattern.layout == FlexiLayout::SingleLineScaled || pattern.layout == FlexiLayout::RowsScaled;
  for (const auto& r : rungs) {
    f.width.push_back(safe_width(core::distance(r.a, r.b)));
    f.maxWidth = std::max(f.maxWidth, f.width.back());
  }
  f.u.assign(rungs.size(), 0.0);
  for (std::size_t i = 1; i < rungs.size(); ++i) {
    double du =
        core::distance((rungs[i - 1].a + rungs[i - 1].b) * 0.5, (rungs[i].a + rungs[i].b) * 0.5);
    double step = du;
    if (scaled) {
      double w = f.width[i - 1], dw = f.width[i] - w;
      // Integral of maxWidth / width over the step, with the width changing linearly, so the
      // pattern shrinks lengthwise along with the column. From width 40 to 20 over du = 10 with
      // maxWidth 40, the step is 40 * 10 / -20 * ln(0.5), about 13.9. The first branch is the
      // limit for a constant width, where the logarithm form would divide by nearly zero.
      step =
          std::abs(dw) < 1e-9 ? f.maxWidth * du / w : f.maxWidth * du / dw * std::log((w + dw) / w);
      if (!std::isfinite(step)) step = du;
    }
    f.u[i] = f.u[i - 1] + step;
  }
  f.length = f.u.empty() ? 0.0 : f.u.back();
  // Clockwise rails would mirror the pattern; flip it back.
  double area = 0.0;
  // The second rail is appended backwards so that the ring runs along one side and returns along
  // the other; the sign of its area then gives the direction of the rails.
  Polyline ring = railA;
  ring.insert(ring.end(), railB.rbegin(), railB.rend());
  for (std::size_t i = 0; i < ring.size(); ++i)
    area += core::cross(ring[i], ring[(i + 1) % ring.size()]);
  f.flipY = area < 0;
  return f;
}

// Keeps all the input points in order and only inserts cuts between them. The points, rungOf and
// sideA run in parallel, one entry per point.
Polyline flexi_cut_stitches(const Polyline& points, const std::vector<std::size_t>& rungOf,
                            const std::vector<bool>& sideA, const FlexiFrame& frame,
                            const FlexiSplitPattern& pat) {
  if (points.empty() || pat.segments.empty()) return points;
  const bool scaled =
      pat.layout == FlexiLayout::SingleLineScaled || pat.layout == FlexiLayout::RowsScaled;
  const bool rows = pat.layout == FlexiLayout::Rows || pat.layout == FlexiLayout::RowsScaled;
  const double pu = pat.sizeX + pat.columnSpacing;
  const double pv = rows ? pat.sizeY + pat.rowSpacing : 0.0;
  auto uv = [&](std::size_t k) {
    std::size_t r = rungOf[k];
    double w = frame.width[r];
    // Scaled layouts treat each rung as maxWidth wide, so the motif covers the same share of it
    // everywhere. With maxWidth 40, a rung 20 wide still runs from v = -20 to 20, and a motif 20
    // high covers its middle half.
    double v = (sideA[k] ? -0.5 : 0.5) * (scaled ? frame.maxWidth : w);
    return Point{frame.u[r], v};
  };
  Polyline out{points.front()};
  std::vector<double> ts;
  for (std::size_t k = 1; k < points.size(); ++k) {
    Point P = points[k - 1], Q = points[k];
    Point s0 = uv(k - 1), s1 = uv(k);
    ts.clear();
    double umin = std::min(s0.x, s1.x), umax = std::max(s0.x, s1.x);
    double vmin = std::min(s0.y, s1.y), vmax = std::max(s0.y, s1.y);
    // Only a stitch lying wholly within an indent is spared; one that reaches out of it can be cut
    // anywhere along its length.
    bool inIndent = umax < pat.indent || umin > frame.length - pat.indent;
    if (!inIndent) {
      long j0 = 0, j1 = 0;
      if (rows) {
        // Row j covers j * pv plus or minus half of sizeY. The extra row on either side absorbs
        // rounding, and the box test below discards it cheaply.
        j0 = static_cast<long>(std::floor((vmin + pat.sizeY / 2 - pat.sizeY) / pv)) - 1;
        j1 = static_cast<long>(std::floor((vmax + pat.sizeY / 2) / pv)) + 1;
      }
      double cells = 0;
      std::vector<std::pair<long, std::pair<long, long>>> plan;
      for (long j = j0; j <= j1; ++j) {
        // Offsets are fractions of a repeat: with pu = 40 and rowOffset 0.5, row 1 shifts by 20
        // and row 2 by 40.
        double shift = (pat.columnOffset + pat.rowOffset * static_cast<double>(j)) * pu;
        long i0 = static_cast<long>(std::floor((umin - shift - pat.sizeX) / pu)) - 1;
        long i1 = static_cast<long>(std::floor((umax - shift) / pu)) + 1;
        cells += static_cast<double>(i1 - i0 + 1);
        plan.push_back({j, {i0, i1}});
      }
      if (cells <= kMaxCells) {
        Point d = s1 - s0;
        for (const auto& [j, range] : plan) {
          double shift = (pat.columnOffset + pat.rowOffset * static_cast<double>(j)) * pu;
          double ov = (rows ? static_cast<double>(j) * pv : 0.0) - pat.sizeY / 2;
          for (long i = range.first; i <= range.second; ++i) {
            double ou = static_cast<double>(i) * pu + shift;
            for (const auto& sg : pat.segments) {
              double y0 = frame.flipY ? pat.sizeY - sg.y0 : sg.y0;
              double y1 = frame.flipY ? pat.sizeY - sg.y1 : sg.y1;
              Point a{ou + sg.x0, ov + y0}, e{ou + sg.x1, ov + y1};
              // Boxes apart: no crossing (cheap rejection for dense tiles).
              if (std::max(a.x, e.x) < umin - 1e-9 || std::min(a.x, e.x) > umax + 1e-9 ||
                  std::max(a.y, e.y) < vmin - 1e-9 || std::min(a.y, e.y) > vmax + 1e-9)
                continue;
              Point g = e - a;
              double den = core::cross(d, g);
              if (std::abs(den) < 1e-12) continue;
              Point w = a - s0;
              double t = core::cross(w, g) / den, s = core::cross(w, d) / den;
              // The ends of the stitch are excluded, since needle points already stand there; the
              // ends of the segment count.
              if (s >= 0 && s <= 1 && t > 1e-9 && t < 0.999999999) ts.push_back(t);
            }
          }
        }
      }
    }
    std::sort(ts.begin(), ts.end());
    const double len = core::distance(P, Q);
    double lastT = -1.0;
    Point lastKept = P;
    for (double t : ts) {
      if (t - lastT <= 1e-9) continue;
      lastT = t;
      Point c = P + (Q - P) * t;
      // Both neighbouring pieces must reach minPiece. With minPiece 5 on a stitch of 30, cuts at
      // 3, 12, 15 and 27 leave only 12.
      if (core::distance(c, lastKept) < pat.minPiece || (1 - t) * len < pat.minPiece) continue;
      out.push_back(c);
      lastKept = c;
    }
    out.push_back(Q);
    check_output_size(out.size());
  }
  return out;
}

}  // namespace fennorbeck::stitch
