/*
 * Converts between EnginePattern and the JEF embroidery layout, matching thread colours to a fixed
 * palette. Writing runs the pattern through the shared lowering, whose callback encodes each
 * record at once and gathers the colour blocks and counts. The header depends on those totals, so
 * it is built only after the lowering has finished, and the records are appended last. Reading
 * checks the header's offsets, turns colour codes into threads and sums the relative moves into
 * absolute positions.
 */
#include "fennorbeck/stitch/formats/jef.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bytes.hpp"
#include "lowering.hpp"

namespace fennorbeck::stitch {

// Order matters: a colour code is the entry's position counted from 1, so code 10 is index 9, Red.
// Moving an entry would change the colours of files read and written.
const std::array<JefPaletteEntry, 78> kJefPalette = {{
    {{0x00, 0x00, 0x00}, "Black", "002"},          // 1
    {{0xff, 0xff, 0xff}, "White", "001"},          // 2
    {{0xff, 0xff, 0x17}, "Yellow", "204"},         // 3
    {{0xff, 0x66, 0x00}, "Orange", "203"},         // 4
    {{0x2f, 0x59, 0x33}, "Olive Green", "219"},    // 5
    {{0x23, 0x73, 0x36}, "Green", "226"},          // 6
    {{0x65, 0xc2, 0xc8}, "Sky", "217"},            // 7
    {{0xab, 0x5a, 0x96}, "Purple", "208"},         // 8
    {{0xf6, 0x69, 0xa0}, "Pink", "201"},           // 9
    {{0xff, 0x00, 0x00}, "Red", "225"},            // 10
    {{0xb1, 0x70, 0x4e}, "Brown", "214"},          // 11
    {{0x0b, 0x2f, 0x84}, "Blue", "207"},           // 12
    {{0xe4, 0xc3, 0x5d}, "Gold", "003"},           // 13
    {{0x48, 0x1a, 0x05}, "Dark Brown", "205"},     // 14
    {{0xac, 0x9c, 0xc7}, "Pale Violet", "209"},    // 15
    {{0xfc, 0xf2, 0x94}, "Pale Yellow", "210"},    // 16
    {{0xf9, 0x99, 0xb7}, "Pale Pink", "211"},      // 17
    {{0xfa, 0xb3, 0x81}, "Peach", "212"},          // 18
    {{0xc9, 0xa4, 0x80}, "Beige", "213"},          // 19
    {{0x97, 0x05, 0x33}, "Wine Red", "215"},       // 20
    {{0xa0, 0xb8, 0xcc}, "Pale Sky", "216"},       // 21
    {{0x7f, 0xc2, 0x1c}, "Yellow Green", "218"},   // 22
    {{0xe5, 0xe5, 0xe5}, "Silver Gray", "220"},    // 23
    {{0x88, 0x9b, 0x9b}, "Gray", "221"},           // 24
    {{0x98, 0xd6, 0xbd}, "Pale Aqua", "227"},      // 25
    {{0xb2, 0xe1, 0xe3}, "Baby Blue", "228"},      // 26
    {{0x36, 0x8b, 0xa0}, "Powder Blue", "229"},    // 27
    {{0x4f, 0x83, 0xab}, "Bright Blue", "230"},    // 28
    {{0x38, 0x6a, 0x91}, "Slate Blue", "231"},     // 29
    {{0x07, 0x16, 0x50}, "Navy Blue", "232"},      // 30
    {{0xf9, 0x99, 0xa2}, "Salmon Pink", "233"},    // 31
    {{0xf9, 0x67, 0x6b}, "Coral", "234"},          // 32
    {{0xe3, 0x31, 0x1f}, "Burnt Orange", "235"},   // 33
    {{0xe2, 0xa1, 0x88}, "Cinnamon", "236"},       // 34
    {{0xb5, 0x94, 0x74}, "Umber", "237"},          // 35
    {{0xe4, 0xcf, 0x99}, "Blond", "238"},          // 36
    {{0xff, 0xcb, 0x00}, "Sunflower", "239"},      // 37
    {{0xe1, 0xad, 0xd4}, "Orchid Pink", "240"},    // 38
    {{0xc3, 0x00, 0x7e}, "Peony Purple", "241"},   // 39
    {{0x80, 0x00, 0x4b}, "Burgundy", "242"},       // 40
    {{0x54, 0x05, 0x71}, "Royal Purple", "243"},   // 41
    {{0xb1, 0x05, 0x25}, "Cardinal Red", "244"},   // 42
    {{0xca, 0xe0, 0xc0}, "Opal Green", "245"},     // 43
    {{0x89, 0x98, 0x56}, "Moss Green", "246"},     // 44
    {{0x5c, 0x94, 0x1a}, "Meadow Green", "247"},   // 45
    {{0x00, 0x31, 0x14}, "Dark Green", "248"},     // 46
    {{0x5d, 0xae, 0x94}, "Aquamarine", "249"},     // 47
    {{0x4c, 0xbf, 0x8f}, "Emerald Green", "250"},  // 48
    {{0x00, 0x77, 0x72}, "Peacock Green", "251"},  // 49
    {{0x59, 0x5b, 0x61}, "Dark Gray", "252"},      // 50
    {{0xff, 0xff, 0xf2}, "Ivory White", "253"},    // 51
    {{0xb1, 0x58, 0x18}, "Hazel", "254"},          // 52
    {{0xcb, 0x8a, 0x07}, "Toast", "255"},          // 53
    {{0x98, 0x6c, 0x80}, "Salmon", "256"},         // 54
    {{0x98, 0x69, 0x2d}, "Cocoa Brown", "257"},    // 55
    {{0x4d, 0x34, 0x19}, "Sienna", "258"},         // 56
    {{0x4c, 0x33, 0x0b}, "Sepia", "259"},          // 57
    {{0x33, 0x20, 0x0a}, "Dark Sepia", "260"},     // 58
    {{0x52, 0x3a, 0x97}, "Violet Blue", "261"},    // 59
    {{0x0d, 0x21, 0x7e}, "Blue Ink", "262"},       // 60
    {{0x1e, 0x77, 0xac}, "Sola Blue", "263"},      // 61
    {{0xb2, 0xdd, 0x53}, "Green Dust", "264"},     // 62
    {{0xf3, 0x36, 0x89}, "Crimson", "265"},        // 63
    {{0xde, 0x64, 0x9e}, "Floral Pink", "266"},    // 64
    {{0x98, 0x41, 0x61}, "Wine", "267"},           // 65
    {{0x4c, 0x56, 0x12}, "Olive Drab", "268"},     // 66
    {{0x4c, 0x88, 0x1f}, "Meadow", "269"},         // 67
    {{0xe4, 0xde, 0x79}, "Mustard", "270"},        // 68
    {{0xcb, 0x8a, 0x1a}, "Yellow Ocher", "271"},   // 69
    {{0xcb, 0xa2, 0x1c}, "Old Gold", "272"},       // 70
    {{0xff, 0x98, 0x05}, "Honey Dew", "273"},      // 71
    {{0xfc, 0xb2, 0x57}, "Tangerine", "274"},      // 72
    {{0xff, 0xe5, 0x05}, "Canary Yellow", "275"},  // 73
    {{0xf0, 0x33, 0x1f}, "Vermilion", "202"},      // 74
    {{0x1a, 0x84, 0x2d}, "Bright Green", "206"},   // 75
    {{0x38, 0x6c, 0xae}, "Ocean Blue", "222"},     // 76
    {{0xe3, 0xc4, 0xb4}, "Beige Gray", "223"},     // 77
    {{0xe3, 0xac, 0x81}, "Bamboo", "224"},         // 78
}};

namespace {

using detail::num;
using detail::round_away;
// Largest move per axis in one record. A signed byte could also hold -128, but that is the byte
// 0x80, which read_jef takes as a control record when it comes first.
constexpr int kJefLimit = 127;
constexpr std::size_t kJefHeader = 116;

// Keeps the low byte of each delta in two's complement, so -1 becomes 0xFF. The caller must have
// checked the range, as higher bits are dropped silently.
void put_move(Bytes& out, int dx, int dy) {
  out.push_back(static_cast<std::uint8_t>(dx & 0xFF));
  out.push_back(static_cast<std::uint8_t>(dy & 0xFF));
}

void put_jump(Bytes& out, int dx, int dy) {
  out.push_back(0x80);
  out.push_back(0x02);
  put_move(out, dx, dy);
}

// Writes the margins left around a design of half size hw by hh in a hoop of half size lx by ly.
// One negative margin turns all four values into -1: 300 by 600 against 550 by 550 gives 250 and
// -50, so the group is written as -1 throughout.
void put_hoop_group(Bytes& out, long long hw, long long hh, long long lx, long long ly) {
  const long long a = lx - hw;
  const long long b = ly - hh;
  const bool fits = std::min(a, b) >= 0;
  for (long long v : {a, b, a, b}) detail::put_le32(out, static_cast<std::uint32_t>(fits ? v : -1));
}

}  // namespace

// Weighted RGB distance in which the mean red level shifts weight between red and blue. With no
// red in either colour, blue counts about 3 and red 2; with full red in both, the two swap. Green
// stays at 4.
double redmean_distance(Rgb a, Rgb b) {
  const double rbar = (a.r + b.r) / 2.0;
  const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return std::sqrt((2 + rbar / 256) * dr * dr + 4 * dg * dg + (2 + (255 - rbar) / 256) * db * db);
}

namespace {

// Returns a code from 1 to 78, or the best one other than excluded. A best of 0 means no candidate
// yet, so the first is taken whatever its distance. The strict comparison lets the lower code win
// a tie.
int nearest_code_except(Rgb color, int excluded) {
  int best = 0;
  double best_d = 0;
  for (int i = 0; i < 78; ++i) {
    if (i + 1 == excluded) continue;
    const double d = redmean_distance(color, kJefPalette[i].color);
    if (best == 0 || d < best_d) {
      best = i + 1;
      best_d = d;
    }
  }
  return best;
}

}  // namespace

// Codes start at 1, so excluding 0 leaves the whole palette open.
int nearest_jef_code(Rgb color) { return nearest_code_except(color, 0); }

// The first test that holds wins, so their order is part of the result: 1200 by 1050 gives 3, 1200
// by 1500 gives 2 and 1500 by 1500 gives 4. A side of 2000 or more gives 0.
int jef_hoop_code(long long w, long long h) {
  if (h < 500 && w <= 499) return 1;
  if (w <= 1259 && h < 1100) return 3;
  if (w <= 1399 && h < 2000) return 2;
  if (w < 2000 && h < 2000) return 4;
  return 0;
}

Bytes write_jef(const EnginePattern& pattern) {
  check_pattern_coordinates(pattern, "jef", kMaxRecordCoordinate);
  // One pass over the lowered stream writes the records and gathers the header's counts.
  // Trims are carried by the jumps in JEF (a trim record writes nothing), so the stream needs no
  // trims inserted before long jump runs. Colour blocks: the machine stops at every 0x80 0x01
  // record, so both colour changes and stops open a block; a stop keeps the block's thread.
  const Rgb placeholder{0xff, 0, 0};
  auto thread_color = [&](std::size_t k) {
    return k < pattern.threads.size() ? pattern.threads[k].color : placeholder;
  };
  // The first block is open before any record arrives, so there is at least one colour even for a
  // pattern without threads.
  std::vector<Rgb> block_colors{thread_color(0)};
  long long stitches = 0, others = 0;
  Bytes records;
  records.reserve(2 * pattern.stitches.size() + 64);
  // Position reached by the whole-number moves written so far, not the exact pattern position.
  // Measuring each delta from here keeps rounding errors from adding up: points at 0.4, 0.8 and
  // 1.2 would give moves of 0, 1 and 0.
  double rx = 0, ry = 0;
  bool ended = false;
  auto write = [&](const PatternStitch& r) {
    if (ended) return;
    const CommandKind k = r.command.kind;
    if (k == CommandKind::Stitch) {
      ++stitches;
    } else if (k == CommandKind::Jump) {
      ++others;
    } else if (k == CommandKind::Stop) {
      ++others;
      block_colors.push_back(block_colors.back());
    } else if (k == CommandKind::ColorChange) {
      ++others;
      block_colors.push_back(thread_color(r.command.thread_index()));
    }
    const long long ldx = round_away(r.x - rx);
    const long long ldy = round_away(r.y - ry);
    if (std::llabs(ldx) > kJefLimit || std::llabs(ldy) > kJefLimit) {
      throw detail::delta_error("jef", ldx, ldy, kJefLimit);
    }
    const int dx = static_cast<int>(ldx), dy = static_cast<int>(ldy);
    if (k == CommandKind::End) {
      if (dx != 0 || dy != 0) put_jump(records, dx, dy);
      records.push_back(0x80);
      records.push_back(0x10);
      ended = true;
      return;
    }
    if (k == CommandKind::Stitch) {
      put_move(records, dx, dy);
    } else if (k == CommandKind::Jump) {
      put_jump(records, dx, dy);
    } else {
      // The kinds that land here keep only their distance, as a jump. For a stop or colour change
      // the jump must come first, since that record's own move bytes are zero.
      if (dx != 0 || dy != 0) put_jump(records, dx, dy);
      if (k == CommandKind::Stop || k == CommandKind::ColorChange) {
        // The length is given because the text holds zero bytes; a view made from the bare literal
        // would end after 0x01.
        detail::put_text(records, std::string_view("\x80\x01\x00\x00", 4));
      }
    }
    rx += dx;
    ry += dy;
  };
  // Fills records, block_colors and the counters; none is complete before this returns. The sink
  // is taken by non-const reference, so the callback has to be a named object.
  detail::lower_stream(pattern, kJefProfile, write);

  std::vector<int> codes;
  codes.reserve(block_colors.size());
  for (std::size_t i = 0; i < block_colors.size(); ++i) {
    int code = nearest_jef_code(block_colors[i]);
    // Neighbouring blocks of different colours must not share a code, or the change would be lost
    // in the table. ff0000 followed by fe0000 matches code 10 twice, so the second is searched
    // again without 10.
    if (i > 0 && code == codes.back() && !(block_colors[i] == block_colors[i - 1])) {
      code = nearest_code_except(block_colors[i], code);
    }
    codes.push_back(code);
  }
  const std::size_t n = codes.size();
  // Keeps the stitch offset, 116 + 8 * n, within a positive signed 32-bit value.
  if (n > (0x7FFFFFFFu - kJefHeader) / 8) {
    throw EngineError::unsupported_feature("too many colours for a JEF file: " + num(n));
  }

  // The design's own size, not the travel from the origin to it: a design placed away from the
  // origin would otherwise claim a larger hoop than it needs.
  const Bounds b = pattern_bounds(pattern);
  const long long w = round_away(b.max_x - b.min_x);
  const long long h = round_away(b.max_y - b.min_y);
  // Rounded up so that two halves still cover the design: a width of 5 gives 3.
  const long long hw = (std::max(w, 0LL) + 1) / 2;
  const long long hh = (std::max(h, 0LL) + 1) / 2;

  Bytes out;
  out.reserve(kJefHeader + 8 * n + records.size());
  // Two tables of n four-byte values lie between header and records, the colour codes and a row of
  // 13s, so one colour puts the records at 124.
  detail::put_le32(out, static_cast<std::uint32_t>(kJefHeader + 8 * n));
  detail::put_le32(out, 20);
  detail::put_text(out, "00000000000000");
  detail::put_le16(out, 0);
  detail::put_le32(out, static_cast<std::uint32_t>(n));
  // A stitch counts once, a jump, stop or colour change twice, and the end record once: ten
  // stitches and three jumps give 1 + 10 + 6 = 17.
  detail::put_le32(out, static_cast<std::uint32_t>(1 + stitches + 2 * others));
  detail::put_le32(out, static_cast<std::uint32_t>(jef_hoop_code(w, h)));
  for (long long v : {hw, hh, hw, hh}) detail::put_le32(out, static_cast<std::uint32_t>(v));
  // For a 1000 by 1000 design the halves are 500, so this group holds 50s, the next one -1s, and
  // the last two 200 and 500.
  put_hoop_group(out, hw, hh, 550, 550);
  put_hoop_group(out, hw, hh, 250, 250);
  put_hoop_group(out, hw, hh, 700, 1000);
  put_hoop_group(out, hw, hh, 700, 1000);
  for (int code : codes) detail::put_le32(out, static_cast<std::uint32_t>(code));
  for (std::size_t i = 0; i < n; ++i) detail::put_le32(out, 13);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

EnginePattern read_jef(ByteView bytes) {
  const std::size_t size = bytes.size();
  // Makes the fixed-offset reads below valid and keeps size - kJefHeader from wrapping.
  if (size < kJefHeader) throw EngineError::parse("jef", size, "shorter than minimum JEF header");
  const std::uint32_t stitch_offset = detail::le32(bytes, 0);
  if (stitch_offset > size) {
    throw EngineError::parse(
        "jef", 0,
        fill_template("stitch offset {} exceeds file size {}",
                      {num(stitch_offset), num(static_cast<long long>(size))}));
  }
  const std::uint32_t n = detail::le32(bytes, 24);
  // Widened before multiplying: a count of 0x40000000 times 4 would be 0 in 32 bits and pass. The
  // limit also bounds the reserve below.
  if (static_cast<std::uint64_t>(n) * 4 > size - kJefHeader) {
    throw EngineError::parse("jef", 24,
                             fill_template("color count {} exceeds file size {}",
                                           {num(n), num(static_cast<long long>(size))}));
  }
  EnginePattern p;
  p.threads.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t code = detail::le32(bytes, kJefHeader + 4 * i);
    // Codes outside the palette wrap round instead of failing: 79 becomes 1 and 80 becomes 2.
    if (code < 1 || code > 78) code = ((code - 1u) % 78u) + 1u;
    const JefPaletteEntry& e = kJefPalette[code - 1];
    PatternThread t(e.color);
    t.description = std::string(e.name);
    t.catalog_number = std::string(e.catalog_number);
    t.brand = "Jef";
    t.chart = "Jef";
    p.threads.push_back(std::move(t));
  }

  p.stitches.reserve((size - stitch_offset) / 2 + 1);
  double x = 0, y = 0;
  // Thread 0 is in use from the start, so the first 0x80 0x01 record selects thread 1. write_jef
  // uses that record for stops as well, so a stop comes back as a colour change.
  unsigned next_thread = 1;
  std::size_t at = stitch_offset;
  // Data that runs out between two records without an end record is accepted; the end command is
  // added after the loop either way.
  while (at < size) {
    if (bytes[at] == 0x80) {
      if (size - at < 2) throw EngineError::parse("jef", at, "truncated control record");
      const std::uint8_t c = bytes[at + 1];
      // The end record is the two bytes 0x80 0x10; it needs no move bytes.
      if (c == 0x10) break;
      if (size - at < 4) throw EngineError::parse("jef", at, "truncated control record");
      x += detail::s8(bytes[at + 2]);
      y += detail::s8(bytes[at + 3]);
      if (c == 0x01) {
        p.add(x, y, StitchCommand::color_change(static_cast<std::uint16_t>(next_thread)));
        // Stays at 65535 instead of wrapping to 0 in the 16-bit index.
        next_thread = std::min(next_thread + 1, 65535u);
      } else if (c == 0x02) {
        p.add(x, y, StitchCommand::jump());
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02x", c);
        throw EngineError::parse("jef", at, std::string("unknown control byte 0x") + buf);
      }
      at += 4;
    } else {
      if (size - at < 2) throw EngineError::parse("jef", at, "truncated stitch record");
      x += detail::s8(bytes[at]);
      y += detail::s8(bytes[at + 1]);
      p.add(x, y, StitchCommand::stitch());
      at += 2;
    }
  }
  p.add(x, y, StitchCommand::end());
  // The loop adds only stitches, jumps and colour changes, so trims in the result can come from
  // this step alone.
  return insert_trims_before_jumps(std::move(p), false, 0, true, 30);
}

}  // namespace fennorbeck::stitch
