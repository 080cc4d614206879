// The engine's one error type: generator refusals and the geometry core's failures arrive as
// EngineErrors whose display text is the message as written; anything else is not mapped.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/stitch/error.hpp"

namespace fs = fennorbeck::stitch;
namespace core = fennorbeck::core;

// The text already starts with its own InvalidInput label, so the Plain kind must add no prefix.
// The factory call at the end shows the contrast: there "x" becomes "invalid input: x". Catching
// by the base type also pins that a GeneratorError can be handled as an EngineError.
TEST(EngineError, GeneratorRefusalsShowTheirTextAsWritten) {
  try {
    throw fs::GeneratorError("InvalidInput: spiral: spacing must be positive and finite, got 0");
  } catch (const fs::EngineError& e) {
    EXPECT_EQ(e.kind(), fs::ErrorKind::Plain);
    EXPECT_EQ(e.display(), "InvalidInput: spiral: spacing must be positive and finite, got 0");
    EXPECT_STREQ(e.what(), e.display().c_str());
  }
  EXPECT_EQ(fs::EngineError::invalid_input("x").display(), "invalid input: x");
}

TEST(EngineError, CoreFailuresMapWithTheirTextAndNothingElseDoes) {
  // An empty text means that engine_error_of must return no value for that exception.
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"geometry", [] { throw core::GeometryError("Unknown boolean op: xor2"); },
       "Unknown boolean op: xor2"},
      {"overlay",
       [] { throw core::OverlayTooComplex("shape is too complex for a boolean operation"); },
       "shape is too complex for a boolean operation"},
      {"other", [] { throw std::runtime_error("bad_alloc in disguise"); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      FAIL() << "did not throw";
    } catch (const std::exception& e) {
      const auto mapped = fs::engine_error_of(e);
      // A mismatch ends the test here, so below this line a mapped error implies that c.text holds
      // a value and can be dereferenced.
      ASSERT_EQ(mapped.has_value(), c.text.has_value());
      if (mapped) EXPECT_EQ(mapped->display(), *c.text);
    }
  }
}
