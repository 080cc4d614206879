// Picture tracing: a picture (or a one-bit mask) to flat colour regions whose neighbours share
// their borders exactly. Coordinates are working pixels, origin top-left, y down.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::digitize {

// A failure whose text is the whole message meant for the user.
struct TraceError : stitch::GeneratorError {
  using stitch::GeneratorError::GeneratorError;
};

struct TraceParams {
  double target_size_mm = 100;
  std::optional<std::array<double, 2>> final_size_mm;
  std::uint32_t n_colors = 6;
  bool auto_colors = false;
  double merge_delta_e2 = 0.006;
  double bilateral_sigma_color = 0.06;
  double bilateral_sigma_space = 2.5;
  double min_region_mm2 = 0.25;
  double rdp_eps_mm = 0.15;
  double min_area_mm2 = 0.15;
  std::uint64_t seed = 0;
  bool shared_borders = true;
  double min_feature_mm = 0.5;
  double border_smooth_mm = 0.3;
  bool drop_paper = true;
  bool cut_out = false;
  double min_px_per_mm = 10;
};

// Throws TraceError("invalid trace params: ...") for unreadable JSON, a wrong type, a `null`
// other than for `final_size_mm`, or a key given twice. Unknown keys are skipped.
TraceParams trace_params_from_json(const std::string& json);

// The first failed check's message without its prefix, or nullopt.
std::optional<std::string> validate_trace_params(const TraceParams& params);

// The canonical parameter text of the cache key (final size null, shared borders true).
std::string canonical_trace_params_json(const TraceParams& params);

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

struct TracePoint {
  double x = 0, y = 0;
  bool operator==(const TracePoint&) const = default;
};

struct TraceContour {
  std::vector<TracePoint> points;
  bool closed = true;
};

struct TracedRegion {
  Rgb8 color;
  double area = 0;                     // of the outer ring, in working pixels
  std::vector<TraceContour> contours;  // outer ring first, then holes wound against it
};

// The colour stage's output, kept by the one-slot cache.
struct WorkingRecord {
  double factor = 1.0;
  std::vector<std::uint32_t> index;
  std::vector<Rgb8> palette;
  std::vector<bool> dropped;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Cleans the index map, traces shared borders and assembles the regions (largest first).
std::vector<TracedRegion> trace_regions(const WorkingRecord& record, const TraceParams& params);

// The whole picture tracer: RGBA bytes to SVG text. Throws TraceError with the full message.
std::string trace_image_to_svg(std::span<const std::uint8_t> rgba, std::uint32_t width,
                               std::uint32_t height, const std::string& params_json);

// Test probe: how many calls ran the colour stages (cache misses) in this process.
std::uint64_t trace_colour_stage_runs();

struct MaskRegion {
  std::vector<std::vector<std::array<double, 2>>> rings;  // mask pixels
};

std::vector<MaskRegion> trace_mask(std::span<const std::uint8_t> mask, std::uint32_t width,
                                   std::uint32_t height, const std::string& params_json);

// Exact Euclidean distance transform (squared distances are never formed past the grid):
// distance of every cell to the nearest seed cell, with cell sizes sx across and sy down.
// Seed cells are those with `seed[i]` true; with no seed at all every distance is `far`.
std::vector<double> distance_transform(std::span<const std::uint8_t> seed, std::uint32_t width,
                                       std::uint32_t height, double sx, double sy,
                                       double far = 1e12);

}  // namespace fennorbeck::digitize
