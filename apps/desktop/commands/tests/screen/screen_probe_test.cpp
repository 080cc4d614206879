// The screen probe's pixels-per-inch figure for true-size display.
#include "fennorbeck/host/screen_probe.hpp"

#include <gtest/gtest.h>

#include "../fake_environment.hpp"

namespace fennorbeck::host {
namespace {

TEST(ScreenPpi, FormulaRoundsToOneDecimal) {
  struct Case {
    double scale;
    std::uint32_t width_px;
    double width_mm;
    double want;
  };
  const std::vector<Case> cases = {
      {2.0, 2880, 301.0, 121.5},  // 121.51...
      {1.0, 1920, 508.0, 96.0},   // exactly 96
      {20.0, 1925, 25.4, 96.3},   // 96.25: halves round away from zero
      {1.5, 3840, 600.0, 108.4},  // fractional scale
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(screen_ppi({c.scale, c.width_px, c.width_mm}), c.want) << c.width_px;
}

TEST(ScreenPpi, ProbeUsesTheWindowMonitorAndReportsFailures) {
  testing::FakeEnvironment env;
  auto bodies = make_command_bodies(env);
  auto error_of = [&] {
    try {
      bodies->detect_screen_ppi();
    } catch (const CommandError& e) {
      return std::string(e.what());
    }
    return std::string("<no error>");
  };
  EXPECT_EQ(error_of(), "No monitor detected");
  // Logical width 1440 at scale 2 is 2880 physical pixels.
  env.screen = ScreenGeometry{301.0, 190.0, 1440, 900, 2.0};
  EXPECT_DOUBLE_EQ(bodies->detect_screen_ppi().get<double>(), 121.5);
  env.screen->width_mm = 0;
  EXPECT_EQ(error_of(), "CGDisplayScreenSize returned invalid dimensions");
  env.screen_error = "display connection lost";
  EXPECT_EQ(error_of(), "display connection lost");
  // Nothing is cached: a later call can succeed.
  env.screen_error.clear();
  env.screen->width_mm = 301.0;
  EXPECT_DOUBLE_EQ(bodies->detect_screen_ppi().get<double>(), 121.5);
}

}  // namespace
}  // namespace fennorbeck::host
