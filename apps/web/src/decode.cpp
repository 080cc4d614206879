/*
 * Reads single script values into C++ types and throws DecodeError when the shape, type or range
 * does not fit. Each reader checks the kind first and only then converts, so the as_ calls run on
 * a value of the matching kind. Lists are checked for length before their elements are read. The
 * throw_ helpers do not return, and the readers rely on that by carrying on without an else.
 */
#include "fennorbeck/web/decode.hpp"

#include <cmath>
#include <limits>

namespace fennorbeck::web {

namespace {

// Above this limit neighbouring whole numbers can share one double, so a larger value may not be
// the one that was written.
constexpr double kMaxSafe = 9007199254740991.0;  // 2^53 - 1

// The finite test is needed because infinity equals its own floor.
bool is_whole(double v) { return std::isfinite(v) && std::floor(v) == v; }

// Parses a decimal BigInt text; false when it is not within [-2^63, 2^64 - 1].
bool parse_bigint(const std::string& text, bool& negative, std::uint64_t& magnitude) {
  std::size_t i = 0;
  negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // Refuses an empty text and a lone minus sign.
  if (i == text.size()) return false;
  magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With magnitude
    // 1844674407370955161, a digit of 5 gives exactly 2^64 - 1 and passes, while 6 is refused.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (negative && magnitude > (std::uint64_t{1} << 63)) return false;
  return true;
}

}  // namespace

void throw_invalid_type(const ValueView& value, std::string_view expected) {
  throw DecodeError("invalid type: " + describe_value(value) + ", expected " +
                    std::string(expected));
}

void throw_invalid_length(std::size_t length, std::string_view expected) {
  throw DecodeError("invalid length " + std::to_string(length) + ", expected " +
                    std::string(expected));
}

// Only the kind is tested, so a NaN or infinity of kind Number passes through to the caller.
double read_number(const ValueView& value) {
  if (value.kind() != ValueKind::Number) throw_invalid_type(value, "a number");
  return value.as_number();
}

bool read_bool(const ValueView& value) {
  if (value.kind() != ValueKind::Boolean) throw_invalid_type(value, "a boolean");
  return value.as_bool();
}

std::string read_string(const ValueView& value) {
  if (value.kind() != ValueKind::String) throw_invalid_type(value, "a string");
  return value.as_string();
}

std::uint32_t read_integer(const ValueView& value) {
  constexpr std::string_view kExpected = "a non-negative integer within 32 bits";
  if (value.kind() != ValueKind::Number) throw_invalid_type(value, kExpected);
  const double v = value.as_number();
  // The range must be tested before the cast, because converting an out-of-range double to an
  // integer is undefined. 1.5, -1 and 4294967296 are all refused.
  if (!is_whole(v) || v < 0 || v > 4294967295.0) {
    throw DecodeError("invalid value: " + describe_value(value) + ", expected " +
                      std::string(kExpected));
  }
  return static_cast<std::uint32_t>(v);
}

std::uint64_t read_seed(const ValueView& value) {
  constexpr std::string_view kExpected = "a non-negative integer seed (safe integer or BigInt)";
  if (value.kind() == ValueKind::BigInt) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    // A text outside the 64-bit range fails here with a range message; -5 parses and is refused
    // below for its sign. A negative zero counts as 0.
    if (!parse_bigint(value.as_string(), negative, magnitude)) {
      throw DecodeError("invalid value: " + describe_value(value) +
                        ", expected a seed within the 64-bit range");
    }
    if (negative && magnitude != 0) {
      throw DecodeError("invalid value: " + describe_value(value) + ", expected " +
                        std::string(kExpected));
    }
    return magnitude;
  }
  if (value.kind() != ValueKind::Number) throw_invalid_type(value, kExpected);
  const double v = value.as_number();
  // 2^53 is refused as a Number because 2^53 + 1 would round to it; as a BigInt it is accepted.
  if (!is_whole(v) || v < 0 || v > kMaxSafe) {
    throw DecodeError("invalid value: " + describe_value(value) + ", expected " +
                      std::string(kExpected));
  }
  return static_cast<std::uint64_t>(v);
}

core::Point read_point(const ValueView& value) {
  constexpr std::string_view kExpected = "a point [x, y]";
  if (!value.is_list()) throw_invalid_type(value, kExpected);
  const std::size_t n = value.length();
  if (n != 2) throw_invalid_length(n, kExpected);
  // Braces evaluate left to right, so when both coordinates are bad the message is about the
  // first.
  return {read_number(*value.at(0)), read_number(*value.at(1))};
}

void check_list_length(std::size_t length) {
  if (length > kMaxListLength) {
    throw_invalid_length(length, "at most " + std::to_string(kMaxListLength) + " elements");
  }
}

std::vector<double> read_number_list(const ValueView& value) {
  if (!value.is_list()) throw_invalid_type(value, "a list of numbers");
  // Comes before the copy so that an oversized list is refused without allocating for it.
  check_list_length(value.length());
  std::vector<double> out;
  const std::ptrdiff_t bad = value.copy_numbers(out);
  // Fetches the offending element again just to describe it; the partly filled vector is dropped
  // by the throw.
  if (bad >= 0) throw_invalid_type(*value.at(static_cast<std::size_t>(bad)), "a number");
  return out;
}

std::vector<std::uint32_t> read_integer_list(const ValueView& value) {
  return read_list<std::uint32_t>(value, [](const ValueView& v) { return read_integer(v); });
}

std::vector<std::string> read_string_list(const ValueView& value) {
  return read_list<std::string>(value, [](const ValueView& v) { return read_string(v); });
}

std::string expected_variants(const std::vector<std::string_view>& variants) {
  std::string out = "one of ";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`";
    out += variants[i];
    out += "`";
  }
  return out;
}

// Returns the position of the word in `variants`, so callers depend on the order of that list.
std::size_t read_variant_tag(const ValueView& value, std::string_view struct_name,
                             const std::vector<std::string_view>& variants) {
  if (value.kind() != ValueKind::Object) {
    throw_invalid_type(value, std::string("struct ").append(struct_name));
  }
  const auto tag = value.get("kind");
  // A null or undefined tag is reported as a missing field, any other non-string as a wrong type.
  if (tag->is_absent()) throw DecodeError("missing field `kind`");
  const std::string word = read_string(*tag);
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants[i] == word) return i;
  }
  throw DecodeError("unknown variant `" + word + "`, expected " + expected_variants(variants));
}

}  // namespace fennorbeck::web
