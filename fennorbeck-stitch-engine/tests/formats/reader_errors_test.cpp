/*
 * Feeds hand-built and freshly encoded byte buffers to the pattern and colour side-file readers
 * and compares the exact text of the error, or the exact colours and bytes, that come back. The
 * small builders lay out a valid prefix for one format, and each case then damages or cuts one
 * spot, so the offset in the expected message can be worked out from the builder's sizes. Pattern
 * cases go through the extension dispatch, not through a format's own reader. The side-file tests
 * write and reread threads, then lay them over the blocks of a machine file.
 */
#include <gtest/gtest.h>

#include "fennorbeck/stitch/formats/sidecar.hpp"
#include "fixtures.hpp"

namespace fs = fennorbeck::stitch;
using fixtures::error_of;

namespace {

// A literal passed as `a` ends at its first NUL, because it is converted to a string_view, so zero
// bytes have to come in through `b`. No terminator is added: "#PEC0001" gives exactly 8 bytes.
fs::Bytes concat(std::string_view a, std::initializer_list<int> b = {}) {
  fs::Bytes out(a.begin(), a.end());
  for (int v : b) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// A JEF header with no colours whose records start at 116, followed by `records`.
fs::Bytes jef(std::initializer_list<int> records) {
  fs::Bytes out(116, 0);
  // The first bytes hold the stitch offset, low byte first, so 116 points just past the header and
  // the first record byte is at offset 116 in the expected messages.
  out[0] = 116;
  for (int v : records) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// A PEC file with one colour and the given stitch bytes.
fs::Bytes pec(std::initializer_list<int> records) {
  fs::Bytes out = concat("#PEC0001LA:");
  // The label field is padded with spaces up to offset 56. The colour count byte follows at 56 and
  // stores one less than the number of colours, so 0 means one; its palette index 20 is at 57.
  // Padding to 536 puts the first stitch byte at 536, the offset the record errors name.
  out.resize(8 + 48, 0x20);
  out.push_back(0);
  out.push_back(20);
  out.resize(8 + 528, 0);
  for (int v : records) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// The version text lands at offset 4 and `rest` at offset 8 when the version has four characters.
// The first four bytes of `rest` are the PEC offset, low byte first; the value 12 used below
// points directly behind that field.
fs::Bytes pes(std::string_view version, std::initializer_list<int> rest) {
  fs::Bytes out = concat("#PES");
  out.insert(out.end(), version.begin(), version.end());
  for (int v : rest) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

}  // namespace

TEST(ReaderErrors, MessagesAndOffsets) {
  struct Case {
    const char* ext;
    fs::Bytes bytes;
    std::string message;
  };
  // A count byte of 255 announces 256 colour entries from offset 57, but the 68-byte file has only
  // 11 bytes left there.
  fs::Bytes long_pec_table = concat("#PEC0001");
  long_pec_table.resize(8 + 48, 0x20);
  long_pec_table.push_back(255);
  long_pec_table.resize(8 + 60, 1);
  // Cutting to 308 bytes keeps the whole colour table and ends the file before the stitch block at
  // 536, so the error names the file's end.
  fs::Bytes short_pec = pec({});
  short_pec.resize(8 + 300);
  // After the PEC offset, the four zeros at 16 to 19 are read as empty strings. The 3 at offset 20
  // is the length of the comments, whose body starts at 21 and has one byte instead of three.
  fs::Bytes v6 = pes("0060", {12, 0, 0, 0, 1, 0, '0', '2', 0, 0, 0, 0, 3, 'a'});
  // Record errors name the start of the record, not the missing byte: in the five-byte EXP case
  // the control record begins at 2 and lacks its fourth byte. The long-form PEC axis is the
  // exception, reported at 537 where the second axis begins. The PES version literal is split
  // after \x80 because a hex escape takes in every hex digit that follows, and would swallow the
  // 1.
  const Case cases[] = {
      {"dst", fs::Bytes(100, 0x20),
       "dst parse error at offset 100: file shorter than 512-byte header"},
      {"exp", {0x0A}, "exp parse error at offset 0: truncated stitch record"},
      {"exp",
       {0x0A, 0x00, 0x80, 0x01, 0x00},
       "exp parse error at offset 2: truncated control record"},
      {"exp", {0x80, 0x03, 0x00, 0x00}, "exp parse error at offset 0: unknown control byte 0x03"},
      {"exp", {0x80, 0x08, 0x00, 0x00}, "exp parse error at offset 0: unknown control byte 0x08"},
      {"jef", fs::Bytes(50, 0), "jef parse error at offset 50: shorter than minimum JEF header"},
      {"jef",
       [] {
         auto b = jef({});
         // 0xE8, 0x03 is 0x03E8 with the low byte first, which is the 1000 in the message; the
         // file itself stays 116 bytes long.
         b[0] = 0xE8;
         b[1] = 0x03;
         return b;
       }(),
       "jef parse error at offset 0: stitch offset 1000 exceeds file size 116"},
      {"jef", jef({0x80}), "jef parse error at offset 116: truncated control record"},
      {"jef", jef({0x80, 0x01, 0x00}), "jef parse error at offset 116: truncated control record"},
      {"jef", jef({0x80, 0x05, 0x00, 0x00}),
       "jef parse error at offset 116: unknown control byte 0x05"},
      {"jef", jef({0x01, 0x01, 0x10}), "jef parse error at offset 118: truncated stitch record"},
      {"pec", concat("#PEC0002"), "pec parse error at offset 0: missing #PEC0001 magic"},
      {"pec", concat("#PEC0001LA:"), "pec parse error at offset 11: shorter than PEC header"},
      {"pec", long_pec_table, "pec parse error at offset 57: color table extends past EOF"},
      {"pec", short_pec, "pec parse error at offset 308: truncated before stitch block"},
      {"pec", pec({}), "pec parse error at offset 536: truncated axis"},
      {"pec", pec({0x0A}), "pec parse error at offset 536: truncated record (missing dy)"},
      {"pec", pec({0x0A, 0x90}), "pec parse error at offset 537: truncated long-form axis"},
      {"pec", pec({0xFE, 0xB0}), "pec parse error at offset 536: truncated color-change sequence"},
      {"pes", concat("#PEX0001abcd"), "pes parse error at offset 0: missing #PES magic"},
      {"pes", concat("#PES"), "pes parse error at offset 0: missing #PES magic"},
      {"pes",
       pes("00\x80"
           "1",
           {0, 0, 0, 0}),
       "pes parse error at offset 4: version field is not ASCII"},
      {"pes", pes("0001", {99, 0, 0, 0}),
       "pes parse error at offset 8: PEC offset 99 exceeds file size 12"},
      {"pes", pes("0099", {12, 0, 0, 0}),
       "unsupported feature: PES version 0099; supported: 0001, 0020, 0030, 0040, 0050, 0060, "
       "0070, 0080, 0090, 0100"},
      {"pes", v6, "pes parse error at offset 21: truncated v6 header comments body"},
      {"pes", pes("0020", {12, 0, 0, 0, 1, 2, 3}),
       "pes parse error at offset 0: no CSewSeg block found in PES v2..v10 file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { fs::read_pattern_by_extension(c.bytes, c.ext); }), c.message)
        << c.message;
  }
  // CSewSeg errors (the section is searched for when the PEC offset holds no block).
  auto csewseg = [](std::initializer_list<int> body) {
    // The PES header takes 12 bytes and the seven-letter name covers 12 to 18, so `body` starts at
    // offset 19. An error about the block as a whole names 12, one about a segment names 19.
    fs::Bytes b = pes("0030", {12, 0, 0, 0});
    fs::Bytes name = concat("CSewSeg");
    b.insert(b.end(), name.begin(), name.end());
    for (int v : body) b.push_back(static_cast<std::uint8_t>(v));
    return b;
  };
  // A segment header is six bytes with the point count in the last two, low byte first. Three
  // bytes are too few for it; a count of 0 leaves the block without stitches; 0xFF, 0xFF claims
  // 65535 points with only two bytes behind it.
  const std::pair<fs::Bytes, std::string> sew[] = {
      {csewseg({0, 0, 1}), "pes parse error at offset 19: truncated CSewSeg segment header"},
      {csewseg({5, 0, 1, 0, 0, 0}),
       "pes parse error at offset 12: CSewSeg block contained no stitches"},
      {csewseg({0, 0, 1, 0, 0xFF, 0xFF, 1, 0}),
       "pes parse error at offset 19: CSewSeg segment with 65535 points exceeds file size at "
       "offset 19"},
  };
  for (const auto& [bytes, message] : sew) {
    EXPECT_EQ(error_of([&] { fs::read_pattern_by_extension(bytes, "pes"); }), message);
  }
}

TEST(SideFiles, WrittenBytes) {
  fs::PatternThread red({0xff, 0, 0});
  fs::PatternThread blue({0, 0, 0xff});
  blue.description = "Blue";
  blue.chart = "X";
  EXPECT_EQ(fs::write_color_sidecar({red, blue}, "edr"),
            fixtures::bytes({0xFF, 0, 0, 0, 0, 0, 0xFF, 0}));
  const fs::Bytes inf = fs::write_color_sidecar({red, blue}, "INF");
  // Numbers are stored high byte first. The third one, 43, is the size of the whole file: 16
  // header bytes plus records of 11 and 16. A record counts its own two length bytes, so red takes
  // 2 + 2 + 3 + 2 and two lone terminators for its empty texts, 11 in all, while "Blue" and "X"
  // add five letters to make 16.
  EXPECT_EQ(inf, fixtures::bytes({0, 0, 0,  1,    0, 0,    0,   8,   0,   0,   0, 43,  0, 0,  0,
                                  2, 0, 11, 0,    0, 0xFF, 0,   0,   0,   1,   0, 0,   0, 16, 0,
                                  1, 0, 0,  0xFF, 0, 1,    'B', 'l', 'u', 'e', 0, 'X', 0}));
  const fs::Bytes col = fs::write_color_sidecar({red, blue}, "col");
  EXPECT_EQ(std::string(col.begin(), col.end()), "2\n0,255,0,0\n1,0,0,255\n");
  // Only the colour is compared, since EDR and COL have no room for the description and chart.
  for (const char* ext : {"inf", "edr", "col"}) {
    EXPECT_EQ(fs::read_color_sidecar(fs::write_color_sidecar({red, blue}, ext), ext)[1].color,
              blue.color);
  }
  // INF keeps the texts too, so the whole thread has to survive the round trip.
  EXPECT_EQ(fs::read_color_sidecar(inf, "inf")[1], blue);
  EXPECT_EQ(error_of([] { fs::encode_color_sidecar({}, "txt"); }), "unsupported format: txt");
}

TEST(SideFiles, ReaderErrors) {
  // In the third INF case a count of 0xFFFFFFFF is not itself an error: reading goes on to record
  // 0 at offset 16, which has two of its nine fixed bytes. COL offsets name the start of the line,
  // so the short second line of "1\n0,1,2\n" is reported at 2.
  const std::tuple<const char*, fs::Bytes, std::string> cases[] = {
      {"inf", fixtures::bytes({0, 0, 0, 1}), "inf parse error at offset 4: header truncated"},
      {"inf", fixtures::bytes({0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0}),
       "inf parse error at offset 0: bad magic (2, 8); expected (1, 8)"},
      {"inf", fixtures::bytes({0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 9}),
       "inf parse error at offset 16: record 0 fixed prefix truncated"},
      {"edr", fs::Bytes(6, 0),
       "edr parse error at offset 0: EDR file size must be a multiple of 4; got 6"},
      {"col", concat("\xff\xfe"), "col parse error at offset 0: not UTF-8: invalid byte sequence"},
      {"col", concat(""),
       "col parse error at offset 0: empty file (expected color count on line 1)"},
      {"col", concat("two\n"),
       "col parse error at offset 0: count two is not an integer: invalid digit found in string"},
      {"col", concat("1\n0,1,2\n"),
       "col parse error at offset 2: expected at least 4 comma-separated fields, got 3"},
  };
  for (const auto& [ext, bytes, message] : cases) {
    EXPECT_EQ(error_of([&] { fs::read_color_sidecar(bytes, ext); }), message);
  }
}

TEST(SideFiles, AppliedToMachineFiles) {
  // A DST of three colour blocks has no threads; a COL of three (five fields on a line is
  // fine) gives the blocks their colours.
  std::vector<fs::EncodableBlock> blocks = {fixtures::block("#000000", {0, 0, 1, 1, 0, 1}),
                                            fixtures::block("#111111", {2, 0, 1, 3, 0, 1}),
                                            fixtures::block("#222222", {4, 0, 1, 5, 0, 1})};
  const fs::Bytes dst = fs::encode_pattern(blocks, "dst", {});
  const fs::Bytes col = concat("3\n0,255,0,0,extra\n1,0,255,0\n2,0,0,255\n");
  auto out = fs::read_embroidery_file_with_sidecar(dst, "dst", col, "col");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].color, "#ff0000");
  EXPECT_EQ(out[2].color, "#0000ff");
  // Fewer side-file threads than the pattern's change only the first; the machine file's own
  // error is reported before the side file's.
  const fs::Bytes exp = fs::encode_pattern(blocks, "exp", {});
  // Four EDR bytes make a single thread, fewer than the three blocks.
  out = fs::read_embroidery_file_with_sidecar(exp, "exp", fixtures::bytes({1, 2, 3, 0}), "edr");
  EXPECT_EQ(out[0].color, "#010203");
  // EXP stores no colours, so the "#111111" given to the encoder is gone and the block shows the
  // reader's palette colour.
  EXPECT_EQ(out[1].color, fs::color_to_hex(fs::kDefaultPalette[1]));
  // Both inputs are bad here: an empty COL fails by itself with the "empty file" message, so the
  // text shows which check came first.
  EXPECT_EQ(
      error_of([&] { fs::read_embroidery_file_with_sidecar(fs::Bytes(3, 0), "dst", {}, "col"); }),
      "dst parse error at offset 3: file shorter than 512-byte header");
  // The encoder writes the blocks' threads.
  EXPECT_EQ(fs::encode_color_sidecar(blocks, "edr"),
            fixtures::bytes({0, 0, 0, 0, 0x11, 0x11, 0x11, 0, 0x22, 0x22, 0x22, 0}));
}
