/*
 * Reads a 10o design from three-byte records, a command and the sizes of the y and x moves,
 * summing the moves into absolute positions and closing with one end command.
 */
#include "fennorbeck/stitch/formats/ten_o.hpp"

#include <algorithm>

namespace fennorbeck::stitch {

EnginePattern read_10o(ByteView bytes) {
  EnginePattern p;
  double x = 0, y = 0;
  unsigned k = 0;
  p.stitches.reserve(bytes.size() / 3 + 1);
  // i stops while fewer than 3 bytes remain, so the subtraction cannot wrap and a short tail is
  // ignored.
  for (std::size_t i = 0; bytes.size() - i >= 3; i += 3) {
    const std::uint8_t c = bytes[i];
    const double my = bytes[i + 1], mx = bytes[i + 2];
    // Bytes 0x60, 5, 10 have low bits 0: a stitch 10 left and 5 down.
    const unsigned low = c & 0x1F;
    if (low == 0 || low == 0x10) {
      // Bit 6 marks a move down, as in U01; bit 5 one to the left.
      y += (c & 0x40) ? -my : my;
      x += (c & 0x20) ? -mx : mx;
      p.add(x, y, low == 0 ? StitchCommand::stitch() : StitchCommand::jump());
    } else if (c == 0x81) {
      p.add(x, y, StitchCommand::trim());
    } else if (c == 0x82) {
      p.add(x, y, StitchCommand::stop());
    } else if (c == 0x85) {
      k = std::min(k + 1, 65535u);
      p.add(x, y, StitchCommand::color_change(static_cast<std::uint16_t>(k)));
    } else if (c != 0x8A) {
      // An unknown command ends the reading; the stitches so far are kept.
      break;
    }
  }
  p.add(x, y, StitchCommand::end());
  return p;
}

}  // namespace fennorbeck::stitch
