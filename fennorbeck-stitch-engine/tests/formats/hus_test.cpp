// HUS files and streams built by hand with a small bit writer, the palette and header errors, and
// the guards that keep a few crafted bytes from demanding gigabytes.
#include "fennorbeck/stitch/formats/hus.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::error_of;
using fs::CommandKind;

namespace {

class BitWriter {
 public:
  void put(unsigned value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      if (bit_ == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() |= static_cast<std::uint8_t>(0x80 >> bit_);
      bit_ = (bit_ + 1) % 8;
    }
  }
  fs::Bytes bytes() const { return out_; }

 private:
  fs::Bytes out_;
  unsigned bit_ = 0;
};

// Block header with constant tables: every token is `symbol` with distance code `distance`.
void constant_block(BitWriter& w, unsigned tokens, unsigned symbol, unsigned distance = 0) {
  w.put(tokens, 16);
  w.put(0, 5);
  w.put(0, 5);
  w.put(0, 9);
  w.put(symbol, 9);
  w.put(0, 5);
  w.put(distance, 5);
}

// Block header whose symbol table gives every literal and the end symbol a 9-bit code: the
// literal s is coded as s and the end symbol as 256.
void literal_block(BitWriter& w, unsigned tokens) {
  w.put(tokens, 16);
  w.put(12, 5);  // code-length table: symbols 2 and 11 of length 1
  for (int i = 0; i < 3; ++i) w.put(i == 2 ? 1 : 0, 3);
  w.put(0, 2);  // the skip at index 3
  for (int i = 3; i < 12; ++i) w.put(i == 11 ? 1 : 0, 3);
  w.put(511, 9);
  for (int i = 0; i < 256; ++i) w.put(1, 1);  // code 11: length 9
  w.put(0, 1);                                // code 2: skip 234 + 20 symbols
  w.put(234, 9);
  w.put(1, 1);  // symbol 510: length 9
  w.put(0, 5);
  w.put(0, 5);
}

fs::Bytes literals(const std::vector<int>& values, bool end_symbol = true) {
  BitWriter w;
  literal_block(w, static_cast<unsigned>(values.size() + 1));
  for (int v : values) w.put(static_cast<unsigned>(v), 9);
  if (end_symbol) w.put(256, 9);
  return w.bytes();
}

void put_le32(fs::Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

fs::Bytes hus_file(std::uint32_t count, const std::vector<unsigned>& palette, const fs::Bytes& cmd,
                   const fs::Bytes& xs, const fs::Bytes& ys) {
  fs::Bytes b(42 + 2 * palette.size(), 0);
  put_le32(b, 4, count);
  put_le32(b, 8, static_cast<std::uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    b[42 + 2 * i] = static_cast<std::uint8_t>(palette[i]);
    b[43 + 2 * i] = static_cast<std::uint8_t>(palette[i] >> 8);
  }
  put_le32(b, 20, static_cast<std::uint32_t>(b.size()));
  b.insert(b.end(), cmd.begin(), cmd.end());
  put_le32(b, 24, static_cast<std::uint32_t>(b.size()));
  b.insert(b.end(), xs.begin(), xs.end());
  put_le32(b, 28, static_cast<std::uint32_t>(b.size()));
  b.insert(b.end(), ys.begin(), ys.end());
  return b;
}

std::vector<std::tuple<CommandKind, double, double>> records(const fs::EnginePattern& p) {
  std::vector<std::tuple<CommandKind, double, double>> out;
  for (const auto& s : p.stitches) out.emplace_back(s.command.kind, s.x, s.y);
  return out;
}

}  // namespace

TEST(HusStream, LiteralsCopiesAndBlocks) {
  EXPECT_EQ(fs::hus_decompress_stream(literals({1, 2, 255}), 10), (fs::Bytes{1, 2, 255}));
  EXPECT_TRUE(fs::hus_decompress_stream({}, 10).empty());

  // A constant symbol table of 510 ends the stream at once.
  BitWriter end;
  constant_block(end, 5, 510);
  EXPECT_TRUE(fs::hus_decompress_stream(end.bytes(), 100).empty());

  // One literal, then a new block whose constant copy (length 3, distance 1) repeats it. The
  // constant tables consume no bits: decoding stops at the end of the input, or, with input
  // left, once the output is longer than expected.
  BitWriter copy;
  literal_block(copy, 1);
  copy.put(7, 9);
  constant_block(copy, 100, 256);
  EXPECT_EQ(fs::hus_decompress_stream(copy.bytes(), 5), (fs::Bytes(4, 7)));
  copy.put(0, 8);
  EXPECT_EQ(fs::hus_decompress_stream(copy.bytes(), 5), (fs::Bytes(7, 7)));

  BitWriter before;
  constant_block(before, 1, 256);
  EXPECT_EQ(error_of([&] { fs::hus_decompress_stream(before.bytes(), 10); }),
            "hus parse error at offset 0: back-reference before output start");
  // A code-length table with a length of 17.
  BitWriter wide;
  wide.put(1, 16);
  wide.put(1, 5);
  wide.put(7, 3);
  for (int i = 0; i < 10; ++i) wide.put(1, 1);
  wide.put(0, 1);
  EXPECT_EQ(error_of([&] { fs::hus_decompress_stream(wide.bytes(), 10); }),
            "hus parse error at offset 0: huffman code length exceeds 16-bit table width");
  // A symbol table that only codes 0x00 (length 1) meets the unused half of its code space.
  BitWriter gap;
  gap.put(5, 16);
  gap.put(0, 5);
  gap.put(3, 5);  // constant code length code 3: length 1 for every listed symbol
  gap.put(1, 9);
  gap.put(0, 5);
  gap.put(0, 5);
  gap.put(0b01, 2);
  EXPECT_EQ(error_of([&] { fs::hus_decompress_stream(gap.bytes(), 10); }),
            "hus parse error at offset 0: huffman index out of range");
}

TEST(HusReader, CommandsMovesAndThreads) {
  // stitch (+3, down 10), jump, colour change, trim without a move, jump and trim with x 5,
  // then 0x90 ends the data.
  const fs::Bytes f =
      hus_file(7, {3, 28}, literals({0x80, 0x81, 0x84, 0x88, 0x88, 0x80, 0x90}),
               literals({3, 0xFE, 1, 0, 5, 1, 1}), literals({10, 0, 0, 0, 0, 1, 1}));
  const fs::EnginePattern p = fs::read_hus(f);
  using T = std::tuple<CommandKind, double, double>;
  EXPECT_EQ(records(p), (std::vector<T>{{CommandKind::Stitch, 3, -10},
                                        {CommandKind::Jump, 1, -10},
                                        {CommandKind::ColorChange, 2, -10},
                                        {CommandKind::Trim, 2, -10},
                                        {CommandKind::Jump, 7, -10},
                                        {CommandKind::Trim, 7, -10},
                                        {CommandKind::Stitch, 8, -11},
                                        {CommandKind::End, 8, -11}}));
  EXPECT_EQ(p.stitches[2].command.thread_index(), 1);
  ASSERT_EQ(p.threads.size(), 2u);
  EXPECT_EQ(p.threads[0].color, (fs::Rgb{0xff, 0, 0}));
  EXPECT_EQ(p.threads[0].description, "Red");
  EXPECT_EQ(p.threads[0].catalog_number, "014");
  EXPECT_EQ(p.threads[1].color, (fs::Rgb{0xb5, 0xa5, 0x84}));

  // The shortest stream limits the stitches.
  const fs::Bytes short_cmd =
      hus_file(3, {}, literals({0x80}), literals({1, 1, 1}), literals({0, 0, 0}));
  EXPECT_EQ(fs::read_hus(short_cmd).stitches.size(), 2u);
}

TEST(HusReader, HeaderErrors) {
  fs::Bytes good = hus_file(1, {0, 1}, literals({0x80}), literals({1}), literals({1}));
  auto patched = [&](std::size_t at, std::uint32_t v) {
    fs::Bytes b = good;
    put_le32(b, at, v);
    return b;
  };
  fs::Bytes bad_index = good;
  bad_index[44] = 29;
  const struct {
    fs::Bytes file;
    std::string error;
  } cases[] = {
      {fs::Bytes(7, 0), "hus parse error at offset 4: truncated u32"},
      {fs::Bytes(20, 0), "hus parse error at offset 20: truncated u32"},
      {fs::Bytes(27, 0), "hus parse error at offset 24: truncated u32"},
      {fs::Bytes(good.begin(), good.begin() + 45), "hus parse error at offset 44: truncated u16"},
      {bad_index, "hus parse error at offset 44: unknown HUS palette index"},
      {patched(20, 1000), "hus parse error at offset 1000: command stream out of range"},
      {patched(24, 100000), "hus parse error at offset 46: command stream out of range"},
      {patched(28, 100000),
       "hus parse error at offset " + std::to_string(good[24]) + ": x stream out of range"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { fs::read_hus(c.file); }), c.error);
}

// A 60-byte file declaring a huge stitch count, or a count under the ceiling with streams of
// constant tables that would copy forever without consuming input, fails fast and allocates
// only what its bytes justify.
TEST(HusReader, DecompressionBombsFailFast) {
  // One literal, then constant copies of 256 bytes that consume no bits; the padding keeps the
  // decoder from reaching the end of its input.
  BitWriter s;
  literal_block(s, 1);
  s.put(0x80, 9);
  constant_block(s, 65535, 509);
  s.put(0, 16);
  const fs::Bytes bomb = s.bytes();
  auto crafted = [&](std::uint32_t count) {
    fs::Bytes f = hus_file(count, {}, bomb, {}, {});
    f.resize(std::max<std::size_t>(f.size(), 60), 0);
    put_le32(f, 24, static_cast<std::uint32_t>(f.size()));
    put_le32(f, 28, static_cast<std::uint32_t>(f.size()));
    return f;
  };
  EXPECT_EQ(error_of([&] { fs::read_hus(crafted(0xFFFFFFFF)); }),
            "hus parse error at offset 4: stitch count 4294967295 exceeds the limit of 4000000");

  const fs::Bytes under = crafted(fs::kHusMaxStitches);
  EXPECT_EQ(error_of([&] { fs::read_hus(under); }),
            "hus parse error at offset 0: stream expands beyond what " +
                std::to_string(under.size() - 42) + " compressed bytes can encode");

  // Headers that rebuild a 511-symbol table for every single token do far more table work
  // than their bits justify; the budget stops them.
  BitWriter churn;
  for (int i = 0; i < 20000; ++i) {
    churn.put(0, 16);  // 0 tokens: one token, then a new header
    churn.put(0, 5);
    churn.put(3, 5);  // constant code-length code 3: every symbol gets length 1
    churn.put(511, 9);
    churn.put(0, 5);
    churn.put(0, 5);
    churn.put(0, 1);  // the token: literal 0
  }
  EXPECT_EQ(error_of([&] { fs::hus_decompress_stream(churn.bytes(), 1u << 30); }).substr(0, 63),
            "hus parse error at offset 0: huffman tables rebuilt beyond what");

  // A block that declares 0 tokens still decodes one; the next token reads a new header.
  BitWriter rebuild;
  for (int i = 0; i < 4; ++i) literal_block(rebuild, 0), rebuild.put(1, 9);
  EXPECT_EQ(fs::hus_decompress_stream(rebuild.bytes(), 100), (fs::Bytes{1, 1, 1, 1}));
}
