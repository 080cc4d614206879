// Bytes derived by hand from the format layouts, for a small design that moves both right and
// up: stitches at (1, 0) and (2, 1) mm after a jump to the origin.
#include <gtest/gtest.h>

#include <cstring>

#include "fennorbeck/stitch/formats/dst.hpp"
#include "fennorbeck/stitch/formats/exp.hpp"
#include "fennorbeck/stitch/formats/jef.hpp"
#include "fennorbeck/stitch/formats/pec.hpp"
#include "fennorbeck/stitch/formats/pes.hpp"
#include "fixtures.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::block;
using fixtures::bytes;

namespace {

std::vector<fs::EncodableBlock> right_then_up() {
  return {block("#000000", {0, 0, 1, 1, 0, 1, 2, 1, 1})};
}

fs::Bytes slice(const fs::Bytes& b, std::size_t from, std::size_t n) {
  return fs::Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                   b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), from + n)));
}

void append(fs::Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
void le16(fs::Bytes& out, unsigned v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void le32(fs::Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}
void f32(fs::Bytes& out, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  le32(out, u);
}

}  // namespace

TEST(GoldenDst, HeaderAndRecords) {
  const fs::Bytes f = fs::encode_pattern(right_then_up(), "dst", {});
  ASSERT_EQ(f.size(), 512u + 9);
  const std::string text =
      "LA:Untitled        \rST:      3\rCO:  0\r+X:   20\r-X:    0\r+Y:   10\r-Y:    0\r"
      "AX:+   20\rAY:+   10\rMX:+    0\rMY:+    0\rPD:******\r\x1a";
  EXPECT_EQ(std::string(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(text.size())), text);
  EXPECT_TRUE(std::all_of(f.begin() + static_cast<std::ptrdiff_t>(text.size()), f.begin() + 512,
                          [](std::uint8_t b) { return b == 0x20; }));
  // 10 right: x+9 x+1; then 10 right and 10 up (y+9 y+1); then the end record.
  EXPECT_EQ(slice(f, 512, 9), bytes({0x05, 0x00, 0x03, 0xA5, 0x00, 0x03, 0x00, 0x00, 0xF3}));
}

TEST(GoldenDst, ThirtyMillimetreStitchBecomesJumpsAndLabelRules) {
  const fs::Bytes f = fs::encode_pattern({block("#000000", {0, 0, 1, 30, 0, 1})}, "dst", {});
  // 100 = 81 + 27 - 9 + 1, twice as jumps and once as the stitch.
  EXPECT_EQ(slice(f, 512, 100),
            bytes({0x09, 0x04, 0x87, 0x09, 0x04, 0x87, 0x09, 0x04, 0x07, 0x00, 0x00, 0xF3}));
  struct Case {
    std::string name, label;
  };
  for (const auto& c :
       {Case{"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"}, Case{"A\xc3\xa9", "A               "},
        Case{"x\ry\nz", "xyz             "}}) {
    fs::EnginePattern p = fs::blocks_to_pattern(right_then_up()).pattern;
    p.metadata["name"] = c.name;
    const fs::Bytes d = fs::write_dst(p);
    EXPECT_EQ(std::string(d.begin() + 3, d.begin() + 19), c.label);
  }
}

TEST(GoldenDst, ReaderRules) {
  // A stitch, three jumps (a trim goes before the first), END, then bytes that are never read.
  fs::Bytes f(512, 0x20);
  std::memcpy(f.data(), "LA:Name    \r", 12);
  for (int v : {0x01, 0x00, 0x03, 0x01, 0x00, 0x83, 0x01, 0x00, 0x83, 0x01, 0x00,
                0x83, 0x00, 0x00, 0xC3, 0x00, 0x00, 0xF3, 0x01, 0x00, 0x03}) {
    f.push_back(static_cast<std::uint8_t>(v));
  }
  const auto p = fs::read_dst(f);
  EXPECT_EQ(p.metadata.at("name"), "Name");
  std::vector<fs::CommandKind> k;
  for (const auto& s : p.stitches) k.push_back(s.command.kind);
  using K = fs::CommandKind;
  EXPECT_EQ(
      k, (std::vector<K>{K::Stitch, K::Trim, K::Jump, K::Jump, K::Jump, K::ColorChange, K::End}));
  EXPECT_EQ(p.stitches[1].x, 1);  // the trim sits where the run starts
  EXPECT_EQ(p.stitches[5].command.thread_index(), 1);
  EXPECT_TRUE(p.threads.empty());
  // TAP: the same records without a header.
  EXPECT_EQ(fs::read_tap(slice(f, 512, 100)).stitches, p.stitches);
}

TEST(GoldenExp, Records) {
  // Jump in place at the start, a jump to the first stitch, then y is stored upwards.
  EXPECT_EQ(fs::encode_pattern(right_then_up(), "exp", {}),
            bytes({0x80, 0x04, 0x00, 0x00, 0x80, 0x04, 0x0A, 0x00, 0x00, 0x00, 0x0A, 0x0A}));
  // Trim and colour change records.
  auto two = right_then_up();
  two.push_back(block("#ff0000", {2, 1, 1, 1, 1, 1}));
  const fs::Bytes f = fs::encode_pattern(two, "exp", {});
  EXPECT_EQ(slice(f, 12, 100), bytes({0x80, 0x80, 0x07, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x04,
                                      0x00, 0x00, 0x80, 0x04, 0xF6, 0x00, 0x00, 0x00}));
  // The colour change record moves before it changes colour; threads cycle the default palette.
  const auto p = fs::read_exp(bytes({0x80, 0x01, 0x05, 0xFB, 0x02, 0x03}));
  EXPECT_EQ(p.stitches[0], (fs::PatternStitch{5, -5, fs::StitchCommand::color_change(1)}));
  EXPECT_EQ(p.stitches[1], (fs::PatternStitch{7, -2, fs::StitchCommand::stitch()}));
  ASSERT_EQ(p.threads.size(), 2u);
  EXPECT_EQ(p.threads[1].color, fs::kDefaultPalette[1]);
}

TEST(GoldenJef, HeaderAndRecords) {
  const fs::Bytes f = fs::encode_pattern(right_then_up(), "jef", {});
  fs::Bytes want;
  le32(want, 124);
  le32(want, 20);
  append(want, "00000000000000");
  le16(want, 0);
  le32(want, 1);  // colours
  le32(want, 7);  // 1 + 2 stitches + 2 x 2 jumps
  le32(want, 1);  // hoop: 2 x 1 mm
  for (int v : {10,  5,   10,  5,   540, 545, 540, 545, 240, 245,
                240, 245, 690, 995, 690, 995, 690, 995, 690, 995}) {
    le32(want, static_cast<std::uint32_t>(v));
  }
  le32(want, 1);   // black
  le32(want, 13);  // thread type
  for (int v :
       {0x80, 0x02, 0x00, 0x00, 0x80, 0x02, 0x0A, 0x00, 0x00, 0x00, 0x0A, 0x0A, 0x80, 0x10}) {
    want.push_back(static_cast<std::uint8_t>(v));
  }
  EXPECT_EQ(f, want);
}

TEST(GoldenJef, HoopCodesPaletteAndGroups) {
  const std::tuple<int, int, int> hoops[] = {
      {450, 450, 1}, {1000, 1000, 3}, {1300, 1800, 2}, {1900, 1900, 4}, {2100, 100, 0}};
  for (auto [w, h, code] : hoops) EXPECT_EQ(fs::jef_hoop_code(w, h), code) << w << "x" << h;
  // 60 mm wide: hoop-2 group all -1, hoop-1 group positive.
  const fs::Bytes f = fs::encode_pattern({block("#000000", {0, 0, 1, 60, 0, 1})}, "jef", {});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<std::int32_t>(f[68 + 4 * i] | f[69 + 4 * i] << 8 | f[70 + 4 * i] << 16 |
                                        f[71 + 4 * i] << 24),
              -1);
  }
  EXPECT_EQ(f[52], 250);  // 550 - 300
  // The size is the design's own: 40 mm placed 150 mm from the origin is a 40 mm design (hoop 1,
  // half width 200), not the 190 mm travelled to reach it.
  const fs::Bytes far = fs::encode_pattern({block("#000000", {150, 0, 1, 190, 0, 1})}, "jef", {});
  EXPECT_EQ(far[32], 1);
  EXPECT_EQ(far[36] | far[37] << 8, 200);
  // Neighbouring blocks of different colours never share a code.
  const fs::Bytes g = fs::encode_pattern(
      {block("#000000", {0, 0, 1, 1, 0, 1}), block("#000001", {1, 0, 1, 2, 0, 1})}, "jef", {});
  EXPECT_EQ(g[116], 1);
  EXPECT_NE(g[120], 1);
  EXPECT_EQ(g[120], 58);  // Dark Sepia, the nearest after black
  // Code 0 reads as entry 22.
  fs::Bytes r = fs::encode_pattern(right_then_up(), "jef", {});
  r[116] = 0;
  EXPECT_EQ(fs::read_pattern_by_extension(r, "jef").threads[0].color, fs::kJefPalette[21].color);
  EXPECT_EQ(fs::read_pattern_by_extension(r, "jef").threads[0].brand, "Jef");
}

TEST(GoldenJef, EndRecordAndJumpTrims) {
  // The writer's two-byte end record reads back, also as the very last bytes.
  fs::Bytes f = fs::encode_pattern(right_then_up(), "jef", {});
  ASSERT_EQ(f[f.size() - 2], 0x80);
  ASSERT_EQ(f.back(), 0x10);
  EXPECT_EQ(fs::read_pattern_by_extension(f, "jef").stitches.back().command.kind,
            fs::CommandKind::End);
  // A single 10 mm jump read back gets a trim in front of it.
  fs::Bytes g(f.begin(), f.begin() + 124);
  for (int v : {0x0A, 0x00, 0x80, 0x02, 0x64, 0x00, 0x0A, 0x00, 0x80, 0x10}) g.push_back(v);
  auto p = fs::read_pattern_by_extension(g, "jef");
  EXPECT_EQ(p.stitches[1], (fs::PatternStitch{10, 0, fs::StitchCommand::trim()}));
  EXPECT_EQ(p.stitches[2], (fs::PatternStitch{110, 0, fs::StitchCommand::jump()}));
}

TEST(GoldenPec, BlockHeaderRecordsAndThumbnails) {
  const fs::Bytes f = fs::encode_pattern(right_then_up(), "pec", {});
  fs::Bytes want;
  append(want, "#PEC0001LA:");
  want.insert(want.end(), 16, 0x20);
  want.push_back(0x0D);
  want.insert(want.end(), 12, 0x20);
  for (int v : {0xFF, 0x00, 0x06, 0x26}) want.push_back(v);
  want.insert(want.end(), 12, 0x20);
  want.push_back(0);   // one thread
  want.push_back(20);  // black
  want.resize(8 + 512, 0x20);
  for (int v : {0x00, 0x00, 25, 0, 0, 0x31, 0xFF, 0xF0, 20, 0, 10, 0, 0xE0, 0x01, 0xB0, 0x01}) {
    want.push_back(v);
  }
  // A type-1 jump to (10, 0), a zero stitch there, then 10 right and 10 up: y is stored
  // downwards, so up is -10 (0x76).
  for (int v : {0x90, 0x0A, 0x90, 0x00, 0x00, 0x00, 0x0A, 0x76, 0xFF}) want.push_back(v);
  EXPECT_EQ(slice(f, 0, want.size()), want);
  EXPECT_EQ(f.size(), want.size() + 2 * fs::kPecThumbnailBytes);
}

TEST(GoldenPec, StitchEncodingRules) {
  struct Case {
    const char* what;
    std::vector<double> v;
    std::vector<std::uint8_t> records;
  };
  const Case cases[] = {
      {"62 is one byte, 63 and -64 take the long form on that axis only",
       {0, 0, 0, 0, 0, 1, 6.2, 0, 1, 12.5, 0, 1, 6.1, 0, 1},
       bytes({0x00, 0x00, 0x3E, 0x00, 0x80, 0x3F, 0x00, 0x8F, 0xC0, 0x00, 0xFF})},
      {"a jump after stitching is coalesced into trimmed 7 mm steps",
       {0, 0, 0, 0, 0, 1, 5, 0, 0, 10, 0, 0, 15, 0, 0, 15, 0, 1},
       bytes({0x00, 0x00, 0xA0, 0x32, 0xA0, 0x00, 0xA0, 0x32, 0xA0, 0x00, 0xA0, 0x32, 0xA0, 0x00,
              0x00, 0x00, 0xFF})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::Bytes f = fs::encode_pattern({block("#000000", c.v)}, "pec", {});
    // The design starts with a stitch at the origin, reached by a jump of zero length.
    EXPECT_EQ(slice(f, 8 + 528, 4), bytes({0x90, 0x00, 0x90, 0x00}));
    EXPECT_EQ(slice(f, 8 + 532, c.records.size()), c.records);
  }
}

TEST(GoldenPec, ThumbnailShowsTheTopAtTheTop) {
  // A horizontal bar at the top of the design and a single stitch at its bottom.
  fs::Bytes f = fs::encode_pattern(
      {block("#000000", {0, 0, 1, 0, 0, 1, 0, 30, 0, 0, 30, 1, 10, 30, 1, 20, 30, 1, 30, 30, 1})},
      "pec", {});
  const fs::Bytes empty = fs::encode_pattern({}, "pec", {});  // the bare frame
  const std::size_t thumbs = f.size() - 2 * fs::kPecThumbnailBytes;
  const std::size_t frame = empty.size() - 2 * fs::kPecThumbnailBytes;
  auto row_pixels = [&](int row) {
    int n = 0;
    for (int i = 0; i < 6; ++i) {
      n += __builtin_popcount(f[thumbs + row * 6 + i] ^ empty[frame + row * 6 + i]);
    }
    return n;
  };
  // The bar's four stitches are drawn in the upper half, the lone stitch in the lower half.
  int top = 0, bottom = 0;
  for (int r = 0; r < 19; ++r) top += row_pixels(r);
  for (int r = 19; r < 38; ++r) bottom += row_pixels(r);
  EXPECT_GE(top, 4);
  EXPECT_LE(bottom, 1);
}

TEST(GoldenPes, Version1Layout) {
  const fs::Bytes f = fs::encode_pattern(right_then_up(), "pes", {});
  fs::Bytes want;
  append(want, "#PES0001");
  le32(want, 144);
  for (unsigned v : {1u, 1u, 1u, 0xFFFFu, 0u}) le16(want, v);
  le16(want, 7);
  append(want, "CEmbOne");
  want.insert(want.end(), 16, 0);
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 990.0f, 1005.0f}) f32(want, v);
  for (unsigned v : {1u, 0u, 0u, 20u, 10u}) le16(want, v);
  want.insert(want.end(), 8, 0);
  for (unsigned v : {2u, 0xFFFFu, 0u}) le16(want, v);
  le16(want, 7);
  append(want, "CSewSeg");
  // Jump segment from the origin to the first stitch, then the stitches; y grows downwards from
  // 0 at the bottom, so the stitch 1 mm up is at -10 (the range CEmbOne's 1000 + h/2 centres).
  for (unsigned v : {1u, 20u, 2u, 0u, 0u, 10u, 0u, 0x8003u, 0u, 20u, 2u, 10u, 0u, 20u, 0xFFF6u}) {
    le16(want, v);
  }
  for (unsigned v : {1u, 0u, 20u, 0u, 0u}) le16(want, v);
  ASSERT_EQ(want.size(), 144u);
  EXPECT_EQ(slice(f, 0, 144), want);
  EXPECT_EQ(slice(f, 144, f.size()),
            slice(fs::encode_pattern(right_then_up(), "pec", {}), 8, f.size()));
}

TEST(GoldenPes, Version6LayoutAndAddendum) {
  auto blocks = right_then_up();
  const fs::Bytes f = fs::encode_pattern(blocks, "pes_v6", {});
  fs::Bytes want;
  append(want, "#PES0060");
  le32(want, 0);  // checked below
  le16(want, 1);
  append(want, "02");
  want.insert(want.end(), 5, 0);
  for (unsigned v : {0, 0, 100, 100, 0, 200, 200, 100, 100, 100, 7, 19, 1, 1, 0, 100, 1, 0})
    le16(want, v);
  want.push_back(0);
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) f32(want, v);
  for (int i = 0; i < 3; ++i) le16(want, 0);
  le16(want, 1);  // one thread: no texts, black, type 10
  for (int v : {0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0}) want.push_back(v);
  le16(want, 1);
  le16(want, 0xFFFF);
  le16(want, 0);
  const fs::Bytes v1 = fs::encode_pattern(blocks, "pes", {});
  want.insert(want.end(), v1.begin() + 22, v1.begin() + 144);  // the same two sections
  for (std::uint32_t v : {0u, 0u, 0u, 0u}) le32(want, v);      // one colour-list entry
  const std::uint32_t pec = f[8] | f[9] << 8 | f[10] << 16 | f[11] << 24;
  EXPECT_EQ(pec, want.size());
  for (int i = 8; i < 12; ++i) want[i] = f[i];
  EXPECT_EQ(slice(f, 0, want.size()), want);
  // Addendum: the stated count matches the one entry listed, then 144 zeros, RGB and 0.
  fs::Bytes tail;
  tail.push_back(0);
  tail.push_back(20);
  tail.resize(128, 0x20);
  tail.resize(128 + 144, 0);
  for (int v : {0, 0, 0, 0, 0}) tail.push_back(v);
  EXPECT_EQ(slice(f, f.size() - tail.size(), tail.size()), tail);
}

TEST(GoldenPec, ColourChangeBytes) {
  // Three colours: the change bytes alternate 2, 1; jumps after the first stitch are trimmed
  // (type 2).
  const fs::Bytes f = fs::encode_pattern(
      {block("#000000", {0, 0, 0, 1, 1, 1}), block("#ff0000", {2, 3, 0, 3, 4, 1}),
       block("#0000ff", {5, 5, 0, 6, 7, 1})},
      "pec", {});
  fs::Bytes records = slice(f, 8 + 528, f[8 + 514] + (f[8 + 515] << 8) - 16);
  // The jumps before the first stitch coalesce into one type-1 move to (10, -10) in the file's
  // y-down axes, the stitch sits there, the colour changes, and a type-2 jump of (20, -30)
  // leads to the next block.
  EXPECT_EQ(slice(records, 0, 13),
            bytes({0x90, 0x0A, 0x9F, 0xF6, 0x00, 0x00, 0xFE, 0xB0, 0x02, 0xA0, 0x14, 0xAF, 0xE2}));
  std::vector<std::uint8_t> changes;
  for (std::size_t i = 0; i + 2 < records.size(); ++i) {
    if (records[i] == 0xFE && records[i + 1] == 0xB0) changes.push_back(records[i + 2]);
  }
  EXPECT_EQ(changes, bytes({2, 1}));
  EXPECT_EQ(records.back(), 0xFF);
}
