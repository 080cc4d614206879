// Patterned tatami: a table motif tiled on a lattice of its own; every row gets a needle point
// where it crosses a motif outline, and closed motifs may be sewn inside with longer stitches.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fennorbeck/stitch/generators/motif_table.hpp"
#include "fennorbeck/stitch/generators/tatami_geometry.hpp"

namespace fennorbeck::stitch::tatami {

// The pattern settings of a tatami configuration (millimetres and degrees as on the wire).
struct PatternSettings {
  std::string name;
  std::optional<double> sizeMm;
  std::optional<Point> gapMm, phase;
  std::optional<double> interiorMm, orientationDeg;
};

// The motif looked up and adjusted by the settings (flipped upside down within its extent,
// resized, gaps, phases, interior and orientation applied where its family allows); none for an
// unknown name.
std::optional<PatternMotif> apply_pattern_settings(const PatternSettings& settings);

struct PatternSegment {
  Point a, b;
};

// The motif laid out for cutting rows; lengths in internal pixels.
struct PatternTiling {
  double pitch_across = 0, pitch_along = 0;
  double row_offset = 0, phase_across = 0, phase_along = 0;
  double cos_o = 1, sin_o = 0;
  std::vector<PatternSegment> segments;  // cell coordinates
  double ext_x0 = 0, ext_x1 = 0, ext_y0 = 0, ext_y1 = 0;
  double clearance = 0;
  bool interior = false;
  double interior_length = 0;
  double winding_sign = 1;
  // Motif-segment tests left for this tiling; once spent, further rows stay plain. Bounds the
  // work of tiny motifs over huge shapes.
  mutable std::uint64_t work_left = 200'000'000;
};

// None when the motif cannot be tiled; the region is then sewn as plain tatami.
std::optional<PatternTiling> prepare_pattern_tiling(const PatternMotif& motif);

// New needle positions (distances from a) of the row a -> b given its regular positions.
std::vector<double> cut_row(Point a, Point b, const std::vector<double>& positions, double L,
                            bool skip_last, const PatternTiling& tiling);

}  // namespace fennorbeck::stitch::tatami
