// The result-record builder of the engine module: plain script objects, typed arrays copied out
// of module memory. Outlines, the bulk of most results, are built in one call per compound path
// (`contours`) instead of several calls per point.
#pragma once

#ifdef __EMSCRIPTEN__

#include <emscripten/val.h>

#include <span>
#include <string>
#include <string_view>

#include "embind_glue.hpp"
#include "fennorbeck/core/types.hpp"

namespace fennorbeck::web::js {

struct ValBuilder {
  using Value = emscripten::val;
  Value object() { return Value::object(); }
  Value array() { return Value::array(); }
  void set(Value& object, std::string_view key, Value value) {
    object.set(std::string(key), std::move(value));
  }
  void push(Value& array, Value value) { array.call<void>("push", std::move(value)); }
  Value number(double value) { return Value(value); }
  Value string(std::string_view value) { return Value(std::string(value)); }
  Value boolean(bool value) { return Value(value); }
  Value float64_array(std::span<const double> values) { return f64_result(values); }
  // The `contours` array of a compound path.
  Value contours(std::span<const core::Contour> contours);
};

}  // namespace fennorbeck::web::js

#endif
