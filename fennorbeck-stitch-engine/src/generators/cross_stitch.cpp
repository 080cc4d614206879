// Cross stitch from pixel grids: components of touching cells, a short route between them and a
// walk over a doubled lattice that gives every cell both diagonal legs.
#include "fennorbeck/stitch/generators/cross_stitch.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/picture.hpp"
#include "fennorbeck/stitch/units.hpp"

namespace fennorbeck::stitch {

namespace {

[[noreturn]] void invalid(std::string_view tpl, std::initializer_list<std::string> args) {
  throw EngineError::invalid_input(fill_template(tpl, args));
}

// A point where cells meet. Cell (r, c) has the corners (r, c) to (r + 1, c + 1), so r may equal
// the row count and c the column count.
struct Corner {
  int r = 0, c = 0;
};

struct Component {
  std::uint32_t slot = 0;
  std::vector<std::uint32_t> cells;  // row-major order of discovery
  std::vector<Corner> corners;       // boundary corners by row, then column
};

// Squares are taken in 64 bits, since a difference of 100000 already gives 10^10. Comparing
// squares finds the nearest corner without rounding.
long long dist2(Corner a, Corner b) {
  const long long dr = a.r - b.r, dc = a.c - b.c;
  return dr * dr + dc * dc;
}
double dist(Corner a, Corner b) { return std::sqrt(double(dist2(a, b))); }

// Traverses a component depth first, with corners and cell centres as nodes and half-legs as
// steps. The marks in used persist from walk to walk, so a cell that has been entered is not
// entered again from a corner. cells and comp are references and must outlive the walker.
struct Walker {
  const std::vector<std::uint32_t>& cells;
  const std::vector<std::int32_t>& comp;
  int cols, rows;
  std::vector<std::uint8_t> used;  // half-leg bits per cell, bit q: corner q of the cell

  // Corners and directions share one numbering: 0 up-left, 1 up-right, 2 down-right, 3 down-left,
  // with y growing downwards. The opposite of d is (d + 2) % 4.
  static constexpr int kDx[4] = {-1, 1, 1, -1};
  static constexpr int kDy[4] = {-1, -1, 1, 1};

  // Positions outside the grid count as non-members, so callers may probe past the border; the
  // bounds have to be tested before comp is indexed.
  bool member(int r, int c, std::int32_t k) const {
    return r >= 0 && c >= 0 && r < rows && c < cols && comp[std::size_t(r) * cols + c] == k;
  }

  // Lattice positions (x, y) on the doubled lattice visited by the walk from corner (R, C) into
  // cell (r0, c0).
  std::vector<std::array<int, 2>> walk(Corner start, int r0, int c0, std::int32_t k) {
    // a and b are the row and column of a corner or of a cell, depending on the flag. d is the
    // direction of the half-leg that led here; the start corner has none and its 0 is not read.
    struct Frame {
      bool corner;
      int a, b, d;
    };
    std::vector<std::array<int, 2>> lat;
    // Corners land on even lattice positions and cell centres on odd ones. The result is x first,
    // so the column comes before the row.
    auto pos = [](const Frame& f) {
      return f.corner ? std::array<int, 2>{2 * f.b, 2 * f.a}
                      : std::array<int, 2>{2 * f.b + 1, 2 * f.a + 1};
    };
    std::vector<Frame> stack;
    auto push = [&](Frame f) {
      stack.push_back(f);
      lat.push_back(pos(f));
    };
    push({true, start.r, start.c, 0});
    // Marks the corner the cell is entered from, which lies opposite to d. The mask is then
    // non-zero, and that is what stops other corners from entering the cell.
    auto enter = [&](int r, int c, int d) {
      used[std::size_t(r) * cols + c] |= std::uint8_t(1u << ((d + 2) % 4));
      push({false, r, c, d});
    };
    // The first direction follows from where the cell lies around the start corner: same row and
    // column means down-right, 2. The cell must touch that corner.
    enter(r0, c0, r0 == start.r ? (c0 == start.c ? 2 : 3) : (c0 == start.c ? 1 : 0));
    static constexpr int kPref[4][4] = {{1, 0, 3, 2}, {0, 1, 2, 3}, {1, 2, 3, 0}, {0, 3, 2, 1}};
    while (!stack.empty()) {
      // Copied, not referenced, because enter and push grow the stack and may move its elements.
      const Frame f = stack.back();
      bool moved = false;
      if (f.corner) {
        const int R = f.a, C = f.b;
        // The four cells around the corner, each with the direction leading into it: cell (R, C)
        // lies down-right of corner (R, C), so its direction is 2.
        const int cand[4][3] = {{R, C, 2}, {R, C - 1, 3}, {R - 1, C - 1, 0}, {R - 1, C, 1}};
        for (const auto& q : cand)
          if (member(q[0], q[1], k) && used[std::size_t(q[0]) * cols + q[1]] == 0) {
            enter(q[0], q[1], q[2]);
            moved = true;
            break;
          }
      } else {
        std::uint8_t& m = used[std::size_t(f.a) * cols + f.b];
        int q = -1;
        // With just the entry corner used, the walk goes straight across and completes one
        // diagonal. Later visits take the two corners of the other diagonal in kPref order, and
        // the cell is left for good once all four bits are set.
        if (std::popcount(m) <= 1 && !(m >> f.d & 1))
          q = f.d;
        else
          for (int p : kPref[f.d])
            if (!(m >> p & 1)) {
              q = p;
              break;
            }
        if (q >= 0) {
          m |= std::uint8_t(1u << q);
          const int R = f.a + (q >= 2 ? 1 : 0), C = f.b + (q == 1 || q == 2 ? 1 : 0);
          push({true, R, C, q});
          moved = true;
        }
      }
      if (!moved) {
        // Backing out records the parent position again, so the thread returns along the same
        // half-leg and the walk ends where it began. One cell entered at its top left gives (0,0)
        // (1,1) (2,2) (1,1) (2,0) (1,1) (0,2) (1,1) (0,0).
        stack.pop_back();
        if (!stack.empty()) lat.push_back(pos(stack.back()));
      }
    }
    return lat;
  }
};

// The grid's 8-connected components of one slot each, in order of their first cell (row-major),
// with their boundary corners; `comp` receives each cell's component (-1 for empty cells).
struct GridComponents {
  std::vector<Component> list;
  std::vector<std::int32_t> comp;
  int cols = 0, rows = 0;

  bool member(int r, int c, std::int32_t k) const {
    return r >= 0 && c >= 0 && r < rows && c < cols && comp[std::size_t(r) * cols + c] == k;
  }
};

GridComponents grid_components(const std::vector<std::uint32_t>& cells, int cols, int rows) {
  const std::size_t n = cells.size();
  GridComponents g;
  g.cols = cols;
  g.rows = rows;
  g.comp.assign(n, -1);
  std::vector<std::uint32_t> queue;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (cells[i] == EMPTY_CELL || g.comp[i] >= 0) continue;
    const auto k = static_cast<std::int32_t>(g.list.size());
    Component cp;
    cp.slot = cells[i];
    queue.assign(1, i);
    g.comp[i] = k;
    // The queue grows while it is read. A cell is labelled when it is queued, not when it is
    // visited, so it cannot be queued twice.
    for (std::size_t h = 0; h < queue.size(); ++h) {
      const int r = int(queue[h] / cols), c = int(queue[h] % cols);
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int rr = r + dr, cc = c + dc;
          if (rr < 0 || cc < 0 || rr >= rows || cc >= cols) continue;
          const std::uint32_t j = std::uint32_t(rr) * cols + cc;
          // The slot has to match, so touching cells of different slots end up in separate
          // components.
          if (g.comp[j] < 0 && cells[j] == cp.slot) {
            g.comp[j] = k;
            queue.push_back(j);
          }
        }
    }
    cp.cells = queue;
    std::sort(cp.cells.begin(), cp.cells.end());
    g.list.push_back(std::move(cp));
  }
  for (std::size_t k = 0; k < g.list.size(); ++k) {
    std::vector<std::pair<int, int>> cs;
    for (std::uint32_t i : g.list[k].cells) {
      const int r = int(i / cols), c = int(i % cols);
      for (auto [R, C] : {std::pair{r, c}, {r, c + 1}, {r + 1, c}, {r + 1, c + 1}}) {
        const auto kk = std::int32_t(k);
        // A corner with four member cells around it is interior and left out. A 3 by 3 block has
        // 16 corners, of which 12 are kept.
        if (!(g.member(R - 1, C - 1, kk) && g.member(R - 1, C, kk) && g.member(R, C - 1, kk) &&
              g.member(R, C, kk)))
          cs.emplace_back(R, C);
      }
    }
    std::sort(cs.begin(), cs.end());
    // Neighbouring cells report the corners they share, and unique removes only adjacent
    // duplicates, so it depends on the sort.
    cs.erase(std::unique(cs.begin(), cs.end()), cs.end());
    for (auto [R, C] : cs) g.list[k].corners.push_back({R, C});
  }
  return g;
}

using Route = std::vector<std::pair<std::size_t, std::size_t>>;  // component, corner index

// The components of one slot in sewing order from `start`, each entered at one of its corners:
// nearest first, then improved by reversing stretches and by moving entry corners while that
// shortens the route.
Route route_components(const std::vector<std::size_t>& list, const GridComponents& g,
                       Corner start) {
  Route route;
  std::vector<bool> done(list.size(), false);
  Corner pos = start;
  for (std::size_t step = 0; step < list.size(); ++step) {
    long long bd = std::numeric_limits<long long>::max();
    std::size_t bi = 0, bc = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (done[i]) continue;
      const auto& cs = g.list[list[i]].corners;
      for (std::size_t j = 0; j < cs.size(); ++j) {
        const long long d = dist2(pos, cs[j]);
        // The strict comparison keeps the first of equally near corners. Every component has at
        // least one boundary corner, so each step finds a component to add.
        if (d < bd) {
          bd = d;
          bi = i;
          bc = j;
        }
      }
    }
    done[bi] = true;
    route.push_back({list[bi], bc});
    pos = g.list[list[bi]].corners[bc];
  }
  auto cornerAt = [&](std::size_t i) { return g.list[route[i].first].corners[route[i].second]; };
  // A gain in one pass can open up a gain in the other, so both repeat until neither changes the
  // route.
  for (bool changed = true; changed;) {
    changed = false;
    const std::size_t m = route.size();
    for (bool pass = true; pass;) {
      pass = false;
      for (std::size_t i = 0; i + 1 < m; ++i)
        for (std::size_t j = i + 1; j < m; ++j) {
          const Corner P = i == 0 ? start : cornerAt(i - 1);
          const Corner A = cornerAt(i), B = cornerAt(j);
          const bool hasN = j + 1 < m;
          // Without a following component N is a mere placeholder, and hasN keeps it out of the
          // costs.
          const Corner N = hasN ? cornerAt(j + 1) : Corner{};
          // A walk ends at the corner it entered by, so reversing a stretch changes only the
          // distances at its two ends. With P, A, B and N in one row at columns 0, 3, 1 and 4,
          // before is 3 + 3 = 6 and after is 1 + 1 = 2.
          const double before = dist(P, A) + (hasN ? dist(B, N) : 0);
          const double after = dist(P, B) + (hasN ? dist(A, N) : 0);
          // The margin rejects gains that are only rounding noise. Each accepted change shortens
          // the route, so the loops come to an end.
          if (after < before - 1e-9) {
            std::reverse(route.begin() + std::ptrdiff_t(i), route.begin() + std::ptrdiff_t(j) + 1);
            pass = changed = true;
          }
        }
    }
    for (bool pass = true; pass;) {
      pass = false;
      for (std::size_t i = 0; i < m; ++i) {
        const Corner P = i == 0 ? start : cornerAt(i - 1);
        const bool hasN = i + 1 < m;
        const Corner N = hasN ? cornerAt(i + 1) : Corner{};
        auto cost = [&](Corner c) { return dist(P, c) + (hasN ? dist(c, N) : 0); };
        const double cur = cost(cornerAt(i));
        const auto& cs = g.list[route[i].first].corners;
        // A different corner has to beat the present one by the same margin, otherwise ties could
        // swap back and forth endlessly.
        double best = cur - 1e-9;
        std::size_t pick = route[i].second;
        for (std::size_t j = 0; j < cs.size(); ++j)
          if (cost(cs[j]) < best) {
            best = cost(cs[j]);
            pick = j;
          }
        if (pick != route[i].second) {
          route[i].second = pick;
          pass = changed = true;
        }
      }
    }
  }
  return route;
}

using Walk = std::vector<std::array<int, 2>>;

// The lattice walks of one slot: each routed component from its entry corner, then any cell
// still without a leg.
std::vector<Walk> slot_walks(const Route& route, const std::vector<std::size_t>& list,
                             const GridComponents& g, Walker& walker) {
  std::vector<Walk> walks;
  for (auto [k, ci] : route) {
    const Corner st = g.list[k].corners[ci];
    const auto kk = std::int32_t(k);
    int r0, c0;
    // Up to four cells can touch the corner, and the first member in this order becomes the entry
    // cell. Boundary corners are collected from member cells, so one of the tests should match.
    if (g.member(st.r, st.c, kk)) {
      r0 = st.r, c0 = st.c;
    } else if (g.member(st.r, st.c - 1, kk)) {
      r0 = st.r, c0 = st.c - 1;
    } else if (g.member(st.r - 1, st.c, kk)) {
      r0 = st.r - 1, c0 = st.c;
    } else if (g.member(st.r - 1, st.c - 1, kk)) {
      r0 = st.r - 1, c0 = st.c - 1;
    } else {
      throw EngineError::invalid_input(
          fill_template("boundary corner ({}, {}) has no adjacent patch cell — invariant broken",
                        {std::to_string(st.r), std::to_string(st.c)}));
    }
    walks.push_back(walker.walk(st, r0, c0, kk));
  }
  // A zero mask means no walk has entered the cell; it then starts a walk of its own at its
  // top-left corner.
  for (std::size_t k : list)
    for (std::uint32_t i : g.list[k].cells)
      if (walker.used[i] == 0) {
        const int r = int(i / g.cols), c = int(i % g.cols);
        walks.push_back(walker.walk({r, c}, r, c, std::int32_t(k)));
      }
  return walks;
}

// Stitches of the grid in grid tenths (y down). `imageMode` follows the picture variant: a trim
// opens the pattern and every colour change is followed by a further trim.
EnginePattern cross_stitch_pattern(const std::vector<std::uint32_t>& cells, int cols, int rows,
                                   std::size_t slots, double s, bool imageMode) {
  const GridComponents g = grid_components(cells, cols, rows);
  std::vector<std::vector<std::size_t>> bySlot(slots);
  // Cell values index bySlot directly, so every painted cell must hold a value below slots.
  // check_grid enforces this for grids, and the picture path numbers its colours that way.
  for (std::size_t k = 0; k < g.list.size(); ++k) bySlot[g.list[k].slot].push_back(k);

  Walker walker{cells, g.comp, cols, rows, std::vector<std::uint8_t>(cells.size(), 0)};
  // Even positions are cell corners at multiples of s; odd ones are centres, offset by half a cell
  // rounded down to a whole tenth. With s = 25, position 2 gives 25 and position 3 gives 25 + 12 =
  // 37.
  auto coord = [&](int v) { return (v % 2 == 0) ? (v / 2) * s : (v / 2) * s + std::floor(s / 2); };

  EnginePattern pat;
  Corner pos{0, 0};
  bool anySlot = false;
  if (imageMode) pat.add(0, 0, StitchCommand::trim());
  double curX = 0, curY = 0;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const auto& list = bySlot[slot];
    if (list.empty()) continue;
    const Route route = route_components(list, g, pos);
    // The walk of the last routed component finishes on its entry corner, so the next slot's route
    // is measured from there.
    if (!route.empty()) pos = g.list[route.back().first].corners[route.back().second];
    const std::vector<Walk> walks = slot_walks(route, list, g, walker);

    // In grid mode the first slot needs a colour change too, because grid_pattern_to_blocks takes
    // a block's slot and colour from it. In image mode the first slot starts without one.
    if (anySlot || !imageMode) {
      if (anySlot) pat.add(curX, curY, StitchCommand::trim());
      pat.add(curX, curY, StitchCommand::color_change(static_cast<std::uint16_t>(slot)));
      if (imageMode) pat.add(curX, curY, StitchCommand::trim());
    }
    for (std::size_t w = 0; w < walks.size(); ++w) {
      const auto& lat = walks[w];
      if (w > 0) pat.add(curX, curY, StitchCommand::trim());
      const double x0 = coord(lat[0][0]), y0 = coord(lat[0][1]);
      // The jump reaches the start of the walk without sewing; the stitch on the same spot gives
      // the first leg its starting needle point.
      pat.add(x0, y0, StitchCommand::jump());
      pat.add(x0, y0, StitchCommand::stitch());
      for (std::size_t i = 1; i < lat.size(); ++i) {
        const bool lastPt = i + 1 == lat.size();
        if (!lastPt) {
          const int dx0 = lat[i][0] - lat[i - 1][0], dy0 = lat[i][1] - lat[i - 1][1];
          const int dx1 = lat[i + 1][0] - lat[i][0], dy1 = lat[i + 1][1] - lat[i][1];
          // A point the walk passes straight through gets no needle point, so a diagonal across a
          // cell is one stitch, not two. The nine lattice points of a single cell shrink to (0,0)
          // (2,2) (1,1) (2,0) (0,2) (1,1) (0,0).
          if (dx0 == dx1 && dy0 == dy1) continue;
        }
        pat.add(coord(lat[i][0]), coord(lat[i][1]), StitchCommand::stitch());
      }
      // The last point of a walk is never skipped, so this is where the walk ended; the next trim
      // or colour change is placed there.
      curX = pat.stitches.back().x;
      curY = pat.stitches.back().y;
    }
    anySlot = true;
  }
  return pat;
}

// The buffer holds exactly seven characters and the terminator: 255, 0, 16 gives #ff0010.
std::string hex(const std::uint8_t* p) {
  char b[8];
  std::snprintf(b, sizeof b, "#%02x%02x%02x", p[0], p[1], p[2]);
  return b;
}

}  // namespace

// Throws at the first rule that is broken. The order matters: cols is known to be non-zero before
// the message about a bad cell divides by it.
void check_grid(const char* name, const GridInput& g) {
  const std::string n = name;
  if (g.cols == 0 || g.rows == 0) invalid("{}: grid must have a non-zero width and height", {n});
  // Multiplied in 64 bits, because 70000 by 70000 is 4.9 billion and would wrap in 32. Cells are
  // later indexed with 32-bit numbers, hence the limit.
  const std::uint64_t count = std::uint64_t(g.cols) * g.rows;
  if (count > std::numeric_limits<std::uint32_t>::max())
    invalid("{}: grid dimensions overflow", {n});
  if (g.cells.size() != count)
    invalid("{}: expected {} cells for {}x{}, got {}",
            {n, std::to_string(count), std::to_string(g.cols), std::to_string(g.rows),
             std::to_string(g.cells.size())});
  if (g.paletteRgb.size() % 3 != 0)
    invalid("{}: palette must be 3 bytes per slot, got {}",
            {n, std::to_string(g.paletteRgb.size())});
  const std::size_t slots = g.paletteRgb.size() / 3;
  if (slots > kMaxGridPaletteSlots)
    invalid("{}: palette has {} entries, more than the {} a 16-bit thread index can address",
            {n, std::to_string(slots), std::to_string(kMaxGridPaletteSlots)});
  if (slots == 0) invalid("{}: palette is empty", {n});
  bool painted = false;
  for (std::size_t i = 0; i < g.cells.size(); ++i) {
    const std::uint32_t v = g.cells[i];
    if (v == EMPTY_CELL) continue;
    painted = true;
    // An index past the palette would later reach outside the per-slot lists and the thread table.
    if (v >= slots)
      invalid("{}: cell ({}, {}) holds palette index {}, but the palette has {} entries",
              {n, std::to_string(i / g.cols), std::to_string(i % g.cols), std::to_string(v),
               std::to_string(slots)});
  }
  if (!painted) invalid("{}: grid has no painted cells (every cell is EMPTY_CELL)", {n});
  std::size_t count_painted = 0;
  for (std::uint32_t v : g.cells) count_painted += v != EMPTY_CELL;
  if (count_painted > kMaxPaintedCells)
    invalid("{}: {} painted cells exceed the limit of {}",
            {n, std::to_string(count_painted), std::to_string(kMaxPaintedCells)});
}

// Splits the pattern into blocks at its colour changes. Each vertex is three numbers, x and y in
// millimetres and a type: 0 jump, 1 stitch, 2 trim. The pattern's threads must be filled in before
// the call, since block colours are looked up there.
std::vector<GridBlock> grid_pattern_to_blocks(const EnginePattern& pat, double heightTenths) {
  std::vector<GridBlock> out;
  GridBlock cur;
  auto close = [&]() {
    // A block without stitches is dropped, even if it holds jumps or trims. For the others the box
    // covers every vertex, not just the stitches.
    if (cur.block.stitch_count > 0) {
      const auto& v = cur.block.vertices;
      std::array<double, 4> bb{INFINITY, INFINITY, -INFINITY, -INFINITY};
      for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
        bb[0] = std::min(bb[0], v[i]);
        bb[1] = std::min(bb[1], v[i + 1]);
        bb[2] = std::max(bb[2], v[i]);
        bb[3] = std::max(bb[3], v[i + 1]);
      }
      cur.block.bbox = bb;
      out.push_back(std::move(cur));
    }
    // Reset in both cases, so that neither a moved-from block nor leftover vertices carry over
    // into the next colour.
    cur = GridBlock{};
  };
  for (const PatternStitch& st : pat.stitches) {
    double type;
    switch (st.command.kind) {
      case CommandKind::Stitch:
        type = 1;
        break;
      case CommandKind::Jump:
        type = 0;
        break;
      case CommandKind::Trim:
        type = 2;
        break;
      case CommandKind::ColorChange: {
        close();
        // Set after close(), which has just replaced cur with an empty block. The continue below
        // means a colour change adds no vertex itself.
        cur.slot = st.command.thread_index();
        const auto& t = pat.threads[cur.slot].color;
        const std::uint8_t rgb[3] = {t.r, t.g, t.b};
        cur.block.color = hex(rgb);
        continue;
      }
      default:
        continue;
    }
    // Pattern rows grow downwards, so y is mirrored within the height. With two rows of 25 tenths
    // the height is 50: the top edge at 0 becomes 5 mm and the bottom edge 0 mm.
    cur.block.vertices.insert(cur.block.vertices.end(),
                              {tenths_to_mm(st.x), tenths_to_mm(heightTenths - st.y), type});
    if (type == 1) ++cur.block.stitch_count;
  }
  // No colour change follows the last block, so it has to be closed here.
  close();
  return out;
}

std::vector<GridBlock> cross_stitch_from_grid(const GridInput& grid, double cellSizeMm) {
  check_grid("cross_stitch_from_grid", grid);
  const double s = mm_to_tenths(cellSizeMm);
  if (!std::isfinite(s) || s <= 0)
    invalid("cross_stitch_from_grid: stitch_size must be a finite number > 0, got {}",
            {format_number(s)});
  std::vector<std::uint32_t> cells(grid.cells.begin(), grid.cells.end());
  EnginePattern pat = cross_stitch_pattern(cells, int(grid.cols), int(grid.rows),
                                           grid.paletteRgb.size() / 3, s, false);
  // One thread per palette entry, including entries no cell uses, so that thread index and slot
  // number stay equal.
  for (std::size_t i = 0; i + 2 < grid.paletteRgb.size(); i += 3)
    pat.threads.emplace_back(
        Rgb{grid.paletteRgb[i], grid.paletteRgb[i + 1], grid.paletteRgb[i + 2]});
  return grid_pattern_to_blocks(pat, grid.rows * s);
}

std::vector<PatternBlock> cross_stitch_from_image(std::span<const std::uint8_t> bytes,
                                                  double cellSizeMm) {
  const double s = mm_to_tenths(cellSizeMm);
  // Written as a negation so that NaN is rejected here as well.
  if (!(s > 0)) throw EngineError::invalid_input("cross_stitch: stitch_size must be > 0");
  // An unbounded cell would put every needle point at infinity.
  if (!std::isfinite(s))
    invalid("cross_stitch: stitch_size must be finite, got {}", {format_number(cellSizeMm)});
  const Picture pic = decode_picture(bytes);
  // Counted before any per-pixel bookkeeping so that a huge picture fails cheaply.
  std::size_t visible = 0;
  // Alpha is the fourth byte of each pixel; values from 128 up count as visible, the same
  // threshold as in the loop that fills the cells.
  for (std::size_t i = 3; i < pic.rgba.size(); i += 4) visible += pic.rgba[i] >= 128;
  if (visible > kMaxPaintedCells)
    invalid("cross_stitch: {} visible pixels exceed the limit of {}; scale the picture down first",
            {std::to_string(visible), std::to_string(kMaxPaintedCells)});
  std::vector<std::uint32_t> cells(std::size_t(pic.width) * pic.height, EMPTY_CELL);
  std::map<std::uint32_t, std::uint32_t> slotOf;
  std::vector<Rgb> colours;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint8_t* p = &pic.rgba[i * 4];
    if (p[3] < 128) continue;
    const std::uint32_t key = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    // Slots are numbered in the order colours first appear, row by row. For a known colour emplace
    // changes nothing and returns the existing entry, so it->second is the right slot either way.
    // Alpha is not part of the key.
    auto [it, fresh] = slotOf.emplace(key, std::uint32_t(colours.size()));
    if (fresh) colours.push_back({p[0], p[1], p[2]});
    cells[i] = it->second;
  }
  // Past this check at least one cell is painted, so the box computed below has points to work
  // with.
  if (colours.empty())
    throw EngineError::invalid_input(
        "cross_stitch: no visible pixels (alpha below threshold or image empty)");
  // Colour changes address threads with 16 bits; more colours would wrap to wrong threads.
  if (colours.size() > kMaxGridPaletteSlots)
    invalid(
        "cross_stitch: the picture has {} colours, more than the {} a 16-bit thread index can "
        "address; reduce its colours first",
        {std::to_string(colours.size()), std::to_string(kMaxGridPaletteSlots)});
  EnginePattern pat =
      cross_stitch_pattern(cells, int(pic.width), int(pic.height), colours.size(), s, true);
  for (Rgb c : colours) pat.threads.emplace_back(c);
  // Grid rows grow downwards; the pattern grows upwards, so the top row gets the largest y.
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (PatternStitch& st : pat.stitches) {
    st.y = -st.y;
    // Other commands do not widen the box, but their y is already mirrored and the second loop
    // shifts them too, so all positions stay in one frame.
    if (!st.command.is_move()) continue;
    lx = std::min(lx, st.x);
    hx = std::max(hx, st.x);
    ly = std::min(ly, st.y);
    hy = std::max(hy, st.y);
  }
  // The centre is known only after the full pass, hence the second loop, which puts the middle of
  // the design at the origin.
  const double cx = (lx + hx) / 2, cy = (ly + hy) / 2;
  for (PatternStitch& st : pat.stitches) {
    st.x -= cx;
    st.y -= cy;
  }
  return pattern_to_blocks(pat);
}

}  // namespace fennorbeck::stitch
