// Helpers shared by the fill-family generators (tenths of a millimetre, document frame).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/generators/fill_dispatch.hpp"
#include "fennorbeck/stitch/generators/running.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch::fill {

using core::Point;
using core::Polyline;
using core::Ring;
using core::Rings;

inline constexpr std::size_t kRingLimit = 4096;

[[noreturn]] void fail(const std::string& message);

Point ring_centroid(const Ring& ring);
// Consecutive repeats dropped, and a closing repeat of the first point.
Ring distinct_points(const Ring& ring);
double ring_length(const Ring& ring);

// Checks with the kind's name as prefix: at least three exterior points and finite points.
void check_shape(const std::string& name, const FillShape& shape);
// "{name}: spacing must be positive and finite, got {}".
double checked_spacing(const std::string& name, const std::optional<double>& mm, double fallback);

// The fill's running style: the given defaults with the `run` record over them. A stitch length
// that is not positive and finite fails (it would never advance along the line).
RunningConfig fill_running_config(const std::optional<WireFillRun>& run, double stitchLength,
                                  double minStitch);

// The path sewn with the running style and turned into millimetre StitchVertices.
std::vector<double> sew_path(const Polyline& path, const RunningConfig& run);

core::Polygon to_polygon(const FillShape& shape);

// clean_fill_polygon with the overlay's refusal of overly complex input turned into the kind's
// own message.
std::vector<core::Polygon> inset_pieces(const core::Polygon& polygon, double d,
                                        const std::string& name);

// Keeps lines on the shape: every stretch of a path that passes over a hole (or, when an outer
// ring is given, outside it) is replaced by a walk along that ring, the shorter way round. Holes
// are grown and the outer ring shrunk by a small margin first so that needle points placed on
// chords of the walk stay on the shape.
class HoleRouter {
 public:
  HoleRouter(const Rings& holes, double margin, const Ring* outer = nullptr);
  Polyline route(const Polyline& path) const;
  bool empty() const { return rings_.empty(); }

 private:
  struct Loc {
    Point p;
    double s = 0;
    std::size_t ring = 0;
  };
  Loc nearest(std::size_t ring, Point p) const;
  void walk(const Loc& a, const Loc& b, Polyline& out) const;
  int containing(Point p) const;

  std::vector<Ring> rings_;
  std::vector<std::vector<double>> cum_;
  std::vector<std::array<double, 4>> boxes_;
  int outer_ = -1;  // index of the outer ring, whose outside is what is avoided
  struct EdgeIndex;
  std::shared_ptr<const EdgeIndex> index_;
  bool forbidden(std::size_t ring, Point p) const;
};

// HoleRouter(holes, margin, outer).route(path), skipping the router's offsetting when every
// segment of the path keeps well clear of the boundaries, where routing could change nothing.
Polyline route_clear(const Polyline& path, const Rings& holes, double margin,
                     const Ring* outer = nullptr);

// The kinds, each returning millimetre StitchVertices.
std::vector<double> offset_fill(const FillShape& shape, const WireFillStitchConfig& config);
std::vector<double> spiral_fill(const FillShape& shape, const WireFillStitchConfig& config);
std::vector<double> radial_fill(const FillShape& shape, const WireFillStitchConfig& config);
std::vector<double> maze_fill(const FillShape& shape, const WireFillStitchConfig& config);
std::vector<double> stipple_fill(const FillShape& shape, const WireFillStitchConfig& config);
std::vector<double> motif_fill(const FillShape& shape, const WireFillStitchConfig& config);
std::vector<double> applique_fill(const FillShape& shape, const WireFillStitchConfig& config);
std::vector<double> applique_cut(const FillShape& shape, const WireFillStitchConfig& config);

}  // namespace fennorbeck::stitch::fill
