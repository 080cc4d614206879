// Travel inside a tatami region: routes along the rings and through connector lines (interior
// lines with underpath, the fill's own rows without), straightened where a straight line stays
// inside, and split into stitches no longer than the travel length.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "fennorbeck/stitch/generators/tatami_rows.hpp"

namespace fennorbeck::stitch::tatami {

// Travel stitch length: 2.5 mm.
inline const double kTravelLength = mm_to_px(2.5);

struct TravelOptions {
  bool underpath = false;
  double angle = 0.0;             // fill angle, radians
  double interior_spacing = 0.0;  // s in pixels (interior lines are 2s apart)
  double travel_length = 0.0;     // pixels; 0 means kTravelLength
};

class Traveller {
 public:
  // `rows` are the fill's rows, used as connectors between rings when underpath is off.
  Traveller(const RegionIndex& index, const std::vector<std::vector<RowSegment>>* rows,
            TravelOptions options);
  ~Traveller();

  // A path from a to b inside the region (end points included; a point outside is first moved
  // to the nearest boundary point).
  Polyline route(Point a, Point b);
  // The route split into stitches of at most the travel length, without its first point.
  Polyline sew(Point a, Point b);

 private:
  struct Graph;
  void build();
  const RegionIndex* index_;
  const std::vector<std::vector<RowSegment>>* rows_;
  TravelOptions opt_;
  std::unique_ptr<Graph> graph_;
};

// Splits every segment longer than `step` into equal parts; drops the first point.
Polyline split_long_segments(const Polyline& path, double step, bool keep_first = false);

// Lines of the region at `angle`, `spacing` apart (the row lattice), as connector segments.
std::vector<RowSegment> lattice_lines(const Region& region, double angle, double spacing);

}  // namespace fennorbeck::stitch::tatami
