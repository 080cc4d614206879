// The stitch snapshot: the pattern in the engine JSON format wrapped with a schema name and the
// engine's identity, gzip-compressed.
#pragma once

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

inline constexpr const char* kSnapshotSchema = "fennorbeck-snapshot/1";
inline constexpr const char* kSnapshotEngineId = "fennorbeck-stitch-engine 0.1.0";

// The uncompressed JSON text.
std::string snapshot_json(const EnginePattern& pattern);
Bytes encode_snapshot(const std::vector<EncodableBlock>& blocks);

}  // namespace fennorbeck::stitch
