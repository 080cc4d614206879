/*
 * Turns filled outlines into running, satin and fill strokes. Outlines are densified and grouped
 * into pieces of one outer ring with its holes. For a piece, PieceWork holds the medial-axis
 * branches and the index of their ends; twigs are dropped and pass-throughs joined before
 * build_chains groups junctions into hubs and links branches into chains. Chain ends are then
 * shaped and the chains split by width into strokes. If these and the pocket fills lose too much
 * area, the piece is filled whole or left out. Finally the strokes are ordered to shorten the
 * travel between them.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/digitize/stitch_types.hpp"
#include "line_strokes/coverage.hpp"
#include "line_strokes/medial_axis.hpp"

namespace fennorbeck::digitize {

namespace {

// Largest spacing of outline points after densifying; the medial axis is computed from these
// points.
constexpr double kDensifyMm = 0.5;
// Outlines densified past this many points are not line art; the region gets no strokes.
constexpr std::size_t kMaxOutlinePoints = 50'000;
// A piece with more centre lines than this is a texture, not a drawing: it is filled whole.
constexpr std::size_t kMaxChains = 2'000;
// A side branch counts as a twig when shorter than this many widths at its junction.
constexpr double kTwigFactor = 1.5;
// How far the width may swell over a median before a joint stops counting as plain line.
constexpr double kStraightFactor = 1.25;
constexpr double kMinReachMm = 0.4;
constexpr double kBridgeReach = 1.5;
// How far inside the edge of the main line a joining line stops.
constexpr double kMainLineInsetMm = 0.4;
// Clearance kept between an extended line end and the outline ahead of it.
constexpr double kOutlineGapMm = 0.05;
// Strokes are accepted when the lost area is within either this limit or the share below. A 10 mm²
// piece may lose 2 mm², a 50 mm² piece 5 mm².
constexpr double kMaxLostMm2 = 2.0;
constexpr double kMaxLostShare = 0.1;
constexpr double kMinPieceMm2 = 0.6;
constexpr double kMinPieceWidthMm = 0.5;

using Key = std::pair<long long, long long>;

// Rounds a point to a grid of 1e-6 so that ends differing by rounding noise usually meet at the
// same node. The clamp keeps the cast within the range of long long.
Key key_of(Point p) {
  const auto k = [](double v) {
    const double s = std::clamp(std::round(v * 1e6), -9e18, 9e18);
    return static_cast<long long>(s);
  };
  return {k(p.x), k(p.y)};
}

double ring_area(const PointList& r) { return std::abs(core::ring_signed_area(r)); }

// Even-odd test with a ray towards larger x. The half-open comparison in y counts a shared vertex
// once and skips horizontal edges, which would otherwise divide by zero.
bool in_ring(Point p, const PointList& ring) {
  bool in = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Point a = ring[i], b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// --- polyline helpers ------------------------------------------------------------------------

double length_of(const PointList& p) { return polyline_length(p, false); }

// The point at arc distance `d` from the start (the far end when shorter).
Point point_at(const PointList& p, double d) {
  for (std::size_t k = 1; k < p.size(); ++k) {
    const double s = core::distance(p[k - 1], p[k]);
    if (d <= s && s > 0) return p[k - 1] + (p[k] - p[k - 1]) * (d / s);
    d -= s;
  }
  return p.back();
}

// Removes length `e` from the end of a line (points and widths); keeps at least one segment.
void shorten_end(PointList& p, std::vector<double>& w, double e) {
  // Whole segments go while they fit into e, then the cut falls inside a segment. Segments of 2
  // and 1 with e = 1.5 lose the last point and 0.5 of the first segment. If e reaches the full
  // length a single point is left, and shape_chain_ends removes such a chain.
  while (e > 0 && p.size() >= 2) {
    const double s = core::distance(p[p.size() - 2], p.back());
    if (s > e) {
      const Point q = p.back() + (p[p.size() - 2] - p.back()) * (e / s);
      p.back() = q;
      return;
    }
    e -= s;
    p.pop_back(), w.pop_back();
  }
}

// --- step records ----------------------------------------------------------------------------

struct End {
  std::size_t branch = 0;
  int side = 0;  // 0 = start, 1 = end
  bool operator==(const End&) const = default;
  auto operator<=>(const End&) const = default;
};

// A branch end arriving at a hub. The direction is a unit vector from the hub centre to a point
// further along the branch, or zero when the two coincide; the median is the branch's median
// width.
struct Arm {
  Point dir;
  End end;
  double median = 0;
  double angle = 0;
};

// The point and width a chain takes inside a hub where its pair runs between the outer ring and
// holes.
struct Bridge {
  Point mid;
  double width = 0;
};

// One cluster of junctions treated as a single crossing. A blob is much wider than its arms and
// pairs none of them. The reach is the larger of the hub width and the widest arm median. The main
// line is the index of the widest chain running through.
struct Hub {
  Point centre;
  double width = 0;
  std::vector<Arm> arms;
  bool blob = false;
  double reach = 0;
  std::optional<Bridge> bridge;
  std::optional<std::size_t> main_line;
  double radius() const { return std::max(width, kMinReachMm); }
};

// Records that a chain passes through a hub at this point index; it must be shifted whenever
// points are removed in front of it.
struct Mark {
  std::size_t index;
  std::size_t hub;
};

// A line built from linked branches, with points and widths in step. A hub at the start or end
// means the chain stops at a crossing; none means a free end.
struct Chain {
  PointList pts;
  std::vector<double> w;
  bool closed = false;
  std::optional<std::size_t> hub_start, hub_end;
  std::vector<Mark> marks;
};

// A branch end's view: points from that end inwards.
PointList from_end(const Branch& b, int side) {
  PointList p = b.pts;
  if (side == 1) std::reverse(p.begin(), p.end());
  return p;
}
std::vector<double> widths_from_end(const Branch& b, int side) {
  std::vector<double> w = b.w;
  if (side == 1) std::reverse(w.begin(), w.end());
  return w;
}
Point end_point(const Branch& b, int side) { return side ? b.pts.back() : b.pts.front(); }
double end_width(const Branch& b, int side) { return side ? b.w.back() : b.w.front(); }

// The first point, from the hub end, at least r from the centre (the far end otherwise), and
// the walked length to it.
std::pair<Point, double> exit_point(const Branch& b, int side, Point centre, double r) {
  const PointList p = from_end(b, side);
  double walked = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (k > 0) walked += core::distance(p[k - 1], p[k]);
    if (core::distance(p[k], centre) >= r) return {p[k], walked};
  }
  return {p.back(), walked};
}

// Working state for one piece. It refers to the caller's parameters, rings and index, which must
// outlive it. Dropped branches are marked dead, not erased, so branch indices stay valid across
// all steps.
struct PieceWork {
  const StitchTypeParams& params;
  const std::vector<PointList>& rings;  // outer first
  const OutlineIndex& index;
  std::vector<Branch> branches;
  std::vector<bool> alive, internal;
  std::vector<double> medians;

  // Ends of live open branches at each node, each list in (branch, side) order. Kept up to date
  // as branches are dropped and joined, so no step rebuilds it.
  std::map<Key, std::vector<End>> ends_at;

  // Ring points by 1 mm cells, for the points near a hub; built on first use.
  std::map<std::pair<long, long>, std::vector<std::pair<std::uint32_t, std::uint32_t>>> point_cells;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> points_near(Point c, double r) {
    const auto cell = [](double v) { return static_cast<long>(std::floor(std::clamp(v, -1e12, 1e12))); };
    // The cells are filled once, so the rings must not change afterwards. The scan below visits
    // the cells around the circle and keeps the points truly within r.
    if (point_cells.empty())
      for (std::uint32_t ri = 0; ri < rings.size(); ++ri)
        for (std::uint32_t k = 0; k < rings[ri].size(); ++k)
          point_cells[{cell(rings[ri][k].x), cell(rings[ri][k].y)}].push_back({ri, k});
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (long x = cell(c.x - r); x <= cell(c.x + r); ++x)
      for (long y = cell(c.y - r); y <= cell(c.y + r); ++y)
        if (const auto it = point_cells.find({x, y}); it != point_cells.end())
          for (const auto& rk : it->second)
            if (core::distance(rings[rk.first][rk.second], c) <= r) out.push_back(rk);
    std::sort(out.begin(), out.end());  // ring order, then point order
    return out;
  }

  // Sorting after the insertion keeps the promised list order whatever the sequence of joins.
  void attach(std::size_t i) {
    for (int side : {0, 1}) {
      std::vector<End>& list = ends_at[key_of(end_point(branches[i], side))];
      list.push_back({i, side});
      std::sort(list.begin(), list.end());
    }
  }
  // Finds the nodes through the branch's current end points, so it must run before those points
  // are changed or reversed. Empty nodes are erased, so a node found in the map has at least one
  // end.
  void detach(std::size_t i) {
    for (int side : {0, 1}) {
      const auto it = ends_at.find(key_of(end_point(branches[i], side)));
      if (it == ends_at.end()) continue;
      std::erase(it->second, End{i, side});
      if (it->second.empty()) ends_at.erase(it);
    }
  }
  // Closed branches are left out, as they have no ends to join.
  void index_ends() {
    ends_at.clear();
    for (std::size_t i = 0; i < branches.size(); ++i)
      if (alive[i] && !branches[i].closed) attach(i);
  }
  std::size_t degree(Point p) const {
    const auto it = ends_at.find(key_of(p));
    return it == ends_at.end() ? 0 : it->second.size();
  }

  // A twig has one free end, where only its own end is counted, and one end at a node with others.
  // Passes repeat because dropping a twig can turn another branch into one.
  void drop_twigs() {
    for (bool changed = true; changed;) {
      changed = false;
      // Degrees as the pass found them: every twig of the pass goes at once.
      std::vector<std::size_t> drop;
      for (std::size_t i = 0; i < branches.size(); ++i) {
        const Branch& b = branches[i];
        if (!alive[i] || b.closed) continue;
        const std::size_t d0 = degree(b.pts.front()), d1 = degree(b.pts.back());
        int junction = -1;
        if (d0 == 1 && d1 >= 2) junction = 1;
        if (d1 == 1 && d0 >= 2) junction = 0;
        if (junction < 0) continue;
        // With a width of 2 mm at the junction, branches shorter than 3 mm go.
        if (length_of(b.pts) < kTwigFactor * end_width(b, junction)) drop.push_back(i);
      }
      for (std::size_t i : drop) {
        detach(i);
        alive[i] = false;
        changed = true;
      }
    }
  }

  // The largest width within distance r of the branch end, walking inwards.
  static double near_max(const Branch& b, int side, double r) {
    const std::size_t n = b.pts.size();
    const auto at = [&](std::size_t k) { return side ? n - 1 - k : k; };
    double walked = 0, m = b.w[at(0)];
    for (std::size_t k = 1; k < n; ++k) {
      walked += core::distance(b.pts[at(k - 1)], b.pts[at(k)]);
      if (walked > r) break;
      m = std::max(m, b.w[at(k)]);
    }
    return m;
  }

  // True where exactly two ends meet and the width nearby stays within 1.25 times the median of
  // the longer branch: at a median of 2 mm, up to 2.5 mm. Wider spots stay as junctions for the
  // hub step.
  bool pass_through_candidate(const Key& key) const {
    const auto it = ends_at.find(key);
    if (it == ends_at.end() || it->second.size() != 2) return false;
    const End e0 = it->second[0], e1 = it->second[1];
    const Branch &a = branches[e0.branch], &b = branches[e1.branch];
    // The look-around distance is the larger of the two end widths.
    const double r = std::max(end_width(a, e0.side), end_width(b, e1.side));
    const double n = std::max(near_max(a, e0.side, r), near_max(b, e1.side, r));
    const Branch& longer = length_of(a.pts) > length_of(b.pts) ? a : b;
    return n <= kStraightFactor * median_of(longer.w);
  }

  // Joins the candidate of smallest key, again and again. A join changes only the joined
  // branch, so only the nodes at its two far ends are looked at again.
  void join_pass_throughs() {
    std::set<Key> candidates;
    for (const auto& [key, ends] : ends_at)
      if (pass_through_candidate(key)) candidates.insert(key);
    while (!candidates.empty()) {
      const Key key = *candidates.begin();
      candidates.erase(candidates.begin());
      // A copy, because detaching the branches below edits and erases the list in the map.
      const std::vector<End> ends = ends_at.at(key);
      const End e0 = ends[0], e1 = ends[1];
      Branch& a = branches[e0.branch];
      // Both ends belong to one branch, so it closes on itself. Its last point repeats the first
      // and is removed, as closed lines do not store the seam point twice.
      if (e0.branch == e1.branch) {
        detach(e0.branch);
        a.pts.pop_back(), a.w.pop_back();
        a.closed = true;
        continue;
      }
      Branch& b = branches[e1.branch];
      // Both branches leave the index before they are reversed or extended, while their end points
      // still lead to the right nodes.
      detach(e0.branch);
      detach(e1.branch);
      // Turns the branches so that a ends and b starts at the shared node. The first point of b is
      // then skipped as a repeat of the last point of a.
      if (e0.side == 0) std::reverse(a.pts.begin(), a.pts.end()), std::reverse(a.w.begin(), a.w.end());
      if (e1.side == 1) std::reverse(b.pts.begin(), b.pts.end()), std::reverse(b.w.begin(), b.w.end());
      a.pts.insert(a.pts.end(), b.pts.begin() + 1, b.pts.end());
      a.w.insert(a.w.end(), b.w.begin() + 1, b.w.end());
      alive[e1.branch] = false;
      attach(e0.branch);
      for (const Key& k : {key_of(a.pts.front()), key_of(a.pts.back())}) {
        // The longer branch has new medians and widths, so an earlier verdict on these nodes may
        // no longer hold.
        candidates.erase(k);
        if (pass_through_candidate(k)) candidates.insert(k);
      }
    }
  }
};

double median_width(const std::vector<double>& w) { return median_of(w); }

}  // namespace

// Defined below: everything after the medial axis for one piece.
namespace {

struct PieceResult {
  std::vector<StitchStroke> strokes;
  std::size_t failed = 0;
};

std::vector<Chain> build_chains(PieceWork& pw, std::vector<Hub>& hubs);
void shape_chain_ends(PieceWork& pw, std::vector<Hub>& hubs, std::vector<Chain>& chains);
void strokes_from_chain(PieceWork& pw, const Chain& chain, PieceResult& out);


// Groups junction indices. The member lists are complete at the roots only; the code that merges
// two groups must move the members along with the parent link.
struct UnionFind {
  std::vector<std::size_t> parent;
  std::vector<std::vector<std::size_t>> members;
  explicit UnionFind(std::size_t n) : parent(n), members(n) {
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < n; ++i) members[i] = {i};
  }
  // Points visited nodes at their grandparents on the way up, which keeps later searches short.
  std::size_t find(std::size_t x) {
    while (parent[x] != x) parent[x] = parent[parent[x]], x = parent[x];
    return x;
  }
};

// A node where at least two branch ends meet; its width is the largest width among those ends.
struct Junction {
  Point pos;
  double width = 0;
};

// Decides whether two arms may be one line running through the hub.
bool pair_test(const PieceWork& pw, const Hub& hub, const Arm& x, const Arm& y) {
  if (x.end.branch == y.end.branch) return false;
  const double a = std::min(x.median, y.median), b = std::max(x.median, y.median);
  // The medians may differ by a factor of two at most, and the hub may not reach past twice the
  // wider one: 1 and 1.8 mm pass, 1 and 2.2 mm do not. Written as negations, the tests also turn
  // away NaN widths.
  if (!(b <= 2 * a) || !(hub.reach <= 2 * b)) return false;
  // A joint of two arms without a swelling needs no line check.
  if (hub.arms.size() <= 2 && hub.width <= kStraightFactor * a) return true;
  // Otherwise the straight line between the points where the arms leave the hub must pass the
  // outline check, since the chain will cut across there.
  const Point p = exit_point(pw.branches[x.end.branch], x.end.side, hub.centre, hub.radius()).first;
  const Point q = exit_point(pw.branches[y.end.branch], y.end.side, hub.centre, hub.radius()).first;
  return pw.index.segment_ok(p, q);
}

// Pairs the arms of one hub; writes both directions into `pairs`.
void pair_hub(PieceWork& pw, Hub& hub, bool piece_has_holes, std::map<End, End>& pairs) {
  if (hub.blob) return;
  // The arms must already be sorted by angle, because the sectors below lie between neighbours in
  // this list.
  const std::size_t n = hub.arms.size();
  std::vector<bool> taken(n, false);
  std::size_t made = 0;
  bool bridge_first = false;
  const auto pair = [&](std::size_t i, std::size_t j) {
    taken[i] = taken[j] = true;
    pairs[hub.arms[i].end] = hub.arms[j].end;
    pairs[hub.arms[j].end] = hub.arms[i].end;
    ++made;
  };
  if (n >= 3 && piece_has_holes) {
    // Sectors between angularly consecutive arms: which holds outer-ring and hole points.
    const double r = kBridgeReach * hub.radius();
    struct Near {
      std::optional<Point> outer, hole;
      double d_outer = INFINITY, d_hole = INFINITY;
    };
    std::vector<Near> sectors(n);
    for (const auto& [ri, pk] : pw.points_near(hub.centre, r)) {
        const Point p = pw.rings[ri][pk];
        const double d = core::distance(p, hub.centre);
        const double ang = std::atan2(p.y - hub.centre.y, p.x - hub.centre.x);
        // Sector k lies between arm k and arm k + 1 (the last one wraps round).
        std::size_t k = n - 1;
        // Angles before the first arm or after the last one keep the wrapping sector n - 1.
        for (std::size_t a = 0; a + 1 < n; ++a)
          if (ang >= hub.arms[a].angle && ang < hub.arms[a + 1].angle) k = a;
        Near& s = sectors[k];
        if (ri == 0 && d < s.d_outer) s.d_outer = d, s.outer = p;
        if (ri != 0 && d < s.d_hole) s.d_hole = d, s.hole = p;
      }
    std::optional<std::size_t> open;
    bool shape = true;
    // The bridge shape needs exactly one sector with outer-ring points alone, while all the others
    // see hole points alone. A sector with neither or both rules it out.
    for (std::size_t k = 0; k < n; ++k) {
      if (sectors[k].outer && !sectors[k].hole) {
        if (open) shape = false;
        open = k;
      } else if (!(sectors[k].hole && !sectors[k].outer)) {
        shape = false;
      }
    }
    if (shape && open) {
      const std::size_t s = *open;
      // With three or more arms the neighbours of sector s are two different sectors, and the
      // shape test has made sure both hold a hole point.
      const Point q1 = *sectors[(s + n - 1) % n].hole, q2 = *sectors[(s + 1) % n].hole;
      const Point e = q2 - q1;
      if (core::dot(e, e) >= 1e-12) {
        const Point p = *sectors[s].outer;
        // Foot of the perpendicular from the outer point onto the line through the two hole
        // points. With q1 (0,0), q2 (4,0) and p (1,3) it is (1,0), so the width is 3 and the
        // bridge point (1,1.5).
        const Point f = q1 + e * (core::dot(p - q1, e) / core::dot(e, e));
        const double width = core::distance(p, f);
        // Sector s lies between arms s and s + 1, so these two run along the outer edge and form
        // the pair.
        const std::size_t i = s, j = (s + 1) % n;
        if (width >= kMinReachMm && pair_test(pw, hub, hub.arms[i], hub.arms[j])) {
          pair(i, j);
          hub.bridge = Bridge{(p + f) / 2, width};
          bridge_first = true;
        }
      }
    }
  }
  if (!bridge_first) hub.bridge.reset();
  // Links the straightest allowed pair first, then looks again among the free arms.
  for (;;) {
    double best = -INFINITY;
    std::optional<std::pair<std::size_t, std::size_t>> pick;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) {
        if (taken[i] || taken[j]) continue;
        // Opposite arms score 1, a right angle 0, arms in the same direction -1.
        const double score = -core::dot(hub.arms[i].dir, hub.arms[j].dir);
        if (score > best && pair_test(pw, hub, hub.arms[i], hub.arms[j])) best = score, pick = {i, j};
      }
    if (!pick) break;
    // Two lone arms pair at any angle. Otherwise the first pair may turn by up to 90 degrees and
    // later ones by up to 60; a bridge pair counts as the first.
    const double limit = n == 2 ? -INFINITY : (made > 0 ? 0.5 : 0.0);
    if (best < limit) break;
    pair(pick->first, pick->second);
  }
}

// Works in stages: nodes become junctions, close junctions become hubs, arms are paired at the
// hubs, and pairs are followed into chains. It needs the end index as left by the twig and join
// steps, fills in the medians and internal flags, and appends to hubs.
std::vector<Chain> build_chains(PieceWork& pw, std::vector<Hub>& hubs) {
  std::vector<Branch>& br = pw.branches;
  pw.medians.assign(br.size(), 0);
  pw.internal.assign(br.size(), false);
  for (std::size_t i = 0; i < br.size(); ++i)
    if (pw.alive[i]) pw.medians[i] = median_width(br[i].w);

  // Junctions: nodes with two or more ends.
  const auto& nodes = pw.ends_at;
  std::vector<Junction> junctions;
  std::map<Key, std::size_t> junction_at;
  for (const auto& [key, ends] : nodes) {
    // A node with a single end is a free line end, not a junction.
    if (ends.size() < 2) continue;
    Junction j;
    j.pos = end_point(br[ends[0].branch], ends[0].side);
    for (const End& e : ends) j.width = std::max(j.width, end_width(br[e.branch], e.side));
    junction_at[key] = junctions.size();
    junctions.push_back(j);
  }
  const auto junction_of = [&](const End& e) -> std::optional<std::size_t> {
    const auto it = junction_at.find(key_of(end_point(br[e.branch], e.side)));
    if (it == junction_at.end()) return std::nullopt;
    return it->second;
  };

  // Clusters of junctions tied by short branches.
  UnionFind uf(junctions.size());
  for (std::size_t i = 0; i < br.size(); ++i) {
    if (!pw.alive[i] || br[i].closed) continue;
    const auto a = junction_of({i, 0}), b = junction_of({i, 1});
    if (!a || !b || *a == *b) continue;
    // A branch ties its junctions when shorter than the narrower one. Between widths of 2 and 3
    // mm, a 1.5 mm branch ties and a 2.5 mm one does not.
    if (!(length_of(br[i].pts) < std::min(junctions[*a].width, junctions[*b].width))) continue;
    std::size_t ra = uf.find(*a), rb = uf.find(*b);
    // The ends are already in one cluster by another way, so this branch lies inside it too.
    if (ra == rb) {
      pw.internal[i] = true;
      continue;
    }
    // Two clusters merge only if every junction of one is within the largest width of every
    // junction of the other. Without this a row of short branches could merge into one long hub.
    double r = 0;
    for (std::size_t m : uf.members[ra]) r = std::max(r, junctions[m].width);
    for (std::size_t m : uf.members[rb]) r = std::max(r, junctions[m].width);
    bool close = true;
    for (std::size_t m : uf.members[ra])
      for (std::size_t q : uf.members[rb])
        close = close && core::distance(junctions[m].pos, junctions[q].pos) <= r;
    if (!close) continue;
    uf.parent[ra] = rb;
    uf.members[rb].insert(uf.members[rb].end(), uf.members[ra].begin(), uf.members[ra].end());
    uf.members[ra].clear();
    // Internal branches are swallowed by their hub: they give no arms and start no chain.
    pw.internal[i] = true;
  }

  // Hubs, one per cluster in order of first appearance.
  std::vector<std::size_t> hub_of_root(junctions.size(), SIZE_MAX);
  std::vector<std::size_t> hub_of_junction(junctions.size());
  for (std::size_t j = 0; j < junctions.size(); ++j) {
    const std::size_t root = uf.find(j);
    if (hub_of_root[root] == SIZE_MAX) {
      hub_of_root[root] = hubs.size();
      Hub h;
      Point sum{0, 0};
      for (std::size_t m : uf.members[root]) {
        sum += junctions[m].pos;
        h.width = std::max(h.width, junctions[m].width);
      }
      // The centre is the mean of the junction positions, while the width is the largest one.
      h.centre = sum / double(uf.members[root].size());
      hubs.push_back(h);
    }
    hub_of_junction[j] = hub_of_root[root];
  }
  std::map<End, std::size_t> hub_at_end;
  for (std::size_t i = 0; i < br.size(); ++i) {
    if (!pw.alive[i] || br[i].closed || pw.internal[i]) continue;
    for (int side : {0, 1}) {
      const auto j = junction_of({i, side});
      if (!j) continue;
      Hub& h = hubs[hub_of_junction[*j]];
      hub_at_end[{i, side}] = hub_of_junction[*j];
      // The direction is taken one hub radius along the branch, as the first points near the
      // junction may bend towards it.
      const Point far = point_at(from_end(br[i], side), h.radius());
      Point d = far - h.centre;
      const double len = core::length(d);
      // A point on the hub centre gives no direction; the zero vector avoids the division and
      // scores 0 against other arms.
      d = len <= 1e-12 ? Point{0, 0} : d / len;
      h.arms.push_back({d, {i, side}, pw.medians[i], std::atan2(d.y, d.x)});
    }
  }
  for (Hub& h : hubs) {
    std::vector<double> meds;
    for (const Arm& a : h.arms) meds.push_back(a.median);
    // With arm medians of 2 mm, a hub wider than 4 mm is a blob.
    h.blob = !meds.empty() && h.width > 2 * median_of(meds);
    h.reach = h.width;
    for (double m : meds) h.reach = std::max(h.reach, m);
    // pair_hub needs this order for its sectors; the stable sort keeps arms of equal angle in
    // branch order.
    std::stable_sort(h.arms.begin(), h.arms.end(),
                     [](const Arm& a, const Arm& b) { return a.angle < b.angle; });
  }

  // Pairing, then spurs.
  std::map<End, End> pairs;
  for (Hub& h : hubs) pair_hub(pw, h, pw.rings.size() > 1, pairs);
  std::vector<End> spurs;
  // A spur is a paired end whose branch is unpaired at its other end and spends more than half its
  // length inside the hub: of a 3 mm branch, more than 1.5 mm. Smooth joints of two arms are
  // exempt.
  for (const auto& [end, partner] : pairs) {
    const End other{end.branch, 1 - end.side};
    if (pairs.count(other)) continue;
    const Hub& h = hubs[hub_at_end.at(end)];
    const Branch& b = br[end.branch];
    const double walked = exit_point(b, end.side, h.centre, h.radius()).second;
    if (!(walked > length_of(b.pts) / 2)) continue;
    if (h.arms.size() <= 2 &&
        !(h.width > kStraightFactor * std::min(pw.medians[end.branch], pw.medians[partner.branch])))
      continue;
    spurs.push_back(end);
  }
  // Links are removed after the search, so the verdict on one spur does not depend on another's
  // removal. When both ends of a pair are spurs, the first removal takes both entries.
  for (const End& e : spurs) {
    const auto it = pairs.find(e);
    if (it == pairs.end()) continue;
    const End partner = it->second;
    pairs.erase(it);
    pairs.erase(partner);
  }

  // Chains: walk back to the start through paired ends, then forwards.
  std::vector<Chain> chains;
  std::vector<bool> used(br.size(), false);
  // Starting branches are taken in index order. A branch already taken into a chain is skipped.
  for (std::size_t start = 0; start < br.size(); ++start) {
    if (!pw.alive[start] || used[start] || pw.internal[start]) continue;
    Chain c;
    if (br[start].closed) {
      used[start] = true;
      c.pts = br[start].pts, c.w = br[start].w, c.closed = true;
      chains.push_back(std::move(c));
      continue;
    }
    // Walk back: leave `start` through its start end.
    End first{start, 0};
    bool loop = false;
    {
      std::vector<bool> seen(br.size(), false);
      seen[start] = true;
      End at{start, 0};
      for (;;) {
        const auto it = pairs.find(at);
        if (it == pairs.end()) break;
        const End p = it->second;  // entered through p; the branch runs from its other end
        // Coming back to the starting branch means the pairs form a ring, which may then begin at
        // this branch.
        if (p.branch == start) {
          loop = true;
          break;
        }
        if (seen[p.branch]) break;
        seen[p.branch] = true;
        first = {p.branch, 1 - p.side};  // the chain enters this branch at its far end
        at = {p.branch, 1 - p.side};
      }
    }
    if (loop) first = {start, 0};
    // Forward walk from `first`, whose side names the end the chain starts at.
    End cur = first;
    const std::size_t first_branch = cur.branch;
    {
      const Branch& b = br[cur.branch];
      c.pts = from_end(b, cur.side), c.w = widths_from_end(b, cur.side);
      used[cur.branch] = true;
      if (auto it = hub_at_end.find(cur); it != hub_at_end.end()) c.hub_start = it->second;
    }
    for (;;) {
      // The chain leaves a branch by the end opposite to the one it entered.
      const End out{cur.branch, 1 - cur.side};
      const auto it = pairs.find(out);
      // Without a partner the chain stops here. The hub is noted if the end lies at one, so that
      // shape_end can tell it from a free end.
      if (it == pairs.end()) {
        if (auto h = hub_at_end.find(out); h != hub_at_end.end()) c.hub_end = h->second;
        break;
      }
      const End in = it->second;
      const std::size_t hub_index = hub_at_end.at(out);
      const Hub& hub = hubs[hub_index];
      const bool closing = in.branch == first_branch;
      if (!closing && used[in.branch]) break;
      const Branch& nb = br[in.branch];
      PointList np = from_end(nb, in.side);
      std::vector<double> nw = widths_from_end(nb, in.side);
      const double small = std::min(pw.medians[cur.branch], pw.medians[in.branch]);
      // At a smooth joint just the first point of the next branch is skipped; at a single shared
      // node it repeats the chain's last point.
      std::size_t skip = 1;
      // At other hubs both lines are cut back to the hub radius and joined straight across,
      // through the bridge point if there is one. The chain keeps at least one point.
      if (!(hub.arms.size() <= 2 && hub.width <= kStraightFactor * small)) {
        const double r = hub.radius();
        while (c.pts.size() > 1 && core::distance(c.pts.back(), hub.centre) < r)
          c.pts.pop_back(), c.w.pop_back();
        if (hub.bridge) c.pts.push_back(hub.bridge->mid), c.w.push_back(hub.bridge->width);
        skip = 0;
        while (skip < np.size() && core::distance(np[skip], hub.centre) < r) ++skip;
      }
      // Marks the last point before the crossing, or the bridge point itself.
      c.marks.push_back({c.pts.size() - 1, hub_index});
      if (closing) {
        c.closed = true;
        // The seam: drop the start points the cut left out.
        std::size_t drop = 0;
        while (drop + 1 < c.pts.size() && drop < skip) ++drop;
        // Points, widths and marks shift together. With two points dropped, a mark at 5 moves to
        // 3, and one at 1 stays at the start.
        c.pts.erase(c.pts.begin(), c.pts.begin() + long(drop));
        c.w.erase(c.w.begin(), c.w.begin() + long(drop));
        for (Mark& m : c.marks) m.index = m.index >= drop ? m.index - drop : 0;
        c.hub_start.reset(), c.hub_end.reset();
        break;
      }
      // The limit covers a branch lying wholly inside the hub, which adds no points.
      c.pts.insert(c.pts.end(), np.begin() + long(std::min(skip, np.size())), np.end());
      c.w.insert(c.w.end(), nw.begin() + long(std::min(skip, nw.size())), nw.end());
      used[in.branch] = true;
      cur = in;
    }
    if (c.pts.size() >= 2) chains.push_back(std::move(c));
  }

  // Main lines and width smoothing around the marks.
  std::vector<double> chain_medians;
  for (const Chain& c : chains) chain_medians.push_back(median_of(c.w));
  for (std::size_t ci = 0; ci < chains.size(); ++ci)
    for (const Mark& m : chains[ci].marks) {
      Hub& h = hubs[m.hub];
      // The widest chain by median becomes the hub's main line; on a tie the earlier chain keeps
      // it.
      if (!h.main_line || chain_medians[ci] > chain_medians[*h.main_line]) h.main_line = ci;
    }
  for (Chain& c : chains) {
    const std::vector<double> arc = core::ring_arc_lengths(c.pts, false);
    for (const Mark& m : c.marks) {
      if (m.index >= c.w.size()) continue;
      const Hub& h = hubs[m.hub];
      if (h.bridge) c.w[m.index] = h.bridge->width;
      // Blends widths near the mark from the mark's width back to their own, so the line has no
      // sudden step at the hub. With 2 mm at the mark the blend reaches 1.5 mm; a 3 mm width 0.75
      // mm away becomes 2.5 mm.
      const double at = c.w[m.index], reach = 0.75 * at;
      if (!(reach > 0)) continue;
      for (std::size_t k = 0; k < c.w.size(); ++k) {
        const double d = std::abs(arc[k] - arc[m.index]);
        if (d < reach) c.w[k] = at + (c.w[k] - at) * (d / reach);
      }
    }
  }
  return chains;
}

// One end of an open chain, turned so that the end is at the back.
void shape_end(PieceWork& pw, std::vector<Hub>& hubs, std::vector<Chain>& chains, std::size_t ci,
               std::optional<std::size_t> hub_index, double m_c) {
  // Handles three kinds of end: one meeting another chain's main line, one at a hub without such a
  // line, and a free end. Both callers turn the chain so that the end in question is at the back.
  Chain& c = chains[ci];
  if (c.pts.size() < 2) return;
  if (hub_index) {
    const Hub& h = hubs[*hub_index];
    if (h.main_line && *h.main_line != ci) {
      const double r = h.radius();
      while (!c.pts.empty() && core::distance(c.pts.back(), h.centre) < r) c.pts.pop_back(), c.w.pop_back();
      // The line first runs to the hub centre and is then shortened by e, which depends on how the
      // main line passes.
      c.pts.push_back(h.centre), c.w.push_back(h.width);
      if (c.pts.size() < 2) return;
      // Where the main line runs past the hub.
      const Chain& main = chains[*h.main_line];
      const std::vector<double> arc = core::ring_arc_lengths(main.pts, main.closed);
      std::optional<double> mark;
      for (const Mark& m : main.marks)
        if (m.hub == *hub_index && m.index < main.pts.size()) mark = arc[m.index];
      double e = 0;
      if (mark) {
        // Limits the search to the main line near its mark, so that a distant stretch bending back
        // past the hub is not taken. A 2 mm hub gives 5 mm either way.
        const double window = 2 * h.width + 1;
        const double half = median_of(main.w) / 2;
        double best = INFINITY;
        Point seg{0, 0};
        const std::size_t n = main.pts.size();
        const std::size_t segs = main.closed ? n : n - 1;
        for (std::size_t k = 0; k < segs; ++k) {
          const double a0 = arc[k], a1 = k + 1 < arc.size() ? arc[k + 1] : a0;
          if (a1 < *mark - window || a0 > *mark + window) continue;
          const Point a = main.pts[k], b = main.pts[(k + 1) % n];
          const double d = core::point_segment_distance(h.centre, a, b);
          if (d < best && core::distance(a, b) > 0) best = d, seg = b - a;
        }
        if (std::isfinite(best)) {
          // Read from the hub outwards, to get the direction in which this chain leaves.
          PointList rev(c.pts.rbegin(), c.pts.rend());
          const Point dir = point_at(rev, r) - h.centre;
          const double dl = core::length(dir), sl = core::length(seg);
          const double sine = dl > 0 ? std::abs(core::cross(seg, dir)) / (sl * dl) : 0;
          // Pulls the end back to 0.4 mm inside the main line's edge, measured along this chain. A
          // main line of 3 mm through the centre gives 1.1 at a right angle and 2.2 at 30 degrees.
          // The floor on the sine and the cap of one main width limit the cut at shallow angles.
          e = std::min(std::max((half - kMainLineInsetMm - best) / std::max(sine, 0.3), 0.0), 2 * half);
        }
      }
      shorten_end(c.pts, c.w, e);
      return;
    }
    // No other chain runs through this wide hub. End points wider than 1.25 times the chain's
    // median belong to the swelling and go, but at least two points stay.
    if (h.blob || h.width > 2 * m_c) {
      if (c.pts.size() >= 3)
        while (c.pts.size() > 2 && c.w.back() > kStraightFactor * m_c) c.pts.pop_back(), c.w.pop_back();
      return;
    }
    return;
  }
  // A free end: push it out towards the outline.
  const std::size_t n = c.pts.size();
  std::optional<std::size_t> wide;
  double walked = 0;
  // Searches inwards, for up to twice the median width, for the first point with nearly full
  // width; what lies beyond it is the taper towards the tip.
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t k = n - 1 - s;
    if (s > 0) walked += core::distance(c.pts[k], c.pts[k + 1]);
    if (walked > 2 * m_c) break;
    if (c.w[k] >= 0.9 * m_c) {
      wide = k;
      break;
    }
  }
  // The point must lie before the end and must have at least one point behind it to give a
  // direction.
  if (wide && *wide + 1 < n && *wide >= 1) {
    const std::size_t k = *wide;
    PointList inward(c.pts.rend() - long(k) - 1, c.pts.rend());  // from point k inwards
    const Point back_pt = point_at(inward, std::max(m_c, kMinReachMm));
    Point u = c.pts[k] - back_pt;
    const double ul = core::length(u);
    if (ul > 0) {
      u = u / ul;
      // Measures the region across the line halfway along the taper, which tells a blunt end from
      // a pointed one.
      const Point mid = (c.pts[k] + c.pts.back()) / 2;
      const Point nrm{-u.y, u.x};
      const double local = pw.index.ray(mid, nrm) + pw.index.ray(mid, -nrm);
      // Blunt end: the taper is replaced by a straight extension at full width. With a median of 2
      // mm this needs 1.5 mm across. A pointed end keeps its taper, apart from points narrower
      // than 0.4 mm.
      if (local >= 0.75 * m_c) {
        c.pts.resize(k + 1), c.w.resize(k + 1);
        // Extends by one width at most and stops short of the outline: at a width of 2 mm with the
        // outline 1.2 mm ahead, by 1.15 mm.
        const double ext = std::min(c.w[k], pw.index.ray(c.pts[k], u) - kOutlineGapMm);
        if (ext > kOutlineGapMm) c.pts.push_back(c.pts[k] + u * ext), c.w.push_back(c.w[k]);
        return;
      }
    }
    while (c.pts.size() > k + 1 && c.w.back() < kMinReachMm) c.pts.pop_back(), c.w.pop_back();
    return;
  }
  // No taper was found to replace, so the last segment's direction carries the line on by up to
  // half its end width.
  Point d = c.pts.back() - c.pts[n - 2];
  const double dl = core::length(d);
  if (!(dl > 0)) return;
  d = d / dl;
  const double ext = std::min(0.5 * c.w.back(), pw.index.ray(c.pts.back(), d) - kOutlineGapMm);
  if (ext > kOutlineGapMm) c.pts.push_back(c.pts.back() + d * ext), c.w.push_back(c.w.back());
}

void shape_chain_ends(PieceWork& pw, std::vector<Hub>& hubs, std::vector<Chain>& chains) {
  for (std::size_t ci = 0; ci < chains.size(); ++ci) {
    Chain& c = chains[ci];
    if (c.closed) continue;
    // Taken before either end changes, so both ends are judged by the same median.
    const double m_c = median_of(c.w);
    // The start end first (turned to the back), then the end.
    std::reverse(c.pts.begin(), c.pts.end()), std::reverse(c.w.begin(), c.w.end());
    shape_end(pw, hubs, chains, ci, c.hub_start, m_c);
    std::reverse(c.pts.begin(), c.pts.end()), std::reverse(c.w.begin(), c.w.end());
    shape_end(pw, hubs, chains, ci, c.hub_end, m_c);
  }
  // Erased after the loop, because the hubs refer to their main lines by chain index.
  std::erase_if(chains, [](const Chain& c) { return c.pts.size() < 2; });
}

// Sewing class of a point by its width. Fill stretches give no stroke here; their area is left to
// the pocket fill.
enum class Cls { Running, Satin, Fill };

struct Run {
  std::size_t first = 0, count = 0;
  Cls cls = Cls::Running;
};

// Splits the points into stretches of equal class that cover the list without gaps. Running,
// running, satin gives a stretch of two from 0 and one of one from 2. On a loop the first and last
// stretch may share a class.
std::vector<Run> runs_of(const std::vector<Cls>& cls) {
  std::vector<Run> runs;
  for (std::size_t k = 0; k < cls.size(); ++k) {
    if (runs.empty() || runs.back().cls != cls[k]) runs.push_back({k, 0, cls[k]});
    ++runs.back().count;
  }
  return runs;
}

// Douglas–Peucker over points and widths together between kept points i and j.
// Returns false when the work budget ran out (the split order can make the search quadratic).
bool simplify_between(const PointList& p, const std::vector<double>& w, std::size_t i, std::size_t j,
                      std::vector<bool>& keep, std::size_t& budget) {
  std::vector<std::pair<std::size_t, std::size_t>> stack{{i, j}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    // A scan costs its span, so the budget limits the total work instead of the depth.
    if (b - a > budget) return false;
    budget -= b - a;
    const double chord = core::distance(p[a], p[b]);
    // Errors are in units of their tolerance, 0.1 mm sideways or 0.15 mm in width, so a value
    // above 1 forces a split.
    double worst = 1;
    std::size_t at = 0;
    for (std::size_t k = a + 1; k < b; ++k) {
      // The expected width is interpolated along the chord. Halfway between 1 and 2 mm it is 1.5,
      // so a point of 1.7 mm scores 1.33 and is kept.
      const double t = chord > 0 ? std::min(core::distance(p[a], p[k]) / chord, 1.0) : 0;
      const double wi = w[a] + (w[b] - w[a]) * t;
      const double e = std::max(core::point_segment_distance(p[k], p[a], p[b]) / 0.1,
                                std::abs(w[k] - wi) / 0.15);
      if (e > worst) worst = e, at = k;
    }
    // Scanned indices start above a, so 0 means that no point broke the tolerance.
    if (at == 0) continue;
    keep[at] = true;
    stack.push_back({a, at});
    stack.push_back({at, b});
  }
  return true;
}

void simplify_run(PointList& p, std::vector<double>& w, bool closed) {
  const std::size_t n = p.size();
  if (n < 3) return;
  std::vector<bool> keep(n, false);
  keep[0] = true;
  // Typical lines need a few dozen visits per point; past that the run keeps all its points.
  std::size_t budget = 64 * n + 1024;
  bool done = true;
  if (closed) {
    // A loop has no end points to hold on to, so the first point and the one farthest from it are
    // fixed and the two halves are simplified separately.
    std::size_t far = 0;
    for (std::size_t k = 1; k < n; ++k)
      if (core::distance(p[0], p[k]) > core::distance(p[0], p[far])) far = k;
    keep[far] = true;
    done = simplify_between(p, w, 0, far, keep, budget);
    // The second half runs from the far point round to the first point again.
    PointList q(p.begin() + long(far), p.end());
    std::vector<double> qw(w.begin() + long(far), w.end());
    q.push_back(p[0]), qw.push_back(w[0]);
    std::vector<bool> qk(q.size(), false);
    done = done && simplify_between(q, qw, 0, q.size() - 1, qk, budget);
    for (std::size_t k = 1; k + 1 < q.size(); ++k)
      if (qk[k]) keep[far + k] = true;
  } else {
    keep[n - 1] = true;
    done = simplify_between(p, w, 0, n - 1, keep, budget);
  }
  // On an exhausted budget the points and widths are left as they came.
  if (!done) return;
  PointList np;
  std::vector<double> nw;
  for (std::size_t k = 0; k < n; ++k)
    if (keep[k]) np.push_back(p[k]), nw.push_back(w[k]);
  p = std::move(np), w = std::move(nw);
}

// Classes the points by width, evens out the classes, and turns the resulting stretches into
// running strokes or satin columns.
void strokes_from_chain(PieceWork& pw, const Chain& chain, PieceResult& out) {
  const double m = pw.params.satin_min_mm, M = pw.params.satin_max_mm;
  PointList pts = chain.pts;
  std::vector<double> ws = chain.w;
  const std::size_t n = pts.size();
  const double med = median_of(ws);
  // Widths close to the satin minimum take the class of the chain's median, so a line hovering
  // there does not keep switching. At a minimum of 1 mm, 0.7 is running, 1.3 is satin, and 1.1
  // follows the median.
  const Cls fallback = med >= m ? Cls::Satin : Cls::Running;
  std::vector<Cls> cls(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double w = ws[k];
    cls[k] = w > M ? Cls::Fill : w < 0.8 * m ? Cls::Running : w > 1.2 * m ? Cls::Satin : fallback;
  }
  bool closed = chain.closed;
  std::vector<Run> runs = runs_of(cls);
  if (closed && runs.size() > 1) {
    // Turns the loop so that it starts at a class border; otherwise a stretch across the seam
    // would be split in two. Satin, satin, running, satin becomes running followed by three satin
    // points.
    const std::size_t shift = runs[1].first;
    std::rotate(pts.begin(), pts.begin() + long(shift), pts.end());
    std::rotate(ws.begin(), ws.begin() + long(shift), ws.end());
    std::rotate(cls.begin(), cls.begin() + long(shift), cls.end());
    runs = runs_of(cls);
  }
  const bool wraps = closed && runs.size() > 1;  // open stretches of a loop
  // Counts the step to the point after the stretch as well, wrapping on a loop. Points 2 to 4 of a
  // longer line measure 2-3-4-5.
  const auto run_length = [&](const Run& r) {
    double len = 0;
    const std::size_t last = r.first + r.count;  // the point after the run
    for (std::size_t k = r.first + 1; k <= last; ++k) {
      if (k == n && !wraps) break;
      len += core::distance(pts[k - 1], pts[k % n]);
    }
    return len;
  };
  const auto run_median = [&](const Run& r) {
    return median_of(std::vector<double>(ws.begin() + long(r.first), ws.begin() + long(r.first + r.count)));
  };
  if (!closed && runs.size() >= 2) {
    // Tapered ends: a thin running tip of a satin line joins the satin.
    for (int side : {0, 1}) {
      Run& end = side ? runs.back() : runs.front();
      const Run& next = side ? runs[runs.size() - 2] : runs[1];
      if (end.cls != Cls::Running || next.cls != Cls::Satin) continue;
      const double tip = side ? ws.back() : ws.front();
      const double meet = side ? ws[next.first + next.count - 1] : ws[next.first];
      // The tip must narrow to half the width where the satin begins, and be shorter than three
      // satin medians. A 0.3 mm tip meeting 0.9 mm before a 1.2 mm satin joins if under 3.6 mm.
      if (tip <= 0.5 * meet && run_length(end) < 3 * run_median(next)) {
        for (std::size_t k = end.first; k < end.first + end.count; ++k) cls[k] = Cls::Satin;
      }
    }
    runs = runs_of(cls);
  }
  // Short runs take a neighbour's class, the shortest first.
  for (std::size_t round = 0; round < n; ++round) {
    runs = runs_of(cls);
    std::optional<std::size_t> pick;
    double pick_len = INFINITY;
    Cls to = Cls::Running;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const Run& run = runs[r];
      if (run.cls == Cls::Fill) continue;
      const double len = run_length(run);
      // Short means under twice its median width or under 1.5 mm, whichever is larger: a 1 mm wide
      // stretch must reach 2 mm to stand.
      if (!(len < std::max(2 * run_median(run), 1.5))) continue;
      // The neighbours wrap round a loop of more than two stretches; with two, both sides would be
      // the same stretch.
      std::optional<std::size_t> prev, next;
      if (r > 0) prev = r - 1;
      else if (wraps && runs.size() > 2) prev = runs.size() - 1;
      if (r + 1 < runs.size()) next = r + 1;
      else if (wraps && runs.size() > 2) next = 0;
      const auto ok = [&](std::optional<std::size_t> q) {
        return q && runs[*q].cls != Cls::Fill && runs[*q].cls != run.cls;
      };
      std::optional<std::size_t> with;
      if (ok(prev) && ok(next))
        with = run_length(runs[*prev]) > run_length(runs[*next]) ? prev : next;
      else if (ok(prev))
        with = prev;
      else if (ok(next))
        with = next;
      if (!with || !(len < pick_len)) continue;
      pick = r, pick_len = len, to = runs[*with].cls;
    }
    if (!pick) break;
    for (std::size_t k = runs[*pick].first; k < runs[*pick].first + runs[*pick].count; ++k) cls[k] = to;
  }
  runs = runs_of(cls);
  // A loop of a single class stays closed; with several classes its stretches are open lines.
  const bool one_loop = closed && runs.size() == 1;

  for (const Run& r : runs) {
    if (r.cls == Cls::Fill) continue;
    PointList rp(pts.begin() + long(r.first), pts.begin() + long(r.first + r.count));
    std::vector<double> rw(ws.begin() + long(r.first), ws.begin() + long(r.first + r.count));
    // Each stretch runs on to the first point of the next one, so the strokes meet.
    const std::size_t after = r.first + r.count;
    if (after < n) rp.push_back(pts[after]), rw.push_back(ws[after]);
    else if (wraps) rp.push_back(pts[0]), rw.push_back(ws[0]);
    // Taken before simplifying, since removing points would shift the median.
    const double w_med = median_of(rw);
    simplify_run(rp, rw, one_loop);
    if (rp.size() < 2) continue;
    const double cap = r.cls == Cls::Running ? std::min(w_med, m) : w_med;
    // Drops specks: a satin stretch of 3 mm median width must be at least 1.5 mm long.
    if (polyline_length(rp, one_loop) < std::max(cap / 2, 0.5)) continue;
    if (r.cls == Cls::Running) {
      const std::size_t segs = one_loop ? rp.size() : rp.size() - 1;
      std::vector<bool> bad(segs, false);
      bool any = false;
      for (std::size_t k = 0; k < segs; ++k)
        any |= bad[k] = !pw.index.segment_ok(rp[k], rp[(k + 1) % rp.size()]);
      // Adds one running stroke, its width capped at the satin minimum. Parts of a single point or
      // under 0.5 mm are dropped, so the cutting below may hand over such leftovers.
      const auto emit = [&](PointList part, bool loop) {
        if (part.size() < 2 || polyline_length(part, loop) < 0.5) return;
        StitchStroke st;
        st.kind = StrokeKind::Running;
        st.length_mm = polyline_length(part, loop);
        st.center = std::move(part);
        st.closed = loop;
        st.width_mm = std::min(w_med, m);
        out.strokes.push_back(std::move(st));
      };
      if (!any) {
        emit(rp, one_loop);
        continue;
      }
      // Cut at the failing segments; a loop starts after its first failing one.
      std::size_t start = 0;
      // Starting after a failing segment keeps a part from being split at the seam. With five
      // points and segment 1 failing, the part is 2, 3, 4, 0, 1.
      if (one_loop) while (!bad[start]) ++start;
      PointList part;
      for (std::size_t s = 0; s < segs; ++s) {
        const std::size_t k = one_loop ? (start + 1 + s) % rp.size() : s;
        if (part.empty()) part.push_back(rp[k]);
        if (bad[k % segs]) {
          emit(std::move(part), false);
          part.clear();
          continue;
        }
        part.push_back(rp[(k + 1) % rp.size()]);
      }
      emit(std::move(part), false);
      continue;
    }
    SatinCandidate cand{rp, rw, one_loop};
    // The candidate may come back as several columns or none; candidates given up are added to the
    // piece's count.
    SatinRunResult sr = satin_run(cand, M, pw.index);
    out.failed += sr.failed;
    for (SatinColumn& col : sr.columns) {
      StitchStroke st;
      st.kind = StrokeKind::Satin;
      st.width_mm = median_of(col.widths);
      st.length_mm = polyline_length(col.center, col.closed);
      st.center = std::move(col.center);
      st.left = std::move(col.left), st.right = std::move(col.right);
      st.closed = col.closed;
      out.strokes.push_back(std::move(st));
    }
  }
}
}  // namespace

// Returns an empty result when the outline has a non-finite point, grows past the point limit, or
// has crossing rings. Otherwise it works piece by piece and orders the strokes at the end.
LineStrokes extract_line_strokes(const std::vector<PointList>& input,
                                 const StitchTypeParams& params) {
  LineStrokes result;
  // Densified rings.
  std::size_t total = 0;
  std::vector<PointList> rings;
  for (const PointList& ring : input) {
    if (ring.size() < 3) continue;
    PointList out;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Point a = ring[k], b = ring[(k + 1) % ring.size()];
      if (!core::is_finite(a)) return result;
      // At least one step, so coincident points still yield one. A 1.2 mm edge becomes three steps
      // of 0.4 mm.
      const double steps = std::max(std::ceil(core::distance(a, b) / kDensifyMm), 1.0);
      // Checked before the conversion to an integer, which would be undefined for a huge or
      // non-finite value.
      if (!std::isfinite(steps) || total + steps > kMaxOutlinePoints) return result;
      const auto n = static_cast<std::size_t>(steps);
      // The end point b is left out because the next edge starts with it.
      for (std::size_t s = 0; s < n; ++s) out.push_back(a + (b - a) * (double(s) / double(n)));
      total += n;
    }
    rings.push_back(std::move(out));
  }
  if (rings.empty()) return result;

  // Pieces: even depth outer, odd depth holes to the smallest outer ring around them.
  std::vector<std::size_t> depth(rings.size(), 0);
  // Depth is the number of rings around a ring's first point. An island in a hole has depth 2 and
  // becomes a piece of its own.
  for (std::size_t i = 0; i < rings.size(); ++i)
    for (std::size_t k = 0; k < rings.size(); ++k)
      if (k != i && in_ring(rings[i][0], rings[k])) ++depth[i];
  std::vector<std::vector<std::size_t>> pieces;
  std::vector<std::size_t> piece_of(rings.size(), SIZE_MAX);
  for (std::size_t i = 0; i < rings.size(); ++i)
    if (depth[i] % 2 == 0) piece_of[i] = pieces.size(), pieces.push_back({i});
  // A second pass, since a hole may come before its outer ring in the input and piece_of must be
  // complete.
  for (std::size_t i = 0; i < rings.size(); ++i) {
    if (depth[i] % 2 == 0) continue;
    std::size_t best = SIZE_MAX;
    double best_area = INFINITY;
    for (std::size_t k = 0; k < rings.size(); ++k)
      if (depth[k] % 2 == 0 && in_ring(rings[i][0], rings[k]) && ring_area(rings[k]) < best_area)
        best = k, best_area = ring_area(rings[k]);
    if (best != SIZE_MAX) pieces[piece_of[best]].push_back(i);
  }

  // Validity: no ring crosses itself, no two rings of a piece cross.
  for (const PointList& r : rings)
    if (ring_self_crosses(r)) return result;
  for (const auto& piece : pieces)
    for (std::size_t a = 0; a < piece.size(); ++a)
      for (std::size_t b = a + 1; b < piece.size(); ++b)
        if (polylines_cross(rings[piece[a]], true, rings[piece[b]], true)) return result;

  std::vector<StitchStroke> all;
  for (const auto& piece : pieces) {
    std::vector<PointList> piece_rings;
    for (std::size_t i : piece) piece_rings.push_back(rings[i]);
    double area = ring_area(piece_rings[0]);
    for (std::size_t k = 1; k < piece_rings.size(); ++k) area -= ring_area(piece_rings[k]);
    const OutlineIndex index(piece_rings);
    // Keeps references to params, piece_rings and index, so these must stay in place until the
    // piece is done.
    PieceWork pw{params, piece_rings, index, medial_axis(piece_rings, index), {}, {}, {}, {}, {}};
    pw.alive.assign(pw.branches.size(), true);
    // The end index must exist before twigs are dropped, as degrees are read from it, and twigs
    // must go before joining, because they hold nodes above two ends.
    pw.index_ends();
    pw.drop_twigs();
    pw.join_pass_throughs();

    std::vector<Hub> hubs;
    std::vector<Chain> chains = build_chains(pw, hubs);
    PieceResult made;
    // With too many chains no strokes are made, which leads to the whole-piece fill below.
    if (chains.size() <= kMaxChains) {
      shape_chain_ends(pw, hubs, chains);
      for (const Chain& c : chains) strokes_from_chain(pw, c, made);
    }

    bool accepted = false;
    std::vector<StitchStroke> fills;
    if (!made.strokes.empty()) {
      PocketFill pockets = fill_pockets(piece_rings, made.strokes);
      if (pockets.ok && (pockets.lost_mm2 <= kMaxLostMm2 || pockets.lost_mm2 <= kMaxLostShare * area)) {
        accepted = true;
        fills = std::move(pockets.fills);
      }
    }
    // Failed columns count for accepted pieces only; a rejected piece discards its strokes along
    // with them.
    if (accepted) {
      result.failed_columns += made.failed;
      for (auto& s : made.strokes) all.push_back(std::move(s));
      for (auto& s : fills) all.push_back(std::move(s));
      continue;
    }
    double perimeter = 0;
    for (const PointList& r : piece_rings) perimeter += polyline_length(r, true);
    // Twice the area over the perimeter approximates the width of a long strip: 10 by 1 mm gives
    // 0.91. Pieces too small or too thin to fill get no stroke.
    if (area < kMinPieceMm2 || 2 * area / std::max(perimeter, 1e-9) < kMinPieceWidthMm) continue;
    core::Polygon poly;
    poly.exterior = piece_rings[0];
    // The polygon rings repeat their first point at the end, unlike the rings used above.
    poly.exterior.push_back(poly.exterior.front());
    for (std::size_t k = 1; k < piece_rings.size(); ++k) {
      poly.holes.push_back(piece_rings[k]);
      poly.holes.back().push_back(piece_rings[k].front());
    }
    all.push_back(fill_stroke(poly));
    // Counts pieces whose strokes were rejected; a piece that had none is filled without being
    // counted.
    if (!made.strokes.empty()) ++result.filled_pieces;
  }

  // Greedy order from the end of the last stroke placed.
  if (all.empty()) return result;
  std::vector<bool> used(all.size(), false);
  result.strokes.push_back(std::move(all[0]));
  used[0] = true;
  for (std::size_t placed = 1; placed < all.size(); ++placed) {
    const StitchStroke& last = result.strokes.back();
    // Sewing a closed stroke ends where it began, so the next distance starts from its first
    // point.
    const Point at = last.closed ? last.center.front() : last.center.back();
    std::size_t best = SIZE_MAX;
    bool reverse = false;
    double best_d = INFINITY;
    for (std::size_t k = 0; k < all.size(); ++k) {
      if (used[k] || all[k].center.empty()) continue;
      const double ds = core::distance(at, all[k].center.front());
      // A closed stroke is entered at its first point and is not reversed.
      const double de = all[k].closed ? INFINITY : core::distance(at, all[k].center.back());
      const double d = std::min(ds, de);
      // The first usable stroke is taken whatever its distance; after that a strictly nearer one
      // wins, so ties keep the earlier stroke.
      if (best == SIZE_MAX || d < best_d) best = k, best_d = d, reverse = de < ds;
    }
    if (best == SIZE_MAX) {
      for (std::size_t k = 0; k < all.size(); ++k)
        if (!used[k]) best = k, reverse = false;
    }
    used[best] = true;
    StitchStroke s = std::move(all[best]);
    // Reversing the direction swaps the sides, so the rails are exchanged to keep the left rail on
    // the left of travel.
    if (reverse) {
      std::reverse(s.center.begin(), s.center.end());
      std::reverse(s.left.begin(), s.left.end());
      std::reverse(s.right.begin(), s.right.end());
      std::swap(s.left, s.right);
    }
    result.strokes.push_back(std::move(s));
  }
  return result;
}

}  // namespace fennorbeck::digitize
