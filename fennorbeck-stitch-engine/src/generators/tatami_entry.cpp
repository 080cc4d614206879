// The tatami fill's entry: a plain fill or, with a gradient in the configuration, a gradient
// fill. Kept apart so that neither generator depends on the other.
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/gradient.hpp"
#include "fennorbeck/stitch/generators/tatami.hpp"

namespace fennorbeck::stitch {

std::vector<double> generate_tatami_fill(const core::Ring& exterior, const core::Rings& holes,
                                         const TatamiConfig& config) {
  try {
    if (config.gradient) return generate_gradient_fill(exterior, holes, config);
    return tatami::plain_tatami_fill(exterior, holes, config);
  } catch (const core::OverlayTooComplex&) {
    throw EngineError::invalid_input("tatami fill: the shape is too complex to fill");
  }
}

}  // namespace fennorbeck::stitch
