// Picture tracing and photo stitch: autodigitize_trace_image_to_svg, autodigitize_trace_mask,
// autodigitize_photostitch_plan and autodigitize_photostitch_reconnect. The work is in
// fennorbeck-digitize; this file only converts arguments and results.
#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"
#include "fennorbeck/digitize/photostitch.hpp"
#include "fennorbeck/digitize/trace.hpp"
#include "fennorbeck/web/wire_encoders.hpp"
#include "val_builder.hpp"

namespace fennorbeck::web::js {

namespace {

// Only a string is accepted: an object is refused and not turned into JSON. The text is not parsed
// here, so malformed JSON gets past this check and is left to the digitizer.
std::string json_text_arg(const val& value, const char* name) {
  if (!value.isString()) throw ExportFailure(std::string(name) + " must be a string");
  return value.as<std::string>();
}

std::uint32_t size_arg(const val& value, const char* name) {
  if (!value.isNumber()) throw ExportFailure(std::string(name) + " must be a number");
  const double v = value.as<double>();
  // The range test is written as a negation so that NaN, for which both comparisons are false, is
  // refused too. 640 passes, while -1, 4294967296 and infinity fail the range and 12.5 fails
  // because its floor is 12. The checks must come before the cast, which is undefined for a double
  // that does not fit the target type.
  if (!(v >= 0 && v <= 4294967295.0) || v != std::floor(v)) {
    throw ExportFailure(std::string(name) + " must be an unsigned 32-bit integer");
  }
  return static_cast<std::uint32_t>(v);
}

val blocks_result(const std::vector<stitch::PatternBlock>& blocks) {
  ValBuilder builder;
  return pattern_blocks_to_js(builder, blocks);
}

}  // namespace

EMSCRIPTEN_BINDINGS(digitize) {
  emscripten::function(
      "autodigitize_trace_image_to_svg", +[](val rgba, val width, val height, val params) {
        return guarded([&] {
          const auto bytes = u8_arg(rgba);
          // The two declarations are evaluated in order, so with both sizes wrong the error names
          // the width.
          const auto w = size_arg(width, "width"), h = size_arg(height, "height");
          const std::string json = json_text_arg(params, "paramsJson");
          return val(digitize::trace_image_to_svg(bytes, w, h, json));
        });
      });
  emscripten::function(
      "autodigitize_trace_mask", +[](val mask, val width, val height, val params) {
        return guarded([&] {
          const auto bytes = u8_arg(mask);
          const auto w = size_arg(width, "width"), h = size_arg(height, "height");
          const std::string json = json_text_arg(params, "paramsJson");
          const auto regions = digitize::trace_mask(bytes, w, h, json);
          // The result nests four levels: a list of records, each with rings, each ring a list of
          // points, each point an [x, y] pair. A region without rings still gives a record, with
          // an empty list.
          val out = val::array();
          for (const auto& region : regions) {
            val rings = val::array();
            for (const auto& ring : region.rings) {
              val points = val::array();
              for (const auto& p : ring) {
                val pair = val::array();
                // One push call with two arguments appends both, so a point costs one call into
                // script instead of two.
                pair.call<void>("push", p[0], p[1]);
                points.call<void>("push", pair);
              }
              rings.call<void>("push", points);
            }
            val record = val::object();
            record.set("rings", rings);
            out.call<void>("push", record);
          }
          return out;
        });
      });
  emscripten::function(
      "autodigitize_photostitch_plan", +[](val rgb, val width, val height, val params) {
        return guarded([&] {
          const auto bytes = u8_arg(rgb);
          const auto w = size_arg(width, "width"), h = size_arg(height, "height");
          const std::string json = json_text_arg(params, "paramsJson");
          const auto result =
              digitize::photostitch_plan(bytes, w, h, json);
          val out = val::object();
          // The plan goes out as JSON text and not as an object, which is also the form in which
          // autodigitize_photostitch_reconnect takes its planJson argument.
          out.set("plan_json", result.plan_json);
          out.set("blocks", blocks_result(result.blocks));
          return out;
        });
      });
  emscripten::function(
      "autodigitize_photostitch_reconnect", +[](val plan, val params) {
        return guarded([&] {
          // No picture is passed in this call: the new blocks are worked out from the plan text
          // and the reconnect parameters alone. Both must be strings, and the plan is checked
          // first.
          const std::string plan_json = json_text_arg(plan, "planJson");
          const std::string json = json_text_arg(params, "reconnectJson");
          return blocks_result(
              digitize::photostitch_reconnect(plan_json, json));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
