// Offset fill: concentric inward offsets of the shape, linked into one line by a spanning tree
// of short bridges between neighbouring rings.
#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <numeric>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BSeg = bg::model::segment<BPoint>;
using SegValue = std::pair<BSeg, std::size_t>;
using SegTree = bgi::rtree<SegValue, bgi::rstar<16>>;

// A closed ring whose last vertex joins the first implicitly. The tree stores its segments, each
// with the index of the segment's first vertex, which links a hit back to cum.
struct OffsetRing {
  Ring pts;
  std::vector<double> cum;  // cum[i] = arc of vertex i; back() = perimeter
  std::array<double, 4> box{};
  // Depth counts the inset steps, starting at 0. piece numbers the polygons within one depth and
  // is shared by a polygon's outer ring and holes, so it means nothing across depths.
  int depth = 0;
  int piece = 0;
  SegTree tree;

  double perimeter() const { return cum.back(); }
};

struct RingPoint {
  Point p;
  double s = 0;
  double d = INFINITY;
};

// Needs at least one point. A square of side 10 gets cum 0, 10, 20, 30, 40, one entry more than it
// has vertices.
OffsetRing make_ring(Ring pts, int depth, int piece) {
  OffsetRing r;
  r.pts = std::move(pts);
  r.depth = depth;
  r.piece = piece;
  r.cum.push_back(0);
  std::vector<SegValue> segs;
  const std::size_t n = r.pts.size();
  r.box = {r.pts[0].x, r.pts[0].y, r.pts[0].x, r.pts[0].y};
  for (std::size_t i = 0; i < n; ++i) {
    Point a = r.pts[i], b = r.pts[(i + 1) % n];
    r.cum.push_back(r.cum.back() + core::distance(a, b));
    segs.emplace_back(BSeg(BPoint(a.x, a.y), BPoint(b.x, b.y)), i);
    r.box = {std::min(r.box[0], a.x), std::min(r.box[1], a.y), std::max(r.box[2], a.x),
             std::max(r.box[3], a.y)};
  }
  r.tree = SegTree(segs.begin(), segs.end());
  return r;
}

// The tree finds the segment, and projecting p onto it gives the point and its arc. For a segment
// from (0, 0) to (10, 0) and p at (3, 4), t is 0.3, s is 3 past the segment's start and d is 4.
RingPoint nearest_on(const OffsetRing& r, Point p) {
  RingPoint best;
  SegValue hit[1];
  if (r.tree.query(bgi::nearest(BPoint(p.x, p.y), 1), hit) == 1) {
    const std::size_t i = hit[0].second, n = r.pts.size();
    Point a = r.pts[i], b = r.pts[(i + 1) % n], ab = b - a;
    double l2 = core::dot(ab, ab);
    double t = l2 > 0 ? std::clamp(core::dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    Point q = a + ab * t;
    best = {q, r.cum[i] + t * std::sqrt(l2), core::distance(p, q)};
  }
  return best;
}

// The nearest point of r to p when it lies within `bound` of p (a box query cuts the search
// short); d stays infinite otherwise.
RingPoint nearest_within(const OffsetRing& r, Point p, double bound) {
  if (!(bound < INFINITY)) return nearest_on(r, p);
  RingPoint best;
  SegValue hit[1];
  // The box reaches farther at its corners than at its sides, so with a bound of 10 a hit may be
  // up to about 14.1 away. Callers therefore compare d again.
  const bg::model::box<BPoint> near(BPoint(p.x - bound, p.y - bound),
                                    BPoint(p.x + bound, p.y + bound));
  if (r.tree.query(bgi::intersects(near) && bgi::nearest(BPoint(p.x, p.y), 1), hit) == 1) {
    const std::size_t i = hit[0].second, n = r.pts.size();
    Point a = r.pts[i], b = r.pts[(i + 1) % n], ab = b - a;
    double l2 = core::dot(ab, ab);
    double t = l2 > 0 ? std::clamp(core::dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    Point q = a + ab * t;
    best = {q, r.cum[i] + t * std::sqrt(l2), core::distance(p, q)};
  }
  return best;
}

// Cannot exceed the true distance, because the boxes enclose the rings. Overlapping boxes give 0.
double box_gap(const OffsetRing& a, const OffsetRing& b) {
  double dx = std::max({0.0, a.box[0] - b.box[2], b.box[0] - a.box[2]});
  double dy = std::max({0.0, a.box[1] - b.box[3], b.box[1] - a.box[3]});
  return std::hypot(dx, dy);
}

struct Bridge {
  double parentPos = 0, childPos = 0, len = 0;
  Point parentPt, childPt;
};

struct Link {
  std::size_t a = 0, b = 0;
  double w = 0;
};

// Links the rings into trees and walks them as one line. link() must run before walk(), which
// reads adj_. visited_ is shared by the walk and its nested round trips, and path_ collects their
// points in sewing order. The rings are held by reference and have to outlive the object.
class OffsetWalk {
 public:
  OffsetWalk(std::vector<OffsetRing>& rings, double spacing) : rings_(rings), spacing_(spacing) {}

  void link();
  Polyline walk(std::optional<Point> current);

 private:
  std::vector<Bridge> candidates(std::size_t parent, std::size_t child) const;
  Bridge bridge(std::size_t parent, std::size_t child, double e) const;
  std::vector<std::size_t> children(std::size_t r) const;
  void round(std::size_t r, double e, Point ep, const std::vector<std::size_t>& kids,
             const std::vector<Bridge>& bridges);
  void round_trip(std::size_t r, double e, Point ep);
  // Distance the shorter way round ring r. With a perimeter of 40, going from 38 to 2 gives
  // fmod(44, 40) = 4. Adding 2 * P keeps the argument of fmod positive.
  double cyc(std::size_t r, double from, double to) const {
    const double P = rings_[r].perimeter();
    double f = std::fmod(to - from + 2 * P, P);
    return std::min(f, P - f);
  }
  void emit(Point p) { detail::push_distinct(path_, p); }

  std::vector<OffsetRing>& rings_;
  double spacing_;
  std::vector<std::vector<std::size_t>> adj_;
  std::vector<bool> visited_;
  Polyline path_;
};

// Kruskal's method: candidate links are taken shortest first, and one is kept when its rings are
// not yet connected. That gives a tree, or several where rings have no candidate link between
// them.
void OffsetWalk::link() {
  const std::size_t n = rings_.size();
  std::vector<Link> links;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const auto &a = rings_[i], &b = rings_[j];
      const bool neighbours = std::abs(a.depth - b.depth) == 1;
      // Lets the outer ring and the holes of one polygon link directly, although they share a
      // depth.
      const bool same_piece = a.depth == b.depth && a.piece == b.piece;
      if (!neighbours && !same_piece) continue;
      const double gap = box_gap(a, b);
      if (neighbours && gap > 3 * spacing_) {
        // Rings this far apart are not measured. The added 1e9 sorts the link behind the measured
        // ones, so it serves just to keep the rings connected when nothing nearer does.
        links.push_back({i, j, gap + 1e9});
        continue;
      }
      double w = INFINITY;
      // Two rings that do not cross are closest at a vertex of one of them, so testing the
      // vertices of both suffices. The best w so far bounds the next query and shrinks the search.
      for (Point p : a.pts) w = std::min(w, nearest_within(b, p, w).d);
      for (Point p : b.pts) w = std::min(w, nearest_within(a, p, w).d);
      links.push_back({i, j, w});
    }
  std::stable_sort(links.begin(), links.end(),
                   [](const Link& x, const Link& y) { return x.w < y.w; });
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  adj_.assign(n, {});
  for (const Link& l : links) {
    std::size_t ra = find(l.a), rb = find(l.b);
    if (ra == rb) continue;
    parent[ra] = rb;
    adj_[l.a].push_back(l.b);
    adj_[l.b].push_back(l.a);
  }
  for (auto& v : adj_) std::sort(v.begin(), v.end());
}

std::vector<Bridge> OffsetWalk::candidates(std::size_t parent, std::size_t child) const {
  const auto &P = rings_[parent], &C = rings_[child];
  // At a spacing of 20 the limit is 23, a little over the distance between neighbouring rings.
  const double limit = 1.1 * spacing_ + 1.0;
  // Pairs within the limit, from both rings' vertices; only without any is the nearest pair
  // overall searched for.
  auto collect = [&](double bound, auto&& take) {
    for (std::size_t i = 0; i < P.pts.size(); ++i) {
      RingPoint q = nearest_within(C, P.pts[i], bound);
      if (q.d < INFINITY) take(Bridge{P.cum[i], q.s, q.d, P.pts[i], q.p});
    }
    for (std::size_t i = 0; i < C.pts.size(); ++i) {
      RingPoint q = nearest_within(P, C.pts[i], bound);
      if (q.d < INFINITY) take(Bridge{q.s, C.cum[i], q.d, q.p, C.pts[i]});
    }
  };
  std::vector<Bridge> out;
  collect(limit, [&](const Bridge& b) {
    if (b.len <= limit) out.push_back(b);
  });
  if (out.empty()) {
    Bridge best;
    best.len = INFINITY;
    collect(INFINITY, [&](const Bridge& b) {
      if (b.len < best.len) best = b;
    });
    out.push_back(best);
  }
  return out;
}

// Among the candidates, takes the one that leaves the parent nearest to e, the point where the
// parent was entered. The walk then has little of the ring to repeat on its way to a child; at
// equal distance the shorter bridge wins.
Bridge OffsetWalk::bridge(std::size_t parent, std::size_t child, double e) const {
  auto cands = candidates(parent, child);
  Bridge best = cands[0];
  double bd = cyc(parent, e, best.parentPos);
  for (const Bridge& b : cands) {
    double d = cyc(parent, e, b.parentPos);
    if (d < bd || (d == bd && b.len < best.len)) {
      best = b;
      bd = d;
    }
  }
  return best;
}

// Links run both ways, so the ring the walk came from is listed too; it is already marked as
// visited and drops out.
std::vector<std::size_t> OffsetWalk::children(std::size_t r) const {
  std::vector<std::size_t> out;
  for (std::size_t c : adj_[r])
    if (!visited_[c]) out.push_back(c);
  return out;
}

// Once round ring r from e back to e, crossing into each listed child as a round trip where the
// walk passes its bridge.
void OffsetWalk::round(std::size_t r, double e, Point ep, const std::vector<std::size_t>& kids,
                       const std::vector<Bridge>& bridges) {
  const OffsetRing& R = rings_[r];
  const double P = R.perimeter();
  struct Event {
    double f;
    int kind;  // 0 vertex, 1 child
    std::size_t idx;
  };
  std::vector<Event> events;
  for (std::size_t i = 0; i < R.pts.size(); ++i) {
    // Arc travelled from e. With a perimeter of 40 and e = 5, the vertex at 10 gets 5 and the one
    // at 0 gets 35. A vertex at e itself is skipped, since ep stands for it.
    double f = std::fmod(R.cum[i] - e + 2 * P, P);
    if (f > 1e-12) events.push_back({f, 0, i});
  }
  for (std::size_t k = 0; k < kids.size(); ++k)
    events.push_back({std::fmod(bridges[k].parentPos - e + 2 * P, P), 1, k});
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.f < b.f; });
  emit(ep);
  for (const Event& ev : events) {
    if (ev.kind == 0) {
      emit(R.pts[ev.idx]);
      continue;
    }
    const Bridge& b = bridges[ev.idx];
    if (visited_[kids[ev.idx]]) continue;
    // Out and back over the same bridge, so the round resumes where it broke off.
    emit(b.parentPt);
    emit(b.childPt);
    round_trip(kids[ev.idx], b.childPos, b.childPt);
    emit(b.childPt);
    emit(b.parentPt);
  }
  emit(ep);
}

// The ring is marked before its children are listed and visited. Here every child is a round trip,
// because the path must come back to ep for the bridge home.
void OffsetWalk::round_trip(std::size_t r, double e, Point ep) {
  visited_[r] = true;
  auto kids = children(r);
  std::vector<Bridge> bridges;
  for (std::size_t c : kids) bridges.push_back(bridge(r, c, e));
  round(r, e, ep, kids, bridges);
}

// Sews each ring in full, with its children but one as round trips. The walk then moves on into
// the remaining child without returning, which saves the way back. The outer loop starts again for
// rings that no link reaches, such as separate pieces without a deeper ring.
Polyline OffsetWalk::walk(std::optional<Point> current) {
  const std::size_t n = rings_.size();
  visited_.assign(n, false);
  std::size_t remaining = n;
  while (true) {
    std::optional<std::size_t> start;
    double bestKey = INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
      if (visited_[i]) continue;
      if (start && rings_[i].depth > rings_[*start].depth) continue;
      // The outermost unvisited depth goes first. Within it the ring nearest to the current point
      // wins, or, without such a point, the longest, hence the negated perimeter.
      double key = current ? nearest_on(rings_[i], *current).d : -rings_[i].perimeter();
      if (!start || rings_[i].depth < rings_[*start].depth || key < bestKey) {
        start = i;
        bestKey = key;
      }
    }
    if (!start) break;
    std::size_t r = *start;
    double e = 0;
    Point ep = rings_[r].pts[0];
    if (current) {
      RingPoint q = nearest_on(rings_[r], *current);
      e = q.s;
      ep = q.p;
    }
    while (true) {
      visited_[r] = true;
      auto kids = children(r);
      if (kids.empty()) {
        round(r, e, ep, {}, {});
        break;
      }
      std::vector<Bridge> bridges;
      for (std::size_t c : kids) bridges.push_back(bridge(r, c, e));
      // The child to move on into is the one whose bridge lies nearest to e, so the stretch sewn a
      // second time stays short.
      std::size_t aside = 0;
      for (std::size_t k = 1; k < kids.size(); ++k)
        if (cyc(r, e, bridges[k].parentPos) < cyc(r, e, bridges[aside].parentPos)) aside = k;
      std::vector<std::size_t> others;
      std::vector<Bridge> otherBridges;
      for (std::size_t k = 0; k < kids.size(); ++k)
        if (k != aside) {
          others.push_back(kids[k]);
          otherBridges.push_back(bridges[k]);
        }
      // The mark holds for the duration of the round and is cleared once the bridge to this child
      // has been crossed.
      visited_[kids[aside]] = true;  // not entered from the round
      round(r, e, ep, others, otherBridges);
      // The shorter way from e to the set-aside bridge.
      const OffsetRing& R = rings_[r];
      const double P = R.perimeter();
      const Bridge& b = bridges[aside];
      const double f = std::fmod(b.parentPos - e + 2 * P, P);
      std::vector<std::pair<double, std::size_t>> between;
      for (std::size_t i = 0; i < R.pts.size(); ++i) {
        // Picks the direction. With a perimeter of 40, e = 5 and the bridge at 38, f is 33 and the
        // way back is 7, so the walk goes backwards past the vertex at 0.
        if (f <= P - f) {
          double d = std::fmod(R.cum[i] - e + 2 * P, P);
          if (d > 1e-12 && d < f) between.push_back({d, i});
        } else {
          double d = std::fmod(e - R.cum[i] + 2 * P, P);
          if (d > 1e-12 && d < P - f) between.push_back({d, i});
        }
      }
      std::sort(between.begin(), between.end());
      for (auto& [d, i] : between) emit(R.pts[i]);
      emit(b.parentPt);
      emit(b.childPt);
      r = kids[aside];
      visited_[r] = false;
      e = b.childPos;
      ep = b.childPt;
    }
    current = path_.empty() ? current : std::optional<Point>(path_.back());
    remaining = std::count(visited_.begin(), visited_.end(), false);
    if (remaining == 0) break;
  }
  return std::move(path_);
}

}  // namespace

// Builds the rings from repeated insets, links and walks them as one path, then adds the entry and
// exit points and sews the result.
std::vector<double> offset_fill(const FillShape& shape, const WireFillStitchConfig& config) {
  check_shape("offset fill", shape);
  const double spacing = checked_spacing("offset fill", config.spacingMm, 20.0);
  double inset = 0;
  // A negative or non-finite inset counts as 0.
  if (config.insetMm && std::isfinite(*config.insetMm))
    inset = std::max(0.0, mm_to_tenths(*config.insetMm));
  RunningConfig run = fill_running_config(config.run, 20.0, 5.0);

  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (Point p : shape.exterior) {
    lx = std::min(lx, p.x);
    hx = std::max(hx, p.x);
    ly = std::min(ly, p.y);
    hy = std::max(hy, p.y);
  }
  // Half the longer side of the box, an upper estimate of how deep the insets can go. A 600 by 400
  // shape gives 300, which at a spacing of 20 and no inset means 15 rings. The negated test below
  // also refuses NaN.
  const double depth = std::max(hx - lx, hy - ly) / 2;
  const double needed = std::ceil((depth - inset) / spacing);
  if (!(needed <= static_cast<double>(kRingLimit)))
    fail(
        fill_template("offset fill: a shape {} deep at a spacing of {} needs {} rings; the limit "
                      "is {}",
                      {format_number(depth), format_number(spacing), format_number(needed),
                       std::to_string(kRingLimit)}));

  // Each ring set is offset from the one before by one spacing: eroding by a then by b is
  // eroding by a + b, and small steps keep every boolean operation small.
  std::vector<OffsetRing> rings;
  std::vector<core::Polygon> current = inset_pieces(to_polygon(shape), inset, "offset fill");
  for (std::size_t k = 0; k <= kRingLimit && !current.empty(); ++k) {
    if (k > 0) {
      std::vector<core::Polygon> next;
      for (const core::Polygon& pc : current)
        for (core::Polygon& q : inset_pieces(pc, spacing, "offset fill"))
          next.push_back(std::move(q));
      current = std::move(next);
    }
    bool added = false;
    int pieceNo = 0;
    for (const core::Polygon& pc : current) {
      auto add = [&](const Ring& raw) {
        Ring r = distinct_points(raw);
        if (r.size() < 3) return;
        // Drops slivers by area, with a threshold that follows the spacing: 0.4 square tenths at a
        // spacing of 20.
        if (std::abs(core::ring_signed_area(r)) <= spacing * spacing * 0.001) return;
        if (ring_length(r) <= 1e-6) return;
        rings.push_back(make_ring(std::move(r), static_cast<int>(k), pieceNo));
        added = true;
      };
      add(pc.exterior);
      for (const Ring& h : pc.holes) add(h);
      ++pieceNo;
    }
    // Stopping at the first depth without a usable ring keeps the depths consecutive, which link()
    // relies on when it pairs depths that differ by 1.
    if (!added) break;
  }
  if (rings.empty()) return {};

  // The walk itself goes from outside to inside. For the opposite order it starts at the exit
  // point and the finished path is reversed, so the path still ends near the exit.
  const bool reversed = config.sequence && *config.sequence == "insideOut";
  OffsetWalk w(rings, spacing);
  w.link();
  const auto& startAt = reversed ? config.exitPoint : config.entryPoint;
  Polyline path = w.walk(startAt ? std::optional<Point>(mm_to_tenths(*startAt)) : std::nullopt);
  if (reversed) std::reverse(path.begin(), path.end());
  Polyline full;
  if (config.entryPoint) full.push_back(mm_to_tenths(*config.entryPoint));
  detail::append_distinct(full, path);
  if (config.exitPoint) detail::push_distinct(full, mm_to_tenths(*config.exitPoint));
  return sew_path(full, run);
}

}  // namespace fennorbeck::stitch::fill
