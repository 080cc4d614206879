/*
 * Turns the caller's JSON text into a TraceParams, checks its values, and writes settings back out
 * as a canonical JSON string. Reading and checking are separate steps: trace_params_from_json
 * tests JSON types and integer ranges and throws, while validate_trace_params tests whether the
 * numbers make sense and returns a message. A caller needs both before it divides by a size or
 * relies on a tolerance being non-negative. The canonical string goes the other way and evens out
 * the settings that must not tell two requests apart.
 */
#include <cmath>

#include "fennorbeck/digitize/trace.hpp"
#include "json_reader.hpp"

namespace fennorbeck::digitize {

namespace {

// Fields absent from the text keep the defaults of TraceParams, and a key that matches no branch
// is ignored without an error.
TraceParams read_params(const std::string& text) {
  const json::Json doc = json::parse(text);
  json::require_object(doc, "struct TraceParams");
  TraceParams p;
  for (const auto& [key, v] : doc.items()) {
    if (key == "final_size_mm") {
      // An explicit null means the same as leaving the key out: the optional stays empty.
      if (v.is_null()) continue;
      if (!v.is_array()) json::bad_type(v, "a sequence of 2 numbers");
      if (v.size() != 2) {
        throw json::ReadError("invalid length " + std::to_string(v.size()) + ", expected 2");
      }
      p.final_size_mm = std::array<double, 2>{json::read_f64(v[0]), json::read_f64(v[1])};
      continue;
    }
    if (key == "target_size_mm") p.target_size_mm = json::read_f64(v);
    else if (key == "n_colors") p.n_colors = static_cast<std::uint32_t>(json::read_uint(v, 255, "u8"));
    else if (key == "auto_colors") p.auto_colors = json::read_bool(v);
    else if (key == "merge_delta_e2") p.merge_delta_e2 = json::read_f64(v);
    else if (key == "bilateral_sigma_color") p.bilateral_sigma_color = json::read_f64(v);
    else if (key == "bilateral_sigma_space") p.bilateral_sigma_space = json::read_f64(v);
    else if (key == "min_region_mm2") p.min_region_mm2 = json::read_f64(v);
    else if (key == "rdp_eps_mm") p.rdp_eps_mm = json::read_f64(v);
    else if (key == "min_area_mm2") p.min_area_mm2 = json::read_f64(v);
    else if (key == "seed") p.seed = json::read_uint(v, UINT64_MAX, "u64");
    else if (key == "shared_borders") p.shared_borders = json::read_bool(v);
    else if (key == "min_feature_mm") p.min_feature_mm = json::read_f64(v);
    else if (key == "border_smooth_mm") p.border_smooth_mm = json::read_f64(v);
    else if (key == "drop_paper") p.drop_paper = json::read_bool(v);
    else if (key == "cut_out") p.cut_out = json::read_bool(v);
    else if (key == "min_px_per_mm") p.min_px_per_mm = json::read_f64(v);
  }
  return p;
}

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

TraceParams trace_params_from_json(const std::string& text) {
  try {
    return read_params(text);
  } catch (const json::ReadError& e) {
    // The reader's own message is kept after the prefix.
    throw TraceError(std::string("invalid trace params: ") + e.what());
  }
}

std::optional<std::string> validate_trace_params(const TraceParams& p) {
  if (p.n_colors == 0) return "n_colors must be at least 1";
  if (!positive_finite(p.target_size_mm)) return "target_size_mm must be a positive number";
  if (p.final_size_mm &&
      (!positive_finite((*p.final_size_mm)[0]) || !positive_finite((*p.final_size_mm)[1]))) {
    return "final_size_mm must be two positive numbers";
  }
  // Zero passes for these, since later stages read it as switched off: min_px_per_mm = 0 disables
  // upscaling. The first bad entry in table order is the one reported.
  const std::pair<const char*, double> non_negative[] = {
      {"merge_delta_e2", p.merge_delta_e2},
      {"bilateral_sigma_color", p.bilateral_sigma_color},
      {"bilateral_sigma_space", p.bilateral_sigma_space},
      {"min_region_mm2", p.min_region_mm2},
      {"rdp_eps_mm", p.rdp_eps_mm},
      {"min_area_mm2", p.min_area_mm2},
      {"min_feature_mm", p.min_feature_mm},
      {"border_smooth_mm", p.border_smooth_mm},
      {"min_px_per_mm", p.min_px_per_mm},
  };
  for (const auto& [name, v] : non_negative) {
    if (!(std::isfinite(v) && v >= 0)) return std::string(name) + " must be ≥ 0";
  }
  return std::nullopt;
}

std::string canonical_trace_params_json(const TraceParams& p) {
  json::Json o = json::Json::object();
  o["target_size_mm"] = p.target_size_mm;
  // Blanked because the final size affects region tracing but not the colour stages, so requests
  // that differ in it alone share a cached record.
  o["final_size_mm"] = nullptr;
  o["n_colors"] = p.n_colors;
  o["auto_colors"] = p.auto_colors;
  o["merge_delta_e2"] = p.merge_delta_e2;
  o["bilateral_sigma_color"] = p.bilateral_sigma_color;
  o["bilateral_sigma_space"] = p.bilateral_sigma_space;
  o["min_region_mm2"] = p.min_region_mm2;
  o["rdp_eps_mm"] = p.rdp_eps_mm;
  o["min_area_mm2"] = p.min_area_mm2;
  o["seed"] = p.seed;
  // Fixed, because the cache is consulted on the shared-border path only.
  o["shared_borders"] = true;
  o["min_feature_mm"] = p.min_feature_mm;
  o["border_smooth_mm"] = p.border_smooth_mm;
  o["drop_paper"] = p.drop_paper;
  o["cut_out"] = p.cut_out;
  o["min_px_per_mm"] = p.min_px_per_mm;
  return o.dump();
}

}  // namespace fennorbeck::digitize
