// The engine's one error type: pattern, machine-file and generator failures, each with the
// display text shown at the engine interface.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace fennorbeck::stitch {

enum class ErrorKind : std::uint8_t {
  ParseError,
  UnsupportedFormat,
  UnsupportedFeature,
  InvalidInput,
  Io,
  GeometryError,
  PaletteError,
  Plain,  // a generator's or the geometry core's refusal, shown exactly as written
};

// Fills "{}" placeholders in order; surplus placeholders stay as they are.
std::string fill_template(std::string_view tpl, std::initializer_list<std::string> args);

// A number as engine messages show it: whole numbers without an exponent, others in their
// shortest text that reads back exactly; "NaN", "inf" and "-inf" for the rest.
std::string format_number(double value);

// Thrown by pattern, reader and writer operations; what() is the display text shown at the
// engine interface, e.g. "dst parse error at offset 512: truncated record".
class EngineError : public std::exception {
 public:
  static EngineError parse(std::string format, std::uint64_t offset, std::string message);
  static EngineError unsupported_format(std::string text);
  static EngineError unsupported_feature(std::string text);
  static EngineError invalid_input(std::string text);
  static EngineError io(std::string text);
  static EngineError geometry(std::string text);
  static EngineError palette(std::string text);
  static EngineError plain(std::string text);

  ErrorKind kind() const { return kind_; }
  // For ParseError: the format's lower-case extension and the byte offset; empty/0 otherwise.
  const std::string& format() const { return format_; }
  std::uint64_t offset() const { return offset_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return display_.c_str(); }
  const std::string& display() const { return display_; }

 protected:
  EngineError(ErrorKind kind, std::string format, std::uint64_t offset, std::string message);

 private:
  ErrorKind kind_;
  std::string format_;
  std::uint64_t offset_ = 0;
  std::string message_;
  std::string display_;
};

// A generator's refusal; its text is the export's message as it stands (the fill family and
// the running stitch put "InvalidInput: " in front themselves).
class GeneratorError : public EngineError {
 public:
  explicit GeneratorError(std::string text)
      : EngineError(ErrorKind::Plain, {}, 0, std::move(text)) {}
};

// The geometry core's refusals (bad shapes, overlays too complex to build) as the engine error
// with the same text; none for any other exception. The one place where core failures join the
// engine's error type.
std::optional<EngineError> engine_error_of(const std::exception& error);

}  // namespace fennorbeck::stitch
