// Planarising: all contacts between edges found with exact predicates and split there.

#include <algorithm>
#include <cmath>

#include "fennorbeck/core/no_coverage.hpp"
#include "fennorbeck/core/predicates.hpp"
#include "overlay/arrangement.hpp"

namespace fennorbeck::core::arrangement {
namespace {

const char* const kTooComplex = "shape is too complex for a boolean operation";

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
    if (orient2(shared, pi, pj) != 0) return;
    if (strictly_inside_collinear(a, b, pj)) out.push_back({i, pj});
    if (strictly_inside_collinear(c, d, pi)) out.push_back({j, pi});
    return;
  }
  const int o1 = sign_of(orient2(a, b, c)), o2 = sign_of(orient2(a, b, d));
  const int o3 = sign_of(orient2(c, d, a)), o4 = sign_of(orient2(c, d, b));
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
  void build(const std::vector<Edge>& edges, const std::vector<uint32_t>& ids = {});

 private:
  void fit_bounds(const std::vector<Edge>& edges, size_t count, auto&& id_at, int64_t& maxx,
                  int64_t& maxy);
};

void CellGrid::fit_bounds(const std::vector<Edge>& edges, size_t count, auto&& id_at, int64_t& maxx,
                          int64_t& maxy) {
  maxx = maxy = minx = miny = 0;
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
}

void CellGrid::build(const std::vector<Edge>& edges, const std::vector<uint32_t>& ids) {
  const bool all = ids.empty();
  const size_t count = all ? edges.size() : ids.size();
  auto id_at = [&](size_t k) { return all ? static_cast<uint32_t>(k) : ids[k]; };
  int64_t maxx = 0, maxy = 0;
  fit_bounds(edges, count, id_at, maxx, maxy);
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

FENNORBECK_NO_COVERAGE bool boxes_near(const Edge& e, const Edge& m) {
  return std::max(e.a.x, e.b.x) + 2 >= std::min(m.a.x, m.b.x) &&
         std::max(m.a.x, m.b.x) + 2 >= std::min(e.a.x, e.b.x) &&
         std::max(e.a.y, e.b.y) + 2 >= std::min(m.a.y, m.b.y) &&
         std::max(m.a.y, m.b.y) + 2 >= std::min(e.a.y, e.b.y);
}

// The edges a re-check pass must look at: those that moved, and those whose boxes come near
// them. Empty means all edges (too many moved for the selection to pay).
FENNORBECK_NO_COVERAGE std::vector<uint32_t> recheck_set(const std::vector<Edge>& edges,
                                                   const std::vector<char>& fresh) {
  std::vector<uint32_t> moved, ids;
  for (uint32_t i = 0; i < edges.size(); ++i)
    if (fresh[i]) moved.push_back(i);
  if (moved.size() * 4 >= edges.size()) return {};
  CellGrid near;
  near.build(edges, moved);
  const Edge* ed = edges.data();
  const uint32_t* items = near.items.data();
  for (uint32_t i = 0; i < edges.size(); ++i) {
    if (fresh[i]) {
      ids.push_back(i);
      continue;
    }
    bool hit = false;
    near.for_cells(ed[i], [&](int c) FENNORBECK_NO_COVERAGE {
      for (uint32_t k = near.start[c], end = near.start[c + 1]; k < end && !hit; ++k)
        hit = boxes_near(ed[i], ed[items[k]]);
    });
    if (hit) ids.push_back(i);
  }
  return ids;
}

// Every contact among edges[ids] (all edges when ids is empty) that involves a fresh edge.
std::vector<SplitPoint> find_splits(const std::vector<Edge>& edges,
                                    const std::vector<uint32_t>& ids,
                                    const std::vector<char>& fresh, size_t max_crossings,
                                    bool& rounded) {
  CellGrid grid;
  grid.build(edges, ids);
  std::vector<SplitPoint> splits;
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
    if (splits.size() > 4 * max_crossings) throw OverlayTooComplex(kTooComplex);
  }
  return splits;
}

// Splits the edges at their points; a piece is fresh when one of its ends was rounded off the
// edge's line (pieces between exact points lie on the old edge and meet nothing new).
void apply_splits(std::vector<Edge>& edges, std::vector<char>& fresh,
                  std::vector<SplitPoint>&& splits) {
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
  auto unkey = [](uint64_t key) {
    return IPoint{int64_t(key >> 32) - (int64_t{1} << 31),
                  int64_t(key & 0xffffffffu) - (int64_t{1} << 31)};
  };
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
    IPoint prev = e.a;
    bool prev_exact = true;
    for (const auto& entry : pts) {
      const IPoint p = unkey(entry.second);
      const bool exact = orient2(e.a, e.b, p) == 0;
      if (p != prev) {
        next.push_back({prev, p, e.wa, e.wb, e.cut});
        next_fresh.push_back(!(prev_exact && exact));
      }
      prev = p;
      prev_exact = exact;
    }
    if (prev != e.b) {
      next.push_back({prev, e.b, e.wa, e.wb, e.cut});
      next_fresh.push_back(!prev_exact);
    }
  }
  edges.swap(next);
  fresh.swap(next_fresh);
}

}  // namespace

void add_ring_edges(const std::vector<IRing>& rings, int wa, int wb, std::vector<Edge>& edges) {
  size_t total = edges.size();
  for (const IRing& r : rings) total += r.size();
  edges.reserve(total);
  for (const IRing& r : rings) {
    const size_t n = r.size();
    for (size_t i = 0; i < n; ++i) {
      const IPoint a = r[i], b = r[(i + 1) % n];
      if (a == b) continue;
      for (IPoint p : {a, b})
        if (p.x > kOverlayCoordinateLimit || p.x < -kOverlayCoordinateLimit ||
            p.y > kOverlayCoordinateLimit || p.y < -kOverlayCoordinateLimit)
          throw std::invalid_argument("overlay coordinate out of range");
      edges.push_back({a, b, wa, wb, false});
    }
  }
}

// Rounding a crossing moves the split pieces by under a grid unit, which can create new contacts
// nearby, so the check repeats on the pieces that moved until a pass finds no contact. A pass
// whose splits were all exact settles the arrangement at once. Convergence is not guaranteed in
// general (each rounding can make a contact for the next pass), so the passes are bounded and
// the run fails past the bound instead of handing crossing edges to the face tracer.
void make_planar(std::vector<Edge>& edges, const OverlayOptions& options) {
  // Pairs of edges that have not moved since the previous pass were already checked.
  std::vector<char> fresh(edges.size(), 1);
  const size_t before = edges.size();
  for (int pass = 0; !edges.empty(); ++pass) {
    std::vector<uint32_t> ids;
    if (pass > 0) {
      ids = recheck_set(edges, fresh);
      if (ids.empty() && std::none_of(fresh.begin(), fresh.end(), [](char f) { return f; })) return;
    }
    bool rounded = false;
    std::vector<SplitPoint> splits = find_splits(edges, ids, fresh, options.max_crossings, rounded);
    if (splits.empty()) return;
    if (pass > options.max_passes) throw OverlayTooComplex(kTooComplex);
    apply_splits(edges, fresh, std::move(splits));
    if (edges.size() > before + 2 * options.max_crossings) throw OverlayTooComplex(kTooComplex);
    // Splits at exact points leave every edge where it was: nothing new can touch.
    if (!rounded) return;
  }
}

}  // namespace fennorbeck::core::arrangement
