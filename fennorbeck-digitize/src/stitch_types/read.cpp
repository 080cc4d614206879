/*
 * Reads stitch type parameters and regions from JSON and names the stroke and stitch kinds.
 * Malformed text, wrong types and out-of-range values surface as StitchTypeError: a ReadError from
 * the JSON layer is caught and rethrown with a prefix telling which input was bad. Parameters
 * start from their defaults and are overwritten key by key before their ranges are checked.
 */
#include <cmath>
#include <string>

#include "fennorbeck/digitize/stitch_types.hpp"
#include "json_reader.hpp"

namespace fennorbeck::digitize {

namespace {

using json::Json;

[[noreturn]] void params_error(const std::string& text) {
  throw StitchTypeError("invalid stitch type params: " + text);
}

// `fail` has to throw; both callers pass a captureless lambda around a function that does. The
// empty value is returned only if it came back.
Json parse_or(std::string_view text, void (*fail)(const std::string&)) {
  try {
    return json::parse(std::string(text));
  } catch (const json::ReadError& e) {
    fail(e.what());
  }
  return {};
}

[[noreturn]] void regions_fail(const std::string& text) {
  throw StitchTypeError("invalid stitch type regions: " + text);
}

}  // namespace

StitchTypeParams read_stitch_type_params(std::string_view text) {
  const Json j = parse_or(text, [](const std::string& t) { params_error(t); });
  StitchTypeParams p;
  try {
    json::require_object(j, "struct StitchTypeParams");
    // Pairs each key with the field it fills. An absent key leaves the field's default alone.
    const std::pair<const char*, double*> numbers[] = {
        {"running_max_mm", &p.running_max_mm}, {"satin_min_mm", &p.satin_min_mm},
        {"satin_max_mm", &p.satin_max_mm},     {"min_ratio", &p.min_ratio},
        {"dot_max_mm", &p.dot_max_mm},         {"px_per_mm", &p.px_per_mm}};
    for (const auto& [key, field] : numbers)
      if (const auto it = j.find(key); it != j.end()) *field = json::read_f64(*it);
    if (const auto it = j.find("max_holes"); it != j.end())
      p.max_holes = static_cast<std::uint32_t>(json::read_uint(*it, 0xFFFFFFFFu, "u32"));
    if (const auto it = j.find("max_pixels"); it != j.end())
      p.max_pixels = static_cast<std::uint32_t>(json::read_uint(*it, 0xFFFFFFFFu, "u32"));
    if (const auto it = j.find("verify_satin"); it != j.end()) p.verify_satin = json::read_bool(*it);
  } catch (const json::ReadError& e) {
    params_error(e.what());
  }
  // Zero is allowed here, and for dot_max_mm it switches off the dot rule in decide_stitch_type.
  // These checks also cover the defaults, as they run after the merge.
  for (double v : {p.running_max_mm, p.satin_min_mm, p.satin_max_mm, p.min_ratio, p.dot_max_mm})
    if (!std::isfinite(v) || v < 0)
      throw StitchTypeError("stitch type thresholds must be finite and not negative");
  if (!std::isfinite(p.px_per_mm) || !(p.px_per_mm > 0) || p.max_pixels < 1024)
    throw StitchTypeError("stitch type resolution must be positive");
  // No request may ask for gigabytes: past the cap the resolution is lowered instead.
  p.max_pixels = std::min(p.max_pixels, kMaxStitchTypePixels);
  return p;
}

// Expects regions of rings of points, so [[[[0,0],[4,0],[4,4]]]] is one region with one triangular
// ring.
std::vector<std::vector<PointList>> read_stitch_type_regions(std::string_view text) {
  const Json j = parse_or(text, [](const std::string& t) { regions_fail(t); });
  std::vector<std::vector<PointList>> regions;
  try {
    if (!j.is_array()) json::bad_type(j, "a list of regions");
    for (const Json& region : j) {
      if (!region.is_array()) json::bad_type(region, "a list of rings");
      // The region is added before its rings are read, so one whose rings are all dropped remains
      // as an empty entry and later regions keep their index.
      std::vector<PointList>& rings = regions.emplace_back();
      for (const Json& ring : region) {
        if (!ring.is_array()) json::bad_type(ring, "a list of points");
        PointList pts;
        for (const Json& p : ring) {
          if (!p.is_array()) json::bad_type(p, "an [x, y] point");
          // The length is checked before the two coordinates are accessed, so a point with one or
          // three numbers is an error, not a cut-off or padded point.
          if (p.size() != 2)
            throw json::ReadError("invalid length " + std::to_string(p.size()) +
                                  ", expected an [x, y] point");
          pts.push_back({json::read_f64(p[0]), json::read_f64(p[1])});
        }
        // A ring of fewer than three points encloses nothing and is dropped without an error.
        if (pts.size() >= 3) rings.push_back(std::move(pts));
      }
    }
  } catch (const json::ReadError& e) {
    regions_fail(e.what());
  }
  return regions;
}

// The return after the switch covers a value outside the enumerators, which reads as "fill".
const char* stroke_kind_name(StrokeKind kind) {
  switch (kind) {
    case StrokeKind::Satin: return "satin";
    case StrokeKind::Running: return "running";
    case StrokeKind::Fill: return "fill";
  }
  return "fill";
}

// As above, a value outside the enumerators gets a name too, here "tatami".
const char* stitch_kind_name(StitchKind kind) {
  switch (kind) {
    case StitchKind::Running: return "running";
    case StitchKind::Satin: return "satin";
    case StitchKind::Tatami: return "tatami";
  }
  return "tatami";
}

}  // namespace fennorbeck::digitize
