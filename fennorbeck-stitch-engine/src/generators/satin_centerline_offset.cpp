// Rails of a bezier centre line from the geometry core's offset, with the join records and the
// arc positions the satin-from-centre-line generator needs.
#include <algorithm>
#include <cmath>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/offset.hpp"
#include "fennorbeck/stitch/generators/satin_centerline.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Polyline;
using namespace detail;

namespace {

struct Bez {
  Point p0, p1, p2, p3;
  bool straight;
  Point at(double t) const {
    double u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
  }
};

double bezier_length(const Bez& bz) {
  if (bz.straight) return core::distance(bz.p0, bz.p3);
  double len = 0;
  Point prev = bz.p0;
  for (int i = 1; i <= 64; ++i) {
    Point p = bz.at(i / 64.0);
    len += core::distance(prev, p);
    prev = p;
  }
  return len;
}

}  // namespace

CenterlineRails offset_centerline_rails(std::span<const double> anchors,
                                        std::span<const double> handlesOut,
                                        std::span<const double> handlesIn, double h, bool closed,
                                        std::string_view cornerStyle) {
  if (anchors.size() % 2 != 0) throw GeneratorError("anchors must have even length (x, y pairs)");
  if (handlesOut.size() != anchors.size())
    throw GeneratorError("handles_out must match anchors length");
  if (handlesIn.size() != anchors.size())
    throw GeneratorError("handles_in must match anchors length");
  if (!(std::isfinite(h) && h > 0))
    throw GeneratorError("half_width_mm must be positive and finite");
  for (auto* s : {&anchors, &handlesOut, &handlesIn})
    for (double v : *s)
      if (!std::isfinite(v)) throw GeneratorError("anchors and handles must be finite numbers");

  CenterlineRails r;
  const std::size_t n = anchors.size() / 2;
  if (n < 2) return r;
  auto points = [n](std::span<const double> s) {
    std::vector<Point> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = {s[2 * i], s[2 * i + 1]};
    return out;
  };
  const auto an = points(anchors), ho = points(handlesOut), hi = points(handlesIn);
  core::BezierRails rails;
  try {
    rails = core::offset_bezier_rails(an, ho, hi, h, closed, core::parse_corner_style(cornerStyle));
  } catch (const core::GeometryError& e) {
    // The offset's own refusals (a path too long to offset) are this export's messages too.
    throw GeneratorError(e.what());
  }
  r.a = std::move(rails.rails.a);
  r.b = std::move(rails.rails.b);
  check_output_size(r.a.size());

  // Arc length of the centre line up to each anchor.
  const std::size_t segs = closed ? n : n - 1;
  std::vector<double> at(n + 1, 0.0);
  for (std::size_t i = 0; i < segs; ++i) {
    std::size_t j = (i + 1) % n;
    Bez b{an[i], ho[i], hi[j], an[j], false};
    b.straight = std::abs(b.p1.x - b.p0.x) <= 0.001 && std::abs(b.p1.y - b.p0.y) <= 0.001 &&
                 std::abs(b.p2.x - b.p3.x) <= 0.001 && std::abs(b.p2.y - b.p3.y) <= 0.001;
    at[i + 1] = at[i] + bezier_length(b);
  }
  r.length = at[segs];
  // Joins come in order along the line: every anchor of a ring, the inner anchors otherwise.
  for (std::size_t k = 0; k < rails.corners.size(); ++k) {
    const auto& c = rails.corners[k];
    CenterlineJoin j;
    j.vertex = c.vertex;
    j.nIn = c.n_in;
    j.nOut = c.n_out;
    j.before = c.rail_begin == 0 ? 0 : c.rail_begin - 1;
    j.after = c.rail_end;
    j.position = at[std::min(closed ? k : k + 1, n)];
    r.joins.push_back(j);
  }
  return r;
}

}  // namespace fennorbeck::stitch
