// Shape satin columns: argument checks, the reading cache, the straight reading at a fixed
// angle, overlap between neighbouring columns and the sewing order with its connectors.
// Distances here are millimetres, like the input.
#include "fennorbeck/lettering/shape_satin.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <array>
#include <list>
#include <map>
#include <queue>
#include <tuple>
#include <unordered_map>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/portable_math.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"
#include "portable_geometry.hpp"

namespace fennorbeck::lettering {
namespace pm = core::portable;

namespace shape_detail {
// Drops repeated columns, joins those that continue each other and divides them where others
// end on them; `junction` (per column) follows the rung steps that came from junction columns.
void join_and_divide(std::vector<SatinColumn>& cols, std::vector<bool>& junction);
core::Ring flatten_contour(const std::vector<core::BezierPoint>& c, std::vector<std::size_t>* anchorAt);
std::optional<ShapeReading> read_uncached(const std::vector<std::vector<core::BezierPoint>>& contours,
                                          std::span<const double> guides);
}  // namespace shape_detail

namespace {

using core::Point;
using core::Ring;

// ---- cache ------------------------------------------------------------------------------------

std::uint64_t fnv1a(const std::string& s) {
  // The byte is read as unsigned so that values above 127 are not sign-extended before the xor;
  // the product wraps at 64 bits by design.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Readings kept in use order, with an index from key hash to list node. The hash only picks
// candidates and the stored key decides, so keys that collide still get their own readings.
struct Cache {
  struct Entry {
    // Held in full because find compares it and eviction hashes it again to locate the index
    // entry.
    std::string key;
    // May be empty: a shape that could not be read is remembered too, so asking again does not
    // repeat the work.
    std::optional<ShapeReading> reading;
    // Size as estimated when the entry was added; eviction subtracts this same figure, which keeps
    // the running total consistent.
    std::size_t bytes;
  };
  std::list<Entry> lru;  // most recent first
  // A multimap, since different keys may share a hash. The stored iterators stay valid while nodes
  // move about in the list.
  std::unordered_multimap<std::uint64_t, std::list<Entry>::iterator> index;
  // Replaceable, but entries are filed under the function in force when they were added, so it may
  // change only while the cache is empty.
  std::function<std::uint64_t(const std::string&)> hash = fnv1a;
  std::size_t limit = kReadingCacheBytes, bytes = 0, hits = 0, misses = 0;

  // Returns null on a miss. A non-null pointer to an empty optional is a hit on a shape known to
  // be unreadable. The pointer refers into the list and lasts until the entry is evicted or
  // cleared.
  const std::optional<ShapeReading>* find(const std::string& key) {
    const auto [lo, hi] = index.equal_range(hash(key));
    for (auto it = lo; it != hi; ++it)
      if (it->second->key == key) {
        // Splicing relinks the node without copying it, so the iterator held in the index still
        // points to it.
        lru.splice(lru.begin(), lru, it->second);
        ++hits;
        return &it->second->reading;
      }
    ++misses;
    return nullptr;
  }
  // Adds without looking for an existing entry, so callers try find first. The returned reference
  // is to the front entry, which the eviction below leaves in place.
  const std::optional<ShapeReading>& put(const std::string& key, std::optional<ShapeReading> r) {
    // An estimate, not an exact heap size: the key, the entry, a fixed allowance and, for a
    // successful reading, its columns and rungs.
    std::size_t size = key.size() + sizeof(Entry) + 64;
    if (r)
      for (const SatinColumn& c : r->columns) size += c.rungs.size() * sizeof(Rung) + sizeof(SatinColumn);
    lru.push_front({key, std::move(r), size});
    index.emplace(hash(key), lru.begin());
    bytes += size;
    // Evicts from the least recently used end. At least one entry stays, so a reading larger than
    // the limit is still stored and can be returned by reference.
    while (bytes > limit && lru.size() > 1) {
      auto last = std::prev(lru.end());
      const auto [lo, hi] = index.equal_range(hash(last->key));
      // Compares list positions rather than keys, so that among entries with the same hash exactly
      // the evicted one leaves the index. The index entry has to go before its node does, or it
      // would dangle.
      for (auto it = lo; it != hi; ++it)
        if (it->second == last) {
          index.erase(it);
          break;
        }
      bytes -= last->bytes;
      lru.pop_back();
    }
    return lru.front().reading;
  }
};

// One cache per thread: no locking is needed, but the contents, counters, limit and hash set on
// one thread do not affect another.
Cache& cache() {
  thread_local Cache c;
  return c;
}

// Appends raw bytes, zeros included, so a key has to be handled by its length and not as a C
// string.
void append(std::string& key, const void* p, std::size_t n) { key.append(static_cast<const char*>(p), n); }
void append(std::string& key, double v) { append(key, &v, sizeof v); }

// Serialises the exact coordinates. The point count before each contour and the flag before each
// handle keep different layouts from running together: a point without handles takes 32 bytes, one
// with both takes 64. Coordinates that differ in the last bit give different keys.
std::string shape_key(const std::vector<std::vector<core::BezierPoint>>& contours) {
  std::string key;
  for (const auto& c : contours) {
    append(key, double(c.size()));
    for (const auto& p : c) {
      append(key, p.x), append(key, p.y);
      for (const auto* h : {&p.handleIn, &p.handleOut}) {
        append(key, *h ? 1.0 : 0.0);
        if (*h) append(key, (*h)->x), append(key, (*h)->y);
      }
    }
  }
  return key;
}

// ---- straight reading -------------------------------------------------------------------------

std::optional<ShapeReading> straight_reading(const std::vector<std::vector<core::BezierPoint>>& contours,
                                             double angle) {
  // Turns the shape by minus the angle, so that the wanted rungs become horizontal and a sweep
  // over y can find them. At 90 degrees the point (0, 5) goes to (5, 0): a vertical line becomes a
  // horizontal one.
  const double cs = pm::cos(-angle), sn = pm::sin(-angle);
  std::vector<Ring> rings;
  // Starts at 1 so that the tolerance derived from it does not shrink towards zero for tiny
  // shapes.
  double big = 1;
  std::size_t total = 0;
  for (const auto& c : contours) {
    Ring r = shape_detail::flatten_contour(c, nullptr);
    for (Point& p : r) {
      p = {cs * p.x - sn * p.y, sn * p.x + cs * p.y};
      if (!core::is_finite(p)) return {};
      big = std::max({big, std::abs(p.x), std::abs(p.y)});
    }
    total += r.size();
    rings.push_back(std::move(r));
  }
  // Only the first contour, taken as the outer one, is tested for area; the others just add edges
  // to the sweep.
  if (rings.empty() || rings[0].size() < 3 || std::abs(ring_signed_area(rings[0])) < 1e-9) return {};
  if (total > kMaxAnalysedPoints) return {};
  // Relative to the largest coordinate: with coordinates up to 100 the height tolerance is 1e-7
  // and the span tolerance `join` below is 1e-4.
  const double tol = 1e-9 * big;
  std::vector<double> ys;
  for (const Ring& r : rings)
    for (Point p : r) ys.push_back(p.y);
  std::sort(ys.begin(), ys.end());
  // The distinct heights, ascending. A height is compared with the last one kept, not with its
  // neighbour, so a run of close values cannot creep along and merge into one level beyond the
  // tolerance.
  std::vector<double> ev;
  for (double y : ys)
    if (ev.empty() || y - ev.back() > tol) ev.push_back(y);
  // Nearest level to y, the upper one on a tie. Putting edge ends exactly on levels means that no
  // edge begins or ends inside a strip between two levels.
  auto snap = [&](double y) {
    const auto it = std::lower_bound(ev.begin(), ev.end(), y);
    if (it == ev.end()) return ev.back();
    if (it != ev.begin() && y - *(it - 1) < *it - y) return *(it - 1);
    return *it;
  };
  struct Edge {
    Point lo, hi;
  };
  std::vector<Edge> edges;
  for (const Ring& r : rings)
    for (std::size_t i = 0; i < r.size(); ++i) {
      Point a = r[i], b = r[(i + 1) % r.size()];
      a.y = snap(a.y), b.y = snap(b.y);
      // Level edges bound no strip from the side, and keeping them would divide by zero when x is
      // interpolated below.
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      edges.push_back({a, b});
    }
  // A total order: edges starting at one height come out alike on every standard library.
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
    return std::tie(x.lo.y, x.lo.x, x.hi.y, x.hi.x) < std::tie(y.lo.y, y.lo.x, y.hi.y, y.hi.x);
  });
  // A column that reached the top of the previous strip and may go on in the next one.
  struct Open {
    double l, r;  // top span of the column's last trapezoid
    std::size_t column;
  };
  std::vector<SatinColumn> cols;
  std::vector<Open> open;
  const double join = 1000 * tol;
  std::vector<std::pair<double, double>> xs;  // x at bottom, top
  for (std::size_t k = 0; k + 1 < ev.size(); ++k) {
    // Edges are tested at the middle height, where rounding at the strip's borders cannot matter:
    // an edge that covers the middle spans the whole strip.
    const double y0 = ev[k], y1 = ev[k + 1], ym = (y0 + y1) / 2;
    xs.clear();
    for (const Edge& e : edges) {
      // The edges are sorted by their lower end, so all later ones start above this strip as well.
      if (e.lo.y > ym) break;
      if (e.hi.y < ym) continue;
      auto at = [&](double y) { return e.lo.x + (y - e.lo.y) / (e.hi.y - e.lo.y) * (e.hi.x - e.lo.x); };
      xs.push_back({at(y0), at(y1)});
    }
    // The sum of the bottom and top x is twice the x at mid height, so edges that meet at a corner
    // on one border are still ordered left to right.
    std::sort(xs.begin(), xs.end(), [](auto a, auto b) {
      return std::make_pair(a.first + a.second, a.first) < std::make_pair(b.first + b.second, b.first);
    });
    std::vector<Open> next;
    // Even-odd pairing: between the 1st and 2nd crossing is inside, between the 2nd and 3rd is
    // outside. A strip through a hole with crossings at 0, 3, 7 and 10 gives the spans 0 to 3 and
    // 7 to 10.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      const auto L = xs[i], R = xs[i + 1];
      std::optional<std::size_t> col;
      // A span carries on a column only if both of its bottom ends meet that column's top ends.
      // Where a stem forks or its width jumps, the spans differ and new columns start.
      for (const Open& o : open)
        if (std::abs(o.l - L.first) <= join && std::abs(o.r - R.first) <= join) col = o.column;
      if (!col) {
        // A new column gets its bottom rung here and then one top rung per strip, so a column
        // through k strips has k + 1 rungs before thinning.
        col = cols.size();
        cols.push_back({});
        cols.back().rungs.push_back({Point{L.first, y0}, Point{R.first, y0}});
      }
      cols[*col].rungs.push_back({Point{L.second, y1}, Point{R.second, y1}});
      next.push_back({L.second, R.second, *col});
    }
    // Columns that were not carried on drop out here and can take no more rungs.
    open = std::move(next);
  }
  ShapeReading reading;
  reading.straight = true;
  // The opposite turn brings the rungs back to the input's frame, where they now lie at the given
  // angle.
  const double bc = pm::cos(angle), bs = pm::sin(angle);
  for (SatinColumn& c : cols) {
    for (Rung& r : c.rungs)
      for (Point& p : r) p = {bc * p.x - bs * p.y, bs * p.x + bc * p.y};
    c.rungs = thin_rungs(c.rungs, false, 1e-6);
    // A column needs two rungs to span any area; one left with fewer by the thinning is dropped.
    if (c.rungs.size() >= 2) reading.columns.push_back(std::move(c));
  }
  if (reading.columns.empty()) return {};
  // Sized after the drops above, because callers index the flags by column.
  reading.junction.assign(reading.columns.size(), false);
  Ring outer = rings[0];
  for (Point& p : outer) p = {bc * p.x - bs * p.y, bs * p.x + bc * p.y};
  reading.symmetry = ring_symmetry(outer);
  return reading;
}

// ---- overlap ----------------------------------------------------------------------------------

Ring column_outline(const SatinColumn& c) {
  Ring r;
  for (const Rung& g : c.rungs) r.push_back(g[0]);
  for (auto it = c.rungs.rbegin(); it != c.rungs.rend(); ++it) r.push_back((*it)[1]);
  return r;
}

// Distance to the border itself, so a point deep inside the ring is far from it too. An empty ring
// gives infinity.
double ring_distance(Point p, const Ring& r) {
  double d = INFINITY;
  for (std::size_t i = 0; i < r.size(); ++i) d = std::min(d, geo::point_segment_distance(p, r[i], r[(i + 1) % r.size()]));
  return d;
}

// Lengthens rungs into the neighbour they abut. With an overlap of 0.5, a rung from x = 0 to 4
// whose right end lies on a neighbour's left border ends at 4.5, while an end facing open cloth
// stays put.
void apply_overlap(std::vector<SatinColumn>& cols, double overlap) {
  if (!(overlap > 0)) return;
  // Taken before any rung moves, so the result does not depend on which column is lengthened
  // first.
  std::vector<Ring> outlines;
  for (const SatinColumn& c : cols) outlines.push_back(column_outline(c));
  for (std::size_t i = 0; i < cols.size(); ++i)
    for (Rung& g : cols[i].rungs) {
      const double len = geo::distance(g[0], g[1]);
      // So short a rung has no usable direction, and dividing by its length would blow up.
      if (len < 1e-6) continue;
      const Point dir = (g[1] - g[0]) / len;
      for (int end = 0; end < 2; ++end) {
        const Point out = end == 0 ? -dir : dir;
        for (std::size_t j = 0; j < cols.size(); ++j) {
          // 0.11 decides what counts as touching. The moved point must also fall inside the
          // neighbour, which rules out pushing past its corner.
          if (j == i || ring_distance(g[end], outlines[j]) > 0.11) continue;
          const Point moved = g[end] + out * overlap;
          if (core::point_in_ring(moved, outlines[j])) {
            g[end] = moved;
            // One neighbour is enough; going on could push the same end out a second time.
            break;
          }
        }
      }
    }
}

// ---- duplicates and joins ------------------------------------------------------------------

bool same_rung(const Rung& a, const Rung& b, double tol) {
  return (geo::distance(a[0], b[0]) <= tol && geo::distance(a[1], b[1]) <= tol) ||
         (geo::distance(a[0], b[1]) <= tol && geo::distance(a[1], b[0]) <= tol);
}

double polyline_distance(Point p, const core::Polyline& l) {
  double d = INFINITY;
  for (std::size_t i = 0; i + 1 < l.size(); ++i) d = std::min(d, geo::point_segment_distance(p, l[i], l[i + 1]));
  if (l.size() == 1) d = geo::distance(p, l[0]);
  return d;
}

// Each rail of one column, sampled every 0.5, within 0.15 of the other column's rails.
bool rails_repeat(const SatinColumn& a, const SatinColumn& b) {
  core::Polyline bl, br;
  for (const Rung& r : b.rungs) bl.push_back(r[0]), br.push_back(r[1]);
  for (int side = 0; side < 2; ++side) {
    core::Polyline rail;
    for (const Rung& r : a.rungs) rail.push_back(r[std::size_t(side)]);
    // Resampling needs some length; a rail that collapses to a point is tested with its own points
    // instead.
    if (geo::polyline_arc_lengths(rail).back() > 1e-9) rail = geo::resample_polyline_uniform(rail, 0.5);
    for (Point p : rail)
      if (std::min(polyline_distance(p, bl), polyline_distance(p, br)) > 0.15) return false;
  }
  return true;
}

// End rungs that match, in either sewing direction, are enough by themselves. Otherwise the rails
// must agree both ways: a short column lying along part of a longer one passes from short to long
// but fails from long to short.
bool repeats(const SatinColumn& a, const SatinColumn& b) {
  const bool endsMatch = (same_rung(a.rungs.front(), b.rungs.front(), 0.3) && same_rung(a.rungs.back(), b.rungs.back(), 0.3)) ||
                         (same_rung(a.rungs.front(), b.rungs.back(), 0.3) && same_rung(a.rungs.back(), b.rungs.front(), 0.3));
  return endsMatch || (rails_repeat(a, b) && rails_repeat(b, a));
}

// Two rungs alike in length that lie on one line at one place (rungs on one line far apart
// belong to different columns).
bool rungs_continue(const Rung& a, const Rung& b) {
  const double la = geo::distance(a[0], a[1]), lb = geo::distance(b[0], b[1]);
  if (la < 1e-6 || lb < 1e-6) return false;
  if (geo::distance((a[0] + a[1]) / 2.0, (b[0] + b[1]) / 2.0) > std::max(0.3, 0.05 * la)) return false;
  if (std::abs(la - lb) > 0.05 * la || std::max(la, lb) / std::min(la, lb) > 1.1) return false;
  auto off_line = [](Point p, const Rung& r, double len) {
    return std::abs(core::cross(r[1] - r[0], p - r[0])) / len;
  };
  return off_line(b[0], a, la) <= 0.05 * la && off_line(b[1], a, la) <= 0.05 * la &&
         off_line(a[0], b, lb) <= 0.05 * lb && off_line(a[1], b, lb) <= 0.05 * lb;
}

// Which rung steps of each column came from a junction column: a junction column joined to the
// strokes that meet it and divided again where other strokes touch it passes the flag only to
// the parts that hold its own steps.
using StepFlags = std::vector<std::vector<char>>;

// A column of n rungs has n - 1 steps, all starting with the column's own flag. The functions
// below keep this count in line as they join and cut.
StepFlags step_flags(const std::vector<SatinColumn>& cols, const std::vector<bool>& junction) {
  StepFlags out;
  for (std::size_t i = 0; i < cols.size(); ++i)
    out.emplace_back(cols[i].rungs.empty() ? 0 : cols[i].rungs.size() - 1, char(junction[i]));
  return out;
}

// One flagged step is enough to make a column a junction column.
std::vector<bool> junction_of(const StepFlags& steps) {
  std::vector<bool> out;
  for (const auto& s : steps) out.push_back(std::find(s.begin(), s.end(), 1) != s.end());
  return out;
}

// Drops repeated columns, then joins columns whose end and start rungs continue each other.
void dedupe_and_join(std::vector<SatinColumn>& cols, StepFlags& steps) {
  std::vector<SatinColumn> kept;
  StepFlags keptSteps;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    // Columns under two rungs go first, since the comparisons below read both the front and the
    // back rung.
    if (cols[i].rungs.size() < 2) continue;
    bool dup = false;
    // Compared only with columns already kept, so of two repeats the earlier one stays.
    for (const SatinColumn& k : kept) dup = dup || repeats(cols[i], k);
    if (dup) continue;
    kept.push_back(std::move(cols[i]));
    keptSteps.push_back(std::move(steps[i]));
  }
  // The search starts over after each join, because indices have shifted and the longer column may
  // now meet another. It ends, since a join leaves one column fewer.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < kept.size() && !joined; ++i)
      for (std::size_t j = 0; j < kept.size() && !joined; ++j) {
        // A closed column has no free end to continue from.
        if (i == j || kept[i].closed || kept[j].closed) continue;
        // Worked on as a copy, since it may be reversed for the second try and the original has to
        // stay as it was if that fails too.
        SatinColumn other = kept[j];
        std::vector<char> otherSteps = keptSteps[j];
        if (!rungs_continue(kept[i].rungs.back(), other.rungs.front())) {
          std::reverse(other.rungs.begin(), other.rungs.end());
          std::reverse(otherSteps.begin(), otherSteps.end());
          if (!rungs_continue(kept[i].rungs.back(), other.rungs.front())) continue;
        }
        // Keep the left rail on one side across the join.
        const Rung& e = kept[i].rungs.back();
        if (geo::distance(e[0], other.rungs.front()[0]) > geo::distance(e[0], other.rungs.front()[1]))
          for (Rung& r : other.rungs) std::swap(r[0], r[1]);
        // A shared rung is kept once. Joining 4 and 3 rungs gives 6 rungs and 5 steps if the
        // meeting rung is shared, otherwise 7 rungs and 6 steps. It is worked out before the
        // insert, which may reallocate the rungs that `e` refers to.
        const bool sameRung = same_rung(e, other.rungs.front(), 1e-6);
        kept[i].rungs.insert(kept[i].rungs.end(), other.rungs.begin() + (sameRung ? 1 : 0), other.rungs.end());
        if (!sameRung) keptSteps[i].push_back(0);  // the step across the join
        keptSteps[i].insert(keptSteps[i].end(), otherSteps.begin(), otherSteps.end());
        // Erased only after column i has been extended, since removing an earlier column shifts i.
        kept.erase(kept.begin() + std::ptrdiff_t(j));
        keptSteps.erase(keptSteps.begin() + std::ptrdiff_t(j));
        joined = true;
      }
  }
  cols = std::move(kept);
  steps = std::move(keptSteps);
}

// Divides each column where another column's end touches its outline, so that sewing can stop
// there and take the branch: at the rung whose rail end lies nearest the contact, unless the
// contact is within 1.5 of the column's own end rungs or a part would span under two rung steps.
void split_at_contacts(std::vector<SatinColumn>& cols, StepFlags& steps) {
  // Outlines and contacts come from the undivided columns, so cuts made in one do not change where
  // another is cut.
  std::vector<core::Ring> outlines;
  for (const SatinColumn& c : cols) outlines.push_back(column_outline(c));
  std::vector<SatinColumn> out;
  StepFlags outSteps;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const SatinColumn& c = cols[i];
    const std::size_t n = c.rungs.size();
    std::vector<std::size_t> at;
    for (std::size_t j = 0; j < cols.size(); ++j) {
      if (j == i) continue;
      for (const Rung* end : {&cols[j].rungs.front(), &cols[j].rungs.back()})
        for (Point q : *end) {
          if (ring_distance(q, outlines[i]) > 0.11) continue;
          const Rung& f = c.rungs.front();
          const Rung& l = c.rungs.back();
          if (geo::point_segment_distance(q, f[0], f[1]) <= 1.5 || geo::point_segment_distance(q, l[0], l[1]) <= 1.5)
            continue;
          // Searches both rail ends of the rungs, since the branch may touch either side.
          std::size_t best = 0;
          double bd = INFINITY;
          for (std::size_t k = 0; k < n; ++k)
            for (Point r : c.rungs[k])
              if (geo::distance(r, q) < bd) bd = geo::distance(r, q), best = k;
          at.push_back(best);
        }
    }
    // The two corners of one branch end often land on the same rung, which must be cut only once.
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    // Both ends are included, so neighbouring parts share the rung at the cut and no gap opens.
    // The flags run from `from` up to but not including `to`, one fewer than the rungs.
    auto part = [&](std::size_t from, std::size_t to, bool closed) {
      out.push_back({{c.rungs.begin() + std::ptrdiff_t(from), c.rungs.begin() + std::ptrdiff_t(to) + 1}, closed});
      outSteps.emplace_back(steps[i].begin() + std::ptrdiff_t(from), steps[i].begin() + std::ptrdiff_t(to));
    };
    std::size_t start = 0;
    // With 8 rungs (0 to 7) and contacts at 1, 3, 4 and 6, only 3 is cut: 1 is too near the start,
    // 4 too near the cut at 3 and 6 too near the end. The parts are 0 to 3 and 3 to 7.
    for (std::size_t k : at) {
      if (k < start + 2 || k + 2 > n - 1) continue;  // each part spans two rung steps or more
      part(start, k, false);
      start = k;
    }
    // The remainder, or the whole column if nothing was cut. Only an uncut column can still be
    // closed.
    part(start, n - 1, c.closed && start == 0);
  }
  cols = std::move(out);
  steps = std::move(outSteps);
}

// ---- sequencing -------------------------------------------------------------------------------

struct Step {
  const char* kind;
  double cost;
};

// Cost is distance plus a charge for lifting the needle and a further one for cutting the thread.
// A gap of 5 costs 30 as a jump and one of 12 costs 82 as a trim, so a hidden run of 20 beats the
// jump but not a gap under 0.3.
Step connector(Point a, Point b) {
  const double d = geo::distance(a, b);
  if (d < 0.3) return {"none", d};
  if (d <= 10) return {"jump", d + 25};
  return {"trim", d + 25 + 45};
}

// One rail as x, y, x, y and so on; side 0 is left and 1 right.
std::vector<double> flat(const std::vector<Rung>& rungs, int side) {
  std::vector<double> out;
  for (const Rung& g : rungs) out.push_back(g[std::size_t(side)].x), out.push_back(g[std::size_t(side)].y);
  return out;
}

// Travel inside the shape: nodes along every column's centre line, its rail ends, bridges
// between columns that come close, and seams where two columns share a border. Runs between
// column ends follow the shortest paths of this graph; their cost depends on which columns are
// still to be sewn, since travel under finished columns stays visible.
class TravelGraph {
 public:
  struct Edge {
    std::size_t to;
    double len, factor;
    std::uint64_t cover;  // columns lying over the edge
  };

  explicit TravelGraph(const std::vector<SatinColumn>& cols) {
    const std::size_t n = cols.size();
    ends_.resize(n);
    std::vector<std::vector<std::size_t>> centre(n);
    for (std::size_t c = 0; c < n; ++c) {
      core::Polyline mid;
      for (const Rung& r : cols[c].rungs) mid.push_back((r[0] + r[1]) / 2.0);
      core::Polyline line = geo::polyline_arc_lengths(mid).back() > 1e-9
                                ? geo::resample_polyline_uniform(mid, 0.5)
                                : core::Polyline{mid.front()};
      // One bit per column in a 64-bit mask, which is why the caller does not build a graph for
      // more than 64 columns.
      const std::uint64_t bit = std::uint64_t(1) << c;
      for (std::size_t i = 0; i < line.size(); ++i) {
        centre[c].push_back(add_node(line[i], int(c)));
        if (i) link(centre[c][i - 1], centre[c][i], 1.0, bit);
      }
      const Rung& f = cols[c].rungs.front();
      const Rung& l = cols[c].rungs.back();
      // The order must match the index computed in end_node: twice the side, plus one for the last
      // rung.
      const std::array<Point, 4> railEnds = {f[0], l[0], f[1], l[1]};  // left first/last, right first/last
      for (int k = 0; k < 4; ++k) {
        ends_[c][std::size_t(k)] = add_node(railEnds[std::size_t(k)], -1);
        link(ends_[c][std::size_t(k)], k % 2 ? centre[c].back() : centre[c].front(), 1.0, bit);
      }
    }
    // Bridges between centre lines that come within 0.45.
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b = a + 1; b < n; ++b)
        for (std::size_t u : centre[a])
          for (std::size_t v : centre[b])
            if (geo::distance(pos_[u], pos_[v]) < 0.45) link(u, v, 1.0, 0);
    // Seams along shared borders.
    std::vector<core::Ring> outline(n);
    for (std::size_t c = 0; c < n; ++c) {
      for (const Rung& r : cols[c].rungs) outline[c].push_back(r[0]);
      for (auto it = cols[c].rungs.rbegin(); it != cols[c].rungs.rend(); ++it) outline[c].push_back((*it)[1]);
    }
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b = 0; b < n; ++b) {
        if (a == b) continue;
        std::vector<Point> shared;
        for (const Rung& r : cols[a].rungs)
          for (Point p : r)
            if (ring_distance(p, outline[b]) <= 0.06) shared.push_back(p);
        // Pairs are handled once, with the lower index as `a`. Two points are the least that can
        // form a seam.
        if (shared.size() < 2 || a > b) continue;
        std::vector<std::size_t> seam;
        for (std::size_t i = 0; i < shared.size(); ++i) {
          // Points by the column's end rungs are kept however close together, because runs tend to
          // enter and leave there.
          const bool nearEnd = std::min({geo::distance(shared[i], cols[a].rungs.front()[0]),
                                         geo::distance(shared[i], cols[a].rungs.front()[1]),
                                         geo::distance(shared[i], cols[a].rungs.back()[0]),
                                         geo::distance(shared[i], cols[a].rungs.back()[1])}) <= 0.11;
          // Thins the seam to nodes about 1.5 apart. For points at 0, 0.5, 1, 1.5, 2 and 2.5 away
          // from the end rungs, it takes 0, 1.5 and, as the last one over 0.75 away, 2.5.
          const bool far = seam.empty() || geo::distance(shared[i], pos_[seam.back()]) >= 1.5;
          const bool last = i + 1 == shared.size() && geo::distance(shared[i], pos_[seam.back()]) > 0.75;
          if (!(far || nearEnd || last)) continue;
          // Each seam node is tied to both centre lines, so a run can cross there from one column
          // to the other. The seam edge itself is hidden while either column is still to be sewn.
          const std::size_t s = add_node(shared[i], -1);
          for (std::size_t c : {a, b}) link(s, nearest(centre[c], shared[i]), 1.0, std::uint64_t(1) << c);
          if (!seam.empty()) link(seam.back(), s, 1.5, (std::uint64_t(1) << a) | (std::uint64_t(1) << b));
          seam.push_back(s);
        }
      }
  }

  // Node of a column's rail end: side 0 left, 1 right; last selects the last rung.
  std::size_t end_node(std::size_t c, int side, bool last) const { return ends_[c][std::size_t(side * 2 + (last ? 1 : 0))]; }

  // Shortest path from a node over the static weights (length x factor), as predecessors.
  struct Tree {
    std::vector<double> dist;
    std::vector<std::size_t> prev;  // edge index into the node's list of the predecessor
    // The predecessor node itself; the source and unreachable nodes keep SIZE_MAX.
    std::vector<std::size_t> from;
  };
  // Dijkstra's algorithm, run once per source. The weights ignore which columns are sewn, so a
  // tree can be reused throughout the search. The returned reference stays valid because a map
  // does not move its elements.
  const Tree& tree(std::size_t source) {
    auto it = trees_.find(source);
    if (it != trees_.end()) return it->second;
    Tree t;
    t.dist.assign(pos_.size(), INFINITY);
    t.prev.assign(pos_.size(), SIZE_MAX);
    t.from.assign(pos_.size(), SIZE_MAX);
    using Item = std::pair<double, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    t.dist[source] = 0;
    q.push({0, source});
    while (!q.empty()) {
      const auto [d, u] = q.top();
      q.pop();
      // A node is queued again when a shorter way turns up; this skips the outdated entries.
      if (d > t.dist[u]) continue;
      for (std::size_t e = 0; e < adj_[u].size(); ++e) {
        const Edge& ed = adj_[u][e];
        const double nd = d + ed.len * ed.factor;
        if (nd < t.dist[ed.to]) t.dist[ed.to] = nd, t.from[ed.to] = u, t.prev[ed.to] = e, q.push({nd, ed.to});
      }
    }
    return trees_.emplace(source, std::move(t)).first->second;
  }

  // The path's edges from source to target (empty when unreachable).
  std::vector<const Edge*> path(std::size_t source, std::size_t target) {
    const Tree& t = tree(source);
    std::vector<const Edge*> out;
    if (!std::isfinite(t.dist[target])) return out;
    for (std::size_t v = target; v != source; v = t.from[v]) out.push_back(&adj_[t.from[v]][t.prev[v]]);
    std::reverse(out.begin(), out.end());
    return out;
  }

  // Cost of a path when the columns in `sewn` are finished: travel under finished columns only
  // stays visible and costs eight times as much.
  static double cost(const std::vector<const Edge*>& p, std::uint64_t sewn) {
    double c = 0;
    // A seam edge of length 2 costs 3 while one of its columns is unsewn and 24 once both are
    // done. Bridges carry no cover bits and so keep their plain cost. The penalty prices a path
    // already chosen; it does not steer to another one.
    for (const Edge* e : p) c += e->len * e->factor * (e->cover && (e->cover & ~sewn) == 0 ? 8 : 1);
    return c;
  }
  Point pos(std::size_t node) const { return pos_[node]; }

 private:
  std::size_t add_node(Point p, int) {
    pos_.push_back(p);
    adj_.emplace_back();
    return pos_.size() - 1;
  }
  void link(std::size_t u, std::size_t v, double factor, std::uint64_t cover) {
    const double len = geo::distance(pos_[u], pos_[v]);
    adj_[u].push_back({v, len, factor, cover});
    adj_[v].push_back({u, len, factor, cover});
  }
  std::size_t nearest(const std::vector<std::size_t>& nodes, Point p) const {
    std::size_t best = nodes.front();
    for (std::size_t v : nodes)
      if (geo::distance(pos_[v], p) < geo::distance(pos_[best], p)) best = v;
    return best;
  }
  std::vector<Point> pos_;
  std::vector<std::vector<Edge>> adj_;
  std::vector<std::array<std::size_t, 4>> ends_;
  std::map<std::size_t, Tree> trees_;
};

// Sews every column once; a column is entered at its first rung's left end (or, reversed, at
// its last rung's) and left at the far rung's right end.
void sequence(const std::vector<SatinColumn>& cols, const std::vector<bool>& junction,
              std::optional<Point> entry, std::optional<Point> exit, ShapeSatinResult& out) {
  const std::size_t n = cols.size();
  TravelGraph graph(cols);
  auto start_of = [&](std::size_t c, int rev) { return rev ? cols[c].rungs.back()[0] : cols[c].rungs.front()[0]; };
  auto end_of = [&](std::size_t c, int rev) { return rev ? cols[c].rungs.front()[1] : cols[c].rungs.back()[1]; };
  // The cheapest way from the end of column `from` (or the entry) to the start of `to`.
  struct Way {
    const char* kind;
    double cost;
    std::vector<const TravelGraph::Edge*> run;
  };
  // Takes the straight connector unless a run inside the shape is cheaper. The entry point has no
  // node in the graph, so the first column can be reached only by a straight connector.
  auto way = [&](int from, int fromRev, std::size_t to, int toRev, std::uint64_t sewn) {
    const std::optional<Point> at = from < 0 ? entry : std::optional<Point>(end_of(std::size_t(from), fromRev));
    // Without an entry point the first column may start anywhere at no cost.
    if (!at) return Way{"none", 0, {}};
    const Step st = connector(*at, start_of(to, toRev));
    Way w{st.kind, st.cost, {}};
    if (from < 0 || std::string(st.kind) == "none") return w;
    // A column sewn forwards is left at its last rung and a reversed one at its first, hence the
    // negation; for the column being entered it is the other way round.
    auto p = graph.path(graph.end_node(std::size_t(from), 1, !fromRev), graph.end_node(to, 0, toRev != 0));
    if (!p.empty()) {
      const double c = TravelGraph::cost(p, sewn);
      if (c < w.cost) w = {"run", c, std::move(p)};
    }
    return w;
  };
  // A partial order: which columns are sewn, the last one with its direction, and the cheapest
  // cost found to get there. Layer k holds the states with k columns sewn.
  struct State {
    double cost = INFINITY;
    std::uint64_t mask = 0;
    int col = -1, rev = 0;
    int prev = -1;  // index into the previous layer
  };
  std::vector<std::vector<State>> layers(n + 1);
  layers[0].push_back({0, 0, -1, 0, -1});
  // Below 10 columns all states are carried on: with 9, layer 5 holds 126 sets x 5 last columns x
  // 2 directions = 1260. From 10 up only the cheapest state of a layer is expanded, which is quick
  // but may miss the best order.
  const bool exact = n < 10;
  for (std::size_t layer = 0; layer < n; ++layer) {
    std::vector<State>& cur = layers[layer];
    std::vector<std::size_t> expand;
    if (exact) {
      for (std::size_t i = 0; i < cur.size(); ++i) expand.push_back(i);
    } else {
      std::size_t best = 0;
      for (std::size_t i = 1; i < cur.size(); ++i)
        if (cur[i].cost < cur[best].cost) best = i;
      expand.push_back(best);
    }
    // States with the same sewn set, last column and direction have the same costs ahead of them,
    // so keeping only the cheaper one loses nothing.
    std::map<std::tuple<std::uint64_t, std::size_t, int>, std::size_t> seen;
    std::vector<State> next;
    for (std::size_t si : expand) {
      const State s = cur[si];
      for (std::size_t c = 0; c < n; ++c) {
        if (s.mask >> c & 1) continue;
        for (int rev = 0; rev < 2; ++rev) {
          const double step = way(s.col, s.rev, c, rev, s.mask).cost;
          State t{s.cost + step, s.mask | (std::uint64_t(1) << c), int(c), rev, int(si)};
          // The way to the exit counts only once the last column is placed, so it can decide
          // between orders that are otherwise equal.
          if (layer + 1 == n && exit) t.cost += geo::distance(end_of(c, rev), *exit);
          const auto key = std::make_tuple(t.mask, c, rev);
          const auto it = seen.find(key);
          if (it == seen.end()) {
            seen.emplace(key, next.size());
            next.push_back(t);
          } else if (t.cost < next[it->second].cost) {
            next[it->second] = t;
          }
        }
      }
    }
    layers[layer + 1] = std::move(next);
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < layers[n].size(); ++i)
    if (layers[n][i].cost < layers[n][best].cost) best = i;
  std::vector<std::pair<std::size_t, int>> order;
  // Walks back from the best final state: `prev` is an index into the layer before, so both the
  // layer and the index change at each step.
  for (std::size_t layer = n, i = best; layer > 0; --layer) {
    const State& s = layers[layer][i];
    order.push_back({std::size_t(s.col), s.rev});
    i = std::size_t(s.prev);
  }
  std::reverse(order.begin(), order.end());
  int from = -1, fromRev = 0;
  // The order is replayed with the same sewn mask the search had at each point, so `way` settles
  // on the same connectors that were priced.
  std::uint64_t sewn = 0;
  for (const auto& [c, rev] : order) {
    ShapeColumn col;
    std::vector<Rung> rungs = cols[c].rungs;
    if (rev) std::reverse(rungs.begin(), rungs.end());
    col.left = flat(rungs, 0), col.right = flat(rungs, 1);
    col.endRight = true;
    col.junction = junction[c];
    const Point s = rungs.front()[0];
    const Way w = way(from, fromRev, c, rev, sewn);
    col.connector.kind = w.kind;
    const std::string kind = w.kind;
    // A trim is counted as a jump too.
    out.jumps += kind == "jump" || kind == "trim";
    out.trims += kind == "trim";
    if (kind == "none") {
      if (from < 0) col.connector.points = {s.x, s.y};
    } else if (kind == "run") {
      const Point a = end_of(std::size_t(from), fromRev);
      col.connector.points = {a.x, a.y};
      // The edges are stored from the node they leave, so their targets follow the run forwards
      // and the last one is the new column's start. Lengths are added up without the seam factor,
      // split by the same visibility rule as the cost.
      for (const TravelGraph::Edge* e : w.run) {
        const Point q = graph.pos(e->to);
        col.connector.points.push_back(q.x), col.connector.points.push_back(q.y);
        (e->cover && (e->cover & ~sewn) == 0 ? out.travelVisible : out.travelHidden) += e->len;
      }
    } else {
      const Point a = from < 0 ? *entry : end_of(std::size_t(from), fromRev);
      col.connector.points = {a.x, a.y, s.x, s.y};
    }
    // Set only after the connector is settled: a run beneath the column about to be sewn will be
    // covered by it and counts as hidden.
    sewn |= std::uint64_t(1) << c;
    from = int(c), fromRev = rev;
    out.columns.push_back(std::move(col));
  }
  if (exit && from >= 0) out.exitGap = geo::distance(end_of(std::size_t(from), fromRev), *exit);
}

}  // namespace

namespace shape_detail {

// Joining has to come before dividing, since parts cut from one column share a rung and the join
// would put them together again. On return `junction` matches the new columns.
void join_and_divide(std::vector<SatinColumn>& cols, std::vector<bool>& junction) {
  StepFlags steps = step_flags(cols, junction);
  dedupe_and_join(cols, steps);
  split_at_contacts(cols, steps);
  junction = junction_of(steps);
}

}  // namespace shape_detail

std::optional<ShapeReading> read_shape_satin(const std::vector<std::vector<core::BezierPoint>>& contours,
                                             std::span<const double> guides) {
  std::string key = shape_key(contours);
  // Guides change the reading, so they belong to the key; without them the shape alone is the key.
  if (!guides.empty()) {
    key += "guides";
    append(key, guides.data(), guides.size_bytes());
  }
  Cache& c = cache();
  if (const auto* hit = c.find(key)) return *hit;
  return c.put(key, shape_detail::read_uncached(contours, guides));
}

// Checks the arrays, gets a reading from the cache or makes one, widens its rungs, then joins,
// divides and sequences the columns. Bad arguments and unreadable shapes throw ShapeSatinError.
ShapeSatinResult shape_satin_columns(std::span<const double> anchors, std::span<const double> handlesOut,
                                     std::span<const double> handlesIn,
                                     std::span<const std::uint32_t> contourLengths,
                                     std::span<const double> entry, std::span<const double> exit,
                                     double overlap, std::span<const double> guides, double angleDeg) {
  if (guides.size() % 4 != 0 || !std::all_of(guides.begin(), guides.end(), [](double v) { return std::isfinite(v); }))
    throw ShapeSatinError("guides must be finite [x0, y0, x1, y1] quadruples");
  if (anchors.size() != handlesOut.size() || anchors.size() != handlesIn.size() || anchors.size() % 2)
    throw ShapeSatinError("shape path arrays must be equal even lengths (x, y pairs)");
  if (!entry.empty() && entry.size() != 2) throw ShapeSatinError("entry point must be [x, y] or empty");
  if (!exit.empty() && exit.size() != 2) throw ShapeSatinError("exit point must be [x, y] or empty");
  const std::size_t points = anchors.size() / 2;
  std::vector<std::size_t> lengths(contourLengths.begin(), contourLengths.end());
  // Without contour lengths, all points form a single contour.
  if (lengths.empty()) lengths.push_back(points);
  std::uint64_t sum = 0;
  for (std::size_t l : lengths) {
    if (l < 2) throw ShapeSatinError("contour lengths must be at least 2 each and add up to the anchors");
    sum += l;
  }
  if (sum != points) throw ShapeSatinError("contour lengths must be at least 2 each and add up to the anchors");

  std::vector<std::vector<core::BezierPoint>> contours;
  std::size_t k = 0;
  for (std::size_t l : lengths) {
    std::vector<core::BezierPoint> c;
    for (std::size_t i = 0; i < l; ++i, ++k) {
      core::BezierPoint p{anchors[2 * k], anchors[2 * k + 1], {}, {}, {}};
      const Point ho{handlesOut[2 * k], handlesOut[2 * k + 1]}, hi{handlesIn[2 * k], handlesIn[2 * k + 1]};
      // A handle lying on its anchor counts as none. The negated comparison is also true for NaN,
      // so a non-finite handle is kept for later checks instead of vanishing.
      if (!(geo::distance(ho, p.anchor()) <= 1e-9)) p.handleOut = ho;
      if (!(geo::distance(hi, p.anchor()) <= 1e-9)) p.handleIn = hi;
      c.push_back(std::move(p));
    }
    contours.push_back(std::move(c));
  }

  std::optional<ShapeReading> reading;
  // A finite angle selects the straight reading, which does not use the guides; NaN or infinity
  // selects the other one.
  if (std::isfinite(angleDeg)) {
    const double rad = angleDeg * 3.14159265358979323846 / 180;
    // The prefix keeps these keys apart from those of read_shape_satin, which live in the same
    // cache.
    std::string key = "parallel";
    key += char(255);
    const std::uint64_t h = fnv1a(shape_key(contours));
    append(key, &h, sizeof h);
    append(key, rad);
    key += shape_key(contours);  // the full shape, so a hash collision cannot share a reading
    Cache& c = cache();
    if (const auto* hit = c.find(key)) reading = *hit;
    else reading = c.put(key, straight_reading(contours, rad));
  } else {
    reading = read_shape_satin(contours, guides);
  }
  if (!reading) throw ShapeSatinError("shape has no area to read");

  ShapeSatinResult out;
  if (entry.size() == 2) out.entry = Point{entry[0], entry[1]};
  if (exit.size() == 2) out.exit = Point{exit[0], exit[1]};
  out.symmetry = reading->symmetry;
  out.doubleCoverage = reading->doubleCoverage;
  out.cuts = reading->cuts;
  std::vector<SatinColumn> cols = reading->columns;
  // The overlap is held between 0 and 2; a non-finite value means none.
  apply_overlap(cols, std::isfinite(overlap) ? std::clamp(overlap, 0.0, 2.0) : 0.0);

  // A single closed column has no order to work out: it stays closed, and the exit gap is measured
  // from its first rung, where the round ends.
  if (reading->singleClosed && cols.size() == 1) {
    ShapeColumn col;
    col.left = flat(cols[0].rungs, 0), col.right = flat(cols[0].rungs, 1);
    col.closed = true;
    const Point s = out.entry ? *out.entry : cols[0].rungs.front()[0];
    col.connector.points = {s.x, s.y};
    out.columns.push_back(std::move(col));
    if (out.exit) out.exitGap = geo::distance(cols[0].rungs.front()[0], *out.exit);
    return out;
  }
  // The sequencing keeps sewn columns in a 64-bit mask, so larger sets are returned in reading
  // order, with connectors marked "auto".
  if (cols.size() > 64) {
    for (const SatinColumn& c : cols) {
      ShapeColumn col;
      col.left = flat(c.rungs, 0), col.right = flat(c.rungs, 1);
      col.closed = c.closed;
      col.connector.kind = "auto";
      out.columns.push_back(std::move(col));
    }
    return out;
  }
  // Closed columns from the stroke reading are sewn open from their first rung round again.
  for (SatinColumn& c : cols)
    if (c.closed && c.rungs.size() > 1) c.rungs.push_back(c.rungs.front()), c.closed = false;
  // Has one flag per column of the reading, which still fits because the overlap adds and removes
  // no columns.
  std::vector<bool> junction = reading->junction;
  shape_detail::join_and_divide(cols, junction);
  if (cols.empty()) throw ShapeSatinError("shape has no area to read");
  // Tested again because dividing can add columns: 60 columns cut in 6 places make 66.
  if (cols.size() > 64) {
    for (const SatinColumn& c : cols) {
      ShapeColumn col;
      col.left = flat(c.rungs, 0), col.right = flat(c.rungs, 1);
      col.connector.kind = "auto";
      out.columns.push_back(std::move(col));
    }
    return out;
  }
  sequence(cols, junction, out.entry, out.exit, out);
  return out;
}

ReadingCacheStats reading_cache_stats() {
  const Cache& c = cache();
  return {c.lru.size(), c.bytes, c.hits, c.misses};
}
// Empties the entries and counters of the calling thread; the limit and the hash function stay as
// set.
void clear_reading_cache() {
  Cache& c = cache();
  c.lru.clear(), c.index.clear();
  c.bytes = c.hits = c.misses = 0;
}
void set_reading_hash_for_tests(std::function<std::uint64_t(const std::string&)> hash) {
  // Has to come first: entries filed under the old hash could no longer be found, or be taken out
  // of the index on eviction.
  clear_reading_cache();
  cache().hash = hash ? std::move(hash) : fnv1a;
}
void set_reading_cache_limit_for_tests(std::size_t bytes) {
  // Zero restores the default. A lower limit takes effect only when the next reading is added.
  cache().limit = bytes ? bytes : kReadingCacheBytes;
}

}  // namespace fennorbeck::lettering
