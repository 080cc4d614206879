// Motif fill: a grid of small motifs from the fill-pattern motif table, each sewn as a running
// path, rows alternating in direction, with running travel between them. Works with y pointing
// up (y negated on the way in and out) in a frame turned by the grid's rotation.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fennorbeck/stitch/generators/motif_table.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "fill_dispatch_util.hpp"
#include "stipple_region.hpp"

namespace fennorbeck::stitch::fill {

namespace {

using region_detail::Loc;
using region_detail::Region;
using region_detail::Run;

// Compared with an upper estimate in lay_motif_rows before a row is laid out, so too fine a pitch
// is refused without doing the work.
constexpr double kMotifLimit = 50000;

// Fate of a motif that crosses the outline or a hole: Clip sews the parts inside, Whole sews it in
// full across the edge, Omit drops it. A motif wholly outside is dropped in all three modes.
enum class Edge { Clip = 0, Whole = 1, Omit = 2 };

Point rotate(Point p, Point c, double a) {
  const double cs = std::cos(a), sn = std::sin(a);
  const Point d = p - c;
  return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}

struct Piece {
  Polyline pts;
  bool instance = false;
};

// The motif's size, the grid's pitch, row offset and turn, and what happens at the edge, in
// tenths of a millimetre and radians; refused in the order the settings are read.
struct MotifSettings {
  double w = 0, h = 0;  // the motif's size
  double C = 0, R = 0;  // column and row pitch
  double rowOffset = 0, theta = 0;
  Edge edge = Edge::Clip;
};

MotifSettings motif_settings(const WireMotifFill& m, const RunMotif& rm, const FillShape& shape) {
  MotifSettings g;
  g.w = rm.width;
  g.h = rm.height;
  if (m.sizeMm) {
    const double s = *m.sizeMm;
    if (!std::isfinite(s) || s <= 0)
      fail(fill_template("a motif size must be non-negative with one side positive, not {}",
                         {format_number(s)}));
    // Height follows the width's factor, so proportions hold: a 70 by 63 motif at 14 mm becomes
    // 140 by 126. A motif without width has no factor and takes the size as its height.
    g.h = rm.width > 0 ? rm.height * (mm_to_tenths(s) / rm.width) : mm_to_tenths(s);
    g.w = mm_to_tenths(s);
  }
  // Fallback and result are in tenths of a millimetre. The floor of 1.0 also keeps the divisions
  // by pitch in lay_motif_rows away from zero. The gap is not scaled with the size: 140 wide with
  // a gap of 10 gives a pitch of 150.
  auto pitch = [&](const std::optional<double>& mm, double fallback, const char* which) {
    const double v = mm ? mm_to_tenths(*mm) : fallback;
    if (!std::isfinite(v) || v < 1.0)
      fail(fill_template("the motif fill's {} spacing must be at least 0.1 mm, not {}",
                         {which, format_number(mm ? *mm : v / 10)}));
    return v;
  };
  g.C = pitch(m.columnSpacingMm, g.w + rm.gap, "column");
  g.R = pitch(m.rowSpacingMm, g.h + rm.gap, "row");
  // Has to follow the pitch calls, whose defaults need the unstretched size. Width and height are
  // stretched separately, so proportions can change.
  if (m.scaleToGrid.value_or(false)) {
    g.w = g.C;
    g.h = g.R;
  }
  check_shape("motif fill", shape);
  g.rowOffset = mm_to_tenths(m.rowOffsetMm.value_or(0));
  if (!std::isfinite(g.rowOffset))
    fail(fill_template("the motif fill's {} must be finite, not {}",
                       {"row offset", format_number(*m.rowOffsetMm)}));
  const double rotation = m.rotationDeg.value_or(0);
  if (!std::isfinite(rotation))
    fail(fill_template("the motif fill's {} must be finite, not {}",
                       {"rotation", format_number(rotation)}));
  g.theta = deg_to_rad(rotation);
  // Text other than "whole" and "omit", or no setting, means Clip.
  g.edge = m.atEdge == "whole" ? Edge::Whole : m.atEdge == "omit" ? Edge::Omit : Edge::Clip;
  return g;
}

// One instance: chained strokes, reference line along +x, centred on the placement point.
struct MotifInstance {
  Polyline pts;
  double reach = 0;  // farthest point from the centre
  double refY = 0;   // height of the reference line's start
};

// Chains the strokes, turns them until the reference line is level, then centres them on the box
// of the turned points. A 110 by 110 staircase has its line from (0, 110) to (110, 0), at -45
// degrees; turning by +45 makes it level and about 155.6 long.
MotifInstance motif_instance(const RunMotif& rm, double w, double h) {
  MotifInstance out;
  Point rs, re;
  out.pts = chain_run_motif(rm, w, h, false, &rs, &re);
  const double refAngle = std::atan2(re.y - rs.y, re.x - rs.x);
  for (Point& p : out.pts) p = rotate(p, {0, 0}, -refAngle);
  rs = rotate(rs, {0, 0}, -refAngle);
  double ix0 = INFINITY, iy0 = INFINITY, ix1 = -INFINITY, iy1 = -INFINITY;
  for (Point p : out.pts) {
    ix0 = std::min(ix0, p.x);
    ix1 = std::max(ix1, p.x);
    iy0 = std::min(iy0, p.y);
    iy1 = std::max(iy1, p.y);
  }
  const Point mid{(ix0 + ix1) / 2, (iy0 + iy1) / 2};
  for (Point& p : out.pts) {
    p -= mid;
    out.reach = std::max(out.reach, core::length(p));
  }
  out.refY = rs.y - mid.y;
  return out;
}

// The rows of instances over the region, each row entered and left from outside the shape in
// alternating directions, as runs inside the region (each marked when it is an instance).
std::vector<std::pair<Run, bool>> lay_motif_rows(const Region& region, const MotifSettings& g,
                                                 const MotifInstance& inst,
                                                 const std::optional<Point>& entry) {
  const double C = g.C, R = g.R, reach = inst.reach;
  double bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
  for (Point p : region.outer()) {
    bx0 = std::min(bx0, p.x);
    bx1 = std::max(bx1, p.x);
    by0 = std::min(by0, p.y);
    by1 = std::max(by1, p.y);
  }
  const double bw = bx1 - bx0, bh = by1 - by0, cx = (bx0 + bx1) / 2, cy = (by0 + by1) / 2;
  // Row 0 passes through the box centre, and reach widens the range so that motifs touching the
  // edge are included. With a height of 200, a pitch of 73 and a reach of 47, r runs from -2 to 2.
  const double r0 = std::ceil((by0 - reach - cy) / R), r1 = std::floor((by1 + reach - cy) / R);
  const double count = (std::floor((bw + 2 * reach) / C) + 2) * std::max(0.0, r1 - r0 + 1);
  // Negated so that a NaN count is refused too. It has to come before the loop that casts row
  // numbers to long.
  if (!(count <= kMotifLimit))
    fail(
        fill_template("a {} × {} shape at a {} × {} pitch would lay out {} motifs; the limit is {}",
                      {format_number(bw), format_number(bh), format_number(C), format_number(R),
                       format_number(count), format_number(kMotifLimit)}));

  std::vector<long> rows;
  for (double r = r0; r <= r1; ++r) rows.push_back(static_cast<long>(r));
  auto corner = [&](long r) { return Point{(r % 2 == 0) ? bx0 : bx1, cy + double(r) * R}; };
  // Starts with the end row whose starting corner is nearer the entry. Direction depends on the
  // parity of the row number, so reversing the list keeps neighbouring rows alternating.
  if (entry && rows.size() > 1 &&
      core::distance(*entry, corner(rows.front())) > core::distance(*entry, corner(rows.back())))
    std::reverse(rows.begin(), rows.end());

  // A line between two instances with "whole" stays one straight run; it only goes round holes.
  const HoleRouter wholeRouter(region.holes(), 0.0);
  std::vector<std::pair<Run, bool>> runs;  // run, is an instance
  auto clipped = [&](const Polyline& line, bool instance) {
    for (Run& r : region_detail::clip_to_region(region, line))
      runs.push_back({std::move(r), instance});
  };
  auto whole = [&](Polyline line, bool instance) {
    if (line.empty()) return;
    // The ends are looked up on the region so that join_motif_runs can travel from them even when
    // the line itself ends outside.
    Run r{region.nearest(line.front()), region.nearest(line.back()), std::move(line)};
    runs.push_back({std::move(r), instance});
  };
  for (long r : rows) {
    // Compared with 0 rather than 1 because -3 % 2 is -1.
    const bool odd = r % 2 != 0;
    const double y = cy + double(r) * R;
    // The offset adds up from row to row: at a pitch of 80 and an offset of 40, row 2 is shifted
    // by 80 and lines up with row 0 again. The column range is worked out from the shifted x0, so
    // large or negative offsets still cover the box.
    const double x0 = cx + double(r) * g.rowOffset;
    const double c0 = std::ceil((bx0 - reach - x0) / C), c1 = std::floor((bx1 + reach - x0) / C);
    std::vector<Polyline> kept;
    for (double ci = odd ? c1 : c0; odd ? ci >= c0 : ci <= c1; ci += odd ? -1 : 1) {
      Polyline path;
      for (Point p : inst.pts) path.push_back({x0 + ci * C + p.x, y + p.y});
      if (odd) std::reverse(path.begin(), path.end());
      bool crosses = false;
      for (std::size_t k = 1; k < path.size() && !crosses; ++k)
        crosses = !region.crossings(path[k - 1], path[k]).empty();
      // A path that crosses no edge lies on one side throughout, so its first point decides for
      // the whole.
      if (!crosses) {
        if (region.inside(path.front())) kept.push_back(std::move(path));
      } else if (g.edge == Edge::Whole || g.edge == Edge::Clip) {
        kept.push_back(std::move(path));
      }
    }
    if (kept.empty()) continue;
    // Both leads reach past the box by a pitch plus the reach, at the height of the reference
    // line. Clipping then leaves the stretch between the shape's edge and the motif.
    const Point leadIn{odd ? bx1 + C + reach : bx0 - C - reach, y + inst.refY};
    const Point leadOut{odd ? bx0 - C - reach : bx1 + C + reach, y + inst.refY};
    clipped({leadIn, kept.front().front()}, false);
    for (std::size_t k = 0; k < kept.size(); ++k) {
      if (k > 0) {
        const Polyline link{kept[k - 1].back(), kept[k].front()};
        if (g.edge == Edge::Whole)
          whole(wholeRouter.route(link), false);
        else
          clipped(link, false);
      }
      if (g.edge == Edge::Clip)
        clipped(kept[k], true);
      else
        whole(kept[k], true);
    }
    clipped({kept.back().back(), leadOut}, false);
  }
  return runs;
}

// The runs joined by boundary travel where they do not meet, with the entry and exit legs.
std::vector<Piece> join_motif_runs(const Region& region,
                                   const std::vector<std::pair<Run, bool>>& runs,
                                   const std::optional<Point>& entry,
                                   const std::optional<Point>& exit) {
  const HoleRouter inner(region.holes(), 0.0, &region.outer());
  std::vector<Piece> pieces;
  auto travel = [&](const Loc& a, const Loc& b) {
    Polyline t{a.p};
    region.travel(a, b, t, inner);
    detail::push_distinct(t, b.p);
    if (t.size() >= 2) pieces.push_back({std::move(t), false});
  };
  // Happens when no motif was kept, for example under Omit when they all cross the edge. Entry and
  // exit are then joined directly; one alone gives no path.
  if (runs.empty()) {
    if (entry && exit) pieces.push_back({{*entry, *exit}, false});
    return pieces;
  }
  if (entry) {
    const Loc at = region.nearest(*entry);
    pieces.push_back({{*entry, at.p}, false});
    travel(at, runs.front().first.start);
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    // Runs that already meet, such as a lead and the motif it leads to, need no travel.
    if (k > 0 && core::distance(runs[k - 1].first.pts.back(), runs[k].first.pts.front()) > 1e-9)
      travel(runs[k - 1].first.end, runs[k].first.start);
    pieces.push_back({runs[k].first.pts, runs[k].second});
  }
  if (exit) {
    const Loc at = region.nearest(*exit);
    travel(runs.back().first.end, at);
    pieces.push_back({{at.p, *exit}, false});
  }
  return pieces;
}

}  // namespace

// Resolves motif and settings, turns the shape into the grid's frame, lays and joins the rows,
// sews piece by piece and turns the points back.
std::vector<double> motif_fill(const FillShape& shape, const WireFillStitchConfig& config) {
  const WireMotifFill m = config.motif.value_or(WireMotifFill{});
  const std::string name = m.name.value_or("heart");
  const auto pattern = tatami_pattern_motifs(name);
  if (!pattern) fail(fill_template("unknown motif {}", {name}));
  const RunMotif rm = run_motif_from_pattern(*pattern);
  const MotifSettings g = motif_settings(m, rm, shape);

  RunningConfig travelStyle = fill_running_config(config.run, 30.0, 0.0);
  // Motifs start from the travel style but drop repeats, backstitch, stem stitch and hand stitch,
  // so those settings affect the travel pieces and not the motifs.
  RunningConfig motifStyle = travelStyle;
  motifStyle.lengths = {15.0};
  motifStyle.tolerance = 1.0;
  motifStyle.repeats.clear();
  motifStyle.backstitch.reset();
  motifStyle.stemstitch.reset();
  motifStyle.handStitch.reset();
  motifStyle.cycle = false;

  // Frame: y up, turned about the outline's box centre.
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (Point p : shape.exterior) {
    lx = std::min(lx, p.x);
    hx = std::max(hx, p.x);
    ly = std::min(ly, -p.y);
    hy = std::max(hy, -p.y);
  }
  const Point pivot{(lx + hx) / 2, (ly + hy) / 2};
  // The lambda out must stay the exact inverse of in: it turns back first and negates y second. A
  // row along +x in this frame comes out along (cos theta, sin theta), so at 30 degrees along
  // about (0.87, 0.5).
  auto in = [&](Point p) { return rotate({p.x, -p.y}, pivot, g.theta); };
  auto out = [&](Point p) {
    const Point q = rotate(p, pivot, -g.theta);
    return Point{q.x, -q.y};
  };
  core::Polygon poly;
  for (Point p : shape.exterior) poly.exterior.push_back(in(p));
  for (const Ring& hole : shape.holes) {
    poly.holes.emplace_back();
    for (Point p : hole) poly.holes.back().push_back(in(p));
  }
  const Region region(poly);
  if (region.empty()) fail("motif fill: the shape has no extent");
  const std::optional<Point> entry =
      config.entryPoint ? std::optional<Point>(in(mm_to_tenths(*config.entryPoint))) : std::nullopt;
  const std::optional<Point> exit =
      config.exitPoint ? std::optional<Point>(in(mm_to_tenths(*config.exitPoint))) : std::nullopt;

  const auto runs = lay_motif_rows(region, g, motif_instance(rm, g.w, g.h), entry);
  Polyline all;
  for (const Piece& p : join_motif_runs(region, runs, entry, exit)) {
    // Sewing comes before turning back. A turn and a mirroring keep lengths, so the stitch lengths
    // chosen here hold in the result.
    Polyline sewn = generate_running_path(p.pts, p.instance ? motifStyle : travelStyle);
    detail::append_distinct(all, sewn);
  }
  detail::check_output_size(all.size());
  for (Point& p : all) p = out(p);
  return run_points_to_vertices(all);
}

}  // namespace fennorbeck::stitch::fill
