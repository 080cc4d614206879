// Satin grid: every painted cell becomes a small satin block; cells are sewn patch by patch in
// a depth-first order that keeps the needle moving to touching cells, with travel through cell
// centres (or a trim and a jump) where it cannot.
#include "fennorbeck/stitch/generators/satin_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <queue>
#include <string>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/units.hpp"

namespace fennorbeck::stitch {

namespace {

using core::Polyline;

[[noreturn]] void invalid(std::string_view tpl, std::initializer_list<std::string> args) {
  throw EngineError::invalid_input(fill_template(tpl, args));
}

// Each entry is a row step, then a column step. The four orthogonal steps must stay in front:
// path() and sew_patch() test k < 4 to tell a straight step from a diagonal one.
constexpr int kSteps[8][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
constexpr double kMaxTravelStitch = 40.0;  // 4 mm

struct P {
  double x = 0, y = 0;
};
double dist(P a, P b) { return std::hypot(a.x - b.x, a.y - b.y); }

class SatinGridSewer {
 public:
  // Step costs are whole thousandths of a length unit, so path sums compare exactly, with no
  // rounding drift. A cell of 20 gives 20000 for a straight step and 28284 for a diagonal one.
  SatinGridSewer(const GridInput& g, double s, double bleed, double spacing, double maxTravel,
                 std::vector<std::uint8_t> vertical)
      : g_(g),
        cols_(int(g.cols)),
        rows_(int(g.rows)),
        s_(s),
        bleed_(bleed),
        maxTravel_(maxTravel),
        vertical_(std::move(vertical)),
        straight_(std::llround(s * 1000)),
        diagonal_(std::llround(s * std::sqrt(2.0) * 1000)) {
    // Points on the same side of a block lie two steps apart, so 2 * s / spacing steps put them
    // one spacing apart. With s = 20 and spacing = 4 that is 10 steps and 11 needle points. The
    // floor of 2 still gives a very coarse spacing one full zigzag.
    n_ = std::max(2L, std::lround(2 * s / spacing));
  }

  // Call it once per object: it moves the finished pattern out and leaves the needle state and the
  // pattern member used up.
  EnginePattern sew();

 private:
  // The slot's patches (8-connected cells), in row-major order of their first cell.
  std::vector<std::vector<int>> slot_patches(const std::vector<int>& cells, std::size_t slot,
                                             std::vector<int>& patchOf) const;
  // The patch cell farthest from `from` in steps within the slot (lowest index on a tie).
  int farthest(int from, const std::vector<int>& patch, std::size_t slot,
               std::vector<int>& dist) const;
  // Sews a patch depth-first from `start`, reached from `lastCell`; returns the last cell sewn.
  int sew_patch(int start, int lastCell, std::size_t slot, std::vector<bool>& visited);

  // There is no bounds check here, so callers test inside() first; a negative column would
  // otherwise read a cell of the row before.
  std::uint32_t at(int r, int c) const { return g_.cells[std::size_t(r) * cols_ + c]; }
  bool inside(int r, int c) const { return r >= 0 && c >= 0 && r < rows_ && c < cols_; }
  P centre(int cell) const { return {(cell % cols_) * s_ + s_ / 2, (cell / cols_) * s_ + s_ / 2}; }
  // Cheapest 8-neighbour path over painted cells; empty when none.
  std::vector<int> path(int from, int to, long long* cost) const;
  // Cost of the cheapest path between cells at most two steps apart (a local search), else of
  // the full search; -1 when there is none.
  long long near_cost(int from, int to) const;
  Polyline block(int cell, int corner, long n) const;
  // The first needle point of a block, which does not depend on its stitch count.
  P block_start(int cell, int corner) const;
  // Splits the straight move into equal stitches no longer than kMaxTravelStitch: a move of 100
  // becomes ceil(2.5) = 3 stitches of 33.3. The last one, k == pieces, lands on the target. A move
  // of practically zero length adds nothing.
  void stitch_to(P p) {
    const double l = dist(cur_, p);
    if (l < 1e-9) return;
    const double pieces = std::max(1.0, std::ceil(l / kMaxTravelStitch));
    for (double k = 1; k <= pieces; ++k)
      pat_.add(cur_.x + (p.x - cur_.x) * k / pieces, cur_.y + (p.y - cur_.y) * k / pieces,
               StitchCommand::stitch());
    // Updated only after the loop, because every piece is interpolated from the old position.
    cur_ = p;
  }
  // The trim belongs to the old position, so it is left out while there is none yet. The stitch at
  // the landing point puts the needle down there before sewing goes on. Setting started_ is left
  // to travel().
  void jump_to(P p) {
    if (started_) pat_.add(cur_.x, cur_.y, StitchCommand::trim());
    pat_.add(p.x, p.y, StitchCommand::jump());
    pat_.add(p.x, p.y, StitchCommand::stitch());
    cur_ = p;
  }
  // Moves the needle to `target` through the centres of `cells`; a trim and a jump when there
  // is no path or the travel is longer than the limit.
  void travel(const std::vector<int>& cells, P target, bool found);
  void sew_cell(int cell, int prev, bool byTravel);

  // Held by reference, so the grid must outlive the sewer.
  const GridInput& g_;
  int cols_, rows_;
  double s_, bleed_, maxTravel_;
  std::vector<std::uint8_t> vertical_;
  long long straight_, diagonal_;
  long n_ = 2;
  EnginePattern pat_;
  // Search buffers, reset through the list of touched cells after each search.
  mutable std::vector<long long> best_;
  mutable std::vector<int> parent_;
  mutable std::vector<int> touched_;
  // Last needle position. Everything that adds stitches or jumps has to keep it current, since
  // travel lengths, corner choice and the choice of the next patch are measured from it.
  P cur_{0, 0};
  bool started_ = false;  // a needle position exists
};

// A* search over painted cells of any slot, so a route may cross other colours. The result holds
// both end cells, or just the one cell when from equals to. When there is no route, *cost is left
// untouched.
std::vector<int> SatinGridSewer::path(int from, int to, long long* cost) const {
  const std::size_t N = std::size_t(cols_) * rows_;
  constexpr long long kUnset = std::numeric_limits<long long>::max();
  // The buffers are filled in full only on the first search. Later searches rely on the reset at
  // the end of this method having put every touched cell back to unset.
  if (best_.size() != N) {
    best_.assign(N, kUnset);
    parent_.assign(N, -1);
  }
  // Cost of the way if no cell were empty: diagonal steps as far as possible, then straight ones.
  // For 3 rows and 1 column at s = 20 it is 28284 + 2 * 20000 = 68284. It never exceeds the real
  // cost, which is why the search may stop as soon as the target is popped.
  auto h = [&](int a) {
    const long long dr = std::abs(a / cols_ - to / cols_), dc = std::abs(a % cols_ - to % cols_);
    const long long m = std::min(dr, dc);
    return m * diagonal_ + (std::max(dr, dc) - m) * straight_;
  };
  using Item = std::pair<long long, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  best_[from] = 0;
  parent_[from] = -1;
  touched_.push_back(from);
  open.push({h(from), from});
  while (!open.empty()) {
    auto [f, a] = open.top();
    open.pop();
    if (a == to) break;
    // A cell is pushed again whenever a cheaper way to it turns up, and the older entry stays in
    // the queue. f - h(a) is the cost at the time of the push, so a value above best_[a] marks an
    // outdated entry.
    if (f - h(a) > best_[a]) continue;
    const int r = a / cols_, c = a % cols_;
    for (int k = 0; k < 8; ++k) {
      const int rr = r + kSteps[k][0], cc = c + kSteps[k][1];
      if (!inside(rr, cc) || at(rr, cc) == EMPTY_CELL) continue;
      const int b = rr * cols_ + cc;
      const long long nb = best_[a] + (k < 4 ? straight_ : diagonal_);
      if (nb < best_[b]) {
        // Recorded only on the first visit, so each cell is listed once for the reset.
        if (best_[b] == kUnset) touched_.push_back(b);
        best_[b] = nb;
        parent_[b] = a;
        open.push({nb + h(b), b});
      }
    }
  }
  std::vector<int> out;
  if (best_[to] != kUnset) {
    if (cost) *cost = best_[to];
    for (int v = to; v != -1; v = parent_[v]) out.push_back(v);
    std::reverse(out.begin(), out.end());
  }
  // Resets only what this search reached, which keeps short searches cheap on a large grid. A cell
  // left out would carry its old cost into the next search and block valid routes there.
  for (int t : touched_) {
    best_[t] = kUnset;
    parent_[t] = -1;
  }
  touched_.clear();
  return out;
}

// Result is in the same thousandths as path(). The shortcuts matter because sew_cell() asks for
// several costs per cell, nearly all between close neighbours.
long long SatinGridSewer::near_cost(int from, int to) const {
  if (from == to) return 0;
  const int fr = from / cols_, fc = from % cols_, tr = to / cols_, tc = to % cols_;
  const int dr = std::abs(fr - tr), dc = std::abs(fc - tc);
  // Equal cells are handled above, so dr + dc is 1 for a side neighbour and 2 for a diagonal one.
  if (dr <= 1 && dc <= 1) return dr + dc == 2 ? diagonal_ : straight_;
  if (dr <= 2 && dc <= 2) {
    long long best = -1;
    for (auto& st : kSteps) {
      const int mr = fr + st[0], mc = fc + st[1];
      if (!inside(mr, mc) || at(mr, mc) == EMPTY_CELL) continue;
      // The middle cell must touch the target as well. For a target 2 rows and 1 column away, one
      // straight and one diagonal step give 20000 + 28284 = 48284 at s = 20. If no painted cell
      // fits in the middle, the full search looks for a detour.
      if (std::abs(mr - tr) > 1 || std::abs(mc - tc) > 1) continue;
      const long long c1 = (st[0] != 0 && st[1] != 0) ? diagonal_ : straight_;
      const long long c2 = (mr != tr && mc != tc) ? diagonal_ : straight_;
      if (best < 0 || c1 + c2 < best) best = c1 + c2;
    }
    // Two steps are the cheapest any path between these cells can be.
    if (best >= 0) return best;
  }
  long long cost = 0;
  return path(from, to, &cost).empty() ? -1 : cost;
}

// Corners 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
Polyline SatinGridSewer::block(int cell, int corner, long n) const {
  const double x0 = (cell % cols_) * s_, x1 = x0 + s_;
  const double y0 = (cell / cols_) * s_, y1 = y0 + s_;
  // y grows downwards with the row, so the top edge is the smaller y.
  const bool left = corner == 0 || corner == 3, top = corner == 0 || corner == 1;
  Polyline out;
  // Gives n + 1 points: even ones on the starting side, odd ones on the opposite side, while t
  // carries them from the starting edge to the far edge. An even n therefore ends on the side it
  // began on, an odd n on the other. n must be at least 1, as t divides by it.
  for (long k = 0; k <= n; ++k) {
    const double t = double(k) / double(n);
    const bool even = k % 2 == 0;
    // The throws run along x here, and bleed lengthens only their ends, not the edges the rows
    // advance between. With s = 20, bleed = 2.5, n = 10, cell 0 and corner 0 the points are (-2.5,
    // 0), (22.5, 2), (-2.5, 4) and so on to (-2.5, 20).
    if (!vertical_[cell]) {
      const double xs = left ? x0 - bleed_ : x1 + bleed_, xo = left ? x1 + bleed_ : x0 - bleed_;
      const double ys = top ? y0 : y1, ye = top ? y1 : y0;
      out.push_back({even ? xs : xo, ys + t * (ye - ys)});
    } else {
      const double ys = top ? y0 - bleed_ : y1 + bleed_, yo = top ? y1 + bleed_ : y0 - bleed_;
      const double xs = left ? x0 : x1, xe = left ? x1 : x0;
      out.push_back({xs + t * (xe - xs), even ? ys : yo});
    }
  }
  return out;
}

P SatinGridSewer::block_start(int cell, int corner) const {
  // One step is enough, since point 0 has t = 0 whatever the count.
  const auto p = block(cell, corner, 1)[0];
  return {p.x, p.y};
}

void SatinGridSewer::travel(const std::vector<int>& cells, P target, bool found) {
  // The very first move has nothing to travel from, so it jumps whatever the route or the limit.
  // started_ is set after jump_to(), which would otherwise write a trim at the initial (0, 0).
  if (!started_) {
    jump_to(target);
    started_ = true;
    return;
  }
  // The whole length, from the needle through the centres to the target, is summed before anything
  // is sewn. A travel is thus either stitched completely or replaced by a jump, never broken off
  // halfway.
  std::vector<P> pts;
  for (int c : cells) pts.push_back(centre(c));
  pts.push_back(target);
  double len = 0;
  P at = cur_;
  for (P p : pts) {
    len += dist(at, p);
    at = p;
  }
  if (!found || len > maxTravel_) {
    jump_to(target);
    return;
  }
  for (P p : pts) stitch_to(p);
}

// Scores the four corners as starting points, then sews the block from the cheapest; on a tie the
// lowest corner number wins. prev is -1 for the first cell of a patch, and byTravel says the
// needle was just brought to this cell by travel(). In both cases no path cost from prev is added.
void SatinGridSewer::sew_cell(int cell, int prev, bool byTravel) {
  const int r = cell / cols_, c = cell % cols_;
  // Corners as grid nodes (row, column), numbered as in block(). Node (R, C) is shared by the
  // cells of rows R - 1 and R and columns C - 1 and C.
  const int cornerCell[4][2] = {{r, c}, {r, c + 1}, {r + 1, c + 1}, {r + 1, c}};
  const double sqrt2 = std::sqrt(2.0);
  double bestCost = std::numeric_limits<double>::infinity();
  int bestCorner = 0;
  long bestN = n_;
  for (int q = 0; q < 4; ++q) {
    const P first = block_start(cell, q);
    for (long n : {n_, n_ + 1}) {
      double cost;
      if (started_ && dist(first, cur_) < 1e-9) {
        cost = 0;
      } else {
        cost = sqrt2 * s_;
        if (prev >= 0 && !byTravel) {
          const int pr = prev / cols_, pc = prev % cols_;
          const int R = cornerCell[q][0], C = cornerCell[q][1];
          // True when the node is also a corner of the previous cell, in which case the needle
          // needs no way around and only the base cost counts.
          const bool ofPrev = (R == pr || R == pr + 1) && (C == pc || C == pc + 1);
          if (!ofPrev) {
            long long bestPath = std::numeric_limits<long long>::max();
            // Otherwise the way goes from prev to the nearest cell around the node that has this
            // cell's slot, plus half a cell diagonal from its centre to the node. With s = 20,
            // prev at (0, 0) and this cell at (0, 1), corner 0 is shared and costs 28.28, while
            // corner 1 costs 28.28 + 20 + 14.14 = 62.43.
            for (auto [rr, cc] : {std::pair{R - 1, C - 1}, {R - 1, C}, {R, C - 1}, {R, C}}) {
              if (!inside(rr, cc) || at(rr, cc) != at(r, c)) continue;
              const long long pc2 = near_cost(prev, rr * cols_ + cc);
              if (pc2 >= 0) bestPath = std::min(bestPath, pc2);
            }
            cost = bestPath == std::numeric_limits<long long>::max()
                       ? std::numeric_limits<double>::infinity()
                       : cost + double(bestPath) / 1000.0 + 0.7071067811865476 * s_;
          }
        }
      }
      if (cost < bestCost) {
        bestCost = cost;
        bestCorner = q;
        bestN = n;
      }
    }
  }
  const Polyline b = block(cell, bestCorner, bestN);
  const P start{b[0].x, b[0].y};
  if (!started_) {
    travel({}, start, true);
  } else if (dist(start, cur_) > 1e-9) {
    stitch_to(start);
  }
  // Starts at 1 because the needle already stands on point 0. The throws are added directly rather
  // than through stitch_to(), which would split those longer than kMaxTravelStitch.
  for (std::size_t k = 1; k < b.size(); ++k) {
    pat_.add(b[k].x, b[k].y, StitchCommand::stitch());
    cur_ = {b[k].x, b[k].y};
  }
}

// Expects cells in ascending order; that is what puts the patches in order of their first cell.
// patchOf can be shared between slots because a cell belongs to one slot only.
std::vector<std::vector<int>> SatinGridSewer::slot_patches(const std::vector<int>& cells,
                                                           std::size_t slot,
                                                           std::vector<int>& patchOf) const {
  std::vector<std::vector<int>> patches;
  for (int first : cells) {
    if (patchOf[first] >= 0) continue;
    // The vector is both the search queue and the finished patch. It is walked by index because
    // push_back may move its storage. Cells are marked when queued, so none enters twice.
    std::vector<int> q{first};
    patchOf[first] = int(patches.size());
    for (std::size_t h = 0; h < q.size(); ++h)
      for (auto& st : kSteps) {
        const int rr = q[h] / cols_ + st[0], cc = q[h] % cols_ + st[1];
        if (!inside(rr, cc) || at(rr, cc) != slot) continue;
        const int b = rr * cols_ + cc;
        if (patchOf[b] < 0) {
          patchOf[b] = int(patches.size());
          q.push_back(b);
        }
      }
    patches.push_back(std::move(q));
  }
  return patches;
}

// Breadth-first count in which a diagonal step counts as one, like a straight one. Only the
// distances of this patch are reset, so one buffer serves all patches. from must belong to the
// patch.
int SatinGridSewer::farthest(int from, const std::vector<int>& patch, std::size_t slot,
                             std::vector<int>& dist) const {
  for (int c : patch) dist[c] = -1;
  std::vector<int> q{from};
  dist[from] = 0;
  for (std::size_t h = 0; h < q.size(); ++h)
    for (auto& st : kSteps) {
      const int rr = q[h] / cols_ + st[0], cc = q[h] % cols_ + st[1];
      if (!inside(rr, cc) || at(rr, cc) != slot) continue;
      const int b = rr * cols_ + cc;
      if (dist[b] < 0) {
        dist[b] = dist[q[h]] + 1;
        q.push_back(b);
      }
    }
  int best = from;
  for (int c : patch)
    if (dist[c] > dist[best] || (dist[c] == dist[best] && c < best)) best = c;
  return best;
}

// Uses an explicit stack instead of recursion, so a large patch cannot exhaust the call stack.
// Cells are marked in visited as they are chosen, and each is sewn once.
int SatinGridSewer::sew_patch(int start, int lastCell, std::size_t slot,
                              std::vector<bool>& visited) {
  // Travel into the patch from the last cell sewn; patches parted by empty cells have no path
  // and are joined by a trim and a jump.
  bool byTravel = false;
  if (started_ && lastCell >= 0) {
    auto route = path(lastCell, start, nullptr);
    const bool found = !route.empty();
    // Ends on the centre of the start cell; sew_cell() then stitches from there to the chosen
    // corner.
    travel(route, centre(start), found);
    byTravel = true;
  }
  // Depth-first cell order: orthogonal steps first, then the smallest turn.
  struct Frame {
    int cell;
    int dr, dc;  // direction of arrival
  };
  std::vector<Frame> stack{{start, 0, 0}};
  visited[start] = true;
  sew_cell(start, -1, byTravel);
  int prev = start;
  while (!stack.empty()) {
    const Frame f = stack.back();
    const int r = f.cell / cols_, c = f.cell % cols_;
    struct Cand {
      int orth, turn, r, c;
    };
    std::optional<Cand> best;
    for (int k = 0; k < 8; ++k) {
      const int rr = r + kSteps[k][0], cc = c + kSteps[k][1];
      if (!inside(rr, cc) || at(rr, cc) != slot || visited[rr * cols_ + cc]) continue;
      int turn = 0;
      if (f.dr != 0 || f.dc != 0) {
        // Cosine of the angle between the arrival direction and this step. The turn is 0 straight
        // on, 293 for 45 degrees, 1000 for 90 and 2000 for a full reversal. Rounding to integers
        // makes equal angles tie exactly, so row and then column decide.
        const double cosT = (f.dr * kSteps[k][0] + f.dc * kSteps[k][1]) /
                            (std::hypot(f.dr, f.dc) * std::hypot(kSteps[k][0], kSteps[k][1]));
        turn = int(std::lround((1 - cosT) * 1000));
      }
      Cand cd{k < 4 ? 0 : 1, turn, rr, cc};
      auto key = [](const Cand& x) { return std::tuple(x.orth, x.turn, x.r, x.c); };
      if (!best || key(cd) < key(*best)) best = cd;
    }
    // A dead end only goes back on the stack; the needle stays where it is. The next cell may then
    // branch off a cell far from the last one sewn.
    if (!best) {
      stack.pop_back();
      continue;
    }
    const int next = best->r * cols_ + best->c;
    visited[next] = true;
    // Measured against prev, the last cell sewn, and not against the cell on the stack, because
    // the two differ after backtracking.
    const bool touching =
        std::abs(best->r - prev / cols_) <= 1 && std::abs(best->c - prev % cols_) <= 1;
    if (!touching) {
      auto route = path(prev, next, nullptr);
      travel(route, centre(next), !route.empty());
    }
    sew_cell(next, prev, !touching);
    prev = next;
    // The arrival direction comes from the cell it branched off, even if the needle travelled in
    // from elsewhere.
    stack.push_back({next, best->r - r, best->c - c});
  }
  return prev;
}

EnginePattern SatinGridSewer::sew() {
  const std::size_t N = std::size_t(cols_) * rows_;
  const std::size_t slots = g_.paletteRgb.size() / 3;
  // Every palette entry gets a thread, painted or not, so that a slot number is also its thread
  // index in the colour changes below.
  for (std::size_t i = 0; i + 2 < g_.paletteRgb.size(); i += 3)
    pat_.threads.emplace_back(Rgb{g_.paletteRgb[i], g_.paletteRgb[i + 1], g_.paletteRgb[i + 2]});
  std::vector<std::vector<int>> cellsOf(slots);
  // Painted values index cellsOf directly and must be below the slot count. Going through the
  // cells in index order gives the ascending lists slot_patches() expects.
  for (std::size_t i = 0; i < N; ++i)
    if (g_.cells[i] != EMPTY_CELL) cellsOf[g_.cells[i]].push_back(int(i));
  std::vector<int> patchOf(N, -1);
  std::vector<int> dist1(N, -1);
  std::vector<bool> visited(N, false);
  int lastCell = -1;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    if (cellsOf[slot].empty()) continue;
    // The thread is cut before the colour change. The first colour has nothing to cut, and its
    // change is placed at the initial (0, 0).
    if (started_) pat_.add(cur_.x, cur_.y, StitchCommand::trim());
    pat_.add(cur_.x, cur_.y, StitchCommand::color_change(std::uint16_t(slot)));
    const std::vector<std::vector<int>> patches = slot_patches(cellsOf[slot], slot, patchOf);
    std::vector<bool> done(patches.size(), false);
    for (std::size_t step = 0; step < patches.size(); ++step) {
      // The first patch, then the one nearest the needle.
      std::size_t pick = 0;
      if (step > 0) {
        // Distances are worked out anew at each step because sewing a patch moves the needle. The
        // nearest cell centre counts for a patch, and the lower patch number wins a tie.
        double bd = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < patches.size(); ++k) {
          if (done[k]) continue;
          double d = std::numeric_limits<double>::infinity();
          for (int c : patches[k]) d = std::min(d, dist(centre(c), cur_));
          if (d < bd) {
            bd = d;
            pick = k;
          }
        }
      }
      done[pick] = true;
      std::vector<int> sorted = patches[pick];
      std::sort(sorted.begin(), sorted.end());
      // Two sweeps find an end of the patch to start from, so the sewing tends to run along it
      // rather than out from the middle. In a row of cells 0 to 4 the first sweep goes from 0 to
      // 4, the second from 4 back to 0, and 0 is the start.
      const int a = farthest(sorted.front(), sorted, slot, dist1);
      lastCell = sew_patch(farthest(a, sorted, slot, dist1), lastCell, slot, visited);
    }
  }
  return std::move(pat_);
}

}  // namespace

// Checks the options first, then the grid, then the stitch total, and only then builds the
// direction flags and sews. Lengths are converted from millimetres to tenths on entry, so a 2 mm
// cell becomes 20.
std::vector<GridBlock> satin_grid(const GridInput& grid, const SatinGridOptions& o) {
  const double s = mm_to_tenths(o.cellSizeMm);
  if (!std::isfinite(s) || s < mm_to_tenths(kMinSatinGridCellMm))
    invalid(
        "satin_grid: cell_size must be a finite number of at least MIN_SATIN_GRID_CELL_SIZE "
        "({} = {} mm), got {}. Below that the satin stitches are too short to cover — they "
        "perforate the fabric and break thread.",
        {format_number(mm_to_tenths(kMinSatinGridCellMm)), format_number(kMinSatinGridCellMm),
         format_number(s)});
  const double spacing = mm_to_tenths(o.zigzagSpacingMm.value_or(0.4));
  if (!std::isfinite(spacing) || spacing <= 0)
    invalid("satin_grid: zigzag_spacing must be a finite number > 0, got {}",
            {format_number(spacing)});
  const double bleed = mm_to_tenths(o.bleedMm.value_or(0.25));
  if (!std::isfinite(bleed) || bleed < 0)
    invalid("satin_grid: bleed must be a finite number >= 0, got {}", {format_number(bleed)});
  const double maxTravel =
      o.maxTravelMm ? mm_to_tenths(*o.maxTravelMm) : std::numeric_limits<double>::infinity();
  // Written as a negation so that NaN is refused too, while infinity passes and means no limit.
  if (!(maxTravel >= 0))
    invalid("satin_grid: max_travel must be >= 0 (infinity for no cap), got {}",
            {format_number(maxTravel)});
  // A direction grid takes precedence: the name is then neither checked nor used.
  const std::string dir = o.direction.value_or("checkerboard");
  if (!o.directionGrid && dir != "checkerboard" && dir != "checkerboardInverted" &&
      dir != "bySlot" && dir != "horizontal" && dir != "vertical")
    invalid(
        "satin_grid: unknown direction {}; expected checkerboard, checkerboardInverted, "
        "bySlot, horizontal or vertical",
        {dir});
  if (o.directionGrid) {
    const auto& dg = *o.directionGrid;
    const std::size_t dc = dg.empty() ? 0 : dg[0].size();
    bool match = dg.size() == grid.rows;
    for (const auto& row : dg) match = match && row.size() == grid.cols;
    if (!match)
      invalid(
          "satin_grid: direction grid is {} rows x {} columns but the cell grid is {} x {} — "
          "they must match",
          {std::to_string(dg.size()), std::to_string(dc), std::to_string(grid.rows),
           std::to_string(grid.cols)});
  }
  check_grid("satin_grid", grid);
  // Every cell gets about 2 x cell / spacing needle points; keep the total bounded.
  const double perCell = std::max(2.0, std::round(2 * s / spacing)) + 2;
  std::size_t painted = 0;
  for (std::uint32_t v : grid.cells) painted += v != EMPTY_CELL;
  if (perCell * double(painted) > 5'000'000.0)
    invalid(
        "satin_grid: {} cells at {} stitches each exceed the limit of {} stitches; use a "
        "larger zigzag_spacing",
        {std::to_string(painted), format_number(perCell - 1), "5000000"});

  const std::size_t N = grid.cells.size();
  std::vector<std::uint8_t> vertical(N, 0);
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t r = i / grid.cols, c = i % grid.cols;
    if (o.directionGrid) {
      const double v = (*o.directionGrid)[r][c];
      // The fraction is dropped and the parity decides: 1 and 1.9 sew vertically, 0 and 2
      // horizontally. NaN and infinity count as horizontal.
      vertical[i] = std::isfinite(v) ? std::uint8_t(static_cast<long long>(v) & 1) : 0;
    } else if (dir == "vertical") {
      vertical[i] = 1;
    } else if (dir == "checkerboard") {
      // The top-left cell is horizontal and its side neighbours are vertical, so throws change
      // direction across every shared edge.
      vertical[i] = (r + c) & 1;
    } else if (dir == "checkerboardInverted") {
      vertical[i] = ((r + c) & 1) ? 0 : 1;
    } else if (dir == "bySlot") {
      vertical[i] = grid.cells[i] == EMPTY_CELL ? 0 : grid.cells[i] & 1;
    }
  }
  SatinGridSewer sewer(grid, s, bleed, spacing, maxTravel, std::move(vertical));
  return grid_pattern_to_blocks(sewer.sew(), grid.rows * s);
}

}  // namespace fennorbeck::stitch
