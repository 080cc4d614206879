// generate_tatami_fill and generate_tatami_blend: decode the polygon and the tatami record, run
// the generators, copy out. The blend's run header counts vertices: [R, (layer, vertex count)
// x R, then 3 numbers per vertex], so a reader advances 3 x count numbers per run.
#ifdef __EMSCRIPTEN__

#include "fennorbeck/stitch/generators/tatami.hpp"

#include "embind_glue.hpp"
#include "run_records.hpp"
#include "fennorbeck/stitch/generators/gradient.hpp"
#include "fennorbeck/web/polygon.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {
namespace {

namespace st = fennorbeck::stitch;

st::DensityProfile convert(const WireDensityProfile& w) {
  return std::visit(
      [](const auto& p) -> st::DensityProfile {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, DensityExponential>)
          return st::DensityExponential{p.exponent};
        else if constexpr (std::is_same_v<T, DensityConvex>)
          return st::DensityConvex{};
        else if constexpr (std::is_same_v<T, DensityWave>)
          return st::DensityWave{p.cycles};
        else if constexpr (std::is_same_v<T, DensityCustom>)
          return st::DensityCustom{p.samples};
        else
          return st::DensityLinear{};
      },
      w);
}

st::TatamiConfig convert(const WireTatamiConfig& w) {
  st::TatamiConfig c;
  c.angleDeg = w.angleDeg;
  c.rowSpacingMm = w.rowSpacingMm;
  c.maxStitchLengthMm = w.maxStitchLengthMm;
  c.staggers = w.staggers;
  c.entryPoint = w.entryPoint;
  c.exitPoint = w.exitPoint;
  c.fillUnderlay = w.fillUnderlay;
  c.fillUnderlayRowSpacingMm = w.fillUnderlayRowSpacingMm;
  c.fillUnderlayMaxStitchLengthMm = w.fillUnderlayMaxStitchLengthMm;
  c.fillUnderlayInsetMm = w.fillUnderlayInsetMm;
  c.pullCompensationMm = w.pullCompensationMm;
  c.tatamiPullCompensationMm = w.tatamiPullCompensationMm;
  c.expandMm = w.expandMm;
  c.tatamiPullCompensationPct = w.tatamiPullCompensationPct;
  c.endRowSpacingMm = w.endRowSpacingMm;
  c.skipLast = w.skipLast;
  c.underpath = w.underpath;
  c.fillUnderlaySkipLast = w.fillUnderlaySkipLast;
  c.underlayUnderpath = w.underlayUnderpath;
  c.minStitchLengthMm = w.minStitchLengthMm;
  c.backstitch = w.backstitch;
  c.randomFactor = w.randomFactor;
  c.randomSeed = w.randomSeed;
  c.staggerOffsets = w.staggerOffsets;
  if (w.partition) c.partition = st::TatamiPartition{w.partition->sequence, w.partition->angleDeg};
  if (w.handStitch) c.handStitch = convert(*w.handStitch);
  c.fillUnderlayStyle = w.fillUnderlayStyle;
  c.fillUnderlayEdgeRun = w.fillUnderlayEdgeRun;
  c.fillUnderlayEdgeRunStitchLengthMm = w.fillUnderlayEdgeRunStitchLengthMm;
  c.pattern = w.pattern;
  c.patternSizeMm = w.patternSizeMm;
  c.patternGapMm = w.patternGapMm;
  c.patternPhase = w.patternPhase;
  c.patternInteriorMm = w.patternInteriorMm;
  c.patternOrientationDeg = w.patternOrientationDeg;
  if (w.gradient) {
    const auto& g = *w.gradient;
    st::TatamiGradient s;
    s.denseMm = g.denseMm;
    s.openMm = g.openMm;
    s.reverse = g.reverse;
    if (g.profile) s.profile = convert(*g.profile);
    s.underlay = g.underlay;
    s.underlayRowSpacingMm = g.underlayRowSpacingMm;
    s.underlayAngleOffsetDeg = g.underlayAngleOffsetDeg;
    s.underlayInsetMm = g.underlayInsetMm;
    s.underlayCoverSpacingMm = g.underlayCoverSpacingMm;
    c.gradient = s;
  }
  return c;
}

template <class F>
val tatami_export(val exterior, val holesFlat, val holeLengths, val config, F&& generate) {
  return guarded([&] {
    const auto ext = f64_arg(exterior), holes = f64_arg(holesFlat);
    const auto lengths = u32_arg(holeLengths);
    const PolygonRegion region = polygon_from_flat_arrays(ext, holes, lengths);
    const auto cfg = convert(tatami_config_from_js(ValView(config)));
    return f64_result(generate(region, cfg));
  });
}

}  // namespace

EMSCRIPTEN_BINDINGS(tatami) {
  emscripten::function(
      "generate_tatami_fill", +[](val exterior, val holesFlat, val holeLengths, val config) {
        return tatami_export(exterior, holesFlat, holeLengths, config,
                             [](const PolygonRegion& r, const st::TatamiConfig& c) {
                               return st::generate_tatami_fill(r.exterior, r.holes, c);
                             });
      });
  emscripten::function(
      "generate_tatami_blend", +[](val exterior, val holesFlat, val holeLengths, val config) {
        return tatami_export(exterior, holesFlat, holeLengths, config,
                             [](const PolygonRegion& r, const st::TatamiConfig& c) {
                               return st::generate_tatami_blend(r.exterior, r.holes, c);
                             });
      });
}

}  // namespace fennorbeck::web::js

#endif
