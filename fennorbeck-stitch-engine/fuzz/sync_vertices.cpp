// Fuzzes the joining of blocks with arbitrary vertices, codes, colours, transforms (singular
// and non-finite ones included), overrides, thresholds and spacings. It must return, never
// throw, and the output holds at most the input's triples plus a million bridge stitches.
#include "fennorbeck/stitch/sync_vertices.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace fennorbeck::stitch;

namespace {

double value(uint8_t b) {
  switch (b) {
    case 0xF0:
      return std::numeric_limits<double>::quiet_NaN();
    case 0xF1:
      return -std::numeric_limits<double>::infinity();
    case 0xF2:
      return 1e300;
    default:
      return double(int8_t(b)) / 8;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 8192) return 0;
  const double threshold = value(data[0]), spacing = value(data[1]);
  size_t i = 2;
  std::vector<EncodableBlock> blocks;
  ConnectionOverrides overrides;
  size_t input_triples = 0;
  // Each block: a header byte (colour, triple count), six transform bytes, then the triples.
  while (i + 7 < size) {
    const uint8_t head = data[i++];
    EncodableBlock b;
    b.id = std::string(1, char('a' + blocks.size() % 26));
    b.color = (head & 1) ? "#ff0000" : "#00ff00";
    for (double& t : b.transform) t = value(data[i++]);
    if (head & 2) b.transform = {1, 0, 0, 1, 0, 0};
    const size_t n = (head >> 2) % 24;
    for (size_t k = 0; k < n && i + 2 < size; ++k, i += 3)
      b.vertices.insert(b.vertices.end(),
                        {value(data[i]), value(data[i + 1]), double(data[i + 2] % 5)});
    if (head & 0x80 && !blocks.empty())
      overrides[blocks.back().id + "|" + b.id] = ConnectionType(head % 3);
    input_triples += b.vertices.size() / 3;
    blocks.push_back(std::move(b));
  }
  const size_t count = blocks.size();
  const std::vector<EncodableBlock> out = sync_all_vertices(blocks, threshold, spacing, overrides);
  size_t output_triples = 0;
  for (const EncodableBlock& b : out) output_triples += b.vertices.size() / 3;
  if (out.size() > count || output_triples > input_triples + 1000000) std::abort();
  return 0;
}
