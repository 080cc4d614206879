/*
 * Presents a JSON node through the ValueView interface, so code written against that interface can
 * read parsed JSON. A view only points at its node, so the document must outlive it. Lookups that
 * find nothing return a view on a null pointer, which reports Undefined and yields empty or zero
 * values, so chained lookups need no null checks.
 */
#include "fennorbeck/web/json_view.hpp"

#include <cstdint>

namespace fennorbeck::web {

namespace {
// Up to this size a double holds every integer exactly.
constexpr std::uint64_t kMaxExact = 9007199254740992ULL;  // 2^53
}

ValueKind JsonView::kind() const {
  if (node_ == nullptr) return ValueKind::Undefined;
  switch (node_->type()) {
    case nlohmann::ordered_json::value_t::null:
      return ValueKind::Null;
    case nlohmann::ordered_json::value_t::boolean:
      return ValueKind::Boolean;
    case nlohmann::ordered_json::value_t::number_unsigned:
      // Larger integers are reported as BigInt: 2^53 is still a Number, 2^53 + 1 is not.
      return node_->get<std::uint64_t>() > kMaxExact ? ValueKind::BigInt : ValueKind::Number;
    case nlohmann::ordered_json::value_t::number_integer: {
      const std::int64_t v = node_->get<std::int64_t>();
      const bool exact =
          v >= -static_cast<std::int64_t>(kMaxExact) && v <= static_cast<std::int64_t>(kMaxExact);
      return exact ? ValueKind::Number : ValueKind::BigInt;
    }
    case nlohmann::ordered_json::value_t::number_float:
      return ValueKind::Number;
    case nlohmann::ordered_json::value_t::string:
      return ValueKind::String;
    case nlohmann::ordered_json::value_t::array:
      return ValueKind::Array;
    case nlohmann::ordered_json::value_t::object:
      return ValueKind::Object;
    default:
      return ValueKind::Other;
  }
}

bool JsonView::as_bool() const { return node_ && node_->is_boolean() && node_->get<bool>(); }

double JsonView::as_number() const {
  return node_ && node_->is_number() ? node_->get<double>() : 0.0;
}

std::string JsonView::as_string() const {
  if (node_ == nullptr) return {};
  if (node_->is_string()) return node_->get<std::string>();
  // Must come before the signed test, which also accepts unsigned values and would misread those
  // above the int64 range. Integers give exact digits here, where as_number would round large
  // ones; floats give an empty string.
  if (node_->is_number_unsigned()) return std::to_string(node_->get<std::uint64_t>());
  if (node_->is_number_integer()) return std::to_string(node_->get<std::int64_t>());
  return {};
}

std::size_t JsonView::length() const { return node_ && node_->is_array() ? node_->size() : 0; }

std::unique_ptr<ValueView> JsonView::at(std::size_t index) const {
  if (node_ == nullptr || !node_->is_array() || index >= node_->size()) {
    return std::make_unique<JsonView>(nullptr);
  }
  return std::make_unique<JsonView>(&(*node_)[index]);
}

std::vector<std::string> JsonView::keys() const {
  std::vector<std::string> out;
  if (node_ == nullptr || !node_->is_object()) return out;
  out.reserve(node_->size());
  // ordered_json keeps insertion order, so keys come out as the document lists them.
  for (auto it = node_->begin(); it != node_->end(); ++it) out.push_back(it.key());
  return out;
}

std::unique_ptr<ValueView> JsonView::get(std::string_view key) const {
  if (node_ == nullptr || !node_->is_object()) return std::make_unique<JsonView>(nullptr);
  auto it = node_->find(std::string(key));
  // An absent key gives Undefined, while a key holding null gives Null.
  return std::make_unique<JsonView>(it == node_->end() ? nullptr : &*it);
}

}  // namespace fennorbeck::web
