// Outline features: the tips and notches where a ring turns round an end of its own skeleton.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering {

core::StrokeSkeleton strokestyle_skeleton(const Rings& rings, int mode, bool closed) {
  try {
    if (mode == 0) return core::skeleton_from_cdt(rings, true, false);
    if (mode == 1) return core::skeleton_from_cdt(rings, true, true);
    return core::skeleton_from_cdt(rings, closed, std::nullopt);
  } catch (const std::exception&) {
    // A triangulation that cannot be built leaves no skeleton, hence no strokes.
    return {};
  }
}

namespace {

// Beyond this angle at the centre the centre lies too near the chord for its side to count
// (a round stroke end touches its disc almost diametrically, with jitter either way).
constexpr double kDiametricAngle = 3.0;

uint32_t mod_n(int64_t a, std::size_t n) {
  return static_cast<uint32_t>(positive_mod(a, static_cast<int64_t>(n)));
}

void set_mid(OutlineFeature& f, const Ring& ring, bool closed) {
  const std::size_t n = ring.size();
  if (closed)
    f.mid = mod_n(int64_t(f.start) + mod_n(int64_t(f.end) - f.start, n) / 2, n);
  else
    f.mid = f.start + (f.end - f.start) / 2;
  f.point = ring[f.mid];
}

double mean_segment(const Ring& ring) {
  if (ring.size() < 2) return 1.0;
  const auto arcs = core::ring_arc_lengths(ring, true);
  return arcs.back() / double(ring.size());
}

// Steps 1 and 2 of the refinement: order by mid, one feature per mid, overlaps resolved.
void order_and_resolve(std::vector<OutlineFeature>& fs, std::size_t n) {
  std::stable_sort(fs.begin(), fs.end(),
                   [](const OutlineFeature& a, const OutlineFeature& b) { return a.mid < b.mid; });
  if (fs.size() >= 2) {
    const auto& last = fs.back();
    const auto& prev = fs[fs.size() - 2];
    if (mod_n(int64_t(last.mid) - prev.mid, n) > mod_n(int64_t(fs.front().mid) - last.mid, n))
      std::rotate(fs.rbegin(), fs.rbegin() + 1, fs.rend());
  }
  std::vector<OutlineFeature> unique;
  for (auto& f : fs) {
    bool seen = false;
    for (const auto& u : unique) seen = seen || u.mid == f.mid;
    if (!seen) unique.push_back(std::move(f));
  }
  fs = std::move(unique);
  if (fs.size() < 2) return;
  for (std::size_t i = 0; i < fs.size(); ++i) {
    OutlineFeature& a = fs[i];
    OutlineFeature& b = fs[(i + 1) % fs.size()];
    if (mod_n(int64_t(b.mid) - a.end, n) >= mod_n(int64_t(b.mid) - b.start, n)) continue;
    if (mod_n(int64_t(a.end) - a.start, n) <= mod_n(int64_t(b.end) - b.start, n)) {
      b.start = a.end;
      b.mid = mod_n(int64_t(a.end) + mod_n(int64_t(b.end) - a.end, n) / 2, n);
    } else {
      a.end = b.start;
      a.mid = mod_n(int64_t(a.start) + mod_n(int64_t(b.start) - a.start, n) / 2, n);
    }
  }
}

// The smaller disc (equal radii allowed) lies over 98 % inside the other, with the same sign
// unless told otherwise.
bool same_disc(const OutlineFeature& a, const OutlineFeature& b, bool same_sign = true) {
  if (same_sign && a.sign != b.sign) return false;
  const double small = std::min(a.radius, b.radius);
  const double disc = std::numbers::pi * small * small;
  return disc > 0 &&
         core::circle_intersection_area(a.centre, a.radius, b.centre, b.radius) / disc > 0.98;
}

}  // namespace

std::vector<OutlineFeature> find_features(const Ring& points, bool closed, uint8_t whole_ring,
                                          const core::StrokeSkeleton* skeleton) {
  std::vector<OutlineFeature> out;
  const std::size_t n = points.size();
  if (n < 2) return out;
  const core::StrokeSkeleton sk = skeleton ? *skeleton : strokestyle_skeleton({points}, 2, closed);
  for (const auto& [id, nbrs] : sk.adjacency) {
    if (nbrs.size() != 1 || sk.hull_nodes.count(id)) continue;
    const auto it = sk.nodes.find(id);
    if (it == sk.nodes.end()) continue;
    const core::SkeletonNode& node = it->second;
    const auto [a, b] = node.chord;
    if (a >= n || b >= n) continue;
    OutlineFeature f;
    if (closed) {
      // The short way round: forward from a when b is nearer ahead than behind.
      const bool forward = mod_n(int64_t(b) - int64_t(a), n) < mod_n(int64_t(a) - int64_t(b), n);
      f.start = uint32_t(forward ? a : b);
      f.end = uint32_t(forward ? b : a);
    } else {
      f.start = uint32_t(std::min(a, b));
      f.end = uint32_t(std::max(a, b));
    }
    set_mid(f, points, closed);
    const Point c = node.centre, s = points[f.start], e = points[f.end];
    // The centre lies on the inner side of the chord from E to S, the run's mid point on the
    // outer side; when the disc touches almost diametrically the centre sits on the chord and
    // the mid point is tested instead, with the sides swapped.
    const bool diametric = !(std::abs(signed_angle(s - c, e - c)) <= kDiametricAngle);
    const Point p = diametric ? f.point : c;
    const bool right = (p.x - e.x) * (s.y - e.y) > (s.x - e.x) * (p.y - e.y);
    const bool left = (p.x - e.x) * (s.y - e.y) < (s.x - e.x) * (p.y - e.y);
    f.sign = (diametric ? left : right) ? 1 : -1;
    f.centre = c;
    f.radius = node.r;
    f.whole_ring = whole_ring;
    out.push_back(std::move(f));
  }
  // Leaves whose discs are nearly the same disc (the jittered centre of a round end) are one
  // feature: keep the largest of them.
  std::vector<double> radii;
  for (const auto& f : out) radii.push_back(f.radius);
  std::vector<bool> keep(out.size(), true);
  const auto by_size = stable_order_by(radii, true);
  for (std::size_t i = 0; i < by_size.size(); ++i)
    for (std::size_t j = 0; j < i && keep[by_size[i]]; ++j)
      if (keep[by_size[j]] && same_disc(out[by_size[i]], out[by_size[j]]))
        keep[by_size[i]] = false;
  std::vector<OutlineFeature> kept;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (keep[i]) kept.push_back(std::move(out[i]));
  return kept;
}

bool features_coincide(const OutlineFeature& c, const OutlineFeature& f) {
  // Equal radii count as smaller: on a round end every leaf has the same disc.
  if (c.sign != f.sign || !(c.radius <= f.radius)) return false;
  const double small = std::min(c.radius, f.radius);
  const double disc = std::numbers::pi * small * small;
  if (!(disc > 0)) return false;
  return core::circle_intersection_area(c.centre, c.radius, f.centre, f.radius) / disc > 0.98;
}

void widen_round_notches(std::vector<OutlineFeature>& fs, const Ring& ring) {
  const std::size_t n = ring.size(), m = fs.size();
  if (n < 2 || m == 0) return;
  const double seg = mean_segment(ring);
  // Widen a copy, smallest discs first, each run growing over the points that lie on its
  // disc's circle and stopping at its neighbours' runs as already widened.
  std::vector<OutlineFeature> wide = fs;
  std::vector<double> radii;
  for (const auto& f : fs) radii.push_back(f.radius);
  auto on_circle = [&](const OutlineFeature& f, uint32_t k) {
    return std::abs(core::distance(ring[k], f.centre) - f.radius) < 0.01 * f.radius;
  };
  for (std::size_t i : stable_order_by(radii)) {
    OutlineFeature& f = wide[i];
    const OutlineFeature& prev = wide[(i + m - 1) % m];
    const OutlineFeature& next = wide[(i + 1) % m];
    bool moved = false;
    for (std::size_t k = 0; k < n; ++k) {
      const uint32_t s = mod_n(int64_t(f.start) - 1, n);
      if ((m > 1 && f.start == prev.end) || s == f.end || !on_circle(f, s)) break;
      f.start = s, moved = true;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const uint32_t e = mod_n(int64_t(f.end) + 1, n);
      if ((m > 1 && f.end == next.start) || e == f.start || !on_circle(f, e)) break;
      f.end = e, moved = true;
    }
    if (moved) set_mid(f, ring, true);
  }
  // Only a concave feature takes its widened run, and only when that run is a clean arc of a
  // disc a few segments across: the notch of a round bowl meeting a stem.
  for (std::size_t i = 0; i < m; ++i) {
    OutlineFeature& f = fs[i];
    const OutlineFeature& w = wide[i];
    const double r = f.radius;
    if (f.sign >= 0 || (w.start == f.start && w.end == f.end) || !(r > seg && r <= 9 * seg))
      continue;
    bool clean = true;
    double length = 0;
    const uint32_t span = mod_n(int64_t(w.end) - w.start, n);
    for (uint32_t k = 0; k <= span && clean; ++k) {
      const uint32_t at = (w.start + k) % n;
      clean = std::abs(core::distance(ring[at], f.centre) - r) <= 0.04 * r;
      if (k > 0) length += core::distance(ring[(at + n - 1) % n], ring[at]);
    }
    if (clean && length <= std::numbers::pi * r) f.start = w.start, f.end = w.end, f.mid = w.mid;
  }
}

std::vector<OutlineFeature> ring_features(const Ring& ring, uint32_t ring_index,
                                          double min_extent, const core::StrokeSkeleton* skeleton) {
  const std::size_t n = ring.size();
  std::vector<OutlineFeature> fs = find_features(ring, true, 1, skeleton);
  if (fs.empty()) return fs;
  order_and_resolve(fs, n);

  // The leaves of each open run, by its ends: a gap left unchanged by a round is searched once.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<OutlineFeature>> run_leaves;
  for (int round = 0; round < 3 && fs.size() >= 1; ++round) {
    const std::size_t before = fs.size();
    std::vector<OutlineFeature> added;
    for (std::size_t i = 0; i < fs.size(); ++i) {
      const OutlineFeature& a = fs[i];
      const OutlineFeature& b = fs[(i + 1) % fs.size()];
      const uint32_t gap = mod_n(int64_t(b.start) - a.end, n);
      if (gap < 4) continue;
      auto [leaves, fresh] = run_leaves.try_emplace({a.end, gap});
      if (fresh) {
        Ring run;
        for (uint32_t k = 0; k <= gap; ++k) run.push_back(ring[(a.end + k) % n]);
        leaves->second = find_features(run, false, 0);
      }
      std::optional<OutlineFeature> best;
      for (OutlineFeature c : leaves->second) {
        c.start = (a.end + c.start) % n;
        c.end = (a.end + c.end) % n;
        c.mid = (a.end + c.mid) % n;
        // A leaf of the open run on its neighbour's own disc is that neighbour seen again,
        // whatever sign the open run's shorter chord gives it.
        if (features_coincide(c, a) || features_coincide(c, b) || same_disc(c, a, false) ||
            same_disc(c, b, false))
          continue;
        if (!best || c.radius < best->radius) best = std::move(c);
      }
      if (best) {
        best->point = ring[best->mid];
        added.push_back(std::move(*best));
      }
    }
    for (auto& f : added) fs.push_back(std::move(f));
    order_and_resolve(fs, n);
    if (fs.size() == before) break;
  }

  if (fs.size() >= 3) {
    std::erase_if(fs, [&](const OutlineFeature& f) {
      return f.sign < 0 && f.radius >= 0.15 * min_extent;
    });
  }

  widen_round_notches(fs, ring);

  const double tol = 0.1 * mean_segment(ring);
  const std::size_t m = fs.size();
  for (std::size_t i = 0; i < m; ++i) {
    OutlineFeature& f = fs[i];
    f.ring = ring_index;
    f.point = ring[f.mid];
    f.run.clear();
    for (uint32_t k = 0, len = mod_n(int64_t(f.end) - f.start, n); k <= len; ++k)
      f.run.push_back((f.start + k) % n);
    const OutlineFeature& prev = fs[(i + m - 1) % m];
    const OutlineFeature& next = fs[(i + 1) % m];
    // Side A: previous end .. this start (reversed); side B: this end .. next start.
    auto span = [&](uint32_t from, uint32_t to) {
      std::vector<uint32_t> s;
      uint32_t len = mod_n(int64_t(to) - from, n);
      if (m == 1) len = uint32_t(n / 2);
      if (len < 1) len = 1;
      for (uint32_t k = 0; k <= len; ++k) s.push_back((from + k) % n);
      return s;
    };
    f.side_a = span(m == 1 ? mod_n(int64_t(f.start) - int64_t(n / 2), n) : prev.end, f.start);
    std::reverse(f.side_a.begin(), f.side_a.end());
    f.side_b = span(f.end, m == 1 ? uint32_t((f.end + n / 2) % n) : next.start);
    auto first_dir = [&](const std::vector<uint32_t>& side) {
      Polyline pts;
      for (uint32_t k : side) pts.push_back(ring[k]);
      const auto dirs = tangent_directions(pts, tol);
      return dirs.empty() ? Point{} : dirs.front();
    };
    f.tangents = FeatureTangents{ring[f.side_a.front()], first_dir(f.side_a),
                                 ring[f.side_b.front()], first_dir(f.side_b)};
  }
  return fs;
}

}  // namespace fennorbeck::lettering
