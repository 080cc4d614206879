#include "fennorbeck/stitch/generators/fill_pattern.hpp"

namespace fennorbeck::stitch::tatami {

std::optional<PatternMotif> apply_pattern_settings(const PatternSettings&) { return std::nullopt; }
std::optional<PatternTiling> prepare_pattern_tiling(const PatternMotif&) { return std::nullopt; }
std::vector<double> cut_row(Point, Point, const std::vector<double>& positions, double, bool,
                            const PatternTiling&) {
  return positions;
}

}  // namespace fennorbeck::stitch::tatami
