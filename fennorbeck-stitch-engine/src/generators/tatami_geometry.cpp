/*
 * Measures positions along closed rings and answers inside, crossing and nearest-edge questions
 * about a region through a uniform grid. Ring positions are arc lengths from vertex 0, taken
 * modulo the perimeter, and the nearest-boundary search reports its hit in the same parameter. The
 * grid is built once and keeps a pointer to the region, which must outlive the index and stay
 * unchanged. Segment and nearest-edge queries share per-edge stamps so that an edge listed in
 * several cells is tested once, which means they write state although they are const.
 */
#include "fennorbeck/stitch/generators/tatami_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fennorbeck::stitch::tatami {

// The table has one entry more than the ring has vertices, and the last one includes the closing
// edge. A unit square gives 0, 1, 2, 3, 4; an empty ring gives the single entry 0.
RingArc ring_arc(const Ring& ring) {
  RingArc a;
  a.cum.resize(ring.size() + 1, 0.0);
  for (std::size_t i = 0; i < ring.size(); ++i)
    a.cum[i + 1] = a.cum[i] + core::distance(ring[i], ring[(i + 1) % ring.size()]);
  return a;
}

namespace {
// fmod keeps the sign of t, so a negative result is raised by one period: -1 on a perimeter of 4
// becomes 3. A tiny negative t can round to per itself, which edge_at tolerates.
double wrap(double t, double per) {
  if (per <= 0) return 0;
  t = std::fmod(t, per);
  if (t < 0) t += per;
  return t;
}
// Picks the last edge that starts at or before t, which passes over zero-length edges at repeated
// vertices. The min keeps t equal to the perimeter on the closing edge. The ring must not be
// empty, or size() - 2 would wrap around.
std::size_t edge_at(const RingArc& arc, double t) {
  auto it = std::upper_bound(arc.cum.begin(), arc.cum.end(), t);
  std::size_t i = it == arc.cum.begin() ? 0 : static_cast<std::size_t>(it - arc.cum.begin()) - 1;
  return std::min(i, arc.cum.size() - 2);
}
}  // namespace

Point ring_point_at(const Ring& ring, const RingArc& arc, double t) {
  if (ring.empty()) return {};
  t = wrap(t, arc.perimeter());
  std::size_t i = edge_at(arc, t);
  double len = arc.cum[i + 1] - arc.cum[i];
  Point a = ring[i], b = ring[(i + 1) % ring.size()];
  if (len <= 0) return a;
  return a + (b - a) * ((t - arc.cum[i]) / len);
}

// Walks forward from t0 to t1, passing vertex 0 when t1 is the smaller. On a unit square, 3.5 to
// 0.5 has span 1 and yields the start, vertex 0 and the end. Equal parameters yield the same point
// twice, not a full loop.
Polyline ring_sub_path(const Ring& ring, const RingArc& arc, double t0, double t1) {
  Polyline out;
  if (ring.empty()) return out;
  const double per = arc.perimeter();
  t0 = wrap(t0, per);
  t1 = wrap(t1, per);
  double span = t1 - t0;
  if (span < 0) span += per;
  out.push_back(ring_point_at(ring, arc, t0));
  // Vertices strictly between the two parameters, walking forward.
  const std::size_t n = ring.size();
  std::size_t i = edge_at(arc, t0) + 1;
  for (std::size_t step = 0; step < n; ++step, ++i) {
    std::size_t v = i % n;
    double tv = arc.cum[v];
    double d = tv - t0;
    if (d < 0) d += per;
    // A vertex that coincides with the start or the end is left out here, because both ends are
    // emitted separately.
    if (d <= 1e-12) continue;
    if (d >= span - 1e-12) break;
    out.push_back(ring[v]);
  }
  Point end = ring_point_at(ring, arc, t1);
  if (core::distance(out.back(), end) > 1e-12 || out.size() == 1) out.push_back(end);
  return out;
}

// Contact and collinear overlap give an orientation of 0, so a product cannot be negative and they
// do not count as crossings. The tolerance grows with the square of the extent because the cross
// product does too.
bool segments_cross_properly(Point a, Point b, Point c, Point d) {
  auto orient = [](Point p, Point q, Point r) {
    double v = core::cross(q - p, r - p);
    double scale = std::max({std::abs(q.x - p.x), std::abs(q.y - p.y), std::abs(r.x - p.x),
                             std::abs(r.y - p.y), 1e-300});
    if (std::abs(v) <= 1e-12 * scale * scale) return 0;
    return v > 0 ? 1 : -1;
  };
  int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  return o1 * o2 < 0 && o3 * o4 < 0;
}

// Clamping t keeps the foot of the perpendicular on the segment, and a zero-length segment is
// treated as the point a. closest may be null.
double point_segment_distance(Point p, Point a, Point b, Point* closest) {
  Point ab = b - a;
  double l2 = core::dot(ab, ab);
  double t = l2 > 0 ? std::clamp(core::dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
  Point q = a + ab * t;
  if (closest) *closest = q;
  const Point d = p - q;
  return std::sqrt(d.x * d.x + d.y * d.y);
}

RegionIndex::RegionIndex(const Region& region) : region_(&region) {
  double minx = std::numeric_limits<double>::infinity(), miny = minx, maxx = -minx, maxy = -minx;
  std::size_t nedges = 0;
  for (std::size_t r = 0; r < region.rings.size(); ++r) {
    arcs_.push_back(ring_arc(region.rings[r]));
    for (Point p : region.rings[r]) {
      minx = std::min(minx, p.x);
      miny = std::min(miny, p.y);
      maxx = std::max(maxx, p.x);
      maxy = std::max(maxy, p.y);
    }
    nedges += region.rings[r].size();
  }
  if (nedges == 0) return;
  minx_ = minx;
  miny_ = miny;
  const double w = std::max(maxx - minx, 1e-9), h = std::max(maxy - miny, 1e-9);
  // Aims at about one cell per edge: a 100 by 100 box with 400 edges gets cells of side 5 and 21
  // columns, the extra one holding points exactly on the far border. The 1/1024 floor limits the
  // cell count along the long side of a thin shape.
  const double cells = std::clamp<double>(static_cast<double>(nedges), 1.0, 65536.0);
  cell_ = std::max(std::sqrt(w * h / cells), std::max(w, h) / 1024.0);
  nx_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(w / cell_)) + 1);
  ny_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(h / cell_)) + 1);
  cells_.resize(static_cast<std::size_t>(nx_ * ny_));
  bands_.resize(static_cast<std::size_t>(ny_));
  for (std::size_t r = 0; r < region.rings.size(); ++r) {
    const Ring& ring = region.rings[r];
    for (std::size_t i = 0; i < ring.size(); ++i) {
      Point a = ring[i], b = ring[(i + 1) % ring.size()];
      auto id = static_cast<std::uint32_t>(edges_.size());
      edges_.push_back({static_cast<int>(r), static_cast<int>(i)});
      // An edge is listed in each cell of its bounding box, a superset of the cells it passes
      // through, so a lookup cannot miss it. A band lists it once per grid row.
      std::int64_t x0 = cell_x(std::min(a.x, b.x)), x1 = cell_x(std::max(a.x, b.x));
      std::int64_t y0 = cell_y(std::min(a.y, b.y)), y1 = cell_y(std::max(a.y, b.y));
      for (std::int64_t iy = y0; iy <= y1; ++iy) {
        bands_[static_cast<std::size_t>(iy)].push_back(id);
        for (std::int64_t ix = x0; ix <= x1; ++ix)
          cells_[static_cast<std::size_t>(ix * ny_ + iy)].push_back(id);
      }
    }
  }
  stamp_.assign(edges_.size(), 0);
}

// Coordinates beyond the grid land in the border column, so the result can index the grid
// directly.
std::int64_t RegionIndex::cell_x(double x) const {
  double c = std::floor((x - minx_) / cell_);
  return std::clamp<std::int64_t>(std::isfinite(c) ? static_cast<std::int64_t>(c) : 0, 0, nx_ - 1);
}
std::int64_t RegionIndex::cell_y(double y) const {
  double c = std::floor((y - miny_) / cell_);
  return std::clamp<std::int64_t>(std::isfinite(c) ? static_cast<std::int64_t>(c) : 0, 0, ny_ - 1);
}
// A new stamp makes the edges count as unvisited without clearing the array. When the counter
// wraps to 0, old marks could match again, so they are wiped and counting restarts at 1.
std::uint32_t RegionIndex::next_stamp() const {
  if (++stamp_now_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    stamp_now_ = 1;
  }
  return stamp_now_;
}

// Even-odd count along a ray towards +x, so holes need no special case. The band of p is enough,
// because an edge that spans p.y is registered in it.
bool RegionIndex::contains(Point p) const {
  if (edges_.empty() || !core::is_finite(p)) return false;
  bool in = false;
  for (std::uint32_t id : bands_[static_cast<std::size_t>(cell_y(p.y))]) {
    const Ring& ring = region_->rings[edges_[id].ring];
    Point a = ring[edges_[id].index], b = ring[(edges_[id].index + 1) % ring.size()];
    // The half-open comparison counts a vertex on the ray once and skips horizontal edges, so the
    // division below has a non-zero divisor.
    if ((a.y > p.y) != (b.y > p.y)) {
      double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (x > p.x) in = !in;
    }
  }
  return in;
}

bool RegionIndex::segment_inside(Point a, Point b, double tol) const {
  if (edges_.empty()) return false;
  const std::uint32_t st = next_stamp();
  // Visit only the cells the segment passes through: column by column, the rows its y spans
  // within that column.
  const Point d = b - a;
  std::int64_t x0 = cell_x(std::min(a.x, b.x)), x1 = cell_x(std::max(a.x, b.x));
  for (std::int64_t ix = x0; ix <= x1; ++ix) {
    double ya = a.y, yb = b.y;
    if (d.x != 0) {
      const double cx0 = minx_ + static_cast<double>(ix) * cell_, cx1 = cx0 + cell_;
      double t0 = std::clamp((cx0 - a.x) / d.x, 0.0, 1.0),
             t1 = std::clamp((cx1 - a.x) / d.x, 0.0, 1.0);
      ya = a.y + d.y * t0;
      yb = a.y + d.y * t1;
    }
    std::int64_t y0 = cell_y(std::min(ya, yb)), y1 = cell_y(std::max(ya, yb));
    for (std::int64_t iy = y0; iy <= y1; ++iy) {
      for (std::uint32_t id : cells_[static_cast<std::size_t>(ix * ny_ + iy)]) {
        if (stamp_[id] == st) continue;
        stamp_[id] = st;
        const Ring& ring = region_->rings[edges_[id].ring];
        Point c = ring[edges_[id].index], e = ring[(edges_[id].index + 1) % ring.size()];
        if (segments_cross_properly(a, b, c, e)) return false;
      }
    }
  }
  // No proper crossing: the segment lies on one side; test points along it, allowing contact.
  for (double f : {0.5, 0.25, 0.75}) {
    Point m = a + d * f;
    if (!contains(m) && boundary_distance(m) > tol) return false;
  }
  return true;
}

// Searches outward from p's cell in growing squares. A distance equal to cap after an early stop
// means just that the boundary is farther than cap; ring and point may then be unset or not the
// nearest.
RingPosition RegionIndex::nearest_boundary(Point p, double cap) const {
  RingPosition best;
  best.distance = std::numeric_limits<double>::infinity();
  if (edges_.empty() || !core::is_finite(p)) return best;
  const std::int64_t cx = cell_x(p.x), cy = cell_y(p.y);
  const std::int64_t maxr = std::max(nx_, ny_);
  const std::uint32_t st = next_stamp();
  for (std::int64_t r = 0; r <= maxr; ++r) {
    // The cells at Chebyshev distance r: the top and bottom rows, then the side columns.
    auto visit = [&](std::int64_t ix, std::int64_t iy) {
      if (ix < 0 || iy < 0 || ix >= nx_ || iy >= ny_) return;
      for (std::uint32_t id : cells_[static_cast<std::size_t>(ix * ny_ + iy)]) {
        if (stamp_[id] == st) continue;
        stamp_[id] = st;
        const Ring& ring = region_->rings[edges_[id].ring];
        Point a = ring[edges_[id].index], b = ring[(edges_[id].index + 1) % ring.size()];
        Point q;
        double dd = point_segment_distance(p, a, b, &q);
        if (dd < best.distance) {
          best.distance = dd;
          best.ring = edges_[id].ring;
          best.point = q;
          best.t = arcs_[best.ring].cum[edges_[id].index] + core::distance(a, q);
        }
      }
    };
    for (std::int64_t ix = cx - r; ix <= cx + r; ++ix) {
      visit(ix, cy - r);
      if (r > 0) visit(ix, cy + r);
    }
    for (std::int64_t iy = cy - r + 1; iy <= cy + r - 1; ++iy) {
      visit(cx - r, iy);
      visit(cx + r, iy);
    }
    // Everything within r cells of p's cell has been seen.
    double reach = static_cast<double>(r) * cell_;
    Point cc{minx_ + static_cast<double>(cx) * cell_, miny_ + static_cast<double>(cy) * cell_};
    // Unseen edges lie at least reach plus p's gap to its own cell's side away. With cells of 5, r
    // = 1 and a gap of 2, a hit at 7 or less is final. Outside the grid the gap is negative and
    // counts as zero.
    double inside_cell = std::min({p.x - cc.x, cc.x + cell_ - p.x, p.y - cc.y, cc.y + cell_ - p.y});
    if (best.distance <= reach + std::max(0.0, inside_cell)) break;
    if (reach > cap + cell_) {
      if (best.distance > cap) best.distance = cap;
      break;
    }
  }
  return best;
}

// An outside point moves onto the boundary itself, not strictly inside; p is returned unchanged if
// no ring was found.
Point RegionIndex::clamp_inside(Point p) const {
  if (contains(p)) return p;
  RingPosition n = nearest_boundary(p);
  return n.ring >= 0 ? n.point : p;
}

}  // namespace fennorbeck::stitch::tatami
