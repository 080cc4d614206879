// generate_tatami_fill and generate_tatami_blend: decode the polygon and the tatami record, run
// the generators, copy out. The blend's run header counts vertices: [R, (layer, vertex count)
// x R, then 3 numbers per vertex], so a reader advances 3 x count numbers per run.
#ifdef __EMSCRIPTEN__

#include "fennorbeck/stitch/generators/tatami.hpp"

#include "embind_glue.hpp"
#include "fennorbeck/stitch/generators/gradient.hpp"
#include "fennorbeck/web/polygon.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {
namespace {

namespace st = fennorbeck::stitch;

template <class F>
val tatami_export(val exterior, val holesFlat, val holeLengths, val config, F&& generate) {
  return guarded([&] {
    const auto ext = f64_arg(exterior), holes = f64_arg(holesFlat);
    const auto lengths = u32_arg(holeLengths);
    const PolygonRegion region = polygon_from_flat_arrays(ext, holes, lengths);
    const auto cfg = tatami_config_from_js(ValView(config));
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
