/*
 * Cuts filled shapes into separate pieces along polylines, with even-odd fill. Rings and cut lines
 * are mapped onto one grid and merged into an arrangement whose faces are grouped into pieces by
 * crossing edges that are not cuts; the outline of each piece is then traced and mapped back. The
 * two functions taking a CompoundPath flatten its curves first and rebuild contours from the
 * result. When cuts come as several paths, join_cut_ends can add short bridges, so that ends which
 * almost meet another path still close off a piece.
 */
#include "fennorbeck/core/slice.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "overlay/arrangement.hpp"

namespace fennorbeck::core {
namespace {

namespace ar = arrangement;

std::vector<IPolygon> slice_on_grid(const std::vector<IRing>& rings,
                                    const std::vector<IRing>& cut_lines) {
  std::vector<ar::Edge> edges;
  // Rings go in with 1 and cuts with 0, so a cut divides faces without changing the winding that
  // decides the fill.
  ar::add_ring_edges(rings, 1, 0, edges);
  for (const IRing& line : cut_lines) {
    // Checked like ring edges; the closing edge of a ring is not a cut.
    const size_t first = edges.size();
    ar::add_ring_edges({line}, 0, 0, edges);
    // An open line A, B, C would come out as AB, BC and CA, and the last one is dropped here. A
    // line that already ends on its first point has no such extra edge to remove.
    if (edges.size() > first && line.size() >= 2 && !(line.front() == line.back()))
      edges.pop_back();
    for (size_t k = first; k < edges.size(); ++k) edges[k].cut = true;
  }
  const std::optional<ar::Built> built = ar::build(edges, OverlayOptions{});
  // A failed build gives the same empty result as a shape with nothing filled.
  if (!built) return {};
  const ar::Arrangement& arr = built->arr;
  const ar::Faces& faces = built->faces;
  const ar::Windings& w = built->windings;
  const size_t nf = faces.count(), nh = arr.half_count();
  std::vector<char> filled(nf);
  // Even-odd rule: windings 1, 3 and -1 are filled, while 0 and 2 are not.
  for (uint32_t f = 0; f < nf; ++f) filled[f] = (w.wa[f] & 1) != 0;
  // Faces on the two sides of a cut can still share a piece if a way round exists, so a cut that
  // stops inside the shape separates nothing.
  const std::vector<uint32_t> piece =
      ar::piece_of_faces(arr, faces, w, filled, [&](uint32_t h) { return !arr.edges[h >> 1].cut; });
  // A boundary edge is kept, and so is a cut between two different pieces (on both sides).
  std::vector<char> keep(nh, 0);
  for (uint32_t h = 0; h < nh; ++h) {
    // Halves 2e and 2e + 1 are the two sides of edge e, hence h ^ 1 is the opposite side: 6 and 7
    // both belong to edge 3.
    const uint32_t f = faces.of_half[h], g = faces.of_half[h ^ 1];
    keep[h] = filled[f] && (!filled[g] || piece[f] != piece[g]);
  }
  return ar::trace_polygons(arr, faces, keep, piece);
}

// Polylines of finite points, ready for the grid.
std::vector<Polyline> finite_lines(const std::vector<Polyline>& lines) {
  std::vector<Polyline> out;
  for (const Polyline& l : lines) {
    Polyline f;
    // Dropping a bad point links its neighbours, so A, NaN, B becomes the single segment A to B.
    for (Point p : l)
      if (is_finite(p)) f.push_back(p);
    if (f.size() >= 2) out.push_back(std::move(f));
  }
  return out;
}

// The box starts inverted, so an empty path fails every reach test yet keeps its slot, and the
// index stays aligned with the paths.
struct PathIndex {
  double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  std::vector<double> arc;  // cumulative length at each point
};

PathIndex index_path(const Polyline& p) {
  PathIndex ix;
  ix.arc.reserve(p.size());
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    // Points (0,0), (3,0), (3,4) give arc values 0, 3, 7.
    if (i) s += distance(p[i - 1], p[i]);
    ix.arc.push_back(s);
    ix.minx = std::min(ix.minx, p[i].x), ix.maxx = std::max(ix.maxx, p[i].x);
    ix.miny = std::min(ix.miny, p[i].y), ix.maxy = std::max(ix.maxy, p[i].y);
  }
  return ix;
}

// The nearest point within join_mm to the end `end_index` of path `own` on any path, skipping
// the own path's segments within `window` of arc from that end.
std::optional<Point> nearest_reach(const std::vector<Polyline>& paths,
                                   const std::vector<PathIndex>& index, size_t own,
                                   size_t end_index, double join_mm, double window) {
  const Point p = paths[own][end_index];
  const double end_arc = index[own].arc[end_index];
  std::optional<Point> best;
  double best_d = INFINITY;
  for (size_t k = 0; k < paths.size(); ++k) {
    const PathIndex& ix = index[k];
    // Written as a negated test so that a NaN coordinate also skips the path.
    if (!(p.x >= ix.minx - join_mm && p.x <= ix.maxx + join_mm && p.y >= ix.miny - join_mm &&
          p.y <= ix.maxy + join_mm))
      continue;
    const Polyline& line = paths[k];
    for (size_t s = 0; s + 1 < line.size(); ++s) {
      // A segment of the own path counts as near the end when any part of it is within the
      // window of arc.
      if (k == own && (std::min(ix.arc[s], ix.arc[s + 1]) <= end_arc + window &&
                       std::max(ix.arc[s], ix.arc[s + 1]) >= end_arc - window))
        continue;
      const Point a = line[s], d = line[s + 1] - a;
      const double len2 = dot(d, d);
      // Segments shorter than 1e-12 are passed over, as the projection below divides by len2.
      if (!(len2 >= 1e-24)) continue;
      const double t = std::clamp(dot(p - a, d) / len2, 0.0, 1.0);
      const Point c = a + d * t;
      const double dist = distance(p, c);
      if (dist <= join_mm && dist < best_d) best_d = dist, best = c;
    }
  }
  return best;
}

}  // namespace

std::vector<Polygon> slice_rings_even_odd(const Rings& rings, const std::vector<Polyline>& cuts) {
  const std::vector<Polyline> lines = finite_lines(cuts);
  // One mapping is derived from rings and lines together, since both must land on the same grid
  // and the result must return through it.
  const GridMapping m = grid_mapping_for({&rings, &lines});
  return m.polygons_from_grid(slice_on_grid(m.rings_to_grid(rings, 3), m.rings_to_grid(lines, 2)));
}

std::vector<CompoundPath> slice_shape_even_odd(const CompoundPath& shape,
                                               const Polyline& cut_line) {
  const Rings rings = flatten_closed_contours(shape.contours);
  if (rings.empty()) return {};
  Polyline line;
  for (Point p : cut_line)
    if (line.empty() || std::abs(p.x - line.back().x) >= 1e-12 ||
        std::abs(p.y - line.back().y) >= 1e-12)
      line.push_back(p);
  // A cut without two distinct points yields no pieces at all, not the uncut shape.
  if (line.size() < 2) return {};
  return rebuild_contours(slice_rings_even_odd(rings, {line}));
}

std::vector<CompoundPath> slice_shape_by_paths_even_odd(const CompoundPath& shape,
                                                        const CompoundPath& cuts, double join_mm) {
  const Rings rings = flatten_closed_contours(shape.contours);
  if (rings.empty()) return {};
  std::vector<Polyline> paths;
  for (const Contour& c : cuts.contours) {
    if (c.points.empty()) continue;
    Polyline line = flatten_bezier_adaptive(c.points, c.closed);
    if (line.size() >= 2) paths.push_back(std::move(line));
  }
  if (join_mm > 0) {
    // Bridges are computed before any is appended, so they never become targets for one another.
    std::vector<Polyline> bridges = join_cut_ends(paths, join_mm);
    paths.insert(paths.end(), bridges.begin(), bridges.end());
  }
  return rebuild_contours(slice_rings_even_odd(rings, paths));
}

std::vector<Polyline> join_cut_ends(const std::vector<Polyline>& paths, double join_mm) {
  std::vector<Polyline> bridges;
  if (!(join_mm > 0) || !std::isfinite(join_mm)) return bridges;
  // Without this window an end would find its own adjoining segment at distance 0. With join_mm
  // 0.1 the window is 1, with 0.5 it is 2.
  const double window = std::max(1.0, 4 * join_mm);
  std::vector<PathIndex> index;
  index.reserve(paths.size());
  for (const Polyline& p : paths) index.push_back(index_path(p));
  for (size_t k = 0; k < paths.size(); ++k) {
    const Polyline& path = paths[k];
    if (path.size() < 2) continue;
    for (size_t end : {size_t{0}, path.size() - 1}) {
      const Point p = path[end], q = path[end == 0 ? 1 : path.size() - 2];
      const std::optional<Point> c = nearest_reach(paths, index, k, end, join_mm, window);
      if (!c) continue;
      const double d = distance(p, *c);
      Point u;
      if (d > 1e-9) {
        u = (*c - p) / d;
      } else {
        // The end already lies on its target, so there is no direction between them; the path's
        // own last direction, from q to p, is used instead.
        const double len = distance(p, q);
        if (!(len > 1e-12)) continue;
        u = (p - q) / len;
      }
      // The bridge runs 0.01 past the target so that it crosses the line rather than just touching
      // it: from (0,0) to a target at (0.3,0) it ends at (0.31,0).
      bridges.push_back({p, *c + u * 0.01});
    }
  }
  return bridges;
}

}  // namespace fennorbeck::core
