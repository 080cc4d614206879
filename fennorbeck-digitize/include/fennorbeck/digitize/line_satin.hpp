// Satin columns for line regions: rails at half the local width either side of a centre line,
// kept inside the region, untangled where they fold and split where one column cannot be sewn.
// Also the outline index of a region, which answers point and segment tests against its rings.
// Millimetres throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::digitize {

using core::Point;
using PointList = std::vector<Point>;

// A grid over every ring edge (closing edges included). Cells hold the edges passing through
// them; row and column bands hold the edges spanning them, for the even-odd ray count (along
// whichever of the two bands at a point holds fewer edges). An empty or
// non-finite outline gives an empty index, for which every test is false.
class OutlineIndex {
 public:
  OutlineIndex() = default;
  explicit OutlineIndex(const std::vector<PointList>& rings);

  bool empty() const { return segs_.empty(); }
  bool inside(Point p) const;
  // A ring edge within distance d of p.
  bool near(Point p, double d) const;
  bool inside_or_near(Point p) const { return inside(p) || near(p, kNearMm); }
  // Every sample of a..b (about four per millimetre) inside or near.
  bool segment_ok(Point a, Point b) const;
  // Distance to the nearest ring edge; infinite when there is none within `limit`.
  double nearest(Point p, double limit) const;
  // Distance along the ray from p in unit direction u to the nearest ring edge it meets (edge
  // parameter within -1e-9 .. 1 + 1e-9, ray parameter above 1e-9); infinite when none.
  double ray(Point p, Point u) const;
  double cell_size() const { return c_; }

  static constexpr double kNearMm = 0.3;

 private:
  struct Seg {
    Point a, b;
  };
  template <class F>
  void each_cell_segment(long cx0, long cy0, long cx1, long cy1, F&& f) const;

  std::vector<Seg> segs_;
  double c_ = 1, ox_ = 0, oy_ = 0;
  long cols_ = 0, rows_ = 0;
  std::vector<std::uint32_t> cell_start_, cell_items_;
  // Bands across one axis: axis 0 are rows (horizontal rays), axis 1 columns (vertical rays).
  struct Bands {
    double origin = 0, size = 1;
    long count = 0;
    std::vector<std::uint32_t> start, items;
  };
  void build_bands(Bands& b, int axis, double origin, double extent_max);
  Bands bands_[2];
  mutable std::vector<std::uint32_t> seen_;
  mutable std::uint32_t stamp_ = 0;
};

struct SatinCandidate {
  PointList center;
  std::vector<double> widths;  // one per centre point, mm
  bool closed = false;
};

struct SatinColumn {
  PointList center;
  std::vector<double> widths;
  PointList left, right;  // one rail point per centre point; rung i joins left[i] and right[i]
  bool closed = false;
};

struct SatinRunResult {
  std::vector<SatinColumn> columns;
  std::size_t failed = 0;
};

struct SatinRails {
  PointList left, right;
};

// Mitred rails: half of max(width, 0.4 mm) along the bisecting normal, the mitre at most 2.
SatinRails satin_rails(const PointList& center, const std::vector<double>& widths, bool closed);

// Columns of one candidate inside the region of `index`; `satin_max_mm` bounds a rung.
SatinRunResult satin_run(const SatinCandidate& candidate, double satin_max_mm,
                         const OutlineIndex& index);

// Geometry shared by the line-region steps.
// Proper crossing: each segment's ends lie strictly on opposite sides of the other.
bool segments_cross(Point a, Point b, Point c, Point d);
// A closed ring (last point not repeated) with two non-adjacent edges properly crossing, or with
// `touching`, meeting at all.
bool ring_self_crosses(const PointList& ring, bool touching = false);
bool segments_meet(Point a, Point b, Point c, Point d);
// Two polylines (open, or closed when `a_closed` / `b_closed`) with edges properly crossing.
bool polylines_cross(const PointList& a, bool a_closed, const PointList& b, bool b_closed);
// The first pair of rungs i, j = i + 1 .. i + 3 that properly cross (wrapping for a closed
// column, never back to i); false when none.
bool find_crossing_rungs(const PointList& left, const PointList& right, bool closed,
                         std::size_t& i, std::size_t& j);
double polyline_length(const PointList& points, bool closed);
double median_of(std::vector<double> values);

}  // namespace fennorbeck::digitize
