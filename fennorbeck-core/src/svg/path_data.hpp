// SVG geometry in user units: affine transforms, path data (arcs included) and number lists.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core::svg {

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The transform that applies `o` first, then this one.
  Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  double det() const { return a * d - b * c; }
  std::optional<Affine> inverse() const;
  static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
};

// The transform list of a `transform` attribute; nullopt when it is malformed (the attribute is
// then ignored).
std::optional<Affine> parse_transform(std::string_view text);

// A segment from the previous end point to `p`: a line, or a cubic with controls c1, c2.
struct PathSeg {
  Point c1, c2, p;
  bool line = true;
};

struct SubPath {
  Point start;
  std::vector<PathSeg> segs;
  bool closed = false;
};

using UserPath = std::vector<SubPath>;

// Parses path data up to its first error (what comes before an error is kept, as renderers
// do). `budget` is decremented by the segments added; parsing stops when it runs out and
// returns false then.
bool parse_path_data(std::string_view d, UserPath& out, size_t& budget);

// The cubics of the elliptical arc from p0 to p (rx, ry in user units, rotation in degrees).
void append_arc(std::vector<PathSeg>& segs, Point p0, double rx, double ry, double rotation_deg,
                bool large_arc, bool sweep, Point p);

// Numbers separated by spaces and/or commas; stops at the first malformed entry.
std::vector<double> parse_number_list(std::string_view text);

// One number at the start of `text` (after spaces); sets `rest` past it.
std::optional<double> parse_number(std::string_view text, std::string_view* rest = nullptr);

}  // namespace fennorbeck::core::svg
