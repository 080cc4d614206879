#include "fennorbeck/stitch/formats/snapshot.hpp"

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/outputs.hpp"

namespace fennorbeck::stitch {

std::string snapshot_json(const EnginePattern& pattern) {
  std::string body;
  try {
    body = write_json_pattern(pattern);
  } catch (const EngineError& e) {
    throw EngineError::io("snapshot encode: " + e.message());
  }
  // The pattern object nested one level deeper; JSON strings hold no raw line feeds, so
  // indenting every line is safe.
  std::string nested;
  nested.reserve(body.size() + body.size() / 8);
  for (char c : body) {
    nested += c;
    if (c == '\n') nested += "  ";
  }
  return std::string("{\n  \"schema\": \"") + kSnapshotSchema + "\",\n  \"engine\": \"" +
         kSnapshotEngineId + "\",\n  \"pattern\": " + nested + "\n}";
}

Bytes encode_snapshot(const std::vector<EncodableBlock>& blocks) {
  const std::string text = snapshot_json(blocks_to_pattern(blocks).pattern);
  return gzip_compress({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace fennorbeck::stitch
