// Offset rails on both sides of a centre line, with joined corners: the two rails of a satin
// column drawn along a path. Rail a lies left of the direction of travel, rail b right; point
// i of a faces point i of b.
#pragma once

#include <string_view>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

enum class CornerStyle { Bevel, Round, Mitre };

// "bevel" and "round" in any letter case; every other word is a mitre.
CornerStyle parse_corner_style(std::string_view word);

// What a corner join produced, for generators that treat corners specially.
struct CornerRecord {
  Point vertex;
  Point n_in, n_out;                    // unit left normals of the incoming and outgoing directions
  double angle = 0;                     // between the normals, radians
  double cross = 0;                     // n_in x n_out: positive when the path turns left
  size_t rail_begin = 0, rail_end = 0;  // rail point indices [begin, end) of the join
};

struct BezierRails {
  OffsetRails rails;
  std::vector<CornerRecord> corners;
};

// Appends the join at vertex v between normals n1 and n2 to both rails.
void offset_corner_join(Point v, Point n1, Point n2, double h, CornerStyle style, Polyline& a,
                        Polyline& b);

// Throw GeometryError on malformed input (odd lengths, mismatched handles, a half width that
// is not positive and finite). Fewer than two points give empty rails.
OffsetRails offset_polyline_with_corners(const std::vector<double>& flat_xy, double half_width_mm,
                                         bool closed, std::string_view corner_style);

OffsetRails offset_bezier_path_with_corners(const std::vector<double>& anchors,
                                            const std::vector<double>& handles_out,
                                            const std::vector<double>& handles_in,
                                            double half_width_mm, bool closed,
                                            std::string_view corner_style);

// Anchors and absolute handle positions, all of one length.
BezierRails offset_bezier_rails(const std::vector<Point>& anchors,
                                const std::vector<Point>& handles_out,
                                const std::vector<Point>& handles_in, double h, bool closed,
                                CornerStyle style);

}  // namespace fennorbeck::core
