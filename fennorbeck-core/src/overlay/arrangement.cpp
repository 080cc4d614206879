// From planar edges to faces with windings, and from selected faces back to polygons.

#include "overlay/arrangement.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "fennorbeck/core/predicates.hpp"

namespace fennorbeck::core {

bool ring_contains_doubled(const IRing& ring, int64_t px, int64_t py) {
  bool inside = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const int64_t ax = ring[j].x * 2, ay = ring[j].y * 2, bx = ring[i].x * 2, by = ring[i].y * 2;
    if ((ay > py) == (by > py)) continue;
    const __int128 lhs = static_cast<__int128>(px - ax) * (by - ay);
    const __int128 rhs = static_cast<__int128>(bx - ax) * (py - ay);
    if (by > ay ? lhs < rhs : lhs > rhs) inside = !inside;
  }
  return inside;
}

namespace arrangement {
namespace {

// Open-addressing map from 64-bit keys (never all ones) to 32-bit values; the arrangement
// needs only lookups and inserts, and sorting would cost more. The tables outgrow the caches on
// large arrangements, so key and value share a slot (one miss per probe) and callers prefetch
// the slots of keys they will look up shortly.
class KeyMap {
 public:
  explicit KeyMap(size_t expected) { reset(expected); }

  void prefetch(uint64_t key) const { __builtin_prefetch(&slots_[home(key)]); }

  // The value stored for key, after storing `value` there if the key was new.
  uint32_t find_or_insert(uint64_t key, uint32_t value, bool& inserted) {
    size_t i = home(key);
    while (slots_[i].key != kEmpty) {
      if (slots_[i].key == key) {
        inserted = false;
        return slots_[i].value;
      }
      i = (i + 1) & mask_;
    }
    slots_[i] = {key, value};
    inserted = true;
    if (++size_ * 2 > slots_.size()) grow();
    return value;
  }

 private:
  struct Slot {
    uint64_t key;
    uint32_t value;
  };
  static constexpr uint64_t kEmpty = ~uint64_t{0};

  // The top bits of the product mix every bit of the key (the low bits would see only the low
  // coordinate, and points sharing it would pile into one run of slots).
  size_t home(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void reset(size_t expected) {
    size_t cap = 16;
    int bits = 4;
    while (cap < 2 * expected) cap <<= 1, ++bits;
    slots_.assign(cap, Slot{kEmpty, 0});
    mask_ = cap - 1;
    shift_ = 64 - bits;
    size_ = 0;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    reset(old.size());
    for (const Slot& s : old) {
      if (s.key == kEmpty) continue;
      size_t i = home(s.key);
      while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
      slots_[i] = s;
      ++size_;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
  int shift_ = 60;
};

// Lookups a few edges ahead are prefetched so that their cache misses overlap.
constexpr size_t kAhead = 8;

// Vertex ids of both ends of every edge, in order of first appearance.
std::vector<uint32_t> number_vertices(const std::vector<Edge>& edges, std::vector<IPoint>& verts) {
  const size_t ne = edges.size();
  std::vector<uint32_t> ids(2 * ne);
  KeyMap vmap(ne);
  verts.reserve(ne + 1);
  for (size_t k = 0; k < ne; ++k) {
    if (k + kAhead < ne) {
      vmap.prefetch(point_key(edges[k + kAhead].a));
      vmap.prefetch(point_key(edges[k + kAhead].b));
    }
    for (int end = 0; end < 2; ++end) {
      const IPoint p = end ? edges[k].b : edges[k].a;
      bool inserted = false;
      ids[2 * k + end] =
          vmap.find_or_insert(point_key(p), static_cast<uint32_t>(verts.size()), inserted);
      if (inserted) verts.push_back(p);
    }
  }
  return ids;
}

// Ray to +x from p (just above p's level where edges fan out from it) against the edges of
// other components: the windings it crosses, and the face east of the nearest edge to the left,
// which holds p's component.
struct RayHit {
  int wa = 0, wb = 0;
  uint32_t container = kNone;
};

class BandIndex {
 public:
  BandIndex(const Arrangement& arr) : arr_(arr) {
    const std::vector<IPoint>& verts = arr.verts;
    lo_ = hi_ = verts.front().y;
    for (IPoint p : verts) lo_ = std::min(lo_, p.y), hi_ = std::max(hi_, p.y);
    const size_t ne = arr.edges.size();
    const int bands = static_cast<int>(std::clamp(std::sqrt(double(ne)), 1.0, 4096.0));
    bh_ = (hi_ - lo_) / bands + 1;
    band_.resize(bands);
    for (uint32_t e = 0; e < ne; ++e) {
      const int64_t y0 = std::min(arr.edges[e].a.y, arr.edges[e].b.y);
      const int64_t y1 = std::max(arr.edges[e].a.y, arr.edges[e].b.y);
      if (y0 == y1) continue;
      for (int64_t b = (y0 - lo_) / bh_; b <= (y1 - lo_) / bh_; ++b) band_[b].push_back(e);
    }
  }

  RayHit cast(IPoint p, uint32_t comp, const Components& comps, const Faces& faces) const {
    RayHit hit;
    // Edges level at p.y share a lower end point (the arrangement is planar), and just above it
    // the one leaning furthest right is nearest, so ties go by dx/dy.
    bool have = false;
    i128 bn = 0, bd = 1, bdx = 0;
    uint32_t best = 0;
    for (uint32_t e : band_[(p.y - lo_) / bh_]) {
      if (comps.root_of_vertex[arr_.tail[2 * e]] == comp) continue;
      const Edge& ed = arr_.edges[e];
      const i128 o = orient2(ed.a, ed.b, p);
      if (ed.a.y <= p.y && ed.b.y > p.y && o > 0) hit.wa += ed.wa, hit.wb += ed.wb;
      if (ed.b.y <= p.y && ed.a.y > p.y && o < 0) hit.wa -= ed.wa, hit.wb -= ed.wb;
      IPoint a = ed.a, b = ed.b;
      if (a.y > b.y) std::swap(a, b);
      if (!(a.y <= p.y && p.y < b.y)) continue;
      const int64_t dy = b.y - a.y;
      const i128 num = i128(a.x) * dy + i128(p.y - a.y) * (b.x - a.x);
      if (num >= i128(p.x) * dy) continue;
      const i128 dx = b.x - a.x;
      const i128 lhs = num * bd, rhs = bn * dy;
      if (!have || lhs > rhs || (lhs == rhs && dx * bd > bdx * dy)) {
        have = true;
        bn = num, bd = dy, bdx = dx, best = e;
      }
    }
    if (have) {
      const bool down = arr_.edges[best].a.y > arr_.edges[best].b.y;
      hit.container = faces.of_half[down ? 2 * best : 2 * best + 1];
    }
    return hit;
  }

 private:
  const Arrangement& arr_;
  int64_t lo_ = 0, hi_ = 0, bh_ = 1;
  std::vector<std::vector<uint32_t>> band_;
};

// Spreads windings across edges from the faces already set: the face left of h exceeds the
// face on its right by h's contribution.
void spread_windings(const Arrangement& arr, const Faces& faces, std::vector<char>& set,
                     Windings& w) {
  const size_t nh = arr.half_count();
  std::vector<uint32_t> queue;
  for (uint32_t f = 0; f < faces.count(); ++f)
    if (set[f]) queue.push_back(f);
  for (size_t qi = 0; qi < queue.size(); ++qi) {
    const uint32_t f = queue[qi];
    const uint32_t h0 = faces.first[f];
    uint32_t h = h0;
    for (size_t guard = 0; guard <= nh; ++guard, h = arr.next_half(h)) {
      if (guard > 0 && h == h0) break;
      if (faces.of_half[h] != f) break;
      const uint32_t g = faces.of_half[h ^ 1];
      if (set[g]) continue;
      const Edge& e = arr.edges[h >> 1];
      const int s = (h & 1) ? -1 : 1;
      w.wa[g] = w.wa[f] - s * e.wa;
      w.wb[g] = w.wb[f] - s * e.wb;
      set[g] = 1;
      queue.push_back(g);
    }
  }
}

// Index of the smallest exterior in `polys` that holds the hole (tested at the midpoint of its
// first edge, which no valid result's boundary passes through), or -1.
int64_t smallest_exterior_around(const std::vector<IPolygon>& polys, const IRing& hole) {
  if (hole.size() < 2) return -1;
  const int64_t px = hole[0].x + hole[1].x, py = hole[0].y + hole[1].y;
  int64_t best = -1;
  i128 best_area = 0;
  for (size_t i = 0; i < polys.size(); ++i) {
    if (!ring_contains_doubled(polys[i].outer, px, py)) continue;
    const i128 area = ring_area2(polys[i].outer);
    if (best < 0 || area < best_area) best = static_cast<int64_t>(i), best_area = area;
  }
  return best;
}

struct Loops {
  std::vector<IRing> rings;
  std::vector<uint32_t> edge;  // one half-edge of each loop
};

// Kept half-edges traced with the interior on the left; at a shared vertex the kept edge just
// clockwise of the arrival's twin follows, and cycles are cut at repeated vertices.
Loops trace_loops(const Arrangement& arr, const std::vector<char>& keep) {
  const size_t nh = arr.half_count();
  auto next_kept = [&](uint32_t h) {
    const uint32_t v = arr.head(h);
    const uint32_t s = arr.out_start[v], t = arr.out_start[v + 1];
    uint32_t k = arr.pos[h ^ 1];
    for (uint32_t step = 0; step < t - s; ++step) {
      k = (k == s) ? t - 1 : k - 1;
      if (keep[arr.out[k]]) return arr.out[k];
    }
    return kNone;
  };
  Loops loops;
  std::vector<char> used(nh, 0);
  std::vector<int64_t> seen_at(arr.verts.size(), -1);
  std::vector<uint32_t> path;  // half-edges of the open trace
  auto emit = [&](size_t from) {
    IRing loop;
    loop.reserve(path.size() - from);
    for (size_t i = from; i < path.size(); ++i) {
      loop.push_back(arr.verts[arr.tail[path[i]]]);
      seen_at[arr.tail[path[i]]] = -1;
    }
    loops.edge.push_back(path[from]);
    loops.rings.push_back(std::move(loop));
    path.resize(from);
  };
  for (uint32_t h0 = 0; h0 < nh; ++h0) {
    if (!keep[h0] || used[h0]) continue;
    path.clear();
    uint32_t h = h0;
    while (h != kNone && !used[h]) {
      used[h] = 1;
      const uint32_t v = arr.tail[h];
      if (seen_at[v] >= 0) emit(static_cast<size_t>(seen_at[v]));
      seen_at[v] = static_cast<int64_t>(path.size());
      path.push_back(h);
      h = next_kept(h);
    }
    if (!path.empty()) emit(0);
  }
  return loops;
}

}  // namespace

Arrangement merge_edges(std::vector<Edge>& edges) {
  Arrangement arr;
  const size_t ne = edges.size();
  const std::vector<uint32_t> ids = number_vertices(edges, arr.verts);
  auto edge_key = [&](size_t k) {
    const uint32_t u = ids[2 * k], v = ids[2 * k + 1];
    return u < v ? (uint64_t(u) << 32) | v : (uint64_t(v) << 32) | u;
  };
  KeyMap emap(ne);
  std::vector<Edge> merged;
  std::vector<uint32_t> ends;
  merged.reserve(ne);
  ends.reserve(ne * 2);
  for (size_t k = 0; k < ne; ++k) {
    if (k + kAhead < ne) emap.prefetch(edge_key(k + kAhead));
    const Edge& e = edges[k];
    uint32_t u = ids[2 * k], v = ids[2 * k + 1];
    int s = 1;
    if (u > v) std::swap(u, v), s = -1;
    bool inserted = false;
    const uint32_t slot = emap.find_or_insert((uint64_t(u) << 32) | v,
                                              static_cast<uint32_t>(merged.size()), inserted);
    if (inserted) {
      merged.push_back({arr.verts[u], arr.verts[v], s * e.wa, s * e.wb, e.cut});
      ends.push_back(u);
      ends.push_back(v);
    } else {
      merged[slot].wa += s * e.wa;
      merged[slot].wb += s * e.wb;
      merged[slot].cut = merged[slot].cut || e.cut;
    }
  }
  edges.clear();
  for (size_t k = 0; k < merged.size(); ++k)
    if (merged[k].wa != 0 || merged[k].wb != 0 || merged[k].cut) {
      arr.edges.push_back(merged[k]);
      arr.tail.push_back(ends[2 * k]);
      arr.tail.push_back(ends[2 * k + 1]);
    }
  return arr;
}

void order_half_edges(Arrangement& arr) {
  const size_t nh = arr.half_count(), nv = arr.verts.size();
  arr.out_start.assign(nv + 1, 0);
  for (uint32_t h = 0; h < nh; ++h) ++arr.out_start[arr.tail[h] + 1];
  for (size_t v = 1; v <= nv; ++v) arr.out_start[v] += arr.out_start[v - 1];
  arr.out.resize(nh);
  {
    std::vector<uint32_t> fill(arr.out_start.begin(), arr.out_start.end() - 1);
    for (uint32_t h = 0; h < nh; ++h) arr.out[fill[arr.tail[h]]++] = h;
  }
  arr.pos.resize(nh);
  for (size_t v = 0; v < nv; ++v) {
    auto b = arr.out.begin() + arr.out_start[v], e = arr.out.begin() + arr.out_start[v + 1];
    std::sort(b, e, [&](uint32_t l, uint32_t r) { return angle_less(arr.dir(l), arr.dir(r)); });
    for (uint32_t k = arr.out_start[v]; k < arr.out_start[v + 1]; ++k) arr.pos[arr.out[k]] = k;
  }
}

Faces trace_faces(const Arrangement& arr) {
  const size_t nh = arr.half_count();
  Faces faces;
  faces.of_half.assign(nh, kNone);
  for (uint32_t h0 = 0; h0 < nh; ++h0) {
    if (faces.of_half[h0] != kNone) continue;
    const uint32_t f = static_cast<uint32_t>(faces.count());
    // Coordinates within +/- 2^30 make each product fit in 61 bits and the face's doubled area
    // in 63, so the sum is exact in wrapping 64-bit arithmetic even where partial sums are not
    // (WebAssembly would emulate every 128-bit multiply).
    uint64_t area = 0;
    uint32_t h = h0;
    size_t guard = 0;
    do {
      faces.of_half[h] = f;
      const IPoint a = arr.verts[arr.tail[h]], b = arr.verts[arr.head(h)];
      area += uint64_t(a.x * b.y) - uint64_t(b.x * a.y);
      h = arr.next_half(h);
    } while (h != h0 && faces.of_half[h] == kNone && ++guard <= nh);
    faces.area2.push_back(static_cast<int64_t>(area));
    faces.first.push_back(h0);
  }
  return faces;
}

Components find_components(const Arrangement& arr, const Faces& faces) {
  const size_t nv = arr.verts.size();
  DisjointSets sets(nv);
  for (size_t e = 0; e < arr.edges.size(); ++e) sets.join(arr.tail[2 * e], arr.tail[2 * e + 1]);
  Components c;
  c.root_of_vertex.resize(nv);
  for (uint32_t v = 0; v < nv; ++v) c.root_of_vertex[v] = sets.find(v);
  c.outer_face.assign(nv, kNone);
  for (uint32_t f = 0; f < faces.count(); ++f) {
    const uint32_t r = c.root_of_vertex[arr.tail[faces.first[f]]];
    if (c.outer_face[r] == kNone || faces.area2[f] < faces.area2[c.outer_face[r]])
      c.outer_face[r] = f;
  }
  c.min_vertex.assign(nv, kNone);
  for (uint32_t h = 0; h < arr.half_count(); ++h) {
    const uint32_t v = arr.tail[h], r = c.root_of_vertex[v];
    if (c.min_vertex[r] == kNone || point_key(arr.verts[v]) < point_key(arr.verts[c.min_vertex[r]]))
      c.min_vertex[r] = v;
  }
  for (uint32_t v = 0; v < nv; ++v)
    if (c.root_of_vertex[v] == v && c.outer_face[v] != kNone) c.roots.push_back(v);
  return c;
}

Windings face_windings(const Arrangement& arr, const Faces& faces, const Components& comps) {
  const size_t nf = faces.count();
  Windings w;
  w.wa.assign(nf, 0);
  w.wb.assign(nf, 0);
  w.container.assign(nf, kNone);
  std::vector<char> set(nf, 0);
  // Each component's outside takes its winding from a ray cast against the other components.
  if (comps.roots.size() > 1) {
    const BandIndex bands(arr);
    for (uint32_t r : comps.roots) {
      const RayHit hit = bands.cast(arr.verts[comps.min_vertex[r]], r, comps, faces);
      const uint32_t f = comps.outer_face[r];
      w.wa[f] = hit.wa, w.wb[f] = hit.wb;
      w.container[f] = hit.container;
      set[f] = 1;
    }
  } else if (!comps.roots.empty()) {
    set[comps.outer_face[comps.roots[0]]] = 1;
  }
  spread_windings(arr, faces, set, w);
  return w;
}

std::optional<Built> build(std::vector<Edge>& edges, const OverlayOptions& options) {
  make_planar(edges, options);
  Arrangement arr = merge_edges(edges);
  if (arr.edges.empty()) return std::nullopt;
  order_half_edges(arr);
  Faces faces = trace_faces(arr);
  Windings windings = face_windings(arr, faces, find_components(arr, faces));
  return Built{std::move(arr), std::move(faces), std::move(windings)};
}

std::vector<IPolygon> trace_polygons(const Arrangement& arr, const Faces& faces,
                                     const std::vector<char>& keep,
                                     const std::vector<uint32_t>& piece) {
  Loops loops = trace_loops(arr, keep);
  std::vector<IPolygon> result;
  std::vector<int64_t> piece_poly(faces.count(), -1);
  std::vector<int> sgn(loops.rings.size());
  for (size_t l = 0; l < loops.rings.size(); ++l) {
    sgn[l] = loops.rings[l].size() < 3 ? 0 : sign_of(ring_area2(loops.rings[l]));
    if (sgn[l] <= 0) continue;
    const uint32_t p = piece[faces.of_half[loops.edge[l]]];
    if (piece_poly[p] < 0) piece_poly[p] = static_cast<int64_t>(result.size());
    result.push_back({std::move(loops.rings[l]), {}});
  }
  for (size_t l = 0; l < loops.rings.size(); ++l) {
    if (sgn[l] >= 0) continue;
    int64_t poly = piece_poly[piece[faces.of_half[loops.edge[l]]]];
    // Component placement is exact, so every hole should have found its piece above; should one
    // not, give it to the smallest exterior around it rather than losing it silently.
    if (poly < 0) poly = smallest_exterior_around(result, loops.rings[l]);
    if (poly >= 0) result[poly].holes.push_back(std::move(loops.rings[l]));
  }
  return result;
}

}  // namespace arrangement
}  // namespace fennorbeck::core
