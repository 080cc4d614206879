// Stroke regions: the letter cut into faces along lines across the junction arms, each face
// given to the stroke whose shape overlaps it most.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"
#include "internal.hpp"

namespace fennorbeck::lettering {

std::pair<int64_t, int64_t> weld_key(Point p) {
  auto k = [](double v) {
    const double s = std::round(v * 1000000.0);  // half away from zero
    return std::isfinite(s) ? int64_t(std::clamp(s, -9e18, 9e18)) : int64_t{0};
  };
  return {k(p.x), k(p.y)};
}

Rings planar_faces(const std::vector<std::pair<Point, Point>>& segments) {
  // Split every segment at its crossings with the others, then weld the pieces' ends. Pairs are
  // found by a sweep over x (outline segments only meet their neighbours and the cut lines);
  // each pair is solved once, its two parameters going to both segments.
  const std::size_t n = segments.size();
  std::vector<std::vector<double>> cuts(n, std::vector<double>{0.0, 1.0});
  struct Bounds {
    double x0, x1, y0, y1;
  };
  std::vector<Bounds> box(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto [a, b] = segments[i];
    // Parameters may pass the ends by 1e-9 of the segment.
    const double sx = std::abs(b.x - a.x) * 2e-9 + 1e-300, sy = std::abs(b.y - a.y) * 2e-9 + 1e-300;
    box[i] = {std::min(a.x, b.x) - sx, std::max(a.x, b.x) + sx, std::min(a.y, b.y) - sy,
              std::max(a.y, b.y) + sy};
  }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  const auto finite_first = [&](std::size_t a, std::size_t b) {
    if (std::isnan(box[a].x0) != std::isnan(box[b].x0)) return std::isnan(box[b].x0);
    return box[a].x0 < box[b].x0;
  };
  std::stable_sort(order.begin(), order.end(), finite_first);
  constexpr double kLo = -1e-9, kHi = 1.000000001;
  for (std::size_t oi = 0; oi < n; ++oi) {
    const std::size_t i = order[oi];
    const auto [a, b] = segments[i];
    for (std::size_t oj = oi + 1; oj < n; ++oj) {
      const std::size_t j = order[oj];
      if (box[j].x0 > box[i].x1) break;
      if (box[j].y0 > box[i].y1 || box[j].y1 < box[i].y0) continue;
      const auto [c, d] = segments[j];
      const Point r = b - a, sd = d - c;
      const double den = core::cross(r, sd);
      if (!(std::abs(den) >= 1e-12)) continue;
      const double t = core::cross(c - a, sd) / den, u = core::cross(c - a, r) / den;
      if (t < kLo || t > kHi || u < kLo || u > kHi) continue;
      cuts[i].push_back(std::clamp(t, 0.0, 1.0));
      cuts[j].push_back(std::clamp(u, 0.0, 1.0));
    }
  }
  for (auto& c : cuts) std::sort(c.begin(), c.end());
  std::map<std::pair<int64_t, int64_t>, std::size_t> ids;
  std::vector<Point> pts;
  auto id_of = [&](Point p) {
    const auto [it, fresh] = ids.try_emplace(weld_key(p), pts.size());
    if (fresh) pts.push_back(p);
    return it->second;
  };
  std::set<std::pair<std::size_t, std::size_t>> edges;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto [a, b] = segments[i];
    std::size_t prev = id_of(a + (b - a) * cuts[i][0]);
    for (std::size_t k = 1; k < cuts[i].size(); ++k) {
      const std::size_t cur = id_of(a + (b - a) * cuts[i][k]);
      if (cur != prev) edges.insert({std::min(prev, cur), std::max(prev, cur)});
      prev = cur;
    }
  }
  std::vector<std::vector<std::size_t>> out(pts.size());
  for (const auto& [u, v] : edges) out[u].push_back(v), out[v].push_back(u);
  auto ang = [&](std::size_t u, std::size_t v) {
    return std::atan2(pts[v].y - pts[u].y, pts[v].x - pts[u].x);
  };
  for (std::size_t u = 0; u < pts.size(); ++u)
    std::stable_sort(out[u].begin(), out[u].end(),
                     [&](std::size_t a, std::size_t b) { return ang(u, a) < ang(u, b); });
  std::set<std::pair<std::size_t, std::size_t>> used;
  Rings faces;
  for (const auto& [eu, ev] : edges)
    for (auto [u, v] : {std::pair{eu, ev}, std::pair{ev, eu}}) {
      if (used.count({u, v})) continue;
      Ring face;
      std::size_t a = u, b = v;
      for (std::size_t guard = 0; guard <= 2 * edges.size() && used.insert({a, b}).second; ++guard) {
        face.push_back(pts[a]);
        // Next edge: the one just clockwise of the way back, keeping the face on the left.
        const auto& nb = out[b];
        const auto back = std::find(nb.begin(), nb.end(), a);
        const std::size_t pos = std::size_t(back - nb.begin());
        const std::size_t next = nb[(pos + nb.size() - 1) % nb.size()];
        a = b;
        b = next;
      }
      if (face.size() >= 3 && ring_signed_area(face) > 1e-9) faces.push_back(std::move(face));
    }
  return faces;
}

namespace {

struct Box {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(Point p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  bool meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

Box box_of(const Rings& rs) {
  Box b;
  for (const Ring& r : rs)
    for (Point p : r) b.add(p);
  return b;
}

// Distance along the ray from p in direction d to the nearest outline segment.
double ray_to_outline(Point p, Point d, const Rings& rings) {
  double best = INFINITY;
  for (const Ring& r : rings)
    for (std::size_t i = 0; r.size() > 2 && i < r.size(); ++i) {
      const Point a = r[i], e = r[(i + 1) % r.size()] - a;
      const double den = core::cross(d, e);
      if (std::abs(den) <= 1e-15) continue;
      const double t = core::cross(a - p, e) / den, u = core::cross(a - p, d) / den;
      if (t > 1e-9 && u >= 0 && u <= 1) best = std::min(best, t);
    }
  return best;
}

}  // namespace

std::vector<Rings> stroke_regions(const std::vector<LetterStroke>& strokes,
                                  const std::vector<StrokeJunction>& junctions, const Rings& rings,
                                  double step) {
  std::vector<Rings> regions(strokes.size());
  if (strokes.empty()) return regions;
  std::vector<std::pair<Point, Point>> segs;
  for (const Ring& r : rings)
    for (std::size_t i = 0; r.size() > 2 && i < r.size(); ++i)
      segs.push_back({r[i], r[(i + 1) % r.size()]});
  const double reach = 2 * step + 1e-5;
  for (const StrokeJunction& j : junctions) {
    if (j.kind != "T" && j.kind != "Y" && j.kind != "elbow" && j.kind != "crossing") continue;
    for (std::size_t k = 0; k < 4; ++k) {
      if (!j.arms[k]) continue;
      const JunctionArm& arm = *j.arms[k];
      Point e{arm.end.x, arm.end.y};
      const Point dir = arm.direction;
      const Point n{-dir.y, dir.x};
      // Arm ends too near the junction are moved out so that the cut leaves it a face.
      double out = core::dot(e - j.centre, dir);
      if (!std::isfinite(out) || out < 1e-12) out = -1000;
      if (out < reach) e = e + dir * (reach - std::max(out, 0.0));
      // The cut runs across the arm from outline to outline (a little beyond, so the pieces
      // meet the outline in a proper crossing); without an outline on a side it reaches
      // 1.5 times its width past the arm.
      const double w = std::max(arm.end.half_width, 1e-3);
      const double ta = ray_to_outline(e, -n, rings), tb = ray_to_outline(e, n, rings);
      const double margin = std::max(1e-3, 0.05 * w);
      const Point a = std::isfinite(ta) ? e - n * (ta + margin) : e - n * (w + 3 * w);
      const Point b = std::isfinite(tb) ? e + n * (tb + margin) : e + n * (w + 3 * w);
      segs.push_back({a, b});
    }
  }
  const Rings faces = planar_faces(segs);
  // A letter cuts into a few dozen faces; a self-crossing scribble into thousands, each an
  // overlay with the letter. Past the bound strokes own no separate region (callers then use
  // the whole outline), which keeps bad outlines from running away.
  constexpr std::size_t kMaxFaces = 64;
  if (faces.size() > kMaxFaces) return regions;
  // The letter once without self-crossings, so each face's overlay with it stays small.
  const Rings letter = overlay_ring_lists(rings, {}, RingOp::Union);
  // Overlaps of faces with stroke shapes are measured on a shared raster (the letter's box
  // plus 5 on every side, 256 pixels on the longer side): a union of a few hundred discs per
  // stroke through the overlay would cost more than the rest of the analysis together.
  Box frame = box_of(rings);
  const double side = std::max({frame.x1 - frame.x0 + 10, frame.y1 - frame.y0 + 10, 1e-9});
  const double scale = 255.0 / side;
  auto raster = [&] { return DiscRaster(frame.x0 - 5, frame.y0 - 5, scale, 256, 256); };
  std::vector<DiscRaster> shapes;
  for (const auto& st : strokes) {
    shapes.push_back(raster());
    for (std::size_t i = 0; i < st.centre.size(); ++i) {
      const double hw = i < st.half_widths.size() ? st.half_widths[i]
                        : st.half_widths.empty()   ? 0.0
                                                   : st.half_widths.back();
      shapes.back().paint(st.centre[i].x, st.centre[i].y,
                          std::max(std::isfinite(hw) ? hw : 0.0, 0.3));
    }
  }
  std::vector<Rings> mine(strokes.size());
  for (const Ring& f : faces) {
    const Rings piece = overlay_ring_lists({f}, letter, RingOp::Intersection);
    if (!(std::abs(ring_list_area(piece)) > 1e-9)) continue;
    DiscRaster cover = raster();
    cover.fill(piece);
    std::optional<std::size_t> best;
    std::size_t best_count = 0;
    for (std::size_t s = 0; s < strokes.size(); ++s) {
      const std::size_t c = cover.count_and(shapes[s]);
      if (c > 0 && c >= best_count) best = s, best_count = c;
    }
    if (best) mine[*best].insert(mine[*best].end(), piece.begin(), piece.end());
  }
  for (std::size_t s = 0; s < strokes.size(); ++s)
    if (!mine[s].empty()) regions[s] = overlay_ring_lists(mine[s], {}, RingOp::Union);
  return regions;
}

}  // namespace fennorbeck::lettering
