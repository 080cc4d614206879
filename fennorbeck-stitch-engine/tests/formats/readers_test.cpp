// The VP3, U01, XXX, HUS, 100 and 10o readers on small hand-built files, their error texts and
// offsets, and the read dispatch.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "fennorbeck/stitch/formats/hus.hpp"
#include "fennorbeck/stitch/formats/one_hundred.hpp"
#include "fennorbeck/stitch/formats/ten_o.hpp"
#include "fennorbeck/stitch/formats/u01.hpp"
#include "fennorbeck/stitch/formats/vp3.hpp"
#include "fennorbeck/stitch/formats/xxx.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::bytes;
using fixtures::error_of;
using fs::CommandKind;
using fs::StitchCommand;

namespace {

// (kind, x, y) of every record.
std::vector<std::tuple<CommandKind, double, double>> records(const fs::EnginePattern& p) {
  std::vector<std::tuple<CommandKind, double, double>> out;
  for (const auto& s : p.stitches) out.emplace_back(s.command.kind, s.x, s.y);
  return out;
}

// The header is all zeros, so item i of `tail` sits at offset `header` + i; with 256, the offsets
// in the messages below count from there.
fs::Bytes with_header(std::size_t header, std::initializer_list<int> tail) {
  fs::Bytes b(header, 0);
  for (int v : tail) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

// A minimal VP3 with one design and the given colour blocks (already encoded).
fs::Bytes vp3_file(const std::vector<fs::Bytes>& blocks, unsigned designs = 1) {
  // The header comes from the real writer, fed the smallest pattern, so that only the colour
  // blocks have to be encoded by hand.
  fs::EnginePattern p;
  p.add(0, 0, StitchCommand::stitch());
  p.add(0, 0, StitchCommand::end());
  fs::Bytes b = fs::write_vp3(p);
  // Everything from 224 on is replaced: two bytes of block count, high byte first, then the blocks
  // from 226. The positions 97 and 224 hold for what write_vp3 puts in front of the blocks for
  // this pattern; if that output changes length, they and the offsets in the error cases must move
  // with it.
  b.resize(224);
  b.push_back(0);
  b.push_back(static_cast<std::uint8_t>(blocks.size()));
  for (const auto& blk : blocks) b.insert(b.end(), blk.begin(), blk.end());
  // Byte 97 is the number of designs. Raising it does not add a design, so the caller has to
  // append the data of the further ones.
  b[97] = static_cast<std::uint8_t>(designs);
  return b;
}

// A colour block at start (0, 0) with n colour entries and the given stitch bytes.
fs::Bytes vp3_block(std::vector<std::array<int, 3>> colors, const fs::Bytes& stitches,
                    std::string description = "") {
  // The four bytes after the 0, 5, 0 tag are a placeholder for the block length, filled in at the
  // end when the size is known. With the block at 226 in the file, the colour count falls at 241
  // and the first colour at 243.
  fs::Bytes b = {0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b.push_back(static_cast<std::uint8_t>(colors.size()));
  b.push_back(0);
  for (auto c : colors) {
    b.insert(b.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                       static_cast<std::uint8_t>(c[2]), 0, 0, 0});
  }
  // The description length is written as a single significant byte, so texts must stay below 256
  // bytes. The bytes are copied unchecked, which lets a test pass in text that is not UTF-8.
  b.insert(b.end(), {5, 40, 0, 0, 0, static_cast<std::uint8_t>(description.size())});
  b.insert(b.end(), description.begin(), description.end());
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
  // The stitch data size counts the three lead bytes 0x0A, 0xF6, 0x00 but not the closing 0 added
  // after the stitches: two stitch bytes give 5.
  const auto size = static_cast<std::uint32_t>(stitches.size() + 3);
  b.insert(b.end(), {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                     static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
  b.insert(b.end(), {0x0A, 0xF6, 0x00});
  b.insert(b.end(), stitches.begin(), stitches.end());
  b.push_back(0);
  // The length leaves out the tag and the length field itself, 7 bytes together. A block with one
  // colour, no description and two stitch bytes is 52 bytes long, so 45 is stored, high byte
  // first, at 3 to 6.
  const auto bs = static_cast<std::uint32_t>(b.size() - 7);
  for (int i = 0; i < 4; ++i) b[3 + i] = static_cast<std::uint8_t>(bs >> (8 * (3 - i)));
  return b;
}

}  // namespace

TEST(Vp3Reader, ColourEntriesDesignsAndTexts) {
  // The stitch bytes are a move of 10 and -10 followed by the trim code 0x80, 0x03. The file's y
  // axis points the other way, so the stitch is expected at y = +10.
  const auto two = vp3_block({{1, 2, 3}, {4, 5, 6}}, bytes({10, 0xF6, 0x80, 0x03}));
  const auto none = vp3_block({}, bytes({}), "\xff\xfe");
  const fs::EnginePattern p = fs::read_vp3(vp3_file({two, none}));
  ASSERT_EQ(p.threads.size(), 2u);
  EXPECT_EQ(p.threads[0].color, (fs::Rgb{4, 5, 6}));  // the last entry
  EXPECT_EQ(p.threads[1].color, (fs::Rgb{0, 0, 0}));  // no entry: black
  EXPECT_EQ(p.threads[1].description, std::nullopt);  // invalid UTF-8 is absent
  using T = std::tuple<CommandKind, double, double>;
  // The second block has no stitches but still brings a colour change. Its start of (0, 0) does
  // not pull the position back, so the change and the end stay at (10, 10).
  EXPECT_EQ(records(p), (std::vector<T>{{CommandKind::Stitch, 10, 10},
                                        {CommandKind::Trim, 10, 10},
                                        {CommandKind::ColorChange, 10, 10},
                                        {CommandKind::End, 10, 10}}));
  EXPECT_EQ(p.stitches[2].command.thread_index(), 1);

  // Two designs of two colours: four threads, a colour change only inside each design.
  fs::Bytes b = vp3_file({two, two}, 2);
  // A design begins right after the count byte at 97. Copying from 98 to the end and appending it
  // gives a second, identical design to match the count of 2.
  fs::Bytes design(b.begin() + 98, b.end());
  b.insert(b.end(), design.begin(), design.end());
  const fs::EnginePattern d = fs::read_vp3(b);
  EXPECT_EQ(d.threads.size(), 4u);
  // Each design has one change between its two blocks; a change at the border between the designs
  // would make this 3.
  int changes = 0;
  for (const auto& s : d.stitches) changes += s.command.kind == CommandKind::ColorChange;
  EXPECT_EQ(changes, 2);
}

TEST(Vp3Reader, Errors) {
  const fs::Bytes good = vp3_file({vp3_block({{1, 2, 3}}, bytes({1, 1}))});
  // Both helpers work on a copy of `good`, so the cases do not affect each other. `cut` keeps the
  // first n bytes; `patched` overwrites in place and leaves the length alone.
  auto cut = [&](std::size_t n) { return fs::Bytes(good.begin(), good.begin() + n); };
  auto patched = [&](std::size_t at, std::initializer_list<int> v) {
    fs::Bytes b = good;
    for (int x : v) b[at++] = static_cast<std::uint8_t>(x);
    return b;
  };
  const std::size_t stitches = good.size() - 3;  // 1, 1, then the closing 0
  // A truncated field is reported where it starts, not where the file ends: with 75 bytes left,
  // the value that begins at 73 is named at 73. The bad colour tag sits at 226, the first byte of
  // the first block. The unknown subtype is the odd one out, reported just behind its two bytes.
  const struct {
    fs::Bytes file;
    std::string error;
  } cases[] = {
      {bytes({'%', 'v', 's', 'm'}), "vp3 parse error at offset 0: missing %vsm% magic"},
      {cut(7), "vp3 parse error at offset 6: truncated producer"},
      {cut(30), "vp3 parse error at offset 8: truncated producer"},
      {cut(65), "vp3 parse error at offset 64: expected file tag, EOF"},
      {patched(64, {0, 4, 0}),
       "vp3 parse error at offset 64: expected file tag [00, 02, 00], got [00, 04, 00]"},
      {cut(75), "vp3 parse error at offset 73: truncated right"},
      {cut(97), "vp3 parse error at offset 97: truncated designs"},
      {patched(226, {0, 5, 1}),
       "vp3 parse error at offset 226: expected color tag [00, 05, 00], got [00, 05, 01]"},
      {cut(243), "vp3 parse error at offset 243: truncated thread r"},
      {patched(stitches, {0x80, 0x05}),
       "vp3 parse error at offset " + std::to_string(stitches + 2) + ": unknown 0x80 subtype 0x05"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { fs::read_vp3(c.file); }), c.error);
  }
  // All four move bytes of the long stitch are present, yet it counts as truncated, so the record
  // needs more than those four. The offset is that of the first move byte: four of them and the
  // closing 0 make up the last five bytes.
  fs::Bytes lng = vp3_file({vp3_block({{1, 2, 3}}, bytes({0x80, 0x01, 0, 5, 0, 5}))});
  EXPECT_EQ(
      error_of([&] { fs::read_vp3(lng); }),
      "vp3 parse error at offset " + std::to_string(lng.size() - 5) + ": truncated long stitch");
}

// Records are three bytes: a control byte, then the y distance, then the x distance, both unsigned
// with their signs in the control byte. The low five bits select the command, so 0xC2 is the same
// command as 0x82 with y negated, and 0xE9 and 0xEA differ from each other only in the needle.
TEST(U01Reader, CodesAndSpeeds) {
  // Bit 6 marks a move down, bit 5 one to the left.
  const fs::Bytes f = with_header(256, {
                                           0xE9, 0, 0,  // needle 1 before sewing: first colour
                                           0xC0, 2, 3,  // stitch +3, -2
                                           0xA1, 1, 1,  // jump -1, +1
                                           0x82, 0, 4,  // FAST
                                           0x82, 0, 4,  // FAST again, moving: STITCH
                                           0xC2, 0, 0,  // FAST again, no move: nothing
                                           0x85, 0, 0,  // SLOW, then JUMP
                                           0x87, 0, 0,  // trim
                                           0xEA, 0, 0,  // needle 2: colour change
                                           0x88, 0, 0,  // stop
                                           0xF8, 5, 0,  // moves y by -5, then ends
                                           0xC0, 9, 9,  // not read
                                       });
  const fs::EnginePattern p = fs::read_u01(f);
  using T = std::tuple<CommandKind, double, double>;
  // Speed codes depend on the state before them. The first 0x82 gives a Fast record that also
  // carries its move, from x = 2 to 6; the second changes no speed and becomes a plain stitch at
  // 10; the third neither changes speed nor moves and leaves no record. The first needle leaves
  // none either, so the list starts with the stitch.
  EXPECT_EQ(records(p), (std::vector<T>{{CommandKind::Stitch, 3, -2},
                                        {CommandKind::Jump, 2, -1},
                                        {CommandKind::Fast, 6, -1},
                                        {CommandKind::Stitch, 10, -1},
                                        {CommandKind::Slow, 10, -1},
                                        {CommandKind::Jump, 10, -1},
                                        {CommandKind::Trim, 10, -1},
                                        {CommandKind::ColorChange, 10, -1},
                                        {CommandKind::Stop, 10, -1},
                                        {CommandKind::End, 10, -6}}));
  // One thread for each needle used, with colours taken from the default palette because they are
  // not in the records.
  ASSERT_EQ(p.threads.size(), 2u);
  EXPECT_EQ(p.threads[0].color, fs::kDefaultPalette[0]);
  EXPECT_EQ(p.threads[1].color, fs::kDefaultPalette[1]);
  // Without a needle set before the stitches, the first one after them is a colour change.
  const fs::EnginePattern late =
      fs::read_u01(with_header(256, {0xC0, 0, 1, 0xE9, 0, 0, 0xC0, 0, 1}));
  // The same 0xE9 that produced no record at the start of the data does so here, because a stitch
  // came before it.
  EXPECT_EQ(records(late), (std::vector<T>{{CommandKind::Stitch, 1, 0},
                                           {CommandKind::ColorChange, 1, 0},
                                           {CommandKind::Stitch, 2, 0},
                                           {CommandKind::End, 2, 0}}));
  // The end code applies its y distance but not its x distance: the 5 here is x and the position
  // stays at 0, while the 5 in the y place above moved the end from -1 to -6.
  EXPECT_EQ(records(fs::read_u01(with_header(256, {0xF8, 0, 5}))).back(),
            std::make_tuple(CommandKind::End, 0.0, 0.0));
  EXPECT_EQ(error_of([] { fs::read_u01(fs::Bytes(255, 0)); }),
            "u01 parse error at offset 255: shorter than 256-byte U01 header");
  // The first record fills 256 to 258, so the bad one is at 259. The message shows the masked
  // code: 0x9B without its top three bits is 0x1b.
  EXPECT_EQ(error_of([] {
              fs::read_u01(with_header(256, {0xC0, 0, 0, 0x9B, 0, 0}));
            }),
            "u01 parse error at offset 259: unknown U01 command code 0x1b");
}

TEST(XxxReader, RecordsTableAndErrors) {
  // Short stitch, long stitch, jump, colour change, end marker; black table entry then red.
  // Moves are north-positive.
  const fs::Bytes f =
      with_header(256, {3,   0xFE, 0x7D, 0x2C, 0x01, 0x9C, 0xFF, 0x7F, 0x01, 2, 2, 0x7F, 0x08,
                        0,   0,    0x7F, 0x7F, 0x02, 0x14, 0,    0,    0,    0, 0, 0,    0,
                        255, 0,    0,    0,    0,    0,    0,    0,    9,    9, 9});
  const fs::EnginePattern p = fs::read_xxx(f);
  using T = std::tuple<CommandKind, double, double>;
  // Short moves are signed bytes, so 0xFE is -2. The long stitch after 0x7D has two 16-bit values,
  // low byte first: 0x012C is 300 and 0xFF9C is -100, which takes (3, -2) to (303, -102).
  EXPECT_EQ(records(p), (std::vector<T>{{CommandKind::Stitch, 3, -2},
                                        {CommandKind::Stitch, 303, -102},
                                        {CommandKind::Jump, 305, -100},
                                        {CommandKind::ColorChange, 305, -100},
                                        {CommandKind::End, 305, -100}}));
  // Black is the first thread the colour change needs; the zero entry after red ends the table.
  ASSERT_EQ(p.threads.size(), 2u);
  // The table starts two bytes after the end marker, with four bytes to an entry and the colour in
  // the last three. The all-zero first entry counts as black because one colour change calls for
  // two threads. Once those are found, a zero entry is the end, so the 9, 9, 9 behind it never
  // becomes a thread.
  EXPECT_EQ(p.threads[0].color, (fs::Rgb{0, 0, 0}));
  EXPECT_EQ(p.threads[1].color, (fs::Rgb{255, 0, 0}));

  // With nothing in front of the marker and no table after it, the reader still supplies one
  // thread.
  const fs::EnginePattern empty = fs::read_xxx(with_header(256, {0x7F, 0x7F, 0x02, 0x14}));
  EXPECT_EQ(records(empty), (std::vector<T>{{CommandKind::End, 0, 0}}));
  EXPECT_EQ(empty.threads.size(), 1u);
  // The two records are the stitch and the end: control byte 0x18 stops the reading, so the 5, 5
  // before the marker adds nothing.
  EXPECT_EQ(
      records(fs::read_xxx(with_header(256, {1, 1, 0x7F, 0x18, 0, 0, 5, 5, 0x7F, 0x7F, 2, 0x14})))
          .size(),
      2u);

  // The marker bounds the stitch data, and a record may not borrow bytes from it. In the jump case
  // only 0x7F, 0x01 come before the marker, so the record at 258 is cut short even though the file
  // has four more bytes. The 0x7E case shows that this byte opens a long stitch just as 0x7D does.
  const struct {
    fs::Bytes file;
    const char* error;
  } cases[] = {
      {fs::Bytes(100, 0), "xxx parse error at offset 100: shorter than 256-byte XXX header"},
      {with_header(256, {1, 1}),
       "xxx parse error at offset 256: end marker 0x7F 0x7F 0x02 0x14 not found"},
      {with_header(256, {0x7F, 0x02, 0, 0, 0x7F, 0x7F, 2, 0x14}),
       "xxx parse error at offset 256: unknown control byte 0x02"},
      {with_header(256, {1, 1, 0x7F, 0x01, 0x7F, 0x7F, 2, 0x14}),
       "xxx parse error at offset 258: truncated control record"},
      {with_header(256, {0x7E, 0, 0, 0x7F, 0x7F, 2, 0x14}),
       "xxx parse error at offset 256: truncated long stitch"},
      {with_header(256, {1, 1, 1, 0x7F, 0x7F, 2, 0x14}),
       "xxx parse error at offset 258: truncated short stitch"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { fs::read_xxx(c.file); }), c.error);
}

TEST(OneHundredAndTenO, Records) {
  using T = std::tuple<CommandKind, double, double>;
  // 100: stitch +128 / -(-1); jump -127 / 0; colour change ignoring its moves; 2 bytes left over.
  const fs::EnginePattern h =
      fs::read_100(bytes({0x61, 0, 0x80, 0x81, 0x03, 0, 0xFF, 0, 0x02, 0, 9, 9, 1, 1}));
  // Records are four bytes with x in the third and y in the fourth. A distance byte up to 0x80 is
  // taken as it is, so 0x80 is +128; above that the low seven bits are a negative amount, so 0x81
  // is -1 and 0xFF is -127. The sign of y is then flipped, which turns -1 into 1. The jump goes
  // from 128 to 1.
  EXPECT_EQ(records(h), (std::vector<T>{{CommandKind::Stitch, 128, 1},
                                        {CommandKind::Jump, 1, 1},
                                        {CommandKind::ColorChange, 1, 1},
                                        {CommandKind::End, 1, 1}}));
  // The change still numbers its thread, although the reader returns no threads to look that
  // number up in.
  EXPECT_EQ(h.stitches[2].command.thread_index(), 1);
  EXPECT_TRUE(h.threads.empty());
  // 10o: stitch x -7 y -5 (bit 6: down); jump; trim; skipped; stop; colour change; 0x87 ends
  // the data.
  const fs::EnginePattern t =
      fs::read_10o(bytes({0x60, 5, 7,    0x10, 1, 2,    0x81, 9, 9,    0x8A, 9, 9, 0x82,
                          0,    0, 0x85, 0,    0, 0x87, 0,    0, 0x00, 5,    5, 1}));
  // Records are three bytes, with y before x as in U01: 0x10, 1, 2 moves from (-7, -5) to (-5,
  // -4). The 9, 9 in the trim and in the skipped 0x8A record do not count as moves. Reading stops
  // at 0x87, so neither the complete record after it nor the single leftover byte has any effect.
  EXPECT_EQ(records(t), (std::vector<T>{{CommandKind::Stitch, -7, -5},
                                        {CommandKind::Jump, -5, -4},
                                        {CommandKind::Trim, -5, -4},
                                        {CommandKind::Stop, -5, -4},
                                        {CommandKind::ColorChange, -5, -4},
                                        {CommandKind::End, -5, -4}}));
}

TEST(ReadDispatch, ExtensionsAreMatchedExactlyAfterLowerCasing) {
  // One 100 record, a stitch of 1 and 1 followed by the added end, which makes two. The same four
  // bytes serve below as input that the other readers reject.
  const fs::Bytes hundred = bytes({0x61, 0, 1, 1});
  EXPECT_EQ(fs::read_pattern_by_extension(hundred, "100").stitches.size(), 2u);
  EXPECT_EQ(fs::read_pattern_by_extension(hundred, "10O").stitches.size(), 1u);  // 0x61: ends
  // Apart from case, the name has to match in full: a leading dot, a trailing space or a shortened
  // name is refused, and the message quotes the lower-cased text.
  for (const char* e : {".hus", "hus ", "10", "vp"}) {
    EXPECT_EQ(error_of([&] { fs::read_pattern_by_extension(hundred, e); }),
              "unsupported format: " + fs::lower_ascii(e));
  }
  // The wording is that of the HUS reader, which proves that the upper-case name reached it: the
  // four bytes cover its first 32-bit value and the next one, at offset 4, is missing.
  EXPECT_EQ(error_of([&] { fs::read_pattern_by_extension(hundred, "HUS"); }),
            "hus parse error at offset 4: truncated u32");
  EXPECT_EQ(error_of([&] { fs::read_pattern_by_extension(hundred, "Vp3"); }),
            "vp3 parse error at offset 0: missing %vsm% magic");
  // Both messages mention the 256-byte header, so this part of the text is enough to tell a
  // reader's own complaint from an unsupported format.
  for (const char* e : {"u01", "xxx"}) {
    EXPECT_NE(error_of([&] { fs::read_pattern_by_extension(hundred, e); }).find("256-byte"),
              std::string::npos);
  }
}
