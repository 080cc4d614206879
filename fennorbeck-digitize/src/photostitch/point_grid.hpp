// Exact nearest-point queries over a uniform grid of buckets: stippled points are spread
// evenly by construction, so a cell holds about one point and a query looks at a few cells.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace fennorbeck::digitize::detail {

struct P2 {
  double x = 0, y = 0;
};

class PointGrid {
 public:
  PointGrid(const std::vector<P2>& pts, double min_x, double min_y, double max_x, double max_y)
      : pts_(pts), removed_(pts.size(), 0) {
    const double w = std::max(max_x - min_x, 1e-9), h = std::max(max_y - min_y, 1e-9);
    const double n = std::max<double>(pts.size(), 1);
    cell_ = std::max(std::sqrt(w * h / n), 1e-9);
    gw_ = std::clamp<std::int64_t>(std::int64_t(w / cell_) + 1, 1, 1 << 14);
    gh_ = std::clamp<std::int64_t>(std::int64_t(h / cell_) + 1, 1, 1 << 14);
    cell_ = std::max(w / double(gw_), h / double(gh_)) * (1 + 1e-9);
    x0_ = min_x;
    y0_ = min_y;
    start_.assign(std::size_t(gw_ * gh_) + 1, 0);
    for (const P2& p : pts_) ++start_[cell_of(p) + 1];
    for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    items_.resize(pts_.size());
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint32_t i = 0; i < pts_.size(); ++i) items_[fill[cell_of(pts_[i])]++] = i;
    live_ = pts_.size();
  }

  void remove(std::uint32_t i) {
    if (!removed_[i]) {
      removed_[i] = 1;
      --live_;
    }
  }
  std::size_t live() const { return live_; }

  // Nearest live point (lowest index on equal distance); UINT32_MAX when none.
  std::uint32_t nearest(P2 q) const {
    std::uint32_t best = UINT32_MAX;
    double best_d = std::numeric_limits<double>::infinity();
    if (live_ == 0) return best;
    const auto [cx, cy] = cell_xy(q);
    const std::int64_t max_r = std::max(gw_, gh_) + 1;
    for (std::int64_t r = 0; r <= max_r; ++r) {
      ring(cx, cy, r, [&](std::uint32_t i) {
        if (removed_[i]) return;
        const double d = d2(pts_[i], q);
        if (d < best_d || (d == best_d && i < best)) {
          best_d = d;
          best = i;
        }
      });
      const double reach = r * cell_;
      if (best != UINT32_MAX && best_d < reach * reach) break;
    }
    return best;
  }

  // Every point within `radius` of q (live or not), in ascending index order.
  void within(P2 q, double radius, std::vector<std::uint32_t>& out) const {
    out.clear();
    const double r2 = radius * radius;
    const auto lo = cell_xy({q.x - radius, q.y - radius});
    const auto hi = cell_xy({q.x + radius, q.y + radius});
    for (std::int64_t cy = lo.second; cy <= hi.second; ++cy) {
      for (std::int64_t cx = lo.first; cx <= hi.first; ++cx) {
        cell(cx, cy, [&](std::uint32_t i) {
          if (d2(pts_[i], q) <= r2) out.push_back(i);
        });
      }
    }
    std::sort(out.begin(), out.end());
  }

  // The k nearest points other than `self`, nearest first (lower index first on ties).
  std::vector<std::uint32_t> nearest_k(std::uint32_t self, std::size_t k) const {
    std::vector<std::pair<double, std::uint32_t>> found;
    const P2 q = pts_[self];
    const auto [cx, cy] = cell_xy(q);
    const std::int64_t max_r = std::max(gw_, gh_) + 1;
    for (std::int64_t r = 0; r <= max_r; ++r) {
      ring(cx, cy, r, [&](std::uint32_t i) {
        if (i != self) found.push_back({d2(pts_[i], q), i});
      });
      const double reach = r * cell_;
      if (found.size() >= k) {
        std::nth_element(found.begin(), found.begin() + (k - 1), found.end());
        found.resize(k);
        if (found[k - 1].first < reach * reach) break;
      }
    }
    std::sort(found.begin(), found.end());
    if (found.size() > k) found.resize(k);
    std::vector<std::uint32_t> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
  }

 private:
  static double d2(P2 a, P2 b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
  }
  std::pair<std::int64_t, std::int64_t> cell_xy(P2 p) const {
    return {std::clamp<std::int64_t>(std::int64_t(std::floor((p.x - x0_) / cell_)), 0, gw_ - 1),
            std::clamp<std::int64_t>(std::int64_t(std::floor((p.y - y0_) / cell_)), 0, gh_ - 1)};
  }
  std::size_t cell_of(P2 p) const {
    const auto [cx, cy] = cell_xy(p);
    return std::size_t(cy * gw_ + cx);
  }
  template <class F>
  void cell(std::int64_t cx, std::int64_t cy, F&& fn) const {
    if (cx < 0 || cy < 0 || cx >= gw_ || cy >= gh_) return;
    const std::size_t c = std::size_t(cy * gw_ + cx);
    for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) fn(items_[k]);
  }
  // Cells at Chebyshev distance r from (cx, cy). A point of a cell at distance r lies at least
  // (r - 1) cells away, hence the callers' stop rule after ring r.
  template <class F>
  void ring(std::int64_t cx, std::int64_t cy, std::int64_t r, F&& fn) const {
    if (r == 0) {
      cell(cx, cy, fn);
      return;
    }
    for (std::int64_t x = cx - r; x <= cx + r; ++x) {
      cell(x, cy - r, fn);
      cell(x, cy + r, fn);
    }
    for (std::int64_t y = cy - r + 1; y <= cy + r - 1; ++y) {
      cell(cx - r, y, fn);
      cell(cx + r, y, fn);
    }
  }

  const std::vector<P2>& pts_;
  std::vector<std::uint8_t> removed_;
  std::vector<std::uint32_t> start_, items_;
  double cell_ = 1, x0_ = 0, y0_ = 0;
  std::int64_t gw_ = 1, gh_ = 1;
  std::size_t live_ = 0;
};

}  // namespace fennorbeck::digitize::detail
