// The stroke graph: one vertex per skeleton branch, links where one stroke runs on.
#include <cmath>

#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering {

// Keeps the links between branches as symmetric sets and scores how well one line end runs on into
// another. Building the graph only fills the vertices with samples; links are added and removed
// separately, always in both directions, so a component comes out the same from any of its
// members.
void StrokeGraph::link(std::size_t a, std::size_t b) {
  links[a].insert(b);
  links[b].insert(a);
}

void StrokeGraph::unlink(std::size_t a, std::size_t b) {
  if (auto it = links.find(a); it != links.end()) it->second.erase(b);
  if (auto it = links.find(b); it != links.end()) it->second.erase(a);
}

std::set<std::size_t> StrokeGraph::component(std::size_t branch) const {
  // A branch is queued only when first seen, so cycles end; one without links forms its own
  // component.
  std::set<std::size_t> seen{branch};
  std::vector<std::size_t> todo{branch};
  while (!todo.empty()) {
    const std::size_t b = todo.back();
    todo.pop_back();
    if (const auto it = links.find(b); it != links.end())
      for (std::size_t m : it->second)
        if (seen.insert(m).second) todo.push_back(m);
  }
  return seen;
}

StrokeGraph build_stroke_graph(const core::StrokeSkeleton& sk, const StrokeAssignment& as) {
  StrokeGraph g;
  for (std::size_t b = 0; b < as.branches.size(); ++b) {
    // The vertex is created even if none of its nodes is found, so sample lists can be empty.
    auto& samples = g.vertices[b];
    for (std::size_t n : as.branches[b]) {
      const auto it = sk.nodes.find(n);
      if (it == sk.nodes.end()) continue;
      samples.push_back({it->second.centre.x, it->second.centre.y, it->second.r, 1.0, n});
    }
  }
  return g;
}

double continuation_score(Point p, Point dp, Point q, Point dq, double sigma) {
  // Angles are taken against the reversed dp: with dp = (-1, 0), dq = (1, 0) and q to the right of
  // p, both cosines below are 1 and the score peaks.
  const double theta = std::atan2(-dp.y, -dp.x);
  const double h = (std::atan2(dq.y, dq.x) - theta) / 2;
  const double e = std::cos(h) / 0.2209 + std::cos(std::atan2(q.y - p.y, q.x - p.x) - theta - h) / 0.0729;
  const Point d = q - p;
  const double gauss = -core::dot(d, d) / (2 * sigma * sigma);
  // cosh(E) / C written as a sum of exponentials of logs, so a large E cannot overflow.
  const double log_c = std::log(69666047.2753351 * 0.602 * 2);
  const double s = std::exp(gauss + std::abs(e) - log_c) + std::exp(gauss - std::abs(e) - log_c);
  // A zero sigma with p equal to q gives 0 / 0, which counts as no continuation.
  return std::isnan(s) ? 0.0 : s;
}

}  // namespace fennorbeck::lettering
