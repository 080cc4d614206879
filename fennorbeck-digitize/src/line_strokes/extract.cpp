#include "fennorbeck/digitize/stitch_types.hpp"
#include "line_strokes/coverage.hpp"

namespace fennorbeck::digitize {

LineStrokes extract_line_strokes(const std::vector<PointList>& rings, const StitchTypeParams& params) {
  return {};
}

}  // namespace fennorbeck::digitize
