#include "fennorbeck/stitch/generators/gradient.hpp"

#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::stitch {

std::vector<double> generate_gradient_fill(const core::Ring&, const core::Rings&,
                                           const TatamiConfig&) {
  throw EngineError::invalid_input("gradient fill: not available");
}

}  // namespace fennorbeck::stitch
