// XXX: 256-byte header, 2-byte stitches, 5-byte long stitches and 4-byte control records, an end
// marker and a table of up to 21 RGB colours. Records and header store y negated (the file's
// frame grows downwards).
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

// Moves split at 124 units so that a short stitch never starts with 0x7D..0x7F; integer grid.
inline constexpr ExportProfile kXxxProfile{124, 124, LongStitchMode::JumpsBefore, false, true};

// Each STOP before the first END becomes a COLOR_CHANGE to a copy of the current thread, which
// is inserted into the thread list; later colour changes are renumbered.
EnginePattern convert_stops_to_color_changes(const EnginePattern& pattern);

Bytes write_xxx(const EnginePattern& pattern);
EnginePattern read_xxx(ByteView bytes);

}  // namespace fennorbeck::stitch
