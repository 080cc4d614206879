// Satin along a centre line: the bezier centre line is offset into two rails, open ends get
// their end shapes, sharp corners are sewn by a corner method, and every piece is stitched as
// a satin column. Lengths in millimetres.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"

namespace fennorbeck::stitch {

enum class CornerMethod { None = 0, Miter = 1, Cap = 2, Lap = 3, Round = 4 };

// Names compared after ASCII lower-casing; unknown names give none.
CornerMethod corner_method_from_name(std::string_view name);

// Rails of a bezier centre line with the records of the vertices where segments were joined.
// Stands in for the geometry core's offset rails until those are shared.
struct CenterlineJoin {
  core::Point vertex;
  core::Point nIn, nOut;   // unit left normals of the incoming and outgoing segments
  std::size_t before = 0;  // last rail index before the join's points
  std::size_t after = 0;   // first rail index after them
  double position = 0.0;   // arc length of the centre line up to the vertex
};
struct CenterlineRails {
  core::Polyline a, b;
  std::vector<CenterlineJoin> joins;
  double length = 0.0;  // of the centre line, closing segment included
};

// Throws GeneratorError with the offset's messages.
CenterlineRails offset_centerline_rails(std::span<const double> anchors,
                                        std::span<const double> handlesOut,
                                        std::span<const double> handlesIn, double halfWidth,
                                        bool closed, std::string_view cornerStyle);

std::vector<double> satin_from_centerline_with_method(
    std::span<const double> anchors, std::span<const double> handlesOut,
    std::span<const double> handlesIn, double halfWidthMm, std::string_view cornerStyle,
    std::string_view cornerMethod, const WireSatinConfig& config);

std::vector<double> satin_from_centerline(std::span<const double> anchors,
                                          std::span<const double> handlesOut,
                                          std::span<const double> handlesIn, double halfWidthMm,
                                          std::string_view cornerStyle,
                                          const WireSatinConfig& config);

}  // namespace fennorbeck::stitch
