// The "100" format (read only): headerless 4-byte records of type, unused byte and two
// sign-and-magnitude moves; y grows downwards in the file.
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

EnginePattern read_100(ByteView bytes);

}  // namespace fennorbeck::stitch
