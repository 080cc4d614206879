// Inputs chosen to break generators: each call must return or fail with a GeneratorError, in
// bounded time and memory.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/generators/satin_centerline.hpp"

namespace fennorbeck::stitch {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares false with everything, so a range check written as x <= 0 lets it through, while
// infinity passes that check too and only fails an upper bound or std::isfinite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Passes when f returns only finite values, an empty list included, or throws GeneratorError.
// Another exception type leaves this function and fails the test that called it. ASSERT_TRUE needs
// a void function and returns from this helper alone, so the caller's loop still runs its
// remaining cases.
template <class F>
void returns_or_fails_cleanly(const std::string& name, F&& f) {
  try {
    std::vector<double> v = f();
    for (double x : v) ASSERT_TRUE(std::isfinite(x)) << name;
  } catch (const GeneratorError&) {
  }
}

TEST(HostileInput, SatinConfigsNeverHangOrProduceNonFiniteStitches) {
  // Both rails have four points, because unequal counts are rejected before any config value
  // matters. Between the second and third points rail a advances 0.000001 and rail b not at all,
  // which gives a nearly zero and an exactly zero segment just before the bend.
  const std::vector<double> a = {0, 2, 30, 2, 30.000001, 2, 60, 40},
                            b = {0, -2, 30, -2, 30, -2, 60, 36};
  std::vector<std::pair<std::string, std::function<void(WireSatinConfig&)>>> cases = {
      {"tiny spacing",
       [](auto& w) {
         w.zigzagSpacingMm = 1e-300;
         // Without fixed mode the spacing is worked out from the column width. Here 1e-300 is the
         // real step, and a column about 78 mm long would need roughly 1e302 rungs, more than an
         // integer can count.
         w.spacingMode = "fixed";
       }},
      {"infinite spacing",
       [](auto& w) {
         w.zigzagSpacingMm = kInf;
         w.spacingMode = "fixed";
       }},
      {"nan spacing auto", [](auto& w) { w.zigzagSpacingMm = kNaN; }},
      {"huge density", [](auto& w) { w.autoSpacingDensity = 1e300; }},
      {"zero density", [](auto& w) { w.autoSpacingDensity = 0.0; }},
      {"huge satin count", [](auto& w) { w.satinCount = 4'000'000'000u; }},
      {"huge e-stitch runs",
       [](auto& w) {
         w.border = "estitch";
         // This count fits in 32 unsigned bits but exceeds the signed limit of 2147483647, so
         // narrowing it or multiplying it in 32 bits would wrap.
         w.eStitchRuns = 4'000'000'000u;
       }},
      {"huge layers", [](auto& w) { w.raisedLayers = 4'000'000'000u; }},
      {"huge underlay repeats",
       [](auto& w) {
         // Manual mode alone sews no underlay, so the centre pass is switched on to make the
         // repeat count matter.
         w.underlayMode = "manual";
         w.centerUnderlay = true;
         w.centerUnderlayRepeats = 4'000'000'000u;
       }},
      {"nan pull",
       [](auto& w) {
         w.pullCompensationMm = kNaN;
         w.pullCompensationPct = kInf;
       }},
      {"negative pull", [](auto& w) { w.pullCompensationMm = -100.0; }},
      {"tiny split", [](auto& w) { w.maxStitchLengthMm = 1e-300; }},
      {"huge seam overlap",
       [](auto& w) {
         w.closed = true;
         w.seamOverlapMm = 1e300;
       }},
      {"nan entry",
       [](auto& w) {
         w.entryPoint = core::Point{kNaN, 0};
       }},
      {"far exit",
       [](auto& w) {
         w.exitPoint = core::Point{1e9, 1e9};
       }},
      {"tiny travel",
       [](auto& w) {
         // The entry lies a million millimetres before the column, so travel in steps of 1e-300
         // would take about 1e306 stitches.
         w.entryPoint = core::Point{-1e6, 0};
         w.entryExitStitchLengthMm = 1e-300;
       }},
      {"jagged",
       [](auto& w) {
         w.jaggedEdge = WireJaggedEdge{"both", 10u, 1e300, 3.0};
       }},
      {"hand",
       [](auto& w) {
         w.handStitch = WireHandStitch{5, 5, 255, 5, 1e300};
       }},
      {"contour tiny",
       [](auto& w) {
         w.contour = WireContour{1e-300, 1e-300, kNaN, kInf, true};
       }},
      {"motif tiny",
       [](auto& w) {
         w.motifColumn = WireMotifColumn{"heart", "fixed", {}, {}, 1e-300, 0.1, {}, true, 1e-300};
       }},
      {"motif huge",
       [](auto& w) {
         w.motifColumn = WireMotifColumn{"spiral", {}, 1e300, 1e300, {}, {}, {}, {}, {}};
       }},
      {"flexi tiny",
       [](auto& w) {
         w.flexiSplit = WireFlexiSplit{"bobbin", "rows", 0.1, 0.1, 0.0, 0.1, 0.5, 0.1, 0.5};
       }},
      {"flexi nan",
       [](auto& w) { w.flexiSplit = WireFlexiSplit{"heart", {}, kNaN, {}, {}, {}, {}, {}, {}}; }},
  };
  for (const auto& [name, set] : cases) {
    WireSatinConfig w;
    // Set before the case runs, so that the spacing cases can overwrite it.
    w.zigzagSpacingMm = 0.4;
    set(w);
    returns_or_fails_cleanly(name, [&] { return generate_satin(a, b, w); });
  }
}

TEST(HostileInput, RunningAndCentreLineNeverHang) {
  // Runs 2000 out, repeats a point, steps 0.0001 sideways and comes back. At 2.5 per stitch that
  // is about 1600 stitches for one pass.
  const std::vector<double> line = {0, 0, 2000, 0, 2000, 0, 2000, 0.0001, 0, 1};
  std::vector<std::pair<std::string, std::function<void(WireRunningConfig&)>>> cases = {
      {"sculpture tiny",
       [](auto& w) {
         w.sculpture = WireSculptureRun{0.01, 0.01, 255, 255};
       }},
      {"nan length", [](auto& w) { w.stitchLengthMm = kNaN; }},
      {"stem tiny",
       [](auto& w) {
         w.stemstitch = WireStemstitch{1, 1e-300, 0.9, 255};
       }},
      {"backstitch wide",
       [](auto& w) {
         w.backstitch = WireBackstitchRun{255, 1e300, kNaN};
       }},
      {"passes", [](auto& w) { w.passes = 4'000'000'000u; }},
      {"random",
       [](auto& w) {
         w.randomize = true;
         w.randomSigma = 1e300;
         w.randomSeed = 5;
       }},
      {"entry far",
       [](auto& w) {
         w.entryPoint = core::Point{1e12, 0};
       }},
      {"motif tiny",
       [](auto& w) { w.motif = WireMotifRun{"star", 1e-300, 0.2, {}, {}, {}, true}; }},
      {"motif huge", [](auto& w) { w.motif = WireMotifRun{"wave", 1e300, 1e300, {}, {}, {}, {}}; }},
      {"anchors",
       [](auto& w) {
         // The line has five points, so 0 to 4 are valid indices and the last one is far past the
         // end.
         w.anchorVertices = std::vector<std::uint32_t>{0, 1, 2, 3, 4, 4'000'000'000u};
       }},
  };
  for (const auto& [name, set] : cases) {
    WireRunningConfig w;
    w.stitchLengthMm = 2.5;
    set(w);
    returns_or_fails_cleanly(name, [&] { return generate_running_stitch(line, w); });
  }
  // Centre lines: doubled anchors, wild handles, a hairpin.
  const std::vector<double> an = {0, 0, 0, 0, 10, 0, 0, 0.001, 1e4, 5};
  // Points 0, 2 and 4 equal their anchors, while point 1 lies about 7071 away from its own.
  const std::vector<double> ho = {0, 0, 5e3, -5e3, 10, 0, 3, 3, 1e4, 5};
  WireSatinConfig cfg;
  cfg.zigzagSpacingMm = 0.4;
  for (const char* method : {"miter", "cap", "lap", "round", ""})
    returns_or_fails_cleanly(method, [&] {
      return satin_from_centerline_with_method(an, ho, an, 1.0, "round", method, cfg);
    });
}

}  // namespace
}  // namespace fennorbeck::stitch
