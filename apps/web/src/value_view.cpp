#include "fennorbeck/web/value_view.hpp"

#include <cmath>
#include <cstdio>

namespace fennorbeck::web {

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

std::string format_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  // Prefer the shortest text that reads back the same value.
  for (int precision = 1; precision <= 17; ++precision) {
    char shorter[32];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, v);
    if (std::strtod(shorter, nullptr) == v) return shorter;
  }
  return buf;
}

std::string clip(std::string text) {
  constexpr std::size_t kMax = 40;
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
