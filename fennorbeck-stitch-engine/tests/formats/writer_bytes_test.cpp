// Header and record bytes of the VP3, U01 and XXX writers against values worked out by hand.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "fennorbeck/stitch/formats/u01.hpp"
#include "fennorbeck/stitch/formats/vp3.hpp"
#include "fennorbeck/stitch/formats/xxx.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::bytes;
using fs::StitchCommand;

namespace {

std::int32_t be32_at(const fs::Bytes& b, std::size_t at) {
  return static_cast<std::int32_t>((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) |
                                   b[at + 3]);
}
int le16s_at(const fs::Bytes& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}
fs::Bytes slice(const fs::Bytes& b, std::size_t at, std::size_t n) {
  return fs::Bytes(b.begin() + at, b.begin() + at + n);
}

fs::EnginePattern path(std::initializer_list<std::pair<double, double>> pts) {
  fs::EnginePattern p;
  for (auto [x, y] : pts) p.add(x, y, StitchCommand::stitch());
  p.add(p.stitches.back().x, p.stitches.back().y, StitchCommand::end());
  return p;
}

}  // namespace

// Stitches at (0,0), (101,30), (101,-20): x 0..101, y -20..30, so w 101, h 50, hw 50.5, hh 25,
// cx = 50.5 -> Cx 50, cy = 5 -> Cy 5.
TEST(Vp3Bytes, HeadersAndRecords) {
  const fs::Bytes b = fs::write_vp3(path({{0, 0}, {101, 30}, {101, -20}}));
  EXPECT_EQ(slice(b, 0, 6), bytes({'%', 'v', 's', 'm', '%', 0}));
  EXPECT_EQ(slice(b, 6, 4), bytes({0, 56, 0, 'P'}));
  EXPECT_EQ(be32_at(b, 67), static_cast<std::int32_t>(b.size() - 71));
  EXPECT_EQ(be32_at(b, 73), 10100);  // right
  EXPECT_EQ(be32_at(b, 77), 3000);   // top = max y, north-positive
  EXPECT_EQ(be32_at(b, 81), 0);      // left
  EXPECT_EQ(be32_at(b, 85), -2000);  // bottom = min y
  EXPECT_EQ(be32_at(b, 89), 3);      // stitches, END not counted
  EXPECT_EQ(slice(b, 93, 5), bytes({0, 1, 0x0C, 0, 1}));
  EXPECT_EQ(be32_at(b, 101), static_cast<std::int32_t>(b.size() - 105));
  EXPECT_EQ(be32_at(b, 105), 5000);   // Cx
  EXPECT_EQ(be32_at(b, 109), 500);    // Cy
  EXPECT_EQ(be32_at(b, 116), -5000);  // trunc(-50.5)
  EXPECT_EQ(be32_at(b, 120), 5000);
  EXPECT_EQ(be32_at(b, 124), -2500);
  EXPECT_EQ(be32_at(b, 128), 2500);
  EXPECT_EQ(be32_at(b, 132), 10100);
  EXPECT_EQ(be32_at(b, 136), 5000);
  EXPECT_EQ(slice(b, 160, 6), bytes({'x', 'x', 'P', 'P', 1, 0}));
  EXPECT_EQ(slice(b, 224, 2), bytes({0, 1}));
  // Colour block at 226: start (0 - 50, 0 - 5) * 100; placeholder red with "#ff0000".
  EXPECT_EQ(slice(b, 226, 3), bytes({0, 5, 0}));
  EXPECT_EQ(be32_at(b, 229), static_cast<std::int32_t>(b.size() - 233));
  EXPECT_EQ(be32_at(b, 233), -5000);
  EXPECT_EQ(be32_at(b, 237), -500);
  EXPECT_EQ(slice(b, 241, 10), bytes({1, 0, 0xff, 0, 0, 0, 0, 0, 5, 40}));
  EXPECT_EQ(slice(b, 251, 13), bytes({0, 0, 0, 7, '#', 'f', 'f', '0', '0', '0', '0', 0, 0}));
  // Shift to the last stitch (101, -20): 10100 and (-20 - 0) * 100.
  EXPECT_EQ(be32_at(b, 264), 10100);
  EXPECT_EQ(be32_at(b, 268), -2000);
  // Stitch data: the file's y grows downwards, so the move up by 30 is stored as -30.
  const fs::Bytes data = {0,    1,
                          0,    0,
                          0,    0,
                          11,   0x0A,
                          0xF6, 0x00,
                          0,    0,                               // (0, 0)
                          101,  static_cast<std::uint8_t>(-30),  // (101, 30)
                          0,    50,                              // down by 50
                          0x80, 0x03,
                          0x00};
  EXPECT_EQ(slice(b, 272, b.size() - 272), data);
}

TEST(Vp3Bytes, LongStitchesJumpsAndStops) {
  fs::EnginePattern p;
  p.threads = {fs::PatternThread(fs::Rgb{1, 2, 3})};
  p.add(0, 0, StitchCommand::stitch());
  p.add(200, 0, StitchCommand::stitch());  // long form
  p.add(327, 0, StitchCommand::stitch());  // 127: short form
  p.add(377, 0, StitchCommand::jump());    // folded into the next stitch
  p.add(387, 0, StitchCommand::stitch());
  p.add(387, 0, StitchCommand::stop());  // second block, same thread
  p.add(390, 0, StitchCommand::stitch());
  p.add(390, 0, StitchCommand::end());
  const fs::Bytes b = fs::write_vp3(p);
  const fs::Bytes first = {0, 0, 0x80, 0x01, 0x00, 0xC8, 0x00, 0x00, 0x80, 0x02, 127, 0, 60, 0};
  EXPECT_NE(std::search(b.begin(), b.end(), first.begin(), first.end()), b.end());
  const fs::EnginePattern back = fs::read_vp3(b);
  ASSERT_EQ(back.threads.size(), 2u);
  EXPECT_EQ(back.threads[1].color, (fs::Rgb{1, 2, 3}));
  std::size_t changes = 0;
  for (const auto& s : back.stitches) changes += s.command.kind == fs::CommandKind::ColorChange;
  EXPECT_EQ(changes, 1u);
}

// Threads are taken in list order whatever the colour changes carry.
TEST(Vp3Bytes, ColourChangesTakeThreadsInListOrder) {
  fs::EnginePattern p;
  for (std::uint8_t c : {10, 20, 30}) p.threads.push_back(fs::PatternThread(fs::Rgb{c, c, c}));
  p.add(0, 0, StitchCommand::color_change(0));  // before anything: no block
  p.add(0, 0, StitchCommand::stitch());
  p.add(0, 0, StitchCommand::color_change(2));
  p.add(5, 0, StitchCommand::stitch());
  p.add(5, 0, StitchCommand::color_change(1));
  p.add(9, 0, StitchCommand::stitch());
  p.add(9, 0, StitchCommand::end());
  const fs::EnginePattern back = fs::read_vp3(fs::write_vp3(p));
  ASSERT_EQ(back.threads.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.threads[i].color, p.threads[i].color);
}

TEST(U01Bytes, HeaderAndRecords) {
  fs::EnginePattern p;
  p.add(500, 20, StitchCommand::jump());
  p.add(500, 20, StitchCommand::stitch());
  p.add(495, 23, StitchCommand::stitch());  // (-5, 3)
  p.add(500, 20, StitchCommand::stitch());  // (5, -3)
  p.add(500, 20, StitchCommand::stitch());  // no move
  p.add(600, 20, StitchCommand::stitch());
  p.add(600, 20, StitchCommand::end());
  const fs::Bytes b = fs::write_u01(p);
  EXPECT_EQ(b[0], '0');
  EXPECT_EQ(b[127], '0');
  EXPECT_EQ(le16s_at(b, 128), 495);  // min x of the pattern, not of the lowered stream
  EXPECT_EQ(le16s_at(b, 130), 20);   // min y, north-positive
  EXPECT_EQ(le16s_at(b, 132), 600);
  EXPECT_EQ(le16s_at(b, 134), 23);
  EXPECT_EQ(le16s_at(b, 144), 600);
  EXPECT_EQ(le16s_at(b, 146), 20);
  const fs::Bytes recs = slice(b, 256, b.size() - 256);
  // Needle 1 is selected just before the first stitch, which lands where the jumps ended.
  // (-5, +3) is left and up: 0xA0; (+5, -3) is right and down: 0xC0.
  const fs::Bytes tail = {0xE9, 0x00, 0x00, 0xE0, 0x00, 0x00, 0xA0, 0x03, 0x05, 0xC0, 0x03,
                          0x05, 0xE0, 0x00, 0x00, 0xC0, 0x00, 100,  0xF8, 0x00, 0x00};
  ASSERT_GE(recs.size(), tail.size());
  EXPECT_EQ(slice(recs, recs.size() - tail.size(), tail.size()), tail);
}

TEST(U01Bytes, ColourChangesCycleNeedles) {
  fs::EnginePattern p;
  p.add(0, 0, StitchCommand::stitch());
  for (int i = 0; i < 6; ++i)
    p.add(0, 0, StitchCommand::color_change(static_cast<std::uint16_t>(i + 1)));
  p.add(0, 0, StitchCommand::end());
  const fs::Bytes b = fs::write_u01(p);
  std::vector<int> needles;
  for (std::size_t i = 256; i + 3 <= b.size(); i += 3) {
    if (b[i] >= 0xE9 && b[i] <= 0xF7 && b[i + 1] == 0) needles.push_back(b[i] - 0xE8);
  }
  EXPECT_EQ(needles, (std::vector<int>{1, 2, 3, 4, 5, 1, 2}));
}

// A move of exactly 127 units between two half-unit positions rounds to 128 from the running
// integer position; the writer keeps every record within ±127 and the design in place.
TEST(U01Bytes, HalfUnitMovesStayWithinRange) {
  fs::EnginePattern p;
  p.add(0.5, 0.5, StitchCommand::stitch());
  p.add(127.5, 0.5, StitchCommand::stitch());
  p.add(127.5, -126.5, StitchCommand::stitch());
  p.add(127.5, -126.5, StitchCommand::end());
  const fs::Bytes b = fs::write_u01(p);
  for (std::size_t i = 256; i + 3 <= b.size(); i += 3) {
    EXPECT_LE(b[i + 1], 127);
    EXPECT_LE(b[i + 2], 127);
  }
  const auto back = fs::read_u01(b);
  const auto pts = fixtures::stitch_points(back);
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts.back(), std::make_pair(128.0, -126.0));
  // The split half is a jump: the needle enters only at the design's three penetrations.
  EXPECT_EQ(pts.size(), 3u);
}

TEST(XxxBytes, HeaderRecordsAndColourTable) {
  fs::EnginePattern p;
  p.threads = {fs::PatternThread(fs::Rgb{9, 8, 7})};
  p.add(-10, 40, StitchCommand::stitch());
  p.add(-5, 37, StitchCommand::stitch());
  p.add(-5, 37, StitchCommand::stop());
  p.add(119, 37, StitchCommand::stitch());  // 124: one short record
  p.add(119, 37, StitchCommand::end());
  const fs::Bytes b = fs::write_xxx(p);
  auto le32 = [&](std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24);
  };
  EXPECT_EQ(le32(39), 1);
  EXPECT_EQ(le16s_at(b, 45), 129);  // width -10..119
  EXPECT_EQ(le16s_at(b, 47), 3);    // height 37..40
  EXPECT_EQ(le16s_at(b, 49), 119);
  EXPECT_EQ(le16s_at(b, 51), 37);
  EXPECT_EQ(le16s_at(b, 53), 10);  // reaches 10 left of the origin
  EXPECT_EQ(le16s_at(b, 55), 0);   // and nowhere below it
  EXPECT_EQ(slice(b, 242, 2), bytes({0x20, 0}));
  const std::size_t marker = static_cast<std::size_t>(le32(252));
  // The first stitch comes after a jump from the origin; y is stored north-positive.
  const fs::Bytes tail = {5, 0xFD, 0x7F, 0x08, 0, 0, 124, 0, 0x7F, 0x7F, 0x02, 0x14, 0,
                          0, 0,    9,    8,    7, 0, 9,   8, 7,    0,    0,    0,    0};
  EXPECT_EQ(slice(b, marker - 8, tail.size()), tail);
  EXPECT_EQ(le32(23), static_cast<int>(fs::prepare_export_stream(
                                           fs::convert_stops_to_color_changes(p), fs::kXxxProfile)
                                           .stitches.size() -
                                       1));
  EXPECT_EQ(b.size(), marker + 96);
  EXPECT_EQ(slice(b, b.size() - 6, 6), bytes({0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01}));
}

TEST(XxxBytes, TableHoldsTwentyOneThreads) {
  fs::EnginePattern p;
  for (int i = 0; i < 22; ++i)
    p.threads.push_back(fs::PatternThread(fs::Rgb{static_cast<std::uint8_t>(i + 1), 0, 0}));
  p.add(0, 0, StitchCommand::stitch());
  p.add(0, 0, StitchCommand::end());
  const fs::Bytes b = fs::write_xxx(p);
  const std::size_t marker = b.size() - 96;
  EXPECT_EQ(b[marker + 6 + 4 * 20 + 1], 21);
  EXPECT_EQ(slice(b, marker + 90, 6), bytes({0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01}));
}
