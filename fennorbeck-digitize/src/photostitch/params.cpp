/*
 * Converts photo stitch settings and plans between JSON text and structs. The two settings readers
 * parse a whole document, let its keys overwrite the struct's defaults, pass over unknown keys and
 * check ranges at the end. Plans are read by an event handler that tracks its nesting depth and
 * current field while it fills the plan, and stops at the first error. Read errors from all three
 * readers leave as PhotoStitchError with a prefix naming the input. The writer emits the same four
 * fields that the plan reader requires.
 */
#include <cmath>

#include "fennorbeck/digitize/photostitch.hpp"
#include "json_reader.hpp"

namespace fennorbeck::digitize {

namespace {

Connector read_connector(const json::Json& v) {
  const std::string word = json::read_string(v);
  static const std::pair<const char*, Connector> kinds[] = {
      {"Straight", Connector::Straight}, {"Zigzag", Connector::Zigzag},
      {"Wavy", Connector::Wavy},         {"Sketchy", Connector::Sketchy},
      {"Jump", Connector::Jump},         {"Trim", Connector::Trim}};
  for (const auto& [name, kind] : kinds) {
    if (word == name) return kind;
  }
  throw json::ReadError("unknown variant `" + word +
                        "`, expected one of `Straight`, `Zigzag`, `Wavy`, `Sketchy`, `Jump`, "
                        "`Trim`");
}

// The budget is an object whose single key picks the variant: {"MaxStitches": 5000} sets that kind
// and a count of 5000. The member that the variant does not use keeps its default.
Budget read_budget(const json::Json& v) {
  if (!v.is_object() || v.size() != 1) json::bad_type(v, "enum Budget");
  const std::string key = v.begin().key();
  const json::Json& value = v.begin().value();
  Budget b;
  if (key == "MaxStitches") {
    b.kind = Budget::Kind::MaxStitches;
    b.count = static_cast<std::uint32_t>(json::read_uint(value, UINT32_MAX, "u32"));
  } else if (key == "NumPoints") {
    b.kind = Budget::Kind::NumPoints;
    b.count = static_cast<std::uint32_t>(json::read_uint(value, UINT32_MAX, "u32"));
  } else if (key == "Density") {
    b.kind = Budget::Kind::Density;
    b.density = json::read_f32(value);
  } else {
    throw json::ReadError("unknown variant `" + key +
                          "`, expected one of `MaxStitches`, `NumPoints`, `Density`");
  }
  return b;
}

// The stitching fields shared by both records; false when the key is not one of them.
bool read_stitching(const std::string& key, const json::Json& v, ReconnectParams& p) {
  // A known key with a bad value throws instead of returning false, so false can only mean that
  // the caller should try its own keys.
  if (key == "connector") p.connector = read_connector(v);
  else if (key == "connector_over_mm") p.connector_over_mm = json::read_f32(v);
  else if (key == "connector_amp_mm") p.connector_amp_mm = json::read_f32(v);
  else if (key == "connector_wavelength_mm") p.connector_wavelength_mm = json::read_f32(v);
  else if (key == "min_stitch_mm") p.min_stitch_mm = json::read_f32(v);
  else if (key == "max_stitch_mm") p.max_stitch_mm = json::read_f32(v);
  else return false;
  return true;
}

// Called after all keys are read, so it judges the final value whether that came from the text or
// from the default. Zero, negative, NaN and infinite lengths are all refused.
void check_max_stitch(const ReconnectParams& p) {
  if (!(std::isfinite(p.max_stitch_mm) && p.max_stitch_mm > 0)) {
    throw json::ReadError("max_stitch_mm must be a positive number");
  }
}

std::uint8_t read_u8(const json::Json& v) {
  return static_cast<std::uint8_t>(json::read_uint(v, 255, "u8"));
}

std::array<std::uint8_t, 3> read_rgb(const json::Json& v) {
  if (!v.is_array()) json::bad_type(v, "a tuple of size 3");
  if (v.size() != 3) {
    throw json::ReadError("invalid length " + std::to_string(v.size()) + ", expected 3");
  }
  return {read_u8(v[0]), read_u8(v[1]), read_u8(v[2])};
}

// Only ReadError is translated, with the prefix put before its message; other exceptions pass
// through unchanged. The body's result is returned as it is, so each caller's lambda decides the
// type.
template <class F>
auto reading(const char* prefix, F&& body) {
  try {
    return body();
  } catch (const json::ReadError& e) {
    throw PhotoStitchError(std::string(prefix) + e.what());
  }
}

}  // namespace

PhotoStitchParams photostitch_params_from_json(const std::string& text) {
  return reading("invalid photostitch params: ", [&] {
    const json::Json doc = json::parse(text);
    json::require_object(doc, "struct PhotoStitchParams");
    PhotoStitchParams p;
    for (const auto& [key, v] : doc.items()) {
      // The stitching fields sit flat beside the others in the JSON although they live in a nested
      // struct, so they are tried first and end the round when matched.
      if (read_stitching(key, v, p.stitching)) continue;
      if (key == "size_mm") p.size_mm = json::read_f32(v);
      else if (key == "colors") p.colors = static_cast<std::uint16_t>(json::read_uint(v, 65535, "u16"));
      else if (key == "budget") p.budget = read_budget(v);
      else if (key == "gamma") p.gamma = json::read_f32(v);
      else if (key == "fill_floor") p.fill_floor = json::read_f32(v);
      else if (key == "iterations") p.iterations = static_cast<std::uint16_t>(json::read_uint(v, 65535, "u16"));
      else if (key == "seed") p.seed = json::read_uint(v, UINT64_MAX, "u64");
      else if (key == "mono_color") p.mono_color = read_rgb(v);
    }
    // Clustering and relaxation cost grows with these; far beyond any thread set or pass
    // count a user picks, they would only make the call run for hours.
    if (p.colors > kMaxPhotoStitchColors) {
      throw json::ReadError("colors must be at most " + std::to_string(kMaxPhotoStitchColors));
    }
    if (p.iterations > kMaxPhotoStitchIterations) {
      throw json::ReadError("iterations must be at most " +
                            std::to_string(kMaxPhotoStitchIterations));
    }
    // Planning divides the longer picture side by this size to get pixels per millimetre, so zero
    // or a non-finite value must not get through.
    if (!(std::isfinite(p.size_mm) && p.size_mm > 0)) {
      throw json::ReadError("size_mm must be a positive number");
    }
    check_max_stitch(p.stitching);
    return p;
  });
}

ReconnectParams reconnect_params_from_json(const std::string& text) {
  return reading("invalid reconnect params: ", [&] {
    const json::Json doc = json::parse(text);
    json::require_object(doc, "struct ReconnectParams");
    ReconnectParams p;
    for (const auto& [key, v] : doc.items()) read_stitching(key, v, p);
    check_max_stitch(p);
    return p;
  });
}

// Plan coordinates stay within a kilometre: anything larger is not a picture's tour.
constexpr double kMaxPlanCoordinate = 1e7;

namespace {

// Stored plans run to megabytes of numbers: they are read straight from the parser's events
// into the plan, without building a document first (several times faster in the module).
class PlanReader {
 public:
  using Json = json::Json;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  PhotoStitchPlan plan;
  // Holds the first failure only; the plan is meaningful only while this is empty and the parse
  // has succeeded.
  std::string error;

  // Values name themselves only when a message needs them: formatting every number of a large
  // plan would cost more than reading it.
  bool null() {
    return value([] { return std::string("null"); }, 0, false);
  }
  bool boolean(bool b) {
    return value([b] { return std::string(b ? "boolean `true`" : "boolean `false`"); }, 0, false);
  }
  // Non-negative values take the unsigned path whichever event delivers them. A negative one is
  // flagged so that -3 as a colour component reports an invalid value, not an invalid type.
  bool number_integer(number_integer_t v) {
    if (v >= 0) return number_unsigned(number_unsigned_t(v));
    return value([v] { return "integer `" + std::to_string(v) + "`"; }, double(v), true, false, true);
  }
  bool number_unsigned(number_unsigned_t v) {
    // Kept beside the double because a double holds integers exactly only up to 2^53, while points
    // and predicted may use all 64 bits.
    unsigned_ = v;
    return value([v] { return "integer `" + std::to_string(v) + "`"; }, double(v), true, true);
  }
  bool number_float(number_float_t v, const string_t&) {
    return value([v] { return "floating point `" + Json(v).dump() + "`"; }, v, true);
  }
  bool string(string_t& v) {
    return value([&v] { return "string " + Json(v).dump(); }, 0, false);
  }
  bool binary(binary_t&) {
    return value([] { return std::string("bytes"); }, 0, false);
  }
  // The first object is the plan itself. Later ones are accepted only inside an unknown field,
  // where they are counted and passed over.
  bool start_object(std::size_t) {
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    if (skip_ > 0 || field_ == Field::Other) return enter_skip();
    return fail("invalid type: map, expected " + expected());
  }
  bool end_object() { return leave(); }
  bool start_array(std::size_t) {
    if (depth_ == 0) return fail("invalid type: sequence, expected struct PhotoStitchPlan");
    if (skip_ > 0 || field_ == Field::Other) return enter_skip();
    // Depth is still that of the parent here. In {"tours":[[[1,2]]]} the three brackets open at
    // depths 1, 2 and 3, giving levels 0, 1 and 2.
    const int level = depth_ - 1;  // 0: the field's value, 1: a tour or colour, 2: a point
    const bool ok = (field_ == Field::Tours && level <= 2) || (field_ == Field::Palette && level <= 1);
    if (!ok) return fail("invalid type: sequence, expected " + expected());
    // Added on the opening bracket, so an empty tour keeps its place and later tours still line up
    // with their palette entries.
    if (field_ == Field::Tours && level == 1) plan.tours.emplace_back();
    if (level >= 1) count_ = 0;
    ++depth_;
    return true;
  }
  bool end_array() {
    if (skip_ > 0) return leave();
    // Depth already includes the array being closed, so subtracting 2 gives the same level its
    // opening bracket had.
    const int level = depth_ - 2;
    if (field_ == Field::Tours && level == 2) {
      if (count_ != 2) return fail("invalid length " + std::to_string(count_) + ", expected 2");
      const double x = point_[0], y = point_[1];
      // Coordinates are tenths of a millimetre, so 1e7 is one kilometre. The negated test also
      // refuses NaN, for which both comparisons are false.
      if (!(std::abs(x) <= 1e7 && std::abs(y) <= 1e7)) return fail("invalid value: tour point out of range");
      plan.tours.back().push_back({x, y});
    }
    if (field_ == Field::Palette && level == 1 && count_ != 3) {
      return fail("invalid length " + std::to_string(count_) + ", expected 3");
    }
    --depth_;
    return true;
  }
  bool key(string_t& k) {
    // Keys inside a skipped value do not count, so a "tours" nested in an unknown field neither
    // satisfies the required field nor clashes with it.
    if (skip_ > 0) return true;
    if (!keys_.insert(k).second) return fail("duplicate field `" + k + "`");
    field_ = k == "tours" ? Field::Tours : k == "palette" ? Field::Palette : k == "points" ? Field::Points
             : k == "predicted" ? Field::Predicted : Field::Other;
    return true;
  }
  template <class E>
  bool parse_error(std::size_t, const std::string&, const E& ex) {
    // When a callback has already failed, its message is more exact than the parser's and stays.
    // Otherwise the parser's text is used without its leading bracketed tag.
    if (error.empty()) {
      error = ex.what();
      if (const auto p = error.find("] "); p != std::string::npos) error = error.substr(p + 2);
    }
    return false;
  }
  bool complete() const { return depth_ == 0; }
  const std::set<std::string>& keys() const { return keys_; }

 private:
  enum class Field { None, Tours, Palette, Points, Predicted, Other };

  std::string expected() const {
    switch (field_) {
      case Field::Tours: return depth_ <= 1 ? "a sequence" : depth_ == 2 ? "a sequence" : depth_ == 3 ? "a tuple of size 2" : "f64";
      case Field::Palette: return depth_ <= 1 ? "a sequence" : depth_ == 2 ? "a tuple of size 3" : "u8";
      case Field::Points:
      case Field::Predicted: return "u64";
      default: return "a value";
    }
  }
  template <class Name>
  bool value(Name&& what, double v, bool number, bool is_unsigned = false, bool negative = false) {
    if (skip_ > 0 || (depth_ == 1 && field_ == Field::Other)) return true;
    if (depth_ == 0) return fail("invalid type: " + what() + ", expected struct PhotoStitchPlan");
    const int level = depth_ - 1;
    if (field_ == Field::Tours && level == 3) {
      if (!number) return fail("invalid type: " + what() + ", expected f64");
      // Only two numbers are stored but all are counted, so a point of three is reported with its
      // true length when its array closes.
      if (count_ < 2) point_[count_] = v;
      ++count_;
      return true;
    }
    if (field_ == Field::Palette && level == 2) {
      if (!is_unsigned) {
        return fail(std::string(negative ? "invalid value: " : "invalid type: ") + what() + ", expected u8");
      }
      if (unsigned_ > 255) return fail("invalid value: " + what() + ", expected u8");
      // The colour is added with its first component; an empty colour array adds nothing and is
      // refused by the length check when it closes.
      if (count_ == 0) plan.palette.push_back({0, 0, 0});
      if (count_ < 3) plan.palette.back()[count_] = std::uint8_t(unsigned_);
      ++count_;
      return true;
    }
    if ((field_ == Field::Points || field_ == Field::Predicted) && level == 0) {
      if (!is_unsigned) {
        return fail(std::string(negative ? "invalid value: " : "invalid type: ") + what() + ", expected u64");
      }
      (field_ == Field::Points ? plan.points : plan.predicted) = unsigned_;
      return true;
    }
    return fail("invalid type: " + what() + ", expected " + expected());
  }
  // Counts open containers inside an unknown field. Depth stays untouched meanwhile, so once the
  // count is back at 0 the reader continues exactly where it left off.
  bool enter_skip() {
    ++skip_;
    return true;
  }
  bool leave() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    --depth_;
    return true;
  }
  // Returning false from a callback makes the parser stop, so callers pass this result straight
  // on.
  bool fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  int depth_ = 0;
  int skip_ = 0;
  Field field_ = Field::None;
  int count_ = 0;
  double point_[2] = {0, 0};
  std::uint64_t unsigned_ = 0;
  std::set<std::string> keys_;
};

}  // namespace

PhotoStitchPlan photostitch_plan_from_json(const std::string& text) {
  return reading("invalid photostitch plan: ", [&] {
    PlanReader reader;
    // The first flag demands that nothing follows the object, the second keeps comments an error.
    const bool ok = json::Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, true, false);
    if (!ok || !reader.error.empty()) throw json::ReadError(reader.error.empty() ? "unreadable plan" : reader.error);
    for (const char* name : {"tours", "palette", "points", "predicted"}) {
      if (!reader.keys().count(name)) throw json::ReadError(std::string("missing field `") + name + "`");
    }
    PhotoStitchPlan plan = std::move(reader.plan);
    // Tours and colours are paired by index. Spare colours are accepted, but a tour without one is
    // not.
    if (plan.palette.size() < plan.tours.size()) {
      throw json::ReadError("invalid length " + std::to_string(plan.palette.size()) +
                            ", expected one palette colour per tour");
    }
    return plan;
  });
}

std::string photostitch_plan_to_json(const PhotoStitchPlan& plan) {
  json::Json o = json::Json::object();
  json::Json tours = json::Json::array();
  for (const auto& t : plan.tours) {
    json::Json tour = json::Json::array();
    // The inner braces build a two-number array for each point, the shape the plan reader checks
    // for.
    for (const auto& p : t) tour.push_back({p[0], p[1]});
    tours.push_back(std::move(tour));
  }
  o["tours"] = std::move(tours);
  json::Json palette = json::Json::array();
  for (const auto& c : plan.palette) palette.push_back({c[0], c[1], c[2]});
  o["palette"] = std::move(palette);
  o["points"] = plan.points;
  o["predicted"] = plan.predicted;
  return o.dump();
}

}  // namespace fennorbeck::digitize
