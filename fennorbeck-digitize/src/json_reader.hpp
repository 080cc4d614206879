// Strict JSON reading for parameter records: a key given twice anywhere is an error (the
// library's DOM parse would silently keep the last value), and type errors name the value the
// way the other record decoders do.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fennorbeck::digitize::json {

using Json = nlohmann::ordered_json;

struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds the document through the SAX interface so duplicates are seen before they collapse.
class StrictBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  explicit StrictBuilder(Json& root) : Base(root, false) {}
  bool start_object(std::size_t n) {
    keys_.emplace_back();
    return Base::start_object(n);
  }
  bool end_object() {
    keys_.pop_back();
    return Base::end_object();
  }
  bool key(typename Json::string_t& k) {
    if (!keys_.back().insert(k).second) {
      duplicate_ = k;
      return false;
    }
    return Base::key(k);
  }
  template <class Exception>
  bool parse_error(std::size_t pos, const std::string& token, const Exception& ex) {
    error_ = ex.what();
    return false;
  }
  const std::string& duplicate() const { return duplicate_; }
  const std::string& error() const { return error_; }

 private:
  std::vector<std::set<std::string>> keys_;
  std::string duplicate_;
  std::string error_;
};

inline Json parse(const std::string& text) {
  Json root;
  StrictBuilder builder(root);
  const bool ok = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true,
                                  false);
  if (!builder.duplicate().empty() || (!ok && builder.error().empty())) {
    throw ReadError("duplicate field `" + builder.duplicate() + "`");
  }
  if (!ok) {
    std::string e = builder.error();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (const auto p = e.find("] "); p != std::string::npos) e = e.substr(p + 2);
    throw ReadError(e);
  }
  return root;
}

inline std::string describe(const Json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
  if (v.is_number()) return "number `" + v.dump() + "`";
  if (v.is_string()) return "string " + v.dump();
  if (v.is_array()) return "array";
  return "object";
}

[[noreturn]] inline void bad_type(const Json& v, const std::string& expected) {
  throw ReadError("invalid type: " + describe(v) + ", expected " + expected);
}

inline void require_object(const Json& v, const std::string& what) {
  if (!v.is_object()) bad_type(v, what);
}

inline double read_f64(const Json& v) {
  if (!v.is_number()) bad_type(v, "f64");
  return v.get<double>();
}

// 32-bit float fields: the value as a float, then widened for arithmetic that stays in float.
inline float read_f32(const Json& v) {
  if (!v.is_number()) bad_type(v, "f32");
  return static_cast<float>(v.get<double>());
}

inline std::uint64_t read_uint(const Json& v, std::uint64_t max, const std::string& name) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > max) throw ReadError("invalid value: integer `" + v.dump() + "`, expected " + name);
    return n;
  }
  if (v.is_number_integer()) {
    throw ReadError("invalid value: integer `" + v.dump() + "`, expected " + name);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && d >= 0 && d <= static_cast<double>(max) &&
        d < 18446744073709551616.0) {
      return static_cast<std::uint64_t>(d);
    }
    throw ReadError("invalid type: floating point `" + v.dump() + "`, expected " + name);
  }
  bad_type(v, name);
}

inline bool read_bool(const Json& v) {
  if (!v.is_boolean()) bad_type(v, "a boolean");
  return v.get<bool>();
}

inline std::string read_string(const Json& v) {
  if (!v.is_string()) bad_type(v, "a string");
  return v.get<std::string>();
}

}  // namespace fennorbeck::digitize::json
