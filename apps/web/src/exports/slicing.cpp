// slice_shape_even_odd and slice_shape_by_paths_even_odd: decode the shape and the cuts, cut in
// the geometry core, encode the pieces.
#ifdef __EMSCRIPTEN__

#include <cmath>

#include "embind_glue.hpp"
#include "fennorbeck/core/slice.hpp"
#include "fennorbeck/web/decode.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "fennorbeck/web/wire_encoders.hpp"
#include "val_builder.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {
namespace {

// Scratch target for the field table; xy_from_js copies it into a core::Point once both fields are
// read.
struct XyRecord {
  double x = 0, y = 0;
};

core::Point xy_from_js(const ValueView& value) {
  using R = XyRecord;
  // Built on the first call and reused, so a long cut line does not rebuild the table for each
  // point.
  static const auto fields = std::to_array<FieldDecoder<R>>({
      {"x", true, [](const ValueView& v, R& r) { r.x = read_number(v); }},
      {"y", true, [](const ValueView& v, R& r) { r.y = read_number(v); }},
  });
  const XyRecord r = decode_record(value, "Point", fields);
  return {r.x, r.y};
}

// Runs the cut and encodes its pieces in one step. The callers' lambdas capture by reference,
// which holds because cut is called before this function returns.
template <class F>
val pieces_to_js(F&& cut) {
  const std::vector<core::CompoundPath> pieces = cut();
  ValBuilder builder;
  return compound_paths_to_js(builder, pieces);
}

}  // namespace

EMSCRIPTEN_BINDINGS(slicing) {
  emscripten::function(
      "slice_shape_even_odd", +[](val shape, val cutLine) {
        return guarded([&] {
          const auto s =
              decode_argument("shape", [&] { return compound_path_from_js(ValView(shape)); });
          // Here the cut is a plain list of x, y records, unlike the export below, whose cuts are
          // read with the same decoder as the shape.
          const auto line = decode_argument(
              "cutLine", [&] { return read_list<core::Point>(ValView(cutLine), xy_from_js); });
          return pieces_to_js([&] { return core::slice_shape_even_odd(s, line); });
        });
      });
  emscripten::function(
      "slice_shape_by_paths_even_odd", +[](val shape, val cuts, val joinMm) {
        return guarded([&] {
          const auto s =
              decode_argument("shape", [&] { return compound_path_from_js(ValView(shape)); });
          const auto c =
              decode_argument("cuts", [&] { return compound_path_from_js(ValView(cuts)); });
          // A join of any other type, undefined included, counts as 0; a NaN is still a number and
          // passes through.
          const double join = joinMm.isNumber() ? joinMm.as<double>() : 0.0;
          return pieces_to_js([&] { return core::slice_shape_by_paths_even_odd(s, c, join); });
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
