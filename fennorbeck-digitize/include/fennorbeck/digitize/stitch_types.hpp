// Stitch-type decision for traced regions, and the centre-line strokes of line regions.
// A region is measured on a raster (local thickness, elongation, holes, pieces) and decided by
// an ordered list of tests: running for thin lines, satin for bands and dots, tatami otherwise.
// Millimetres throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/digitize/line_satin.hpp"
#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::digitize {

struct StitchTypeParams {
  double running_max_mm = 1.0;
  double satin_min_mm = 0.8;
  double satin_max_mm = 7.0;
  double min_ratio = 4.0;
  double dot_max_mm = 5.0;
  std::uint32_t max_holes = 2;
  double px_per_mm = 8.0;
  std::uint32_t max_pixels = 2'000'000;
  bool verify_satin = true;
};

// A request may not ask for a larger raster than this; the resolution is lowered to fit.
inline constexpr std::uint32_t kMaxStitchTypePixels = 16'777'216;

enum class StrokeKind { Satin, Running, Fill };
const char* stroke_kind_name(StrokeKind kind);

struct StitchStroke {
  StrokeKind kind = StrokeKind::Running;
  PointList center;
  PointList left, right;
  bool closed = false;
  std::vector<PointList> holes;
  double width_mm = 0;
  double length_mm = 0;
};

struct LineStrokes {
  std::vector<StitchStroke> strokes;
  std::size_t failed_columns = 0;
  std::size_t filled_pieces = 0;
};

enum class StitchKind { Running, Satin, Tatami };
const char* stitch_kind_name(StitchKind kind);

struct StitchTypeDecision {
  StitchKind kind = StitchKind::Tatami;
  std::string reason = "empty";
  double width_mm = 0;
  double widest_mm = 0;
  double mean_width_mm = 0;
  double ratio = 0;
  double thin_share = 0;
  std::size_t holes = 0;
  std::size_t pieces = 0;
  bool crossing = false;
  std::vector<StitchStroke> strokes;
  std::size_t failed_columns = 0;
  std::size_t filled_pieces = 0;
  std::vector<StitchStroke> pockets;
};

// A satin reading of a region: its columns, or one closed column.
struct ShapeSatinReading {
  struct Column {
    PointList left, right;
    bool closed = false;
  };
  std::vector<Column> columns;
};
// Reads a region (outer ring, holes) as satin columns; nothing when it cannot.
using ShapeSatinReader = std::function<std::optional<ShapeSatinReading>(
    const PointList& outer, const std::vector<PointList>& holes)>;

// Every failure of the export, with its full text.
class StitchTypeError : public stitch::GeneratorError {
 public:
  using stitch::GeneratorError::GeneratorError;
};

StitchTypeParams read_stitch_type_params(std::string_view json);
std::vector<std::vector<PointList>> read_stitch_type_regions(std::string_view json);

// One region (its rings); the satin check runs when `verify_satin` is set and a reader is given.
StitchTypeDecision decide_stitch_type(const std::vector<PointList>& rings,
                                      const StitchTypeParams& params,
                                      const ShapeSatinReader& reader = {});

// The export: regions JSON and params JSON in, one decision per region out.
std::vector<StitchTypeDecision> autodigitize_stitch_types(std::string_view regions_json,
                                                          std::string_view params_json,
                                                          const ShapeSatinReader& reader = {});

// The satin check of a satin decision: false when the reading is not sound. Accepted columns
// become satin strokes and the uncovered parts pockets.
bool check_satin_reading(const std::vector<PointList>& rings, const ShapeSatinReading& reading,
                         const StitchTypeParams& params, std::vector<StitchStroke>& strokes,
                         std::vector<StitchStroke>& pockets);

// Centre-line strokes of a line region.
LineStrokes extract_line_strokes(const std::vector<PointList>& rings,
                                 const StitchTypeParams& params);

// Fill strokes for what `strokes` leave uncovered of a piece (outer ring, then holes), and the
// area given up; nothing when the strokes' coverage cannot be united.
struct PocketFill {
  std::vector<StitchStroke> fills;
  double lost_mm2 = 0;
  bool ok = true;
};
PocketFill fill_pockets(const std::vector<PointList>& piece,
                        const std::vector<StitchStroke>& strokes);

}  // namespace fennorbeck::digitize
