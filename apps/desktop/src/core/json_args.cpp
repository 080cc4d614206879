/*
 * Reads typed arguments for a named command out of a JSON object and reports a mismatch as an
 * InvalidArgs error naming key and command. Required values go through need, which throws when the
 * key is missing; optional ones go through find, where a missing key and an explicit null both
 * count as absent. The typed readers check the JSON type without converting, so the string "5" is
 * not accepted as a number.
 */
#include "core/json_args.hpp"

#include <limits>

namespace fennorbeck::host {

using nlohmann::json;

namespace {

std::string kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + v.dump() + "`";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    // Covers both the signed and the unsigned integer type, which the library keeps apart.
    default:
      return "integer `" + v.dump() + "`";
  }
}

std::string expected(const json& v, const char* what) {
  return "invalid type: " + kind_of(v) + ", expected " + what;
}

bool as_u64(const json& v, std::uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return true;
  }
  // An integer may be stored as signed or unsigned depending on how the value was made, so a
  // non-negative signed one is accepted too. Negative numbers and floats, even 1.0, are refused.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(v.get<std::int64_t>());
    return true;
  }
  return false;
}

}  // namespace

std::string invalid_args(const std::string& key, const std::string& command,
                         const std::string& why) {
  return "invalid args `" + key + "` for command `" + command + "`: " + why;
}

void ArgReader::fail(const char* key, const std::string& why) const {
  // The readers count on this never returning: after a failed check they go straight on to use the
  // value.
  throw InvalidArgs(invalid_args(key, command_, why));
}

const json* ArgReader::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

const json& ArgReader::need(const char* key) const {
  if (!args_.is_object())
    fail(key, std::string("command ") + command_ + " missing required key " + key);
  auto it = args_.find(key);
  if (it == args_.end())
    fail(key, std::string("command ") + command_ + " missing required key " + key);
  // A null value is returned as it is, so the caller's type check reports "invalid type: null"
  // rather than a missing key.
  return *it;
}

const json& ArgReader::any(const char* key) const { return need(key); }

std::string ArgReader::text(const char* key) const {
  const json& v = need(key);
  if (!v.is_string()) fail(key, expected(v, "a string"));
  return v.get<std::string>();
}

std::optional<std::string> ArgReader::optional_text(const char* key) const {
  const json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(key, expected(*v, "a string"));
  return v->get<std::string>();
}

std::uint64_t ArgReader::u64(const char* key) const {
  const json& v = need(key);
  std::uint64_t out = 0;
  if (!as_u64(v, out)) fail(key, expected(v, "u64"));
  return out;
}

std::uint16_t ArgReader::u16(const char* key) const {
  const json& v = need(key);
  std::uint64_t out = 0;
  if (!as_u64(v, out)) fail(key, expected(v, "u16"));
  // The range is tested before the cast, which would otherwise wrap 65536 to 0.
  if (out > std::numeric_limits<std::uint16_t>::max())
    fail(key, "invalid value: integer `" + v.dump() + "`, expected u16");
  return static_cast<std::uint16_t>(out);
}

bool ArgReader::boolean(const char* key) const {
  const json& v = need(key);
  if (!v.is_boolean()) fail(key, expected(v, "a boolean"));
  return v.get<bool>();
}

std::optional<bool> ArgReader::optional_boolean(const char* key) const {
  const json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) fail(key, expected(*v, "a boolean"));
  return v->get<bool>();
}

Bytes bytes_from_json(const json& v) {
  if (!v.is_array()) throw std::invalid_argument(expected(v, "a sequence"));
  Bytes out;
  out.reserve(v.size());
  for (const auto& e : v) {
    std::uint64_t n = 0;
    // -1 fails here as a wrong type, while 256 passes and then fails the range test below as a
    // wrong value.
    if (!as_u64(e, n)) throw std::invalid_argument(expected(e, "u8"));
    if (n > 255)
      throw std::invalid_argument("invalid value: integer `" + e.dump() + "`, expected u8");
    out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

Bytes ArgReader::bytes(const char* key) const {
  const json& v = need(key);
  // bytes_from_json knows neither key nor command, so its error is rethrown with both added.
  try {
    return bytes_from_json(v);
  } catch (const std::invalid_argument& e) {
    fail(key, e.what());
  }
}

std::map<std::string, bool> ArgReader::bool_map(const char* key) const {
  const json& v = need(key);
  if (!v.is_object()) fail(key, expected(v, "a map"));
  std::map<std::string, bool> out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    // One wrong value rejects the whole map, and the error names the argument, not the entry.
    if (!it->is_boolean()) fail(key, expected(*it, "a boolean"));
    out[it.key()] = it->get<bool>();
  }
  return out;
}

std::map<std::string, json> ArgReader::object_map(const char* key) const {
  const json& v = need(key);
  if (!v.is_object()) fail(key, expected(v, "a map"));
  std::map<std::string, json> out;
  // Only the outer value has to be an object; the entries are copied whatever their type, so
  // callers must check them as shortcut_map does.
  for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = *it;
  return out;
}

std::map<std::string, json> ArgReader::shortcut_map(const char* key) const {
  auto out = object_map(key);
  // label is required and must be a string, while accelerator may be missing or null. The entries
  // are returned unchanged, so the caller still has to handle a null accelerator.
  for (const auto& [id, v] : out) {
    if (!v.is_object()) fail(key, expected(v, "struct MenuShortcut"));
    const auto label = v.find("label");
    if (label == v.end()) fail(key, "missing field `label`");
    if (!label->is_string()) fail(key, expected(*label, "a string"));
    const auto acc = v.find("accelerator");
    if (acc != v.end() && !acc->is_null() && !acc->is_string())
      fail(key, expected(*acc, "a string"));
  }
  return out;
}

}  // namespace fennorbeck::host
