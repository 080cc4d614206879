// The overlay's phases, each over its own small record: ring edges are made planar, merged
// into an arrangement of half-edges, traced into faces, grouped into connected components,
// given windings, and the faces a caller selects are traced back into rings with their holes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "fennorbeck/core/overlay.hpp"

namespace fennorbeck::core::arrangement {

using i128 = __int128;
inline constexpr uint32_t kNone = UINT32_MAX;

// One directed input edge with its winding contributions. A cut edge (slicing) carries no
// winding but separates the faces on its two sides.
struct Edge {
  IPoint a, b;
  // Winding contribution of the subject when walked from a to b, and the same for the clip
  // (31 bits: sums of coincident edges stay far below); the flag shares its word so that the
  // record stays 40 bytes.
  int wa = 0;
  int wb : 31 = 0;
  bool cut : 1 = false;
};

// Grid points packed into one integer whose order is (x, y) order; coordinates stay within
// +/- 2^30, so each half fits in 32 bits.
inline uint64_t point_key(IPoint p) {
  return (uint64_t(p.x + (int64_t{1} << 31)) << 32) | uint64_t(p.y + (int64_t{1} << 31));
}

// Appends the edges of rings (zero-length edges skipped). Throws std::invalid_argument past
// kOverlayCoordinateLimit.
void add_ring_edges(const std::vector<IRing>& rings, int wa, int wb, std::vector<Edge>& edges);

// Splits edges until no two cross or touch except at shared end points. Throws
// OverlayTooComplex when the crossings pass the options' bound or the splits have not settled
// after options.max_passes passes.
void make_planar(std::vector<Edge>& edges, const OverlayOptions& options);

// Vertices and merged edges: coincident edges sum their contributions, and edges that neither
// carry winding nor cut are dropped. Half-edge 2e runs from tail[2e] to tail[2e + 1].
struct Arrangement {
  std::vector<IPoint> verts;
  std::vector<Edge> edges;
  std::vector<uint32_t> tail;
  // Outgoing half-edges of vertex v, counter-clockwise: out[out_start[v] .. out_start[v + 1]);
  // pos[h] is h's index in `out`.
  std::vector<uint32_t> out_start, out, pos;

  size_t half_count() const { return tail.size(); }
  uint32_t head(uint32_t h) const { return tail[h ^ 1]; }
  IPoint dir(uint32_t h) const {
    const IPoint t = verts[tail[h]], d = verts[head(h)];
    return {d.x - t.x, d.y - t.y};
  }
  // The face on the left of h continues with the outgoing edge just clockwise of h's twin.
  uint32_t next_half(uint32_t h) const {
    const uint32_t v = head(h), k = pos[h ^ 1];
    return out[k == out_start[v] ? out_start[v + 1] - 1 : k - 1];
  }
};

Arrangement merge_edges(std::vector<Edge>& edges);
void order_half_edges(Arrangement& arr);

// Faces: the face left of each half-edge, each face's doubled signed area and one half-edge.
struct Faces {
  std::vector<uint32_t> of_half;
  std::vector<i128> area2;
  std::vector<uint32_t> first;
  size_t count() const { return area2.size(); }
};

Faces trace_faces(const Arrangement& arr);

// Connected components of the arrangement: one representative vertex each, its outer (most
// negative) face and its lexicographically smallest vertex.
struct Components {
  std::vector<uint32_t> root_of_vertex;
  std::vector<uint32_t> roots;
  std::vector<uint32_t> outer_face;  // by root vertex
  std::vector<uint32_t> min_vertex;  // by root vertex
};

Components find_components(const Arrangement& arr, const Faces& faces);

// Windings of every face per operand, and for each component's outer face the face of another
// component that holds it (kNone when none does).
struct Windings {
  std::vector<int> wa, wb;
  std::vector<uint32_t> container;
};

Windings face_windings(const Arrangement& arr, const Faces& faces, const Components& comps);

// All phases from planar splitting to windings; none when no edge is left after merging.
struct Built {
  Arrangement arr;
  Faces faces;
  Windings windings;
};

std::optional<Built> build(std::vector<Edge>& edges, const OverlayOptions& options);

// Connected pieces of the selected faces: faces joined across edges for which `joins` holds,
// and a component's outer face joined to the selected face that holds it.
template <class Joins>
std::vector<uint32_t> piece_of_faces(const Arrangement& arr, const Faces& faces, const Windings& w,
                                     const std::vector<char>& selected, Joins&& joins);

// Rings of the selected faces' boundary: half-edges for which keep[h] holds, traced with the
// interior on the left and cut at repeated vertices. Exteriors (counter-clockwise) become
// polygons in order of tracing; a hole (clockwise) joins the exterior of its piece.
std::vector<IPolygon> trace_polygons(const Arrangement& arr, const Faces& faces,
                                     const std::vector<char>& keep,
                                     const std::vector<uint32_t>& piece);

// Union-find over dense ids with path halving.
struct DisjointSets {
  std::vector<uint32_t> parent;
  explicit DisjointSets(size_t n) : parent(n) {
    for (uint32_t i = 0; i < n; ++i) parent[i] = i;
  }
  uint32_t find(uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  // Joins two sets; the smaller id becomes the root.
  void join(uint32_t a, uint32_t b) {
    a = find(a), b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

template <class Joins>
std::vector<uint32_t> piece_of_faces(const Arrangement& arr, const Faces& faces, const Windings& w,
                                     const std::vector<char>& selected, Joins&& joins) {
  const size_t nf = faces.count();
  DisjointSets sets(nf);
  for (uint32_t h = 0; h < arr.half_count(); h += 2) {
    const uint32_t f = faces.of_half[h], g = faces.of_half[h + 1];
    if (selected[f] && selected[g] && joins(h)) sets.join(f, g);
  }
  for (uint32_t f = 0; f < nf; ++f)
    if (w.container[f] != kNone && selected[f] && selected[w.container[f]])
      sets.join(f, w.container[f]);
  std::vector<uint32_t> piece(nf);
  for (uint32_t f = 0; f < nf; ++f) piece[f] = sets.find(f);
  return piece;
}

}  // namespace fennorbeck::core::arrangement
