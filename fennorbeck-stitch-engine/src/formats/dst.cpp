/*
 * Writes patterns as DST bytes and reads DST and TAP bytes back. Both directions work on
 * three-byte records, in which each axis moves by balanced-ternary digits scattered over the bits;
 * one set of tables, built on first use, serves encoding and decoding. The writer checks
 * coordinates, lets the lowering step feed it one record at a time, and fills in the reserved
 * 512-byte header last, because its figures are known only then. The two readers share one record
 * loop and differ in where it starts and in the label that DST carries.
 */
#include "fennorbeck/stitch/formats/dst.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bytes.hpp"
#include "lowering.hpp"

namespace fennorbeck::stitch {

namespace {

using detail::num;
using detail::round_away;

constexpr int kDstLimit = 121;

// Balanced-ternary digits of v (|v| <= 121) with weights 1, 3, 9, 27, 81: digit[i] in -1..1.
std::array<int, 5> ternary(int v) {
  std::array<int, 5> d{};
  for (int i = 0; i < 5; ++i) {
    // The % operator keeps the sign of v, so 3 is added to bring the remainder into 0..2. A
    // remainder of 2 then becomes -1 with a carry into the next digit: 5 gives -1, -1, 1, which is
    // -1 - 3 + 9.
    int r = ((v % 3) + 3) % 3;
    if (r == 2) r = -1;
    d[i] = r;
    v = (v - r) / 3;
  }
  return d;
}

// Bit positions per digit weight index: {byte, plus bit, minus bit}.
struct DigitBits {
  int byte;
  int plus;
  int minus;
};
// The two tables share no bit, so x and y patterns can be combined with OR. In byte 2 they use
// bits 2 to 5 only, which leaves bits 0, 1, 6 and 7 for the record flags.
constexpr DigitBits kXBits[5] = {{0, 0, 1}, {1, 0, 1}, {0, 2, 3}, {1, 2, 3}, {2, 2, 3}};
constexpr DigitBits kYBits[5] = {{0, 7, 6}, {1, 7, 6}, {0, 5, 4}, {1, 5, 4}, {2, 5, 4}};

std::array<std::uint8_t, 3> encode_move_slow(int dx, int dy) {
  std::array<std::uint8_t, 3> b{0, 0, 0};
  auto dxd = ternary(dx);
  auto dyd = ternary(dy);
  for (int i = 0; i < 5; ++i) {
    if (dxd[i] == 1) b[kXBits[i].byte] |= 1 << kXBits[i].plus;
    if (dxd[i] == -1) b[kXBits[i].byte] |= 1 << kXBits[i].minus;
    if (dyd[i] == 1) b[kYBits[i].byte] |= 1 << kYBits[i].plus;
    if (dyd[i] == -1) b[kYBits[i].byte] |= 1 << kYBits[i].minus;
  }
  return b;
}

// Per-axis bit patterns for every value in -121..121, and per-byte move contributions, so the
// record loops are table look-ups.
struct DstTables {
  // Indexed by move plus 121, so -121 is entry 0, no move is entry 121 and 121 is entry 242.
  std::array<std::array<std::uint8_t, 3>, 243> x{};
  std::array<std::array<std::uint8_t, 3>, 243> y{};
  // For each of the three byte positions, the {dx, dy} that a byte value adds. One byte
  // contributes at most 81 per axis (10 and 30 for the first two), so eight signed bits are
  // enough.
  std::array<std::array<std::int8_t, 2>, 256> from_byte[3]{};

  DstTables() {
    for (int v = -kDstLimit; v <= kDstLimit; ++v) {
      x[v + kDstLimit] = encode_move_slow(v, 0);
      y[v + kDstLimit] = encode_move_slow(0, v);
    }
    // These weights must stay in the order of the digits from ternary(), as index i picks both the
    // weight and its bit positions.
    static constexpr int kW[5] = {1, 3, 9, 27, 81};
    for (int byte = 0; byte < 3; ++byte) {
      for (int value = 0; value < 256; ++value) {
        int dx = 0, dy = 0;
        for (int i = 0; i < 5; ++i) {
          if (kXBits[i].byte == byte) {
            if (value & (1 << kXBits[i].plus)) dx += kW[i];
            if (value & (1 << kXBits[i].minus)) dx -= kW[i];
          }
          if (kYBits[i].byte == byte) {
            if (value & (1 << kYBits[i].plus)) dy += kW[i];
            if (value & (1 << kYBits[i].minus)) dy -= kW[i];
          }
        }
        from_byte[byte][value] = {static_cast<std::int8_t>(dx), static_cast<std::int8_t>(dy)};
      }
    }
  }
};

const DstTables& tables() {
  // Built once, on the first call; the language makes that initialisation safe when several
  // threads arrive together.
  static const DstTables t;
  return t;
}

// Both moves must lie in -121..121, since they index the tables unchecked. write_dst tests each
// distance before it gets here.
std::array<std::uint8_t, 3> encode_move(int dx, int dy) {
  const auto& t = tables();
  const auto& a = t.x[dx + kDstLimit];
  const auto& b = t.y[dy + kDstLimit];
  return {static_cast<std::uint8_t>(a[0] | b[0]), static_cast<std::uint8_t>(a[1] | b[1]),
          static_cast<std::uint8_t>(a[2] | b[2])};
}

// Flag bits in the third byte need no masking: no digit uses them, so their table contribution is
// zero.
void decode_move(const std::uint8_t* b, int& dx, int& dy) {
  const auto& t = tables();
  const auto& m0 = t.from_byte[0][b[0]];
  const auto& m1 = t.from_byte[1][b[1]];
  const auto& m2 = t.from_byte[2][b[2]];
  dx = m0[0] + m1[0] + m2[0];
  dy = m0[1] + m1[1] + m2[1];
}

std::string dst_label(const EnginePattern& p) {
  auto it = p.metadata.find("name");
  std::string src = it != p.metadata.end() ? it->second : "Untitled";
  std::string label;
  for (char c : src) {
    auto u = static_cast<unsigned char>(c);
    // Dropping each byte above 127 removes a multi-byte UTF-8 character whole, and a line break
    // inside the name would end the label field early.
    if (u > 127 || u == 0x0A || u == 0x0D) continue;
    if (label.size() < 16) label += c;
  }
  // Short names are padded so that the label always takes 16 characters and the fields behind it
  // keep their places.
  label.resize(16, ' ');
  return label;
}

// The width is a minimum for the printed number, not a limit: a longer value widens the field, so
// the caller has to bound it.
std::string field(const char* name, long long v, int width) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%*lld\r", name, width, v);
  return buf;
}

// The sign has a column of its own in front of the padded magnitude, so -42 becomes a minus sign,
// three spaces and 42.
std::string signed_field(const char* name, long long v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%c%5lld\r", name, v < 0 ? '-' : '+', v < 0 ? -v : v);
  return buf;
}

void put_record(Bytes& out, int dx, int dy, std::uint8_t flags, bool keep_y81 = true) {
  auto b = encode_move(dx, dy);
  // The mask keeps the two x±81 bits and clears the y±81 bits, which sit in bits 4 and 5, where
  // the END flags differ from those of a colour change.
  if (!keep_y81) b[2] &= 0x0C;
  b[2] |= flags;
  out.insert(out.end(), b.begin(), b.end());
}

// The start must not exceed the size of the data, because the record count below is an unsigned
// subtraction. read_dst ensures this by checking for 512 bytes first; read_tap passes 0.
EnginePattern read_records(ByteView bytes, std::size_t start) {
  EnginePattern p;
  // Room for the records, the END and the trims inserted in place afterwards (at most one per
  // three jumps); pages never written are never touched.
  const std::size_t records = (bytes.size() - start) / 3;
  p.stitches.reserve(records + records / 3 + 2);
  double x = 0, y = 0;
  unsigned next_thread = 1;
  std::size_t at = start;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint8_t* r = bytes.data() + at;
    // The tests run from the most specific flags to the least: 0xF3 contains all bits of 0xC3,
    // which contains all of 0x83. In another order an END would be taken for a colour change or a
    // jump.
    if ((r[2] & 0xF3) == 0xF3) {
      p.add(x, y, StitchCommand::end());
      break;
    }
    int dx, dy;
    decode_move(r, dx, dy);
    x += dx;
    y += dy;
    if ((r[2] & 0xC3) == 0xC3) {
      p.add(x, y, StitchCommand::color_change(static_cast<std::uint16_t>(next_thread)));
      // Thread numbers are stored in 16 bits, so the counter stays at 65535 instead of wrapping to
      // 0.
      next_thread = std::min(next_thread + 1, 65535u);
    } else if ((r[2] & 0x83) == 0x83) {
      p.add(x, y, StitchCommand::jump());
    } else {
      p.add(x, y, StitchCommand::stitch());
    }
  }
  // Data that stops without an END record still yields a pattern closed by one, at the last
  // position reached.
  if (p.stitches.empty() || p.stitches.back().command.kind != CommandKind::End) {
    p.add(x, y, StitchCommand::end());
  }
  // Three jumps in a row count as a trim, which is how write_dst encodes one. The jumps themselves
  // stay in the pattern, and the distance rule is switched off.
  return insert_trims_before_jumps(std::move(p), true, 3, false, 0);
}

}  // namespace

Bytes write_dst(const EnginePattern& pattern) {
  check_pattern_coordinates(pattern, "dst", kMaxRecordCoordinate);
  // Records first (one pass that also gathers the header's figures), then the header.
  Bytes out;
  out.reserve(512 + 3 * pattern.stitches.size() + 64);
  // Reserves the header as spaces; the finished fields are copied over its beginning at the end.
  out.resize(512, 0x20);
  long long colour_changes = 0;
  BoundsBuilder bounds;
  double rx = 0, ry = 0;
  std::size_t records = 0;
  PatternStitch last{};
  auto write = [&](const PatternStitch& r) {
    ++records;
    last = r;
    if (r.command.is_move()) {
      bounds.add(r.x, r.y);
    } else if (r.command.kind == CommandKind::ColorChange) {
      ++colour_changes;
    }
    // The distance is taken from the position already written, not from the previous exact point,
    // so a fraction lost in rounding goes into the next difference and errors do not build up.
    const long long ldx = round_away(r.x - rx);
    const long long ldy = round_away(r.y - ry);
    // Tested while still 64 bits wide, so the narrowing to int below cannot lose digits.
    if (std::llabs(ldx) > kDstLimit || std::llabs(ldy) > kDstLimit) {
      throw detail::delta_error("dst", ldx, ldy, kDstLimit);
    }
    int dx = static_cast<int>(ldx), dy = static_cast<int>(ldy);
    switch (r.command.kind) {
      case CommandKind::Stitch:
        put_record(out, dx, dy, 0x03);
        break;
      case CommandKind::Jump:
        put_record(out, dx, dy, 0x83);
        break;
      case CommandKind::Trim:
      case CommandKind::Stop:
      case CommandKind::ColorChange:
      case CommandKind::End:
        // These records carry no move of their own (a colour change would lose its y±81
        // digit): any distance goes first as a jump.
        if (dx != 0 || dy != 0) put_record(out, dx, dy, 0x83);
        if (r.command.kind == CommandKind::Trim) {
          // The three jumps add up to zero (2 - 4 + 2), so the needle position is unchanged and rx
          // and ry need no correction.
          put_record(out, 2, 2, 0x83);
          put_record(out, -4, -4, 0x83);
          put_record(out, 2, 2, 0x83);
        } else if (r.command.kind == CommandKind::End) {
          put_record(out, 0, 0, 0xF3);
        } else {
          put_record(out, 0, 0, 0xC3, false);
        }
        break;
      default:
        // No DST record for this command; only its move is kept.
        if (dx != 0 || dy != 0) put_record(out, dx, dy, 0x83);
        break;
    }
    // Advances by the whole units written rather than to r.x and r.y, which keeps the running
    // position equal to what a reader will add up.
    rx += dx;
    ry += dy;
  };
  // Must run before the header is built: it drives the lambda that gathers the record count,
  // colour changes, bounds and last position.
  detail::lower_stream(pattern, kDstProfile, write);

  // Machines read the header fields at fixed places: a count wider than its field would shift
  // every field after it.
  if (colour_changes > 999) {
    throw EngineError::unsupported_feature(fill_template(
        "DST holds at most 999 colour changes; this design has {}", {num(colour_changes)}));
  }
  if (records > 9999999) {
    throw EngineError::unsupported_feature(
        fill_template("DST holds at most 9999999 records; this design needs {}",
                      {num(static_cast<long long>(records))}));
  }
  // Extents are distances from the origin, so a side that does not reach past it is written as 0:
  // with min_x at 15, -X is 0 and not -15.
  auto extent = [](double v) { return std::max(0LL, static_cast<long long>(std::trunc(v))); };
  long long ax = 0, ay = 0;
  if (records > 0) {
    ax = static_cast<long long>(std::trunc(last.x));
    // North positive, as in the records and the +Y/-Y extents: written as -y, a design ending
    // above its start would report its end point below it.
    ay = static_cast<long long>(std::trunc(last.y));
  }
  std::string header = "LA:" + dst_label(pattern) + "\r";
  header += field("ST:", static_cast<long long>(records), 7);
  header += field("CO:", colour_changes, 3);
  const auto [min_x, min_y, max_x, max_y] = bounds.box;
  header += field("+X:", extent(max_x), 5);
  header += field("-X:", extent(-min_x), 5);
  header += field("+Y:", extent(max_y), 5);
  header += field("-Y:", extent(-min_y), 5);
  header += signed_field("AX:", ax);
  header += signed_field("AY:", ay);
  header += "MX:+    0\rMY:+    0\rPD:******\r";
  // Leaves room for the 0x1A end mark within the 512 bytes. With the fields at their normal widths
  // the text takes 124 bytes, and spaces fill the rest.
  if (header.size() > 511) header.resize(511);
  header += '\x1a';
  std::copy(header.begin(), header.end(), out.begin());
  return out;
}

EnginePattern read_dst(ByteView bytes) {
  if (bytes.size() < 512) {
    throw EngineError::parse("dst", bytes.size(), "file shorter than 512-byte header");
  }
  std::string header(reinterpret_cast<const char*>(bytes.data()), 512);
  std::string label;
  std::size_t pos = 0;
  while (pos < header.size()) {
    // Either character ends a line. A CR LF pair merely gives an empty line in between, which
    // matches nothing.
    std::size_t end = header.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = header.size();
    std::string_view line(header.data() + pos, end - pos);
    if (line.substr(0, 3) == "LA:") {
      label = std::string(line.substr(3));
      while (!label.empty() && (label.back() == ' ' || label.back() == 0x1A)) label.pop_back();
      break;
    }
    pos = end + 1;
  }
  EnginePattern p = read_records(bytes, 512);
  if (!label.empty()) {
    // Only a label that is not valid UTF-8 is altered: each byte from 0x80 up becomes a question
    // mark, so the stored name is plain ASCII.
    if (!detail::valid_utf8(label)) {
      std::string clean;
      for (char c : label) clean += static_cast<unsigned char>(c) < 0x80 ? c : '?';
      label = clean;
    }
    p.metadata["name"] = label;
  }
  return p;
}

// Here the records begin at the first byte, so there is no label to read and no minimum size.
EnginePattern read_tap(ByteView bytes) { return read_records(bytes, 0); }

}  // namespace fennorbeck::stitch
