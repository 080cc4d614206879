/*
 * Builds damaged and unusual fonts and checks that FontFace and layout_text refuse or read them as
 * expected. Damage enters at three levels: the builder's own fields, its table hook, which runs
 * before the directory is written, and patches to the finished bytes. The refusal cases form one
 * list, and a single test runs each of them through both entry points. The remaining tests cover
 * fonts that must open even though some glyph in them cannot be outlined, the choice of kerning
 * table, and whether has_contours agrees with real decoding. Byte positions in the edits follow
 * the exact layout FontBuilder writes, so a change there can make a case miss its target.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "../font_builder.hpp"
#include "fennorbeck/lettering/fallback_font.hpp"
#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/lettering/text_layout.hpp"

namespace fennorbeck::lettering {
namespace {

using namespace testing;

using Tables = std::map<std::string, Bytes>;

// The directory is computed after the edit, so the font is consistent apart from what the edit
// broke. A shortened table, for instance, is listed with its new length.
Bytes edited(std::function<void(Tables&)> edit) {
  FontBuilder f = sample_font();
  f.editTables = std::move(edit);
  return f.truetype();
}

// The new glyph gets index 8 and the code point Z, which the layout half of the refusal test asks
// for.
Bytes with_glyph(TestGlyph g) {
  FontBuilder f = sample_font();
  f.add(std::move(g), U'Z');
  return f.truetype();
}

TestGlyph composite(std::vector<Component> parts) {
  TestGlyph g;
  g.components = std::move(parts);
  return g;
}

// Sample font with the directory entry of `tag` patched: field 8 = offset, 12 = length.
Bytes patched_directory(const std::string& tag, std::size_t field, std::uint32_t value) {
  // The patch goes in after assembly, so only the directory entry is wrong and the table bytes
  // stay intact. A tag that is not found returns the font unchanged.
  Bytes b = sample_font().truetype();
  const int tables = b[4] << 8 | b[5];
  for (int t = 0; t < tables; ++t)
    if (std::string(b.begin() + 12 + 16 * t, b.begin() + 16 + 16 * t) == tag)
      set32(b, 12 + 16 * t + field, value);
  return b;
}

// Global subroutines that each call the next ten times, ten levels deep.
Bytes exponential_cff() {
  FontBuilder f = sample_font();
  // Keeps just .notdef and A; the cmap is cut to match.
  f.glyphs.resize(2);
  f.cmap = {{U'A', 1}};
  // A stored call operand is the subroutine number minus 107, the bias for small sets, so -106 in
  // subroutine 0 calls subroutine 1. The last one only returns, yet following every call would run
  // it 10^9 times.
  for (int i = 0; i < 10; ++i) {
    std::string body;
    if (i < 9)
      for (int k = 0; k < 10; ++k) body += std::to_string(i + 1 - 107) + " callgsubr ";
    f.globalSubrs.push_back(body + "return");
  }
  // Operand -107 calls subroutine 0, the top of the chain.
  f.glyphs[1].charstring = {"0", "0", "rmoveto", "-107", "callgsubr", "endchar"};
  return f.cff();
}

// One font that must not open: face is the index to ask for, and message is the exact text of the
// expected FontError.
struct Refusal {
  const char* name;
  Bytes font;
  std::uint32_t face;
  const char* message;
};

std::vector<Refusal> refusals() {
  const Bytes good = sample_font().truetype();
  FontBuilder wide = sample_font();
  std::vector<Refusal> r = {
      {"empty", {}, 0, "malformed font"},
      {"truncated header", Bytes(good.begin(), good.begin() + 10), 0, "malformed font"},
      {"other format", Bytes{'w', 'O', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "unknown magic"},
      {"second face of a single font", good, 1, "face index is out of bounds"},
      {"third face of two", collection({good, good}), 2, "face index is out of bounds"},
      {"collection face past the end",
       [&] {
         // Byte 12 holds the first face's offset, right after the collection header.
         Bytes b = collection({good});
         set32(b, 12, std::uint32_t(b.size() + 100));
         return b;
       }(),
       0, "malformed font"},
      {"directory past the end",
       [&] {
         // Bytes 4 and 5 are the table count; 32767 records of 16 bytes reach far beyond the file.
         Bytes b = good;
         set16(b, 4, 0x7FFF);
         return b;
       }(),
       0, "malformed font"},
      {"table past the end", patched_directory("glyf", 12, 0x7FFFFFF0), 0, "malformed font"},
      {"table offset past the end", patched_directory("cmap", 8, 0xFFFFFFF0), 0, "malformed font"},
      {"no head", edited([](Tables& t) { t.erase("head"); }), 0,
       "the head table is missing or malformed"},
      {"short head", edited([](Tables& t) { t["head"].resize(40); }), 0,
       "the head table is missing or malformed"},
      {"head without its magic", edited([](Tables& t) { set32(t["head"], 12, 0); }), 0,
       "the head table is missing or malformed"},
      {"no hhea", edited([](Tables& t) { t.erase("hhea"); }), 0,
       "the hhea table is missing or malformed"},
      {"short hhea", edited([](Tables& t) { t["hhea"].resize(30); }), 0,
       "the hhea table is missing or malformed"},
      {"no maxp", edited([](Tables& t) { t.erase("maxp"); }), 0,
       "the maxp table is missing or malformed"},
      {"hmtx shorter than its metrics", edited([](Tables& t) { t["hmtx"].resize(8); }), 0,
       "malformed font"},
      {"no long metrics", edited([](Tables& t) { set16(t["hhea"], 34, 0); }), 0, "malformed font"},
      {"more glyphs than loca holds", edited([](Tables& t) { set16(t["maxp"], 4, 500); }), 0,
       "malformed font"},
      {"loca past glyf", edited([](Tables& t) {
         // The last entry is the end of the last glyph, so only that glyph's range leaves glyf.
         Bytes& loca = t["loca"];
         set32(loca, loca.size() - 4, 0x100000);
       }),
       0, "malformed font"},
      {"loca going backwards", edited([](Tables& t) {
         // Entries 1 and 2 bound glyph 1, which now runs from 40 back to 0.
         set32(t["loca"], 8, 0);
         set32(t["loca"], 4, 40);
       }),
       0, "malformed font"},
      {"unknown loca format", edited([](Tables& t) { set16(t["head"], 50, 2); }), 0,
       "malformed font"},
      {"points past the glyph",
       [] {
         TestGlyph g;
         g.raw = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0xE7, 0, 0, 1, 0};  // 1000 points, 2 bytes
         return with_glyph(g);
       }(),
       0, "malformed font"},
      {"contour ends going backwards",
       [] {
         TestGlyph g;
         // Two contours whose end points are 3 and then 1, where they should ascend.
         g.raw = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1,
                  0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
         return with_glyph(g);
       }(),
       0, "malformed font"},
      {"last contour a lone off-curve point",
       [] {
         TestGlyph g;
         // The first contour is sound, so the fault shows only once the reader reaches the second,
         // a single control point with no on-curve point beside it.
         g.contours = {{{0, 0}, {100, 0}, {0, 100}}, {{50, 50, false}}};
         return with_glyph(g);
       }(),
       0, "malformed font"},
      {"component of itself",
       [] {
         FontBuilder f = sample_font();
         // The size is read before add() appends, so it equals the index the new glyph receives.
         f.add(composite({{int(f.glyphs.size()), 0, 0}}), U'Z');
         return f.truetype();
       }(),
       0, "malformed font"},
      {"components in a cycle",
       [] {
         FontBuilder f = sample_font();
         // Y becomes glyph 8 and Z glyph 9. Y names 9 before it exists, and Z points back to 8;
         // the sound component A comes first in Y.
         const int first = int(f.glyphs.size());
         f.add(composite({{1, 0, 0}, {first + 1, 0, 0}}), U'Y');
         f.add(composite({{first, 0, 0}}), U'Z');
         return f.truetype();
       }(),
       0, "malformed font"},
      {"components nested too deep",
       [] {
         FontBuilder f = sample_font();
         int below = 1;
         // Each glyph wraps the one before it, twenty levels above A. There is no cycle, so depth
         // alone is the reason to refuse.
         for (int i = 0; i < 20; ++i) below = f.add(composite({{below, 0, 0}}));
         // Only the outermost glyph gets a code point, as the loop adds them all unmapped.
         f.cmap[U'Z'] = below;
         return f.truetype();
       }(),
       0, "malformed font"},
      {"component that does not exist", with_glyph(composite({{999, 0, 0}})), 0, "malformed font"},
      {"component record past the glyph",
       [] {
         TestGlyph g;
         // Flags 0x23 promise two 16-bit arguments and a further component, but only two bytes
         // follow the glyph index.
         g.raw = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x23, 0, 1, 0, 0};
         return with_glyph(g);
       }(),
       0, "malformed font"},
      {"no Unicode cmap", edited([](Tables& t) { set16(t["cmap"], 4, 1); }), 0, "malformed font"},
      {"cmap subtable past the table", edited([](Tables& t) { set32(t["cmap"], 8, 0xFFFF0); }), 0,
       "malformed font"},
      {"cmap segments past the table", edited([](Tables& t) { set16(t["cmap"], 12 + 6, 0xFFF0); }),
       0, "malformed font"},
      {"kern pairs past the table",
       [] {
         FontBuilder f = sample_font();
         f.kernPairs = {{1, 2, -50}};
         // Byte 10 is the pair count: 5000 pairs are claimed and one is present.
         f.editTables = [](Tables& t) { set16(t["kern"], 10, 5000); };
         return f.truetype();
       }(),
       0, "malformed font"},
      {"GPOS coverage past the table",
       [] {
         FontBuilder f = sample_font();
         f.gposPairs = {{1, 2, -50}};
         // The subtable starts at 22 and its coverage at 22 + 12 = 34, so byte 36 is the coverage
         // glyph count.
         f.editTables = [](Tables& t) { set16(t["GPOS"], 36, 4000); };
         return f.truetype();
       }(),
       0, "malformed font"},
      {"GPOS pair set past the table",
       [] {
         FontBuilder f = sample_font();
         f.gposPairs = {{1, 2, -50}};
         // Byte 32 is the first pair set offset, ten bytes into the subtable.
         f.editTables = [](Tables& t) { set16(t["GPOS"], 32, 0xFFF0); };
         return f.truetype();
       }(),
       0, "malformed font"},
      {"GPOS lookup past the table",
       [] {
         FontBuilder f = sample_font();
         f.gposPairs = {{1, 2, -50}};
         // Byte 12 is the offset of the only lookup, after the count at byte 10.
         f.editTables = [](Tables& t) { set16(t["GPOS"], 12, 0xFFF0); };
         return f.truetype();
       }(),
       0, "malformed font"},
      {"CFF with fewer charstrings than glyphs",
       [] {
         FontBuilder f = sample_font();
         f.glyphs.resize(3);
         f.cmap = {{U'A', 1}};
         // The charstring INDEX holds three glyphs while maxp now claims 40.
         f.editTables = [](Tables& t) { set16(t["maxp"], 4, 40); };
         return f.cff();
       }(),
       0, "malformed font"},
      {"CFF index past the table",
       [] {
         FontBuilder f = sample_font();
         f.glyphs.resize(3);
         f.cmap = {{U'A', 1}};
         // The charstrings end the table, so the cut removes 10 of the 22 bytes of V's charstring.
         f.editTables = [](Tables& t) { t["CFF "].resize(t["CFF "].size() - 10); };
         return f.cff();
       }(),
       0, "malformed font"},
      {"CFF private DICT past the table",
       [] {
         FontBuilder f = sample_font();
         f.glyphs.resize(3);
         f.cmap = {{U'A', 1}};
         // Top DICT operands (5 bytes each) from byte 30: CharStrings, then Private size, offset.
         f.editTables = [](Tables& t) {
           // Positions 37 and 42 step over the prefix byte of each operand, leaving the DICT
           // itself readable. The size becomes 100 and the offset 16 MiB.
           set32(t["CFF "], 37, 100), set32(t["CFF "], 42, 0x1000000);
         };
         return f.cff();
       }(),
       0, "malformed font"},
  };
  return r;
}

TEST(FontCheck, RefusesCraftedFonts) {
  for (const Refusal& c : refusals()) {
    try {
      // Any exception other than FontError is not caught here and fails the test. A font that
      // opens is recorded as a failure, and the loop goes on to the next case.
      FontFace face(c.font, c.face);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const FontError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    // The layout reports every refusal the same way.
    try {
      layout_text(c.font, c.face, {"AZ", 10, 0, std::nullopt, ""});
      ADD_FAILURE() << c.name << " was laid out";
    } catch (const LayoutError& e) {
      // The layout message names the face index that was asked for, not the cause, so it is built
      // from c.face.
      EXPECT_EQ(e.what(), "could not parse font face at index " + std::to_string(c.face)) << c.name;
    }
  }
}

TEST(FontCheck, AcceptsTheFontsItIsMeantToRead) {
  FontBuilder kerned = sample_font();
  kerned.kernPairs = {{1, 2, -50}};
  FontBuilder positioned = sample_font();
  // Two first glyphs produce two pair sets, at 22 and 28 in the subtable, so an offset beyond the
  // first is read too.
  positioned.gposPairs = {{1, 2, -50}, {2, 1, -30}};
  FontBuilder cff = sample_font();
  // Drops the composite, which the CFF builder would write as a blank glyph. The cmap keeps
  // entries for glyphs that are gone, such as O at 3, and the font is still expected to open.
  cff.glyphs.resize(3);
  for (const Bytes& font : {sample_font().truetype(), kerned.truetype(), positioned.truetype(),
                            cff.cff(), Bytes(fallback_font().begin(), fallback_font().end())})
    EXPECT_NO_THROW(FontFace(font, 0));
  EXPECT_EQ(font_face_count(collection({sample_font().truetype(), cff.cff()})), 2u);
  // Face 1 is the CFF one, reached through table offsets that collection() moved.
  EXPECT_NO_THROW(FontFace(collection({sample_font().truetype(), cff.cff()}), 1));
}

// The sample font with Y, a glyph of one component placed by matching points, and Z, a composite
// of A and Y.
FontBuilder with_point_matched_composite() {
  FontBuilder f = sample_font();
  TestGlyph matched;
  matched.advance = 400;
  // Component flags of 0 mean one-byte arguments that are point numbers: point 0 of A is matched
  // to point 0 of the parent.
  matched.raw = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  // Y is glyph 8 and Z, added next, is 9; the tests below build on these numbers.
  const int m = f.add(matched, U'Y');
  f.add(composite({{1, 0, 0}, {m, 0, 0}}), U'Z');
  return f;
}

TEST(FontCheck, PointMatchedComponentsLeaveTheirGlyphWithoutOutline) {
  // Valid, but not something the outline reader can place: that glyph (and any composite using
  // it) is drawn without outline; the rest of the font reads normally.
  const Bytes font = with_point_matched_composite().truetype();
  // At size 1000 with 1000 units per em, one font unit is one unit of the result, so advances can
  // be compared directly.
  const auto r = layout_text(font, 0, {"AYZ", 1000, 0, std::nullopt, ""});
  ASSERT_EQ(r.perGlyph.size(), 3u);
  EXPECT_EQ(r.perGlyph[0].fillPathIndices.size(), 1u);
  EXPECT_TRUE(r.perGlyph[1].fillPathIndices.empty());
  EXPECT_TRUE(r.perGlyph[2].fillPathIndices.empty());
  // The pen for Z has moved past A (640) and Y (400): a glyph without outline keeps its advance.
  EXPECT_DOUBLE_EQ(r.perGlyph[2].penXMm, 640 + 400);
}

TEST(FontCheck, KerningFromKernWhenGposHasNoPairs) {
  FontBuilder f = sample_font();
  f.kernPairs = {{1, 2, -80}};
  // A GPOS whose only lookup is not a pair adjustment (type 4, mark to base).
  f.editTables = [](std::map<std::string, Bytes>& t) {
    // gposPairs is empty, so the builder writes no GPOS and the hook adds this one. Its lookup has
    // no subtables either.
    Bytes gpos;
    put32(gpos, 0x00010000), put16(gpos, 0), put16(gpos, 0), put16(gpos, 10);
    put16(gpos, 1), put16(gpos, 4), put16(gpos, 4), put16(gpos, 0), put16(gpos, 0);
    t["GPOS"] = gpos;
  };
  const Bytes font = f.truetype();
  // The mere presence of GPOS must not hide the kern table.
  EXPECT_EQ(FontFace(font, 0).kerning(1, 2), -80);
}

TEST(FontCheck, CharstringsThatRunAwayAreRefusedWhenRead) {
  const Bytes font = exponential_cff();
  FontFace face(font, 0);  // the tables themselves are sound
  // The constructor does not run charstrings, so the endless work first shows up here, and
  // outline() must give up with an error.
  EXPECT_THROW(face.outline(1), FontError);
  try {
    // Layout needs the outline of A, and must turn that error into the same message as for a font
    // that does not open.
    layout_text(font, 0, {"A", 10, 0, std::nullopt, ""});
    FAIL();
  } catch (const LayoutError& e) {
    EXPECT_STREQ(e.what(), "could not parse font face at index 0");
  }
}

TEST(FontCheck, ContourAnswerAgreesWithTheDecodedOutline) {
  // The face index lists glyphs by has_contours, which reads the checks made on opening rather
  // than decoding: composites of outlined, empty and point-matched parts, CFF, real fonts.
  FontBuilder f = with_point_matched_composite();
  // Becomes glyph 10. Its components exist but bring no contours, so a check that only looks for
  // components would answer wrongly.
  f.add(composite({{7, 0, 0}, {7, 100, 0}}), U'W');  // two spaces: nothing to draw
  FontBuilder cff = sample_font();
  cff.glyphs.resize(3);
  std::ifstream lato(std::string(FENNORBECK_SOURCE_ROOT) +
                         "/node_modules/@expo-google-fonts/lato/400Regular/Lato_400Regular.ttf",
                     std::ios::binary);
  const Bytes latoBytes{std::istreambuf_iterator<char>(lato), std::istreambuf_iterator<char>()};
  // A missing file reads as empty, and this stops the test here with a clear cause.
  ASSERT_FALSE(latoBytes.empty());
  for (const Bytes& font : {f.truetype(), cff.cff(), latoBytes,
                            Bytes(fallback_font().begin(), fallback_font().end())}) {
    const FontFace face(font, 0);
    for (std::uint32_t g = 0; g < face.glyph_count(); ++g) {
      bool drawn = false;
      try {
        // One Move is enough to count as drawn. If outline() throws, drawn stays false, so
        // has_contours must also say no for glyphs that cannot be decoded, such as Y and Z.
        for (const OutlineCommand& c : face.outline(g)) drawn = drawn || c.kind == OutlineCommand::Move;
      } catch (const FontError&) {
      }
      EXPECT_EQ(face.has_contours(g), drawn) << "glyph " << g << " of " << face.glyph_count();
    }
  }
}

}  // namespace
}  // namespace fennorbeck::lettering
