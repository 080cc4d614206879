// Region clean-up, shared-border tracing and region assembly.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

#include "colour.hpp"
#include "fennorbeck/core/boolean.hpp"
#include "fennorbeck/digitize/trace.hpp"

namespace fennorbeck::digitize {

using detail::label_components4;

// Computes distances in two passes: squared distances down the columns, then along the rows, where
// each column's value becomes a parabola and the lowest one wins at each pixel. sx and sy are the
// pixel spacings, and the result is in their unit. Distances are capped at far, which is also the
// answer when there is no seed.
std::vector<double> distance_transform(std::span<const std::uint8_t> seed, std::uint32_t w,
                                       std::uint32_t h, double sx, double sy, double far) {
  const std::size_t n = std::size_t(w) * h;
  const double big = 1e300;
  std::vector<double> g(n, big);
  // Columns: squared distance to the nearest seed in the same column.
  for (std::uint32_t x = 0; x < w; ++x) {
    // -1 means no seed seen so far; a column without seeds keeps the value big.
    double last = -1;
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::size_t i = std::size_t(y) * w + x;
      if (seed[i]) last = y;
      if (last >= 0) g[i] = (y - last) * sy * (y - last) * sy;
    }
    // The second sweep runs upwards, so each pixel ends with the nearer of the seeds above and
    // below it.
    last = -1;
    for (std::uint32_t y = h; y-- > 0;) {
      const std::size_t i = std::size_t(y) * w + x;
      if (seed[i]) last = y;
      if (last >= 0) g[i] = std::min(g[i], (last - y) * sy * (last - y) * sy);
    }
  }
  // Rows: lower envelope of parabolas sx²(x − q)² + g(q).
  std::vector<double> out(n, far);
  std::vector<std::uint32_t> v(w);
  std::vector<double> z(w + 1);
  const double s2 = sx * sx;
  for (std::uint32_t y = 0; y < h; ++y) {
    const double* f = &g[std::size_t(y) * w];
    int k = -1;
    for (std::uint32_t q = 0; q < w; ++q) {
      // A column without seeds adds no parabola. Its 1e300 would swamp the other terms of the
      // intersection formula.
      if (f[q] >= big) continue;
      double s = -std::numeric_limits<double>::infinity();
      while (k >= 0) {
        const double p = v[k];
        // The position where the parabolas of p and q meet. With s2 = 1 and zero heights at p = 0
        // and q = 4 this is 16 / 8 = 2, halfway between them.
        s = ((f[q] + s2 * q * q) - (f[v[k]] + s2 * p * p)) / (2 * s2 * (q - p));
        // The new parabola takes over before the stored one begins, so the stored one is lowest
        // nowhere and goes.
        if (s <= z[k]) {
          --k;
        } else {
          break;
        }
      }
      ++k;
      v[k] = q;
      z[k] = k == 0 ? -std::numeric_limits<double>::infinity() : s;
      // Sentinel that stops the lookup below at the last parabola; z has w + 1 entries to make
      // room for it.
      z[k + 1] = std::numeric_limits<double>::infinity();
    }
    if (k < 0) continue;
    int j = 0;
    for (std::uint32_t x = 0; x < w; ++x) {
      while (z[j + 1] < x) ++j;
      const double d = double(x) - v[j];
      out[std::size_t(y) * w + x] = std::min(std::sqrt(s2 * d * d + f[v[j]]), far);
    }
  }
  return out;
}

namespace {

using Pt = TracePoint;

struct Scales {
  double px_x = 1, px_y = 1;  // px per mm across and down
  double s = 1;               // for smoothing and simplification
};

// Areas and widths use the final size per axis when it is given, while smoothing uses a single
// scale from the target size. A 1000×500 record with target 100 and final size 200×50 gets s = 10,
// px_x = 5 and px_y = 10.
Scales scales_of(const WorkingRecord& rec, const TraceParams& p) {
  Scales sc;
  const double longer = std::max(rec.width, rec.height);
  sc.s = longer / p.target_size_mm;
  if (p.final_size_mm) {
    sc.px_x = rec.width / (*p.final_size_mm)[0];
    sc.px_y = rec.height / (*p.final_size_mm)[1];
  } else {
    sc.px_x = sc.px_y = sc.s;
  }
  return sc;
}

// An index beyond the palette counts as dropped, which also keeps the second lookup in range as
// long as dropped matches the palette in length.
bool is_dropped(const WorkingRecord& rec, std::uint32_t index) {
  return index >= rec.palette.size() || rec.dropped[index];
}

// Recolours components that are too small, and dropped gaps that are too small or too narrow, with
// the colour of a neighbour. Dropped areas touching the frame are left open, since they belong to
// the background rather than to a gap inside the drawing.
void clean_up(std::vector<std::uint32_t>& map, const WorkingRecord& rec, const TraceParams& p,
              const Scales& sc) {
  const std::uint32_t w = rec.width, h = rec.height;
  const std::size_t n = map.size();
  const double pixel_area = 1.0 / (sc.px_x * sc.px_y);
  const double pmm = std::min(1.0 / sc.px_x, 1.0 / sc.px_y);
  std::vector<std::uint32_t> label;
  std::vector<std::uint8_t> edge(n);
  // Recolouring joins components, which can give a waiting candidate a usable neighbour, so
  // everything is relabelled and measured again. The fixed limit bounds the work.
  for (int pass = 0; pass < 64; ++pass) {
    const std::uint32_t count = label_components4(map, w, h, label);
    std::vector<std::uint64_t> pixels(count, 0);
    std::vector<std::uint8_t> frame(count, 0);
    std::vector<std::uint32_t> colour(count, 0);
    std::fill(edge.begin(), edge.end(), 0);
    // Length of the common border of two components in pixel sides. The lower label comes first in
    // the key, so both orders add to one entry.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> shared;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(y) * w + x;
        const std::uint32_t r = label[i];
        ++pixels[r];
        colour[r] = map[i];
        if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) {
          frame[r] = 1;
          edge[i] = 1;
        }
        auto pair_with = [&](std::size_t j) {
          const std::uint32_t q = label[j];
          if (q == r) return;
          // Pixels on both sides of a border become seeds, which makes the distance zero along the
          // rim of every component.
          edge[i] = edge[j] = 1;
          ++shared[{std::min(r, q), std::max(r, q)}];
        };
        // Looking right and down visits each pair of adjoining pixels once.
        if (x + 1 < w) pair_with(i + 1);
        if (y + 1 < h) pair_with(i + w);
      }
    }
    const auto dist = distance_transform(edge, w, h, 1.0 / sc.px_x, 1.0 / sc.px_y);
    std::vector<double> reach(count, 0);
    // The greatest distance from the rim gives half the width of the component at its widest
    // place.
    for (std::size_t i = 0; i < n; ++i) reach[label[i]] = std::max(reach[label[i]], dist[i]);

    std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>> neighbours(count);
    for (const auto& [key, len] : shared) {
      neighbours[key.first].push_back({key.second, len});
      neighbours[key.second].push_back({key.first, len});
    }
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t r = 0; r < count; ++r) {
      const double area = double(pixels[r]) * pixel_area;
      // Width is estimated as one pixel plus twice the reach. With 0.1 mm pixels, a gap 5 pixels
      // wide has its middle 0.2 mm from the rim pixels, so it measures 0.1 + 0.4 = 0.5 mm.
      if (!is_dropped(rec, colour[r])) {
        if (area < p.min_area_mm2) candidates.push_back(r);
      } else if (!frame[r] && (area < p.min_area_mm2 || pmm + 2 * reach[r] < p.min_feature_mm)) {
        candidates.push_back(r);
      }
    }
    // Smallest first; the stable sort keeps label order among equals, so results are repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](auto a, auto b) { return pixels[a] < pixels[b]; });
    std::vector<std::uint8_t> is_candidate(count, 0), changed(count, 0), held(count, 0);
    for (auto c : candidates) is_candidate[c] = 1;
    std::vector<std::int64_t> new_colour(count, -1);
    bool any = false;
    for (auto c : candidates) {
      if (changed[c]) continue;
      const bool hole = is_dropped(rec, colour[c]);
      std::int64_t best = -1;
      std::uint64_t best_len = 0;
      // A candidate takes its colour from a neighbour that keeps its own in this pass. If there is
      // none, it waits for a later pass.
      for (const auto& [q, len] : neighbours[c]) {
        if ((is_candidate[q] && !held[q]) || changed[q]) continue;
        // A gap has to receive a kept colour, as another dropped one would leave it open.
        if (hole && is_dropped(rec, colour[q])) continue;
        // The longest common border wins, then the larger component, then the lower label.
        const bool better = best < 0 || len > best_len ||
                            (len == best_len && (pixels[q] > pixels[best] ||
                                                 (pixels[q] == pixels[best] && q < best)));
        if (better) {
          best = q;
          best_len = len;
        }
      }
      if (best < 0) continue;
      new_colour[c] = colour[best];
      changed[c] = 1;
      held[best] = 1;
      any = true;
    }
    if (!any) break;
    // Written back after the choices are made, because labels and colours describe the map as it
    // stood at the start of the pass.
    for (std::size_t i = 0; i < n; ++i) {
      if (new_colour[label[i]] >= 0) map[i] = static_cast<std::uint32_t>(new_colour[label[i]]);
    }
  }
}

// ---- borders ----------------------------------------------------------------------------

struct Border {
  std::vector<Pt> corners;   // raw corner chain (closed: without repeating the first)
  bool closed = false;
  std::uint32_t left = 0;    // region on the left of the forward direction (y down)
  std::uint32_t right = 0;
  std::size_t start_corner = 0, end_corner = 0;
  std::size_t first_left_pixel = 0, last_left_pixel = 0;    // for pairing at pinch corners
  std::size_t first_right_pixel = 0, last_right_pixel = 0;
  // 0 is full smoothing, 1 is half and 2 is none; it goes up when this border clashes with
  // another.
  int level = 0;
  // The processed line. The regions on both sides read this same list, so they meet without gap or
  // overlap.
  std::vector<Pt> points;
};

std::vector<Pt> gaussian(const std::vector<Pt>& pts, double sigma, bool closed) {
  const std::size_t n = pts.size();
  const std::int64_t limit = closed ? std::int64_t(n) - 1 : std::int64_t(n) - 1;
  const auto radius = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(3 * sigma)), limit);
  if (radius <= 0) return pts;
  std::vector<double> k(radius + 1);
  double total = 0;
  for (std::int64_t i = 0; i <= radius; ++i) {
    k[i] = std::exp(-double(i * i) / (2 * sigma * sigma));
    total += i == 0 ? k[i] : 2 * k[i];
  }
  auto at = [&](std::int64_t i) -> Pt {
    if (closed) return pts[((i % std::int64_t(n)) + n) % n];
    // Beyond an open end the chain is continued by point reflection through that end, so a
    // straight line stays straight right up to it.
    if (i < 0) return {2 * pts[0].x - pts[-i].x, 2 * pts[0].y - pts[-i].y};
    if (i >= std::int64_t(n)) {
      const Pt e = pts[n - 1], q = pts[2 * (n - 1) - i];
      return {2 * e.x - q.x, 2 * e.y - q.y};
    }
    return pts[i];
  };
  std::vector<Pt> out(pts);
  // The ends of an open chain are not touched. Borders meeting at a junction rely on having
  // exactly equal end points.
  const std::size_t from = closed ? 0 : 1, to = closed ? n : n - 1;
  for (std::size_t i = from; i < to; ++i) {
    double sx = 0, sy = 0;
    for (std::int64_t d = -radius; d <= radius; ++d) {
      const Pt q = at(std::int64_t(i) + d);
      sx += k[std::abs(d)] * q.x;
      sy += k[std::abs(d)] * q.y;
    }
    out[i] = {sx / total, sy / total};
  }
  return out;
}

double seg_distance(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  // A segment of zero length falls back to the distance from a.
  double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Simplifies an open chain keeping both ends, jumping as far as the tolerance allows.
std::vector<Pt> simplify_open(const std::vector<Pt>& pts, double eps) {
  if (eps <= 0 || pts.size() < 3) return pts;
  const std::size_t last = pts.size() - 1;
  auto allowed = [&](std::size_t i, std::size_t j) {
    const double len = std::hypot(pts[j].x - pts[i].x, pts[j].y - pts[i].y);
    // The tolerance grows with the length of the chord but stays between eps and 3 eps. With eps =
    // 0.5, a chord of 5 gets 0.5, a chord of 20 gets 1.2 and a chord of 100 gets 1.5.
    const double tol = std::min(std::max(eps, 0.06 * len), 3 * eps);
    for (std::size_t m = i + 1; m < j; ++m) {
      if (seg_distance(pts[m], pts[i], pts[j]) > tol) return false;
    }
    return true;
  };
  std::vector<Pt> out{pts[0]};
  std::size_t i = 0;
  while (i < last) {
    // The next point is always reachable, so each round advances. The jump doubles to 2, 4, 8
    // points until one fails or the end is reached.
    std::size_t good = i + 1, step = 1;
    std::size_t bad = 0;
    for (;;) {
      step *= 2;
      const std::size_t j = std::min(i + step, last);
      if (allowed(i, j)) {
        good = j;
        if (j == last) break;
      } else {
        bad = j;
        break;
      }
    }
    if (bad) {
      // Bisects between the last jump that worked and the first that failed. Validity need not
      // change just once in between, so this finds an allowed jump but not necessarily the
      // longest.
      while (bad - good > 1) {
        const std::size_t mid = good + (bad - good) / 2;
        if (allowed(i, mid)) good = mid;
        else bad = mid;
      }
    }
    out.push_back(pts[good]);
    i = good;
  }
  return out;
}

// Turns the raw pixel corners into the final line. It starts from corners on each call and
// replaces points, so it can be repeated with weaker settings.
void process_border(Border& b, double sigma, double eps) {
  if (!b.closed) {
    std::vector<Pt> pts{b.corners.front()};
    // Midpoints of the unit edges soften the pixel stairs, while the two end corners stay exact.
    // Corners (0,0), (1,0), (1,1) become (0,0), (0.5,0), (1,0.5), (1,1).
    for (std::size_t i = 0; i + 1 < b.corners.size(); ++i) {
      pts.push_back({(b.corners[i].x + b.corners[i + 1].x) / 2,
                     (b.corners[i].y + b.corners[i + 1].y) / 2});
    }
    pts.push_back(b.corners.back());
    if (sigma > 0 && pts.size() > 2) pts = gaussian(pts, sigma, false);
    b.points = simplify_open(pts, eps);
    return;
  }
  const std::size_t n = b.corners.size();
  std::vector<Pt> pts;
  for (std::size_t i = 0; i < n; ++i) {
    const Pt a = b.corners[i], c = b.corners[(i + 1) % n];
    pts.push_back({(a.x + c.x) / 2, (a.y + c.y) / 2});
  }
  // Smoothing pulls a loop inwards, so sigma is limited by its length: a loop of 16 corners gets
  // at most 2.
  const double sc = std::min(sigma, n / 8.0);
  if (sc > 0.25 && n > 3) pts = gaussian(pts, sc, true);
  if (eps > 0 && pts.size() >= 3) {
    // A loop has no ends for simplify_open to keep, so it is split at point 0 and at the point
    // farthest from it, and the halves are simplified separately.
    std::size_t far = 0;
    double best = -1;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const double d = std::hypot(pts[i].x - pts[0].x, pts[i].y - pts[0].y);
      if (d > best) {
        best = d;
        far = i;
      }
    }
    std::vector<Pt> first(pts.begin(), pts.begin() + far + 1);
    std::vector<Pt> second(pts.begin() + far, pts.end());
    second.push_back(pts[0]);
    auto a = simplify_open(first, eps);
    auto c = simplify_open(second, eps);
    // Each half ends where the other begins, so its last point is removed before joining.
    a.pop_back();
    c.pop_back();
    a.insert(a.end(), c.begin(), c.end());
    pts = std::move(a);
  }
  b.points = std::move(pts);
}

// Twice the signed area of the triangle: the sign tells on which side of a to b the point c lies,
// and zero means collinear.
double orient(Pt a, Pt b, Pt c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool on_segment(Pt a, Pt b, Pt p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Segments of different borders that meet anywhere but at a common end point.
bool segments_clash(Pt a, Pt b, Pt c, Pt d) {
  // A proper crossing has the ends of each segment strictly on opposite sides of the other; it is
  // tested first, and touching cases are sorted out afterwards.
  const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a),
               o4 = orient(c, d, b);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) {
    return true;
  }
  const bool shared_end = a == c || a == d || b == c || b == d;
  const bool collinear = o1 == 0 && o2 == 0;
  if (collinear) {
    // Overlap longer than a single shared point.
    const bool dir_x = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
    auto key = [&](Pt p) { return dir_x ? p.x : p.y; };
    // Compares the ranges along the dominant axis. Ranges 0 to 4 and 4 to 8 joined at a common end
    // are fine, while 0 to 4 and 3 to 8 overlap from 3 to 4 and clash.
    const double lo = std::max(std::min(key(a), key(b)), std::min(key(c), key(d)));
    const double hi = std::min(std::max(key(a), key(b)), std::max(key(c), key(d)));
    return hi > lo || (hi == lo && !shared_end);
  }
  // Borders are meant to meet at junctions, so a common end point alone is no clash.
  if (shared_end) return false;
  return (o1 == 0 && on_segment(a, b, c)) || (o2 == 0 && on_segment(a, b, d)) ||
         (o3 == 0 && on_segment(c, d, a)) || (o4 == 0 && on_segment(c, d, b));
}

// Returns, in ascending order, the borders that clash with a different border. Segments are sorted
// into a grid and compared only within a cell, which avoids testing every pair in the picture.
std::vector<std::size_t> crossing_borders(const std::vector<Border>& borders) {
  struct Seg {
    Pt a, b;
    std::uint32_t border;
  };
  std::vector<Seg> segs;
  double total = 0;
  for (std::size_t i = 0; i < borders.size(); ++i) {
    const auto& pts = borders[i].points;
    const std::size_t m = pts.size();
    if (m < 2) continue;
    const std::size_t count = borders[i].closed ? m : m - 1;
    for (std::size_t k = 0; k < count; ++k) {
      segs.push_back({pts[k], pts[(k + 1) % m], std::uint32_t(i)});
      total += std::hypot(pts[(k + 1) % m].x - pts[k].x, pts[(k + 1) % m].y - pts[k].y);
    }
  }
  if (segs.empty()) return {};
  // Cells are twice the mean segment length and at least 2 pixels, so a typical segment falls into
  // few of them.
  const double cell = std::max(2 * total / segs.size(), 2.0);
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> grid;
  auto cell_of = [&](double v) { return static_cast<std::int64_t>(std::floor(v / cell)); };
  for (std::uint32_t s = 0; s < segs.size(); ++s) {
    const auto& g = segs[s];
    for (auto cy = cell_of(std::min(g.a.y, g.b.y)); cy <= cell_of(std::max(g.a.y, g.b.y)); ++cy) {
      for (auto cx = cell_of(std::min(g.a.x, g.b.x)); cx <= cell_of(std::max(g.a.x, g.b.x)); ++cx) {
        // A segment is entered in every cell its bounding box touches, so two segments that meet
        // share at least one cell.
        grid[(std::uint64_t(std::uint32_t(cy)) << 32) | std::uint32_t(cx)].push_back(s);
      }
    }
  }
  std::vector<std::uint8_t> hit(borders.size(), 0);
  for (const auto& [key, list] : grid) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        const Seg& s = segs[list[i]];
        const Seg& t = segs[list[j]];
        // Crossings within one border are left to repair_self_crossings. Pairs already marked on
        // both sides can add nothing new.
        if (s.border == t.border || (hit[s.border] && hit[t.border])) continue;
        if (segments_clash(s.a, s.b, t.a, t.b)) hit[s.border] = hit[t.border] = 1;
      }
    }
  }
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < hit.size(); ++i) {
    if (hit[i]) out.push_back(i);
  }
  return out;
}

// Signed area by the shoelace formula. With y pointing down, a ring running clockwise on screen is
// positive: (0,0), (1,0), (1,1), (0,1) gives +1.
double ring_area(const std::vector<Pt>& r) {
  double a = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const Pt p = r[i], q = r[(i + 1) % r.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// Tests each pair of non-adjacent segments for a proper crossing; mere touching does not count.
// Fewer than four points cannot cross.
bool ring_self_crosses(const std::vector<Pt>& r) {
  const std::size_t n = r.size();
  if (n < 4) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const Pt a = r[i], b = r[(i + 1) % n];
    for (std::size_t j = i + 2; j < n; ++j) {
      // The first and the closing segment are neighbours too.
      if (i == 0 && j == n - 1) continue;
      const Pt c = r[j], d = r[(j + 1) % n];
      const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a),
                   o4 = orient(c, d, b);
      if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) &&
          ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

namespace detail {

// Rings without a crossing come back unchanged. If even one crosses itself, the whole set is
// rebuilt with the even-odd rule, so holes take part and the number and order of rings can change.
std::vector<std::vector<TracePoint>> repair_self_crossings(std::vector<std::vector<TracePoint>> rings) {
  bool crosses = false;
  for (const auto& r : rings) crosses = crosses || ring_self_crosses(r);
  if (!crosses) return rings;
  core::CompoundPath path;
  for (const auto& r : rings) {
    core::Contour c;
    c.closed = true;
    for (const Pt& p : r) c.points.push_back({p.x, p.y, std::nullopt, std::nullopt, std::nullopt});
    path.contours.push_back(std::move(c));
  }
  std::vector<std::vector<TracePoint>> out;
  auto take = [&](const core::Ring& ring) {
    std::vector<TracePoint> r;
    for (const auto& p : ring) r.push_back({p.x, p.y});
    // Rings here do not repeat their first point, so a closing duplicate is removed.
    if (r.size() > 1 && r.front() == r.back()) r.pop_back();
    if (r.size() >= 3) out.push_back(std::move(r));
  };
  for (const auto& shape : core::shape_even_odd_regions(path)) {
    take(shape.exterior);
    for (const auto& hole : shape.holes) take(hole);
  }
  return out;
}

}  // namespace detail

// Turns the index map into coloured outlines. Borders between regions are traced once, smoothed
// once and then used from both sides, which keeps neighbouring outlines identical. The steps are
// clean-up, labelling, walking the borders, resolving clashes, and chaining borders into rings for
// each region that is not dropped.
std::vector<TracedRegion> trace_regions(const WorkingRecord& rec, const TraceParams& p) {
  const std::uint32_t w = rec.width, h = rec.height;
  if (w == 0 || h == 0 || rec.index.size() != std::size_t(w) * h) return {};
  const Scales sc = scales_of(rec, p);
  // Works on a copy, because the record may be the cached one and clean-up depends on the current
  // parameters.
  std::vector<std::uint32_t> map(rec.index);
  if (p.min_area_mm2 > 0 || p.min_feature_mm > 0) clean_up(map, rec, p, sc);

  std::vector<std::uint32_t> label;
  const std::uint32_t regions = label_components4(map, w, h, label);
  // One past the last label, so the area around the picture acts as a region of its own in border
  // tests and is skipped in assembly.
  const std::uint32_t outside = regions;
  std::vector<std::uint32_t> region_colour(regions, 0);
  for (std::size_t i = 0; i < map.size(); ++i) region_colour[label[i]] = map[i];

  const std::size_t cw = std::size_t(w) + 1;  // corner grid width
  auto pixel_region = [&](std::int64_t x, std::int64_t y) -> std::uint32_t {
    if (x < 0 || y < 0 || x >= w || y >= h) return outside;
    return label[std::size_t(y) * w + x];
  };
  // Pixel key for pinch pairing: outside pixels never pair, so any value works.
  auto pixel_key = [&](std::int64_t x, std::int64_t y) -> std::size_t {
    return std::size_t((y + 1) * (std::int64_t(w) + 2) + (x + 1));
  };
  auto is_junction = [&](std::int64_t cx, std::int64_t cy) {
    // The four picture corners are fixed points; otherwise a border running round the frame would
    // be smoothed and lose its square corners.
    if ((cx == 0 || cx == w) && (cy == 0 || cy == h)) return true;
    const std::uint32_t nw = pixel_region(cx - 1, cy - 1), ne = pixel_region(cx, cy - 1),
                        sw = pixel_region(cx - 1, cy), se = pixel_region(cx, cy);
    if (nw == ne && sw == se) return false;  // one region, or a straight border: the common case
    std::uint32_t v[4] = {nw, ne, sw, se};
    std::sort(v, v + 4);
    // Counts the different values after sorting: {2, 2, 5, 7} gives 3.
    const int distinct = 1 + (v[1] != v[0]) + (v[2] != v[1]) + (v[3] != v[2]);
    if (distinct >= 3) return true;
    // Two regions in a checkerboard pattern, where four borders meet and a walk could not tell
    // which way to go on.
    return distinct == 2 && nw == se && ne == sw;
  };
  // Edge ids: horizontal edge (x, y) from corner (x, y) to (x+1, y): y*w + x; vertical edge
  // (x, y) from corner (x, y) to (x, y+1): hcount + y*(w+1) + x.
  const std::size_t hcount = std::size_t(h + 1) * w;
  const std::size_t ecount = hcount + std::size_t(h) * cw;
  auto edge_boundary = [&](std::size_t e) {
    if (e < hcount) {
      const std::int64_t x = e % w, y = e / w;
      return pixel_region(x, y - 1) != pixel_region(x, y);
    }
    const std::size_t v = e - hcount;
    const std::int64_t x = v % cw, y = v / cw;
    return pixel_region(x - 1, y) != pixel_region(x, y);
  };
  // Steps along an edge leaving corner (cx, cy): returns edge id and the far corner.
  struct Step {
    std::size_t edge;
    std::int64_t nx, ny;
  };
  auto steps_from = [&](std::int64_t cx, std::int64_t cy, Step* out) {
    int k = 0;
    if (cx < w) out[k++] = {std::size_t(cy * w + cx), cx + 1, cy};
    if (cx > 0) out[k++] = {std::size_t(cy * w + cx - 1), cx - 1, cy};
    if (cy < h) out[k++] = {hcount + std::size_t(cy * std::int64_t(cw) + cx), cx, cy + 1};
    if (cy > 0) out[k++] = {hcount + std::size_t((cy - 1) * std::int64_t(cw) + cx), cx, cy - 1};
    return k;
  };
  // Left and right pixels of a directed unit step (y down: left of travel (dx, dy) is (dy, -dx)).
  auto sides = [&](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by,
                   std::int64_t& lx, std::int64_t& ly, std::int64_t& rx, std::int64_t& ry) {
    // Pixel centre = edge midpoint + half the normal; the numerators are always even.
    const std::int64_t dx = bx - ax, dy = by - ay;
    // For the step from (2,3) to (3,3) the left pixel is (2,2), above the edge, and the right
    // pixel is (2,3), below it.
    lx = (ax + bx + dy - 1) / 2;
    ly = (ay + by - dx - 1) / 2;
    rx = (ax + bx - dy - 1) / 2;
    ry = (ay + by + dx - 1) / 2;
  };

  std::vector<std::uint8_t> used(ecount, 0);
  std::vector<Border> borders;
  // Follows one border from a corner, marking its edges as used, until it reaches a junction or,
  // for a closed walk, returns to the start. The regions on the left and right stay the same all
  // the way.
  auto walk = [&](std::int64_t cx, std::int64_t cy, Step first, bool closed_walk) {
    Border b;
    b.closed = closed_walk;
    b.corners.push_back({double(cx), double(cy)});
    std::int64_t lx, ly, rx, ry;
    sides(cx, cy, first.nx, first.ny, lx, ly, rx, ry);
    b.left = pixel_region(lx, ly);
    b.right = pixel_region(rx, ry);
    b.first_left_pixel = pixel_key(lx, ly);
    b.first_right_pixel = pixel_key(rx, ry);
    b.start_corner = std::size_t(cy) * cw + cx;
    std::int64_t ax = cx, ay = cy;
    Step cur = first;
    for (;;) {
      used[cur.edge] = 1;
      sides(ax, ay, cur.nx, cur.ny, lx, ly, rx, ry);
      b.last_left_pixel = pixel_key(lx, ly);
      b.last_right_pixel = pixel_key(rx, ry);
      ax = cur.nx;
      ay = cur.ny;
      // Tested before the corner is stored, so a loop does not repeat its first corner.
      if (closed_walk && ax == cx && ay == cy) break;  // loop closed
      b.corners.push_back({double(ax), double(ay)});
      if (!closed_walk && is_junction(ax, ay)) break;
      Step next[4];
      const int k = steps_from(ax, ay, next);
      bool found = false;
      for (int i = 0; i < k; ++i) {
        if (!used[next[i].edge] && edge_boundary(next[i].edge)) {
          std::int64_t l2x, l2y, r2x, r2y;
          sides(ax, ay, next[i].nx, next[i].ny, l2x, l2y, r2x, r2y);
          // The continuation must separate the same two regions in the same orientation.
          if (pixel_region(l2x, l2y) == b.left && pixel_region(r2x, r2y) == b.right) {
            cur = next[i];
            found = true;
            break;
          }
        }
      }
      if (!found) break;
    }
    b.end_corner = std::size_t(ay) * cw + ax;
    borders.push_back(std::move(b));
  };
  // Borders that touch junctions have to be walked first. What is left afterwards consists of
  // loops without a junction, which the next loop can start at any edge.
  for (std::int64_t cy = 0; cy <= h; ++cy) {
    for (std::int64_t cx = 0; cx <= w; ++cx) {
      if (!is_junction(cx, cy)) continue;
      Step st[4];
      const int k = steps_from(cx, cy, st);
      for (int i = 0; i < k; ++i) {
        if (!used[st[i].edge] && edge_boundary(st[i].edge)) walk(cx, cy, st[i], false);
      }
    }
  }
  for (std::size_t e = 0; e < ecount; ++e) {
    if (used[e] || !edge_boundary(e)) continue;
    std::int64_t cx, cy;
    Step st;
    if (e < hcount) {
      cx = e % w;
      cy = e / w;
      st = {e, cx + 1, cy};
    } else {
      cx = (e - hcount) % cw;
      cy = (e - hcount) / cw;
      st = {e, cx, cy + 1};
    }
    walk(cx, cy, st, true);
  }

  // Smoothing and simplification per level, then repair crossings by raising levels.
  const double sigma = p.border_smooth_mm > 0 ? std::max(p.border_smooth_mm * sc.s, rec.factor) : 0;
  const double eps = p.rdp_eps_mm > 0 ? std::max(p.rdp_eps_mm * sc.s, 0.5) : 0;
  auto run = [&](Border& b) {
    // Level 2 turns off both smoothing and simplification, leaving the plain midpoint line.
    const double f = b.level == 0 ? 1.0 : b.level == 1 ? 0.5 : 0.0;
    process_border(b, sigma * f, eps * f);
  };
  for (auto& b : borders) run(b);
  // Weakening one border can make it clash with another, so the test is repeated until nothing
  // moves. Each border rises at most twice, so the loop ends.
  for (;;) {
    bool moved = false;
    for (std::size_t i : crossing_borders(borders)) {
      if (borders[i].level < 2) {
        ++borders[i].level;
        run(borders[i]);
        moved = true;
      }
    }
    if (!moved) break;
  }

  // Assembly: each region's border uses, oriented so the region lies on their left.
  struct Use {
    std::size_t border;
    bool reversed;
  };
  std::vector<std::vector<Use>> uses(regions);
  for (std::size_t i = 0; i < borders.size(); ++i) {
    // Every border is entered for the region on each side, reversed for the right one. The outside
    // has no list.
    if (borders[i].left < regions) uses[borders[i].left].push_back({i, false});
    if (borders[i].right < regions) uses[borders[i].right].push_back({i, true});
  }
  std::vector<TracedRegion> out;
  for (std::uint32_t r = 0; r < regions; ++r) {
    if (is_dropped(rec, region_colour[r])) continue;
    auto& list = uses[r];
    std::unordered_multimap<std::size_t, std::size_t> by_start;
    auto start_of = [&](const Use& u) {
      const Border& b = borders[u.border];
      return u.reversed ? b.end_corner : b.start_corner;
    };
    auto end_of = [&](const Use& u) {
      const Border& b = borders[u.border];
      return u.reversed ? b.start_corner : b.end_corner;
    };
    auto first_pixel = [&](const Use& u) {
      const Border& b = borders[u.border];
      // A reversed use starts at the far end of the border and has its region on the right, hence
      // the last right pixel.
      return u.reversed ? b.last_right_pixel : b.first_left_pixel;
    };
    auto last_pixel = [&](const Use& u) {
      const Border& b = borders[u.border];
      return u.reversed ? b.first_right_pixel : b.last_left_pixel;
    };
    for (std::size_t u = 0; u < list.size(); ++u) {
      // Loops are complete rings already and need no partner.
      if (!borders[list[u].border].closed) by_start.emplace(start_of(list[u]), u);
    }
    std::vector<std::uint8_t> done(list.size(), 0);
    std::vector<std::vector<Pt>> rings;
    for (std::size_t u0 = 0; u0 < list.size(); ++u0) {
      if (done[u0]) continue;
      std::vector<Pt> ring;
      auto append = [&](const Use& u, bool skip_first) {
        const auto& pts = borders[u.border].points;
        if (!u.reversed) {
          for (std::size_t k = skip_first ? 1 : 0; k < pts.size(); ++k) ring.push_back(pts[k]);
        } else {
          for (std::size_t k = pts.size() - (skip_first ? 1 : 0); k-- > 0;) ring.push_back(pts[k]);
        }
      };
      done[u0] = 1;
      if (borders[list[u0].border].closed) {
        append(list[u0], false);
      } else {
        std::size_t u = u0;
        append(list[u], false);
        for (;;) {
          const std::size_t corner = end_of(list[u]);
          std::size_t next = SIZE_MAX;
          std::size_t fallback = SIZE_MAX;
          auto range = by_start.equal_range(corner);
          for (auto it = range.first; it != range.second; ++it) {
            const std::size_t v = it->second;
            // The starting use is let through although it is done, so that arriving back at it is
            // recognised as closing the ring.
            if (done[v] && v != u0) continue;
            // At a pinch two uses of the region can start at the same corner. Staying with the
            // same pixel keeps the ring from jumping to the diagonal one.
            if (first_pixel(list[v]) == last_pixel(list[u])) {
              next = v;
              break;
            }
            // At an ordinary junction the region may fill several pixels around the corner, so the
            // pixels differ and the use that starts there is taken.
            if (fallback == SIZE_MAX) fallback = v;
          }
          if (next == SIZE_MAX) next = fallback;
          if (next == SIZE_MAX || next == u0) break;
          done[next] = 1;
          // Both uses contain the junction point, so the second one leaves it out.
          append(list[next], true);
          u = next;
        }
        // Relies on end points being exactly equal, as smoothing and simplification keep them.
        if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
      }
      // A border simplified to two points encloses no area.
      if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    if (rings.empty()) continue;
    std::size_t outer = 0;
    double outer_area = -1;
    for (std::size_t k = 0; k < rings.size(); ++k) {
      const double a = std::abs(ring_area(rings[k]));
      // The ring with the greatest area is taken as the outer one; the others are holes.
      if (a >= outer_area) {
        outer_area = a;
        outer = k;
      }
    }
    // Moves the outer ring to the front and keeps the order of the rest.
    std::rotate(rings.begin(), rings.begin() + outer, rings.begin() + outer + 1);
    const bool outer_positive = ring_area(rings[0]) > 0;
    for (std::size_t k = 1; k < rings.size(); ++k) {
      // Holes must run against the outer ring, or a nonzero fill would cover them.
      if ((ring_area(rings[k]) > 0) == outer_positive) std::reverse(rings[k].begin(), rings[k].end());
    }
    rings = detail::repair_self_crossings(std::move(rings));
    if (rings.empty()) continue;
    TracedRegion tr;
    tr.color = rec.palette[region_colour[r]];
    // Measured before any repair, and used just for the order below.
    tr.area = outer_area;
    for (auto& ring : rings) tr.contours.push_back({std::move(ring), true});
    out.push_back(std::move(tr));
  }
  // Largest first, so smaller regions are drawn later and end up on top. Equal areas keep label
  // order.
  std::stable_sort(out.begin(), out.end(),
                   [](const TracedRegion& a, const TracedRegion& b) { return a.area > b.area; });
  return out;
}

}  // namespace fennorbeck::digitize
