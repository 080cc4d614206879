/*
 * Reads HUS embroidery data: a header with counts and offsets, a list of palette indices, and
 * three compressed streams holding commands, x moves and y moves. Each stream is unpacked by a
 * decoder that combines Huffman codes with back-references, much like LZ77, and rebuilds its
 * tables at the start of each block. The reader then walks the three outputs in step, adding moves
 * to a running position. Limits on output size and table work bound what a small input can demand.
 */
#include "fennorbeck/stitch/formats/hus.hpp"

#include <algorithm>

#include "bytes.hpp"

namespace fennorbeck::stitch {

// The position in this array is the index stored in the file, so entries must not be reordered.
const std::array<HusPaletteEntry, 29> kHusPalette = {{
    {{0x00, 0x00, 0x00}, "Black", "026"},        {{0x00, 0x00, 0xe7}, "Blue", "005"},
    {{0x00, 0xc6, 0x00}, "Green", "002"},        {{0xff, 0x00, 0x00}, "Red", "014"},
    {{0x84, 0x00, 0x84}, "Purple", "008"},       {{0xff, 0xff, 0x00}, "Yellow", "020"},
    {{0x84, 0x84, 0x84}, "Grey", "024"},         {{0x84, 0x84, 0xe7}, "Light Blue", "006"},
    {{0x00, 0xff, 0x84}, "Light Green", "003"},  {{0xff, 0x7b, 0x31}, "Orange", "017"},
    {{0xff, 0x8c, 0xa5}, "Pink", "011"},         {{0x84, 0x52, 0x00}, "Brown", "028"},
    {{0xff, 0xff, 0xff}, "White", "022"},        {{0x00, 0x00, 0x84}, "Dark Blue", "004"},
    {{0x00, 0x84, 0x00}, "Dark Green", "001"},   {{0x7b, 0x00, 0x00}, "Dark Red", "013"},
    {{0xff, 0x63, 0x84}, "Light Red", "015"},    {{0x52, 0x29, 0x52}, "Dark Purple", "007"},
    {{0xff, 0x00, 0xff}, "Light Purple", "009"}, {{0xff, 0xde, 0x00}, "Dark Yellow", "019"},
    {{0xff, 0xff, 0x9c}, "Light Yellow", "021"}, {{0x52, 0x52, 0x52}, "Dark Grey", "025"},
    {{0xd6, 0xd6, 0xd6}, "Light Grey", "023"},   {{0xff, 0x52, 0x08}, "Dark Orange", "016"},
    {{0xff, 0x9c, 0x5a}, "Light Orange", "018"}, {{0xff, 0x52, 0xb5}, "Dark Pink", "010"},
    {{0xff, 0xc6, 0xde}, "Light Pink", "012"},   {{0x52, 0x31, 0x00}, "Dark Brown", "027"},
    {{0xb5, 0xa5, 0x84}, "Light Brown", "029"},
}};

namespace {

EngineError stream_error(std::string msg) { return EngineError::parse("hus", 0, std::move(msg)); }

// Most significant bit first; bits past the end read as 0.
class BitReader {
 public:
  explicit BitReader(ByteView in) : in_(in) {}

  // Looks at n bits without moving on. The window is three bytes and the start may be up to 7 bits
  // into the first, so n may be at most 17; callers here ask for no more than 16.
  unsigned peek(unsigned n) const {
    if (n == 0) return 0;
    const std::uint64_t byte = pos_ >> 3;
    const unsigned bit = static_cast<unsigned>(pos_ & 7);
    std::uint32_t v = 0;
    for (std::uint64_t k = 0; k < 3; ++k)
      v = (v << 8) | (byte + k < in_.size() ? in_[byte + k] : 0);
    return (v >> (24 - bit - n)) & ((1u << n) - 1);
  }
  unsigned read(unsigned n) {
    const unsigned v = peek(n);
    pos_ += n;
    return v;
  }
  std::uint64_t read_wide(unsigned n) {  // up to 32 bits
    std::uint64_t v = 0;
    while (n > 0) {
      // Takes the value in pieces of at most 16 bits, high part first, because peek cannot deliver
      // more than its window holds.
      const unsigned k = std::min(n, 16u);
      v = (v << k) | read(k);
      n -= k;
    }
    return v;
  }
  void consume(unsigned n) { pos_ += n; }
  std::uint64_t position() const { return pos_; }

 private:
  ByteView in_;
  std::uint64_t pos_ = 0;
};

// Canonical Huffman lookup table, or a constant that consumes no bits.
class Table {
 public:
  void set_constant(unsigned v) {
    constant_ = true;
    value_ = v;
  }
  // `work` counts table entries and lengths handled, against the caller's budget.
  void build(std::vector<std::uint8_t> lengths, std::uint64_t& work) {
    constant_ = false;
    lengths_ = std::move(lengths);
    width_ = 0;
    for (auto l : lengths_) width_ = std::max<unsigned>(width_, l);
    // Also bounds the table at 65536 entries, and decode looks at no more than 16 bits at a time.
    if (width_ > 16) throw stream_error("huffman code length exceeds 16-bit table width");
    entries_.clear();
    // An over-full code would list more than 2^width entries; those are never indexed.
    const std::size_t full = width_ == 0 ? 0 : std::size_t{1} << width_;
    for (unsigned len = 1; len <= width_ && entries_.size() < full; ++len) {
      for (std::size_t sym = 0; sym < lengths_.size() && entries_.size() < full; ++sym) {
        if (lengths_[sym] != len) continue;
        // A code of len bits owns every index that begins with it, hence 2^(width - len) equal
        // entries. Lengths 1, 2, 2 for symbols 0, 1, 2 give a width of 2 and the entries 0, 0, 1,
        // 2.
        const std::size_t n = std::min(std::size_t{1} << (width_ - len), full - entries_.size());
        entries_.insert(entries_.end(), n, static_cast<std::uint16_t>(sym));
      }
    }
    work += lengths_.size() * width_ + entries_.size();
  }
  unsigned decode(BitReader& bits) const {
    if (constant_) return value_;
    const std::size_t index = width_ == 0 ? 0 : bits.peek(16) >> (16 - width_);
    // Reached when the code leaves some bit patterns unassigned, or when all lengths are zero and
    // the table is empty.
    if (index >= entries_.size()) throw stream_error("huffman index out of range");
    const unsigned sym = entries_[index];
    // Only the symbol's own length is consumed, although 16 bits were looked at; the rest belongs
    // to the next token.
    bits.consume(lengths_[sym]);
    return sym;
  }

 private:
  bool constant_ = true;
  unsigned value_ = 0;
  unsigned width_ = 0;
  std::vector<std::uint8_t> lengths_;
  std::vector<std::uint16_t> entries_;
};

// Values 0 to 6 take three bits. From 7 on, each following 1 bit adds one until a 0 ends the
// number: 111 110 is 9. The loop stops at 20, and Table::build refuses lengths above 16.
unsigned read_varnum(BitReader& bits) {
  unsigned m = bits.read(3);
  if (m < 7) return m;
  for (int i = 0; i < 13; ++i) {
    if (bits.read(1) == 0) return m;
    ++m;
  }
  return m;
}

}  // namespace

Bytes hus_decompress_stream(ByteView compressed, std::uint32_t expected) {
  Bytes out;
  if (compressed.empty()) return out;
  const std::uint64_t total_bits = 8ull * compressed.size();
  // A token costs at least one bit and copies at most 258 bytes; blocks with constant tables
  // cost no bits per token but a header each, so allow a fixed allowance on top.
  const std::uint64_t max_out = 2048ull * compressed.size() + (1u << 20);
  // Zero bits past the end, or constant tables, could make headers follow each other cheaply, so
  // the cost of building tables is held in proportion to the input.
  const std::uint64_t max_work = (1ull << 22) + 16ull * total_bits;
  std::uint64_t work = 0;

  BitReader bits(compressed);
  Table code_lengths, symbols, distances;
  // Tokens left in the current block. It is signed, since a block count of 0 still lets one token
  // through and takes it to -1 before the next header is read.
  long long remaining = 0;
  auto read_header = [&] {
    remaining = bits.read(16);
    unsigned n = bits.read(5);
    if (n == 0) {
      code_lengths.set_constant(bits.read(5));
    } else {
      std::vector<std::uint8_t> len(n, 0);
      for (unsigned i = 0; i < n;) {
        // After the first three lengths, a two-bit number says how many further lengths stay zero.
        // The skip can run past n, hence the test on the next line.
        if (i == 3) i += bits.read(2);
        if (i < n) len[i++] = static_cast<std::uint8_t>(read_varnum(bits));
      }
      code_lengths.build(std::move(len), work);
    }
    n = bits.read(9);
    if (n == 0) {
      symbols.set_constant(bits.read(9));
    } else {
      std::vector<std::uint8_t> len(n, 0);
      for (unsigned i = 0; i < n;) {
        const unsigned c = code_lengths.decode(bits);
        ++work;
        // Codes 0 to 2 skip over symbols whose length stays 0: one symbol, 3 to 18, or 20 to 531.
        // Larger codes give a length of c - 2, so code 5 means 3 bits.
        if (c == 0) {
          i += 1;
        } else if (c == 1) {
          i += bits.read(4) + 3;
        } else if (c == 2) {
          i += bits.read(9) + 20;
        } else {
          len[i++] = static_cast<std::uint8_t>(std::min(c - 2, 255u));
        }
      }
      symbols.build(std::move(len), work);
    }
    n = bits.read(5);
    if (n == 0) {
      distances.set_constant(bits.read(5));
    } else {
      std::vector<std::uint8_t> len(n, 0);
      for (unsigned i = 0; i < n; ++i) len[i] = static_cast<std::uint8_t>(read_varnum(bits));
      distances.build(std::move(len), work);
    }
    work += 64;
    if (work > max_work) {
      throw stream_error("huffman tables rebuilt beyond what " + std::to_string(compressed.size()) +
                         " compressed bytes justify");
    }
  };
  auto too_long = [&] {
    return stream_error("stream expands beyond what " + std::to_string(compressed.size()) +
                        " compressed bytes can encode");
  };

  // Stops only once the output is longer than expected, and the last copy may overshoot further,
  // so callers must not take the result's size for the expected count.
  while (out.size() <= expected) {
    if (remaining <= 0) read_header();
    --remaining;
    const unsigned s = symbols.decode(bits);
    if (s < 256) {
      if (out.size() >= max_out) throw too_long();
      out.push_back(static_cast<std::uint8_t>(s));
    } else if (s == 510) {
      break;
    } else {
      // Symbol 256 stands for a copy of 3 bytes, 257 for 4, and so on.
      const std::size_t len = s - 253;
      const unsigned d = distances.decode(bits);
      // Code 0 is distance 1 and code 1 is distance 2. Above that, d - 1 extra bits select within
      // a range: code 3 covers 5 to 8.
      const std::uint64_t dist = d == 0 ? 1 : (1ull << (d - 1)) + bits.read_wide(d - 1) + 1;
      if (dist > out.size()) throw stream_error("back-reference before output start");
      if (out.size() + len > max_out) throw too_long();
      std::size_t from = out.size() - static_cast<std::size_t>(dist);
      // Copied byte by byte because the source may overlap the bytes being added: distance 1
      // repeats the last byte len times.
      for (std::size_t k = 0; k < len; ++k) {
        const std::uint8_t b = out[from + k];
        out.push_back(b);
      }
    }
    // Past the end the reader supplies zero bits without limit, so the decoder has to stop here
    // when no end symbol was met.
    if (bits.position() >= total_bits) break;
  }
  return out;
}

EnginePattern read_hus(ByteView bytes) {
  const std::size_t n = bytes.size();
  auto fail = [](std::size_t at, std::string msg) {
    return EngineError::parse("hus", at, std::move(msg));
  };
  auto u32_at = [&](std::size_t at) {
    if (at + 4 > n) throw fail(at, "truncated u32");
    return detail::le32(bytes, at);
  };
  const std::uint32_t count = u32_at(4);
  const std::uint32_t colors = u32_at(8);
  const std::uint32_t cmd_off = u32_at(20);
  const std::uint32_t x_off = u32_at(24);
  const std::uint32_t y_off = u32_at(28);

  EnginePattern p;
  // The counter is 64 bits wide so that 42 + 2 * i cannot wrap for a huge colour count; such a
  // count fails at the first index beyond the data.
  for (std::uint64_t i = 0; i < colors; ++i) {
    const std::uint64_t at = 42 + 2 * i;
    if (at + 2 > n) throw fail(static_cast<std::size_t>(at), "truncated u16");
    const unsigned index = detail::le16(bytes, static_cast<std::size_t>(at));
    if (index >= kHusPalette.size()) {
      throw fail(static_cast<std::size_t>(at), "unknown HUS palette index");
    }
    PatternThread t(kHusPalette[index].color);
    t.description = std::string(kHusPalette[index].name);
    t.catalog_number = std::string(kHusPalette[index].code);
    p.threads.push_back(std::move(t));
  }
  // These checks put the offsets in ascending order within the data, so the subspan lengths below
  // cannot go negative and wrap.
  if (cmd_off > x_off || x_off > n) throw fail(cmd_off, "command stream out of range");
  if (x_off > y_off || y_off > n) throw fail(x_off, "x stream out of range");
  if (count > kHusMaxStitches) {
    throw fail(4, "stitch count " + std::to_string(count) + " exceeds the limit of " +
                      std::to_string(kHusMaxStitches));
  }

  const Bytes cmd = hus_decompress_stream(bytes.subspan(cmd_off, x_off - cmd_off), count);
  const Bytes xs = hus_decompress_stream(bytes.subspan(x_off, y_off - x_off), count);
  const Bytes ys = hus_decompress_stream(bytes.subspan(y_off), count);
  // The streams may unpack to different lengths; only the stitches present in all three are used.
  const std::size_t m = std::min({cmd.size(), xs.size(), ys.size()});

  double x = 0, y = 0;
  unsigned k = 0;
  p.stitches.reserve(m + 1);
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint8_t c = cmd[i];
    const double dx = detail::s8(xs[i]), dy = detail::s8(ys[i]);
    if (c == 0x80 || c == 0x81 || c == 0x84) {
      x += dx;
      // The y moves are subtracted because the file's y axis runs opposite to the pattern's.
      y -= dy;
      if (c == 0x84) {
        // Raised before use, so the first colour change selects thread 1; thread 0 serves the
        // stitches before it.
        k = std::min(k + 1, 65535u);
        p.add(x, y, StitchCommand::color_change(static_cast<std::uint16_t>(k)));
      } else {
        p.add(x, y, c == 0x80 ? StitchCommand::stitch() : StitchCommand::jump());
      }
    } else if (c == 0x88) {
      // A trim carrying a move becomes a jump followed by a trim at the new position; without a
      // move, only the trim is added.
      if (dx != 0 || dy != 0) {
        x += dx;
        y -= dy;
        p.add(x, y, StitchCommand::jump());
      }
      p.add(x, y, StitchCommand::trim());
    } else {
      // An unknown command ends the design quietly: what was read so far is kept and closed with
      // an END.
      break;
    }
  }
  p.add(x, y, StitchCommand::end());
  return p;
}

}  // namespace fennorbeck::stitch
