/*
 * Supplies the element-by-element way of copying numbers out of a ValueView, and a short wording
 * of a value for messages. Both work purely through the view's own kind, at and as_ calls, so they
 * hold for any implementation. Containers are described by kind alone, without reading their
 * contents.
 */
#include "fennorbeck/web/value_view.hpp"

#include <cmath>
#include <cstdio>

#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::web {

// Returns -1 when every element is a number, otherwise the index of the first that is not, with
// out holding those before it: 1, 2, "a" returns 2 and leaves {1, 2}.
std::ptrdiff_t ValueView::copy_numbers(std::vector<double>& out) const {
  const std::size_t n = length();
  out.clear();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto item = at(i);
    if (item->kind() != ValueKind::Number) return static_cast<std::ptrdiff_t>(i);
    out.push_back(item->as_number());
  }
  return -1;
}

namespace {

// Script's names for the non-finite numbers; finite ones as the engine writes numbers.
std::string format_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return stitch::format_number(v);
}

std::string clip(std::string text) {
  constexpr std::size_t kMax = 40;
  // Exactly 40 bytes stay whole; 41 become 40 plus the dots, 43 in all.
  if (text.size() > kMax) {
    text.resize(kMax);
    text += "...";
  }
  return text;
}

}  // namespace

std::string describe_value(const ValueView& value) {
  switch (value.kind()) {
    case ValueKind::Undefined:
      return "undefined";
    case ValueKind::Null:
      return "null";
    case ValueKind::Boolean:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case ValueKind::Number:
      return "number `" + format_number(value.as_number()) + "`";
    case ValueKind::BigInt:
      return "BigInt `" + clip(value.as_string()) + "`";
    case ValueKind::String:
      return "string \"" + clip(value.as_string()) + "\"";
    case ValueKind::Array:
      return "array";
    case ValueKind::TypedArray:
      return "typed array";
    case ValueKind::Object:
      return "object";
    case ValueKind::Other:
      break;
  }
  return "unsupported value";
}

}  // namespace fennorbeck::web
