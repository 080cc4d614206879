// U01: 256-byte header, then 3-byte records of a control byte (sign bits and a code) and the
// magnitudes of the y and x moves. Colours are needle numbers only; the reader takes its
// colours from kDefaultPalette. The header stores y negated (the file's frame grows downwards).
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

// Moves split at 127 units; coordinates keep their fractions.
inline constexpr ExportProfile kU01Profile{127, 127, LongStitchMode::JumpsBefore, false, false};

Bytes write_u01(const EnginePattern& pattern);
EnginePattern read_u01(ByteView bytes);

}  // namespace fennorbeck::stitch
