// EXP: 2-byte stitch and 4-byte control records, no header; y upwards.
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

Bytes write_exp(const EnginePattern& pattern);
EnginePattern read_exp(ByteView bytes);

}  // namespace fennorbeck::stitch
