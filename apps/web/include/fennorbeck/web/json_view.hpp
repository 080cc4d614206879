// ValueView over a JSON tree, for native tests, fuzzers and benchmarks. Objects keep their key
// order (ordered_json), so decoding order matches a script object's own order. Integers beyond
// the double-exact range (2^53) are presented as BigInt values, the way a caller would pass a
// 64-bit seed.
#pragma once

#include <nlohmann/json.hpp>

#include "fennorbeck/web/value_view.hpp"

namespace fennorbeck::web {

class JsonView final : public ValueView {
 public:
  // The view does not own the tree; a null pointer reads as `undefined`.
  explicit JsonView(const nlohmann::ordered_json* node) : node_(node) {}

  ValueKind kind() const override;
  bool as_bool() const override;
  double as_number() const override;
  std::string as_string() const override;
  std::size_t length() const override;
  std::unique_ptr<ValueView> at(std::size_t index) const override;
  std::vector<std::string> keys() const override;
  std::unique_ptr<ValueView> get(std::string_view key) const override;

 private:
  const nlohmann::ordered_json* node_;
};

}  // namespace fennorbeck::web
