// ValueView over an emscripten::val (engine module only). A Map reads as an object whose keys
// are the text of its keys, so records and key-value arguments may come as either.
//
// Every step into script costs far more than reading the value itself, so a view reads an
// object's own keys with their values, or an array's elements, in one call when first asked and
// answers later questions from that copy; numbers and booleans are held natively.
#pragma once

#ifdef __EMSCRIPTEN__

#include <emscripten/val.h>

#include <memory>

#include "fennorbeck/web/value_view.hpp"

namespace fennorbeck::web::js {

struct ValSnapshot;

class ValView final : public ValueView {
 public:
  explicit ValView(emscripten::val value);
  ~ValView() override;

  ValueKind kind() const override { return kind_; }
  bool as_bool() const override;
  double as_number() const override;
  std::string as_string() const override;
  std::size_t length() const override;
  std::unique_ptr<ValueView> at(std::size_t index) const override;
  std::vector<std::string> keys() const override;
  std::unique_ptr<ValueView> get(std::string_view key) const override;
  std::ptrdiff_t copy_numbers(std::vector<double>& out) const override;
  bool read_point_records(PointRecordColumns& out) const override;

 private:
  struct Primitive {};
  // A number, boolean, undefined or null already read (no handle).
  ValView(Primitive, int code, double number);
  // A value whose kind code is already known.
  ValView(emscripten::val value, int code);

  void set_kind(int code);
  void read_primitive();
  const ValSnapshot* snapshot() const;

  emscripten::val value_;
  ValueKind kind_ = ValueKind::Undefined;
  bool is_map_ = false;
  double number_ = 0.0;  // numbers and booleans
  mutable std::size_t length_ = SIZE_MAX;
  mutable std::unique_ptr<ValSnapshot> snapshot_;
};

}  // namespace fennorbeck::web::js

#endif
