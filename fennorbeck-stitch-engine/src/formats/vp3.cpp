/*
 * Writes an embroidery pattern as a VP3 file and reads such a file back. Writing runs the lowered
 * stitch stream once, gathering extents, a record count and the colour blocks over one shared
 * record buffer; after that the header is laid down, the blocks are appended and the size fields
 * are filled in. Reading walks the same nesting of file, design, colour block and records through
 * a bounds-checked cursor and adds absolute stitches to a pattern. The two directions have to
 * agree field by field, because the reader finds values by their position alone.
 */
#include "fennorbeck/stitch/formats/vp3.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bytes.hpp"
#include "lowering.hpp"

namespace fennorbeck::stitch {

namespace {

using detail::num;
using detail::put_be16;
using detail::put_be32;
using detail::round_even;

constexpr std::string_view kProducer = "Produced by     Software Ltd";
// Each nested block opens with one of these tags, followed by a four-byte size. Reader::tag throws
// when the expected one is not at the cursor, so a misplaced field shows up at the next tag.
constexpr std::uint8_t kFileTag[3] = {0x00, 0x02, 0x00};
constexpr std::uint8_t kDesignTag[3] = {0x00, 0x03, 0x00};
constexpr std::uint8_t kColorTag[3] = {0x00, 0x05, 0x00};
constexpr std::uint8_t kStitchTag[3] = {0x00, 0x01, 0x00};

// The cast keeps the low 32 bits, so a negative value goes out in two's complement: -100 becomes
// FF FF FF 9C, which Reader::i32 turns back into -100.
void put_i32(Bytes& out, long long v) { put_be32(out, static_cast<std::uint32_t>(v)); }

// Overwrites four bytes that must already be in the buffer. It serves the size fields, which are
// written as zero first and filled in once their contents are complete.
void set_be32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}

// u16 byte length, then UTF-16 big-endian. The texts written here are ASCII.
void put_header_text(Bytes& out, std::string_view ascii) {
  // The length counts bytes, not characters, so a ten-character text stores 20. Reader::skip_text
  // moves on by exactly this number.
  put_be16(out, static_cast<unsigned>(2 * ascii.size()));
  for (char c : ascii) put_be16(out, static_cast<unsigned char>(c));
}

// u16 byte length, then UTF-8; a text beyond 65535 bytes is cut at a character boundary.
void put_thread_text(Bytes& out, std::string_view text) {
  std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
  // text[n] is the first byte left out; while it is a continuation byte the cut would split a
  // character. With a two-byte character at 65534 and 65535, n goes from 65535 to 65534 and the
  // whole character is dropped.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  put_be16(out, static_cast<unsigned>(n));
  detail::put_text(out, text.substr(0, n));
}

// A stretch of records sewn with one thread. The positions are absolute, whole pattern units with
// y north; put_vp3_block makes them relative when it writes them.
struct ColorBlock {
  PatternThread thread;
  long long sx = 0, sy = 0;
  long long ex = 0, ey = 0;  // the block's last stitch, (sx, sy) without one
  // The block's stitch records are data[first, last) of the writer's record buffer.
  std::size_t first = 0, last = 0;
};

std::string hex_list(const std::uint8_t* b) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "[%02X, %02X, %02X]", b[0], b[1], b[2]);
  return buf;
}

// Bounds-checked big-endian reading with the reader's error texts.
class Reader {
 public:
  explicit Reader(ByteView b) : b_(b) {}

  std::size_t pos() const { return pos_; }
  // Clamping keeps pos_ at or below the size. The checks below subtract pos_ from the size without
  // a sign and would wrap if this did not hold.
  void seek(std::size_t p) { pos_ = std::min(p, b_.size()); }
  std::size_t size() const { return b_.size(); }
  std::uint8_t at(std::size_t i) const { return b_[i]; }

  // Builds the error without throwing it, so call sites write "throw r.fail(...)" and the compiler
  // sees that control ends there.
  EngineError fail(std::size_t at, std::string msg) const {
    return EngineError::parse("vp3", at, std::move(msg));
  }
  void need(std::size_t n, std::string_view name) const {
    // Compares with what is left instead of adding n to pos_, so a large n cannot overflow the
    // test.
    if (n > b_.size() - pos_) throw fail(pos_, "truncated " + std::string(name));
  }
  void skip(std::size_t n, std::string_view name) {
    need(n, name);
    pos_ += n;
  }
  unsigned u8(std::string_view name) {
    need(1, name);
    return b_[pos_++];
  }
  unsigned u16(std::string_view name) {
    need(2, name);
    unsigned v = (b_[pos_] << 8) | b_[pos_ + 1];
    pos_ += 2;
    return v;
  }
  std::uint32_t u32(std::string_view name) {
    need(4, name);
    std::uint32_t v = detail::be32(b_, pos_);
    pos_ += 4;
    return v;
  }
  // Going through int32_t restores the sign before widening: FF FF FF 9C gives -100, not
  // 4294967196.
  long long i32(std::string_view name) { return static_cast<std::int32_t>(u32(name)); }
  void tag(const std::uint8_t* expected, std::string_view name) {
    if (b_.size() - pos_ < 3) throw fail(pos_, "expected " + std::string(name) + " tag, EOF");
    if (!std::equal(expected, expected + 3, b_.begin() + pos_)) {
      throw fail(pos_, "expected " + std::string(name) + " tag " + hex_list(expected) + ", got " +
                           hex_list(b_.data() + pos_));
    }
    pos_ += 3;
  }
  void skip_text(std::string_view name) { skip(u16(name), name); }
  std::optional<std::string> thread_text(std::string_view name) {
    const unsigned n = u16(name);
    need(n, name);
    std::string s(reinterpret_cast<const char*>(b_.data()) + pos_, n);
    pos_ += n;
    // The bytes are consumed before this test, so an empty or badly encoded text is merely absent
    // and the cursor still stands at the next field.
    if (s.empty() || !detail::valid_utf8(s)) return std::nullopt;
    return s;
  }

 private:
  ByteView b_;
  std::size_t pos_ = 0;
};

// One pass over the lowered stream, as it is made: extents over the moves (whole numbers on the
// integer grid), the record count, the colour blocks and their stitch records (y stored
// downwards). Commands before anything is sewn do not open blocks.
struct Vp3Body {
  Bounds box;
  // Counts the records ahead of the end, including colour changes and stops that open no block.
  std::size_t count = 0;
  std::vector<ColorBlock> blocks;
  Bytes data;
};

// Records are encoded inside the sink as lower_stream hands them over. px and py hold the last
// stitch or the start of the block, and each stitch is stored as the step from there.
Vp3Body vp3_body(const EnginePattern& pattern) {
  Vp3Body body;
  BoundsBuilder bounds;
  const PatternThread placeholder(Rgb{0xff, 0, 0});
  std::size_t next_thread = 1;
  std::vector<ColorBlock>& blocks = body.blocks;
  // There is a block from the start, so blocks.back() is valid throughout the sink and an empty
  // pattern still yields one block. It starts at the origin, like px and py.
  blocks.push_back({pattern.threads.empty() ? placeholder : pattern.threads[0], 0, 0, 0, 0, 0, 0});
  bool started = false, ended = false;
  Bytes& data = body.data;
  data.reserve(2 * pattern.stitches.size() + 16);
  long long px = 0, py = 0;
  auto sink = [&](const PatternStitch& r) {
    const CommandKind k = r.command.kind;
    // Whatever follows the first end record is neither counted nor written.
    if (ended) return;
    if (k == CommandKind::End) {
      ended = true;
      return;
    }
    ++body.count;
    if (k == CommandKind::Stitch || k == CommandKind::Jump || k == CommandKind::Trim) {
      bounds.add(r.x, r.y);
      // A jump or trim is enough to count as started, so a colour change after it does open a
      // block.
      started = true;
      if (k == CommandKind::Trim) {
        data.insert(data.end(), {0x80, 0x03});
      } else if (k == CommandKind::Stitch) {
        const auto x = static_cast<long long>(round_even(r.x));
        const auto y = static_cast<long long>(round_even(r.y));
        // Jumps leave px and py alone, so their travel is folded into the next stitch. After a
        // stitch at x = 10, a jump to 300 and a stitch at 310, dx is 300. dy is negated because
        // the records run south.
        const long long dx = x - px, dy = -(y - py);
        // -128 is left out on purpose: as a byte it is 0x80, which the reader takes for the start
        // of a control pair when it stands first.
        if (dx >= -127 && dx <= 127 && dy >= -127 && dy <= 127) {
          data.insert(data.end(), {static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy)});
        } else {
          // The long form is a control pair, two big-endian 16-bit steps and a closing pair, eight
          // bytes in all. dx = 300 and dy = 0 give 80 01 01 2C 00 00 80 02.
          data.insert(
              data.end(),
              {0x80, 0x01, static_cast<std::uint8_t>(dx >> 8), static_cast<std::uint8_t>(dx),
               static_cast<std::uint8_t>(dy >> 8), static_cast<std::uint8_t>(dy), 0x80, 0x02});
        }
        px = x;
        py = y;
        blocks.back().ex = x;
        blocks.back().ey = y;
      }
    } else if (k == CommandKind::Stop || k == CommandKind::ColorChange) {
      // Returning here also leaves next_thread untouched, so the first block keeps the first
      // thread.
      if (!started) return;
      blocks.back().last = data.size();
      // A stop repeats the current thread in a new block. A colour change takes the next thread in
      // list order, or the placeholder once the list is used up.
      PatternThread th = blocks.back().thread;
      if (k == CommandKind::ColorChange) {
        th = next_thread < pattern.threads.size() ? pattern.threads[next_thread] : placeholder;
        ++next_thread;
      }
      // The new block counts its steps from its own start, which the reader gets from the block
      // header. px and py must be reset to the same rounded point or the whole block would be
      // displaced.
      px = static_cast<long long>(round_even(r.x));
      py = static_cast<long long>(round_even(r.y));
      blocks.push_back({std::move(th), px, py, px, py, data.size(), data.size()});
    }
  };
  detail::lower_stream(pattern, kVp3Profile, sink);
  data.insert(data.end(), {0x80, 0x03});  // the end of the last block
  blocks.back().last = data.size();
  body.box = bounds.box;
  return body;
}

// One colour block: its thread, its start and end relative to the design's centre (cx, cy) and
// its stitch records.
void put_vp3_block(Bytes& out, const ColorBlock& b, const Bytes& data, long long cx,
                   long long cy) {
  const std::size_t block_at = out.size();
  out.insert(out.end(), kColorTag, kColorTag + 3);
  // Placeholder for the block size, filled in at the end of this function.
  put_be32(out, 0);
  put_i32(out, (b.sx - cx) * 100);
  put_i32(out, (b.sy - cy) * 100);
  out.push_back(1);
  out.push_back(0);
  out.push_back(b.thread.color.r);
  out.push_back(b.thread.color.g);
  out.push_back(b.thread.color.b);
  out.push_back(0);
  put_be16(out, 0);
  out.push_back(5);
  out.push_back(40);
  // A missing catalogue number or brand is written as an empty text, which thread_text reads back
  // as absent. A missing description is replaced by the colour's hex text and so comes back as a
  // real description.
  put_thread_text(out, b.thread.catalog_number.value_or(""));
  put_thread_text(out,
                  b.thread.description ? *b.thread.description : color_to_hex(b.thread.color));
  put_thread_text(out, b.thread.brand.value_or(""));
  // The shift from the block's start to its last stitch; it is zero for a block without stitches.
  put_i32(out, (b.ex - b.sx) * 100);
  put_i32(out, (b.ey - b.sy) * 100);
  out.insert(out.end(), kStitchTag, kStitchTag + 3);
  // The 3 covers the prefix bytes written next. The closing zero byte is outside this size but
  // inside the colour block's size.
  put_be32(out, static_cast<std::uint32_t>(b.last - b.first + 3));
  out.insert(out.end(), {0x0A, 0xF6, 0x00});
  out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(b.first),
             data.begin() + static_cast<std::ptrdiff_t>(b.last));
  out.push_back(0);
  // The size starts counting after the tag and the size field itself, 3 + 4 bytes, which is where
  // read_vp3 sets block_start.
  set_be32(out, block_at + 3, static_cast<std::uint32_t>(out.size() - (block_at + 7)));
}

}  // namespace

Bytes write_vp3(const EnginePattern& pattern) {
  check_pattern_coordinates(pattern, "vp3", kVp3MaxCoordinate);
  const Vp3Body body = vp3_body(pattern);
  const auto [min_x, min_y, max_x, max_y] = body.box;
  const double w = max_x - min_x, h = max_y - min_y;
  const double hw = w / 2, hh = h / 2;
  // Truncated to a whole unit, as the block starts are measured from it. With x from -10 to 25 the
  // middle is 7.5 and cx is 7; the reader adds the same 7 back, so the dropped half does not move
  // any stitch.
  const auto cx = static_cast<long long>(std::trunc(max_x - hw));
  const auto cy = static_cast<long long>(std::trunc(max_y - hh));
  auto t = [](double v) { return static_cast<long long>(std::trunc(v)); };

  Bytes out;
  out.reserve(300 + body.data.size() + 80 * body.blocks.size());
  // The explicit length keeps the final zero byte, which a plain string literal would lose.
  detail::put_text(out, std::string_view("%vsm%\0", 6));
  put_header_text(out, kProducer);
  out.insert(out.end(), kFileTag, kFileTag + 3);
  const std::size_t file_size_at = out.size();
  put_be32(out, 0);
  put_be16(out, 0);
  // Header distances are whole pattern units times 100; the fraction is dropped before scaling, so
  // 12.7 is stored as 1200.
  put_i32(out, t(max_x) * 100);
  put_i32(out, t(max_y) * 100);
  put_i32(out, t(min_x) * 100);
  put_i32(out, t(min_y) * 100);
  put_be32(out, static_cast<std::uint32_t>(body.count));
  out.push_back(0);
  // One byte cannot hold more than 255, so it saturates. The reader ignores it and relies on the
  // 16-bit count in the design block.
  out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(body.blocks.size(), 255)));
  out.push_back(0x0C);
  out.push_back(0);
  out.push_back(1);
  out.insert(out.end(), kDesignTag, kDesignTag + 3);
  // Remembered because the design size depends on every block that follows.
  const std::size_t design_size_at = out.size();
  put_be32(out, 0);
  // Header geometry, the centre, block starts and shifts are north-positive; only the stitch
  // records run south.
  put_i32(out, cx * 100);
  put_i32(out, cy * 100);
  out.insert(out.end(), 3, 0);
  put_i32(out, t(-hw) * 100);
  put_i32(out, t(hw) * 100);
  put_i32(out, t(-hh) * 100);
  put_i32(out, t(hh) * 100);
  put_i32(out, t(w) * 100);
  put_i32(out, t(h) * 100);
  put_be16(out, 0);
  out.push_back(0x64);
  out.push_back(0x64);
  for (std::uint32_t v : {4096u, 0u, 0u, 4096u}) put_be32(out, v);
  detail::put_text(out, std::string_view("xxPP\x01\x00", 6));
  put_header_text(out, kProducer);
  put_be16(out, static_cast<unsigned>(body.blocks.size() & 0xFFFF));
  for (const ColorBlock& b : body.blocks) put_vp3_block(out, b, body.data, cx, cy);
  // Both sizes run to the end of the buffer, so they can be set only after the last block is in
  // place.
  set_be32(out, file_size_at, static_cast<std::uint32_t>(out.size() - (file_size_at + 4)));
  set_be32(out, design_size_at, static_cast<std::uint32_t>(out.size() - (design_size_at + 4)));
  return out;
}

EnginePattern read_vp3(ByteView bytes) {
  Reader r(bytes);
  if (bytes.size() < 6 || !std::equal(bytes.begin(), bytes.begin() + 6, "%vsm%\0")) {
    throw r.fail(0, "missing %vsm% magic");
  }
  // The file header is read just to get past it: apart from the number of designs, none of its
  // values reach the pattern. The order of these calls mirrors write_vp3.
  r.seek(6);
  r.skip_text("producer");
  r.tag(kFileTag, "file");
  r.u32("file block size");
  r.skip_text("file notes");
  r.i32("right");
  r.i32("-top");
  r.i32("left");
  r.i32("-bottom");
  r.u32("stitch count");
  r.u8("filler");
  r.u8("color count");
  r.u8("0x0C marker");
  r.u8("filler 2");
  const unsigned designs = r.u8("designs");

  EnginePattern p;
  auto last = [&]() -> std::pair<double, double> {
    if (p.stitches.empty()) return {0.0, 0.0};
    return {p.stitches.back().x, p.stitches.back().y};
  };
  for (unsigned d = 0; d < designs; ++d) {
    r.tag(kDesignTag, "design");
    // Sizes are held in 64 bits so that adding a file's 32-bit value to an offset cannot wrap.
    const std::uint64_t design_size = r.u32("design block size");
    const std::size_t design_start = r.pos();
    const long long center_x = r.i32("center_x");
    const long long center_y = r.i32("center_y");
    r.skip(3, "design reserved bytes");
    r.skip(16, "design half bounds");
    r.skip(8, "design width/height");
    r.skip_text("design notes");
    r.skip(2, "design 0x64 0x64");
    r.skip(16, "design 4 × u32 matrix");
    r.skip(6, "design xxPP marker");
    r.skip_text("design producer");
    const unsigned colors = r.u16("design color count");
    for (unsigned c = 0; c < colors; ++c) {
      r.tag(kColorTag, "color");
      const std::uint64_t block_size = r.u32("color block size");
      const std::size_t block_start = r.pos();
      const long long start_x = r.i32("color start x");
      const long long start_y = r.i32("color start y");
      const unsigned entries = r.u8("thread colors");
      r.u8("thread transition");
      Rgb color{0, 0, 0};
      // A thread may list several colours; the last one wins, and with no entries the colour stays
      // black.
      for (unsigned e = 0; e < entries; ++e) {
        color.r = static_cast<std::uint8_t>(r.u8("thread r"));
        color.g = static_cast<std::uint8_t>(r.u8("thread g"));
        color.b = static_cast<std::uint8_t>(r.u8("thread b"));
        r.u8("thread parts");
        r.u16("thread color_length");
      }
      r.u8("thread type");
      r.u8("thread weight");
      PatternThread th(color);
      th.catalog_number = r.thread_text("thread catalog");
      th.description = r.thread_text("thread description");
      th.brand = r.thread_text("thread brand");
      p.threads.push_back(std::move(th));
      // The shift is not needed, since each block carries its own absolute start.
      r.skip(8, "color block shift");
      r.tag(kStitchTag, "inner stitch");
      r.u32("stitch block size");
      r.skip(3, "stitch 0x0A 0xF6 0x00 prefix");

      // Start and centre are both in hundredths of a unit. A centre of 700 and a start of -200
      // give x = 5.
      double x = static_cast<double>(center_x + start_x) / 100.0;
      double y = static_cast<double>(center_y + start_y) / 100.0;
      // The block's last byte (its closing 0x00) is never decoded.
      const std::uint64_t block_end = block_start + block_size;
      // A size reaching past the file is cut to the file's length, so the decoding loop stays
      // inside the bytes.
      const std::size_t end =
          static_cast<std::size_t>(std::min<std::uint64_t>(block_end - 1, bytes.size()));
      std::size_t i = r.pos();
      // i < end is tested first because the header may already have passed the block's end, and
      // end - i would then wrap. A single leftover byte is ignored.
      while (i < end && end - i >= 2) {
        const std::uint8_t b0 = bytes[i], b1 = bytes[i + 1];
        // Both bytes are signed steps. y is subtracted because records run south while the
        // pattern's y runs north.
        if (b0 != 0x80) {
          x += detail::s8(b0);
          y -= detail::s8(b1);
          p.add(x, y, StitchCommand::stitch());
          i += 2;
        } else if (b1 == 0x01) {
          // Eight bytes are required because the closing 80 02 pair is consumed together with the
          // long stitch.
          if (end - i < 8) throw r.fail(i + 2, "truncated long stitch");
          x += static_cast<std::int16_t>((bytes[i + 2] << 8) | bytes[i + 3]);
          y -= static_cast<std::int16_t>((bytes[i + 4] << 8) | bytes[i + 5]);
          p.add(x, y, StitchCommand::stitch());
          i += 8;
        } else if (b1 == 0x02) {
          // A closing pair standing alone moves nothing and adds no stitch.
          i += 2;
        } else if (b1 == 0x03) {
          p.add(x, y, StitchCommand::trim());
          i += 2;
        } else {
          char buf[40];
          std::snprintf(buf, sizeof buf, "unknown 0x80 subtype 0x%02x", b1);
          throw r.fail(i + 2, buf);
        }
      }
      // Never backwards: a block whose size ends inside its own header would otherwise make
      // the next block re-read the same bytes, and a file could list 65535 such blocks.
      r.seek(static_cast<std::size_t>(
          std::max<std::uint64_t>(r.pos(), std::min<std::uint64_t>(block_end, bytes.size()))));
      // The change goes between blocks, not after the last one. threads.size() is already the
      // index of the thread the next block will add: after the first block it is 1.
      if (c + 1 < colors) {
        auto [lx, ly] = last();
        p.add(lx, ly,
              StitchCommand::color_change(
                  static_cast<std::uint16_t>(std::min<std::size_t>(p.threads.size(), 0xFFFF))));
      }
    }
    // Skips whatever the design holds beyond its colour blocks, and moves forward only.
    const std::uint64_t design_end = design_start + design_size;
    if (r.pos() < design_end) {
      r.seek(static_cast<std::size_t>(std::min<std::uint64_t>(design_end, bytes.size())));
    }
  }
  auto [lx, ly] = last();
  p.add(lx, ly, StitchCommand::end());
  return p;
}

}  // namespace fennorbeck::stitch
