// Analyses arbitrary small designs: bytes become stitch vertices (x, y in 0.05 mm steps, a type)
// in up to four blocks of two colours, with and without encoding. Every failure must be a clean
// EngineError; the grid, hotspot and map code must stay in bounds.
#include <cstddef>
#include <cstdint>

#include "fennorbeck/stitch/analysis/density.hpp"
#include "fennorbeck/stitch/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = fennorbeck::stitch;
  if (size < 2) return 0;
  std::vector<fs::EncodableBlock> blocks(1 + data[0] % 4);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    blocks[b].id = "b" + std::to_string(b);
    blocks[b].color = b % 2 ? "#00ff00" : "#ff0000";
  }
  for (std::size_t i = 2; i + 2 < size; i += 3) {
    auto& v = blocks[(i / 3) % blocks.size()].vertices;
    v.insert(v.end(),
             {static_cast<std::int8_t>(data[i]) * 0.05,
              static_cast<std::int8_t>(data[i + 1]) * 0.05, static_cast<double>(data[i + 2] % 4)});
  }
  fs::AnalyzeDensityOptions o;
  o.encoded = data[1] & 1;
  o.maps = data[1] & 2;
  o.scale = (data[1] >> 2) % 4;
  o.format = data[1] & 0x40 ? "xxx" : "pes";
  try {
    (void)fs::analyze_density(blocks, o);
  } catch (const fs::EngineError&) {
  }
  return 0;
}
