// Line-art figures. Redwork: 1,000 strokes with about 5,000 crossings in "double" and
// "single", and 3,000 short separate strokes in "single" (inputs through the strokes JSON
// reader, as the export's). Stitch types: a 4 x 40 mm band with the satin check of a straight
// reading, and 2-megapixel regions. Stroke extraction of a 100 mm grid of 3 mm lines with 20
// junctions, and growth of a 2,000-vertex outline into 20 neighbours.
// bench/digitize_lines.mjs runs the same inputs on the module.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <cmath>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/digitize/growth.hpp"
#include "fennorbeck/digitize/redwork.hpp"
#include "fennorbeck/digitize/stitch_types.hpp"

namespace {

// The same xorshift as bench/digitize_lines.mjs, so both print figures for one input.
struct Xorshift {
  std::uint32_t s = 2463534242u;
  double next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s / 4294967296.0;
  }
};

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// 500 horizontal and 500 vertical strokes of 14 mm scattered over 100 mm: about 4,900 crossings.
std::string crossing_strokes() {
  Xorshift r;
  std::string s = R"({"width":100,"height":100,"strokes":[)";
  for (int i = 0; i < 1000; ++i) {
    const double x = r.next() * 86, y = r.next() * 86, c = r.next() * 100;
    const bool h = i % 2 == 0;
    const double x0 = h ? x : c, y0 = h ? c : y, x1 = h ? x + 14 : c, y1 = h ? c : y + 14;
    if (i) s += ',';
    s += R"({"points":[[)" + num(x0) + "," + num(y0) + "],[" + num(x1) + "," + num(y1) + "]]}";
  }
  return s + "]}";
}

// 3,000 strokes of 3.2 mm, 3 mm apart: no bridges, 3,000 parts.
std::string separate_strokes() {
  std::string s = R"({"width":310,"height":180,"strokes":[)";
  for (int i = 0; i < 3000; ++i) {
    const double x = (i % 50) * 6.2, y = (i / 50) * 3.0;
    if (i) s += ',';
    s += R"({"points":[[)" + num(x) + "," + num(y) + "],[" + num(x + 3.2) + "," + num(y) + "]]}";
  }
  return s + "]}";
}

void run(benchmark::State& state, const std::string& input, const char* params) {
  for (auto _ : state) {
    const auto r = fennorbeck::digitize::autodigitize_redwork_paths(input, params);
    benchmark::DoNotOptimize(r.paths.size());
    state.counters["crossings"] = double(r.stats.crossings);
    state.counters["paths"] = double(r.stats.paths);
  }
  state.SetLabel(std::to_string(input.size()) + " bytes");
}

void BM_RedworkCrossingsDouble(benchmark::State& state) {
  run(state, crossing_strokes(), R"({"passes":"double"})");
}
void BM_RedworkCrossingsSingle(benchmark::State& state) {
  run(state, crossing_strokes(), R"({"passes":"single"})");
}
void BM_RedworkSeparateSingle(benchmark::State& state) {
  run(state, separate_strokes(), R"({"passes":"single","width_mm":310})");
}

using fennorbeck::core::Point;
using PointList = std::vector<Point>;
namespace dg = fennorbeck::digitize;
namespace core = fennorbeck::core;

PointList rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

PointList circle(double cx, double cy, double r, int n) {
  PointList p;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

void BM_StitchTypesBandSatinCheck(benchmark::State& state) {
  // The reading a satin reader gives for a straight band: rungs 0.4 mm apart.
  const dg::ShapeSatinReader reader = [](const PointList&, const std::vector<PointList>&) {
    dg::ShapeSatinReading r;
    dg::ShapeSatinReading::Column c;
    for (int k = 0; k <= 100; ++k) c.left.push_back({k * 0.4, 4}), c.right.push_back({k * 0.4, 0});
    r.columns.push_back(c);
    return std::optional<dg::ShapeSatinReading>(r);
  };
  for (auto _ : state) {
    const auto d = dg::decide_stitch_type({rect(0, 0, 40, 4)}, {}, reader);
    if (d.reason != "band") state.SkipWithError("not a band");
  }
}

// Regions whose boxes fill the default 2,000,000 pixels: a disc (decided early as too wide)
// and a 6 mm ring band around the same box (every step up to the decision).
void BM_StitchTypesTwoMegapixelDisc(benchmark::State& state) {
  const std::vector<PointList> disc = {circle(0, 0, 88.3, 720)};
  for (auto _ : state) benchmark::DoNotOptimize(dg::decide_stitch_type(disc, {}).reason);
}
void BM_StitchTypesTwoMegapixelRing(benchmark::State& state) {
  const std::vector<PointList> ring = {circle(0, 0, 88.3, 720), circle(0, 0, 82.3, 720)};
  for (auto _ : state) benchmark::DoNotOptimize(dg::decide_stitch_type(ring, {}).reason);
}

// Five horizontal and four vertical 3 mm lines over 100 mm: 20 crossings.
std::vector<PointList> grid_region() {
  core::Rings bars;
  for (int i = 0; i < 5; ++i) bars.push_back(rect(0, 10 + i * 20 - 1.5, 100, 10 + i * 20 + 1.5));
  for (int i = 0; i < 4; ++i) bars.push_back(rect(12.5 + i * 25 - 1.5, 0, 12.5 + i * 25 + 1.5, 100));
  fennorbeck::core::OverlayOptions opts;
  opts.subject_fill = core::FillRule::NonZero;
  std::vector<PointList> rings;
  for (const auto& poly : core::overlay_rings(bars, {}, core::BoolOp::Union, opts)) {
    rings.push_back(poly.exterior);
    rings.insert(rings.end(), poly.holes.begin(), poly.holes.end());
  }
  for (PointList& r : rings) r.pop_back();  // the repeated closing point
  return rings;
}

void BM_LineStrokesGrid(benchmark::State& state) {
  const auto rings = grid_region();
  for (auto _ : state) {
    const auto r = dg::extract_line_strokes(rings, {});
    state.counters["strokes"] = double(r.strokes.size());
  }
}

core::CompoundPath shape_of(const PointList& ring) {
  return core::polygons_to_compound_paths({core::closed_polygon_from_rings(ring, {})})[0];
}

void BM_GrowIntoTwentyNeighbours(benchmark::State& state) {
  const core::CompoundPath shape = shape_of(circle(0, 0, 40, 2000));
  std::vector<core::CompoundPath> into;
  for (int k = 0; k < 20; ++k) {
    const double a = 2 * M_PI * k / 20, cx = 45 * std::cos(a), cy = 45 * std::sin(a);
    into.push_back(shape_of(rect(cx - 5.5, cy - 5.5, cx + 5.5, cy + 5.5)));
  }
  for (auto _ : state) {
    const auto r = dg::grow_shape_into(shape, into, 1.0, 0.4, 0.1);
    benchmark::DoNotOptimize(r.size());
  }
}

}  // namespace

BENCHMARK(BM_StitchTypesBandSatinCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StitchTypesTwoMegapixelDisc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StitchTypesTwoMegapixelRing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineStrokesGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowIntoTwentyNeighbours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedworkCrossingsDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedworkCrossingsSingle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedworkSeparateSingle)->Unit(benchmark::kMillisecond);
