/*
 * Converts patterns to EXP bytes and back. A stitch is a bare pair of signed bytes, while anything
 * else is a four-byte record opened by 0x80. The writer checks coordinates and then turns each
 * lowered record into bytes, measuring from the position already written. The reader adds the
 * moves up again, supplies a thread for each colour block from the default palette, and closes the
 * pattern with an END, for which the format has no record.
 */
#include "fennorbeck/stitch/formats/exp.hpp"

#include <algorithm>
#include <cstdio>

#include "bytes.hpp"
#include "lowering.hpp"

namespace fennorbeck::stitch {

namespace {

using detail::round_away;
// Staying at 127 rather than 128 matters: -128 is the byte 0x80, which as the dx of a stitch would
// be read as the start of a control record.
constexpr int kExpLimit = 127;

void put_move(Bytes& out, int dx, int dy) {
  // Masking gives the two's complement byte, so -3 is written as 0xFD.
  out.push_back(static_cast<std::uint8_t>(dx & 0xFF));
  out.push_back(static_cast<std::uint8_t>(dy & 0xFF));
}

void put_jump(Bytes& out, int dx, int dy) {
  out.push_back(0x80);
  out.push_back(0x04);
  put_move(out, dx, dy);
}

}  // namespace

Bytes write_exp(const EnginePattern& pattern) {
  check_pattern_coordinates(pattern, "exp", kMaxRecordCoordinate);
  Bytes out;
  out.reserve(2 * pattern.stitches.size() + 64);
  double rx = 0, ry = 0;
  auto write = [&](const PatternStitch& r) {
    // Measured from the rounded position written so far, so rounding errors do not accumulate
    // along the design.
    const long long ldx = round_away(r.x - rx);
    const long long ldy = round_away(r.y - ry);
    if (std::llabs(ldx) > kExpLimit || std::llabs(ldy) > kExpLimit) {
      throw detail::delta_error("exp", ldx, ldy, kExpLimit);
    }
    const int dx = static_cast<int>(ldx), dy = static_cast<int>(ldy);
    switch (r.command.kind) {
      case CommandKind::Stitch:
        put_move(out, dx, dy);
        break;
      case CommandKind::Jump:
        put_jump(out, dx, dy);
        break;
      case CommandKind::Trim:
        if (dx != 0 || dy != 0) put_jump(out, dx, dy);
        // The length is given because the bytes include a zero, at which a plain C string would
        // end.
        detail::put_text(out, std::string_view("\x80\x80\x07\x00", 4));
        break;
      case CommandKind::Stop:
      case CommandKind::ColorChange:
        if (dx != 0 || dy != 0) put_jump(out, dx, dy);
        detail::put_text(out, std::string_view("\x80\x01\x00\x00", 4));
        break;
      default:
        // END has no record; other commands keep only their move.
        if (dx != 0 || dy != 0) put_jump(out, dx, dy);
        break;
    }
    rx += dx;
    ry += dy;
  };
  detail::lower_stream(pattern, kExpProfile, write);
  return out;
}

EnginePattern read_exp(ByteView bytes) {
  EnginePattern p;
  p.stitches.reserve(bytes.size() / 2 + 1);
  // Thread 0 is there from the start for the stitches before the first colour change.
  p.threads.push_back(PatternThread(kDefaultPalette[0]));
  double x = 0, y = 0;
  unsigned next_thread = 1;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] == 0x80) {
      if (bytes.size() - at < 4) throw EngineError::parse("exp", at, "truncated control record");
      const std::uint8_t c = bytes[at + 1];
      const int dx = detail::s8(bytes[at + 2]);
      const int dy = detail::s8(bytes[at + 3]);
      switch (c) {
        case 0x01:
          x += dx;
          y += dy;
          p.add(x, y, StitchCommand::color_change(static_cast<std::uint16_t>(next_thread)));
          // Adds one thread per change, going round the ten palette entries: change 10 uses entry
          // 0 again. Once next_thread sticks at 65535, the sizes no longer match and the list
          // stops growing.
          if (p.threads.size() == next_thread) {
            p.threads.push_back(PatternThread(kDefaultPalette[next_thread % 10]));
          }
          next_thread = std::min(next_thread + 1, 65535u);
          break;
        case 0x02:
          x += dx;
          y += dy;
          p.add(x, y, StitchCommand::stitch());
          break;
        case 0x04:
          x += dx;
          y += dy;
          p.add(x, y, StitchCommand::jump());
          break;
        case 0x80:
          // The two move bytes of a trim record are ignored, so the position stays where it was.
          p.add(x, y, StitchCommand::trim());
          break;
        default: {
          char buf[8];
          std::snprintf(buf, sizeof buf, "%02x", c);
          throw EngineError::parse("exp", at, std::string("unknown control byte 0x") + buf);
        }
      }
      at += 4;
    } else {
      // An odd byte left at the end of the data is an error, not a stitch without a dy.
      if (bytes.size() - at < 2) throw EngineError::parse("exp", at, "truncated stitch record");
      x += detail::s8(bytes[at]);
      y += detail::s8(bytes[at + 1]);
      p.add(x, y, StitchCommand::stitch());
      at += 2;
    }
  }
  p.add(x, y, StitchCommand::end());
  return p;
}

}  // namespace fennorbeck::stitch
