#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

std::vector<double> motif_fill(const FillShape&, const WireFillStitchConfig&) {
  fail("motif fill: this fill is not available yet");
}

}  // namespace fennorbeck::stitch::fill
