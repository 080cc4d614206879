// DST (512-byte text header, 3-byte balanced-ternary records) and TAP (the records alone).
// Both store y upwards.
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

Bytes write_dst(const EnginePattern& pattern);
EnginePattern read_dst(ByteView bytes);
EnginePattern read_tap(ByteView bytes);

}  // namespace fennorbeck::stitch
