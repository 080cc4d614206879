// VP3: tagged big-endian blocks (file, design, colour, stitch data), one thread record per
// colour block. The file's frame grows downwards: header extents, the design centre, the colour
// block starts and shifts, and the stitch records all store y negated, so a design keeps its
// orientation on the machine and when read back.
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

// No splitting (moves up to ±32767 units fit the long record), integer grid.
inline constexpr ExportProfile kVp3Profile{std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::infinity(),
                                           LongStitchMode::JumpsBefore, false, true};

// Largest |coordinate| (0.1 mm) the writer accepts, so that every move fits the 16-bit record.
inline constexpr double kVp3MaxCoordinate = 16383.0;

Bytes write_vp3(const EnginePattern& pattern);
EnginePattern read_vp3(ByteView bytes);

}  // namespace fennorbeck::stitch
