// Satin columns that fill a closed shape (outer contour and holes, millimetres, y up): the
// shape is read into columns (automatically, or straight across at a fixed angle), neighbouring
// columns may overlap a little, and the columns are put in a sewing order with a connector in
// front of each. Readings are cached per thread, bounded in size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/lettering/satin_columns.hpp"
#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::lettering {

class ShapeSatinError : public stitch::GeneratorError {
 public:
  using stitch::GeneratorError::GeneratorError;
};

struct ShapeConnector {
  std::string kind = "none";  // "none", "run", "jump", "trim" or "auto"
  std::vector<double> points;  // x, y pairs
};

struct ShapeColumn {
  std::vector<double> left, right;  // x, y pairs; left[i], right[i] end rung i
  bool closed = false, endRight = false, junction = false;
  ShapeConnector connector;
};

struct ShapeSatinResult {
  std::vector<ShapeColumn> columns;
  std::string symmetry = "none";
  std::optional<double> doubleCoverage;
  int cuts = 0;
  std::optional<core::Point> entry, exit;
  double exitGap = 0, travelHidden = 0, travelVisible = 0;
  int jumps = 0, trims = 0;
};

// What a shape reads as, in millimetres.
struct ShapeReading {
  std::vector<SatinColumn> columns;
  std::vector<bool> junction;  // per column
  std::string symmetry = "none";
  double doubleCoverage = 0;
  int cuts = 0;
  double score = 0;    // penalties plus area-weighted column cost (lower reads better)
  double penalty = 0;  // the penalties alone: sharp corners left in pieces, and cuts
  bool singleClosed = false;
  bool straight = false;
};

// Checks the arguments (failing with the texts callers show) and reads and sequences the shape.
ShapeSatinResult shape_satin_columns(std::span<const double> anchors,
                                     std::span<const double> handlesOut,
                                     std::span<const double> handlesIn,
                                     std::span<const std::uint32_t> contourLengths,
                                     std::span<const double> entry, std::span<const double> exit,
                                     double overlap, std::span<const double> guides,
                                     double angleDeg);

// The automatic reading of a shape (first contour outer, the rest holes); none when the shape
// cannot be read. Cached.
std::optional<ShapeReading> read_shape_satin(const std::vector<std::vector<core::BezierPoint>>& contours,
                                             std::span<const double> guides);

// The symmetry label of a ring: "isotropic", "mirror", "D<n>", "C<n>" or "none".
std::string ring_symmetry(const core::Ring& ring);

// Reading cache of this thread: at most kReadingCacheBytes of readings, least recently used out
// first; a hit compares the whole key, so a hash collision only costs a second reading.
inline constexpr std::size_t kReadingCacheBytes = std::size_t(64) << 20;
struct ReadingCacheStats {
  std::size_t entries = 0, bytes = 0, hits = 0, misses = 0;
};
ReadingCacheStats reading_cache_stats();
void clear_reading_cache();
// Replaces the key hash (tests force collisions with a constant one); null restores it.
void set_reading_hash_for_tests(std::function<std::uint64_t(const std::string&)> hash);
// Lowers the byte bound for tests; 0 restores kReadingCacheBytes.
void set_reading_cache_limit_for_tests(std::size_t bytes);

}  // namespace fennorbeck::lettering
