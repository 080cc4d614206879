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
  if (key == "connector") p.connector = read_connector(v);
  else if (key == "connector_over_mm") p.connector_over_mm = json::read_f32(v);
  else if (key == "connector_amp_mm") p.connector_amp_mm = json::read_f32(v);
  else if (key == "connector_wavelength_mm") p.connector_wavelength_mm = json::read_f32(v);
  else if (key == "min_stitch_mm") p.min_stitch_mm = json::read_f32(v);
  else if (key == "max_stitch_mm") p.max_stitch_mm = json::read_f32(v);
  else return false;
  return true;
}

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

PhotoStitchPlan photostitch_plan_from_json(const std::string& text) {
  return reading("invalid photostitch plan: ", [&] {
    const json::Json doc = json::parse(text);
    json::require_object(doc, "struct PhotoStitchPlan");
    PhotoStitchPlan plan;
    bool seen[4] = {false, false, false, false};
    for (const auto& [key, v] : doc.items()) {
      if (key == "tours") {
        seen[0] = true;
        if (!v.is_array()) json::bad_type(v, "a sequence");
        for (const auto& tour : v) {
          if (!tour.is_array()) json::bad_type(tour, "a sequence");
          auto& out = plan.tours.emplace_back();
          for (const auto& pt : tour) {
            if (!pt.is_array()) json::bad_type(pt, "a tuple of size 2");
            if (pt.size() != 2) {
              throw json::ReadError("invalid length " + std::to_string(pt.size()) + ", expected 2");
            }
            const double x = json::read_f64(pt[0]), y = json::read_f64(pt[1]);
            if (!(std::abs(x) <= kMaxPlanCoordinate && std::abs(y) <= kMaxPlanCoordinate)) {
              throw json::ReadError("invalid value: tour point out of range");
            }
            out.push_back({x, y});
          }
        }
      } else if (key == "palette") {
        seen[1] = true;
        if (!v.is_array()) json::bad_type(v, "a sequence");
        for (const auto& c : v) plan.palette.push_back(read_rgb(c));
      } else if (key == "points") {
        seen[2] = true;
        plan.points = json::read_uint(v, UINT64_MAX, "u64");
      } else if (key == "predicted") {
        seen[3] = true;
        plan.predicted = json::read_uint(v, UINT64_MAX, "u64");
      }
    }
    const char* names[4] = {"tours", "palette", "points", "predicted"};
    for (int i = 0; i < 4; ++i) {
      if (!seen[i]) throw json::ReadError(std::string("missing field `") + names[i] + "`");
    }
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
