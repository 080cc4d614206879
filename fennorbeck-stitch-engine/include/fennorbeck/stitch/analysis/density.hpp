// Density and coverage analysis: where a design sews too densely (penetrations piling up, thread
// stacking) or too thinly (fabric showing), graded against fabric thresholds, grouped into
// hotspots tied to the objects that sew there, with optional map pictures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/stitch/formats/export.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"

namespace fennorbeck::stitch {

struct Thresholds {
  double coverage_warn = 4.0;  // thread layers over a cell
  double coverage_crit = 6.0;
  double coverage_floor = 0.5;
  double penetration_warn = 12;  // penetrations per mm²
  double penetration_crit = 18;

  bool operator==(const Thresholds&) const = default;
};

// "standard", "stable", "delicate", "nonWoven"; nullopt for any other name.
std::optional<Thresholds> fabric_thresholds(std::string_view name);

struct AnalyzeDensityOptions {
  Thresholds thresholds;
  bool encoded = true;  // analyse the stream as the encoder of `format` sends it
  std::string format = "dst";
  bool maps = true;
  std::uint32_t scale = 3;  // pixels per cell; 0 counts as 1

  bool operator==(const AnalyzeDensityOptions&) const = default;
};

inline constexpr double kDensityCellMm = 0.5;
inline constexpr double kDensityRadiusMm = 0.5;
inline constexpr double kDensityThreadWidthMm = 0.25;
inline constexpr double kDensityRepeatHoleMm = 0.1;
inline constexpr double kDensityMaxGapMm = 1.0;
inline constexpr std::uint64_t kDensityMaxCells = 16'000'000;
inline constexpr std::uint64_t kDensityMaxPixels = 32'000'000;
inline constexpr std::size_t kDensityMaxHotspots = 100;

enum class DensityChannel : std::uint8_t { Penetration, Coverage };
enum class Severity : std::uint8_t { Ok, UnderCovered, Warn, Critical };
enum class Verdict : std::uint8_t { Pass, Warn, Fail };
enum class StreamSource : std::uint8_t { Raw, Encoded };

struct GridMeta {
  double origin_x_mm = 0, origin_y_mm = 0, cell_mm = kDensityCellMm;
  std::uint32_t cols = 0, rows = 0;
};

struct DensityField {
  DensityChannel channel = DensityChannel::Penetration;
  double parameter_mm = 0;
  std::vector<float> values;  // cols × rows, row by row, row 0 at the lowest y
};

struct PointDensity {
  std::uint32_t stitch = 0;  // index of the STITCH command in the stream
  float density = 0;         // penetrations per mm² within the radius
  std::uint32_t holes = 0;   // new holes within the radius
};

struct ChannelSummary {
  double max = 0, mean = 0, p50 = 0, p95 = 0, p99 = 0, frac_warn = 0, frac_crit = 0;
};

struct LengthHistogram {
  std::uint32_t micro = 0, short_ = 0, normal = 0, long_ = 0, over_limit = 0, total = 0;
  double min_mm = 0, max_mm = 0, mean_mm = 0, p50_mm = 0, p95_mm = 0, thread_mm = 0;
  std::uint32_t repeat_holes = 0;
};

struct ThreadStats {
  std::uint16_t thread = 0;
  std::uint32_t penetrations = 0;
  double thread_mm = 0, weight = 40, width_mm = kDensityThreadWidthMm;
};

struct HoleCount {
  std::uint32_t punctures = 0, holes = 0, peak_punctures = 0, peak_holes = 0;
};

struct Hotspot {
  DensityChannel channel = DensityChannel::Coverage;
  Severity severity = Severity::Ok;
  std::array<double, 4> bounds_mm{};  // min x, min y, max x, max y; y up
  std::array<double, 2> centroid_mm{};
  double area_mm2 = 0;
  std::uint32_t cells = 0;
  double peak = 0, mean = 0;
  std::vector<std::uint16_t> threads;  // ascending
  std::optional<std::array<std::uint32_t, 2>> stitch_range;
  double score = 0;
  std::optional<HoleCount> holes;
};

struct DensityReport {
  GridMeta grid;
  DensityField penetration;
  DensityField coverage;
  std::vector<PointDensity> per_penetration;
  ChannelSummary penetration_summary, hole_summary, coverage_summary;
  LengthHistogram lengths;
  double stitched_mm2 = 0;
  double under_covered_fraction = 0;
  std::vector<Hotspot> hotspots;
  std::uint32_t hotspots_total = 0;
  std::vector<ThreadStats> per_thread;
  Thresholds thresholds;
  double thread_width_mm = kDensityThreadWidthMm, radius_mm = kDensityRadiusMm,
         max_gap_mm = kDensityMaxGapMm;
  StreamSource source = StreamSource::Raw;
  Verdict verdict = Verdict::Pass;
};

// PNG pictures, (cols × scale) × (rows × scale) pixels, drawn as the design looks: the top row
// of pixels shows the highest y.
struct DensityMaps {
  Bytes coverage, penetration, verdict, stitches;
};

struct DensityAnalysis {
  DensityReport report;
  std::vector<std::string> threads;                       // "#rrggbb" per pattern thread
  std::vector<std::vector<std::string>> hotspot_objects;  // object ids per kept hotspot
  std::string format;
  std::optional<DensityMaps> maps;
};

// Failures throw EngineError (invalid input) with "density: ..." texts.
DensityAnalysis analyze_density(const std::vector<EncodableBlock>& blocks,
                                const AnalyzeDensityOptions& options);

// The report of a stream already built (0.1 mm, y up); weights per thread index (absent: 40).
DensityReport analyze_pattern_density(const EnginePattern& stream,
                                      const std::vector<std::optional<double>>& weights,
                                      const Thresholds& thresholds, StreamSource source);

// Per-cell coverage grades (Ok, UnderCovered, Warn, Critical) of a report, row 0 at lowest y.
std::vector<Severity> coverage_grades(const DensityReport& report);

DensityMaps draw_density_maps(const DensityReport& report, const EnginePattern& stream,
                              std::uint32_t scale);

std::string_view to_string(DensityChannel c);
std::string_view to_string(Severity s);
std::string_view to_string(Verdict v);
std::string_view to_string(StreamSource s);

}  // namespace fennorbeck::stitch
