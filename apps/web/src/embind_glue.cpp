/*
 * Moves values between script and engine memory and builds the {ok, value} or {ok, error} objects
 * that `guarded` returns; it compiles only for Emscripten. Arrays are copied in both directions,
 * so neither side keeps a view of the other's memory.
 */
#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"

#include <limits>

namespace fennorbeck::web::js {

val ok_envelope(val value) {
  val envelope = val::object();
  envelope.set("ok", true);
  envelope.set("value", std::move(value));
  return envelope;
}

val error_envelope(const std::string& message) {
  val envelope = val::object();
  envelope.set("ok", false);
  envelope.set("error", message);
  return envelope;
}

namespace {

template <class T>
std::vector<T> copy_in(const val& array) {
  const auto n = array["length"].as<std::size_t>();
  std::vector<T> out(n);
  // The view aliases the vector's storage and is used at once, since memory growth would detach
  // it. Script's own set() then fills the vector in one call.
  if (n > 0) val(emscripten::typed_memory_view(n, out.data())).call<void>("set", array);
  return out;
}

template <class T>
val copy_out(std::span<const T> values) {
  // slice() copies out of the module's memory, so the result owns its own buffer.
  return val(emscripten::typed_memory_view(values.size(), values.data())).call<val>("slice");
}

}  // namespace

std::vector<double> f64_arg(const val& array) { return copy_in<double>(array); }
std::vector<std::uint32_t> u32_arg(const val& array) { return copy_in<std::uint32_t>(array); }
std::vector<std::uint8_t> u8_arg(const val& array) { return copy_in<std::uint8_t>(array); }

// Other kinds become NaN instead of throwing, so the callee must test for it.
double number_arg(const val& value) {
  return value.isNumber() ? value.as<double>() : std::numeric_limits<double>::quiet_NaN();
}

std::string string_or_empty(const val& value) {
  return value.isString() ? value.as<std::string>() : std::string();
}

val f64_result(std::span<const double> values) { return copy_out(values); }
val u8_result(std::span<const std::uint8_t> bytes) { return copy_out(bytes); }

}  // namespace fennorbeck::web::js

#endif
