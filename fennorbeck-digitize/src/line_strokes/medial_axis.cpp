#include "line_strokes/medial_axis.hpp"

#include <cmath>

#include "fennorbeck/core/skeleton.hpp"

namespace fennorbeck::digitize {

namespace {
constexpr double kMergeMm = 1e-3;
}  // namespace

std::vector<Branch> medial_axis(const std::vector<PointList>& rings, const OutlineIndex& index) {
  // Points that agree within 1e-7 mm are one point to the triangulation.
  const auto same = [](Point a, Point b) {
    return std::abs(a.x - b.x) <= 1e-7 && std::abs(a.y - b.y) <= 1e-7;
  };
  core::Rings clean;
  for (const PointList& ring : rings) {
    PointList r;
    for (const Point& p : ring)
      if (r.empty() || !same(r.back(), p)) r.push_back(p);
    while (r.size() > 1 && same(r.back(), r.front())) r.pop_back();
    if (r.size() >= 3) clean.push_back(std::move(r));
  }
  std::vector<Branch> out;
  if (clean.empty()) return out;
  const core::StrokeSkeleton sk = core::skeleton_from_cdt(clean, true, false);
  for (const std::vector<std::size_t>& chain : core::strokestyle_graph_walk(sk.adjacency)) {
    Branch b;
    b.closed = chain.size() > 2 && chain.front() == chain.back();
    const std::size_t n = b.closed ? chain.size() - 1 : chain.size();
    for (std::size_t k = 0; k < n; ++k) {
      const Point p = sk.nodes.at(chain[k]).centre;
      if (!core::is_finite(p)) continue;
      // Points closer than a micron to the one before (cocircular outline points give nearly
      // equal centres) add nothing but a segment of random direction; the ends stay where they
      // are, so a close last point replaces the inner point before it.
      if (!b.pts.empty() && core::distance(b.pts.back(), p) < kMergeMm) {
        if (k + 1 < n) continue;
        if (b.pts.size() > 1) b.pts.pop_back();
      }
      b.pts.push_back(p);
    }
    for (const Point& p : b.pts) b.w.push_back(2 * index.nearest(p, INFINITY));
    if (b.pts.size() >= 2) out.push_back(std::move(b));
  }
  return out;
}

}  // namespace fennorbeck::digitize
