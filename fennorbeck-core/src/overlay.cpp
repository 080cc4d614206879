/*
 * Combines two sets of rings by a boolean operation on an integer grid. overlay_rings derives one
 * mapping from both operands, snaps their rings to the grid, runs overlay and maps the polygons
 * back. overlay splits the plane into faces, selects each by its two windings, and traces the
 * boundary between selected and unselected faces. Both operands must share one mapping, or their
 * coordinates would not line up.
 */
#include "fennorbeck/core/overlay.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "overlay/arrangement.hpp"

namespace fennorbeck::core {
namespace {

// Windings can be negative and the low bit still gives parity: -1 is inside under either rule, 2
// is outside under EvenOdd only.
bool inside(int w, FillRule rule) { return rule == FillRule::EvenOdd ? (w & 1) != 0 : w != 0; }

bool in_result(int wa, int wb, BoolOp op, const OverlayOptions& o) {
  const bool a = inside(wa, o.subject_fill), b = inside(wb, o.clip_fill);
  switch (op) {
    case BoolOp::Union:
      return a || b;
    case BoolOp::Intersection:
      return a && b;
    case BoolOp::Difference:
      return a && !b;
    case BoolOp::Xor:
      return a != b;
  }
  return false;
}

}  // namespace

// Shoelace sum, twice the signed area: (0,0), (1,0), (1,1), (0,1) gives 2, reversed -2.
// trace_polygons tells exteriors from holes by the sign.
__int128 ring_area2(const IRing& ring) {
  __int128 s = 0;
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const IPoint a = ring[i], b = ring[(i + 1) % n];
    s += __int128(a.x) * b.y - __int128(b.x) * a.y;
  }
  return s;
}

std::vector<IPolygon> overlay(const std::vector<IRing>& subject, const std::vector<IRing>& clip,
                              BoolOp op, const OverlayOptions& options) {
  namespace ar = arrangement;
  std::vector<ar::Edge> edges;
  // Separate weights keep the operands' windings apart even where their edges coincide and merge.
  ar::add_ring_edges(subject, 1, 0, edges);
  ar::add_ring_edges(clip, 0, 1, edges);
  const std::optional<ar::Built> built = ar::build(edges, options);
  if (!built) return {};
  const ar::Arrangement& arr = built->arr;
  const ar::Faces& faces = built->faces;
  const ar::Windings& w = built->windings;

  const size_t nf = faces.count(), nh = arr.half_count();
  std::vector<char> face_in(nf);
  for (uint32_t f = 0; f < nf; ++f) face_in[f] = in_result(w.wa[f], w.wb[f], op, options);
  // A half-edge is kept when the face on its left is selected and its twin's is not, so an edge
  // between two selected faces vanishes.
  std::vector<char> keep(nh, 0);
  for (uint32_t h = 0; h < nh; ++h)
    keep[h] = face_in[faces.of_half[h]] && !face_in[faces.of_half[h ^ 1]];
  // Faces of the result joined across edges that are not kept form its connected pieces.
  const std::vector<uint32_t> piece =
      ar::piece_of_faces(arr, faces, w, face_in, [](uint32_t) { return true; });
  return ar::trace_polygons(arr, faces, keep, piece);
}

IPoint GridMapping::to_grid(Point p) const {
  return {static_cast<int64_t>(std::llround((p.x - cx) * scale)),
          static_cast<int64_t>(std::llround((p.y - cy) * scale))};
}

Point GridMapping::from_grid(IPoint p) const {
  return {double(p.x) / scale + cx, double(p.y) / scale + cy};
}

GridMapping grid_mapping_for(const std::vector<const Rings*>& operands) {
  double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  for (const Rings* rings : operands)
    for (const Ring& r : *rings)
      for (Point p : r) {
        if (!is_finite(p)) continue;
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
      }
  GridMapping m;
  // Without a finite point the bounds stay inverted and the default mapping is returned.
  if (!(minx <= maxx)) return m;
  m.cx = (minx + maxx) / 2;
  m.cy = (miny + maxy) / 2;
  const double half = std::max((maxx - minx) / 2, (maxy - miny) / 2);
  if (half > 0 && std::isfinite(half)) {
    // Rounding the exponent holds the scaled half-extent to about 2^29.5, within the arrangement's
    // 2^30: half = 1000 gives e = 10, scale 2^19 and extent 524288000.
    const double e = std::round(std::log2(half));
    m.scale = std::ldexp(1.0, static_cast<int>(29 - e));
  }
  return m;
}

std::vector<IRing> GridMapping::rings_to_grid(const Rings& rings, size_t min_points) const {
  std::vector<IRing> out;
  out.reserve(rings.size());
  for (const Ring& r : rings) {
    IRing ir;
    ir.reserve(r.size());
    for (Point p : r)
      if (is_finite(p)) ir.push_back(to_grid(p));
    // Counted after non-finite points are dropped, so a ring can fall below the minimum here.
    if (ir.size() >= min_points) out.push_back(std::move(ir));
  }
  return out;
}

std::vector<Polygon> GridMapping::polygons_from_grid(const std::vector<IPolygon>& polys) const {
  auto back = [&](const IRing& r) {
    Ring ring;
    ring.reserve(r.size() + 1);
    for (IPoint p : r) ring.push_back(from_grid(p));
    // Grid rings leave the closing point implicit; repeating the first one needs a non-empty ring.
    ring.push_back(ring.front());
    return ring;
  };
  std::vector<Polygon> out;
  out.reserve(polys.size());
  for (const IPolygon& p : polys) {
    Polygon poly{back(p.outer), {}};
    for (const IRing& h : p.holes) poly.holes.push_back(back(h));
    out.push_back(std::move(poly));
  }
  return out;
}

std::vector<Polygon> overlay_rings(const Rings& subject, const Rings& clip, BoolOp op,
                                   const OverlayOptions& options) {
  const GridMapping m = grid_mapping_for({&subject, &clip});
  return m.polygons_from_grid(
      overlay(m.rings_to_grid(subject, 3), m.rings_to_grid(clip, 3), op, options));
}

}  // namespace fennorbeck::core
