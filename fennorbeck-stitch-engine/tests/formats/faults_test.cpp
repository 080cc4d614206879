// Inputs that used to lose data or write corrupt files.
#include <gtest/gtest.h>

#include "fennorbeck/stitch/formats/pec.hpp"
#include "fennorbeck/stitch/formats/pes.hpp"
#include "fixtures.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::block;
using fixtures::error_of;
using fs::StitchCommand;

namespace {

unsigned u16(const fs::Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

}  // namespace

TEST(PecThreads, EveryColourChangeHasItsThread) {
  // A stop right before a colour change leaves an empty block; the last block still gets its
  // own thread.
  fs::EnginePattern p;
  p.threads = {fs::PatternThread({0, 0, 0}), fs::PatternThread({0xed, 0x17, 0x1f})};
  p.add(0, 0, StitchCommand::stitch());
  p.add(50, 0, StitchCommand::stitch());
  p.add(50, 0, StitchCommand::stop());
  p.add(50, 0, StitchCommand::color_change(1));
  p.add(60, 10, StitchCommand::stitch());
  p.add(60, 10, StitchCommand::end());
  for (const char* ext : {"pec", "pes"}) {
    SCOPED_TRACE(ext);
    const fs::Bytes f = fs::write_pattern_by_extension(p, ext);
    const auto back = fs::read_pattern_by_extension(f, ext);
    ASSERT_EQ(back.threads.size(), 3u);
    EXPECT_EQ(back.threads[2].color, (fs::Rgb{0xed, 0x17, 0x1f}));
    const auto blocks = fs::pattern_to_blocks(back);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].color, "#ed171f");
  }
  // Standalone PEC: three colours listed and three thumbnails besides the whole design.
  const fs::Bytes pec = fs::write_pattern_by_extension(p, "pec");
  EXPECT_EQ(pec[8 + 48], 2);
  const std::size_t records_end = 8 + 512 + (pec[8 + 514] | pec[8 + 515] << 8);
  EXPECT_EQ(pec.size(), records_end + 4 * fs::kPecThumbnailBytes);
}

TEST(PecThreads, TooManyColoursAreRefused) {
  std::vector<fs::EncodableBlock> blocks;
  for (int i = 0; i < 300; ++i)
    blocks.push_back(block(i % 2 ? "#ff0000" : "#0000ff", {i * 0.5, 0, 1, i * 0.5, 1, 1}));
  for (const char* f : {"pec", "pes", "pes_v6"}) {
    EXPECT_EQ(
        error_of([&] { fs::encode_pattern(blocks, f, {}); }).rfind("unsupported feature: ", 0), 0u)
        << f;
  }
  blocks.resize(200);  // fits PEC and PES v1, not the 127 entries of the v6 colour table
  EXPECT_EQ(error_of([&] { fs::encode_pattern(blocks, "pes", {}); }), "");
  EXPECT_EQ(
      error_of([&] { fs::encode_pattern(blocks, "pes_v6", {}); }).rfind("unsupported feature: ", 0),
      0u);
  blocks.resize(100);
  const fs::Bytes v6 = fs::encode_pattern(blocks, "pes_v6", {});
  const std::size_t pec = v6[8] | v6[9] << 8 | v6[10] << 16;
  const std::size_t pec_len =
      512 + (v6[pec + 514] | v6[pec + 515] << 8) + 101 * fs::kPecThumbnailBytes;
  EXPECT_EQ(v6[pec + pec_len], 99);  // stated count - 1 matches the 100 entries listed
  EXPECT_EQ(v6[pec + pec_len + 100], fs::nearest_pec_index({0xff, 0, 0}));
  EXPECT_EQ(v6[pec + pec_len + 101], 0x20);
}

TEST(PesSegments, LongRunsAreSplitNeverWrapped) {
  fs::EnginePattern p;
  p.threads = {fs::PatternThread({0, 0, 0})};
  const std::size_t n = 70000;
  for (std::size_t i = 0; i < n; ++i)
    p.add(static_cast<double>(i % 200), static_cast<double>(i / 200), StitchCommand::stitch());
  p.add(0, 0, StitchCommand::end());
  const fs::Bytes f = fs::write_pes(p, fs::PesVersion::V1);
  EXPECT_EQ(u16(f, 22 + 67), 2u);  // two segments
  const std::size_t seg0 = 22 + 73 + 9;
  EXPECT_EQ(u16(f, seg0 + 4), 65535u);
  const std::size_t seg1 = seg0 + 6 + 4 * 65535;
  EXPECT_EQ(u16(f, seg1), 0x8003u);
  EXPECT_EQ(u16(f, seg1 + 6), n - 65535);
  // Points are stored y-down from 0 at the bottom to -height at the top, the range the CEmbOne
  // placement (1000 + h/2) centres on the hoop.
  EXPECT_EQ(static_cast<std::int16_t>(u16(f, seg0 + 8)), 0);
  EXPECT_EQ(static_cast<std::int16_t>(u16(f, seg1 + 8 + 4 * (n - 65535 - 1) + 2)), -349);

  // The CSewSeg reader (used for versions without a PEC block) sees every stitch, in the
  // design's orientation.
  fs::Bytes v3 = f;
  std::copy_n("0030", 4, v3.begin() + 4);
  v3[8] = v3[9] = v3[10] = v3[11] = 0;  // no PEC block at the offset
  const auto back = fs::read_pes(v3);
  auto pts = fixtures::stitch_points(back);
  ASSERT_EQ(pts.size(), n);
  for (std::size_t i = 0; i < n; i += 997) {
    EXPECT_EQ(pts[i], std::make_pair(static_cast<double>(i % 200), static_cast<double>(i / 200)));
  }
}

TEST(JefColourCount, BoundedByTheBytesPresent) {
  fs::Bytes f = fs::encode_pattern(fixtures::letter_f(), "jef", {});
  f[24] = 0xFF;
  f[25] = 0xFF;
  f[26] = 0xFF;
  f[27] = 0x7F;
  EXPECT_EQ(error_of([&] { fs::read_pattern_by_extension(f, "jef"); }),
            "jef parse error at offset 24: color count 2147483647 exceeds file size " +
                std::to_string(f.size()));
}

TEST(HeaderLimits, CountsWiderThanTheirFieldsAreRefused) {
  // 1000 colour changes do not fit the DST header's three-digit field.
  fs::EnginePattern p;
  for (int i = 0; i <= 1000; ++i) {
    p.add(i, 0, StitchCommand::stitch());
    p.add(i, 0, StitchCommand::color_change(static_cast<std::uint16_t>(i + 1)));
  }
  EXPECT_EQ(error_of([&] { fs::write_pattern_by_extension(p, "dst"); }),
            "unsupported feature: DST holds at most 999 colour changes; this design has 1001");
  p.stitches.resize(2 * 999);
  EXPECT_EQ(error_of([&] { fs::write_pattern_by_extension(p, "dst"); }), "");
}
