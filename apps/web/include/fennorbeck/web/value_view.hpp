// A read-only view of one script value. The record decoders are written against this interface
// so that the same code reads `emscripten::val` objects in the engine module and JSON trees in
// native tests and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fennorbeck::web {

enum class ValueKind {
  Undefined,
  Null,
  Boolean,
  Number,
  BigInt,  // as_string() gives the decimal text
  String,
  Array,       // a plain array
  TypedArray,  // a numeric typed array (never a BigInt64/BigUint64 array)
  Object,      // anything else that has properties
  Other,       // functions, symbols, BigInt arrays
};

// A list of point records {x, y, handleIn?: {x, y}, handleOut?: {x, y}, nodeType?} read as
// columns: six numbers per element (x, y, handle in x, y, handle out x, y; zero for an absent
// handle), which handles are present, and each element's node type as an index into `words`
// (-1 when absent).
struct PointRecordColumns {
  static constexpr std::uint8_t kHandleIn = 1;
  static constexpr std::uint8_t kHandleOut = 2;

  std::vector<double> numbers;
  std::vector<std::uint8_t> handles;
  std::vector<std::int32_t> node_types;
  std::vector<std::string> words;
};

class ValueView {
 public:
  virtual ~ValueView() = default;

  virtual ValueKind kind() const = 0;
  virtual bool as_bool() const = 0;
  virtual double as_number() const = 0;
  virtual std::string as_string() const = 0;

  // Arrays and typed arrays.
  virtual std::size_t length() const = 0;
  virtual std::unique_ptr<ValueView> at(std::size_t index) const = 0;

  // Objects: own enumerable keys in the object's own order, and the value under a key.
  virtual std::vector<std::string> keys() const = 0;
  virtual std::unique_ptr<ValueView> get(std::string_view key) const = 0;

  // Copies an array or typed array of numbers into `out`. Returns the index of the first
  // element that is not a number, or -1 when all are. Views override this with a bulk copy.
  virtual std::ptrdiff_t copy_numbers(std::vector<double>& out) const;

  // Reads an array whose every element is a plainly well-formed point record in one step.
  // False when the view has no bulk reading or anything is unusual (unknown keys, a value of
  // the wrong type, a missing coordinate, a Map, a hole): the caller then decodes element by
  // element, which gives the exact failure. Absent and null optional fields count as absent.
  virtual bool read_point_records(PointRecordColumns& out) const {
    (void)out;
    return false;
  }

  bool is_absent() const {
    const ValueKind k = kind();
    return k == ValueKind::Undefined || k == ValueKind::Null;
  }
  bool is_list() const {
    const ValueKind k = kind();
    return k == ValueKind::Array || k == ValueKind::TypedArray;
  }
};

// A short description of a value for "invalid type" messages, e.g. "string \"abc\"",
// "number `1.5`", "null", "array".
std::string describe_value(const ValueView& value);

}  // namespace fennorbeck::web
