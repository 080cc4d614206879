// ValueView over an emscripten::val (engine module only). A Map reads as an object whose keys
// are the text of its keys, so records and key-value arguments may come as either.
#pragma once

#ifdef __EMSCRIPTEN__

#include <emscripten/val.h>

#include "fennorbeck/web/value_view.hpp"

namespace fennorbeck::web::js {

class ValView final : public ValueView {
 public:
  explicit ValView(emscripten::val value);

  ValueKind kind() const override { return kind_; }
  bool as_bool() const override;
  double as_number() const override;
  std::string as_string() const override;
  std::size_t length() const override;
  std::unique_ptr<ValueView> at(std::size_t index) const override;
  std::vector<std::string> keys() const override;
  std::unique_ptr<ValueView> get(std::string_view key) const override;
  std::ptrdiff_t copy_numbers(std::vector<double>& out) const override;

 private:
  emscripten::val value_;
  ValueKind kind_;
  bool is_map_ = false;
};

}  // namespace fennorbeck::web::js

#endif
