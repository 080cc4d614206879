/*
 * Combines compound paths with overlay operations and cleans the outcome. Shapes are flattened to
 * polygons, their rings pass through overlay_rings with even-odd filling on both sides, and the
 * resulting polygons become compound paths with fresh contour ids. The operation on many shapes
 * adds a cleaning pass before that last step: vertices spanning little area go first, then
 * outlines are split where they touch themselves, slivers are dropped and spikes are cut. Some
 * helpers need rings without the repeated closing point and others return it, so open_ring and
 * closed convert between the two forms.
 */
#include "fennorbeck/core/boolean.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <queue>
#include <set>

#include "fennorbeck/core/predicates.hpp"

namespace fennorbeck::core {
namespace {

// The exterior goes in first; simplify_and_merge_shapes counts on finding it at index 0 with the
// holes after it.
Rings polygon_rings(const Polygon& p) {
  Rings r{p.exterior};
  r.insert(r.end(), p.holes.begin(), p.holes.end());
  return r;
}

// A flat ring list no longer says which hole belongs to which exterior. Even-odd filling still
// recovers the region as long as the polygons do not overlap.
Rings polygons_rings(const std::vector<Polygon>& ps) {
  Rings r;
  for (const Polygon& p : ps) {
    r.push_back(p.exterior);
    r.insert(r.end(), p.holes.begin(), p.holes.end());
  }
  return r;
}

// With even-odd filling on both inputs the direction of a ring has no effect, so callers need not
// orient exteriors and holes.
std::vector<Polygon> run_even_odd(const Rings& subject, const Rings& clip, BoolOp op) {
  OverlayOptions o;
  o.subject_fill = o.clip_fill = FillRule::EvenOdd;
  return overlay_rings(subject, clip, op, o);
}

// Drops a repeated closing point.
Ring open_ring(const Ring& r, double eps) {
  Ring o = r;
  // The tolerance applies per axis, and eps 0 drops just an exact repeat. The size check keeps a
  // one-point ring from being emptied.
  if (o.size() >= 2 && std::abs(o.front().x - o.back().x) <= eps &&
      std::abs(o.front().y - o.back().y) <= eps)
    o.pop_back();
  return o;
}

Ring closed(Ring r) {
  if (!r.empty() && !(r.front() == r.back())) r.push_back(r.front());
  return r;
}

double perimeter(const Ring& r) {
  double p = 0;
  for (size_t i = 0; i < r.size(); ++i) p += distance(r[i], r[(i + 1) % r.size()]);
  return p;
}

// Splits a ring (open form) wherever two non-neighbouring vertices coincide, in one walk: the
// vertices of the loop being built sit on a stack, indexed by 1e-6 buckets; a vertex that comes
// back to a live, non-adjacent stack vertex closes the loop between them, which leaves the stack.
// Each vertex is pushed and popped once, so a ring that returns to one point thousands of times
// costs no more than any other.
std::vector<Ring> split_pinches(const Ring& ring) {
  // A squared distance: vertices closer than 1e-6 count as one point. That equals the bucket
  // width, which is why searching the 3 by 3 block of buckets around a vertex is enough.
  constexpr double kPinch2 = 1e-12;
  // After this many splits the search stops and the remaining vertices stay together in one ring.
  constexpr int kMaxSplits = 4096;
  const size_t n = ring.size();
  std::vector<Ring> done;
  auto key_of = [&](Point p) -> std::optional<std::pair<int64_t, int64_t>> {
    // Below 1e12 the scaled value stays under 1e18 and fits in int64_t. A vertex without a key
    // still goes on the stack but is not matched.
    if (!is_finite(p) || !(std::abs(p.x) < 1e12) || !(std::abs(p.y) < 1e12)) return std::nullopt;
    return std::pair{static_cast<int64_t>(std::floor(p.x * 1e6)),
                     static_cast<int64_t>(std::floor(p.y * 1e6))};
  };
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> buckets;  // vertex ids
  std::vector<size_t> stack;
  std::vector<int64_t> pos(n, -1);  // stack position of a live vertex
  int splits = 0;
  for (size_t v = 0; v < n; ++v) {
    const auto key = key_of(ring[v]);
    int64_t hit = -1;
    if (key && splits < kMaxSplits && !stack.empty()) {
      const int64_t top = static_cast<int64_t>(stack.size()) - 1;
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy) {
          auto it = buckets.find({key->first + dx, key->second + dy});
          if (it == buckets.end()) continue;
          std::vector<size_t>& ids = it->second;
          // Drop vertices that have left the stack; look at the live ones.
          std::erase_if(ids, [&](size_t w) { return pos[w] < 0; });
          for (size_t w : ids) {
            const int64_t at = pos[w];
            // The previous vertex is a neighbour; so is the first when v closes the ring.
            if (at == top || (v == n - 1 && at == 0)) continue;
            const Point d = ring[v] - ring[w];
            // The highest matching position is the most recent one, so the shortest loop is cut
            // off first.
            if (dot(d, d) < kPinch2) hit = std::max(hit, at);
          }
        }
    }
    // For A B C A D E, the second A finds the first at position 0: A B C leaves as a loop, and the
    // second A takes position 0 and starts A D E.
    if (hit >= 0) {
      ++splits;
      Ring loop;
      for (size_t k = static_cast<size_t>(hit); k < stack.size(); ++k) {
        loop.push_back(ring[stack[k]]);
        pos[stack[k]] = -1;
      }
      stack.resize(static_cast<size_t>(hit));
      if (loop.size() >= 3) done.push_back(std::move(loop));
    }
    pos[v] = static_cast<int64_t>(stack.size());
    stack.push_back(v);
    if (key) buckets[*key].push_back(v);
  }
  // What was not cut off forms the last loop. With fewer than three vertices left it is dropped,
  // so the result can be empty.
  if (stack.size() >= 3) {
    Ring r;
    r.reserve(stack.size());
    for (size_t k : stack) r.push_back(ring[k]);
    done.push_back(std::move(r));
  }
  return done;
}

bool segments_touch(Point a, Point b, Point c, Point d) {
  auto on_seg = [](Point p, Point q, Point r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  const int o1 = orientation(a, b, c), o2 = orientation(a, b, d), o3 = orientation(c, d, a),
            o4 = orientation(c, d, b);
  if (o1 != o2 && o3 != o4) return true;
  // on_seg is just a bounding-box test, which is enough here because a zero orientation has
  // already put the point on the segment's line.
  return (o1 == 0 && on_seg(a, b, c)) || (o2 == 0 && on_seg(a, b, d)) ||
         (o3 == 0 && on_seg(c, d, a)) || (o4 == 0 && on_seg(c, d, b));
}

// Uniform grid of segment ids over a point set's bounding box.
struct SegmentGrid {
  double minx = INFINITY, miny = INFINITY, cw = 1, ch = 1;
  int g = 1;
  std::vector<std::vector<size_t>> cells;

  explicit SegmentGrid(const std::vector<Point>& pt) {
    double maxx = -INFINITY, maxy = -INFINITY;
    for (Point p : pt) {
      minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
      miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
    // About one cell per point: 10,000 points give a 100 by 100 grid. The cap limits it to about a
    // million cells.
    g = static_cast<int>(std::clamp(std::sqrt(double(pt.size())), 1.0, 1024.0));
    // A point set without width or height would give a cell size of zero; the lower bound prevents
    // dividing by it.
    cw = std::max((maxx - minx) / g, 1e-12), ch = std::max((maxy - miny) / g, 1e-12);
    cells.resize(size_t(g) * g);
  }

  // Values beyond the grid go to the border cell. The point with the largest coordinate needs
  // this, as its quotient comes out as g itself.
  int cell_of(double v) const {  // NaN lands in cell 0
    return v >= 0 ? (v < g ? static_cast<int>(v) : g - 1) : 0;
  }

  // Calls fn for every cell the segment passes through, row by row; the span of a row crossed
  // by a sloping segment is interpolated and gets one spare cell on either side, so that
  // rounding never loses a cell two touching segments share. Covering the segment's whole
  // bounding box instead would make every long diagonal edge cost a square of cells.
  template <class Fn>
  void for_cells(Point a, Point b, Fn&& fn) const {
    if (a.y > b.y) std::swap(a, b);
    const int r0 = cell_of((a.y - miny) / ch), r1 = cell_of((b.y - miny) / ch);
    const double dy = b.y - a.y;
    for (int r = r0; r <= r1; ++r) {
      double xa = a.x, xb = b.x;
      if (r0 != r1 && dy > 0) {
        // Clips the segment to this row's band before interpolating. With cells of 5 starting at
        // 0, a segment from (0, 0) to (10, 10) spans x 0 to 5 in row 0 and 5 to 10 in row 1.
        const double lo = std::max(a.y, miny + r * ch), hi = std::min(b.y, miny + (r + 1) * ch);
        xa = a.x + (lo - a.y) / dy * (b.x - a.x);
        xb = a.x + (hi - a.y) / dy * (b.x - a.x);
      }
      const int spare = r0 != r1;  // interpolated ends may round into the next column
      const int c0 = std::max(cell_of((std::min(xa, xb) - minx) / cw) - spare, 0);
      const int c1 = std::min(cell_of((std::max(xa, xb) - minx) / cw) + spare, g - 1);
      for (int c = c0; c <= c1; ++c) fn(size_t(r) * g + c);
    }
  }
};

}  // namespace

// Twice the area over the perimeter comes close to the width of a long strip: 100 by 0.1 has area
// 10 and perimeter 200.2, giving about 0.0999. A compact shape scores lower than its width; a
// square of side 1 gives 0.5.
bool ring_is_sliver(const Ring& ring, double min_width, double min_area) {
  const double a = std::abs(ring_signed_area(ring));
  if (a < min_area) return true;
  const double p = perimeter(ring);
  return p > 0 && 2 * a / p < min_width;
}

// Cuts the tips of narrow spikes, narrowest first, by unlinking them from a circular list. After a
// cut both neighbours are measured again, since their angles have changed. A ring of fewer than
// four vertices comes back as it was given.
Ring remove_spikes(const Ring& ring, double width_mm) {
  Ring pts = open_ring(ring, 1e-12);
  const size_t n = pts.size();
  if (n < 4) return ring;
  std::vector<size_t> prev(n), next(n);
  for (size_t i = 0; i < n; ++i) prev[i] = (i + n - 1) % n, next[i] = (i + 1) % n;
  auto spike_width = [&](size_t i) -> double {
    const Point v = pts[i], l1 = pts[prev[i]] - v, l2 = pts[next[i]] - v;
    const double d1 = length(l1), d2 = length(l2);
    // A vertex is a candidate where the outline turns back at less than a right angle, or where an
    // adjoining edge has almost no length. Infinity keeps the others out of the candidate set.
    if (!(d1 < 1e-9 || d2 < 1e-9 || dot(l1, l2) > 0)) return INFINITY;
    const Point shorter = d1 <= d2 ? l1 : l2, longer = d1 <= d2 ? l2 : l1;
    const double ls = std::min(d1, d2), ll = std::max(d1, d2);
    if (ll < 1e-9) return ls;
    // Distance from the end of the shorter edge to the line of the longer one. With the tip at
    // (10, 0) and neighbours at (0, 0) and (2, 0.1), the cross product has size 1 and the longer
    // edge length 10, so the width is 0.1.
    return std::abs(cross(longer, shorter)) / ll;
  };
  std::vector<double> w(n);
  std::set<std::pair<double, size_t>> cands;
  for (size_t i = 0; i < n; ++i) {
    w[i] = spike_width(i);
    if (w[i] < width_mm) cands.insert({w[i], i});
  }
  std::vector<char> alive(n, 1);
  size_t removed = 0;
  // Stops with three vertices left, so p and q below are different vertices.
  while (!cands.empty() && removed + 3 < n) {
    const size_t i = cands.begin()->second;
    cands.erase(cands.begin());
    alive[i] = 0;
    ++removed;
    const size_t p = prev[i], q = next[i];
    next[p] = q;
    prev[q] = p;
    for (size_t k : {p, q}) {
      // The old width is part of the key, so the entry must be erased before w[k] is overwritten.
      if (w[k] < width_mm) cands.erase({w[k], k});
      w[k] = spike_width(k);
      if (w[k] < width_mm) cands.insert({w[k], k});
    }
  }
  Ring out;
  for (size_t i = 0; i < n; ++i)
    if (alive[i]) out.push_back(pts[i]);
  return closed(std::move(out));
}

// Removes vertices by the area of the triangle they form with their neighbours, smallest first,
// unless the shortcut would touch another edge of its own or another ring. Rings keep their number
// and order, and one with three or more vertices does not fall below three.
Rings simplify_vw_preserve(const Rings& rings_in, double area_threshold) {
  Rings rings;
  for (const Ring& r : rings_in) rings.push_back(open_ring(r, 0));
  // Global vertex ids over all rings, linked per ring.
  std::vector<size_t> base(rings.size() + 1, 0);
  for (size_t r = 0; r < rings.size(); ++r) base[r + 1] = base[r] + rings[r].size();
  const size_t total = base.back();
  std::vector<Point> pt(total);
  std::vector<size_t> prev(total), next(total), ring_of(total);
  std::vector<size_t> alive_count(rings.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    const size_t n = rings[r].size();
    alive_count[r] = n;
    for (size_t i = 0; i < n; ++i) {
      const size_t g = base[r] + i;
      pt[g] = rings[r][i];
      prev[g] = base[r] + (i + n - 1) % n;
      next[g] = base[r] + (i + 1) % n;
      ring_of[g] = r;
    }
  }
  std::vector<char> alive(total, 1);
  // The negated test also catches a NaN threshold. The rings then come back closed but with their
  // vertices unchanged.
  if (total == 0 || !(area_threshold > 0)) {
    Rings out;
    for (const Ring& r : rings) out.push_back(closed(r));
    return out;
  }
  // Segment index: the segment starting at vertex g is (g, next[g]); stale entries are
  // filtered when read.
  SegmentGrid grid(pt);
  // Entries are keyed by start vertex, so after a removal the old entries of p refer to its new
  // edge. That costs a few extra tests but gives no wrong answer.
  auto index_segment = [&](size_t v) {
    grid.for_cells(pt[v], pt[next[v]], [&](size_t cell) { grid.cells[cell].push_back(v); });
  };
  for (size_t v = 0; v < total; ++v) index_segment(v);

  auto tri_area = [&](size_t v) {
    return std::abs(cross(pt[v] - pt[prev[v]], pt[next[v]] - pt[prev[v]])) / 2;
  };
  // Would the shortcut prev(v) -> next(v) touch any other edge?
  auto blocked = [&](size_t v) {
    const size_t p = prev[v], q = next[v];
    const Point a = pt[p], b = pt[q];
    bool hit = false;
    grid.for_cells(a, b, [&](size_t cell) {
      for (size_t s : grid.cells[cell]) {
        if (hit) return;
        // p and v start the two edges the shortcut replaces, so touching those is no conflict.
        if (!alive[s] || s == p || s == v) continue;
        const size_t t = next[s];
        const Point c = pt[s], d = pt[t];
        if (s == q || t == p) {
          // Neighbouring edges share one end; only a fold back onto the shortcut counts.
          const Point far = (s == q) ? d : c;
          const Point shared = (s == q) ? b : a;
          const Point other = (s == q) ? a : b;
          hit = std::abs(cross(other - shared, far - shared)) <= 1e-18 &&
                dot(other - shared, far - shared) > 0;
          continue;
        }
        hit = segments_touch(a, b, c, d);
      }
    });
    return hit;
  };

  using Entry = std::pair<double, size_t>;
  // std::greater makes this a min-heap. Entries cannot be updated in place, so a changed area is
  // pushed anew and cur tells which entry is current.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  std::vector<double> cur(total);
  for (size_t v = 0; v < total; ++v) {
    cur[v] = tri_area(v);
    heap.push({cur[v], v});
  }
  while (!heap.empty()) {
    const auto [area, v] = heap.top();
    heap.pop();
    if (!alive[v] || area != cur[v]) continue;
    if (!(area < area_threshold)) break;
    // A blocked vertex leaves the queue and gets another chance if one of its neighbours is
    // removed, which pushes it again.
    if (alive_count[ring_of[v]] <= 3 || blocked(v)) continue;
    alive[v] = 0;
    --alive_count[ring_of[v]];
    const size_t p = prev[v], q = next[v];
    next[p] = q;
    prev[q] = p;
    index_segment(p);
    for (size_t k : {p, q}) {
      cur[k] = tri_area(k);
      heap.push({cur[k], k});
    }
  }
  Rings out;
  for (size_t r = 0; r < rings.size(); ++r) {
    Ring o;
    for (size_t i = base[r]; i < base[r + 1]; ++i)
      if (alive[i]) o.push_back(pt[i]);
    out.push_back(closed(std::move(o)));
  }
  return out;
}

std::vector<Polygon> simplify_and_merge_shapes(const std::vector<Polygon>& polygons,
                                               double weld_mm) {
  // weld_mm is the smallest width kept and its square the smallest area: 0.1 gives 0.01. A value
  // that is zero, negative or not finite turns the cleaning off.
  if (!(std::isfinite(weld_mm) && weld_mm > 0)) return polygons;
  const double min_area = weld_mm * weld_mm;
  std::vector<Polygon> out;
  for (const Polygon& poly : polygons) {
    const Rings simplified = simplify_vw_preserve(polygon_rings(poly), min_area);
    const Ring& exterior = simplified[0];
    if (ring_is_sliver(exterior, weld_mm, min_area)) continue;
    std::vector<Ring> loops = split_pinches(open_ring(exterior, 0));
    if (loops.empty()) continue;
    size_t main = 0;
    for (size_t i = 1; i < loops.size(); ++i)
      if (std::abs(ring_signed_area(loops[i])) > std::abs(ring_signed_area(loops[main]))) main = i;
    const double main_sign = ring_signed_area(loops[main]);
    Polygon result;
    result.exterior = closed(loops[main]);
    std::vector<Ring> islands, extra_holes;
    for (size_t i = 0; i < loops.size(); ++i) {
      if (i == main || ring_is_sliver(loops[i], weld_mm, min_area)) continue;
      // Loops wound like the largest one are solid parts that met it at a pinch; those wound the
      // other way are openings touching the outline.
      const bool same = (ring_signed_area(loops[i]) > 0) == (main_sign > 0);
      (same ? islands : extra_holes).push_back(closed(loops[i]));
    }
    for (size_t h = 1; h < simplified.size(); ++h)
      if (!ring_is_sliver(simplified[h], weld_mm, min_area)) result.holes.push_back(simplified[h]);
    result.holes.insert(result.holes.end(), extra_holes.begin(), extra_holes.end());
    result.exterior = remove_spikes(result.exterior, weld_mm);
    for (Ring& h : result.holes) h = remove_spikes(h, weld_mm);
    out.push_back(std::move(result));
    for (Ring& island : islands) out.push_back({remove_spikes(island, weld_mm), {}});
  }
  return out;
}

std::vector<Polygon> clean_regions_even_odd(const Polygon& a, const Polygon& b, BoolOp op) {
  return run_even_odd(polygon_rings(a), polygon_rings(b), op);
}

BooleanOpResult boolean_op_compound_paths(const CompoundPath& a, const CompoundPath& b,
                                          const std::string& operation) {
  BoolOp op;
  if (operation == "union")
    op = BoolOp::Union;
  else if (operation == "difference")
    op = BoolOp::Difference;
  else if (operation == "intersection")
    op = BoolOp::Intersection;
  else if (operation == "symmetricDifference")
    op = BoolOp::Xor;
  else
    throw GeometryError("Unknown boolean op: " + operation);
  const Polygon pa = flatten_compound_path(a);
  const Polygon pb = flatten_compound_path(b);
  BooleanOpResult r;
  // Running the two differences separately tells which input a piece came from, which a single
  // overlay result would not show.
  if (op == BoolOp::Xor) {
    auto ab = polygons_to_compound_paths(clean_regions_even_odd(pa, pb, BoolOp::Difference));
    auto ba = polygons_to_compound_paths(clean_regions_even_odd(pb, pa, BoolOp::Difference));
    // Copied before the lists are moved, so a piece keeps the same contour ids here as in its A or
    // B list.
    r.resultShapes = ab;
    r.resultShapes.insert(r.resultShapes.end(), ba.begin(), ba.end());
    r.resultAShapes = std::move(ab);
    r.resultBShapes = std::move(ba);
  } else {
    r.resultShapes = polygons_to_compound_paths(clean_regions_even_odd(pa, pb, op));
  }
  return r;
}

// The operation is checked before the list, so an unsupported one throws even when there are no
// shapes.
std::vector<CompoundPath> boolean_op_many_core(const std::vector<CompoundPath>& shapes,
                                               const std::string& operation, double weld_mm) {
  BoolOp op;
  if (operation == "union")
    op = BoolOp::Union;
  else if (operation == "intersection")
    op = BoolOp::Intersection;
  else
    throw GeometryError("boolean_op_many: unsupported op: " + operation);
  if (shapes.empty()) return {};
  if (op == BoolOp::Intersection) {
    // Intersections only shrink, and one that runs empty ends the fold before later shapes are
    // even read.
    std::vector<Polygon> acc{flatten_compound_path(shapes[0])};
    for (size_t i = 1; i < shapes.size(); ++i) {
      const Polygon next = flatten_compound_path(shapes[i]);
      acc = run_even_odd(polygons_rings(acc), polygon_rings(next), op);
      if (acc.empty()) return {};
    }
    return polygons_to_compound_paths(simplify_and_merge_shapes(acc, weld_mm));
  }
  // Unions fold as a balanced tree: folding one by one would carry the growing result through
  // every step (quadratic in the number of shapes), pairs keep each level linear.
  std::vector<std::vector<Polygon>> level;
  level.reserve(shapes.size());
  for (const CompoundPath& s : shapes) level.push_back({flatten_compound_path(s)});
  // Five shapes become 3, then 2, then 1; with an odd count the last entry moves up untouched.
  while (level.size() > 1) {
    std::vector<std::vector<Polygon>> up;
    up.reserve((level.size() + 1) / 2);
    for (size_t i = 0; i + 1 < level.size(); i += 2)
      up.push_back(run_even_odd(polygons_rings(level[i]), polygons_rings(level[i + 1]), op));
    if (level.size() % 2 == 1) up.push_back(std::move(level.back()));
    level = std::move(up);
  }
  // One entry is left because shapes was not empty. A single shape arrives here without any
  // overlay and is just cleaned.
  return polygons_to_compound_paths(simplify_and_merge_shapes(level[0], weld_mm));
}

// A union with nothing resolves how the shape's own rings cross and nest, so a ring inside another
// becomes a hole. The contours are read directly; the parametric record is not consulted.
std::vector<Polygon> shape_even_odd_regions(const CompoundPath& shape) {
  const Rings rings = flatten_closed_contours(shape.contours);
  if (rings.empty()) return {};
  return run_even_odd(rings, {}, BoolOp::Union);
}

// Uses rebuild_contours so that tiny regions are dropped and the largest ring comes first.
std::vector<CompoundPath> simplify_shape_even_odd(const CompoundPath& shape) {
  return rebuild_contours(shape_even_odd_regions(shape));
}

}  // namespace fennorbeck::core
