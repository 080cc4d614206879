// Fuzzes the overlay with arbitrary (self-crossing, degenerate, duplicated) rings and checks an
// exact identity between operations: |A ∪ B| + |A ∩ B| = |A| + |B|.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fennorbeck/core/boolean.hpp"
#include "fennorbeck/core/overlay.hpp"

using namespace fennorbeck::core;

namespace {

double area(const std::vector<Polygon>& polys) {
  double a = 0;
  for (const Polygon& p : polys) {
    a += ring_signed_area(p.exterior);
    for (const Ring& h : p.holes) a += ring_signed_area(h);
  }
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1024) return 0;
  const uint8_t mode = data[0];
  // Rings: a length byte, then that many (x, y) signed byte pairs; two operands alternate.
  Rings operands[2];
  size_t i = 1, edges = 0;
  int which = 0;
  while (i < size) {
    const size_t n = data[i++] % 64;
    Ring r;
    for (size_t k = 0; k < n && i + 1 < size; ++k, i += 2)
      r.push_back({double(int8_t(data[i])), double(int8_t(data[i + 1]))});
    edges += r.size();
    operands[which].push_back(std::move(r));
    which ^= 1;
  }
  OverlayOptions o;
  o.subject_fill = (mode & 1) ? FillRule::NonZero : FillRule::EvenOdd;
  o.clip_fill = (mode & 2) ? FillRule::NonZero : FillRule::EvenOdd;
  const double a = area(overlay_rings(operands[0], {}, BoolOp::Union, o));
  OverlayOptions ob = o;
  ob.subject_fill = o.clip_fill;
  const double b = area(overlay_rings(operands[1], {}, BoolOp::Union, ob));
  const double u = area(overlay_rings(operands[0], operands[1], BoolOp::Union, o));
  const double x = area(overlay_rings(operands[0], operands[1], BoolOp::Intersection, o));
  // Crossings are rounded to a grid of about 2^-22 of a unit here.
  const double tolerance = 1e-6 * double(edges * edges) + 1e-6;
  if (a < -1e-9 || b < -1e-9 || std::abs(u + x - a - b) > tolerance) std::abort();

  // The compound-path layer and the weld on the same rings must not fail unexpectedly.
  CompoundPath path;
  for (const Ring& r : operands[0]) {
    Contour c{"c", {}, true};
    for (Point p : r) c.points.push_back({p.x, p.y, std::nullopt, std::nullopt, std::nullopt});
    path.contours.push_back(std::move(c));
  }
  simplify_shape_even_odd(path);
  try {
    boolean_op_many_core({path, path}, (mode & 4) ? "union" : "intersection", (mode >> 3) * 0.5);
  } catch (const GeometryError&) {
  }
  return 0;
}
