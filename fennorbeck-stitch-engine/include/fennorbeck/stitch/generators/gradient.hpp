// Gradient fills (row spacing following a density profile across the shape) and the row
// placement of colour blends.
#pragma once

#include <vector>

#include "fennorbeck/stitch/generators/tatami.hpp"

namespace fennorbeck::stitch {

// v(t) of a profile, clamped into 0..1 (1 is the dense end); a non-finite t or result gives 0.
double density_profile_value(const DensityProfile& profile, double t);

// Row offsets across a span D (pixels) for the density rho(t) = 1/max + (1/min - 1/max) v(t),
// or, with `constant_density`, the constant 1/min + 1/max. Spacings in pixels.
std::vector<double> gradient_row_offsets(double span, double min_spacing, double max_spacing,
                                         const DensityProfile& profile, bool reverse,
                                         bool constant_density);

// generate_tatami_fill with a gradient in its configuration.
std::vector<double> generate_gradient_fill(const core::Ring& exterior, const core::Rings& holes,
                                           const TatamiConfig& config);

}  // namespace fennorbeck::stitch
