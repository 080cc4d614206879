#include "fennorbeck/core/overlay.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace fennorbeck::core {
namespace {

using i128 = __int128;

struct Edge {
  IPoint a, b;
  int wa = 0;  // winding contribution of the subject when walked from a to b
  int wb = 0;  // same for the clip
};

// Coordinates stay within +/- 1e9, so differences fit in 31 bits, products in 62 and their
// difference in 63: orientation is exact in 64-bit arithmetic (WebAssembly has no 128-bit
// multiply, so this matters there).
int64_t cross3(IPoint o, IPoint a, IPoint b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

int sign(i128 v) { return (v > 0) - (v < 0); }
int sign(int64_t v) { return (v > 0) - (v < 0); }

// Grid points packed into one integer whose order is (x, y) order; coordinates stay within
// +/- 2^30, so each half fits in 32 bits.
uint64_t point_key(IPoint p) {
  return (uint64_t(p.x + (int64_t{1} << 31)) << 32) | uint64_t(p.y + (int64_t{1} << 31));
}

// n / d rounded to nearest, halves away from zero; d != 0.
int64_t round_div(i128 n, i128 d) {
  if (d < 0) n = -n, d = -d;
  i128 q = n / d, r = n % d;
  if (r < 0) r = -r;
  if (2 * r >= d) q += (n < 0) ? -1 : 1;
  return static_cast<int64_t>(q);
}

// True when p lies strictly between a and b on the segment a-b, given that it is collinear.
bool strictly_inside_collinear(IPoint a, IPoint b, IPoint p) {
  if (p == a || p == b) return false;
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

struct SplitPoint {
  uint32_t edge;
  IPoint p;
};

// Finds where edges i and j must be split so that they only meet at shared end points.
// Sets `rounded` when a crossing point had to be rounded to the grid (only then can the split
// create new contacts).
void intersect_pair(const std::vector<Edge>& edges, uint32_t i, uint32_t j,
                    std::vector<SplitPoint>& out, bool& rounded) {
  const IPoint a = edges[i].a, b = edges[i].b, c = edges[j].a, d = edges[j].b;
  if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
      std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
    return;
  // Edges that share an end point (neighbours along a ring, mostly) only meet elsewhere when
  // they overlap along a line.
  if (a == c || a == d || b == c || b == d) {
    const IPoint shared = (a == c || a == d) ? a : b;
    const IPoint pi = shared == a ? b : a, pj = shared == c ? d : c;
    if (cross3(shared, pi, pj) != 0) return;
    if (strictly_inside_collinear(a, b, pj)) out.push_back({i, pj});
    if (strictly_inside_collinear(c, d, pi)) out.push_back({j, pi});
    return;
  }
  const int o1 = sign(cross3(a, b, c)), o2 = sign(cross3(a, b, d));
  const int o3 = sign(cross3(c, d, a)), o4 = sign(cross3(c, d, b));
  if (o1 == 0 && o2 == 0) {
    // Collinear: each end point inside the other segment splits it.
    if (strictly_inside_collinear(a, b, c)) out.push_back({i, c});
    if (strictly_inside_collinear(a, b, d)) out.push_back({i, d});
    if (strictly_inside_collinear(c, d, a)) out.push_back({j, a});
    if (strictly_inside_collinear(c, d, b)) out.push_back({j, b});
    return;
  }
  if (o1 * o2 < 0 && o3 * o4 < 0) {
    const i128 den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    const i128 num = (c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x);
    const i128 nx = i128(b.x - a.x) * num, ny = i128(b.y - a.y) * num;
    if (nx % den != 0 || ny % den != 0) rounded = true;
    const IPoint x{a.x + round_div(nx, den), a.y + round_div(ny, den)};
    out.push_back({i, x});
    out.push_back({j, x});
    return;
  }
  // Touching: an end point of one lies inside the other.
  if (o1 == 0 && strictly_inside_collinear(a, b, c)) out.push_back({i, c});
  if (o2 == 0 && strictly_inside_collinear(a, b, d)) out.push_back({i, d});
  if (o3 == 0 && strictly_inside_collinear(c, d, a)) out.push_back({j, a});
  if (o4 == 0 && strictly_inside_collinear(c, d, b)) out.push_back({j, b});
}

// Uniform grid over the edges' bounding box; each edge is entered in the cells its
// (slightly widened) path crosses, so candidate pairs are local.
struct CellGrid {
  int64_t minx = 0, miny = 0;
  int64_t cw = 1, ch = 1;
  int g = 1;
  std::vector<uint32_t> start;  // size g*g+1
  std::vector<uint32_t> items;

  int cell_x(int64_t x) const {
    return static_cast<int>(std::clamp<int64_t>((x - minx) / cw, 0, g - 1));
  }
  int cell_y(int64_t y) const {
    return static_cast<int>(std::clamp<int64_t>((y - miny) / ch, 0, g - 1));
  }

  template <class Fn>
  void for_cells(const Edge& e, Fn&& fn) const {
    const int r0 = cell_y(std::min(e.a.y, e.b.y)), r1 = cell_y(std::max(e.a.y, e.b.y));
    const double dx = double(e.b.x - e.a.x), dy = double(e.b.y - e.a.y);
    for (int r = r0; r <= r1; ++r) {
      int64_t xlo, xhi;
      if (r0 == r1 || dy == 0.0) {
        xlo = std::min(e.a.x, e.b.x);
        xhi = std::max(e.a.x, e.b.x);
      } else {
        const double y0 = double(miny + r * ch), y1 = double(miny + (r + 1) * ch);
        const double ylo = std::max(y0, double(std::min(e.a.y, e.b.y)));
        const double yhi = std::min(y1, double(std::max(e.a.y, e.b.y)));
        const double xa = double(e.a.x) + (ylo - double(e.a.y)) / dy * dx;
        const double xb = double(e.a.x) + (yhi - double(e.a.y)) / dy * dx;
        xlo = static_cast<int64_t>(std::floor(std::min(xa, xb))) - 2;
        xhi = static_cast<int64_t>(std::ceil(std::max(xa, xb))) + 2;
        xlo = std::max(xlo, std::min(e.a.x, e.b.x));
        xhi = std::min(xhi, std::max(e.a.x, e.b.x));
      }
      const int c0 = cell_x(xlo), c1 = cell_x(xhi);
      for (int c = c0; c <= c1; ++c) fn(r * g + c);
    }
  }

  // Grid over edges[ids] (all edges when ids is empty).
  void build(const std::vector<Edge>& edges, const std::vector<uint32_t>& ids = {}) {
    const bool all = ids.empty();
    const size_t count = all ? edges.size() : ids.size();
    auto id_at = [&](size_t k) { return all ? static_cast<uint32_t>(k) : ids[k]; };
    int64_t maxx = 0, maxy = 0;
    minx = miny = 0;
    if (count > 0) {
      const Edge& f = edges[id_at(0)];
      minx = maxx = f.a.x;
      miny = maxy = f.a.y;
    }
    for (size_t k = 0; k < count; ++k) {
      const Edge& e = edges[id_at(k)];
      minx = std::min({minx, e.a.x, e.b.x});
      maxx = std::max({maxx, e.a.x, e.b.x});
      miny = std::min({miny, e.a.y, e.b.y});
      maxy = std::max({maxy, e.a.y, e.b.y});
    }
    g = static_cast<int>(std::clamp(std::sqrt(double(count)), 1.0, 2048.0));
    // Long edges cross many cells; coarsen the grid until the entries stay proportional to the
    // edges (memory stays bounded, and the crossing limit bounds the pairs).
    const size_t budget = 64 * count + 4096;
    // The counting pass keeps the cells it visits (within the budget), so that filling reads
    // them back instead of walking every edge's cells a second time.
    std::vector<uint32_t> visited, per_edge(count);
    bool kept = false;
    for (;;) {
      cw = (maxx - minx) / g + 1;
      ch = (maxy - miny) / g + 1;
      start.assign(size_t(g) * g + 1, 0);
      std::fill(per_edge.begin(), per_edge.end(), 0u);
      visited.clear();
      kept = true;
      for (size_t k = 0; k < count; ++k)
        for_cells(edges[id_at(k)], [&](int c) {
          ++start[c + 1];
          ++per_edge[k];
          if (!kept) return;
          if (visited.size() < budget)
            visited.push_back(static_cast<uint32_t>(c));
          else
            kept = false;
        });
      size_t entries = 0;
      for (size_t k = 1; k < start.size(); ++k) entries += start[k];
      if (entries <= budget || g == 1) break;
      g = std::max(1, g / 2);
    }
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    items.resize(start.back());
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    if (kept) {
      // Cells of consecutive edges follow each other in `visited`; the counts say how many.
      size_t at = 0;
      for (size_t k = 0; k < count; ++k) {
        const uint32_t i = id_at(k);
        for (uint32_t j = 0; j < per_edge[k]; ++j) items[fill[visited[at++]]++] = i;
      }
    } else {
      for (size_t k = 0; k < count; ++k) {
        const uint32_t i = id_at(k);
        for_cells(edges[i], [&](int c) { items[fill[c]++] = i; });
      }
    }
  }
};

// An edge's bounding box with its index and whether it moved in the last pass.
struct EdgeBox {
  int64_t x0, x1, y0, y1;
  uint32_t id;
  char fresh;
};

EdgeBox edge_box(const std::vector<Edge>& edges, uint32_t i, const std::vector<char>& fresh) {
  const Edge& e = edges[i];
  return {std::min(e.a.x, e.b.x),
          std::max(e.a.x, e.b.x),
          std::min(e.a.y, e.b.y),
          std::max(e.a.y, e.b.y),
          i,
          fresh[i]};
}

// Splits edges until no two cross or touch except at shared end points. Rounded crossing
// points move edges by under a grid unit, which can create new contacts nearby, so the check
// repeats on the result.
void make_planar(std::vector<Edge>& edges, std::size_t max_crossings) {
  // Pairs of edges that have not moved since the previous pass were already checked.
  std::vector<char> fresh(edges.size(), 1);
  for (int pass = 0; pass < 24 && !edges.empty(); ++pass) {
    // After the first pass only edges that moved (rounded onto a crossing) can touch anything
    // new; when few moved, the grid holds just them and the edges whose boxes come near them.
    std::vector<uint32_t> ids;
    if (pass > 0) {
      std::vector<uint32_t> moved;
      for (uint32_t i = 0; i < edges.size(); ++i)
        if (fresh[i]) moved.push_back(i);
      if (moved.size() * 4 < edges.size()) {
        CellGrid near;
        near.build(edges, moved);
        for (uint32_t i = 0; i < edges.size(); ++i) {
          if (fresh[i]) {
            ids.push_back(i);
            continue;
          }
          const Edge& e = edges[i];
          bool hit = false;
          near.for_cells(e, [&](int c) {
            for (uint32_t k = near.start[c]; k < near.start[c + 1] && !hit; ++k) {
              const Edge& m = edges[near.items[k]];
              hit = std::max(e.a.x, e.b.x) + 2 >= std::min(m.a.x, m.b.x) &&
                    std::max(m.a.x, m.b.x) + 2 >= std::min(e.a.x, e.b.x) &&
                    std::max(e.a.y, e.b.y) + 2 >= std::min(m.a.y, m.b.y) &&
                    std::max(m.a.y, m.b.y) + 2 >= std::min(e.a.y, e.b.y);
            }
          });
          if (hit) ids.push_back(i);
        }
        if (ids.empty()) return;
      }
    }
    CellGrid grid;
    grid.build(edges, ids);
    std::vector<SplitPoint> splits;
    bool rounded = false;
    const size_t cells = size_t(grid.g) * grid.g;
    // Each cell's edges as compact boxes next to each other: most pairs in a crowded cell are
    // rejected by their boxes, and reading those from the scattered edges would dominate.
    std::vector<EdgeBox> local;
    for (size_t c = 0; c < cells; ++c) {
      const uint32_t s = grid.start[c], t = grid.start[c + 1];
      if (t - s < 2) continue;
      local.clear();
      for (uint32_t p = s; p < t; ++p) local.push_back(edge_box(edges, grid.items[p], fresh));
      const size_t m = local.size();
      for (size_t p = 0; p < m; ++p) {
        const EdgeBox bp = local[p];
        for (size_t q = p + 1; q < m; ++q) {
          const EdgeBox& bq = local[q];
          if (!(bp.fresh | bq.fresh)) continue;
          if (bp.x1 < bq.x0 || bq.x1 < bp.x0 || bp.y1 < bq.y0 || bq.y1 < bp.y0) continue;
          intersect_pair(edges, bp.id, bq.id, splits, rounded);
        }
      }
      if (splits.size() > 4 * max_crossings)
        throw OverlayTooComplex("shape is too complex for a boolean operation");
    }
    if (splits.empty()) return;
    // Bucket the split points by edge (counting sort); each edge then orders its own few.
    std::vector<uint32_t> first(edges.size() + 1, 0);
    for (const SplitPoint& sp : splits) ++first[sp.edge + 1];
    for (size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
    std::vector<IPoint> bucket(splits.size());
    {
      std::vector<uint32_t> fill(first.begin(), first.end() - 1);
      for (const SplitPoint& sp : splits) bucket[fill[sp.edge]++] = sp.p;
    }
    splits = {};
    std::vector<Edge> next;
    std::vector<char> next_fresh;
    next.reserve(edges.size() + bucket.size());
    next_fresh.reserve(edges.size() + bucket.size());
    std::vector<std::pair<i128, uint64_t>> pts;
    for (uint32_t i = 0; i < edges.size(); ++i) {
      const Edge& e = edges[i];
      if (first[i] == first[i + 1]) {
        next.push_back(e);
        next_fresh.push_back(0);
        continue;
      }
      // Order along the edge by projection, ties by position so that repeats sit together.
      const i128 ux = e.b.x - e.a.x, uy = e.b.y - e.a.y;
      pts.clear();
      for (uint32_t k = first[i]; k < first[i + 1]; ++k) {
        const IPoint p = bucket[k];
        if (p != e.a && p != e.b)
          pts.push_back({(p.x - e.a.x) * ux + (p.y - e.a.y) * uy, point_key(p)});
      }
      std::sort(pts.begin(), pts.end());
      pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
      auto unkey = [](uint64_t key) {
        return IPoint{int64_t(key >> 32) - (int64_t{1} << 31),
                      int64_t(key & 0xffffffffu) - (int64_t{1} << 31)};
      };
      // A piece moved when one of its ends was rounded off the edge's line; pieces between
      // exact points lie on the old edge and meet nothing new.
      IPoint prev = e.a;
      bool prev_exact = true;
      for (const auto& entry : pts) {
        const IPoint p = unkey(entry.second);
        const bool exact = cross3(e.a, e.b, p) == 0;
        if (p != prev) {
          next.push_back({prev, p, e.wa, e.wb});
          next_fresh.push_back(!(prev_exact && exact));
        }
        prev = p;
        prev_exact = exact;
      }
      if (prev != e.b) {
        next.push_back({prev, e.b, e.wa, e.wb});
        next_fresh.push_back(!prev_exact);
      }
    }
    if (next.size() > edges.size() + 2 * max_crossings)
      throw OverlayTooComplex("shape is too complex for a boolean operation");
    edges.swap(next);
    fresh.swap(next_fresh);
    // Splits at exact points leave every edge where it was: nothing new can touch.
    if (!rounded) return;
  }
}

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

// Angular order of direction vectors, counter-clockwise from the positive x axis (exact).
bool angle_less(IPoint u, IPoint v) {
  auto half = [](IPoint p) { return (p.y < 0 || (p.y == 0 && p.x < 0)) ? 1 : 0; };
  const int hu = half(u), hv = half(v);
  if (hu != hv) return hu < hv;
  return u.x * v.y > u.y * v.x;
}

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

// Whether `ring` strictly contains the point (px, py), given in doubled grid coordinates so that
// edge midpoints are exact; crossing-number test with exact products.
static bool ring_contains_doubled(const IRing& ring, int64_t px, int64_t py) {
  bool inside = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const int64_t ax = ring[j].x * 2, ay = ring[j].y * 2, bx = ring[i].x * 2, by = ring[i].y * 2;
    if ((ay > py) == (by > py)) continue;
    const i128 lhs = static_cast<i128>(px - ax) * (by - ay);
    const i128 rhs = static_cast<i128>(bx - ax) * (py - ay);
    if (by > ay ? lhs < rhs : lhs > rhs) inside = !inside;
  }
  return inside;
}

__int128 ring_area2(const IRing& ring) {
  i128 s = 0;
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const IPoint a = ring[i], b = ring[(i + 1) % n];
    s += i128(a.x) * b.y - i128(b.x) * a.y;
  }
  return s;
}

// Index of the smallest exterior in `polys` that holds the hole (tested at the midpoint of its
// first edge, which no valid result's boundary passes through), or -1.
static int64_t smallest_exterior_around(const std::vector<IPolygon>& polys, const IRing& hole) {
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

std::vector<IPolygon> overlay(const std::vector<IRing>& subject, const std::vector<IRing>& clip,
                              BoolOp op, const OverlayOptions& options) {
  std::vector<Edge> edges;
  auto add_rings = [&](const std::vector<IRing>& rings, bool is_subject) {
    for (const IRing& r : rings) {
      const size_t n = r.size();
      for (size_t i = 0; i < n; ++i) {
        const IPoint a = r[i], b = r[(i + 1) % n];
        if (a == b) continue;
        for (IPoint p : {a, b})
          if (p.x > kOverlayCoordinateLimit || p.x < -kOverlayCoordinateLimit ||
              p.y > kOverlayCoordinateLimit || p.y < -kOverlayCoordinateLimit)
            throw std::invalid_argument("overlay coordinate out of range");
        edges.push_back({a, b, is_subject ? 1 : 0, is_subject ? 0 : 1});
      }
    }
  };
  add_rings(subject, true);
  add_rings(clip, false);

  make_planar(edges, options.max_crossings);
  // Vertices, then coincident edges merged (contributions summed) and edges that no longer
  // separate anything dropped. Half-edge 2e runs a->b, 2e+1 runs b->a.
  std::vector<IPoint> verts;
  std::vector<uint32_t> tail;
  {
    // Ids in order of first appearance along the edges; lookups a few edges ahead are
    // prefetched so that their cache misses overlap.
    constexpr size_t kAhead = 8;
    const size_t ne = edges.size();
    std::vector<uint32_t> ids(2 * ne);
    {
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
    }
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
        merged.push_back({verts[u], verts[v], s * e.wa, s * e.wb});
        ends.push_back(u);
        ends.push_back(v);
      } else {
        merged[slot].wa += s * e.wa;
        merged[slot].wb += s * e.wb;
      }
    }
    edges.clear();
    for (size_t k = 0; k < merged.size(); ++k)
      if (merged[k].wa != 0 || merged[k].wb != 0) {
        edges.push_back(merged[k]);
        tail.push_back(ends[2 * k]);
        tail.push_back(ends[2 * k + 1]);
      }
  }
  if (edges.empty()) return {};
  const size_t nh = edges.size() * 2;
  auto head = [&](uint32_t h) { return tail[h ^ 1]; };
  auto dir = [&](uint32_t h) {
    const IPoint t = verts[tail[h]], d = verts[head(h)];
    return IPoint{d.x - t.x, d.y - t.y};
  };

  // Outgoing half-edges per vertex in counter-clockwise order.
  std::vector<uint32_t> out_start(verts.size() + 1, 0);
  for (uint32_t h = 0; h < nh; ++h) ++out_start[tail[h] + 1];
  for (size_t v = 1; v < out_start.size(); ++v) out_start[v] += out_start[v - 1];
  std::vector<uint32_t> out(nh);
  {
    std::vector<uint32_t> fill(out_start.begin(), out_start.end() - 1);
    for (uint32_t h = 0; h < nh; ++h) out[fill[tail[h]]++] = h;
  }
  std::vector<uint32_t> pos(nh);
  for (size_t v = 0; v < verts.size(); ++v) {
    auto b = out.begin() + out_start[v], e = out.begin() + out_start[v + 1];
    std::sort(b, e, [&](uint32_t l, uint32_t r) { return angle_less(dir(l), dir(r)); });
    for (uint32_t k = out_start[v]; k < out_start[v + 1]; ++k) pos[out[k]] = k;
  }
  // The face on the left of h continues with the outgoing edge just clockwise of h's twin.
  auto next_half = [&](uint32_t h) {
    const uint32_t v = head(h);
    const uint32_t k = pos[h ^ 1];
    return out[k == out_start[v] ? out_start[v + 1] - 1 : k - 1];
  };

  // Faces.
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> face(nh, kNone);
  std::vector<i128> face_area;
  std::vector<uint32_t> face_first;
  for (uint32_t h0 = 0; h0 < nh; ++h0) {
    if (face[h0] != kNone) continue;
    const uint32_t f = static_cast<uint32_t>(face_area.size());
    i128 area = 0;
    uint32_t h = h0;
    size_t guard = 0;
    do {
      face[h] = f;
      const IPoint a = verts[tail[h]], b = verts[head(h)];
      area += i128(a.x) * b.y - i128(b.x) * a.y;
      h = next_half(h);
    } while (h != h0 && face[h] == kNone && ++guard <= nh);
    face_area.push_back(area);
    face_first.push_back(h0);
  }
  const size_t nf = face_area.size();

  // Connected components of the arrangement (union-find over vertices).
  std::vector<uint32_t> parent(verts.size());
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&](uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (size_t e = 0; e < edges.size(); ++e) {
    const uint32_t a = find(tail[2 * e]), b = find(tail[2 * e + 1]);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  // Each component's outer face is its most negative face; its lexicographically smallest
  // vertex anchors the winding.
  std::vector<uint32_t> comp_outer(verts.size(), kNone);
  for (uint32_t f = 0; f < nf; ++f) {
    const uint32_t c = find(tail[face_first[f]]);
    if (comp_outer[c] == kNone || face_area[f] < face_area[comp_outer[c]]) comp_outer[c] = f;
  }
  std::vector<uint32_t> comp_min(verts.size(), kNone);
  for (uint32_t h = 0; h < nh; ++h) {
    const uint32_t v = tail[h], c = find(v);
    if (comp_min[c] == kNone || point_key(verts[v]) < point_key(verts[comp_min[c]]))
      comp_min[c] = v;
  }

  // Winding of each component's outside, from the edges of all other components, by casting a
  // ray to +x from the component's smallest vertex; edges are bucketed by horizontal bands.
  std::vector<uint32_t> comps;
  for (uint32_t v = 0; v < verts.size(); ++v)
    if (find(v) == v && comp_outer[v] != kNone) comps.push_back(v);
  std::vector<std::pair<int, int>> face_w(nf, {0, 0});
  std::vector<uint32_t> container(nf, kNone);
  std::vector<char> face_set(nf, 0);
  if (comps.size() > 1) {
    const int64_t miny = verts.front().y;
    int64_t lo = miny, hi = miny;
    for (IPoint p : verts) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
    const int bands = static_cast<int>(std::clamp(std::sqrt(double(edges.size())), 1.0, 4096.0));
    const int64_t bh = (hi - lo) / bands + 1;
    std::vector<std::vector<uint32_t>> band(bands);
    for (uint32_t e = 0; e < edges.size(); ++e) {
      const int64_t y0 = std::min(edges[e].a.y, edges[e].b.y);
      const int64_t y1 = std::max(edges[e].a.y, edges[e].b.y);
      if (y0 == y1) continue;
      for (int64_t b = (y0 - lo) / bh; b <= (y1 - lo) / bh; ++b) band[b].push_back(e);
    }
    for (uint32_t c : comps) {
      const IPoint p = verts[comp_min[c]];
      int wa = 0, wb = 0;
      // Also the nearest edge to the left of p just above p.y: the face east of it holds this
      // component. Edges level at p.y share a lower end point (the arrangement is planar), and
      // just above it the one leaning furthest right is nearest, so ties go by dx/dy.
      bool have = false;
      i128 bn = 0, bd = 1, bdx = 0;
      uint32_t best = 0;
      for (uint32_t e : band[(p.y - lo) / bh]) {
        if (find(tail[2 * e]) == c) continue;
        const Edge& ed = edges[e];
        const i128 o = cross3(ed.a, ed.b, p);
        if (ed.a.y <= p.y && ed.b.y > p.y && o > 0) wa += ed.wa, wb += ed.wb;
        if (ed.b.y <= p.y && ed.a.y > p.y && o < 0) wa -= ed.wa, wb -= ed.wb;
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
      face_w[comp_outer[c]] = {wa, wb};
      face_set[comp_outer[c]] = 1;
      if (have) {
        const bool down = edges[best].a.y > edges[best].b.y;
        container[comp_outer[c]] = face[down ? 2 * best : 2 * best + 1];
      }
    }
  } else if (!comps.empty()) {
    face_set[comp_outer[comps[0]]] = 1;
  }

  // Spread windings across edges: the face left of h exceeds the face on its right by h's
  // contribution.
  std::vector<uint32_t> queue;
  for (uint32_t f = 0; f < nf; ++f)
    if (face_set[f]) queue.push_back(f);
  for (size_t qi = 0; qi < queue.size(); ++qi) {
    const uint32_t f = queue[qi];
    const uint32_t h0 = face_first[f];
    uint32_t h = h0;
    for (size_t guard = 0; guard <= nh; ++guard, h = next_half(h)) {
      if (guard > 0 && h == h0) break;
      if (face[h] != f) break;
      const uint32_t g = face[h ^ 1];
      if (face_set[g]) continue;
      const Edge& e = edges[h >> 1];
      const int s = (h & 1) ? -1 : 1;
      face_w[g] = {face_w[f].first - s * e.wa, face_w[f].second - s * e.wb};
      face_set[g] = 1;
      queue.push_back(g);
    }
  }

  std::vector<char> face_in(nf);
  for (uint32_t f = 0; f < nf; ++f)
    face_in[f] = in_result(face_w[f].first, face_w[f].second, op, options);
  std::vector<char> keep(nh, 0);
  for (uint32_t h = 0; h < nh; ++h) keep[h] = face_in[face[h]] && !face_in[face[h ^ 1]];

  // Trace result boundaries with the interior on the left; at a shared vertex take the kept
  // edge just clockwise of the arrival's twin, then cut cycles at repeated vertices.
  auto next_kept = [&](uint32_t h) {
    const uint32_t v = head(h);
    const uint32_t s = out_start[v], t = out_start[v + 1];
    uint32_t k = pos[h ^ 1];
    for (uint32_t step = 0; step < t - s; ++step) {
      k = (k == s) ? t - 1 : k - 1;
      if (keep[out[k]]) return out[k];
    }
    return kNone;
  };
  std::vector<IRing> loops;
  std::vector<uint32_t> loop_edge;  // one half-edge of each loop
  std::vector<char> used(nh, 0);
  std::vector<int64_t> seen_at(verts.size(), -1);
  std::vector<uint32_t> path;  // half-edges of the open trace
  auto emit = [&](size_t from) {
    IRing loop;
    loop.reserve(path.size() - from);
    for (size_t i = from; i < path.size(); ++i) {
      loop.push_back(verts[tail[path[i]]]);
      seen_at[tail[path[i]]] = -1;
    }
    loop_edge.push_back(path[from]);
    loops.push_back(std::move(loop));
    path.resize(from);
  };
  for (uint32_t h0 = 0; h0 < nh; ++h0) {
    if (!keep[h0] || used[h0]) continue;
    path.clear();
    uint32_t h = h0;
    while (h != kNone && !used[h]) {
      used[h] = 1;
      const uint32_t v = tail[h];
      if (seen_at[v] >= 0) emit(static_cast<size_t>(seen_at[v]));
      seen_at[v] = static_cast<int64_t>(path.size());
      path.push_back(h);
      h = next_kept(h);
    }
    if (!path.empty()) emit(0);
  }

  // Exteriors are counter-clockwise, holes clockwise. Faces inside the result joined across
  // edges that are not kept form the connected pieces of the result; a hole belongs to the
  // exterior of the piece that lies on its left.
  std::vector<uint32_t> region(nf);
  std::iota(region.begin(), region.end(), 0u);
  auto find_region = [&](uint32_t x) {
    while (region[x] != x) x = region[x] = region[region[x]];
    return x;
  };
  auto join = [&](uint32_t f, uint32_t g) {
    const uint32_t a = find_region(f), b = find_region(g);
    if (a != b) region[std::max(a, b)] = std::min(a, b);
  };
  for (uint32_t h = 0; h < nh; h += 2)
    if (face_in[face[h]] && face_in[face[h + 1]]) join(face[h], face[h + 1]);
  for (uint32_t f = 0; f < nf; ++f)
    if (container[f] != kNone && face_in[f] && face_in[container[f]]) join(f, container[f]);
  std::vector<IPolygon> result;
  std::vector<int64_t> region_poly(nf, -1);
  std::vector<int> sgn(loops.size());
  for (size_t l = 0; l < loops.size(); ++l) {
    sgn[l] = loops[l].size() < 3 ? 0 : sign(ring_area2(loops[l]));
    if (sgn[l] <= 0) continue;
    const uint32_t r = find_region(face[loop_edge[l]]);
    if (region_poly[r] < 0) region_poly[r] = static_cast<int64_t>(result.size());
    result.push_back({std::move(loops[l]), {}});
  }
  for (size_t l = 0; l < loops.size(); ++l) {
    if (sgn[l] >= 0) continue;
    int64_t poly = region_poly[find_region(face[loop_edge[l]])];
    // Component placement is exact, so every hole should have found its piece above; should one
    // not, give it to the smallest exterior around it rather than losing it silently.
    if (poly < 0) poly = smallest_exterior_around(result, loops[l]);
    if (poly >= 0) result[poly].holes.push_back(std::move(loops[l]));
  }
  return result;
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
  if (!(minx <= maxx)) return m;
  m.cx = (minx + maxx) / 2;
  m.cy = (miny + maxy) / 2;
  const double half = std::max((maxx - minx) / 2, (maxy - miny) / 2);
  if (half > 0 && std::isfinite(half)) {
    const double e = std::round(std::log2(half));
    m.scale = std::ldexp(1.0, static_cast<int>(29 - e));
  }
  return m;
}

std::vector<Polygon> overlay_rings(const Rings& subject, const Rings& clip, BoolOp op,
                                   const OverlayOptions& options) {
  const GridMapping m = grid_mapping_for({&subject, &clip});
  auto convert = [&](const Rings& rings) {
    std::vector<IRing> out;
    out.reserve(rings.size());
    for (const Ring& r : rings) {
      IRing ir;
      ir.reserve(r.size());
      for (Point p : r)
        if (is_finite(p)) ir.push_back(m.to_grid(p));
      if (ir.size() >= 3) out.push_back(std::move(ir));
    }
    return out;
  };
  const std::vector<IPolygon> ip = overlay(convert(subject), convert(clip), op, options);
  std::vector<Polygon> out;
  out.reserve(ip.size());
  auto back = [&](const IRing& r) {
    Ring ring;
    ring.reserve(r.size() + 1);
    for (IPoint p : r) ring.push_back(m.from_grid(p));
    ring.push_back(ring.front());
    return ring;
  };
  for (const IPolygon& p : ip) {
    Polygon poly;
    poly.exterior = back(p.outer);
    for (const IRing& h : p.holes) poly.holes.push_back(back(h));
    out.push_back(std::move(poly));
  }
  return out;
}

}  // namespace fennorbeck::core
