// Tatami rows: the shared row lattice clipped against a region, and needle placement along one
// row segment (stagger, offsets, partition, random spacing, backstitch inset, short stitches).
// Lengths in internal pixels, angles in radians.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fennorbeck/stitch/generators/tatami_geometry.hpp"

namespace fennorbeck::stitch::tatami {

struct PatternTiling;

// Most rows one region may ask for; beyond it the fill is refused.
inline constexpr std::size_t kMaxRows = 200000;

// One inside piece of a row; each end lies on a ring (ring index and arc parameter).
struct RowSegment {
  Point a, b;
  int ring_a = -1, ring_b = -1;
  double t_a = 0.0, t_b = 0.0;
};

struct RowLattice {
  double angle = 0.0;
  double spacing = 0.0;               // first row spacing
  std::optional<double> end_spacing;  // spacing at the far side
  // Explicit row offsets from the first edge across the region (gradient fills); replaces the
  // spacing rule when set.
  std::optional<std::vector<double>> offsets;
};

// Refuses (EngineError(InvalidInput)) an extent that needs more than kMaxRows rows at `spacing`.
void check_row_budget(double extent, double spacing, const char* what);

// The projection extent of a region across the rows at `angle` (pmax - pmin).
double region_extent_across(const Region& region, double angle);

// Rows in order across the region, each with its inside segments in order along the row.
// Throws EngineError(InvalidInput) when the region needs more than kMaxRows rows; `what`
// names the fill in that message ("tatami fill" or "gradient fill").
std::vector<std::vector<RowSegment>> lay_rows(const Region& region, const RowLattice& lattice,
                                              const char* what = "tatami fill");

enum class Backstitch { None, Standard, Diagonal };

struct NeedleStyle {
  double angle = 0.0;
  double spacing = 1.0;  // row spacing, decides the row index k
  double stitch = 1.0;   // L
  double min_stitch = 0.0;
  std::uint32_t staggers = 4;
  std::optional<std::pair<double, double>> stagger_offsets;
  std::vector<int> partition_digits;  // empty: no partition
  double partition_angle = 0.0;
  double random_factor = 0.0;
  std::uint64_t random_seed = 0;
  Backstitch backstitch = Backstitch::None;
  bool skip_last = false;
  const PatternTiling* pattern = nullptr;
};

// Backstitch inset: 0.5 mm.
inline const double kBackstitchInset = mm_to_px(0.5);

// The row index of a point on the global lattice.
std::int64_t row_index(Point p, const NeedleStyle& style);

// Needle points of the row segment a -> b, first point included. `true_end` receives b when
// the row was cut short by a backstitch inset.
Polyline place_needles(Point a, Point b, const NeedleStyle& style,
                       std::optional<Point>* true_end = nullptr);

}  // namespace fennorbeck::stitch::tatami
