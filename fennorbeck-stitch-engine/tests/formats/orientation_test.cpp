// Which way up VP3, U01 and XXX files are. A small letter F with a second colour block above and
// to its right is written out byte by byte here, following the machines' conventions: the writer
// must produce exactly these bytes and the reader must place both blocks from them. The bytes are
// built by hand, so writer and reader cannot agree on a wrong sign.
#include <gtest/gtest.h>

#include <string_view>

#include "fixtures.hpp"
#include "fennorbeck/stitch/formats/u01.hpp"
#include "fennorbeck/stitch/formats/vp3.hpp"
#include "fennorbeck/stitch/formats/xxx.hpp"

namespace fs = fennorbeck::stitch;
using fs::CommandKind;
using fs::StitchCommand;

namespace {

// In 0.1 mm, y up. The stem runs from (-10, -5) up to (-10, 15); the middle bar reaches 5 to the
// right at y 5, the top bar 10 at y 15. After the colour change a jump leads up and right to
// (20, 35) and one stitch goes to (24, 38).
fs::EnginePattern two_colour_f() {
  fs::EnginePattern p;
  fs::PatternThread a(fs::Rgb{0x11, 0x22, 0x33});
  a.description = "A";
  fs::PatternThread b(fs::Rgb{0x44, 0x55, 0x66});
  b.description = "B";
  p.threads = {a, b};
  p.add(-10, -5, StitchCommand::jump());
  for (auto [x, y] : {std::pair{-10, -5}, {-10, 5}, {-5, 5}, {-10, 5}, {-10, 15}, {0, 15}}) {
    p.add(x, y, StitchCommand::stitch());
  }
  p.add(0, 15, StitchCommand::color_change(1));
  p.add(20, 35, StitchCommand::jump());
  p.add(20, 35, StitchCommand::stitch());
  p.add(24, 38, StitchCommand::stitch());
  p.add(24, 38, StitchCommand::end());
  return p;
}

using Sewn = std::vector<std::tuple<CommandKind, double, double>>;

// What a reader must give back: the stitches of both blocks in place, the change between them.
const Sewn kSewn = {
    {CommandKind::Stitch, -10, -5},    {CommandKind::Stitch, -10, 5},
    {CommandKind::Stitch, -5, 5},      {CommandKind::Stitch, -10, 5},
    {CommandKind::Stitch, -10, 15},    {CommandKind::Stitch, 0, 15},
    {CommandKind::ColorChange, 0, 15}, {CommandKind::Stitch, 20, 35},
    {CommandKind::Stitch, 24, 38},
};

Sewn sewn(const fs::EnginePattern& p) {
  Sewn out;
  for (const auto& s : p.stitches) {
    const auto k = s.command.kind;
    if (k == CommandKind::Stitch || k == CommandKind::ColorChange) out.emplace_back(k, s.x, s.y);
  }
  return out;
}

struct Writer {
  fs::Bytes out;
  Writer& b(std::initializer_list<int> v) {
    for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
    return *this;
  }
  Writer& le16(int v) { return b({v & 0xFF, (v >> 8) & 0xFF}); }
  Writer& le32(std::uint32_t v) {
    return le16(static_cast<int>(v & 0xFFFF)).le16(static_cast<int>(v >> 16));
  }
  Writer& be16(int v) { return b({(v >> 8) & 0xFF, v & 0xFF}); }
  Writer& be32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return be16(static_cast<int>(u >> 16)).be16(static_cast<int>(u & 0xFFFF));
  }
  Writer& zeros(std::size_t n) {
    out.insert(out.end(), n, 0);
    return *this;
  }
  Writer& text(std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
    return *this;
  }
  Writer& utf16(std::string_view s) {
    be16(static_cast<int>(2 * s.size()));
    for (char c : s) be16(c);
    return *this;
  }
  void set_be32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
  }
};

// U01: y in the header is north-positive (min x, min y, max x, max y of the pattern, then the
// end point); a record's control byte is 0x80 + code, plus 0x40 for a move down and 0x20 for a
// move left (both set for no move), then |dy| and |dx|.
fs::Bytes u01_bytes() {
  Writer w;
  w.text(std::string(128, '0'));
  w.le16(-10).le16(-5).le16(24).le16(38);  // extents
  w.le32(0);
  w.le32(14);           // 12 stream records (END included) + 2
  w.le16(24).le16(38);  // end point
  w.zeros(108);
  w.b({0x81 | 0x40 | 0x20, 5, 10});  // jump (-10, -5): down and left
  w.b({0xE9, 0, 0});                 // needle 1 before the first stitch
  w.b({0xE0, 0, 0});                 // stitch in place
  w.b({0xA0, 10, 0});                // up 10: bit 6 clear; no x move: bit 5 set
  w.b({0xC0, 0, 5});                 // right 5
  w.b({0xE0, 0, 5});                 // left 5
  w.b({0xA0, 10, 0});                // up 10
  w.b({0xC0, 0, 10});                // right 10: the top bar
  w.b({0xEA, 0, 0});                 // colour change: needle 2
  w.b({0x81, 20, 20});               // jump up and right
  w.b({0xE0, 0, 0});
  w.b({0x80, 3, 4});  // up 3, right 4
  w.b({0xF8, 0, 0});
  return w.out;
}

// XXX: every y is north-positive, in the records as in the header.
fs::Bytes xxx_bytes() {
  Writer w;
  w.zeros(23).le32(11);  // 23: records before END
  w.zeros(12).le32(1);   // 39
  w.zeros(2);
  w.le16(34).le16(43);  // 45: width -10..24, height -5..38
  w.le16(24).le16(38);  // 49: end point
  w.le16(10).le16(5);   // 53: how far the design reaches left of and below the origin
  w.zeros(242 - 57).le16(32);
  w.zeros(8).le32(284);                             // 252: offset of the end marker
  w.b({0x7F, 0x01, 0xF6, 0xFB});                    // jump (-10, -5)
  w.b({0, 0, 0, 10, 5, 0, 0xFB, 0, 0, 10, 10, 0});  // the F: (0,0) (0,+10) (+5,0) (-5,0) ...
  w.b({0x7F, 0x08, 0, 0});                          // colour change
  w.b({0x7F, 0x01, 20, 20});                        // jump up and right
  w.b({0, 0, 4, 3});
  w.b({0x7F, 0x7F, 0x02, 0x14, 0, 0});
  w.b({0, 0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66}).zeros(19 * 4);
  w.b({0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01});
  return w.out;
}

// VP3: the header's extents, the design centre, the blocks' starts and their shifts are
// north-positive, in 0.001 mm; the stitch records are south-positive, in 0.1 mm.
// Extents x -10..24, y -5..38: width 34, height 43, centre (24 - 17, 38 - 21.5) = (7, 16.5),
// truncated to (7, 16).
fs::Bytes vp3_bytes() {
  constexpr std::string_view producer = "Produced by     Software Ltd";
  Writer w;
  w.text(std::string_view("%vsm%\0", 6)).utf16(producer);
  w.b({0, 2, 0}).be32(0);                          // 67: file block size, set below
  w.be16(0);                                       // notes
  w.be32(2400).be32(3800).be32(-1000).be32(-500);  // max x, max y, min x, min y
  w.be32(11);                                      // stream records before END
  w.b({0, 2, 0x0C, 0, 1});                         // two colours, one design
  w.b({0, 3, 0}).be32(0);                          // 101: design block size, set below
  w.be32(700).be32(1600);                          // centre
  w.zeros(3);
  w.be32(-1700).be32(1700).be32(-2100).be32(2100).be32(3400).be32(4300);
  w.be16(0).b({0x64, 0x64}).be32(4096).be32(0).be32(0).be32(4096);
  w.text("xxPP").b({1, 0}).utf16(producer).be16(2);
  // Block A opens at the origin: start (0 - 7, 0 - 16); it ends at (0, 15).
  w.b({0, 5, 0}).be32(56).be32(-700).be32(-1600);
  w.b({1, 0, 0x11, 0x22, 0x33, 0, 0, 0, 5, 40}).be16(0).be16(1).text("A").be16(0);
  w.be32(0).be32(1500);  // shift to its last stitch: (0, +15)
  w.b({0, 1, 0}).be32(15).b({0x0A, 0xF6, 0});
  w.b({0xF6, 5, 0, 0xF6, 5, 0, 0xFB, 0, 0, 0xF6, 10, 0});  // down 5 from the origin, then up 10
  w.b({0});
  // Block B opens at the colour change (0, 15): start (0 - 7, 15 - 16); it ends at (24, 38).
  w.b({0, 5, 0}).be32(50).be32(-700).be32(-100);
  w.b({1, 0, 0x44, 0x55, 0x66, 0, 0, 0, 5, 40}).be16(0).be16(1).text("B").be16(0);
  w.be32(2400).be32(2300);
  w.b({0, 1, 0}).be32(9).b({0x0A, 0xF6, 0});
  w.b({20, 0xEC, 4, 0xFD, 0x80, 0x03});  // the jump folds into (+20, up 20), then (+4, up 3)
  w.b({0});
  w.set_be32(67, static_cast<std::uint32_t>(w.out.size() - 71));
  w.set_be32(101, static_cast<std::uint32_t>(w.out.size() - 105));
  return w.out;
}

}  // namespace

TEST(Orientation, WritersAndReadersFollowTheMachines) {
  const struct {
    const char* format;
    fs::Bytes bytes;
    fs::Bytes (*write)(const fs::EnginePattern&);
    fs::EnginePattern (*read)(fs::ByteView);
  } cases[] = {
      {"u01", u01_bytes(), fs::write_u01, fs::read_u01},
      {"xxx", xxx_bytes(), fs::write_xxx, fs::read_xxx},
      {"vp3", vp3_bytes(), fs::write_vp3, fs::read_vp3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const fs::Bytes written = c.write(two_colour_f());
    ASSERT_EQ(written.size(), c.bytes.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      ASSERT_EQ(int{written[i]}, int{c.bytes[i]}) << "first difference at byte " << i;
    }
    const fs::EnginePattern back = c.read(c.bytes);
    EXPECT_EQ(sewn(back), kSewn);
    EXPECT_EQ(back.threads.size(), 2u);
  }
}
