// Shared pieces of every embind export shell (engine module only). An export body runs inside
// `guarded`, which hands script the value slot, the error slot and the error flag that the JS
// wrapper turns into a return value or a thrown string. It is the only place where failures
// become texts: export bodies let every failure pass.
#pragma once

#ifdef __EMSCRIPTEN__

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/web/export_support.hpp"

namespace fennorbeck::web::js {

using emscripten::val;

val ok_envelope(val value);
val error_envelope(const std::string& message);

template <class F>
val guarded(F&& work) {
  try {
    return ok_envelope(work());
  } catch (const DecodeError& error) {
    return error_envelope(decode_failure_text(error));
  } catch (const stitch::EngineError& error) {
    return error_envelope(error.display());
  } catch (const std::exception& error) {
    return error_envelope(failure_text(error));
  } catch (...) {
    internal_fault("unknown exception");
  }
}

// Typed-array arguments, copied into engine memory. The wrapper has already turned array-likes
// into the right typed array.
std::vector<double> f64_arg(const val& array);
std::vector<std::uint32_t> u32_arg(const val& array);
std::vector<std::uint8_t> u8_arg(const val& array);

// Scalar arguments taken as `val` and checked here (an embind double or string parameter would
// throw its own BindingError): a number, or NaN for anything else, which the callee refuses with
// its own message; a string, or empty for anything else.
double number_arg(const val& value);
std::string string_or_empty(const val& value);

// Results copied out of engine memory into fresh (transferable) typed arrays.
val f64_result(std::span<const double> values);
val u8_result(std::span<const std::uint8_t> bytes);

}  // namespace fennorbeck::web::js

#endif
