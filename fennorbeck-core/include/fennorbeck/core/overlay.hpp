// Polygon overlay on an integer grid: the engine's own boolean engine.
//
// Both operands are sets of rings read with a fill rule (even-odd or non-zero). All edge
// crossings are found with exact 128-bit predicates, rounded to the grid, and the split edges
// are re-checked until none cross; the result is built from the planar arrangement, so it is
// valid whatever the input: self-crossing, doubly wound, touching or overlapping rings alike.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

enum class FillRule { EvenOdd, NonZero };
enum class BoolOp { Union, Intersection, Difference, Xor };

struct IPoint {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const IPoint&) const = default;
  auto operator<=>(const IPoint&) const = default;
};

using IRing = std::vector<IPoint>;

// Exterior counter-clockwise (positive area), holes clockwise; rings do not repeat their first
// point. Rings of one polygon may touch at single vertices but never cross.
struct IPolygon {
  IRing outer;
  std::vector<IRing> holes;
};

// Coordinates must lie within +/- 1e9 so that every predicate stays exact in 64-bit arithmetic
// (grid mappings put them within 2^29.5).
inline constexpr int64_t kOverlayCoordinateLimit = 1'000'000'000;

// Thrown when the operands would need more edge crossings than the engine is willing to hold, or
// when rounding crossings to the grid has not settled within the pass bound.
struct OverlayTooComplex : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct OverlayOptions {
  FillRule subject_fill = FillRule::EvenOdd;
  FillRule clip_fill = FillRule::EvenOdd;
  // Bound on crossings found in one pass; keeps memory finite on adversarial input.
  std::size_t max_crossings = 1'000'000;
  // Bound on the passes that re-check edges moved by rounding (after the first full pass). Each pass only re-checks pieces
  // that moved by under a grid unit, so real input settles in a few; past the bound the run
  // fails rather than return crossing edges.
  int max_passes = 64;
};

std::vector<IPolygon> overlay(const std::vector<IRing>& subject, const std::vector<IRing>& clip,
                              BoolOp op, const OverlayOptions& options = {});

// Twice the signed area of a ring (exact).
__int128 ring_area2(const IRing& ring);

// A polygon in doubles: exterior then holes. Rings here repeat their first point at the end, as
// the compound-path conversions produce and expect them.
struct Polygon {
  Ring exterior;
  Rings holes;
  bool operator==(const Polygon&) const = default;
};

// One shared mapping of two operands onto the grid: centre of the joint bounding box and a
// power-of-two scale that puts the larger half-extent near 2^29.
struct GridMapping {
  double cx = 0.0, cy = 0.0, scale = 1.0;
  IPoint to_grid(Point p) const;
  Point from_grid(IPoint p) const;
  // Rings of finite points on the grid; rings left with fewer than min_points are dropped.
  std::vector<IRing> rings_to_grid(const Rings& rings, size_t min_points) const;
  // Back to doubles, rings closed (first point repeated).
  std::vector<Polygon> polygons_from_grid(const std::vector<IPolygon>& polys) const;
};

GridMapping grid_mapping_for(const std::vector<const Rings*>& operands);

// Runs the overlay on rings in doubles (non-finite points are skipped) and returns polygons with
// closed rings (first point repeated).
std::vector<Polygon> overlay_rings(const Rings& subject, const Rings& clip, BoolOp op,
                                   const OverlayOptions& options = {});

}  // namespace fennorbeck::core
