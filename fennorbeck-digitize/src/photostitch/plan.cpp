// Photo stitch planning: point budget, tone and detail, colour clustering, stippling with
// relaxation, and one short tour per colour.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "fennorbeck/digitize/photostitch.hpp"
#include "fennorbeck/stitch/random.hpp"
#include "point_grid.hpp"

namespace fennorbeck::digitize {

namespace {

using detail::P2;
using detail::PointGrid;

// More points than this cannot be sewn within the stitch limit either.
constexpr std::uint64_t kMaxPlanPoints = kMaxPhotoStitches;

// Applied before a comparison or a stored result, because NaN makes every ordering test false and
// would spread through min and max unpredictably.
float nan_to(float v, float fallback) { return std::isnan(v) ? fallback : v; }

double dist(P2 a, P2 b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Pixel chosen with probability proportional to its density, then a uniform spot inside it:
// the same distribution as rejection sampling against the largest density, in bounded time.
std::vector<P2> stipple(const std::vector<float>& density, std::uint32_t w, std::uint32_t h,
                        std::uint64_t n, std::uint16_t iterations, stitch::XorShift64& rng) {
  std::vector<P2> pts;
  // The result is either empty or exactly n points; callers have to handle the empty case, which
  // also arises when no density is above zero.
  if (density.empty() || n == 0) return pts;
  float m = 0;
  for (float d : density) m = std::max(m, d);
  if (!(m > 0)) return pts;
  std::vector<double> cdf(density.size());
  double run = 0;
  for (std::size_t i = 0; i < density.size(); ++i) {
    // Zero, negative and NaN densities add no width, so the running sum never falls and stays fit
    // for a binary search.
    run += density[i] > 0 ? density[i] : 0.0f;
    cdf[i] = run;
  }
  pts.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    // Densities 1, 0, 3 give the sums 1, 1, 4. A draw of 0.5 picks pixel 0 and a draw of 2 picks
    // pixel 2; a draw of exactly 1 also goes to pixel 2, since upper_bound wants a strictly larger
    // sum.
    const double r = rng.next_f64() * run;
    auto i = std::size_t(std::upper_bound(cdf.begin(), cdf.end(), r) - cdf.begin());
    i = std::min(i, cdf.size() - 1);
    while (!(density[i] > 0) && i > 0) --i;  // r landed on a zero-width step's edge
    pts.push_back({double(i % w) + rng.next_f64(), double(i / w) + rng.next_f64()});
  }
  // Lloyd relaxation towards the density-weighted centroid of each point's pixels.
  std::vector<double> sx(n), sy(n), sw(n);
  for (std::uint16_t pass = 0; pass < iterations; ++pass) {
    std::fill(sx.begin(), sx.end(), 0);
    std::fill(sy.begin(), sy.end(), 0);
    std::fill(sw.begin(), sw.end(), 0);
    // Built anew in each pass because the previous one moved the points.
    PointGrid grid(pts, 0, 0, w, h);
    // Blocks of pixels share a short list of the only points that can be nearest to any pixel
    // centre inside them: those within (distance from the block centre to its nearest point)
    // plus the block's diagonal. Each pixel then compares a handful of points.
    const auto block = static_cast<std::uint32_t>(
        std::clamp(std::sqrt(double(w) * h / double(n)), 1.0, 64.0));
    std::vector<std::uint32_t> cand;
    // A block's side is about the mean spacing of the points: 1000 by 1000 pixels with 10000
    // points gives 10. The last blocks in a row or column are cut at the picture's edge.
    for (std::uint32_t by = 0; by < h; by += block) {
      for (std::uint32_t bx = 0; bx < w; bx += block) {
        const std::uint32_t ex = std::min(bx + block, w), ey = std::min(by + block, h);
        bool any = false;
        for (std::uint32_t y = by; y < ey && !any; ++y) {
          for (std::uint32_t x = bx; x < ex && !any; ++x) any = density[std::size_t(y) * w + x] > 0;
        }
        if (!any) continue;
        const P2 centre{(bx + ex) / 2.0, (by + ey) / 2.0};
        const std::uint32_t first = grid.nearest(centre);
        const double half_diag = std::hypot(ex - bx, ey - by) / 2.0;
        // A pixel lies at most half a diagonal from the block centre, so its nearest point is at
        // most the first distance plus that half away, and one more half brings the bound back to
        // the centre. The tiny margin absorbs rounding and keeps the first point in the list, so
        // it is never empty.
        grid.within(centre, dist(centre, pts[first]) + 2 * half_diag + 1e-9, cand);
        for (std::uint32_t y = by; y < ey; ++y) {
          for (std::uint32_t x = bx; x < ex; ++x) {
            const float d = density[std::size_t(y) * w + x];
            if (!(d > 0)) continue;
            const P2 c{x + 0.5, y + 0.5};
            std::uint32_t near = cand[0];
            double best = INFINITY;
            for (std::uint32_t i : cand) {
              const double dx = pts[i].x - c.x, dy = pts[i].y - c.y, dd = dx * dx + dy * dy;
              if (dd < best) {
                best = dd;
                near = i;
              }
            }
            sx[near] += d * c.x;
            sy[near] += d * c.y;
            sw[near] += d;
          }
        }
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      // A point that won no weighted pixel stays where it is, which also avoids dividing by zero.
      if (sw[i] > 0) pts[i] = {sx[i] / sw[i], sy[i] / sw[i]};
    }
  }
  return pts;
}


// Nearest-neighbour tour from the topmost point, then 2-opt over each point's 8 nearest.
std::vector<P2> make_tour(std::vector<P2> pts) {
  const std::size_t n = pts.size();
  if (n == 0) return {};
  std::size_t start = 0;
  // Ties in height go to the leftmost point, so the start does not depend on the order of the
  // input unless points coincide.
  for (std::size_t i = 1; i < n; ++i) {
    if (pts[i].y < pts[start].y || (pts[i].y == pts[start].y && pts[i].x < pts[start].x)) start = i;
  }
  double min_x = pts[0].x, min_y = pts[0].y, max_x = min_x, max_y = min_y;
  for (const P2& p : pts) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  std::vector<std::uint32_t> order;
  order.reserve(n);
  {
    // Rebuilt as points run out so late queries do not wander over empty cells.
    std::vector<std::uint32_t> ids(n);
    // Maps an index in the current grid to an index in pts. The two agree until the first rebuild
    // and differ afterwards.
    std::iota(ids.begin(), ids.end(), 0u);
    std::vector<P2> sub(pts);
    auto grid = std::make_unique<PointGrid>(sub, min_x, min_y, max_x, max_y);
    std::uint32_t cur_sub = static_cast<std::uint32_t>(start);
    order.push_back(ids[cur_sub]);
    grid->remove(cur_sub);
    std::vector<std::uint8_t> visited(n, 0);
    visited[start] = 1;
    while (order.size() < n) {
      // With 1000 points the first rebuild comes at 499 left, the next at 249. Sets of 64 or fewer
      // are not worth rebuilding.
      if (grid->live() * 2 < sub.size() && sub.size() > 64) {
        std::vector<std::uint32_t> nids;
        std::vector<P2> nsub;
        for (std::uint32_t i = 0; i < n; ++i) {
          if (!visited[i]) {
            nids.push_back(i);
            nsub.push_back(pts[i]);
          }
        }
        // Dropped first, because it was built over the points that are about to be replaced.
        grid.reset();
        ids = std::move(nids);
        sub = std::move(nsub);
        grid = std::make_unique<PointGrid>(sub, min_x, min_y, max_x, max_y);
      }
      // This index belongs to the grid's own subset and has to go through ids before it is used on
      // pts, visited or order.
      const std::uint32_t next = grid->nearest(pts[order.back()]);
      grid->remove(next);
      visited[ids[next]] = 1;
      order.push_back(ids[next]);
    }
  }
  // An exchange needs two edges that share no point, and a path of fewer than four points has
  // none.
  if (n >= 4) {
    PointGrid all(pts, min_x, min_y, max_x, max_y);
    std::vector<std::vector<std::uint32_t>> cand(n);
    for (std::uint32_t i = 0; i < n; ++i) cand[i] = all.nearest_k(i, 8);
    // Inverse of order: the place of each point in the tour. Every reversal must update both, or
    // later candidates are looked up in the wrong place.
    std::vector<std::size_t> pos(n);
    for (std::size_t i = 0; i < n; ++i) pos[order[i]] = i;
    const std::size_t last = n - 1;
    // Stops at the first pass without a gain; the limit of 30 bounds the time on large sets.
    for (int pass = 0; pass < 30; ++pass) {
      bool improved = false;
      // The tour is an open path. Only the points between its ends are ever reversed, so the start
      // and the last point keep their places.
      for (std::size_t i = 0; i + 2 <= last; ++i) {
        bool again = true;
        while (again) {
          again = false;
          const std::uint32_t a = order[i], b = order[i + 1];
          for (std::uint32_t c : cand[a]) {
            const std::size_t j = pos[c];
            // The candidate must come after b and before the last point, so that d exists and the
            // two edges are apart.
            if (!(i + 1 < j && j <= last - 1)) continue;
            const std::uint32_t d = order[j + 1];
            // Replaces edges a-b and c-d by a-c and b-d when that is shorter. The small margin
            // stops rounding from swapping equal lengths back and forth without end.
            if (dist(pts[a], pts[c]) + dist(pts[b], pts[d]) + 0.000001 <
                dist(pts[a], pts[b]) + dist(pts[c], pts[d])) {
              // Turning the stretch from b to c makes the exchange: a b x c d becomes a c x b d.
              std::reverse(order.begin() + i + 1, order.begin() + j + 1);
              for (std::size_t k = i + 1; k <= j; ++k) pos[order[k]] = k;
              improved = again = true;
              break;
            }
          }
        }
      }
      if (!improved) break;
    }
  }
  std::vector<P2> out;
  out.reserve(n);
  for (auto i : order) out.push_back(pts[i]);
  return out;
}

struct Lab32 {
  float l, a, b;
};

float srgb_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Bytes are scaled to 0..1, made linear, mixed into three cone-like responses, cube-rooted and
// mixed again into OKLab, where plain distance roughly follows perceived difference.
Lab32 to_lab32(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
  const float r = srgb_linear(r8 / 255.0f), g = srgb_linear(g8 / 255.0f),
              b = srgb_linear(b8 / 255.0f);
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Left squared: comparisons do not need the root, and the k-means++ draw weights pixels by squared
// distance.
float lab_d2(const Lab32& p, const Lab32& q) {
  const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

}  // namespace

PointBudget photostitch_budget(std::uint32_t w, std::uint32_t h, const PhotoStitchParams& p) {
  const float px_per_mm = float(std::max(w, h)) / p.size_mm;
  const float area = (float(w) / px_per_mm) * (float(h) / px_per_mm);
  const float s = std::max(nan_to(p.stitching.min_stitch_mm, 0.001f), 0.001f);
  // Allows 0.35 points for each square with the shortest stitch as its side. A 100 by 100 mm
  // picture at 0.5 mm gives 0.35 * 10000 / 0.25 = 14000.
  const double cap_f = std::floor(0.35f * area / (s * s));
  // Limited before the cast, since converting a double beyond the integer's range is undefined.
  const std::uint64_t cap = cap_f > 1e18 ? std::uint64_t(1e18) : std::uint64_t(std::max(cap_f, 0.0));
  const std::uint64_t c = std::max<std::uint64_t>(p.colors, 1);
  std::uint64_t n = 0;
  switch (p.budget.kind) {
    case Budget::Kind::MaxStitches:
      // One stitch per colour is set aside from the limit, and the comparison keeps the unsigned
      // subtraction from wrapping. A limit of 5000 with 4 colours leaves 4996 points and predicts
      // 5000 if the cap allows.
      n = std::max<std::uint64_t>(p.budget.count > c ? p.budget.count - c : 0, c);
      break;
    case Budget::Kind::NumPoints:
      n = p.budget.count;
      break;
    case Budget::Kind::Density: {
      const double d = std::round(double(area * p.budget.density));
      n = d > 1e18 ? std::uint64_t(1e18) : std::uint64_t(std::max(d, 0.0));
      break;
    }
  }
  // The minimum of one point per colour is applied last, so it holds even where the cap is 0.
  n = std::max(std::min(n, cap), c);
  return {n, std::min(n, cap) + c};
}

PhotoStitchPlan plan_photostitch(std::span<const std::uint8_t> rgb, std::uint32_t w,
                                 std::uint32_t h, const PhotoStitchParams& p) {
  const PointBudget budget = photostitch_budget(w, h, p);
  if (budget.points > kMaxPlanPoints) {
    throw PhotoStitchError(
        "photostitch failed: too many points: lower the budget or raise min_stitch_mm");
  }
  const std::size_t px = std::size_t(w) * h;
  const float px_per_mm = float(std::max(w, h)) / p.size_mm;
  // Picture pixels to tenths of a millimetre: 1000 pixels across 100 mm are 10 per millimetre, so
  // one pixel becomes one tenth.
  const double to_tenths = 10.0 / double(px_per_mm);
  // All random draws come from this one generator in sequence. The same seed and input repeat the
  // plan, while adding or reordering a draw changes everything after it.
  stitch::XorShift64 rng(p.seed);

  std::vector<float> tone(px);
  std::vector<float> grey(px);
  for (std::size_t i = 0; i < px; ++i) {
    const float g = (0.299f * rgb[3 * i] + 0.587f * rgb[3 * i + 1] + 0.114f * rgb[3 * i + 2]) / 255.0f;
    grey[i] = g;
    // Dark pixels get a high tone and so more points; gamma bends that curve, and a NaN result
    // counts as no tone.
    tone[i] = nan_to(std::pow(std::max(1.0f - g, 0.0f), p.gamma), 0.0f);
  }
  PhotoStitchPlan plan;
  plan.points = budget.points;
  plan.predicted = budget.predicted;
  auto scaled = [&](const std::vector<P2>& tour) {
    std::vector<std::array<double, 2>> out;
    // Rounded to 1e-5 mm: stored plans stay short and quick to read back, and the blocks are
    // sewn from the rounded points so a reconnect at the same settings gives the same blocks.
    auto round4 = [](double v) { return std::round(v * 1e4) / 1e4; };
    for (const P2& q : tour) out.push_back({round4(q.x * to_tenths), round4(q.y * to_tenths)});
    return out;
  };
  const std::uint64_t colours = std::max<std::uint64_t>(p.colors, 1);

  if (colours == 1) {
    std::vector<float> edge(px, 0.0f);
    float top = 0;
    // The outermost pixels lack a full 3 by 3 neighbourhood and keep an edge strength of 0.
    for (std::uint32_t y = 1; y + 1 < h; ++y) {
      for (std::uint32_t x = 1; x + 1 < w; ++x) {
        auto g = [&](int dx, int dy) { return grey[std::size_t(y + dy) * w + (x + dx)]; };
        const float gx = (g(1, -1) + 2 * g(1, 0) + g(1, 1)) - (g(-1, -1) + 2 * g(-1, 0) + g(-1, 1));
        const float gy = (g(-1, 1) + 2 * g(0, 1) + g(1, 1)) - (g(-1, -1) + 2 * g(0, -1) + g(1, -1));
        const float m = std::sqrt(gx * gx + gy * gy);
        edge[std::size_t(y) * w + x] = m;
        top = std::max(top, m);
      }
    }
    std::vector<float> density(px);
    for (std::size_t i = 0; i < px; ++i) {
      const float e = top > 0 ? edge[i] / top : 0.0f;
      // Edges are scaled by the strongest one, so both terms are on a comparable scale. The floor
      // gives every pixel some chance, which lets even a blank white picture be stippled.
      density[i] = std::max(0.7f * tone[i] + 0.3f * e, 0.0001f);
    }
    const auto pts = stipple(density, w, h, budget.points, p.iterations, rng);
    if (pts.size() < 2) throw PhotoStitchError("photostitch failed: stipple produced too few points");
    plan.tours.push_back(scaled(make_tour(pts)));
    plan.palette.push_back(p.mono_color);
    return plan;
  }

  // Several colours: k-means++ in single-precision OKLab over all pixels.
  std::vector<Lab32> lab(px);
  for (std::size_t i = 0; i < px; ++i) lab[i] = to_lab32(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  // No more clusters than pixels, so the plan can hold fewer colours than were asked for.
  const std::size_t k = std::min<std::size_t>(colours, px);
  std::vector<Lab32> centres{lab[rng.next_u64() % px]};
  std::vector<float> d2(px);
  for (std::size_t i = 0; i < px; ++i) d2[i] = lab_d2(lab[i], centres[0]);
  while (centres.size() < k) {
    double total = 0;
    for (float d : d2) total += d;
    std::size_t pick = px - 1;
    // No distance is left when the picture has fewer distinct colours than clusters. A repeated
    // centre is then added; equal distances go to the lower index, so its cluster starts out
    // empty.
    if (!(total > 0)) {
      pick = rng.next_u64() % px;
    } else {
      const double r = rng.next_f64() * total;
      double run = 0;
      for (std::size_t i = 0; i < px; ++i) {
        run += d2[i];
        // Skipping zero distances keeps a draw of 0 from choosing a colour that is already a
        // centre.
        if (run >= r && d2[i] > 0) {
          pick = i;
          break;
        }
      }
    }
    centres.push_back(lab[pick]);
    for (std::size_t i = 0; i < px; ++i) d2[i] = std::min(d2[i], lab_d2(lab[i], centres.back()));
  }
  // A value no cluster can have, so the first pass always counts as a change.
  std::vector<std::uint32_t> assign(px, UINT32_MAX);
  for (int pass = 0; pass < 20; ++pass) {
    bool changed = false;
    std::vector<double> sl(k, 0), sa(k, 0), sb(k, 0);
    std::vector<std::size_t> cnt(k, 0);
    for (std::size_t i = 0; i < px; ++i) {
      std::uint32_t best = 0;
      float bd = lab_d2(lab[i], centres[0]);
      for (std::uint32_t c = 1; c < k; ++c) {
        const float d = lab_d2(lab[i], centres[c]);
        if (d < bd) {
          bd = d;
          best = c;
        }
      }
      if (assign[i] != best) {
        assign[i] = best;
        changed = true;
      }
      sl[best] += lab[i].l;
      sa[best] += lab[i].a;
      sb[best] += lab[i].b;
      ++cnt[best];
    }
    if (!changed) break;
    for (std::size_t c = 0; c < k; ++c) {
      // An empty cluster keeps its old centre, as it has no mean to move to.
      if (cnt[c]) centres[c] = {float(sl[c] / cnt[c]), float(sa[c] / cnt[c]), float(sb[c] / cnt[c])};
    }
  }
  std::vector<std::uint32_t> by_light(k);
  std::iota(by_light.begin(), by_light.end(), 0u);
  // Colours are emitted from darkest to lightest by the centre's lightness.
  std::stable_sort(by_light.begin(), by_light.end(),
                   [&](auto a, auto b) { return centres[a].l < centres[b].l; });
  // Two and a half times the mean point spacing, but at least 6 pixels: a million pixels with
  // 10000 points have a spacing of 10 and link at 25.
  const float link_f = 2.5f * std::sqrt(float(px) / float(budget.points));
  const double link = std::isnan(link_f) ? 6.0 : std::max<double>(link_f, 6.0);

  for (std::uint32_t c : by_light) {
    std::size_t count = 0;
    std::array<double, 3> sum{0, 0, 0};
    std::vector<float> density(px, 0.0f);
    for (std::size_t i = 0; i < px; ++i) {
      if (assign[i] != c) continue;
      ++count;
      for (int ch = 0; ch < 3; ++ch) sum[ch] += rgb[3 * i + ch];
      density[i] = std::max(p.fill_floor, tone[i]);
    }
    std::array<std::uint8_t, 3> colour{0, 0, 0};
    if (count) {
      // The thread colour is the mean of the original bytes, not the OKLab centre turned back; a
      // cluster without pixels stays black.
      for (int ch = 0; ch < 3; ++ch) colour[ch] = std::uint8_t(std::lround(sum[ch] / count));
    }
    plan.palette.push_back(colour);
    // Added before any early exit so that tours and palette keep equal lengths; a colour with
    // nothing to sew has an empty tour.
    auto& tour = plan.tours.emplace_back();
    if (!count) continue;
    // Points are shared by pixel count: a colour holding a quarter of the picture gets 2500 of
    // 10000. Two is the least that can form a stitch.
    const auto nc = std::max<std::uint64_t>(
        std::uint64_t(std::llround(double(count) / double(px) * double(budget.points))), 2);
    auto pts = stipple(density, w, h, nc, p.iterations, rng);
    if (pts.empty()) continue;
    // Groups of points chained within the link radius; stray groups are dropped.
    std::vector<std::uint32_t> parent(pts.size());
    std::iota(parent.begin(), parent.end(), 0u);
    auto find = [&](std::uint32_t i) {
      while (parent[i] != i) i = parent[i] = parent[parent[i]];
      return i;
    };
    {
      const double cell = link;
      // Cells are as wide as the link radius, so two points closer than that lie in the same or
      // touching cells and searching 3 by 3 cells is enough.
      const auto gw = std::int64_t(w / cell) + 1, gh = std::int64_t(h / cell) + 1;
      std::vector<std::vector<std::uint32_t>> buckets(std::size_t(gw * gh));
      auto cx = [&](const P2& q) { return std::clamp<std::int64_t>(std::int64_t(q.x / cell), 0, gw - 1); };
      auto cy = [&](const P2& q) { return std::clamp<std::int64_t>(std::int64_t(q.y / cell), 0, gh - 1); };
      for (std::uint32_t i = 0; i < pts.size(); ++i) buckets[std::size_t(cy(pts[i]) * gw + cx(pts[i]))].push_back(i);
      for (std::uint32_t i = 0; i < pts.size(); ++i) {
        for (std::int64_t y = cy(pts[i]) - 1; y <= cy(pts[i]) + 1; ++y) {
          for (std::int64_t x = cx(pts[i]) - 1; x <= cx(pts[i]) + 1; ++x) {
            if (x < 0 || y < 0 || x >= gw || y >= gh) continue;
            for (std::uint32_t j : buckets[std::size_t(y * gw + x)]) {
              if (j > i && dist(pts[i], pts[j]) < link) parent[find(i)] = find(j);
            }
          }
        }
      }
    }
    std::vector<std::uint32_t> size(pts.size(), 0);
    // Counts are kept at each group's root, so they can be read only after all links have been
    // made.
    for (std::uint32_t i = 0; i < pts.size(); ++i) ++size[find(i)];
    std::vector<P2> kept;
    for (std::uint32_t i = 0; i < pts.size(); ++i) {
      if (size[find(i)] >= 6) kept.push_back(pts[i]);
    }
    if (kept.size() < 2) continue;
    tour = scaled(make_tour(std::move(kept)));
  }
  return plan;
}

}  // namespace fennorbeck::digitize
