#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

std::vector<double> stipple_fill(const FillShape&, const WireFillStitchConfig&) {
  fail("stipple fill: this fill is not available yet");
}

}  // namespace fennorbeck::stitch::fill
