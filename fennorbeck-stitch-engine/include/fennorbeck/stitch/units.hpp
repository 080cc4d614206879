// Unit conversions at the engine's edges: its interface speaks millimetres and degrees, the
// generators and the pattern model work in tenths of a millimetre and radians.
#pragma once

#include <numbers>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::stitch {

constexpr double mm_to_tenths(double mm) { return mm * 10.0; }
constexpr core::Point mm_to_tenths(core::Point mm) { return {mm.x * 10.0, mm.y * 10.0}; }
constexpr double tenths_to_mm(double tenths) { return tenths * 0.1; }
constexpr core::Point tenths_to_mm(core::Point tenths) { return {tenths.x * 0.1, tenths.y * 0.1}; }
constexpr double deg_to_rad(double deg) { return deg * std::numbers::pi / 180; }

}  // namespace fennorbeck::stitch
