// generate_running_stitch, generate_satin, satin_from_centerline and
// satin_from_centerline_with_method: decode the records, run the generators, copy out.
#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"
#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/generators/satin_centerline.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {

namespace st = fennorbeck::stitch;

EMSCRIPTEN_BINDINGS(running_satin) {
  emscripten::function(
      "generate_running_stitch", +[](val points, val config) {
        return guarded([&] {
          const auto flat = f64_arg(points);
          // The view is a temporary that ends with this statement, so the config must hold its own
          // copies of whatever it reads from it.
          const auto cfg = running_config_from_js(ValView(config));
          return f64_result(st::generate_running_stitch(flat, cfg));
        });
      });
  emscripten::function(
      "generate_satin", +[](val railA, val railB, val config) {
        return guarded([&] {
          // Rail A is converted before rail B, and both before the config, so when several
          // arguments are bad the first of these is the one reported.
          const auto a = f64_arg(railA), b = f64_arg(railB);
          const auto cfg = satin_config_from_js(ValView(config));
          return f64_result(st::generate_satin(a, b, cfg));
        });
      });
  emscripten::function(
      "satin_from_centerline_with_method",
      +[](val anchors, val handlesOut, val handlesIn, val halfWidthMm, val cornerStyle,
          val cornerMethod, val config) {
        return guarded([&] {
          const auto an = f64_arg(anchors), ho = f64_arg(handlesOut), hi = f64_arg(handlesIn);
          const auto cfg = satin_config_from_js(ValView(config));
          // The corner style comes before the corner method. Both go through string_or_empty, so
          // swapping them would still compile. The arrays and config are named locals because C++
          // does not fix the order in which call arguments are evaluated.
          return f64_result(st::satin_from_centerline_with_method(
              an, ho, hi, number_arg(halfWidthMm), string_or_empty(cornerStyle),
              string_or_empty(cornerMethod), cfg));
        });
      });
  emscripten::function(
      "satin_from_centerline", +[](val anchors, val handlesOut, val handlesIn, val halfWidthMm,
                                   val cornerStyle, val config) {
        return guarded([&] {
          const auto an = f64_arg(anchors), ho = f64_arg(handlesOut), hi = f64_arg(handlesIn);
          const auto cfg = satin_config_from_js(ValView(config));
          // This variant takes no corner method and calls its own generator entry point instead of
          // passing an empty method to the other one. The other arguments are converted in the
          // same way, so a change to one export usually belongs in both.
          return f64_result(st::satin_from_centerline(an, ho, hi, number_arg(halfWidthMm),
                                                      string_or_empty(cornerStyle), cfg));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
