// What every export shell shares: failures reported to script as message texts, record-decoding
// failures with the argument's prefix, and internal faults that trap.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/web/decode.hpp"

namespace fennorbeck::web {

// A failure the export reports as its thrown message text, exactly as given (an argument
// check of the export shell itself).
class ExportFailure : public stitch::EngineError {
 public:
  explicit ExportFailure(std::string message)
      : EngineError(stitch::ErrorKind::Plain, {}, 0, std::move(message)) {}
};

// The text a record-decoding failure reaches script as: "Error: " and the decoder's message,
// behind "<prefix>: " when the export names the argument (e.g. "shape A").
std::string decode_failure_text(const DecodeError& error, std::string_view prefix = {});

// Runs `decode` and turns a DecodeError into the ExportFailure for argument `prefix`.
template <class F>
auto decode_argument(std::string_view prefix, F&& decode) -> decltype(decode()) {
  try {
    return std::forward<F>(decode)();
  } catch (const DecodeError& error) {
    throw ExportFailure(decode_failure_text(error, prefix));
  }
}

// The text of a failure that is neither a decoding failure nor an EngineError: the geometry
// core's refusals keep their text; anything else is an internal fault (never returns).
std::string failure_text(const std::exception& error);

// An impossible state inside the engine: writes the message (and, in the engine module, the
// script stack) to the console as an error and traps. Never returns.
[[noreturn]] void internal_fault(std::string_view message);

// Raises internal_fault when a recursion goes deeper than `limit`; keeps the module's call
// stack bounded so script never sees a stack RangeError.
class RecursionGuard {
 public:
  RecursionGuard(int& depth, int limit) : depth_(depth) {
    if (++depth_ > limit) internal_fault("recursion limit exceeded");
  }
  ~RecursionGuard() { --depth_; }
  RecursionGuard(const RecursionGuard&) = delete;
  RecursionGuard& operator=(const RecursionGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace fennorbeck::web
