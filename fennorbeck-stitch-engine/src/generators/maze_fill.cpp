#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

std::vector<double> maze_fill(const FillShape&, const WireFillStitchConfig&) {
  fail("maze fill: this fill is not available yet");
}

}  // namespace fennorbeck::stitch::fill
