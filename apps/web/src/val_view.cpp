#ifdef __EMSCRIPTEN__

#include "val_view.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

// clang-format off
// Classifies a script value in one call: 0 undefined, 1 null, 2 boolean, 3 number, 4 BigInt,
// 5 string, 6 array, 7 numeric typed array, 8 object, 9 other, 10 Map.
EM_JS(int, fnb_value_kind, (emscripten::EM_VAL handle), {
  var v = Emval.toValue(handle);
  switch (typeof v) {
    case 'undefined':
      return 0;
    case 'boolean':
      return 2;
    case 'number':
      return 3;
    case 'bigint':
      return 4;
    case 'string':
      return 5;
    case 'object':
      if (!v) return 1;  // typeof null is "object"
      if (Array.isArray(v)) return 6;
      if (v instanceof Map) return 10;
      if (ArrayBuffer.isView(v) && !(v instanceof DataView)) {
        return (v instanceof BigInt64Array || v instanceof BigUint64Array) ? 9 : 7;
      }
      return 8;
    default:
      return 9;
  }
});

// Copies `n` elements into engine memory at `out`; returns the index of the first element that
// is not a number, or -1. Typed arrays are copied in one step.
EM_JS(int, fnb_copy_numbers, (emscripten::EM_VAL handle, double* out, int n), {
  var v = Emval.toValue(handle);
  var dst = HEAPF64.subarray(out >> 3, (out >> 3) + n);
  if (ArrayBuffer.isView(v)) {
    dst.set(v);
    return -1;
  }
  for (var i = 0; i < n; i++) {
    var x = v[i];
    if (typeof x != 'number') return i;
    dst[i] = x;
  }
  return -1;
});

// The value of a Map under the key whose text is `key` (Map keys are read as text).
EM_JS(emscripten::EM_VAL, fnb_map_get, (emscripten::EM_VAL handle, const char* key), {
  var m = Emval.toValue(handle);
  var k = UTF8ToString(key);
  if (m.has(k)) return Emval.toHandle(m.get(k));
  for (var entry of m) {
    if (String(entry[0]) === k) return Emval.toHandle(entry[1]);
  }
  return Emval.toHandle(undefined);
});

// clang-format on

namespace fennorbeck::web::js {

using emscripten::val;

namespace {

constexpr ValueKind kKinds[] = {
    ValueKind::Undefined, ValueKind::Null,   ValueKind::Boolean, ValueKind::Number,
    ValueKind::BigInt,    ValueKind::String, ValueKind::Array,   ValueKind::TypedArray,
    ValueKind::Object,    ValueKind::Other,
};

}  // namespace

ValView::ValView(val value) : value_(std::move(value)) {
  const int k = fnb_value_kind(value_.as_handle());
  is_map_ = k == 10;
  kind_ = is_map_ ? ValueKind::Object : (k >= 0 && k <= 9) ? kKinds[k] : ValueKind::Other;
}

bool ValView::as_bool() const { return kind_ == ValueKind::Boolean && value_.as<bool>(); }

double ValView::as_number() const { return kind_ == ValueKind::Number ? value_.as<double>() : 0.0; }

std::string ValView::as_string() const {
  if (kind_ == ValueKind::String) return value_.as<std::string>();
  if (kind_ == ValueKind::BigInt) return val::global("String")(value_).as<std::string>();
  return {};
}

std::size_t ValView::length() const {
  if (kind_ != ValueKind::Array && kind_ != ValueKind::TypedArray) return 0;
  return value_["length"].as<std::size_t>();
}

std::unique_ptr<ValueView> ValView::at(std::size_t index) const {
  if (kind_ != ValueKind::Array && kind_ != ValueKind::TypedArray) {
    return std::make_unique<ValView>(val::undefined());
  }
  return std::make_unique<ValView>(value_[index]);
}

std::vector<std::string> ValView::keys() const {
  std::vector<std::string> out;
  if (kind_ != ValueKind::Object) return out;
  const val names = is_map_ ? val::global("Array").call<val>("from", value_.call<val>("keys"),
                                                             val::global("String"))
                            : val::global("Object").call<val>("keys", value_);
  const auto n = names["length"].as<std::size_t>();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(names[i].as<std::string>());
  return out;
}

std::unique_ptr<ValueView> ValView::get(std::string_view key) const {
  if (kind_ != ValueKind::Object) return std::make_unique<ValView>(val::undefined());
  if (is_map_) {
    const std::string text(key);
    return std::make_unique<ValView>(
        val::take_ownership(fnb_map_get(value_.as_handle(), text.c_str())));
  }
  return std::make_unique<ValView>(value_[std::string(key)]);
}

std::ptrdiff_t ValView::copy_numbers(std::vector<double>& out) const {
  const std::size_t n = length();
  out.assign(n, 0.0);
  if (n == 0) return -1;
  return fnb_copy_numbers(value_.as_handle(), out.data(), static_cast<int>(n));
}

}  // namespace fennorbeck::web::js

#endif
