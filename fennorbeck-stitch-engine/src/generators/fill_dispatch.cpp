/*
 * Turns a fill request into stitch vertices by matching its kind string to one generator, and
 * supplies the helpers for checking, measuring, insetting and sewing shapes. Its largest part
 * keeps a path on the shape: the router's constructor offsets the rings and builds arc-length
 * tables and an edge tree, and routing then finds where the path crosses a ring and replaces each
 * forbidden stretch with a walk along that ring. Building the router is costly, so a distance test
 * first lets a path that stays well away from the boundaries through unchanged. Rings are
 * implicitly closed throughout: the last vertex joins the first by modulo indexing.
 */
#include "fennorbeck/stitch/generators/fill_dispatch.hpp"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <cstdio>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/stitch/generators/clean_fill.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch {

namespace fill {

// Always throws, so a value-returning function can end with this call. The prefix is added here;
// callers pass only the detail.
void fail(const std::string& message) { throw GeneratorError("InvalidInput: " + message); }

// Shoelace centroid. The sum a is twice the signed area, so the usual divisor of six areas becomes
// 3 * a, and winding does not matter because the signs cancel. For the unit square a = 2 and cx =
// 3, giving x = 3 / 6 = 0.5.
Point ring_centroid(const Ring& r) {
  double a = 0, cx = 0, cy = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    Point p = r[i], q = r[(i + 1) % r.size()];
    double c = core::cross(p, q);
    a += c;
    cx += (p.x + q.x) * c;
    cy += (p.y + q.y) * c;
  }
  // A ring with almost no area, such as collinear points, would divide by about zero, so the mean
  // of its vertices is used. An empty ring yields the default point.
  if (std::abs(a) < 1e-12) {
    Point m;
    for (Point p : r) m += p;
    return r.empty() ? m : m / static_cast<double>(r.size());
  }
  return {cx / (3 * a), cy / (3 * a)};
}

// Drops exact consecutive repeats and a repeated closing point, so no edge, including the
// wrap-around one, has equal ends. Equal points that are not neighbours stay. The result can have
// fewer than three points, which callers must check.
Ring distinct_points(const Ring& ring) {
  Ring out;
  for (Point p : ring)
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

double ring_length(const Ring& r) {
  double l = 0;
  for (std::size_t i = 0; i < r.size(); ++i) l += core::distance(r[i], r[(i + 1) % r.size()]);
  return l;
}

// Holes are checked only for finite coordinates, not for size; HoleRouter skips those that have
// too few points.
void check_shape(const std::string& name, const FillShape& shape) {
  if (shape.exterior.size() < 3) fail(name + ": the shape needs at least three exterior points");
  auto finite = [](const Ring& r) { return std::all_of(r.begin(), r.end(), core::is_finite); };
  if (!finite(shape.exterior) || !std::all_of(shape.holes.begin(), shape.holes.end(), finite))
    fail(name + ": the shape has a non-finite coordinate");
}

// The fallback is returned as it is, so it must already be in tenths of a millimetre. The range
// test runs after conversion and so also rejects NaN and infinity.
double checked_spacing(const std::string& name, const std::optional<double>& mm, double fallback) {
  if (!mm) return fallback;
  const double s = mm_to_tenths(*mm);
  if (!std::isfinite(s) || s <= 0)
    fail(fill_template("{} must be positive and finite, got {}",
                       {name + ": spacing", format_number(*mm)}));
  return s;
}

// stitchLength comes in tenths, so 25 becomes 2.5 mm, and a length in run overrides it. minStitch
// is set on the converted config directly, without any unit change here.
RunningConfig fill_running_config(const std::optional<WireFillRun>& run, double stitchLength,
                                  double minStitch) {
  WireRunningConfig w;
  w.stitchLengthMm = stitchLength / 10.0;
  if (run) {
    if (run->stitchLengthMm) {
      const double l = *run->stitchLengthMm;
      if (!std::isfinite(l) || l <= 0)
        fail(fill_template("fill run: stitch length must be positive and finite, got {}",
                           {format_number(l)}));
      w.stitchLengthMm = l;
    }
    if (run->beanRepeats) w.beanRepeats = *run->beanRepeats;
    w.sculpture = run->sculpture;
    w.backstitch = run->backstitch;
    w.stemstitch = run->stemstitch;
    w.handStitch = run->handStitch;
  }
  RunningConfig c = running_config_from_wire(w);
  c.minStitchLength = minStitch;
  return c;
}

std::vector<double> sew_path(const Polyline& path, const RunningConfig& run) {
  if (path.empty()) return {};
  return run_points_to_vertices(generate_running_path(path, run));
}

core::Polygon to_polygon(const FillShape& shape) {
  core::Polygon p;
  p.exterior = shape.exterior;
  p.holes = shape.holes;
  return p;
}

// Only the too-complex error is turned into an input error that names the fill; other exceptions
// pass through.
std::vector<core::Polygon> inset_pieces(const core::Polygon& polygon, double d,
                                        const std::string& name) {
  try {
    return clean_fill_polygon(polygon, d);
  } catch (const core::OverlayTooComplex&) {
    fail(name + ": the shape is too complex to offset; simplify its outline");
  }
}

// ---------------------------------------------------------------------------------------------

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using EdgeValue = std::pair<BBox, std::pair<std::size_t, std::size_t>>;

// Each entry pairs an edge's bounding box with its ring number and edge number, which lead back to
// rings_ and cum_.
struct HoleRouter::EdgeIndex {
  bgi::rtree<EdgeValue, bgi::rstar<16>> tree;
};

// rings_, cum_ and boxes_ are parallel: one index names the same ring in all three. Holes are
// grown and the outer ring is shrunk by the margin, and the outer ring goes in last, with outer_
// marking it. If an offset leaves no usable ring, the original is kept.
HoleRouter::HoleRouter(const Rings& holes, double margin, const Ring* outer) {
  // An offset can split a ring into several pieces; only the one with the largest exterior is
  // kept. Absolute areas make the choice independent of winding.
  auto largest = [](const std::vector<core::Polygon>& pieces) -> Ring {
    if (pieces.empty()) return {};
    auto best = std::max_element(pieces.begin(), pieces.end(), [](auto& a, auto& b) {
      return std::abs(core::ring_signed_area(a.exterior)) <
             std::abs(core::ring_signed_area(b.exterior));
    });
    return distinct_points(best->exterior);
  };
  // Needs a non-empty ring, since r[0] seeds the box. cum gets one entry more than there are
  // vertices: the arc length at each vertex, then the perimeter. A square of side 10 gives 0, 10,
  // 20, 30, 40.
  auto add = [&](Ring r) {
    std::array<double, 4> box{r[0].x, r[0].y, r[0].x, r[0].y};
    for (Point p : r) {
      box[0] = std::min(box[0], p.x);
      box[1] = std::min(box[1], p.y);
      box[2] = std::max(box[2], p.x);
      box[3] = std::max(box[3], p.y);
    }
    std::vector<double> cum{0.0};
    for (std::size_t i = 0; i < r.size(); ++i)
      cum.push_back(cum.back() + core::distance(r[i], r[(i + 1) % r.size()]));
    rings_.push_back(std::move(r));
    cum_.push_back(std::move(cum));
    boxes_.push_back(box);
  };
  for (const Ring& h : holes) {
    Ring r = distinct_points(h);
    if (r.size() < 3) continue;
    if (margin > 0) {
      core::Polygon p;
      p.exterior = r;
      Ring g = largest(grow_fill_polygon(p, margin));
      if (g.size() >= 3) r = std::move(g);
    }
    add(std::move(r));
  }
  if (outer) {
    Ring r = distinct_points(*outer);
    if (r.size() >= 3) {
      if (margin > 0) {
        core::Polygon p;
        p.exterior = r;
        Ring g = largest(clean_fill_polygon(p, margin));
        if (g.size() >= 3) r = std::move(g);
      }
      outer_ = static_cast<int>(rings_.size());
      add(std::move(r));
    }
  }
  std::vector<EdgeValue> edges;
  for (std::size_t k = 0; k < rings_.size(); ++k) {
    const Ring& r = rings_[k];
    for (std::size_t e = 0; e < r.size(); ++e) {
      const Point a = r[e], b = r[(e + 1) % r.size()];
      edges.push_back({BBox(BPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                            BPoint(std::max(a.x, b.x), std::max(a.y, b.y))),
                       {k, e}});
    }
  }
  auto idx = std::make_shared<EdgeIndex>();
  idx->tree = bgi::rtree<EdgeValue, bgi::rstar<16>>(edges.begin(), edges.end());
  index_ = std::move(idx);
}

// The test is reversed for the outer ring: a point is forbidden inside a hole but outside the
// outer ring.
bool HoleRouter::forbidden(std::size_t k, Point p) const {
  const bool in = core::point_in_ring(p, rings_[k]);
  return static_cast<int>(k) == outer_ ? !in : in;
}

// Returns the first ring that forbids p, or -1 when p is free. The box settles easy cases: beyond
// its box a hole cannot contain p, while the outer ring certainly forbids it.
int HoleRouter::containing(Point p) const {
  for (std::size_t k = 0; k < rings_.size(); ++k) {
    const auto& b = boxes_[k];
    const bool inBox = !(p.x < b[0] || p.x > b[2] || p.y < b[1] || p.y > b[3]);
    if (static_cast<int>(k) == outer_ ? (!inBox || forbidden(k, p)) : (inBox && forbidden(k, p)))
      return static_cast<int>(k);
  }
  return -1;
}

// Projects p onto each edge and clamps to the edge's ends; a tie keeps the earlier edge. The arc
// position s is what walk measures with. On a square of side 10 starting (0,0), (10,0), the point
// (12,4) maps to (10,4) with s = 10 + 4 = 14.
HoleRouter::Loc HoleRouter::nearest(std::size_t k, Point p) const {
  const Ring& r = rings_[k];
  Loc best{r[0], 0, k};
  double bd = INFINITY;
  for (std::size_t i = 0; i < r.size(); ++i) {
    Point a = r[i], b = r[(i + 1) % r.size()], ab = b - a;
    double l2 = core::dot(ab, ab);
    double t = l2 > 0 ? std::clamp(core::dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    Point q = a + ab * t;
    double d = core::distance(p, q);
    if (d < bd) {
      bd = d;
      best = {q, cum_[k][i] + t * std::sqrt(l2), k};
    }
  }
  return best;
}

// Follows the ring from a to b the shorter way, adding the vertices between; equal lengths go
// forward. Both locations must lie on the same ring, as only a.ring is read.
void HoleRouter::walk(const Loc& a, const Loc& b, Polyline& out) const {
  const Ring& r = rings_[a.ring];
  const auto& cum = cum_[a.ring];
  const double P = cum.back();
  detail::push_distinct(out, a.p);
  if (P > 1e-9) {
    // Adding 2 * P keeps the fmod argument positive when the way forward passes vertex 0. With P =
    // 40, a.s = 35 and b.s = 5, f is 50 mod 40 = 10, so the walk goes forward through vertex 0.
    double f = std::fmod(b.s - a.s + 2 * P, P);
    const std::size_t n = r.size();
    if (f <= P - f) {
      // vertices i with arc in (a.s, a.s + f)
      std::size_t i =
          static_cast<std::size_t>(std::upper_bound(cum.begin(), cum.end(), a.s) - cum.begin());
      for (std::size_t step = 0; step < n; ++step, ++i) {
        std::size_t v = i % n;
        double d = std::fmod(cum[v] - a.s + 2 * P, P);
        if (d <= 1e-12 || d >= f) break;
        detail::push_distinct(out, r[v]);
      }
    } else {
      const double g = P - f;
      // Starts at the last vertex strictly before a.s. This is -1 when a.s is 0, and the double
      // modulo below turns that into the last vertex.
      std::ptrdiff_t i = std::lower_bound(cum.begin(), cum.end(), a.s) - cum.begin() - 1;
      for (std::size_t step = 0; step < n; ++step, --i) {
        std::size_t v = static_cast<std::size_t>(
            ((i % static_cast<std::ptrdiff_t>(n)) + static_cast<std::ptrdiff_t>(n)) %
            static_cast<std::ptrdiff_t>(n));
        double d = std::fmod(a.s - cum[v] + 2 * P, P);
        if (d <= 1e-12 || d >= g) break;
        detail::push_distinct(out, r[v]);
      }
    }
  }
  detail::push_distinct(out, b.p);
}

// inside holds the ring currently being violated, or -1. While it is set, path points are
// withheld, and only a crossing of that same ring ends the detour. A path from (-5,5) to (15,5)
// across a square hole with corners (0,0), (10,0), (10,10), (0,10) and no margin becomes (-5,5),
// (0,5), (0,0), (10,0), (10,5), (15,5).
Polyline HoleRouter::route(const Polyline& path) const {
  if (rings_.empty() || path.empty()) return path;
  struct Cross {
    double t;
    std::size_t ring;
    Loc loc;
  };
  Polyline out;
  int inside = containing(path[0]);
  Loc entry;
  if (inside >= 0) {
    // A path that starts on forbidden ground begins at the nearest boundary point instead.
    entry = nearest(static_cast<std::size_t>(inside), path[0]);
    detail::push_distinct(out, entry.p);
  } else {
    detail::push_distinct(out, path[0]);
  }
  std::vector<Cross> xs;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const Point a = path[i], b = path[i + 1], ab = b - a;
    xs.clear();
    const double lx = std::min(a.x, b.x), hx = std::max(a.x, b.x);
    const double ly = std::min(a.y, b.y), hy = std::max(a.y, b.y);
    const BBox query(BPoint(lx, ly), BPoint(hx, hy));
    for (auto it = index_->tree.qbegin(bgi::intersects(query)); it != index_->tree.qend(); ++it) {
      const std::size_t k = it->second.first, e = it->second.second;
      const Ring& r = rings_[k];
      const Point c = r[e], d = r[(e + 1) % r.size()], cd = d - c;
      const double den = core::cross(ab, cd);
      // Parallel edges and zero-length path segments have no single crossing point and would
      // divide by zero.
      if (std::abs(den) < 1e-15) continue;
      const double t = core::cross(c - a, cd) / den;
      const double u = core::cross(c - a, ab) / den;
      // Both ends count, so a path through a ring vertex is found on both edges meeting there; the
      // loop below merges such pairs.
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      xs.push_back({t, k, {a + ab * t, cum_[k][e] + u * core::length(cd), k}});
    }
    // The tree returns edges in no useful order, but entering and leaving must be handled in path
    // order.
    std::sort(xs.begin(), xs.end(), [](const Cross& p, const Cross& q) { return p.t < q.t; });
    for (std::size_t j = 0; j < xs.size(); ++j) {
      const Cross& c = xs[j];
      if (j + 1 < xs.size() && xs[j + 1].ring == c.ring && xs[j + 1].t - c.t < 1e-12) continue;
      const double tn = j + 1 < xs.size() ? xs[j + 1].t : 1.0;
      // Tests a point halfway to the next crossing, or to the segment's end, instead of toggling
      // at each crossing, so a path that merely touches a corner does not count as entering. With
      // crossings at t = 0.25 and 0.75 the probes are at 0.5 and 0.875.
      const Point probe = a + ab * ((c.t + tn) / 2);
      const bool after = forbidden(c.ring, probe);
      if (inside < 0 && after) {
        detail::push_distinct(out, c.loc.p);
        inside = static_cast<int>(c.ring);
        entry = c.loc;
      } else if (inside == static_cast<int>(c.ring) && !after) {
        walk(entry, c.loc, out);
        inside = -1;
      }
    }
    if (inside < 0) detail::push_distinct(out, b);
  }
  // A path that ends on forbidden ground stops at the boundary point nearest its last point.
  if (inside >= 0) walk(entry, nearest(static_cast<std::size_t>(inside), path.back()), out);
  return out;
}

namespace {

// Strictly opposite signs on both sides mean a true crossing. Touching or overlapping segments
// fall through to the endpoint distances, which give zero there; for separate segments the minimum
// also lies at an endpoint.
double segment_distance(Point a, Point b, Point c, Point d) {
  const double d1 = core::cross(d - c, a - c), d2 = core::cross(d - c, b - c);
  const double d3 = core::cross(b - a, c - a), d4 = core::cross(b - a, d - a);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return 0;
  return std::min({point_segment_distance(a, c, d), point_segment_distance(b, c, d),
                   point_segment_distance(c, a, b), point_segment_distance(d, a, b)});
}

// The path starts on the shape (inside the outer ring, outside every hole) and no segment comes
// within `clearance` of any of those rings.
bool keeps_clear(const Polyline& path, const Rings& holes, const Ring* outer, double clearance) {
  if (path.empty()) return true;
  std::vector<const Ring*> rings;
  for (const Ring& h : holes)
    if (h.size() >= 3) rings.push_back(&h);
  if (outer && outer->size() >= 3) rings.push_back(outer);
  if (rings.empty()) return true;
  // Edge distances alone would pass a path lying deep inside a hole. With the start on the shape
  // and no boundary near, the rest cannot have left it.
  if (outer && outer->size() >= 3 && !core::point_in_ring(path[0], *outer)) return false;
  for (const Ring& h : holes)
    if (h.size() >= 3 && core::point_in_ring(path[0], h)) return false;
  using SegValue = std::pair<BBox, std::pair<Point, Point>>;
  std::vector<SegValue> edges;
  for (const Ring* r : rings)
    for (std::size_t i = 0; i < r->size(); ++i) {
      const Point a = (*r)[i], b = (*r)[(i + 1) % r->size()];
      edges.push_back({BBox(BPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                            BPoint(std::max(a.x, b.x), std::max(a.y, b.y))),
                       {a, b}});
    }
  const bgi::rtree<SegValue, bgi::rstar<16>> tree(edges.begin(), edges.end());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The last point is paired with itself, so a one-point path is tested too.
    const Point a = path[i], b = path[i + 1 < path.size() ? i + 1 : i];
    // The box is widened by the clearance so the query also finds edges that are near but not
    // overlapping.
    const BBox q(BPoint(std::min(a.x, b.x) - clearance, std::min(a.y, b.y) - clearance),
                 BPoint(std::max(a.x, b.x) + clearance, std::max(a.y, b.y) + clearance));
    for (auto it = tree.qbegin(bgi::intersects(q)); it != tree.qend(); ++it)
      if (segment_distance(a, b, it->second.first, it->second.second) < clearance) return false;
  }
  return true;
}

}  // namespace

Polyline route_clear(const Polyline& path, const Rings& holes, double margin, const Ring* outer) {
  // The router's rings lie within the margin plus the offset's simplification tolerance (0.3)
  // of the boundaries; a path farther away than that crosses none of them.
  if (std::isfinite(margin) && margin >= 0 && keeps_clear(path, holes, outer, margin + 1.0))
    return path;
  // A negative or non-finite margin also ends up here, without the shortcut.
  return HoleRouter(holes, margin, outer).route(path);
}

}  // namespace fill

// Kinds match exactly, including case, and an unknown one is reported as invalid input.
std::vector<double> generate_fill_stitch(const FillShape& shape,
                                         const WireFillStitchConfig& config) {
  const std::string& k = config.kind;
  if (k == "applique") return fill::applique_fill(shape, config);
  if (k == "motif") return fill::motif_fill(shape, config);
  if (k == "offset") return fill::offset_fill(shape, config);
  if (k == "spiral") return fill::spiral_fill(shape, config);
  if (k == "radial") return fill::radial_fill(shape, config);
  if (k == "maze") return fill::maze_fill(shape, config);
  if (k == "stipple") return fill::stipple_fill(shape, config);
  fill::fail(fill_template("unknown fill stitch {}", {k}));
}

// config.kind is not examined here, unlike in generate_fill_stitch.
std::vector<double> applique_cut_shape(const FillShape& shape, const WireFillStitchConfig& config) {
  return fill::applique_cut(shape, config);
}

}  // namespace fennorbeck::stitch
