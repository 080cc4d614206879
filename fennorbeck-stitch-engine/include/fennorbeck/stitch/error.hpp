// The error of every pattern and machine-file operation, with its display text.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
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
};

// Fills "{}" placeholders in order; surplus placeholders stay as they are.
std::string fill_template(std::string_view tpl, std::initializer_list<std::string> args);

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

  ErrorKind kind() const { return kind_; }
  // For ParseError: the format's lower-case extension and the byte offset; empty/0 otherwise.
  const std::string& format() const { return format_; }
  std::uint64_t offset() const { return offset_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return display_.c_str(); }
  const std::string& display() const { return display_; }

 private:
  EngineError(ErrorKind kind, std::string format, std::uint64_t offset, std::string message);

  ErrorKind kind_;
  std::string format_;
  std::uint64_t offset_ = 0;
  std::string message_;
  std::string display_;
};

}  // namespace fennorbeck::stitch
