/*
 * Writes an embroidery pattern as an XXX file and reads one back. The writer turns stops into
 * colour changes, encodes the lowered stream behind an empty 256-byte header, fills that header in
 * from what it gathered on the way, and closes with an end marker and a fixed-length colour table.
 * The reader first searches for that marker, decodes the records in front of it into absolute
 * positions, and then uses the number of colour changes to decide how much of the table is real.
 */
#include "fennorbeck/stitch/formats/xxx.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "bytes.hpp"
#include "lowering.hpp"

namespace fennorbeck::stitch {

namespace {

using detail::num;
using detail::round_away;

constexpr std::uint8_t kEndMarker[4] = {0x7F, 0x7F, 0x02, 0x14};
// The writer fills the table to exactly this many entries and leaves out further threads; the
// reader takes no more than this.
constexpr std::size_t kMaxColors = 21;

// The first clamp brings infinite or huge values into integer range before rounding; the second
// fits the header field. With limits 0 and 65535, 70000 becomes 65535 and -3 becomes 0.
long long clamp_round(double v, long long lo, long long hi) {
  return std::clamp<long long>(round_away(std::clamp(v, -1e12, 1e12)), lo, hi);
}

}  // namespace

// A stop becomes a change to a copy of the current thread, so later thread indexes move up. k is
// the current position in the thread list and m the number of stops so far. Threads A, B with a
// stop and a change to 1 become A, A, B with changes to 1 and 2.
EnginePattern convert_stops_to_color_changes(const EnginePattern& pattern) {
  EnginePattern out;
  out.metadata = pattern.metadata;
  out.threads = pattern.threads;
  out.stitches = pattern.stitches;
  std::size_t k = 0;
  unsigned m = 0;
  for (auto& s : out.stitches) {
    if (s.command.kind == CommandKind::End) break;
    if (s.command.kind == CommandKind::Stop) {
      // Past the end of the list there is no thread to copy, but the indexes still advance.
      if (k < out.threads.size()) {
        const PatternThread copy = out.threads[k];
        out.threads.insert(out.threads.begin() + static_cast<std::ptrdiff_t>(k), copy);
      }
      s.command = StitchCommand::color_change(
          static_cast<std::uint16_t>(std::min<std::size_t>(k + 1, 65535)));
      m = std::min(m + 1, 65535u);
      ++k;
    } else if (s.command.kind == CommandKind::ColorChange) {
      s.command = StitchCommand::color_change(
          static_cast<std::uint16_t>(std::min<unsigned>(s.command.thread_index() + m, 65535)));
      ++k;
    }
  }
  return out;
}

Bytes write_xxx(const EnginePattern& pattern) {
  check_pattern_coordinates(pattern, "xxx", kMaxRecordCoordinate);
  // Converting copies the pattern, so it is only done when there is a stop to convert.
  bool stops = false;
  for (const auto& r : pattern.stitches) {
    if (r.command.kind == CommandKind::End) break;
    if (r.command.kind == CommandKind::Stop) {
      stops = true;
      break;
    }
  }
  std::optional<EnginePattern> converted;
  if (stops) converted = convert_stops_to_color_changes(pattern);
  const EnginePattern& in = converted ? *converted : pattern;

  // Records are written as the stream is made; the header, which needs the whole stream, is
  // filled in afterwards.
  Bytes out(256, 0);
  out.reserve(256 + 2 * in.stitches.size() + in.stitches.size() / 4 + 128);
  bool ended = false;
  BoundsBuilder bounds;
  std::size_t before_end = 0;
  PatternStitch last{};
  // The position as written, in whole units. Each step is rounded from here and not from the
  // previous exact point, so errors do not add up: x = 0.4, 0.8, 1.2 gives steps 0, 1, 0.
  long long rx = 0, ry = 0;
  auto sink = [&](const PatternStitch& r) {
    if (ended) return;
    // Taken before the end test, so the header's final position is that of the end record when
    // there is one.
    last = r;
    const CommandKind kind = r.command.kind;
    if (kind == CommandKind::End) {
      ended = true;
      return;
    }
    ++before_end;
    if (r.command.is_move()) {
      bounds.add(r.x, r.y);
    }
    if (kind == CommandKind::Stop || kind == CommandKind::ColorChange) {
      // Carries no movement. rx and ry stay as they are, so any distance is made up by the next
      // record.
      out.insert(out.end(), {0x7F, 0x08, 0x00, 0x00});
      return;
    }
    // Moves are stored north-positive, like the header.
    const long long dx = round_away(r.x - static_cast<double>(rx));
    const long long dy = round_away(r.y - static_cast<double>(ry));
    if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767) {
      throw EngineError::invalid_input(
          fill_template("xxx: per-record delta ({}, {}) exceeds i16 range", {num(dx), num(dy)}));
    }
    const auto bx = static_cast<std::uint8_t>(dx), by = static_cast<std::uint8_t>(dy);
    // These records have one signed byte per axis, so the lowering profile has to keep jump and
    // trim steps within -128 to 127.
    if (kind == CommandKind::Jump || kind == CommandKind::Trim) {
      out.insert(
          out.end(),
          {0x7F, static_cast<std::uint8_t>(kind == CommandKind::Jump ? 0x01 : 0x03), bx, by});
    } else if (dx >= -124 && dx <= 124 && dy >= -124 && dy <= 124) {
      // The limit of 124 keeps the first byte clear of 0x7D, 0x7E and 0x7F, which the reader takes
      // as the start of longer records.
      out.insert(out.end(), {bx, by});
    } else {
      // Low byte first: a step of 300 is stored as 2C 01.
      out.insert(out.end(), {0x7D, bx, static_cast<std::uint8_t>(dx >> 8), by,
                             static_cast<std::uint8_t>(dy >> 8)});
    }
    rx += dx;
    ry += dy;
  };
  detail::lower_stream(in, kXxxProfile, sink);

  detail::set_le32(out, 23, static_cast<std::uint32_t>(before_end));
  detail::set_le32(out, 39, 1);
  const auto [min_x, min_y, max_x, max_y] = bounds.box;
  detail::set_le16(out, 45, static_cast<unsigned>(clamp_round(max_x - min_x, 0, 65535)));
  detail::set_le16(out, 47, static_cast<unsigned>(clamp_round(max_y - min_y, 0, 65535)));
  // The mask leaves the two's complement low half, so -3 is stored as FFFD.
  detail::set_le16(out, 49, static_cast<unsigned>(clamp_round(last.x, -32768, 32767)) & 0xFFFF);
  detail::set_le16(out, 51, static_cast<unsigned>(clamp_round(last.y, -32768, 32767)) & 0xFFFF);
  // How far the design reaches left of and below the origin.
  detail::set_le16(out, 53, static_cast<unsigned>(clamp_round(-min_x, 0, 65535)));
  detail::set_le16(out, 55, static_cast<unsigned>(clamp_round(-min_y, 0, 65535)));
  detail::set_le16(out, 242, 32);
  // The offset of the end marker. It has to be taken before the marker is appended.
  detail::set_le32(out, 252, static_cast<std::uint32_t>(out.size()));
  out.insert(out.end(), kEndMarker, kEndMarker + 4);
  out.insert(out.end(), {0x00, 0x00});
  for (std::size_t i = 0; i < kMaxColors; ++i) {
    if (i < in.threads.size()) {
      const Rgb c = in.threads[i].color;
      out.insert(out.end(), {0x00, c.r, c.g, c.b});
    } else {
      out.insert(out.end(), {0x00, 0x00, 0x00, 0x00});
    }
  }
  out.insert(out.end(), {0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01});
  return out;
}

EnginePattern read_xxx(ByteView bytes) {
  const std::size_t n = bytes.size();
  auto fail = [](std::size_t at, std::string msg) {
    return EngineError::parse("xxx", at, std::move(msg));
  };
  if (n < 256) throw fail(n, "shorter than 256-byte XXX header");
  std::size_t m = 256;
  while (m + 4 <= n && !std::equal(kEndMarker, kEndMarker + 4, bytes.begin() + m)) ++m;
  // m is now where the records end. The length checks below measure against m, so a cut-off record
  // cannot swallow the marker.
  if (m + 4 > n) throw fail(256, "end marker 0x7F 0x7F 0x02 0x14 not found");

  EnginePattern p;
  double x = 0, y = 0;
  unsigned k = 0;
  bool ended = false;
  for (std::size_t i = 256; i < m && !ended;) {
    const std::uint8_t b0 = bytes[i];
    if (b0 == 0x7F) {
      if (m - i < 4) throw fail(i, "truncated control record");
      // The step is applied before the code is looked at, so colour changes and the end record can
      // move the position too.
      x += detail::s8(bytes[i + 2]);
      y += detail::s8(bytes[i + 3]);
      const std::uint8_t code = bytes[i + 1];
      if (code == 0x01) {
        p.add(x, y, StitchCommand::jump());
      } else if (code == 0x03) {
        p.add(x, y, StitchCommand::trim());
      } else if (code == 0x08) {
        // Changes are numbered in order of appearance, the first one selecting thread 1.
        k = std::min(k + 1, 65535u);
        p.add(x, y, StitchCommand::color_change(static_cast<std::uint16_t>(k)));
      } else if (code == 0x18) {
        p.add(x, y, StitchCommand::end());
        ended = true;
      } else {
        char buf[40];
        std::snprintf(buf, sizeof buf, "unknown control byte 0x%02x", code);
        throw fail(i, buf);
      }
      i += 4;
    } else if (b0 == 0x7D || b0 == 0x7E) {
      if (m - i < 5) throw fail(i, "truncated long stitch");
      x += static_cast<std::int16_t>(bytes[i + 1] | (bytes[i + 2] << 8));
      y += static_cast<std::int16_t>(bytes[i + 3] | (bytes[i + 4] << 8));
      p.add(x, y, StitchCommand::stitch());
      i += 5;
    } else {
      if (m - i < 2) throw fail(i, "truncated short stitch");
      x += detail::s8(b0);
      y += detail::s8(bytes[i + 1]);
      p.add(x, y, StitchCommand::stitch());
      i += 2;
    }
  }
  // Without an explicit end record the pattern is closed at the last position.
  if (!ended) p.add(x, y, StitchCommand::end());

  // Colour table. An all-zero entry is black when a colour change needs it; past the entries
  // the colour changes need, it marks the end of the table.
  const std::size_t needed = static_cast<std::size_t>(k) + 1;
  std::size_t t = m + 4;
  // Steps over the two zero bytes the writer puts between the marker and the table; without them
  // the table starts right after the marker.
  if (t + 2 <= n && bytes[t] == 0 && bytes[t + 1] == 0) t = m + 6;
  for (std::size_t e = 0; e < kMaxColors && t + 4 <= n; ++e, t += 4) {
    const bool zero = bytes[t] == 0 && bytes[t + 1] == 0 && bytes[t + 2] == 0 && bytes[t + 3] == 0;
    // With two colour changes, needed is 3: an all-zero entry 2 is a black thread, an all-zero
    // entry 3 ends the table.
    if (zero && e >= needed) break;
    p.threads.push_back(PatternThread(Rgb{bytes[t + 1], bytes[t + 2], bytes[t + 3]}));
  }
  if (p.threads.empty()) p.threads.push_back(PatternThread(Rgb{0, 0, 0}));
  return p;
}

}  // namespace fennorbeck::stitch
