// Satin columns laid along the strokes of a filled outline: the glyph satin construction (rails
// along both sides of each stroke, rungs across it) and the column helpers the shape satin
// reading shares with it (rung thinning, fold counting, quad coverage on a raster).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::lettering {

using Rung = std::array<core::Point, 2>;  // left-rail end first

struct SatinColumn {
  std::vector<Rung> rungs;
  bool closed = false;
};

// Cleaned rings above this many points in all are not analysed: the caller treats the outline
// as one without columns instead of spending unbounded time and memory on it.
inline constexpr std::size_t kMaxAnalysedPoints = 16'384;

// Columns of the cleaned, normalised rings (outer rings counter-clockwise, holes clockwise,
// resampled at 1.0, about 150 tall), in stroke order, rungs thinned at 2.0.
std::vector<SatinColumn> glyph_satin_columns(const core::Rings& rings);

// Keeps the rungs that the rails' shape needs: the ends (and, closed, the rung farthest from the
// first), and recursively the rung deviating most from the kept neighbours' chords while that
// deviation exceeds the tolerance. A chord that passes beyond its rail (away from the other
// rail, so outside the outline the rail follows) is held to `outwardTolerance` instead.
std::vector<Rung> thin_rungs(const std::vector<Rung>& rungs, bool closed, double tolerance,
                             double outwardTolerance = INFINITY);

// Outward tolerance of the glyph columns' thinning (normalised units): chords across a bowl's
// counter would otherwise spread about 3 % of the glyph's area into it.
inline constexpr double kOutwardThinning = 1.0;

// Neighbouring rungs (and, closed, the wrap-around pair) whose segments properly cross.
int count_folds(const SatinColumn& column);

// Coverage of rings by quads on a raster laid over the rings' bounds widened by `margin`, with
// `cells` cells across the larger side: share of the rings' cells (even-odd, sampled at cell
// centres) that also lie in some quad. Each quad is filled on its own and the results are
// OR-ed, so overlapping quads never cancel. 1.0 when the rings cover no cell.
double quad_coverage(const core::Rings& rings, const std::vector<SatinColumn>& columns,
                     double margin, int cells = 190);

}  // namespace fennorbeck::lettering
