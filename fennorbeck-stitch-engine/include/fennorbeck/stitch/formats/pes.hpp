// PES: a versioned container around the PEC block with the "CEmbOne" and "CSewSeg" design
// sections. CSewSeg points are stored y downwards with 0 at the bottom of the design and -height
// at its top (see docs/orientation.md).
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

inline constexpr std::size_t kPesMaxSegmentPoints = 65535;

Bytes write_pes(const EnginePattern& pattern, PesVersion version);
EnginePattern read_pes(ByteView bytes);

}  // namespace fennorbeck::stitch
