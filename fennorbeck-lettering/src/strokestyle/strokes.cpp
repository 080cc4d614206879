// Strokes: every linked group of branches ordered, oriented and joined into one centre line.
#include <algorithm>
#include <cmath>
#include <limits>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"
#include "internal.hpp"

namespace fennorbeck::lettering {

namespace {

using Samples = std::vector<StrokeSample>;

// Turns linked groups of branches into centre lines with half widths. For each component the
// branches are ordered and oriented, their samples joined, the direction made canonical, and the
// line resampled, smoothed, repaired and finally sorted among the others. Centre points and half
// widths are parallel lists, so every step that rebuilds one rebuilds the other. A closed stroke
// loses its repeated end sample while it is being turned and gets it back before resampling. The
// end helpers read the front or back sample, so branches must have samples before they are
// ordered.
Point first_pt(const Samples& s, bool rev) {
  const auto& x = rev ? s.back() : s.front();
  return {x.x, x.y};
}
// The exit of a branch is the entry of the same branch read the other way.
Point last_pt(const Samples& s, bool rev) { return first_pt(s, !rev); }
std::size_t first_node(const Samples& s, bool rev) { return rev ? s.back().node : s.front().node; }
std::size_t last_node(const Samples& s, bool rev) { return first_node(s, !rev); }

// Orients the branches after the first one (whose direction is given) and returns the jumps.
double orient(std::vector<std::pair<std::size_t, bool>>& order, const StrokeGraph& g) {
  double total = 0;
  for (std::size_t i = 1; i < order.size(); ++i) {
    const Samples& prev = g.vertices.at(order[i - 1].first);
    const Samples& cur = g.vertices.at(order[i].first);
    const std::size_t end_node = last_node(prev, order[i - 1].second);
    const Point end = last_pt(prev, order[i - 1].second);
    bool rev;
    // A shared node settles the direction before any distance is measured. If both ends of the
    // branch sit on that node, it is read backwards.
    if (cur.back().node == end_node)
      rev = true;
    else if (cur.front().node == end_node)
      rev = false;
    else
      rev = core::distance(first_pt(cur, true), end) < core::distance(first_pt(cur, false), end);
    order[i].second = rev;
    total += core::distance(end, first_pt(cur, rev));
  }
  return total;
}

// A stroke can be drawn either way and a closed one from any point; skeleton node numbers (and
// so the search's ties) are not the same on every platform. Strokes therefore start at their
// lower-left end (smallest x + y), and closed ones run counter-clockwise.
void canonical_direction(Samples& s, LetterStroke& st) {
  if (s.size() < 2) return;
  auto key = [](const StrokeSample& a) { return a.x + a.y; };
  if (st.closed) {
    std::size_t first = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
      if (key(s[i]) < key(s[first]) - 1e-9 ||
          (std::abs(key(s[i]) - key(s[first])) <= 1e-9 && s[i].x < s[first].x))
        first = i;
    // This relies on the caller having removed the repeated end sample; otherwise the duplicate
    // would land in the middle of the line.
    std::rotate(s.begin(), s.begin() + std::ptrdiff_t(first), s.end());
    Ring ring;
    for (const auto& x : s) ring.push_back({x.x, x.y});
    // The first sample is left out of the reversal, so the chosen start point survives the change
    // of direction.
    if (ring_signed_area(ring) < 0) std::reverse(s.begin() + 1, s.end());
    return;
  }
  // Ends that tie within 1e-9 leave the stroke as it is, so rounding cannot flip it.
  if (key(s.back()) < key(s.front()) - 1e-9) {
    std::reverse(s.begin(), s.end());
    std::reverse(st.branch_order.begin(), st.branch_order.end());
  }
}

}  // namespace

// Returns the branches in drawing order, each with a flag for reading it backwards. Groups of 3 to
// 12 get an exact search for the smallest total jump between consecutive ends; others are walked
// greedily along their links. The exact search visits every subset, so its tables double with each
// branch and reach 98304 entries at 12.
std::vector<std::pair<std::size_t, bool>> order_branches(const std::vector<std::size_t>& group,
                                                         const StrokeGraph& g) {
  std::vector<std::pair<std::size_t, bool>> order;
  const std::size_t k = group.size();
  if (k == 0) return order;
  if (k >= 3 && k <= 12) {
    const std::size_t full = (std::size_t{1} << k) - 1;
    const double inf = std::numeric_limits<double>::infinity();
    // State: (used set, last branch, its direction) -> cost and predecessor.
    auto at = [&](std::size_t mask, std::size_t last, int dir) { return (mask * k + last) * 2 + dir; };
    std::vector<double> cost((full + 1) * k * 2, inf);
    std::vector<int64_t> pred((full + 1) * k * 2, -1);
    // Any branch may come first in either direction, at no cost.
    for (std::size_t b = 0; b < k; ++b)
      for (int d = 0; d < 2; ++d) cost[at(std::size_t{1} << b, b, d)] = 0;
    // Rising order is enough: each step adds a bit and so leads to a larger mask, and a state is
    // final by the time it is read.
    for (std::size_t mask = 1; mask <= full; ++mask)
      for (std::size_t last = 0; last < k; ++last)
        for (int d = 0; d < 2; ++d) {
          const double c = cost[at(mask, last, d)];
          if (!(mask >> last & 1) || c == inf) continue;
          const Point exit = last_pt(g.vertices.at(group[last]), d == 1);
          for (std::size_t nb = 0; nb < k; ++nb) {
            if (mask >> nb & 1) continue;
            for (int nd = 0; nd < 2; ++nd) {
              const double nc =
                  c + core::distance(exit, first_pt(g.vertices.at(group[nb]), nd == 1));
              const std::size_t s = at(mask | std::size_t{1} << nb, nb, nd);
              // Requiring a real gain keeps the first predecessor found when two routes differ
              // only by rounding.
              if (nc < cost[s] - 1e-12) {
                cost[s] = nc;
                pred[s] = int64_t(at(mask, last, d));
              }
            }
          }
        }
    std::size_t best = at(full, 0, 0);
    for (std::size_t last = 0; last < k; ++last)
      for (int d = 0; d < 2; ++d)
        // A reversed order costs the same up to rounding: only a clear gain replaces the first
        // found, so the choice does not hang on the platform's last bits.
        if (cost[at(full, last, d)] < cost[best] - 1e-9) best = at(full, last, d);
    // Predecessors lead from the last branch back to a starting state, marked -1, so the list
    // comes out reversed.
    for (int64_t s = int64_t(best); s >= 0; s = pred[std::size_t(s)]) {
      // Undoes the packing of the state index: with k = 3, mask 5, last 2 and direction 1 the
      // index is 35, and 35 / 2 = 17 leaves 2 modulo 3, with the odd bit giving the direction.
      const std::size_t last = (std::size_t(s) / 2) % k;
      order.push_back({group[last], (s % 2) == 1});
    }
    std::reverse(order.begin(), order.end());
    return order;
  }
  // Walk: start at a branch with at most one link inside the group, go to the nearest.
  const std::set<std::size_t> in(group.begin(), group.end());
  // Links may lead to branches outside the group, for instance ones with no samples, and these
  // must not enter the walk.
  auto links_in = [&](std::size_t b) {
    std::vector<std::size_t> out;
    if (const auto it = g.links.find(b); it != g.links.end())
      for (std::size_t m : it->second)
        if (in.count(m)) out.push_back(m);
    return out;
  };
  // Kept if every branch has two or more links inside the group, as in a loop, where no natural
  // end exists.
  std::size_t cur = group.front();
  for (std::size_t b : group)
    if (links_in(b).size() <= 1) {
      cur = b;
      break;
    }
  std::set<std::size_t> visited{cur};
  order.push_back({cur, false});
  for (;;) {
    const Samples& cs = g.vertices.at(cur);
    std::optional<std::size_t> next;
    double nd = std::numeric_limits<double>::infinity();
    for (std::size_t m : links_in(cur)) {
      if (visited.count(m)) continue;
      const Samples& ms = g.vertices.at(m);
      // Directions are not settled yet, so a neighbour is ranked by the closest of the four
      // possible pairs of ends.
      double d = std::numeric_limits<double>::infinity();
      for (bool r1 : {false, true})
        for (bool r2 : {false, true}) d = std::min(d, core::distance(last_pt(cs, r1), first_pt(ms, r2)));
      if (!next || d < nd) next = m, nd = d;
    }
    // The walk stops at the first branch whose linked neighbours have all been visited.
    if (!next) break;
    visited.insert(*next);
    order.push_back({*next, false});
    cur = *next;
  }
  // Only the first branch's direction is open, as orient derives the rest from it. Both choices
  // are tried, and the unreversed one wins ties, so a single branch is never reversed here.
  auto forward = order, backward = order;
  backward[0].second = true;
  const double tf = orient(forward, g), tb = orient(backward, g);
  return tb < tf - 1e-9 ? backward : forward;
}

namespace {

// Where the centre line crosses a ring edge: its arc position along the centre line, the
// centre-line segment and the ring's arc position there.
struct Crossing {
  double arc = 0;
  std::size_t seg = 0;
  // Fraction of the way from centre point seg to the next one, between 0 and 1.
  double seg_t = 0;
  std::size_t ring = 0;
  double ring_arc = 0;
  Point at;
};

// Ring edges sorted by their left end, with the widest edge's width: the edges a box can
// meet lie in one stretch of the order.
struct EdgeIndex {
  struct Edge {
    double x0, x1, y0, y1;
    std::size_t ring, index;
  };
  std::vector<Edge> edges;
  double widest = 0;
  explicit EdgeIndex(const Rings& rings) {
    for (std::size_t k = 0; k < rings.size(); ++k) {
      const Ring& r = rings[k];
      // Such rings enclose nothing, and repair_excursions gives them only a one-entry arc list,
      // which has no value for an edge's far end.
      if (r.size() <= 2) continue;
      for (std::size_t j = 0; j < r.size(); ++j) {
        const Point p = r[j], q = r[(j + 1) % r.size()];
        edges.push_back({std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.y, q.y),
                         std::max(p.y, q.y), k, j});
        widest = std::max(widest, edges.back().x1 - edges.back().x0);
      }
    }
    std::stable_sort(edges.begin(), edges.end(),
                     [](const Edge& a, const Edge& b) { return a.x0 < b.x0; });
  }
};

// Finds all crossings of the centre line with the ring edges. One that falls on a point shared by
// two centre segments can be reported by both with practically the same arc, so users must expect
// near-zero gaps between neighbours.
std::vector<Crossing> centre_crossings(const Polyline& c, const std::vector<double>& arcs,
                                       const Rings& rings, const EdgeIndex& index,
                                       const std::vector<std::vector<double>>& ring_arcs) {
  std::vector<Crossing> out;
  for (std::size_t i = 0; i + 1 < c.size(); ++i) {
    const Point a = c[i], r = c[i + 1] - a;
    // Parameters may pass the ends by 1e-12, so the box is widened a little.
    const double slack = 1e-9 * (std::abs(r.x) + std::abs(r.y)) + 1e-12;
    const double lox = std::min(a.x, c[i + 1].x) - slack, hix = std::max(a.x, c[i + 1].x) + slack;
    const double loy = std::min(a.y, c[i + 1].y) - slack, hiy = std::max(a.y, c[i + 1].y) + slack;
    // An edge starting further left than this cannot reach the box: with the box at 10 and the
    // widest edge 3, edges starting before 7 end before 10.
    auto it = std::lower_bound(
        index.edges.begin(), index.edges.end(), lox - index.widest - slack,
        [](const EdgeIndex::Edge& e, double x) { return e.x0 < x; });
    for (; it != index.edges.end() && it->x0 <= hix; ++it) {
      if (it->x1 < lox || it->y1 < loy || it->y0 > hiy) continue;
      const std::size_t k = it->ring, j = it->index;
      const Ring& ring = rings[k];
      const Point p = ring[j], q = ring[(j + 1) % ring.size()];
      const Point s = q - p;
      const double den = core::cross(r, s);
      // Parallel edges have no single crossing; the negated test also drops NaN.
      if (!(std::abs(den) >= 1e-12)) continue;
      const double t = core::cross(p - a, s) / den, u = core::cross(p - a, r) / den;
      constexpr double lo = -1e-12, hi = 1.000000000001;
      if (t < lo || t > hi || u < lo || u > hi) continue;
      // The tolerance may let a parameter slip just past an end; clamping keeps the arc positions
      // within their segment and edge.
      const double tc = std::clamp(t, 0.0, 1.0), uc = std::clamp(u, 0.0, 1.0);
      out.push_back({arcs[i] + tc * (arcs[i + 1] - arcs[i]), i, tc, k,
                     ring_arcs[k][j] + uc * (ring_arcs[k][j + 1] - ring_arcs[k][j]), a + r * tc});
    }
  }
  // By arc position along the centre line, then in ring and edge order as found unsorted.
  std::stable_sort(out.begin(), out.end(), [](const Crossing& x, const Crossing& y) {
    if (x.arc != y.arc) return x.arc < y.arc;
    return x.ring < y.ring || (x.ring == y.ring && x.ring_arc < y.ring_arc);
  });
  return out;
}

// The ring's points strictly between two arc positions, the shorter way round, with the run's
// length.
std::pair<Polyline, double> ring_run(const Ring& ring, const std::vector<double>& arcs, double from,
                                     double to) {
  const double total = arcs.back();
  // The added turns keep the argument of fmod positive. On a ring of length 100, going from 90 to
  // 10 gives 20 ahead, so the run goes forward over the ring's start.
  const double ahead = std::fmod(to - from + 2 * total, total);
  const bool forward = ahead <= total - ahead;
  Polyline pts;
  const std::size_t n = ring.size();
  if (forward) {
    // Ring point j lies at arcs[j]; take those with 0 < (arcs[j] - from) mod total < ahead.
    for (std::size_t k = 0; k < n; ++k) {
      // Starts at the first ring point beyond the position. The search leaves out the final entry,
      // the full length, because that is point 0 again; the modulo makes the wrap.
      const std::size_t j = (std::size_t(std::upper_bound(arcs.begin(), arcs.end() - 1, from) -
                                         arcs.begin()) + k) % n;
      const double d = std::fmod(arcs[j] - from + 2 * total, total);
      // Points are met in the order of the run, so the first one outside it ends the search.
      if (!(d > 0 && d < ahead)) break;
      pts.push_back(ring[j]);
    }
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t first =
          std::size_t(std::lower_bound(arcs.begin(), arcs.end() - 1, from) - arcs.begin());
      // Steps back from the point just before the position; adding 2 * n keeps the unsigned index
      // from dropping below zero.
      const std::size_t j = (first + 2 * n - 1 - k) % n;
      const double d = std::fmod(from - arcs[j] + 2 * total, total);
      if (!(d > 0 && d < total - ahead)) break;
      pts.push_back(ring[j]);
    }
  }
  return {pts, forward ? ahead : total - ahead};
}

double distance_to_ring(Point p, const Ring& ring) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < ring.size(); ++i)
    best = std::min(best, core::point_segment_distance(p, ring[i], ring[(i + 1) % ring.size()]));
  return best;
}

Point point_at_length(const Polyline& line, double at) {
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const double len = core::distance(line[i], line[i + 1]);
    // Zero-length segments are passed over, as they would divide by zero. A length beyond the end
    // gives the last point.
    if (at <= len && len > 0) return line[i] + (line[i + 1] - line[i]) * (at / len);
    at -= len;
  }
  return line.empty() ? Point{} : line.back();
}

}  // namespace

// Replaces short parts of the centre line that leave the letter by the stretch of outline between
// their two crossings. Rounds repeat because a changed line can have new crossings, up to a fixed
// number. The centre line must not be empty and needs one half width per point.
void repair_excursions(LetterStroke& st, const Rings& rings, double step) {
  constexpr int kMaxRounds = 8;
  // One excursion, and the outline run replacing it, may each be up to 24 steps long, and all runs
  // together 48: with a step of 2 that is 48 and 96.
  const double limit = 24 * step, total_limit = 48 * step;
  std::vector<std::vector<double>> ring_arcs;
  for (const Ring& r : rings) ring_arcs.push_back(r.size() > 2 ? core::ring_arc_lengths(r, true)
                                                               : std::vector<double>{0});
  const EdgeIndex index(rings);
  const LetterStroke original = st;
  double replaced = 0;
  for (int round = 0; round < kMaxRounds; ++round) {
    // The last round, which finds nothing left to change, is counted as well.
    st.repair_rounds = round + 1;
    const auto arcs = core::polyline_arc_lengths(st.centre);
    const auto xs = centre_crossings(st.centre, arcs, rings, index, ring_arcs);
    Polyline centre;
    std::vector<double> widths;
    std::size_t copied = 0;  // centre-line points [0, copied) are in the new line
    auto half_width_at = [&](const Crossing& x) {
      const std::size_t i = std::min(x.seg + 1, st.half_widths.size() - 1);
      return st.half_widths[x.seg] * (1 - x.seg_t) + st.half_widths[i] * x.seg_t;
    };
    bool changed = false;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
      const Crossing &a = xs[k], &b = xs[k + 1];
      // Only neighbouring crossings of the same ring can bound an excursion. The tiny minimum gap
      // drops one crossing reported twice, by adjoining segments or edges.
      if (a.ring != b.ring || !(b.arc - a.arc > 1e-9) || b.arc - a.arc > limit) continue;
      if (a.seg + 1 < copied) continue;  // overlaps the previous repair
      // The midpoint stands for the whole part, since no other recorded crossing lies between the
      // two.
      const Point mid = point_at_length(st.centre, 0.5 * (a.arc + b.arc));
      if (point_in_rings(mid, rings)) continue;
      // A part already lying on the outline (a run put there by an earlier round) is no
      // excursion, whichever side the winding rule puts its points on.
      if (distance_to_ring(mid, rings[a.ring]) <= 1e-9 * std::max(step, 1.0)) continue;
      auto [run, run_len] = ring_run(rings[a.ring], ring_arcs[a.ring], a.ring_arc, b.ring_arc);
      if (run_len > limit) continue;
      // The sum runs over all rounds. Passing the total limit undoes every repair made so far, so
      // a stroke is never left half repaired, though its round count is kept.
      replaced += run_len;
      if (replaced > total_limit) {
        st = original;
        st.repair_rounds = round + 1;
        return;
      }
      // Copies up to the start of the crossed segment. If the previous repair ended on this same
      // segment, nothing is copied.
      for (; copied <= a.seg; ++copied)
        centre.push_back(st.centre[copied]), widths.push_back(st.half_widths[copied]);
      run.insert(run.begin(), a.at);
      run.push_back(b.at);
      // Widths are read from the old line at both crossings and blended along the run, so they
      // join without a jump.
      const double wa = half_width_at(a), wb = half_width_at(b);
      double along = 0;
      for (std::size_t i = 0; i < run.size(); ++i) {
        if (i > 0) along += core::distance(run[i - 1], run[i]);
        centre.push_back(run[i]);
        widths.push_back(run_len > 0 ? wa + (wb - wa) * std::min(1.0, along / run_len) : wa);
      }
      st.repair_points.push_back(point_at_length(run, 0.5 * run_len));
      // Copying resumes at the first old point after the second crossing; everything between the
      // crossings is dropped.
      copied = b.seg + 1;
      changed = true;
    }
    if (!changed) return;
    for (; copied < st.centre.size(); ++copied)
      centre.push_back(st.centre[copied]), widths.push_back(st.half_widths[copied]);
    st.centre = std::move(centre);
    st.half_widths = std::move(widths);
  }
}

// Smooths the part of a stroke around a place where other lines, given as refs, come in. The part
// is cut out, resampled, corner-cut and put back between the untouched ends. The stroke is
// assigned only at the very end, so every early return leaves it unchanged.
void smooth_centre_line(LetterStroke& st, Point at, const std::vector<Polyline>& refs,
                        double step) {
  Polyline& c = st.centre;
  if (c.size() < 3 || st.half_widths.size() != c.size() || !(step > 0) || refs.empty()) return;
  const auto arcs = core::polyline_arc_lengths(c);
  const double len = arcs.back();
  if (!std::isfinite(len) || len <= 0) return;
  // The place need not lie on the line, so the nearest centre point stands in for it.
  std::size_t near = 0;
  for (std::size_t i = 1; i < c.size(); ++i)
    if (core::distance(c[i], at) < core::distance(c[near], at)) near = i;
  const double from = arcs[near], margin = 0.05 * step;
  // Out from the place until the line is 3 steps clear of the arms that end there.
  auto clear_at = [&](double dir) {
    // The search goes at most 16 steps each way and stops a small margin short of the stroke's
    // ends. If the line never gets clear, this limit is used.
    const double limit = dir < 0 ? std::max(from - 16 * step, margin)
                                 : std::min(from + 16 * step, len - margin);
    for (double t = from; dir < 0 ? t >= limit : t <= limit; t += dir * 0.5 * step)
      if (distance_to_polylines(point_at_length(c, t), refs) >= 3 * step) return t;
    return limit;
  };
  // Five more steps on each side give the curve room to blend in, so the part can reach 21 steps
  // from the place.
  const double a0 = std::max(0.0, clear_at(-1) - 5 * step);
  const double a1 = std::min(len, clear_at(1) + 5 * step);
  // A closed line keeps its seam: a part running over it is left alone.
  if (!(a1 - a0 > step) || (st.closed && (a0 <= 0 || a1 >= len))) return;
  Polyline part{point_at_length(c, a0)};
  // Kept: the points before a0 and after a1; the part holds those strictly between.
  std::size_t i0 = 0;
  while (i0 < c.size() && arcs[i0] < a0) ++i0;
  // Points exactly at a0 or a1 go neither into the part nor into the kept ends, because the
  // interpolated end points take their place; keeping them would double a point.
  std::size_t i1 = i0;
  while (i1 < c.size() && arcs[i1] <= a0) ++i1;
  for (; i1 < c.size() && arcs[i1] < a1; ++i1) part.push_back(c[i1]);
  while (i1 < c.size() && arcs[i1] <= a1) ++i1;
  part.push_back(point_at_length(c, a1));
  Polyline even;
  try {
    even = core::resample_polyline_uniform(part, step, false);
  } catch (const std::exception&) {
    return;
  }
  if (even.size() < 3) return;
  // Pins the ends to the exact cut positions, so the part meets the kept line without a gap.
  even.front() = part.front(), even.back() = part.back();
  const Polyline cut = corner_cutting(even, 2);
  // Half widths follow the old line by arc length, the cut part spread over [a0, a1].
  auto width_at = [&](double t) {
    const auto hi = std::lower_bound(arcs.begin(), arcs.end(), t);
    if (hi == arcs.begin()) return st.half_widths.front();
    if (hi == arcs.end()) return st.half_widths.back();
    const std::size_t j = std::size_t(hi - arcs.begin());
    // Coincident points give a zero span, and the earlier point's width is then used.
    const double span = arcs[j] - arcs[j - 1];
    const double u = span > 0 ? (t - arcs[j - 1]) / span : 0.0;
    return st.half_widths[j - 1] + (st.half_widths[j] - st.half_widths[j - 1]) * u;
  };
  const auto cut_arcs = core::polyline_arc_lengths(cut);
  const double cut_len = std::max(cut_arcs.back(), 1e-12);
  Polyline centre(c.begin(), c.begin() + std::ptrdiff_t(i0));
  std::vector<double> widths(st.half_widths.begin(), st.half_widths.begin() + std::ptrdiff_t(i0));
  for (std::size_t k = 0; k < cut.size(); ++k) {
    centre.push_back(cut[k]);
    // Cutting corners shortens the part, so its lengths are stretched back onto the old range: if
    // 10 shrank to 8, the point at 4 takes the old width at a0 + 5.
    widths.push_back(width_at(a0 + (a1 - a0) * cut_arcs[k] / cut_len));
  }
  centre.insert(centre.end(), c.begin() + std::ptrdiff_t(i1), c.end());
  widths.insert(widths.end(), st.half_widths.begin() + std::ptrdiff_t(i1), st.half_widths.end());
  st.centre = std::move(centre);
  st.half_widths = std::move(widths);
}

// Makes one stroke per component that has samples. Smoothing comes before repair, so that
// excursions caused by smoothing are caught too.
std::vector<LetterStroke> build_strokes(const StrokeGraph& g, const Rings& rings, double step) {
  std::vector<LetterStroke> strokes;
  std::set<std::size_t> seen;
  for (const auto& [b, samples] : g.vertices) {
    if (seen.count(b)) continue;
    const auto comp = g.component(b);
    seen.insert(comp.begin(), comp.end());
    std::vector<std::size_t> group;
    // A link can name a branch without a vertex or samples, and order_branches would fail on
    // either.
    for (std::size_t m : comp)
      if (g.vertices.count(m) && !g.vertices.at(m).empty()) group.push_back(m);
    if (group.empty()) continue;
    const auto order = order_branches(group, g);
    Samples joined;
    LetterStroke st;
    for (const auto& [br, rev] : order) {
      Samples s = g.vertices.at(br);
      if (rev) std::reverse(s.begin(), s.end());
      std::size_t from = 0;
      // Consecutive branches often share a node; its sample is kept once, as a doubled point would
      // add a zero-length segment.
      if (!joined.empty() && joined.back().node == s.front().node) from = 1;
      joined.insert(joined.end(), s.begin() + std::ptrdiff_t(from), s.end());
      st.branch_order.push_back(uint32_t(br));
    }
    // At least three samples must remain after the repeated one is removed. This has to happen
    // before canonical_direction, which rotates closed strokes.
    if (joined.size() > 3 && joined.front().node == joined.back().node) {
      st.closed = 1;
      joined.pop_back();
    }
    canonical_direction(joined, st);
    for (const auto& s : joined) {
      st.centre.push_back({s.x, s.y});
      st.half_widths.push_back(s.half_width);
    }
    // The seam is restored only now, because rotation may have moved the start.
    if (st.closed) {
      st.centre.push_back(st.centre.front());
      st.half_widths.push_back(st.half_widths.front());
    }
    // Resample at the skeleton step, half widths interpolated by arc length.
    const auto arcs = core::polyline_arc_lengths(st.centre);
    const double len = arcs.empty() ? 0.0 : arcs.back();
    // A stroke shorter than one step keeps its joined points as they are.
    if (step > 0 && std::isfinite(len) && len >= step) {
      Polyline open = st.centre;
      // The resampler is told that the line is closed, so the repeated point is taken off here and
      // put back afterwards.
      if (st.closed) open.pop_back();
      Polyline res;
      // Outlines with many coincident points have a tiny mean edge; no stroke needs more
      // centre-line points than this.
      constexpr double kMaxCentrePoints = 4096;
      // A length of 10000 with a step of 1 is spaced at about 2.44 instead.
      const double spacing = std::max(step, len / kMaxCentrePoints);
      try {
        res = core::resample_polyline_uniform(open, spacing, st.closed != 0);
      } catch (const std::exception&) {
        res = open;
      }
      if (st.closed && !res.empty()) res.push_back(res.front());
      const auto new_arcs = core::polyline_arc_lengths(res);
      const double new_len = new_arcs.empty() ? 0.0 : new_arcs.back();
      // Resampling changes a closed line's length a little; the ratio maps new positions onto the
      // old length, so the seam gets the same width from both sides.
      const double ratio = st.closed ? len / std::max(new_len, 1e-9) : 1.0;
      std::vector<double> hw;
      // New positions only rise, so the segment index moves forward once over the whole line and
      // never restarts.
      std::size_t seg = 0;
      for (double a : new_arcs) {
        const double t = std::clamp(a * ratio, 0.0, len);
        while (seg + 2 < arcs.size() && arcs[seg + 1] < t) ++seg;
        const double span = arcs[seg + 1] - arcs[seg];
        const double u = span > 0 ? std::clamp((t - arcs[seg]) / span, 0.0, 1.0) : 0.0;
        hw.push_back(st.half_widths[seg] * (1 - u) + st.half_widths[seg + 1] * u);
      }
      st.centre = std::move(res);
      st.half_widths = std::move(hw);
    }
    for (const SmoothingPlace& place : g.smoothing) {
      // A place applies only if all its branches ended up in this component. References count only
      // from other components, since a stroke must not be kept clear of itself.
      const bool runs_here = std::all_of(place.branches.begin(), place.branches.end(),
                                         [&](std::size_t b) { return comp.count(b) > 0; });
      std::vector<Polyline> refs;
      for (std::size_t b : place.references)
        if (const auto v = g.vertices.find(b); v != g.vertices.end() && !comp.count(b)) {
          Polyline line;
          for (const auto& x : v->second) line.push_back({x.x, x.y});
          refs.push_back(std::move(line));
        }
      if (runs_here && !refs.empty()) smooth_centre_line(st, place.at, refs, step);
    }
    if (st.centre.size() >= 2 && st.half_widths.size() == st.centre.size())
      repair_excursions(st, rings, step);
    strokes.push_back(std::move(st));
  }
  sort_strokes(strokes);
  return strokes;
}

// Orders strokes by the lower-left corner of their bounding box, using the sum of its coordinates.
// Strokes without points get an infinite key and follow all finite ones.
void sort_strokes(std::vector<LetterStroke>& strokes) {
  std::vector<double> keys;
  for (const auto& s : strokes) {
    double key = std::numeric_limits<double>::infinity();
    if (!s.centre.empty()) {
      double mx = s.centre[0].x, my = s.centre[0].y;
      for (Point p : s.centre) mx = std::min(mx, p.x), my = std::min(my, p.y);
      // Rounding to thousandths makes tiny differences tie: 1.2341 and 1.2344 both become 1.234,
      // and the point count decides.
      key = std::round((mx + my) * 1000) / 1000;  // std::round rounds half away from zero
    }
    keys.push_back(key);
  }
  std::vector<std::size_t> idx(strokes.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t i, std::size_t j) {
    const double a = keys[i], b = keys[j];
    // NaN keys go last and tie among themselves, which keeps the ordering consistent for the sort.
    if (std::isnan(a) != std::isnan(b)) return std::isnan(b);
    if (!std::isnan(a) && a != b) return a < b;
    return strokes[i].centre.size() < strokes[j].centre.size();
  });
  std::vector<LetterStroke> out;
  // Moving starts only after sorting, because the comparison reads the strokes; each index occurs
  // once, so no stroke is moved twice.
  for (std::size_t i : idx) out.push_back(std::move(strokes[i]));
  strokes = std::move(out);
}

}  // namespace fennorbeck::lettering
