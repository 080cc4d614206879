// Boolean-operation timings on the shapes the engine must handle: smooth outlines (the common
// case) and two dense stars whose edges cross about 130,000 times (the stress case).
#include <benchmark/benchmark.h>

#include <cmath>
#include <tuple>

#include "fennorbeck/core/boolean.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/stitch/generators/clean_fill.hpp"

using namespace fennorbeck::core;

namespace {

Ring smooth_outline(Point centre, double phase) {
  Ring r;
  for (int i = 0; i < 2000; ++i) {
    const double t = 2 * M_PI * i / 2000;
    const double rad = 100 + 12 * std::sin(7 * (t + phase)) + 5 * std::cos(13 * (t + phase));
    r.push_back({centre.x + rad * std::cos(t), centre.y + rad * std::sin(t)});
  }
  return r;
}

Ring dense_star(Point centre) {
  Ring r;
  for (int i = 0; i < 2000; ++i) {
    const double t = 2 * M_PI * i / 2000, rad = (i % 2) ? 40 : 100;
    r.push_back({centre.x + rad * std::cos(t), centre.y + rad * std::sin(t)});
  }
  return r;
}

void BM_UnionSmooth2000(benchmark::State& state) {
  const Ring a = smooth_outline({0, 0}, 0), b = smooth_outline({60, 20}, 0.4);
  for (auto _ : state) benchmark::DoNotOptimize(overlay_rings({a}, {b}, BoolOp::Union));
}
BENCHMARK(BM_UnionSmooth2000)->Unit(benchmark::kMillisecond);

void BM_UnionDenseStars2000(benchmark::State& state) {
  const Ring a = dense_star({0, 0}), b = dense_star({30, 10});
  for (auto _ : state) benchmark::DoNotOptimize(overlay_rings({a}, {b}, BoolOp::Union));
}
BENCHMARK(BM_UnionDenseStars2000)->Unit(benchmark::kMillisecond);

CompoundPath as_shape(const Ring& ring) {
  Contour c{"c", {}, true};
  for (Point p : ring) c.points.push_back({p.x, p.y, std::nullopt, std::nullopt, std::nullopt});
  return {{c}, {}};
}

// The same pair through the compound-path interface: flattening, overlay and rebuilt contours.
void BM_BooleanOpUnionSmooth2000(benchmark::State& state) {
  const CompoundPath a = as_shape(smooth_outline({0, 0}, 0)),
                     b = as_shape(smooth_outline({60, 20}, 0.4));
  for (auto _ : state) benchmark::DoNotOptimize(boolean_op_compound_paths(a, b, "union"));
}
BENCHMARK(BM_BooleanOpUnionSmooth2000)->Unit(benchmark::kMillisecond);

// 200 circles of 64 points, radius 10, 7 mm apart on a 20 x 10 grid, folded by union.
void BM_BooleanOpManyCircles200(benchmark::State& state) {
  std::vector<CompoundPath> circles;
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 20; ++col) {
      Ring r;
      for (int k = 0; k < 64; ++k) {
        const double t = 2 * M_PI * k / 64;
        r.push_back({7.0 * col + 10 * std::cos(t), 7.0 * row + 10 * std::sin(t)});
      }
      circles.push_back(as_shape(r));
    }
  for (auto _ : state) benchmark::DoNotOptimize(boolean_op_many_core(circles, "union", 0));
}
BENCHMARK(BM_BooleanOpManyCircles200)->Unit(benchmark::kMillisecond);

// A 10,000-vertex outline like a traced bitmap edge: stair steps of a pixel grid on a wobbly
// blob, welded at 0.3 mm.
void BM_WeldTracedOutline10000(benchmark::State& state) {
  Ring r;
  const double px = 0.1;
  for (int i = 0; i < 5000; ++i) {
    const double t = 2 * M_PI * i / 5000;
    const double rad = 60 + 8 * std::sin(5 * t) + 3 * std::cos(17 * t);
    const Point p{std::round(rad * std::cos(t) / px) * px, std::round(rad * std::sin(t) / px) * px};
    const Point q{std::round(rad * std::cos(t + M_PI / 5000) / px) * px, p.y};
    r.push_back(p);
    r.push_back(q);
  }
  r.push_back(r.front());
  const std::vector<Polygon> polys{{r, {}}};
  for (auto _ : state) benchmark::DoNotOptimize(simplify_and_merge_shapes(polys, 0.3));
}
BENCHMARK(BM_WeldTracedOutline10000)->Unit(benchmark::kMillisecond);

// The inward offset the fills take of a traced 2,000-vertex outline with two holes (tenths of a
// millimetre, about 200 mm across): one overlay of the shape against every edge swept inwards,
// thousands of overlapping quads and discs. Argument: the offset distance.
void BM_CleanFillTraced2000(benchmark::State& state) {
  Polygon shape;
  for (int i = 0; i < 2000; ++i) {
    const double a = 2 * M_PI * i / 2000;
    const double r = 1000 + 60 * std::sin(7 * a) + 25 * std::cos(23 * a);
    shape.exterior.push_back({r * std::cos(a), r * std::sin(a)});
  }
  for (auto [c, rad, n] : {std::tuple{Point{300, 0}, 120.0, 64}, {Point{-350, 200}, 80.0, 48}}) {
    Ring h;
    for (int i = 0; i < n; ++i) {
      const double a = -2 * M_PI * i / n;
      h.push_back({c.x + rad * std::cos(a), c.y + rad * std::sin(a)});
    }
    shape.holes.push_back(h);
  }
  const double d = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(fennorbeck::stitch::clean_fill_polygon(shape, d));
}
BENCHMARK(BM_CleanFillTraced2000)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
