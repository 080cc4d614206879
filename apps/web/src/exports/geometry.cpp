// boolean_op, boolean_op_many, simplify_shape_even_odd, offset_polyline_with_corners and
// offset_bezier_path_with_corners: decode the shapes, run the geometry core, encode.
#ifdef __EMSCRIPTEN__

#include <string>

#include "embind_glue.hpp"
#include "fennorbeck/core/boolean.hpp"
#include "fennorbeck/core/offset.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "fennorbeck/web/wire_encoders.hpp"
#include "val_builder.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {
namespace {

// The operation word as script would spell any value (`String(v)`), so an unknown one is named
// in the core's refusal.
std::string word_arg(const val& v) {
  // String is called as a function and so gives a primitive string: 3 becomes "3" and null becomes
  // "null". Converting instead of refusing leaves the judgement of the word to the geometry core.
  return v.isString() ? v.as<std::string>() : val::global("String")(v).as<std::string>();
}

// Each rail is flattened to alternating x and y, so the points (1, 2) and (3, 4) become [1, 2, 3,
// 4]. The rails are handled separately and need not have the same number of points; an empty rail
// gives an empty array.
val rails_to_js(const core::OffsetRails& rails) {
  auto flat = [](const core::Polyline& line) {
    std::vector<double> out;
    out.reserve(line.size() * 2);
    for (const core::Point& p : line) {
      out.push_back(p.x);
      out.push_back(p.y);
    }
    return f64_result(out);
  };
  val out = val::object();
  out.set("a", flat(rails.a));
  out.set("b", flat(rails.b));
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(geometry) {
  emscripten::function(
      "boolean_op", +[](val shapeA, val shapeB, val operation) {
        return guarded([&] {
          // The two operands are decoded under different names, so that a failure can be tied to
          // one of them. Their order matters, because the result can hold separate lists for A and
          // B.
          const auto a =
              decode_argument("shape A", [&] { return compound_path_from_js(ValView(shapeA)); });
          const auto b =
              decode_argument("shape B", [&] { return compound_path_from_js(ValView(shapeB)); });
          // The operation word is read only after both shapes have been decoded, so a bad shape is
          // reported ahead of an unknown operation.
          const auto result = core::boolean_op_compound_paths(a, b, word_arg(operation));
          ValBuilder builder;
          val out = val::object();
          out.set("resultShapes", compound_paths_to_js(builder, result.resultShapes));
          // The lists for A and B are optional, and their keys are left out when the core returns
          // none. An empty list is still written, so script can tell "no shapes left" from "not
          // given".
          if (result.resultAShapes)
            out.set("resultAShapes", compound_paths_to_js(builder, *result.resultAShapes));
          if (result.resultBShapes)
            out.set("resultBShapes", compound_paths_to_js(builder, *result.resultBShapes));
          return out;
        });
      });
  emscripten::function(
      "boolean_op_many", +[](val shapes, val operation, val weldMm) {
        return guarded([&] {
          const auto list =
              decode_argument("shapes", [&] { return compound_paths_from_js(ValView(shapes)); });
          // The whole list goes to the core in a single call along with the weld distance, and one
          // list of shapes comes back, without the separate A and B lists of boolean_op.
          const auto result =
              core::boolean_op_many_core(list, word_arg(operation), number_arg(weldMm));
          ValBuilder builder;
          return compound_paths_to_js(builder, result);
        });
      });
  emscripten::function(
      "simplify_shape_even_odd", +[](val shape) {
        return guarded([&] {
          const auto s =
              decode_argument("shape", [&] { return compound_path_from_js(ValView(shape)); });
          // One shape goes in but a list comes out, so callers must be ready for a number of
          // shapes other than one.
          const auto result = core::simplify_shape_even_odd(s);
          ValBuilder builder;
          return compound_paths_to_js(builder, result);
        });
      });
  emscripten::function(
      "offset_polyline_with_corners",
      +[](val polyline, val halfWidthMm, val closed, val cornerStyle) {
        return guarded([&] {
          const auto flat = f64_arg(polyline);
          // Only the boolean true closes the line: isTrue does no conversion, so 1, "true" and
          // undefined all leave it open.
          return rails_to_js(core::offset_polyline_with_corners(
              flat, number_arg(halfWidthMm), closed.isTrue(), string_or_empty(cornerStyle)));
        });
      });
  emscripten::function(
      "offset_bezier_path_with_corners", +[](val anchors, val handlesOut, val handlesIn,
                                             val halfWidthMm, val closed, val cornerStyle) {
        return guarded([&] {
          // Anchors, outgoing handles and incoming handles come as three separate flat arrays. All
          // three have the same C++ type, so the compiler would not notice if they were passed on
          // in another order.
          const auto an = f64_arg(anchors), ho = f64_arg(handlesOut), hi = f64_arg(handlesIn);
          return rails_to_js(core::offset_bezier_path_with_corners(
              an, ho, hi, number_arg(halfWidthMm), closed.isTrue(), string_or_empty(cornerStyle)));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
