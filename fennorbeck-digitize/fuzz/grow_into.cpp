// Fuzzes growth into a shape with small compound paths built from the data: the first bytes
// give the distances, then each shape is a count and that many points of two signed bytes
// (tenths of a millimetre); the first shape grows into the others.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/digitize/growth.hpp"

using namespace fennorbeck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 2048) return 0;
  const double mm = data[0] / 50.0, min_width = data[1] / 100.0, weld = data[2] / 200.0;
  std::vector<core::CompoundPath> shapes;
  std::size_t at = 3;
  while (at < size && shapes.size() < 12) {
    const std::size_t n = data[at++] % 24;
    core::Contour c;
    c.id = "f";
    c.closed = true;
    for (std::size_t k = 0; k < n && at + 1 < size; ++k, at += 2) {
      core::BezierPoint p;
      p.x = static_cast<int8_t>(data[at]) / 10.0;
      p.y = static_cast<int8_t>(data[at + 1]) / 10.0;
      c.points.push_back(p);
    }
    core::CompoundPath shape;
    shape.contours.push_back(std::move(c));
    shapes.push_back(std::move(shape));
  }
  if (shapes.empty()) return 0;
  const std::vector<core::CompoundPath> into(shapes.begin() + 1, shapes.end());
  try {
    const auto out = digitize::grow_shape_into(shapes[0], into, mm, min_width, weld);
    for (const auto& p : out)
      if (p.contours.empty()) __builtin_trap();
  } catch (const core::GeometryError&) {
  } catch (const core::OverlayTooComplex&) {
  }
  return 0;
}
