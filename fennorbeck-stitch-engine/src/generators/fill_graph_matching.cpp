// Minimum-weight perfect matching on a complete graph by Edmonds' blossom algorithm with dual
// variables, O(n^3). Costs are turned into integer weights so that the dual updates are exact:
// floating-point duals drift and can stall the search or settle on a wrong matching.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fennorbeck/stitch/generators/fill_graph.hpp"

namespace fennorbeck::stitch::tatami {

namespace {

// Maximum-weight matching over vertices 1..n; blossoms take the ids n+1..2n and 0 means none.
class Blossom {
 public:
  // Tables are sized 2n+1 so that blossom ids can index them beside the vertices, with slot 0 for
  // none.
  explicit Blossom(int n)
      : n_(n),
        size_(2 * n + 1),
        edge_(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_)),
        lab_(size_, 0),
        mate_(size_, 0),
        slack_(size_, 0),
        base_of_(size_, 0),
        parent_(size_, 0),
        label_(size_, -1),
        visit_(size_, 0),
        flower_(size_),
        entry_(static_cast<std::size_t>(size_) * static_cast<std::size_t>(n + 1), 0),
        queue_() {
    for (int u = 1; u <= n_; ++u)
      for (int v = 1; v <= n_; ++v) at(u, v) = {u, v, 0};
  }

  void set_weight(int u, int v, std::int64_t w) {
    at(u, v).w = w;
    at(v, u).w = w;
  }

  // Partner of every vertex (0 for unmatched).
  std::vector<int> solve() {
    count_ = n_;
    std::int64_t w_max = 0;
    // Slot 0 is set too: base_of_[0] must be 0 so that looking up the base of an unmatched
    // vertex's mate gives 0.
    for (int u = 0; u <= n_; ++u) {
      base_of_[u] = u;
      flower_[u].clear();
    }
    for (int u = 1; u <= n_; ++u)
      for (int v = 1; v <= n_; ++v) {
        from(u, v) = u == v ? u : 0;
        w_max = std::max(w_max, at(u, v).w);
      }
    // Starting every dual at the largest weight makes each delta at least 2 * w_max - 2 * w, so
    // none starts negative.
    for (int u = 1; u <= n_; ++u) lab_[u] = w_max;
    while (grow()) {
    }
    std::vector<int> out(static_cast<std::size_t>(n_ + 1), 0);
    for (int u = 1; u <= n_; ++u)
      if (mate_[u]) out[static_cast<std::size_t>(u)] = at(u, mate_[u]).v;
    return out;
  }

 private:
  // The ends are original vertices even when the edge sits in a blossom's row, so at(b, x).u names
  // the vertex inside b that it leaves from. A weight of 0 means no edge.
  struct Edge {
    int u = 0, v = 0;
    std::int64_t w = 0;
  };

  Edge& at(int u, int v) {
    return edge_[static_cast<std::size_t>(u) * static_cast<std::size_t>(size_) +
                 static_cast<std::size_t>(v)];
  }
  // The vertex of blossom b through which original vertex x is reached.
  int& from(int b, int x) {
    return entry_[static_cast<std::size_t>(b) * static_cast<std::size_t>(n_ + 1) +
                  static_cast<std::size_t>(x)];
  }
  // Zero means tight. Duals are held doubled so that half steps stay whole: duals 10 and 10 with
  // weight 7 give 6. Blossom duals are left out because they count only for edges inside a
  // blossom.
  std::int64_t delta(const Edge& e) const { return lab_[e.u] + lab_[e.v] - e.w * 2; }

  void update_slack(int u, int x) {
    if (!slack_[x] || delta(at(u, x)) < delta(at(slack_[x], x))) slack_[x] = u;
  }
  // Finds again the outer vertex with the least delta into x, needed whenever x becomes a
  // top-level blossom or changes label.
  void set_slack(int x) {
    slack_[x] = 0;
    for (int u = 1; u <= n_; ++u)
      if (at(u, x).w > 0 && base_of_[u] != x && label_[base_of_[u]] == 0) update_slack(u, x);
  }
  // The queue holds original vertices only, so a blossom is queued as all the vertices nested in
  // it.
  void push(int x) {
    if (x <= n_) {
      queue_.push_back(x);
      return;
    }
    for (int y : flower_[x]) push(y);
  }
  void set_base(int x, int b) {
    base_of_[x] = b;
    if (x > n_)
      for (int y : flower_[x]) set_base(y, b);
  }
  // Position of xr in blossom b's cycle, turning the cycle so that the position is even.
  int even_position(int b, int xr) {
    auto& f = flower_[b];
    int pr = static_cast<int>(std::find(f.begin(), f.end(), xr) - f.begin());
    if (pr % 2 == 1) {
      // The cycle has odd length, so turning it round its first entry changes the parity of every
      // other position. In a cycle of 5, position 3 becomes 5 - 3 = 2.
      std::reverse(f.begin() + 1, f.end());
      return static_cast<int>(f.size()) - pr;
    }
    return pr;
  }
  // Matches u towards v on u's side only, so callers make a second call for v. In a blossom, the
  // child xr holding the edge's end takes the outside mate, and the children before it are paired
  // anew as 0-1, 2-3 and so on.
  void set_mate(int u, int v) {
    mate_[u] = at(u, v).v;
    if (u <= n_) return;
    Edge e = at(u, v);
    int xr = from(u, e.u);
    int pr = even_position(u, xr);
    auto& f = flower_[u];
    for (int i = 0; i < pr; ++i)
      set_mate(f[static_cast<std::size_t>(i)], f[static_cast<std::size_t>(i ^ 1)]);
    set_mate(xr, v);
    // The child matched outwards must come first, because the first entry serves as the blossom's
    // base.
    std::rotate(f.begin(), f.begin() + pr, f.end());
  }
  // Flips matched and unmatched edges from u up to its tree root, which is recognised by having no
  // old mate. Called once from each end of the joining edge.
  void augment(int u, int v) {
    for (;;) {
      int xnv = base_of_[mate_[u]];
      set_mate(u, v);
      if (!xnv) return;
      set_mate(xnv, base_of_[parent_[xnv]]);
      u = base_of_[parent_[xnv]];
      v = xnv;
    }
  }
  // Climbs from both sides in turn, two tree levels a step, and returns the first base seen twice,
  // or 0 when the two lie in different trees. A new stamp value saves clearing visit_ for each
  // search.
  int common_base(int u, int v) {
    ++stamp_;
    for (; u || v; std::swap(u, v)) {
      if (!u) continue;
      if (visit_[u] == stamp_) return u;
      visit_[u] = stamp_;
      u = base_of_[mate_[u]];
      if (u) u = base_of_[parent_[u]];
    }
    return 0;
  }
  void add_blossom(int u, int lca, int v) {
    // Ids of expanded blossoms have base 0 and are used again before count_ grows.
    int b = n_ + 1;
    while (b <= count_ && base_of_[b]) ++b;
    if (b > count_) ++count_;
    lab_[b] = 0;
    label_[b] = 0;
    mate_[b] = mate_[lca];
    auto& f = flower_[b];
    f.clear();
    f.push_back(lca);
    for (int x = u, y; x != lca; x = base_of_[parent_[y]]) {
      f.push_back(x);
      f.push_back(y = base_of_[mate_[x]]);
      // Only the formerly inner members are queued; the others were outer and have been queued
      // already.
      push(y);
    }
    // After the reversal the list runs from lca down to u, across the joining edge to v and back
    // up, so neighbours in it are neighbours on the cycle.
    std::reverse(f.begin() + 1, f.end());
    for (int x = v, y; x != lca; x = base_of_[parent_[y]]) {
      f.push_back(x);
      f.push_back(y = base_of_[mate_[x]]);
      push(y);
    }
    set_base(b, b);
    for (int x = 1; x <= count_; ++x) {
      at(b, x).w = 0;
      at(x, b).w = 0;
    }
    for (int x = 1; x <= n_; ++x) from(b, x) = 0;
    for (int xs : f) {
      // For each x the blossom keeps the member edge with the least delta, so later searches can
      // treat it as one vertex.
      for (int x = 1; x <= count_; ++x)
        if (at(b, x).w == 0 || delta(at(xs, x)) < delta(at(b, x))) {
          at(b, x) = at(xs, x);
          at(x, b) = at(x, xs);
        }
      for (int x = 1; x <= n_; ++x)
        if (from(xs, x)) from(b, x) = xs;
    }
    set_slack(b);
  }
  // Takes apart an inner blossom whose dual has reached 0. The children on the even-length way
  // from the base to the entry child xr stay in the tree, and the rest are released from it.
  void expand_blossom(int b) {
    auto f = flower_[b];
    for (int xs : f) set_base(xs, xs);
    int xr = from(b, at(b, parent_[b]).u);
    int pr = even_position(b, xr);
    // Read again because even_position may have turned the stored cycle.
    f = flower_[b];
    // With pr = 2 the labels become 1, 0, 1 for children 0, 1 and 2. Children that turn outer are
    // queued, as their edges have not been searched from that side.
    for (int i = 0; i < pr; i += 2) {
      int xs = f[static_cast<std::size_t>(i)], xns = f[static_cast<std::size_t>(i + 1)];
      parent_[xs] = at(xns, xs).u;
      label_[xs] = 1;
      label_[xns] = 0;
      slack_[xs] = 0;
      set_slack(xns);
      push(xns);
    }
    label_[xr] = 1;
    parent_[xr] = parent_[b];
    for (std::size_t i = static_cast<std::size_t>(pr) + 1; i < f.size(); ++i) {
      label_[f[i]] = -1;
      set_slack(f[i]);
    }
    // Frees the id for add_blossom.
    base_of_[b] = 0;
  }
  // A tight edge found from the search forest; true when the matching grew.
  bool on_tight_edge(const Edge& e) {
    int u = base_of_[e.u], v = base_of_[e.v];
    // An unreached v is matched, because unmatched ones start as roots, so v joins as inner and
    // its mate as outer. An edge to an inner v changes nothing.
    if (label_[v] == -1) {
      parent_[v] = e.u;
      label_[v] = 1;
      int nu = base_of_[mate_[v]];
      slack_[v] = slack_[nu] = 0;
      label_[nu] = 0;
      push(nu);
    } else if (label_[v] == 0) {
      int lca = common_base(u, v);
      // No shared base means two different trees, so the path between their roots can be flipped
      // and adds one matched pair.
      if (!lca) {
        augment(u, v);
        augment(v, u);
        return true;
      }
      add_blossom(u, lca, v);
    }
    return false;
  }
  // One augmentation phase; false when no augmenting path remains.
  bool grow() {
    std::fill(label_.begin(), label_.end(), -1);
    std::fill(slack_.begin(), slack_.end(), 0);
    queue_.clear();
    for (int x = 1; x <= count_; ++x)
      if (base_of_[x] == x && !mate_[x]) {
        parent_[x] = 0;
        label_[x] = 0;
        push(x);
      }
    // With no unmatched vertex or blossom left, the matching is already perfect.
    if (queue_.empty()) return false;
    for (;;) {
      for (std::size_t qi = 0; qi < queue_.size(); ++qi) {
        int u = queue_[qi];
        if (label_[base_of_[u]] == 1) continue;
        for (int v = 1; v <= n_; ++v)
          if (at(u, v).w > 0 && base_of_[u] != base_of_[v]) {
            if (delta(at(u, v)) == 0) {
              if (on_tight_edge(at(u, v))) return true;
            } else {
              update_slack(u, base_of_[v]);
            }
          }
      }
      queue_.clear();
      // The step d is the largest that keeps every constraint: inner blossom duals stay at or
      // above 0 and no delta turns negative. An edge between two outer ends loses 2d, hence the
      // halving there.
      std::int64_t d = std::numeric_limits<std::int64_t>::max();
      for (int b = n_ + 1; b <= count_; ++b)
        if (base_of_[b] == b && label_[b] == 1) d = std::min(d, lab_[b] / 2);
      for (int x = 1; x <= count_; ++x)
        if (base_of_[x] == x && slack_[x]) {
          if (label_[x] == -1)
            d = std::min(d, delta(at(slack_[x], x)));
          else if (label_[x] == 0)
            d = std::min(d, delta(at(slack_[x], x)) / 2);
        }
      if (d == std::numeric_limits<std::int64_t>::max()) return false;  // nothing left to grow
      for (int u = 1; u <= n_; ++u) {
        if (label_[base_of_[u]] == 0) {
          // A vertex dual may not pass 0; reaching it means no larger total weight can be gained.
          if (lab_[u] <= d) return false;
          lab_[u] -= d;
        } else if (label_[base_of_[u]] == 1) {
          lab_[u] += d;
        }
      }
      for (int b = n_ + 1; b <= count_; ++b)
        if (base_of_[b] == b) {
          if (label_[b] == 0)
            lab_[b] += d * 2;
          else if (label_[b] == 1)
            lab_[b] -= d * 2;
        }
      // The dual step made at least one edge tight or one blossom dual zero, so the search goes on
      // without starting the forest again.
      for (int x = 1; x <= count_; ++x)
        if (base_of_[x] == x && slack_[x] && base_of_[slack_[x]] != x &&
            delta(at(slack_[x], x)) == 0)
          if (on_tight_edge(at(slack_[x], x))) return true;
      for (int b = n_ + 1; b <= count_; ++b)
        if (base_of_[b] == b && label_[b] == 1 && lab_[b] == 0) expand_blossom(b);
    }
  }

  int n_, size_, count_ = 0;
  std::vector<Edge> edge_;
  std::vector<std::int64_t> lab_;
  // Labels are -1 for unreached, 0 for outer and 1 for inner. base_of_[x] == x marks a top-level
  // vertex or blossom; slack_[x] is the outer vertex with the cheapest edge into x.
  std::vector<int> mate_, slack_, base_of_, parent_, label_, visit_;
  std::vector<std::vector<int>> flower_;
  std::vector<int> entry_;
  std::vector<int> queue_;
  int stamp_ = 0;
};

}  // namespace

// Returns each point's partner, or all -1 when n is odd, not positive or over the limit, or when
// the table is too small. Only entries with i < j are read, by absolute value.
std::vector<int> min_weight_perfect_matching(int n, const std::vector<double>& cost) {
  std::vector<int> partner(static_cast<std::size_t>(std::max(n, 0)), -1);
  if (n <= 0 || n % 2 != 0 || n > kMaxMatchingNodes ||
      cost.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
    return partner;
  auto c = [&](int i, int j) {
    return cost[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                static_cast<std::size_t>(j)];
  };
  double max_cost = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (std::isfinite(c(i, j))) max_cost = std::max(max_cost, std::abs(c(i, j)));
  // Costs scaled to integers up to 2^42: rounding moves a matching's total by at most n/2 units
  // of max_cost / 2^42. Every pair is worth more than all costs together can take away, so
  // the heaviest matching is perfect and, among perfect ones, the cheapest. A pair without a
  // finite cost counts as the dearest one.
  constexpr double kScale = 4398046511104.0;  // 2^42
  const double unit = max_cost > 0 ? max_cost / kScale : 1.0;
  const std::int64_t top = static_cast<std::int64_t>(kScale);
  // With n = 4 this is 5 * 2^42 + 1. Two pairs then weigh at least 8 * 2^42 + 2, more than the
  // heaviest single pair. Weights also stay above 0, which the solver reads as no edge.
  const std::int64_t bonus = top * (n + 1) + 1;
  Blossom solver(n);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const double v = c(i, j);
      // With a largest cost of 8, a cost of 2 becomes 2^40, a quarter of top.
      const std::int64_t q =
          std::isfinite(v) ? std::clamp<std::int64_t>(std::llround(std::abs(v) / unit), 0, top)
                           : top;
      // The solver counts vertices from 1, so indices shift by one here and back again below.
      solver.set_weight(i + 1, j + 1, bonus - q);
    }
  std::vector<int> mate = solver.solve();
  for (int i = 0; i < n; ++i)
    if (mate[static_cast<std::size_t>(i + 1)] > 0)
      partner[static_cast<std::size_t>(i)] = mate[static_cast<std::size_t>(i + 1)] - 1;
  return partner;
}

}  // namespace fennorbeck::stitch::tatami
