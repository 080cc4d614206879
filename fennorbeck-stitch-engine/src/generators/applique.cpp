#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

std::vector<double> applique_fill(const FillShape&, const WireFillStitchConfig&) {
  fail("applique: not available yet");
}
std::vector<double> applique_cut(const FillShape&, const WireFillStitchConfig&) {
  fail("applique: not available yet");
}

}  // namespace fennorbeck::stitch::fill
