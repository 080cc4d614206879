// The "10o" format (read only): headerless 3-byte records of a control byte and the y and x
// magnitudes, signs in the control byte.
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

EnginePattern read_10o(ByteView bytes);

}  // namespace fennorbeck::stitch
