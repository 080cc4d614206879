/*
 * Judges whether a satin reading really fits its region, and converts it into strokes if so. Each
 * usable column has to keep its rungs inside the outline, its rails uncrossed and its folds short;
 * then the columns are painted onto a raster of the region to see how much they leave bare. Only
 * after these checks pass does check_satin_reading write its outputs, first the strokes and then
 * the pockets computed from them.
 */
#include <algorithm>
#include <cmath>

#include "fennorbeck/digitize/stitch_types.hpp"
#include "fennorbeck/core/compound_path.hpp"
#include "stitch_types/raster.hpp"

namespace fennorbeck::digitize {

namespace {

// Longest fold, in mm of rail, that a column may have.
constexpr double kMaxFoldMm = 1.0;
// A reading is refused only when the bare area exceeds both this share and the area below, so the
// larger allowance counts: 4 mm² for a region of 40 mm², 2 mm² for one of 10 mm².
constexpr double kUncoveredShare = 0.1;
constexpr double kUncoveredMm2 = 2.0;

// Samples each rung at steps of at most 0.25 mm up to a length of 250 mm, where the cap of 1000
// steps sets in. A rung of 2.1 mm gets 9 steps, so 10 points. A point outside still passes within
// `tol` of the outline.
bool rungs_inside(const ShapeSatinReading::Column& c, const OutlineIndex& index, double tol) {
  for (std::size_t i = 0; i < c.left.size(); ++i) {
    const Point a = c.left[i], b = c.right[i];
    const double len = core::distance(a, b);
    const double m = std::isfinite(len) ? std::clamp(std::ceil(4 * len), 1.0, 1000.0) : 1.0;
    for (int k = 0; k <= int(m); ++k) {
      const Point p = a + (b - a) * (k / m);
      if (!index.inside(p) && !index.near(p, tol)) return false;
    }
  }
  return true;
}

// A closed column has two separate rings, which must cross neither themselves nor each other. An
// open one is joined into a single ring, left rail forwards and right rail backwards.
bool rails_cross(const ShapeSatinReading::Column& c) {
  if (c.closed)
    return ring_self_crosses(c.left) || ring_self_crosses(c.right) ||
           polylines_cross(c.left, true, c.right, true);
  PointList ring = c.left;
  ring.insert(ring.end(), c.right.rbegin(), c.right.rend());
  return ring_self_crosses(ring);
}

// Rail length from rung i forward to rung j.
double path_length(const PointList& rail, std::size_t i, std::size_t j) {
  const std::size_t n = rail.size();
  double len = 0;
  for (std::size_t k = i; k != j; k = (k + 1) % n) len += core::distance(rail[k], rail[(k + 1) % n]);
  return len;
}

// Compares each rung with the next three and, where two cross, takes the rail length between them
// as the size of the fold. Returns 0 when no such rungs cross.
double largest_fold(const ShapeSatinReading::Column& c) {
  const std::size_t n = c.left.size();
  const auto mid = [&](std::size_t k) { return (c.left[k] + c.right[k]) / 2; };
  double worst = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t s = 1; s <= 3; ++s) {
      std::size_t j = i + s;
      if (j >= n) {
        if (!c.closed) break;
        j -= n;
        // In a closed column of two or three rungs the wrapped index comes back to the rung
        // itself.
        if (j == i) break;
      }
      if (!segments_cross(c.left[i], c.right[i], c.left[j], c.right[j])) continue;
      // Adding 3 * n first keeps the unsigned subtraction from wrapping: n = 2 and i = 0 give (0 +
      // 6 - 3) % 2 = 1.
      const std::size_t from = c.closed ? (i + 3 * n - 3) % n : (i >= 3 ? i - 3 : 0);
      const std::size_t to = c.closed ? (j + 3) % n : std::min(j + 3, n - 1);
      const Point d = mid(to) - mid(from);
      double back = 0, forward = INFINITY;
      bool backtracks = false;
      // Direction of travel is taken from the midline around the crossing. Rails running against
      // it give the fold their longest length; if neither does, the shorter rail counts. A left
      // rail 3 mm back and a right one 5 mm forward give 3, while 2 and 5 mm both forward give 2.
      for (const PointList* rail : {&c.left, &c.right}) {
        const double len = path_length(*rail, i, j);
        if (core::dot(d, (*rail)[j] - (*rail)[i]) < 0) {
          backtracks = true;
          back = std::max(back, len);
        } else {
          forward = std::min(forward, len);
        }
      }
      worst = std::max(worst, backtracks ? back : forward);
    }
  return worst;
}

}  // namespace

bool check_satin_reading(const std::vector<PointList>& rings, const ShapeSatinReading& reading,
                         const StitchTypeParams& params, std::vector<StitchStroke>& strokes,
                         std::vector<StitchStroke>& pockets) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const PointList& ring : rings)
    for (const Point& p : ring)
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  const double extent = std::max(x1 - x0, y1 - y0);
  // The tolerance grows with the region: an extent of 60 mm allows 0.3 + 0.4 = 0.7 mm.
  const double tol = std::isfinite(extent) ? 0.3 + extent / 150 : 0.3;
  const OutlineIndex index(rings);

  // Rail points pair up by index into rungs, so columns with unequal rails or fewer than two rungs
  // are left out; the area they claimed then counts as bare.
  std::vector<const ShapeSatinReading::Column*> columns;
  for (const ShapeSatinReading::Column& c : reading.columns)
    if (c.left.size() >= 2 && c.left.size() == c.right.size()) columns.push_back(&c);
  for (const ShapeSatinReading::Column* c : columns)
    if (!rungs_inside(*c, index, tol) || rails_cross(*c) || largest_fold(*c) > kMaxFoldMm)
      return false;

  if (std::optional<Raster> region = raster_grid(rings, params.px_per_mm, params.max_pixels)) {
    fill_even_odd(*region, rings, 1);
    // Copying the grid keeps its origin and scale, so cells of both rasters can be compared index
    // by index.
    Raster painted = *region;
    std::fill(painted.cells.begin(), painted.cells.end(), 0);
    for (const ShapeSatinReading::Column* c : columns) {
      if (c->closed) {
        // Passing both rails in one call makes the even-odd rule fill just the band between them.
        fill_even_odd(painted, {c->left, c->right}, 1);
      } else {
        PointList ring = c->left;
        ring.insert(ring.end(), c->right.rbegin(), c->right.rend());
        fill_even_odd(painted, {ring}, 1);
      }
    }
    std::size_t inside = 0, uncovered = 0;
    for (std::size_t i = 0; i < region->size(); ++i) {
      inside += region->cells[i];
      uncovered += region->cells[i] && !painted.cells[i];
    }
    const double s = region->s;
    if (inside > 0 && double(uncovered) > kUncoveredShare * double(inside) &&
        double(uncovered) / (s * s) > kUncoveredMm2)
      return false;
  }

  strokes.clear();
  for (const ShapeSatinReading::Column* c : columns) {
    StitchStroke st;
    st.kind = StrokeKind::Satin;
    for (std::size_t i = 0; i < c->left.size(); ++i) st.center.push_back((c->left[i] + c->right[i]) / 2);
    st.left = c->left, st.right = c->right, st.closed = c->closed;
    strokes.push_back(std::move(st));
  }
  // The region as one piece: its largest ring leads.
  std::vector<PointList> piece = rings;
  std::stable_sort(piece.begin(), piece.end(), [](const PointList& a, const PointList& b) {
    return std::abs(core::ring_signed_area(a)) > std::abs(core::ring_signed_area(b));
  });
  // The strokes must be complete by now, as the pockets are worked out from them.
  pockets = fill_pockets(piece, strokes).fills;
  return true;
}

}  // namespace fennorbeck::digitize
