// The polygon-with-holes argument triple (exterior, holesFlat, holeLengths) shared by every
// region export, converted to the engine's tenth-millimetre rings.
#pragma once

#include <cstdint>
#include <span>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::web {

struct PolygonRegion {
  core::Ring exterior;  // tenths of a millimetre
  core::Rings holes;    // tenths of a millimetre, in input order; holes under 3 points dropped
};

// Throws ExportFailure with the argument messages; coordinates are multiplied by 10.
PolygonRegion polygon_from_flat_arrays(std::span<const double> exterior,
                                       std::span<const double> holes_flat,
                                       std::span<const std::uint32_t> hole_lengths);

}  // namespace fennorbeck::web
