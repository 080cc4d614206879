#pragma once
// True-size display needs the screen's logical pixels per inch.

#include <optional>

#include "fennorbeck/host/command_bodies.hpp"

namespace fennorbeck::host {

struct ScreenPpiInput {
  double scale_factor = 1;     // physical pixels per logical pixel of the window
  std::uint32_t width_px = 0;  // the monitor's width in physical pixels
  double width_mm = 0;         // the display's physical width
};

// W / (M / 25.4) / S rounded to one decimal (halves away from zero); throws CommandError when
// the physical width is not positive.
double screen_ppi(const ScreenPpiInput& in);

// The probe's answer for the monitor showing window "main": a number, or CommandError.
nlohmann::json detect_screen_ppi(HostEnvironment& env);

}  // namespace fennorbeck::host
