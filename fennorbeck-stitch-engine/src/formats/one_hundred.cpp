/*
 * Reads four-byte records into an EnginePattern, summing relative moves into absolute positions
 * and closing with an end command.
 */
#include "fennorbeck/stitch/formats/one_hundred.hpp"

#include <algorithm>

namespace fennorbeck::stitch {

namespace {

// Sign and magnitude with 0x80 read as +128.
double sign_magnitude(std::uint8_t b) { return b <= 128 ? b : -static_cast<double>(b - 128); }

}  // namespace

EnginePattern read_100(ByteView bytes) {
  EnginePattern p;
  double x = 0, y = 0;
  unsigned k = 0;
  p.stitches.reserve(bytes.size() / 4 + 1);
  // One to three leftover bytes are ignored.
  for (std::size_t i = 0; bytes.size() - i >= 4; i += 4) {
    const std::uint8_t type = bytes[i];
    // An even type changes colour without moving; its other bytes are not read.
    if (type % 2 == 0) {
      k = std::min(k + 1, 65535u);
      p.add(x, y, StitchCommand::color_change(static_cast<std::uint16_t>(k)));
      continue;
    }
    x += sign_magnitude(bytes[i + 2]);
    // The file's y runs opposite to the pattern's.
    y -= sign_magnitude(bytes[i + 3]);
    p.add(x, y, type == 0x61 ? StitchCommand::stitch() : StitchCommand::jump());
  }
  p.add(x, y, StitchCommand::end());
  return p;
}

}  // namespace fennorbeck::stitch
