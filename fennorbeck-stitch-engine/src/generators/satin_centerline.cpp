/*
 * Turns a centerline and a half width into satin stitches, a flat list of x, y and flag triples.
 * The centerline is offset into two rails, whose points are paired into rungs, and open columns
 * get their end shapes. Joins that turn sharply enough get a patch, a few small columns that
 * replace the rungs around the corner, and patches that do not fit or collide are switched off.
 * The column is then cut at the remaining corners, ordered to suit the entry and exit points, and
 * sewn piece by piece with travel stitches between. With no corner left to patch, the whole column
 * goes to generate_satin in one call.
 */
#include "fennorbeck/stitch/generators/satin_centerline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "fennorbeck/stitch/units.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Polyline;
using namespace detail;

namespace {

// Joins that turn less than this get no patch and keep their plain rail rungs.
constexpr double kMinCornerTurn = 0.3490658503988659;  // 20 degrees
constexpr double kRightAngle = 1.5707963267948966;

struct RungPair {
  Point a, b;  // a on rail A's side
  Point mid() const { return (a + b) * 0.5; }
};
using Piece = std::vector<RungPair>;

// What replaces the rungs around one corner. The neighbouring rail pieces end on cutIn and start
// on cutOut, so these two rungs are the seams between patch and column.
struct Patch {
  int kind = 0;
  std::vector<Piece> columns;
  RungPair cutIn, cutOut;
};

// A join with its unit directions, signed turn and patch. back and fwd are how far the patch
// reaches from the vertex along tIn and tOut; overlap tests and rung trimming both rely on them.
struct Corner {
  CenterlineJoin join;
  Point tIn, tOut;
  double theta = 0.0;
  std::optional<Patch> patch;
  double back = 0.0, fwd = 0.0;
  bool active = false;
};

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Solves p + u * t on the line through q along v. With p (0,0), u (1,0), q (3,-2) and v (0,1), t
// is 3 and the result (3,0). Parallel lines give nullopt.
std::optional<Point> intersect_lines(Point p, Point u, Point q, Point v) {
  double den = core::cross(u, v);
  if (std::abs(den) < 1e-12) return std::nullopt;
  double t = core::cross(q - p, v) / den;
  return p + u * t;
}

// A triangle as two rungs: the base, and the base shrunk towards the apex until 0.4 mm long, so
// the tip never closes to a point. A 4 mm base gives f = 0.9; a base of 0.4 mm or less gives f = 0
// and two equal rungs.
Piece wedge(Point A, Point B, Point apex, bool tipFirst) {
  double f = std::max(0.0, 1.0 - 0.4 / std::max(core::distance(A, B), 1e-9));
  if (!std::isfinite(f)) f = 0.0;
  RungPair base{A, B}, tip{A + (apex - A) * f, B + (apex - B) * f};
  return tipFirst ? Piece{tip, base} : Piece{base, tip};
}

// Points equally spaced by length along `edge`.
Polyline resample(const Polyline& edge, std::size_t m) {
  auto cum = cumulative_lengths(edge);
  Polyline out;
  // Without length there is nothing to space along, so the same point is repeated to keep the
  // count at m. Otherwise m must be at least 2, because the step divides by m - 1.
  if (cum.back() <= 0) return Polyline(m, edge.front());
  for (std::size_t j = 0; j < m; ++j)
    out.push_back(
        point_at_arc(edge, cum, cum.back() * static_cast<double>(j) / static_cast<double>(m - 1)));
  return out;
}

std::optional<Patch> build_patch(const Corner& c, double h, CornerMethod method, Point O, Point I,
                                 double s) {
  const Point V = c.join.vertex, nIn = c.join.nIn, nOut = c.join.nOut;
  // Straight across the full width from I, on the outer edge of the incoming and the outgoing
  // column.
  const Point Cin = I + nIn * (2 * h * s), Cout = I + nOut * (2 * h * s);
  // (outer, inner) to (rail A side, rail B side).
  auto oriented = [s](Point outer, Point inner) {
    return s > 0 ? RungPair{outer, inner} : RungPair{inner, outer};
  };
  const double absTheta = std::abs(c.theta);
  Patch p;
  switch (method) {
    case CornerMethod::None:
      return std::nullopt;
    case CornerMethod::Cap:
      // Only turns of 90 degrees or more are capped; gentler ones fall through to the miter.
      if (absTheta >= kRightAngle) {
        Point m = O - I;
        double ml = core::length(m);
        if (ml < 1e-12) return std::nullopt;
        m = m / ml;
        // A direction at right angles to m never reaches the cap's base line, and the divisions
        // below would blow up.
        if (std::abs(core::dot(c.tIn, m)) < 1e-9 || std::abs(core::dot(c.tOut, m)) < 1e-9)
          return std::nullopt;
        Point Q1 = Cin + c.tIn * (core::dot(m, I - Cin) / core::dot(m, c.tIn));
        Point Q2 = Cout + c.tOut * (core::dot(m, I - Cout) / core::dot(m, c.tOut));
        Point R1 = Q1 - nIn * (2 * h * s), R2 = Q2 - nOut * (2 * h * s);
        p.kind = 3;
        p.columns = {wedge(Q1, R1, I, false), wedge(Q2, R2, I, false), wedge(Q1, Q2, O, true)};
        p.cutIn = {Q1, R1};
        p.cutOut = {Q2, R2};
        return p;
      }
      [[fallthrough]];
    case CornerMethod::Miter:
      p.kind = 2;
      p.cutIn = oriented(Cin, I);
      p.cutOut = oriented(Cout, I);
      p.columns = {{p.cutIn, RungPair{O, O}}, {RungPair{O, O}, p.cutOut}};
      return p;
    case CornerMethod::Lap:
      // From 90 degrees on, the incoming column stops at X, where its outer edge meets the
      // outgoing inner edge, and the outgoing one starts there at full width.
      if (core::dot(c.tIn, c.tOut) <= 0) {
        auto X = intersect_lines(O, c.tIn, I, c.tOut);
        if (!X) return std::nullopt;
        Point Z = *X - nIn * (2 * h * s), Y = *X + nOut * (2 * h * s);
        p.kind = 1;
        p.columns = {wedge(Y, *X, O, true)};
        p.cutIn = oriented(*X, Z);
        p.cutOut = oriented(Y, *X);
        return p;
      } else {
        // For gentler turns both columns run up to O, so they overlap on the inside of the bend.
        Point O1 = O - nIn * (2 * h * s), O2 = O - nOut * (2 * h * s);
        p.kind = 1;
        p.cutIn = oriented(O, O1);
        p.cutOut = oriented(O, O2);
        p.columns = {{p.cutIn, p.cutOut}};
        return p;
      }
    case CornerMethod::Round: {
      p.kind = 1;
      p.cutIn = oriented(Cin - c.tIn * h, I - c.tIn * h);
      p.cutOut = oriented(Cout + c.tOut * h, I + c.tOut * h);
      Point u0 = nIn * s, u1 = nOut * s;
      double phi = std::atan2(core::cross(u0, u1), core::dot(u0, u1));
      // Enough arc steps to keep each at 0.4 mm or less: h = 2 and a quarter turn give 3.14 / 0.4,
      // so 8.
      int k = std::max(2, static_cast<int>(std::ceil(h * std::abs(phi) / 0.4)));
      Polyline outer{Cin - c.tIn * h};
      for (int j = 0; j <= k; ++j) {
        double a = phi * j / k;
        Point r{u0.x * std::cos(a) - u0.y * std::sin(a), u0.x * std::sin(a) + u0.y * std::cos(a)};
        outer.push_back(V + r * h);
      }
      outer.push_back(Cout + c.tOut * h);
      Polyline inner = {I - c.tIn * h, I, I + c.tOut * h};
      double olen = cumulative_lengths(outer).back();
      // The count is forced odd so that one rung is the exact middle. Both inner legs are h long,
      // so that rung lands on I. An outer length of 5.5 mm gives 14, raised to 15; the minimum is
      // 13.
      std::size_t m = static_cast<std::size_t>(std::max(12.0, std::ceil(olen / 0.4))) | 1u;
      Polyline ro = resample(outer, m), ri = resample(inner, m);
      Piece fan;
      for (std::size_t j = 0; j < m; ++j) fan.push_back(oriented(ro[j], ri[j]));
      p.columns = {fan};
      return p;
    }
  }
  return std::nullopt;
}

// Switches on the patches worth sewing that have room. Corners must come in order of position,
// since only neighbours are compared.
void select_corners(std::vector<Corner>& corners, double L, bool closed) {
  for (auto& c : corners) {
    if (!c.patch) continue;
    // A patch reaching less than 0.3 mm to both sides is not worth a cut.
    c.active = std::max(c.back, c.fwd) >= 0.3;
    double p = c.join.position;
    // On an open column the patch must not reach past either end.
    if (!closed && (p < c.back || c.fwd > L - p)) c.active = false;
  }
  std::vector<Corner*> act;
  for (auto& c : corners)
    if (c.active) act.push_back(&c);
  // A lone corner on a ring is its own neighbour and must not reach round into itself.
  if (closed && act.size() == 1 && act[0]->fwd + act[0]->back > L) act[0]->active = false;
  // Dropping a corner makes new neighbours, so the test repeats until no pair collides. Each round
  // with a collision drops at least one corner, so the loop ends.
  while (true) {
    act.clear();
    for (auto& c : corners)
      if (c.active) act.push_back(&c);
    if (act.size() < 2) break;
    std::vector<bool> mark(act.size(), false);
    bool any = false;
    std::size_t pairs = closed ? act.size() : act.size() - 1;
    for (std::size_t i = 0; i < pairs; ++i) {
      std::size_t j = (i + 1) % act.size();
      double gap = j > i ? act[j]->join.position - act[i]->join.position
                         : L - act[i]->join.position + act[j]->join.position;
      // The gentler turn gives way, and equal turns both go. Corners at 10 and 13 reaching 2
      // towards each other need 4 but have 3, so of turns of 90 and 40 degrees the 40 is dropped.
      if (act[i]->fwd + act[j]->back > gap) {
        any = true;
        double ti = std::abs(act[i]->theta), tj = std::abs(act[j]->theta);
        if (ti <= tj) mark[i] = true;
        if (tj <= ti) mark[j] = true;
      }
    }
    if (!any) break;
    for (std::size_t i = 0; i < act.size(); ++i)
      if (mark[i]) act[i]->active = false;
  }
}

std::vector<double> flatten_rails(const Piece& piece, bool sideA) {
  std::vector<double> out;
  for (const auto& r : piece) {
    Point p = sideA ? r.a : r.b;
    out.insert(out.end(), {p.x, p.y});
  }
  return out;
}

// Points from start to end every step, both ends included; a distance of 6 with step 2.5 gives 0,
// 2.5, 5 and 6. The step must be positive or the loop would not end. Coinciding ends give just the
// one point.
Polyline travel(Point from, Point to, double step) {
  Polyline out{from};
  double d = core::distance(from, to);
  if (d <= 1e-9) return out;
  for (double s = step; s < d - 1e-9; s += step) out.push_back(from + (to - from) * (s / d));
  out.push_back(to);
  return out;
}

// Round or square end shapes added to an open column's first and last rungs; returns how many
// rungs went in front.
std::size_t add_end_shapes(Piece& rungs, const std::string& ends, double h) {
  // Builds the extra rungs outwards, nearest first. The normal is flipped when it points at the
  // next midpoint, so the shape grows away from the column.
  auto end_shape = [&](const RungPair& r, Point towards) {
    Piece extra;
    Point M = r.mid();
    double rad = core::distance(r.a, M);
    if (rad < 1e-9 || (ends != "round" && ends != "square")) return extra;
    Point d = r.b - r.a;
    Point n = Point{-d.y, d.x} / core::length(d);
    if (core::dot(n, towards - M) > 0) n = -n;
    if (ends == "square") {
      extra.push_back({r.a + n * rad, r.b + n * rad});
    } else {
      for (int k = 1; k <= 7; ++k) {
        // Stops at 7/16 of a half turn, because at 8/16 the rung would have no length. With a half
        // width of 2 the last rung lies 1.96 out and is still 0.78 long.
        double th = k * std::numbers::pi / 16;
        extra.push_back({M + (r.a - M) * std::cos(th) + n * (rad * std::sin(th)),
                         M + (r.b - M) * std::cos(th) + n * (rad * std::sin(th))});
      }
    }
    return extra;
  };
  // Skips rungs whose midpoints coincide with the end one, as they give no direction. If all
  // coincide, the end midpoint itself comes back and the normal is not flipped.
  auto next_mid = [&](bool fromStart) {
    const Point M = fromStart ? rungs.front().mid() : rungs.back().mid();
    const double eps = 1e-6 * std::max(1.0, h);
    if (fromStart) {
      for (std::size_t i = 1; i < rungs.size(); ++i)
        if (core::distance(rungs[i].mid(), M) > eps) return rungs[i].mid();
    } else {
      for (std::size_t i = rungs.size() - 1; i-- > 0;)
        if (core::distance(rungs[i].mid(), M) > eps) return rungs[i].mid();
    }
    return M;
  };
  Piece head = end_shape(rungs.front(), next_mid(true));
  Piece tail = end_shape(rungs.back(), next_mid(false));
  // The outermost rung has to come first at the front, the opposite of the order end_shape builds.
  std::reverse(head.begin(), head.end());
  rungs.insert(rungs.begin(), head.begin(), head.end());
  rungs.insert(rungs.end(), tail.begin(), tail.end());
  return head.size();
}

// The rail joins sharp enough for a corner patch, each with its patch; `pre` shifts the joins'
// rung indices past the rungs added in front. Only the selected corners are active.
std::vector<Corner> find_corners(const CenterlineRails& rails, std::size_t pre, double h,
                                 CornerMethod method, bool closed) {
  std::vector<Corner> corners;
  for (const auto& j : rails.joins) {
    double c = core::cross(j.nIn, j.nOut);
    // Near-parallel normals mean the offset lines have no usable meeting point. The negated test
    // also rejects a NaN half width.
    if (!(h > 0) || std::abs(c) < 1e-9) continue;
    Corner k;
    k.join = j;
    k.join.before += pre;
    k.join.after += pre;
    // The directions of travel are the normals turned by a quarter turn.
    k.tIn = {j.nIn.y, -j.nIn.x};
    k.tOut = {j.nOut.y, -j.nOut.x};
    k.theta = std::atan2(core::cross(k.tIn, k.tOut), core::dot(k.tIn, k.tOut));
    if (std::abs(k.theta) < kMinCornerTurn) continue;
    // Intersections of the two offset lines on each side.
    auto meet = [&](double off) {
      // Cramer's rule for the point lying off along both normals, measured from the vertex.
      return Point{(off * j.nOut.y - off * j.nIn.y) / c, (j.nIn.x * off - j.nOut.x * off) / c} +
             j.vertex;
    };
    Point Pm = meet(-h), Pp = meet(h);
    Point I, O;
    double s;
    // The sign of the cross product tells the bend's side, and so which meeting point is the inner
    // one.
    if (c < 0)
      I = Pm, O = Pp, s = 1.0;
    else
      I = Pp, O = Pm, s = -1.0;
    for (Point* q : {&O, &I}) {
      double d = core::distance(*q, j.vertex);
      // Sharp turns push the meeting points far out, so they are held within 4h of the vertex. A
      // right angle needs only 1.41h; the limit takes effect from about 151 degrees.
      if (d > 4 * h && d >= 1e-12) *q = j.vertex + (*q - j.vertex) * (4 * h / d);
    }
    k.patch = build_patch(k, h, method, O, I, s);
    if (!k.patch) continue;
    for (Point p : {k.patch->cutIn.a, k.patch->cutIn.b})
      k.back = std::max(k.back, std::abs(core::dot(k.tIn, p - j.vertex)));
    for (Point p : {k.patch->cutOut.a, k.patch->cutOut.b})
      k.fwd = std::max(k.fwd, std::abs(core::dot(k.tOut, p - j.vertex)));
    corners.push_back(k);
  }
  select_corners(corners, rails.length, closed);
  return corners;
}

// The column cut at the active corners: rail pieces between them and each corner's own columns,
// in sewing order; pieces of fewer than two rungs are dropped.
std::vector<Piece> cut_at_corners(const Piece& rungs, const std::vector<const Corner*>& act,
                                  bool closed) {
  // Rail rungs strictly between a corner's outgoing cut and the next corner's incoming cut.
  auto between = [&](const Corner* from, const Corner* to) {
    Piece p;
    if (from) p.push_back(from->patch->cutOut);
    const std::size_t n = rungs.size();
    std::size_t i = from ? from->join.after : 0;
    std::size_t end = to ? to->join.before : n - 1;
    // On a ring the stretch may run past the last rung: with 10 rungs, from 8 to 1 gives 1 + 10 -
    // 8 + 1 = 4, namely 8, 9, 0 and 1.
    std::size_t count = from && to && end < i ? end + n - i + 1 : (end >= i ? end - i + 1 : 0);
    if (!closed && from && to && end < i) count = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const RungPair& r = rungs[(i + k) % n];
      Point m = r.mid();
      // Rungs whose midpoints lie within the patch's reach are left out, or the piece would double
      // back over the patch. The test against the next corner's reach mirrors this.
      if (from && core::dot(from->tOut, m - from->join.vertex) <= from->fwd) continue;
      if (to && core::dot(to->tIn, m - to->join.vertex) >= -to->back) continue;
      p.push_back(r);
    }
    if (to) p.push_back(to->patch->cutIn);
    return p;
  };
  std::vector<Piece> pieces;
  if (!closed) {
    // The open column has a rail piece before its first corner, so act must not be empty.
    pieces.push_back(between(nullptr, act.front()));
    for (std::size_t i = 0; i < act.size(); ++i) {
      for (const auto& col : act[i]->patch->columns) pieces.push_back(col);
      pieces.push_back(between(act[i], i + 1 < act.size() ? act[i + 1] : nullptr));
    }
  } else {
    for (std::size_t i = 0; i < act.size(); ++i) {
      for (const auto& col : act[i]->patch->columns) pieces.push_back(col);
      // The last corner connects back to the first; a single corner connects to itself round the
      // whole ring.
      pieces.push_back(between(act[i], act[(i + 1) % act.size()]));
    }
  }
  std::erase_if(pieces, [](const Piece& p) { return p.size() < 2; });
  return pieces;
}

// Travel stitches before and after the satin; an empty line means that point was not given.
struct EntryExitRuns {
  Polyline entry, exit;
};

// An open column: sewn in the direction that suits the entry and exit points, reached and left
// in travel stitches.
EntryExitRuns open_entry_exit(std::vector<Piece>& pieces, const std::optional<Point>& entry,
                              const std::optional<Point>& exit, double step) {
  EntryExitRuns runs;
  if (entry || exit) {
    Point e1 = pieces.front().front().mid(), e2 = pieces.back().back().mid();
    auto d = [](const std::optional<Point>& p, Point q) { return p ? core::distance(*p, q) : 0.0; };
    // Compares the total travel for both directions. A missing point counts 0 on both sides, and a
    // tie keeps the direction.
    if (d(entry, e1) + d(exit, e2) > d(entry, e2) + d(exit, e1)) {
      std::reverse(pieces.begin(), pieces.end());
      // Both the order of the pieces and the rungs inside each must turn round, or neighbouring
      // pieces would no longer meet.
      for (auto& p : pieces) std::reverse(p.begin(), p.end());
    }
  }
  if (entry) runs.entry = travel(*entry, pieces.front().front().mid(), step);
  if (exit) runs.exit = travel(pieces.back().back().mid(), *exit, step);
  return runs;
}

// The run from `entry` onto the ring of rung midpoints and along it, the shorter way, to the
// seam (the first midpoint).
Polyline entry_along_ring(const std::vector<Piece>& pieces, Point entry, double step) {
  Polyline mids;
  for (const auto& p : pieces)
    for (const auto& r : p) push_distinct(mids, r.mid());
  std::size_t near = 0;
  double bd = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < mids.size(); ++i)
    if (core::distance(mids[i], entry) < bd) bd = core::distance(mids[i], entry), near = i;
  auto cum = cumulative_lengths(mids);
  // The closing stretch from the last midpoint to the first is not in cum, so it is added here.
  double ring = cum.back() + core::distance(mids.back(), mids.front());
  double fwd = ring - cum[near];  // forwards from `near` round to the seam (index 0)
  Polyline run = travel(entry, mids[near], step);
  Polyline path;
  // ring - fwd is the way back to index 0. On a ring of 100 with near at 70, forwards is 30 and
  // wins.
  if (fwd < ring - fwd) {
    for (std::size_t i = near; i < mids.size(); ++i) path.push_back(mids[i]);
    path.push_back(mids.front());
  } else {
    for (std::size_t i = near + 1; i-- > 0;) path.push_back(mids[i]);
  }
  RunningConfig rc;
  rc.lengths = {mm_to_tenths(step)};
  Polyline scaled;
  // The running path is generated in tenths of a millimetre, like the stitch length set above,
  // then converted back.
  for (Point q : path) scaled.push_back(mm_to_tenths(q));
  for (Point q : generate_running_path(scaled, rc)) push_distinct(run, tenths_to_mm(q));
  return run;
}

// A closed column: its seam moved to the rung nearest the exit (else the entry), which is
// reached along the ring when entry and exit differ.
EntryExitRuns closed_entry_exit(std::vector<Piece>& pieces, const std::optional<Point>& entry,
                                const std::optional<Point>& exit, double step) {
  EntryExitRuns runs;
  if (!entry && !exit) return runs;
  // The exit wins because sewing ends at the seam; the entry can still be led there along the
  // ring.
  Point target = exit ? *exit : *entry;
  std::size_t seamPiece = 0, seamRung = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t p = 0; p < pieces.size(); ++p)
    for (std::size_t r = 0; r < pieces[p].size(); ++r) {
      double dd = core::distance(pieces[p][r].mid(), target);
      if (dd < best) best = dd, seamPiece = p, seamRung = r;
    }
  std::vector<Piece> rot;
  Piece tail(pieces[seamPiece].begin() + static_cast<long>(seamRung), pieces[seamPiece].end());
  // The seam rung belongs to both halves, so sewing starts and ends on it. Splitting 5 rungs at
  // index 3 gives a tail of 3 and 4 and a head of 0 to 3.
  Piece headPart(pieces[seamPiece].begin(),
                 pieces[seamPiece].begin() + static_cast<long>(seamRung) + 1);
  rot.push_back(tail);
  for (std::size_t k = 1; k < pieces.size(); ++k)
    rot.push_back(pieces[(seamPiece + k) % pieces.size()]);
  rot.push_back(headPart);
  // A split at a piece's first or last rung leaves a one-rung half, which is dropped. Pieces come
  // in with at least two rungs, so the other half survives.
  std::erase_if(rot, [](const Piece& p) { return p.size() < 2; });
  pieces = std::move(rot);
  const Point seam = pieces.front().front().mid();
  if (exit) runs.exit = travel(seam, *exit, step);
  if (entry) {
    runs.entry = !exit || *exit == *entry ? travel(*entry, seam, step)
                                          : entry_along_ring(pieces, *entry, step);
  }
  return runs;
}

// Entry run, each piece's satin and exit run as one stitch path; pieces are joined in travel
// stitches.
std::vector<double> sew_pieces(const EntryExitRuns& runs, const std::vector<Piece>& pieces,
                               const WireSatinConfig& config, double step) {
  // Each piece is sewn as an open column without its own entry or exit, since the runs already
  // cover those.
  WireSatinConfig inner = config;
  inner.entryPoint.reset();
  inner.exitPoint.reset();
  inner.closed = false;
  std::vector<double> out;
  auto emit = [&](Point p) {
    // Pieces share their cut rungs: a piece may begin where the previous one ended.
    if (out.size() >= 3 && core::distance({out[out.size() - 3], out[out.size() - 2]}, p) <= 1e-9)
      return;
    // The flag is 0 for the very first point and 1 for those after it.
    out.insert(out.end(), {p.x, p.y, out.empty() ? 0.0 : 1.0});
    check_output_size(out.size() / 3);
  };
  for (Point p : runs.entry) emit(p);
  for (const Piece& p : pieces) {
    std::vector<double> v = generate_satin(flatten_rails(p, true), flatten_rails(p, false), inner);
    // A piece may end where it began (its top sewn back over its underlay); reach the next one
    // with travel stitches rather than one long stitch.
    if (!out.empty() && v.size() >= 3) {
      Point last{out[out.size() - 3], out[out.size() - 2]};
      Polyline link = travel(last, {v[0], v[1]}, step);
      // The link's first point is already in the output and its last is the first satin point, so
      // only those between are added.
      for (std::size_t i = 1; i + 1 < link.size(); ++i) emit(link[i]);
    }
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) emit({v[i], v[i + 1]});
  }
  // The run's first point is the midpoint of the end rung, so it is skipped and the path goes on
  // from the last satin stitch.
  for (std::size_t i = runs.exit.empty() ? 0 : 1; i < runs.exit.size(); ++i) emit(runs.exit[i]);
  return out;
}

}  // namespace

// Ignores case; names it does not know give None, which leaves corners unpatched.
CornerMethod corner_method_from_name(std::string_view name) {
  std::string n = lower(name);
  if (n == "miter" || n == "mitre") return CornerMethod::Miter;
  if (n == "cap") return CornerMethod::Cap;
  if (n == "lap" || n == "overlap") return CornerMethod::Lap;
  if (n == "round") return CornerMethod::Round;
  return CornerMethod::None;
}

std::vector<double> satin_from_centerline_with_method(std::span<const double> anchors,
                                                      std::span<const double> handlesOut,
                                                      std::span<const double> handlesIn, double h,
                                                      std::string_view cornerStyle,
                                                      std::string_view cornerMethod,
                                                      const WireSatinConfig& config) {
  const bool closed = config.closed;
  CenterlineRails rails =
      offset_centerline_rails(anchors, handlesOut, handlesIn, h, closed, cornerStyle);
  if (rails.a.size() < 2) return {};

  // Rungs with their end shapes.
  Piece rungs;
  for (std::size_t i = 0; i < rails.a.size(); ++i) rungs.push_back({rails.a[i], rails.b[i]});
  // Join indices refer to the rails, so they must be shifted by the rungs added in front. A ring
  // has no ends and needs no shift.
  const std::size_t pre = closed ? 0 : add_end_shapes(rungs, lower(config.ends.value_or("")), h);

  auto whole_column = [&]() {
    // config goes on unchanged here, so entry, exit and closing are left to generate_satin.
    std::vector<double> fa = flatten_rails(rungs, true), fb = flatten_rails(rungs, false);
    return generate_satin(fa, fb, config);
  };
  const CornerMethod method = corner_method_from_name(cornerMethod);
  if (method == CornerMethod::None || config.motifColumn) return whole_column();

  const std::vector<Corner> corners = find_corners(rails, pre, h, method, closed);
  // These pointers look into corners, which must stay alive and unmoved until the cutting is done.
  std::vector<const Corner*> act;
  for (const auto& c : corners)
    if (c.active) act.push_back(&c);
  if (act.empty()) return whole_column();
  std::vector<Piece> pieces = cut_at_corners(rungs, act, closed);
  if (pieces.empty()) return whole_column();

  // A missing or non-finite length gives 2.5 mm. The floor of 0.1 keeps travel's loop finite for
  // zero or negative settings.
  const double step =
      std::max(0.1, config.entryExitStitchLengthMm && std::isfinite(*config.entryExitStitchLengthMm)
                        ? *config.entryExitStitchLengthMm
                        : 2.5);
  // Reorders pieces in place, so it has to run before they are sewn.
  const EntryExitRuns runs =
      closed ? closed_entry_exit(pieces, config.entryPoint, config.exitPoint, step)
             : open_entry_exit(pieces, config.entryPoint, config.exitPoint, step);
  return sew_pieces(runs, pieces, config, step);
}

std::vector<double> satin_from_centerline(std::span<const double> anchors,
                                          std::span<const double> handlesOut,
                                          std::span<const double> handlesIn, double halfWidthMm,
                                          std::string_view cornerStyle,
                                          const WireSatinConfig& config) {
  return satin_from_centerline_with_method(anchors, handlesOut, handlesIn, halfWidthMm, cornerStyle,
                                           "", config);
}

}  // namespace fennorbeck::stitch
