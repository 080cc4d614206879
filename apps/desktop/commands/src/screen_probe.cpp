/*
 * Works out the pixel density of a screen, rounded to one decimal, from the geometry the host
 * reports; detect_screen_ppi cleans the input and screen_ppi does the arithmetic.
 */
#include "fennorbeck/host/screen_probe.hpp"

#include <cmath>

namespace fennorbeck::host {

// Physical pixels over inches, then divided by the scale: 2880 px, 344 mm and scale 2 give 106.3.
// The scale must not be zero, as only the width is checked here.
double screen_ppi(const ScreenPpiInput& in) {
  // NaN fails this test too.
  if (!(in.width_mm > 0)) throw CommandError("CGDisplayScreenSize returned invalid dimensions");
  const double ppi = static_cast<double>(in.width_px) / (in.width_mm / 25.4) / in.scale_factor;
  return std::round(ppi * 10.0) / 10.0;
}

nlohmann::json detect_screen_ppi(HostEnvironment& env) {
  std::optional<ScreenGeometry> geometry;
  try {
    geometry = env.screen_geometry();
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
  if (!geometry) throw CommandError("No monitor detected");
  // A zero, negative or NaN scale falls back to 1.
  const double scale = geometry->scale_factor > 0 ? geometry->scale_factor : 1.0;
  ScreenPpiInput in;
  in.scale_factor = scale;
  const double physical = std::round(static_cast<double>(geometry->width_px) * scale);
  // Converting an out-of-range double to an integer is undefined, so such widths become 0 and the
  // result is 0.
  in.width_px = physical > 0 && physical < 4294967295.0 ? static_cast<std::uint32_t>(physical) : 0;
  in.width_mm = geometry->width_mm;
  return screen_ppi(in);
}

}  // namespace fennorbeck::host
