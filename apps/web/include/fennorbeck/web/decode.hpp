// Field-by-field decoding of script records. Every reader checks shape and type only; what a
// value means, its bounds and default belong to the routine that consumes the record. The first
// failure ends decoding with a DecodeError whose message the export turns into "Error: <msg>".
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/web/value_view.hpp"

namespace fennorbeck::web {

class DecodeError : public std::exception {
 public:
  explicit DecodeError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

[[noreturn]] void throw_invalid_type(const ValueView& value, std::string_view expected);
[[noreturn]] void throw_invalid_length(std::size_t length, std::string_view expected);

// Scalars. `integer` is a non-negative safe integer within the unsigned 32-bit range; `seed` a
// non-negative integer up to 64 bits, as a safe integer number or a BigInt.
double read_number(const ValueView& value);
bool read_bool(const ValueView& value);
std::string read_string(const ValueView& value);
std::uint32_t read_integer(const ValueView& value);
std::uint64_t read_seed(const ValueView& value);

// Compound values. A point is a list of exactly two numbers; a number list any array or typed
// array of numbers.
core::Point read_point(const ValueView& value);
std::vector<double> read_number_list(const ValueView& value);
std::vector<std::uint32_t> read_integer_list(const ValueView& value);
std::vector<std::string> read_string_list(const ValueView& value);

// The longest list a decoder reads (a gigabyte of numbers); longer ones fail to decode rather
// than exhaust the module's memory.
inline constexpr std::size_t kMaxListLength = std::size_t{1} << 27;

// Fails with the invalid-length message when `length` is over kMaxListLength.
void check_list_length(std::size_t length);

// Lists of records: `decode` reads one element.
template <class T, class F>
std::vector<T> read_list(const ValueView& value, F&& decode) {
  if (!value.is_list()) throw_invalid_type(value, "a sequence");
  const std::size_t n = value.length();
  check_list_length(n);
  std::vector<T> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(decode(*value.at(i)));
  return out;
}

// One field of record R: its wire name, whether it must be present, and how it is stored.
template <class R>
struct FieldDecoder {
  std::string_view name;
  bool required;
  void (*decode)(const ValueView& value, R& record);
};

// Decodes the keys of `value` in the object's own order into `record`, which keeps what it holds
// for absent fields. Unknown keys are read and dropped; a null or undefined value counts as
// absent.
template <class R, std::size_t N>
void decode_record_into(const ValueView& value, std::string_view struct_name,
                        const std::array<FieldDecoder<R>, N>& fields, R& record) {
  if (value.kind() != ValueKind::Object) {
    throw_invalid_type(value, std::string("struct ").append(struct_name));
  }
  std::array<bool, N> seen{};
  std::array<bool, N> present{};
  for (const std::string& key : value.keys()) {
    std::size_t index = N;
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].name == key) {
        index = i;
        break;
      }
    }
    const auto item = value.get(key);
    if (index == N) continue;
    if (seen[index]) throw DecodeError("duplicate field `" + key + "`");
    seen[index] = true;
    if (item->is_absent()) continue;
    fields[index].decode(*item, record);
    present[index] = true;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].required && !present[i]) {
      throw DecodeError("missing field `" + std::string(fields[i].name) + "`");
    }
  }
}

// The same into a default-constructed R, whose member initialisers carry the "absent = v"
// values.
template <class R, std::size_t N>
R decode_record(const ValueView& value, std::string_view struct_name,
                const std::array<FieldDecoder<R>, N>& fields) {
  R record{};
  decode_record_into(value, struct_name, fields, record);
  return record;
}

// The `kind` word of a tagged record; fails with the missing-field or unknown-variant message.
std::size_t read_variant_tag(const ValueView& value, std::string_view struct_name,
                             const std::vector<std::string_view>& variants);

// "one of `a`, `b`, `c`" for unknown-variant messages.
std::string expected_variants(const std::vector<std::string_view>& variants);

}  // namespace fennorbeck::web
