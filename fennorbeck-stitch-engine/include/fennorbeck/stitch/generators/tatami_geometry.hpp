// Region geometry shared by the tatami stages: a polygon with holes in internal pixels
// (1/96 inch) and an edge index answering inside, crossing and nearest-boundary queries.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::stitch::tatami {

using core::Point;
using core::Polyline;
using core::Ring;
using core::Rings;

// Tenths of a millimetre to internal pixels, and back.
inline constexpr double kPxPerTenth = 96.0 / 254.0;
inline constexpr double kTenthPerPx = 254.0 / 96.0;
inline double mm_to_px(double mm) { return mm * 10.0 * kPxPerTenth; }

// Rings are open (the last point joins the first and is not repeated). Ring 0 is the exterior,
// rings 1.. the holes.
struct Region {
  Rings rings;
  const Ring& exterior() const { return rings.front(); }
};

// Arc-length parametrisation of one ring: cumulative length at every vertex plus the total.
struct RingArc {
  std::vector<double> cum;  // cum[i] = length from vertex 0 to vertex i; cum.back() = perimeter
  double perimeter() const { return cum.empty() ? 0.0 : cum.back(); }
};
RingArc ring_arc(const Ring& ring);
Point ring_point_at(const Ring& ring, const RingArc& arc, double t);
// The ring from arc parameter t0 forward to t1 (wrapping), both ends included.
Polyline ring_sub_path(const Ring& ring, const RingArc& arc, double t0, double t1);

struct RingPosition {
  int ring = -1;
  double t = 0.0;  // arc parameter
  Point point;
  double distance = 0.0;
};

// Bucketed ring edges of one region for fast geometric queries.
class RegionIndex {
 public:
  explicit RegionIndex(const Region& region);

  const Region& region() const { return *region_; }
  const RingArc& arc(int ring) const { return arcs_[ring]; }

  // Even-odd inside test; points on the boundary may go either way.
  bool contains(Point p) const;
  // The segment a-b crosses no ring edge properly and its midpoint is inside or within `tol`
  // of the boundary: it stays in the region (up to touching the boundary).
  bool segment_inside(Point a, Point b, double tol = 1e-6) const;
  // The nearest boundary point; with `cap`, the search stops once nothing nearer than `cap` can
  // remain and may answer a distance of `cap` with no point.
  RingPosition nearest_boundary(Point p,
                                double cap = std::numeric_limits<double>::infinity()) const;
  double boundary_distance(Point p) const { return nearest_boundary(p).distance; }
  // The point itself when inside, else the nearest boundary point.
  Point clamp_inside(Point p) const;

 private:
  struct EdgeRef {
    int ring;
    int index;
  };
  std::int64_t cell_x(double x) const;
  std::int64_t cell_y(double y) const;
  std::uint32_t next_stamp() const;

  const Region* region_;
  std::vector<RingArc> arcs_;
  std::vector<EdgeRef> edges_;
  double minx_ = 0, miny_ = 0, cell_ = 1;
  std::int64_t nx_ = 1, ny_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;  // edge ids per cell
  std::vector<std::vector<std::uint32_t>> bands_;  // edge ids per horizontal band of cells
  mutable std::vector<std::uint32_t> stamp_;
  mutable std::uint32_t stamp_now_ = 0;
};

bool segments_cross_properly(Point a, Point b, Point c, Point d);
double point_segment_distance(Point p, Point a, Point b, Point* closest = nullptr);

}  // namespace fennorbeck::stitch::tatami
