// Colour side files that travel with formats without colours of their own: INF (binary,
// big-endian), EDR (4 bytes per thread) and COL (text).
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

Bytes write_color_sidecar(const std::vector<PatternThread>& threads, std::string_view ext);
std::vector<PatternThread> read_color_sidecar(ByteView bytes, std::string_view ext);

// The threads of the blocks' pattern as a side file of kind "inf", "edr" or "col".
Bytes encode_color_sidecar(const std::vector<EncodableBlock>& blocks, std::string_view ext);

// The side file's thread i replaces the pattern's thread i whole, or is appended; the machine
// file's own errors come first.
EnginePattern read_pattern_with_sidecar(ByteView bytes, std::string_view ext, ByteView sidecar,
                                        std::string_view sidecar_ext);
std::vector<PatternBlock> read_embroidery_file_with_sidecar(ByteView bytes, std::string_view ext,
                                                            ByteView sidecar,
                                                            std::string_view sidecar_ext);

}  // namespace fennorbeck::stitch
