#include "fennorbeck/stitch/formats/u01.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bytes.hpp"
#include "lowering.hpp"

namespace fennorbeck::stitch {

namespace {

using detail::round_away;
using detail::round_even;

unsigned clamp_i16(double v) {
  const long long r = std::clamp<long long>(round_away(std::clamp(v, -1e9, 1e9)), -32768, 32767);
  return static_cast<unsigned>(r) & 0xFFFF;
}

void put_move(Bytes& out, long long dx, long long dy, unsigned code) {
  if (dx < -127 || dx > 127 || dy < -127 || dy > 127) throw detail::delta_error("u01", dx, dy, 127);
  // The file's y grows southwards: bit 6 marks a move down, as bit 5 marks one to the left, and
  // both are set for no move at all.
  unsigned c = 0x80 | code;
  if (dy <= 0) c |= 0x40;
  if (dx <= 0) c |= 0x20;
  out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(dy < 0 ? -dy : dy),
                         static_cast<std::uint8_t>(dx < 0 ? -dx : dx)});
}

}  // namespace

Bytes write_u01(const EnginePattern& pattern) {
  check_pattern_coordinates(pattern, "u01", kMaxRecordCoordinate);
  const Bounds bounds = pattern_bounds(pattern);

  Bytes out;
  out.reserve(256 + 3 * pattern.stitches.size() + pattern.stitches.size() / 2 + 16);
  out.insert(out.end(), 128, '0');
  // Extents and the end point are north-positive, unlike the records' sign bit.
  detail::put_le16(out, clamp_i16(bounds.min_x));
  detail::put_le16(out, clamp_i16(bounds.min_y));
  detail::put_le16(out, clamp_i16(bounds.max_x));
  detail::put_le16(out, clamp_i16(bounds.max_y));
  out.resize(256, 0);  // the count and the last position are filled in below

  long long rx = 0, ry = 0;
  unsigned k = 0;
  bool needle_one = false, ended = false;
  std::uint32_t records = 0, extra = 0;
  PatternStitch last{};
  auto command = [&](unsigned c) { out.insert(out.end(), {static_cast<std::uint8_t>(c), 0, 0}); };
  // The stream keeps fractions, so a move of 127 units between two half-unit positions can
  // round to 128 from the running integer position; such a move is written in two halves along
  // the same line, the first a jump, as the lowering splits long stitches: the needle still
  // enters only where the design has a penetration.
  auto move = [&](const PatternStitch& r, unsigned code) {
    const auto dx = static_cast<long long>(round_even(r.x - static_cast<double>(rx)));
    const auto dy = static_cast<long long>(round_even(r.y - static_cast<double>(ry)));
    if (std::llabs(dx) > 127 || std::llabs(dy) > 127) {
      const long long hx = dx / 2, hy = dy / 2;
      put_move(out, hx, hy, 1);
      put_move(out, dx - hx, dy - hy, code);
      ++extra;
    } else {
      put_move(out, dx, dy, code);
    }
    rx += dx;
    ry += dy;
  };
  auto sink = [&](const PatternStitch& r) {
    if (ended) return;
    ++records;
    last = r;
    const CommandKind kind = r.command.kind;
    if (kind == CommandKind::End) {
      command(0xF8);
      ended = true;
      return;
    }
    if (kind == CommandKind::Stitch && !needle_one) {
      command(0xE9);
      needle_one = true;
    }
    switch (kind) {
      case CommandKind::Stitch:
        move(r, 0);
        break;
      case CommandKind::Jump:
        move(r, 1);
        break;
      case CommandKind::Trim:
        move(r, 7);
        break;
      case CommandKind::Stop:
        command(0xE8);
        break;
      case CommandKind::ColorChange:
        k = std::min(k + 1, 65535u);
        command(0xE9 + k % 5);
        break;
      case CommandKind::Slow:
        command(0xE4);
        break;
      case CommandKind::Fast:
        command(0xE2);
        break;
      case CommandKind::NeedleSet:
        if (r.command.payload8 >= 1 && r.command.payload8 <= 15) {
          command(0xE8 + r.command.payload8);
        } else {
          move(r, 0);
        }
        break;
      default:
        move(r, 0);
        break;
    }
  };
  detail::lower_stream(pattern, kU01Profile, sink);
  detail::set_le32(out, 140, records + 2 + extra);
  detail::set_le16(out, 144, clamp_i16(last.x));
  detail::set_le16(out, 146, clamp_i16(last.y));
  return out;
}

EnginePattern read_u01(ByteView bytes) {
  if (bytes.size() < 256) {
    throw EngineError::parse("u01", bytes.size(), "shorter than 256-byte U01 header");
  }
  EnginePattern p;
  p.threads.push_back(PatternThread(kDefaultPalette[0]));
  double x = 0, y = 0;
  unsigned k = 0;
  CommandKind last_speed = CommandKind::End;  // none yet
  bool ended = false;
  // Colours are needle sets. The first one, before anything is sewn, picks the first thread;
  // every later one is a colour change.
  bool needle_set = false, sewn = false;
  for (std::size_t i = 256; bytes.size() - i >= 3; i += 3) {
    const unsigned c = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
    if (c == 0xF8 && b1 == 0) {
      p.add(x, y, StitchCommand::end());
      ended = true;
      break;
    }
    y += (c & 0x40) ? -static_cast<double>(b1) : static_cast<double>(b1);
    x += (c & 0x20) ? -static_cast<double>(b2) : static_cast<double>(b2);
    const bool moved = b1 != 0 || b2 != 0;
    const unsigned code = c & 0x1F;
    // Codes 2 to 5 set a speed; a repeat of the speed already set is a plain move.
    auto speed = [&](CommandKind kind, bool then_jump) {
      if (last_speed != kind) {
        p.add(x, y, StitchCommand::of(kind));
        last_speed = kind;
      } else if (!then_jump && moved) {
        p.add(x, y, StitchCommand::stitch());
      }
      if (then_jump) p.add(x, y, StitchCommand::jump());
    };
    if (code == 0) {
      p.add(x, y, StitchCommand::stitch());
      sewn = true;
    } else if (code == 1) {
      p.add(x, y, StitchCommand::jump());
    } else if (code == 2 || code == 3) {
      speed(CommandKind::Fast, code == 3);
    } else if (code == 4 || code == 5) {
      speed(CommandKind::Slow, code == 5);
    } else if (code == 6 || code == 7) {
      p.add(x, y, StitchCommand::trim());
    } else if (code == 8) {
      p.add(x, y, StitchCommand::stop());
    } else if (code <= 23) {
      const bool first = !needle_set && !sewn;
      needle_set = true;
      if (first) continue;
      k = std::min(k + 1, 65535u);
      p.add(x, y, StitchCommand::color_change(static_cast<std::uint16_t>(k)));
      p.threads.push_back(PatternThread(kDefaultPalette[k % kDefaultPalette.size()]));
    } else if (code == 24) {
      p.add(x, y, StitchCommand::end());
      ended = true;
      break;
    } else {
      char buf[40];
      std::snprintf(buf, sizeof buf, "unknown U01 command code 0x%02x", code);
      throw EngineError::parse("u01", i, buf);
    }
  }
  if (!ended) p.add(x, y, StitchCommand::end());
  return p;
}

}  // namespace fennorbeck::stitch
