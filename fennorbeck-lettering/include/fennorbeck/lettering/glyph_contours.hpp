// From a font's outline commands to the engine's shape records: contours of Bezier points, and
// fill paths (outer contour with its holes) for one placed glyph.
#pragma once

#include <span>
#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/lettering/font.hpp"

namespace fennorbeck::lettering {

using BezierContour = std::vector<core::BezierPoint>;

// One filled region of a glyph: an outer contour and the contours cut out of it.
struct FillPath {
  BezierContour points;
  bool closed = true;
  std::vector<BezierContour> holes;
};

// Receives one glyph's outline commands in font units and yields closed contours at
// (x0 + s·fx, y0 + s·fy). Every point is a "corner"; a quadratic segment becomes a cubic with
// its handles two thirds of the way from each end towards the control point. On closing, a last
// point within 1e-6 of the first is merged into it.
class GlyphContourBuilder {
 public:
  GlyphContourBuilder(double scale, double x0, double y0) : s_(scale), x0_(x0), y0_(y0) {}
  void move_to(double x, double y);
  void line_to(double x, double y);
  void quad_to(double cx, double cy, double x, double y);
  void cubic_to(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void close();
  void add(std::span<const OutlineCommand> commands);
  // The finished contours (the last one closed first).
  std::vector<BezierContour> take();

 private:
  core::Point map(double x, double y) const { return {x0_ + s_ * x, y0_ + s_ * y}; }
  void push(core::Point p, std::optional<core::Point> handleIn);
  double s_, x0_, y0_;
  std::vector<BezierContour> done_;
  BezierContour open_;
};

// Groups a glyph's closed contours into fill paths: a contour nested inside an even number of
// larger ones starts a path, one inside an odd number becomes a hole of the smallest larger
// such path around it (or a path of its own, after the others, when there is none). Nesting is
// judged on flattened copies (0.05 tolerance) by each ring's vertex mean; the paths carry the
// contours unchanged. Contours of fewer than two points are dropped.
std::vector<FillPath> glyph_hole_rings(const std::vector<BezierContour>& contours);

// The grouping alone: for each path, the index of its outer contour followed by its holes'.
// glyph_hole_rings is this applied to the contours.
std::vector<std::vector<std::size_t>> glyph_hole_groups(const std::vector<BezierContour>& contours);

}  // namespace fennorbeck::lettering
