/*
 * Builds the failure texts for script and ends the program on exceptions that have no engine error
 * to map to.
 */
#include "fennorbeck/web/export_support.hpp"

#include <cstdio>
#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten/em_asm.h>
#endif

namespace fennorbeck::web {

// With the prefix "points" and the message "bad", the text is "points: Error: bad".
std::string decode_failure_text(const DecodeError& error, std::string_view prefix) {
  std::string text;
  if (!prefix.empty()) {
    text.append(prefix);
    text += ": ";
  }
  text += "Error: ";
  text += error.message();
  return text;
}

std::string failure_text(const std::exception& error) {
  if (const auto mapped = stitch::engine_error_of(error)) return mapped->display();
  // Does not return, so no value is needed after it.
  internal_fault(error.what());
}

void internal_fault(std::string_view message) {
  const std::string text(message);
#ifdef __EMSCRIPTEN__
  EM_ASM(
      { console.error("[engine] internal fault: " + UTF8ToString($0) + "\n" + new Error().stack); },
      text.c_str());
  // Stops the module after the message is logged.
  __builtin_trap();
#else
  std::fprintf(stderr, "[engine] internal fault: %s\n", text.c_str());
  std::abort();
#endif
}

}  // namespace fennorbeck::web
