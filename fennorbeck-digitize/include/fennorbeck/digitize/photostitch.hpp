// Photo stitch: a photograph rendered as running stitches whose point density follows the
// picture's tone, one tour per thread colour, sewn with a chosen connector between points.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"

namespace fennorbeck::digitize {

// A failure whose text is the whole message meant for the user.
struct PhotoStitchError : stitch::GeneratorError {
  using stitch::GeneratorError::GeneratorError;
};

struct Budget {
  enum class Kind { MaxStitches, NumPoints, Density };
  Kind kind = Kind::Density;
  std::uint32_t count = 0;  // MaxStitches, NumPoints
  float density = 6.0f;     // points per mm²
};

enum class Connector { Straight, Zigzag, Wavy, Sketchy, Jump, Trim };

struct ReconnectParams {
  Connector connector = Connector::Zigzag;
  float connector_over_mm = 2.5f;
  float connector_amp_mm = 1.0f;
  float connector_wavelength_mm = 2.0f;
  float min_stitch_mm = 0.2f;
  float max_stitch_mm = 4.0f;
};

struct PhotoStitchParams {
  float size_mm = 90.0f;
  std::uint16_t colors = 5;
  Budget budget;
  float gamma = 3.5f;
  float fill_floor = 0.12f;
  std::uint16_t iterations = 16;
  std::uint64_t seed = 0;
  std::array<std::uint8_t, 3> mono_color = {32, 32, 32};
  ReconnectParams stitching;  // connector and stitch lengths
};

struct PhotoStitchPlan {
  std::vector<std::vector<std::array<double, 2>>> tours;  // 0.1 mm from the top-left, y down
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::uint64_t points = 0;
  std::uint64_t predicted = 0;
};

struct PhotoStitchResult {
  std::string plan_json;
  std::vector<stitch::PatternBlock> blocks;  // mm, y up (the design frame)
};

// Readers: throw PhotoStitchError with "invalid photostitch params: ", "invalid reconnect
// params: " or "invalid photostitch plan: " and the reader's text.
PhotoStitchParams photostitch_params_from_json(const std::string& json);
ReconnectParams reconnect_params_from_json(const std::string& json);
PhotoStitchPlan photostitch_plan_from_json(const std::string& json);
std::string photostitch_plan_to_json(const PhotoStitchPlan& plan);

// Points budgeted and predicted stitch count for a picture of w x h pixels.
struct PointBudget {
  std::uint64_t points = 0;
  std::uint64_t predicted = 0;
};
PointBudget photostitch_budget(std::uint32_t w, std::uint32_t h, const PhotoStitchParams& params);

// Plans only (no stitching); throws PhotoStitchError.
PhotoStitchPlan plan_photostitch(std::span<const std::uint8_t> rgb, std::uint32_t w,
                                 std::uint32_t h, const PhotoStitchParams& params);

// Sews the tours; throws PhotoStitchError ("photostitch failed: ...").
std::vector<stitch::PatternBlock> photostitch_blocks(const PhotoStitchPlan& plan,
                                                     const ReconnectParams& params);

PhotoStitchResult photostitch_plan(std::span<const std::uint8_t> rgb, std::uint32_t w,
                                   std::uint32_t h, const std::string& params_json);
std::vector<stitch::PatternBlock> photostitch_reconnect(const std::string& plan_json,
                                                        const std::string& reconnect_json);

// Refuses runaway output: more stitches than this fail instead of exhausting memory.
inline constexpr std::size_t kMaxPhotoStitches = 5'000'000;
// Bounds on the work parameters of a plan (refused by the reader).
inline constexpr unsigned kMaxPhotoStitchColors = 256;
inline constexpr unsigned kMaxPhotoStitchIterations = 1000;

}  // namespace fennorbeck::digitize
