/*
 * Removes from each closed, filled path the area covered by paths later in the list. Each such
 * path is first sampled into a coarse ring; an R-tree and then exact tests find the later rings
 * whose interiors meet it. The cut itself works on finer, adaptively flattened outlines including
 * holes, which the detection ignores. Results come out in input order, and a path may yield one
 * unchanged entry, several pieces or none.
 */
#include "fennorbeck/core/overlap.hpp"

#include <algorithm>
#include <array>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <optional>
#include <utility>

#include "fennorbeck/core/boolean.hpp"
#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/predicates.hpp"
#include "ring_bands.hpp"

namespace fennorbeck::core {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BgPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BgBox = bg::model::box<BgPoint>;

Point cubic_at(Point a, Point c1, Point c2, Point b, double t) {
  const double u = 1 - t;
  return a * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + b * (t * t * t);
}

// Area centroid, or the mean of the vertices when the ring encloses no area.
Point ring_centroid(const Ring& ring) {
  if (ring.empty()) return {0, 0};
  double a2 = 0, cx = 0, cy = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Point p = ring[i], q = ring[(i + 1) % ring.size()];
    const double c = cross(p, q);
    a2 += c;
    cx += (p.x + q.x) * c;
    cy += (p.y + q.y) * c;
  }
  // a2 is twice the signed area, so 3 * a2 is the usual six times the area. The sign cancels,
  // which makes the winding irrelevant.
  if (std::abs(a2) > 1e-300 && std::isfinite(a2)) return {cx / (3 * a2), cy / (3 * a2)};
  Point s{0, 0};
  for (Point p : ring) s += p;
  return s / static_cast<double>(ring.size());
}

// Starts inverted, with minimum above maximum, so the first added point sets all four sides and an
// empty box meets nothing. Boxes that merely touch do meet.
struct Bounds {
  double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  void add(Point p) {
    minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
  }
  bool meets(const Bounds& o) const {
    return minx <= o.maxx && o.minx <= maxx && miny <= o.maxy && o.miny <= maxy;
  }
  bool holds(Point p) const { return minx <= p.x && p.x <= maxx && miny <= p.y && p.y <= maxy; }
};

Bounds bounds_of(const Ring& r) {
  Bounds b;
  for (Point p : r) b.add(p);
  return b;
}

// A closed, filled path that can cut or be cut. index points into the input paths, whereas the
// lists from overlapping_later hold positions in the candidate list; the two must not be mixed.
struct Candidate {
  size_t index = 0;  // into the input list
  Ring ring;
  Bounds box;
  Point probe;
};

// A point this close to an edge lies on it: shapes that only share an edge do not overlap.
constexpr double kOnEdge = 1e-9;

// Pair tests beyond this count make two candidates count as overlapping without further proof:
// cutting shapes that do not overlap changes nothing but time, and the test stays bounded.
constexpr size_t kPairTestBudget = 4'000'000;

// Tests edges of a against edges of b at similar heights. window is the overlap of the two boxes,
// outside which no crossing can lie. A spent budget is reported as a crossing.
bool edges_cross(const RingBands& a, const RingBands& b, const Bounds& window, size_t& budget) {
  for (size_t i = 0; i < a.edge_count(); ++i) {
    const Point p = a.edge(i).first, q = a.edge(i).second;
    Bounds e;
    e.add(p);
    e.add(q);
    if (!e.meets(window)) continue;
    bool hit = false;
    b.for_edges_near(e.miny, e.maxy, [&](size_t j) {
      // The callback cannot stop the iteration, so once the answer is known it just returns at
      // once.
      if (hit || budget == 0) return;
      --budget;
      hit = segments_cross_properly(p, q, b.edge(j).first, b.edge(j).second);
    });
    if (hit || budget == 0) return true;
  }
  return false;
}

// The cheap box test comes first to spare most points the ring test; the margin keeps vertices on
// a shared edge from counting.
bool vertex_inside(const Ring& of, const RingBands& in, const Bounds& in_box) {
  for (Point p : of)
    if (in_box.holds(p) && in.strictly_inside(p, kOnEdge)) return true;
  return false;
}

// Runs from cheap to costly: boxes, probe points, edge crossings, then vertices. The probes matter
// for identical shapes, whose edges coincide without crossing and whose vertices lie on each
// other's outline.
bool interiors_meet(const Candidate& a, const RingBands& ia, const Candidate& b,
                    const RingBands& ib) {
  if (!a.box.meets(b.box)) return false;
  if (ia.strictly_inside(b.probe, kOnEdge) || ib.strictly_inside(a.probe, kOnEdge)) return true;
  Bounds window{std::max(a.box.minx, b.box.minx), std::max(a.box.miny, b.box.miny),
                std::min(a.box.maxx, b.box.maxx), std::min(a.box.maxy, b.box.maxy)};
  size_t budget = kPairTestBudget;
  return edges_cross(ia, ib, window, budget) || vertex_inside(a.ring, ib, b.box) ||
         vertex_inside(b.ring, ia, a.box);
}

// For every candidate, its later candidates whose interiors meet it, in list order.
std::vector<std::vector<size_t>> overlapping_later(const std::vector<Candidate>& cands) {
  std::vector<std::pair<BgBox, size_t>> boxes;
  boxes.reserve(cands.size());
  for (size_t i = 0; i < cands.size(); ++i) {
    const Bounds& b = cands[i].box;
    boxes.push_back({BgBox{{b.minx, b.miny}, {b.maxx, b.maxy}}, i});
  }
  const bgi::rtree<std::pair<BgBox, size_t>, bgi::rstar<16>> tree(boxes.begin(), boxes.end());
  std::vector<RingBands> bands;
  bands.reserve(cands.size());
  for (const Candidate& c : cands) bands.emplace_back(Rings{c.ring});
  std::vector<std::vector<size_t>> later(cands.size());
  std::vector<std::pair<BgBox, size_t>> hits;
  for (size_t i = 0; i < cands.size(); ++i) {
    hits.clear();
    // The query also returns i itself and earlier candidates, which j > i filters out, so each
    // pair is tested once.
    tree.query(bgi::intersects(boxes[i].first), std::back_inserter(hits));
    for (const auto& [box, j] : hits)
      if (j > i && interiors_meet(cands[i], bands[i], cands[j], bands[j])) later[i].push_back(j);
    // The tree gives hits in no particular order; sorting restores list order.
    std::sort(later[i].begin(), later[i].end());
  }
  return later;
}

// Outer ring first, then the holes. The repeated closing point is removed, and rings left with
// fewer than three points are dropped.
Rings flattened_rings(const OverlapPath& p) {
  Rings rings;
  auto add = [&](const std::vector<BezierPoint>& pts) {
    Polyline l = flatten_bezier_adaptive(pts, true);
    if (l.size() >= 2 && l.front() == l.back()) l.pop_back();
    if (l.size() >= 3) rings.push_back(std::move(l));
  };
  add(p.points);
  for (const auto& h : p.holes) add(h);
  return rings;
}

std::vector<BezierPoint> corner_points(const Contour& c) { return c.points; }

// Absolute areas make the winding of outer and holes irrelevant. A negative or non-finite result
// counts as 0.
double piece_area(const std::vector<BezierPoint>& outer,
                  const std::vector<std::vector<BezierPoint>>& holes) {
  double a = std::abs(ring_signed_area(sample_contour_polygon(outer, true)));
  for (const auto& h : holes) a -= std::abs(ring_signed_area(sample_contour_polygon(h, true)));
  return std::isfinite(a) && a > 0 ? a : 0;
}

// The candidate's shape minus the union of the others, welded, as pieces.
std::vector<ResolvedPath> cut_candidate(size_t source, const Rings& shape,
                                        const std::vector<const std::vector<Polygon>*>& covers) {
  Rings clip;
  for (const auto* regions : covers)
    for (const Polygon& p : *regions) {
      clip.push_back(p.exterior);
      clip.insert(clip.end(), p.holes.begin(), p.holes.end());
    }
  // Each cover's regions are wound +1 inside (exteriors counter-clockwise, holes clockwise), so
  // the non-zero rule over all of them is their union.
  OverlayOptions o;
  // Even-odd makes the holes of the shape being cut count as holes whatever their winding.
  o.subject_fill = FillRule::EvenOdd;
  o.clip_fill = FillRule::NonZero;
  const std::vector<Polygon> left = overlay_rings(shape, clip, BoolOp::Difference, o);
  std::vector<ResolvedPath> out;
  for (const CompoundPath& piece :
       polygons_to_compound_paths(simplify_and_merge_shapes(left, kOverlapWeldMm))) {
    ResolvedPath r{source, true, corner_points(piece.contours[0]), {}};
    for (size_t h = 1; h < piece.contours.size(); ++h)
      r.holes.push_back(corner_points(piece.contours[h]));
    // Slivers below the minimum area are dropped, so a path that is fully covered leaves no entry
    // in the result.
    if (piece_area(r.points, r.holes) >= kOverlapMinPieceArea) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

// Takes six points per segment at t = 0, 1/6 to 5/6; the end belongs to the next segment. A closed
// contour of 4 points gives 24 samples with no repeated start, an open one 3 * 6 + 1 = 19.
Ring sample_contour_polygon(const std::vector<BezierPoint>& points, bool closed) {
  Ring out;
  const size_t n = points.size();
  if (n == 0) return out;
  const size_t segments = closed ? n : n - 1;
  out.reserve(segments * 6 + 1);
  for (size_t i = 0; i < segments; ++i) {
    const BezierPoint& a = points[i];
    const BezierPoint& b = points[(i + 1) % n];
    const Point pa = a.anchor(), pb = b.anchor();
    // A missing handle falls back to its anchor. With both missing the segment is straight but
    // unevenly sampled: t = 1/6 lies about 7.4% along.
    const Point c1 = a.handleOut.value_or(pa), c2 = b.handleIn.value_or(pb);
    for (int k = 0; k < 6; ++k) out.push_back(cubic_at(pa, c1, c2, pb, k / 6.0));
  }
  if (!closed) out.push_back(points.back().anchor());
  return out;
}

// Finds a point well inside the ring by cutting it with nine horizontal lines and taking the
// middle of the widest inner stretch. A flat ring, or one with no usable stretch, falls back to
// its centroid.
Point interior_probe_point(const Ring& ring) {
  if (ring.empty()) return {0, 0};
  double miny = INFINITY, maxy = -INFINITY;
  for (Point p : ring) miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
  if (!(maxy > miny) || !std::isfinite(maxy - miny)) return ring_centroid(ring);
  static constexpr std::array<double, 9> kLines{0.5,   0.25,  0.75,   0.125, 0.625,
                                                0.375, 0.875, 0.0625, 0.9375};
  std::optional<Point> best;
  double widest = -1;
  std::vector<double> xs;
  for (double f : kLines) {
    const double y = miny + f * (maxy - miny);
    xs.clear();
    for (size_t i = 0; i < ring.size(); ++i) {
      const Point a = ring[i], b = ring[(i + 1) % ring.size()];
      // This half-open test gives an even number of crossings for a closed outline and skips
      // horizontal edges, so the division below is defined.
      if ((a.y > y) == (b.y > y)) continue;
      xs.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    if (xs.size() < 2 || xs.size() % 2 != 0) continue;
    std::sort(xs.begin(), xs.end());
    // Steps by two because inside and outside alternate: crossings 0, 2, 5, 9 give the stretches 0
    // to 2 and 5 to 9, and the probe lands at 7.
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      if (xs[k + 1] - xs[k] > widest) {
        widest = xs[k + 1] - xs[k];
        best = Point{(xs[k] + xs[k + 1]) / 2, y};
      }
  }
  return best ? *best : ring_centroid(ring);
}

// Later paths cover earlier ones. If path 1 splits path 0 in two, the result holds two entries for
// source 0 flagged true, then one for source 1 flagged false with no geometry.
std::vector<ResolvedPath> resolve_path_overlaps(const std::vector<OverlapPath>& paths) {
  std::vector<Candidate> cands;
  std::vector<std::optional<size_t>> cand_of(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const OverlapPath& p = paths[i];
    // Open or unfilled paths neither cut nor get cut, but still appear in the output as unchanged.
    if (!p.filled || !p.closed) continue;
    Ring ring = sample_contour_polygon(p.points, true);
    if (ring.size() < 3 || !std::all_of(ring.begin(), ring.end(), is_finite)) continue;
    cand_of[i] = cands.size();
    // Probe and box are computed before the ring is moved into the candidate.
    const Point probe = interior_probe_point(ring);
    const Bounds box = bounds_of(ring);
    cands.push_back({i, std::move(ring), box, probe});
  }
  const std::vector<std::vector<size_t>> later = overlapping_later(cands);

  // Each candidate's even-odd regions, computed once when it first covers another.
  std::vector<std::optional<std::vector<Polygon>>> regions(cands.size());
  // Returns a reference into regions, which is sized once and not resized, so the pointers
  // gathered in covers stay valid while later entries are filled.
  auto regions_of = [&](size_t c) -> const std::vector<Polygon>& {
    if (!regions[c]) {
      const Rings rings = flattened_rings(paths[cands[c].index]);
      regions[c] = rings.empty() ? std::vector<Polygon>{} : overlay_rings(rings, {}, BoolOp::Union);
    }
    return *regions[c];
  };

  std::vector<ResolvedPath> out;
  out.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!cand_of[i] || later[*cand_of[i]].empty()) {
      out.push_back({i, false, {}, {}});
      continue;
    }
    std::vector<const std::vector<Polygon>*> covers;
    for (size_t j : later[*cand_of[i]]) covers.push_back(&regions_of(j));
    // Cuts the original outline by the original outlines of its covers, so the result does not
    // depend on earlier cuts.
    for (ResolvedPath& piece : cut_candidate(i, flattened_rings(paths[i]), covers))
      out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace fennorbeck::core
