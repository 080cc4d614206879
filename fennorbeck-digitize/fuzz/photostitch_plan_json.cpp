// A stored plan and reconnect settings (the text before and after the first NUL byte) through
// both readers and the stitching. Every failure must be a clean PhotoStitchError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fennorbeck/digitize/photostitch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fd = fennorbeck::digitize;
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find('\0');
  const std::string plan = all.substr(0, cut);
  const std::string params = cut == std::string::npos ? "{}" : all.substr(cut + 1);
  try {
    (void)fd::photostitch_reconnect(plan, params);
  } catch (const fd::PhotoStitchError&) {
  }
  return 0;
}
