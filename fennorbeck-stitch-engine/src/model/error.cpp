/*
 * Builds the engine's error values and the text they show. The static factories pass a kind and a
 * message to one constructor, which composes display_ once, so the prefix for each kind is decided
 * in a single switch. engine_error_of carries selected core exceptions over into the same type,
 * while fill_template and format_number turn values into message text.
 */
#include "fennorbeck/stitch/error.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/pdf_import.hpp"
#include "fennorbeck/core/svg_import.hpp"

namespace fennorbeck::stitch {

// Fills each "{}" with the next argument, left to right. Inserted text is not scanned again, so an
// argument that itself contains "{}" stays as it is. Placeholders left over once the arguments run
// out are copied literally, and surplus arguments are ignored.
std::string fill_template(std::string_view tpl, std::initializer_list<std::string> args) {
  std::string out;
  out.reserve(tpl.size() + 16);
  auto it = args.begin();
  for (std::size_t i = 0; i < tpl.size(); ++i) {
    if (tpl[i] == '{' && i + 1 < tpl.size() && tpl[i + 1] == '}' && it != args.end()) {
      out += *it++;
      ++i;
    } else {
      out += tpl[i];
    }
  }
  return out;
}

std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  // Whole numbers below 1e15 print without exponent or decimal point, so 42.0 becomes "42"; larger
  // ones go through the search below.
  if (value == std::floor(value) && std::abs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Takes the first precision whose text reads back as exactly the same double: 0.25 gives "0.2"
  // at one digit, which fails, then "0.25" at two. Seventeen digits, the fallback, identify any
  // double.
  for (int precision = 1; precision < 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) return text;
  }
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

EngineError::EngineError(ErrorKind kind, std::string format, std::uint64_t offset,
                         std::string message)
    : kind_(kind), format_(std::move(format)), offset_(offset), message_(std::move(message)) {
  switch (kind_) {
    case ErrorKind::ParseError:
      // The only kind that shows format_ and offset_. The members are read here because the
      // parameters they came from have already been moved out.
      display_ = fill_template("{} parse error at offset {}: {}",
                               {format_, std::to_string(offset_), message_});
      break;
    case ErrorKind::UnsupportedFormat:
      display_ = "unsupported format: " + message_;
      break;
    case ErrorKind::UnsupportedFeature:
      display_ = "unsupported feature: " + message_;
      break;
    case ErrorKind::InvalidInput:
      display_ = "invalid input: " + message_;
      break;
    case ErrorKind::Io:
      display_ = "I/O error: " + message_;
      break;
    case ErrorKind::GeometryError:
      display_ = "geometry error: " + message_;
      break;
    case ErrorKind::PaletteError:
      display_ = "palette error: " + message_;
      break;
    case ErrorKind::Plain:
      display_ = message_;
      break;
  }
}

EngineError EngineError::parse(std::string format, std::uint64_t offset, std::string message) {
  return EngineError(ErrorKind::ParseError, std::move(format), offset, std::move(message));
}
EngineError EngineError::unsupported_format(std::string text) {
  return EngineError(ErrorKind::UnsupportedFormat, {}, 0, std::move(text));
}
EngineError EngineError::unsupported_feature(std::string text) {
  return EngineError(ErrorKind::UnsupportedFeature, {}, 0, std::move(text));
}
EngineError EngineError::invalid_input(std::string text) {
  return EngineError(ErrorKind::InvalidInput, {}, 0, std::move(text));
}
EngineError EngineError::io(std::string text) {
  return EngineError(ErrorKind::Io, {}, 0, std::move(text));
}
EngineError EngineError::geometry(std::string text) {
  return EngineError(ErrorKind::GeometryError, {}, 0, std::move(text));
}
EngineError EngineError::palette(std::string text) {
  return EngineError(ErrorKind::PaletteError, {}, 0, std::move(text));
}

EngineError EngineError::plain(std::string text) {
  return EngineError(ErrorKind::Plain, {}, 0, std::move(text));
}

// Pointer casts yield null on a mismatch instead of throwing, so an exception outside these four
// types gives nullopt and the caller decides what to do with it. Plain keeps the original text
// without a prefix.
std::optional<EngineError> engine_error_of(const std::exception& error) {
  if (dynamic_cast<const core::GeometryError*>(&error) ||
      dynamic_cast<const core::OverlayTooComplex*>(&error) ||
      dynamic_cast<const core::SvgParseError*>(&error) ||
      dynamic_cast<const core::PdfImportError*>(&error)) {
    return EngineError::plain(error.what());
  }
  return std::nullopt;
}

}  // namespace fennorbeck::stitch
