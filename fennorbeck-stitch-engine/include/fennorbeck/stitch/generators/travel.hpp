// Travel inside a tatami region: routes along the rings and through connector lines (interior
// lines with underpath, the fill's own rows without), smoothed with underpath, kept inside the
// region and split into stitches no longer than the travel length. Interior lines that cross a
// row already sewn are withdrawn, so later travel never crosses finished stitches.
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
  // to the nearest boundary point): the cheapest way through the travel graph, with underpath
  // fitted into a 4 px sleeve and smoothed, then kept inside.
  Polyline route(Point a, Point b);
  // The route resampled into stitches of at most the travel length along it, detoured along the
  // ring wherever a stitch would leave the region, without its first point.
  Polyline sew(Point a, Point b);
  // Row segment `index` (rows counted in order, segments within each row) has been sewn:
  // interior lines crossing it are no longer used.
  void mark_sewn(std::size_t index);

 private:
  struct Graph;
  void build();
  // The cheapest way through the travel graph, unsmoothed.
  Polyline graph_route(Point a, Point b);
  void keep_inside(Polyline& path);
  // Whether a-b crosses a row segment already sewn.
  bool crosses_sewn(Point a, Point b) const;
  const RegionIndex* index_;
  const std::vector<std::vector<RowSegment>>* rows_;
  TravelOptions opt_;
  std::unique_ptr<Graph> graph_;
  std::vector<char> sewn_;  // per row segment
  Point row_dir_;           // unit direction of the rows
  struct RowKey {
    double v;  // position across the rows
    std::size_t row, first;
  };
  std::vector<RowKey> row_order_;  // rows sorted across, with their first segment's index
};

// Sleeve fit of `path` with tolerance `tol`, output points at most `max_step` apart along the
// path, followed by `rounds` rounds of corner cutting; the path's end points are kept.
Polyline fit_and_smooth(const Polyline& path, double tol, double max_step, int rounds);

// Splits every segment longer than `step` into equal parts; drops the first point.
Polyline split_long_segments(const Polyline& path, double step, bool keep_first = false);

// Lines of the region at `angle`, `spacing` apart (the row lattice), as connector segments.
std::vector<RowSegment> lattice_lines(const Region& region, double angle, double spacing);

}  // namespace fennorbeck::stitch::tatami
