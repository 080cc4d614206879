// Builds small TrueType, CFF and collection fonts byte by byte for the tests and the fuzz
// corpus, with hooks to break any table on purpose.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fennorbeck::lettering::testing {

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits of v with the high byte first, the byte order of font tables. Negative
// values come out in two's complement, so -80 becomes FF B0. Higher bits are dropped silently, so
// callers must keep lengths and offsets within 16 bits.
inline void put16(Bytes& b, int v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, int(v >> 16));
  put16(b, int(v & 0xFFFF));
}
// Overwrites two bytes that must already exist, since operator[] does not check at or at + 1. The
// length of the table stays the same.
inline void set16(Bytes& b, std::size_t at, int v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  set16(b, at, int(v >> 16));
  set16(b, at + 2, int(v & 0xFFFF));
}

struct TestPoint {
  int x, y;
  bool onCurve = true;
};

struct Component {
  int glyph, dx, dy;
};

// glyph_data() takes the first filled source in the order raw, components, contours. cff_table()
// looks at charstring and then contours, so a glyph with only components or raw bytes becomes a
// lone endchar there.
struct TestGlyph {
  int advance = 500;
  std::vector<std::vector<TestPoint>> contours;  // simple glyph
  std::vector<Component> components;             // composite glyph when not empty
  std::vector<std::string> charstring;           // CFF: tokens, numbers or operator names
  Bytes raw;                                     // glyf record as given, when not empty
};

// The corners run clockwise with y pointing up, and the edge back to the first corner is implied.
inline TestGlyph box_glyph(int x0, int y0, int x1, int y1, int advance) {
  TestGlyph g;
  g.advance = advance;
  g.contours = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
  return g;
}

// Each call to truetype() or cff() builds the tables afresh from these fields, so one builder can
// be changed and built again. Glyph numbers are positions in glyphs: removing or reordering
// entries does not update cmap, the pairs or the components. The corpus test compares built bytes
// with stored files, so a change to the output means rewriting those files.
class FontBuilder {
 public:
  int unitsPerEm = 1000;
  int ascender = 800, descender = -200, lineGap = 0;
  // Only sets a flag bit in OS/2; the typo metrics below are written whether or not it is on.
  bool useTypoMetrics = false;
  int typoAscender = 750, typoDescender = -250, typoLineGap = 100;
  std::vector<TestGlyph> glyphs;  // glyph 0 is .notdef
  // Entries above 0xFFFF do not fit the format 4 subtable and are left out of it; longGroups can
  // carry them.
  std::map<char32_t, int> cmap;
  std::vector<std::tuple<int, int, int>> kernPairs;  // in a `kern` table
  std::vector<std::tuple<int, int, int>> gposPairs;  // in a GPOS pair lookup (format 1)
  std::vector<std::string> globalSubrs;              // CFF: each a space-separated charstring
  std::map<int, std::u16string> names;               // name id -> text, Windows Unicode records
  // Groups (first, last, glyph) in a platform 3 encoding 10 subtable of format 12 (a range
  // to consecutive glyphs) or 13 (a range to one glyph).
  std::vector<std::array<std::uint32_t, 3>> longGroups;
  int longFormat = 12;
  // Runs on the finished tables (by tag) before they are put together.
  std::function<void(std::map<std::string, Bytes>&)> editTables;

  FontBuilder() {
    glyphs.push_back(box_glyph(50, 0, 450, 700, 500));  // .notdef: a box
  }

  // Returns the new glyph's index, which components and pairs refer to. A cp of 0 leaves the glyph
  // unmapped, and a cp that is already mapped moves to the new glyph.
  int add(TestGlyph g, char32_t cp = 0) {
    glyphs.push_back(std::move(g));
    const int gid = int(glyphs.size()) - 1;
    if (cp) cmap[cp] = gid;
    return gid;
  }

  Bytes truetype() const {
    auto t = common_tables(true);
    // The hook runs before assemble() works out the directory, so a resized, added or erased table
    // still gets matching offsets and lengths. It edits a local map and leaves the builder as it
    // was.
    if (editTables) editTables(t);
    return assemble(0x00010000, t);
  }
  Bytes cff() const {
    auto t = common_tables(false);
    t["CFF "] = cff_table();
    if (editTables) editTables(t);
    return assemble(0x4F54544F, t);
  }

  // Writes the tables behind an offset table with the given magic.
  static Bytes assemble(std::uint32_t magic, const std::map<std::string, Bytes>& tables) {
    Bytes out;
    put32(out, magic);
    put16(out, int(tables.size()));
    // The three binary search fields of the header stay 0.
    put16(out, 0), put16(out, 0), put16(out, 0);
    // Table data starts after the 12-byte header and one 16-byte record per table. The eight
    // tables of the sample TrueType font put it at 140.
    std::size_t offset = 12 + 16 * tables.size();
    Bytes body;
    // The map iterates in tag order, which is the order the directory needs. Tags must be four
    // characters long or the records after them shift.
    for (const auto& [tag, data] : tables) {
      for (char c : tag) out.push_back(std::uint8_t(c));
      // The checksum is left 0.
      put32(out, 0);
      // Taken before the data is appended, so it is this table's own start. The padding below
      // keeps the next start on a multiple of 4, while the recorded length excludes it.
      put32(out, std::uint32_t(offset + body.size()));
      put32(out, std::uint32_t(data.size()));
      body.insert(body.end(), data.begin(), data.end());
      while (body.size() % 4) body.push_back(0);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

 private:
  std::map<std::string, Bytes> common_tables(bool truetype) const {
    std::map<std::string, Bytes> t;
    Bytes head;
    // Version, revision, a zero checksum adjustment, then the magic number at byte 12.
    put32(head, 0x00010000), put32(head, 0x00010000), put32(head, 0), put32(head, 0x5F0F3CF5);
    put16(head, 0), put16(head, unitsPerEm);
    for (int i = 0; i < 16; ++i) head.push_back(0);
    // The font-wide box is made from the vertical metrics and a width of 1000, not measured from
    // the glyphs.
    put16(head, 0), put16(head, descender), put16(head, 1000), put16(head, ascender);
    // The 1 at byte 50 is the loca format, 32-bit offsets, and has to agree with the put32 calls
    // that fill loca below.
    put16(head, 0), put16(head, 8), put16(head, 2), put16(head, 1), put16(head, 0);
    t["head"] = head;

    Bytes hhea;
    put32(hhea, 0x00010000), put16(hhea, ascender), put16(hhea, descender), put16(hhea, lineGap);
    for (int i = 0; i < 12; ++i) put16(hhea, 0);
    // Byte 34, the count of full metrics. It equals the glyph count, so hmtx has an advance and a
    // side bearing for each glyph and no shorter tail.
    put16(hhea, int(glyphs.size()));
    t["hhea"] = hhea;

    Bytes maxp;
    // Version 0.5 of maxp has just the glyph count, at byte 4. It is used for both kinds of font.
    put32(maxp, 0x00005000), put16(maxp, int(glyphs.size()));
    t["maxp"] = maxp;

    Bytes hmtx;
    for (const TestGlyph& g : glyphs) put16(hmtx, g.advance), put16(hmtx, 0);
    t["hmtx"] = hmtx;

    t["cmap"] = cmap_table();
    Bytes os2(78, 0);
    // Bit 7 of the selection flags at byte 62 tells readers to prefer the typo metrics.
    set16(os2, 62, useTypoMetrics ? 1 << 7 : 0);
    set16(os2, 68, typoAscender), set16(os2, 70, typoDescender), set16(os2, 72, typoLineGap);
    t["OS/2"] = os2;

    if (truetype) {
      Bytes glyf, loca;
      for (const TestGlyph& g : glyphs) {
        // A glyph's length is the next loca entry minus its own, so an empty glyph repeats an
        // offset. The .notdef box takes 10 + 2 + 2 + 4 + 8 + 8 = 34 bytes, so loca begins 0, 34.
        put32(loca, std::uint32_t(glyf.size()));
        const Bytes data = glyph_data(g);
        glyf.insert(glyf.end(), data.begin(), data.end());
        while (glyf.size() % 2) glyf.push_back(0);
      }
      // One entry more than there are glyphs, to close the last one.
      put32(loca, std::uint32_t(glyf.size()));
      t["glyf"] = glyf;
      t["loca"] = loca;
    }
    if (!names.empty()) t["name"] = name_table();
    if (!kernPairs.empty()) t["kern"] = kern_table();
    if (!gposPairs.empty()) t["GPOS"] = gpos_table();
    return t;
  }

  Bytes cmap_table() const {
    // Format 4, one segment per code point plus the closing 0xFFFF segment.
    std::vector<std::pair<int, int>> map;
    // The map yields code points in ascending order, as format 4 requires of its segments.
    for (auto [cp, g] : cmap)
      if (cp <= 0xFFFF) map.push_back({int(cp), g});
    map.push_back({0xFFFF, 0});
    const int segs = int(map.size());
    Bytes sub;
    // The length is 16 fixed bytes plus four 16-bit arrays of one entry per segment. The segment
    // count is stored doubled.
    put16(sub, 4), put16(sub, 16 + 8 * segs), put16(sub, 0), put16(sub, 2 * segs);
    // Finds the largest power of two not above segs. The sample font has six code points plus the
    // closing segment: 7 gives range 4 and sel 2, written as 8, 2 and 14 - 8 = 6.
    int range = 1, sel = 0;
    while (range * 2 <= segs) range *= 2, ++sel;
    put16(sub, 2 * range), put16(sub, sel), put16(sub, 2 * segs - 2 * range);
    // End codes, a reserved 0, then start codes. Each segment covers one code point, so both
    // arrays are equal.
    for (auto [cp, g] : map) put16(sub, cp);
    put16(sub, 0);
    for (auto [cp, g] : map) put16(sub, cp);
    // Readers add this delta to the code point modulo 65536. U+0041 to glyph 1 gives 1 - 65 = -64,
    // stored as FFC0; the closing segment's 1 wraps 0xFFFF round to glyph 0.
    for (auto [cp, g] : map) put16(sub, cp == 0xFFFF ? 1 : (g - cp) & 0xFFFF);
    // A range offset of 0 means the delta alone gives the glyph.
    for (int i = 0; i < segs; ++i) put16(sub, 0);
    Bytes out;
    const int subtables = longGroups.empty() ? 1 : 2;
    put16(out, 0), put16(out, subtables);
    // Subtable offsets count from the start of the table, so format 4 begins at byte 12 when it is
    // alone and at 20 when long groups follow.
    put16(out, 3), put16(out, 1), put32(out, 4 + 8 * subtables);
    if (!longGroups.empty())
      put16(out, 3), put16(out, 10), put32(out, std::uint32_t(4 + 8 * subtables + sub.size()));
    out.insert(out.end(), sub.begin(), sub.end());
    if (!longGroups.empty()) {
      // Groups are written in the order given, so the caller has to supply them ascending and
      // without overlap for a valid subtable.
      put16(out, longFormat), put16(out, 0), put32(out, 16 + 12 * std::uint32_t(longGroups.size()));
      put32(out, 0), put32(out, std::uint32_t(longGroups.size()));
      for (const auto& g : longGroups) put32(out, g[0]), put32(out, g[1]), put32(out, g[2]);
    }
    return out;
  }

  Bytes name_table() const {
    Bytes out, strings;
    put16(out, 0), put16(out, int(names.size())), put16(out, 6 + 12 * int(names.size()));
    for (const auto& [id, text] : names) {
      // Records come out sorted by name id because names is a map; the other three sort keys are
      // constant.
      put16(out, 3), put16(out, 1), put16(out, 0x409), put16(out, id);
      // The length is in bytes, two per UTF-16 unit, and the offset counts from the start of the
      // string storage. It is read before this text is appended.
      put16(out, 2 * int(text.size())), put16(out, int(strings.size()));
      for (char16_t c : text) put16(strings, c);
    }
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
  }

  // minX, minY, maxX, maxY of a glyph, components included.
  std::array<int, 4> bounds(const TestGlyph& g, int dx = 0, int dy = 0, int depth = 0) const {
    // The inverted start lets the first point replace all four values. A composite without any
    // points keeps them, and their low 16 bits are 0, so its stored box is 0, 0, 0, 0.
    std::array<int, 4> b = {1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (const auto& c : g.contours)
      for (const TestPoint& p : c)
        b = {std::min(b[0], p.x + dx), std::min(b[1], p.y + dy), std::max(b[2], p.x + dx),
             std::max(b[3], p.y + dy)};
    // The depth limit ends the recursion for glyphs that contain themselves, which tests build on
    // purpose. Parts nested deeper than four levels do not count towards the box.
    if (depth < 4)
      for (const Component& c : g.components) {
        // Tests also name glyphs that do not exist; those must not index the vector.
        if (c.glyph < 0 || c.glyph >= int(glyphs.size())) continue;
        const auto k = bounds(glyphs[c.glyph], dx + c.dx, dy + c.dy, depth + 1);
        b = {std::min(b[0], k[0]), std::min(b[1], k[1]), std::max(b[2], k[2]),
             std::max(b[3], k[3])};
      }
    return b;
  }

  Bytes glyph_data(const TestGlyph& g) const {
    if (!g.raw.empty()) return g.raw;
    Bytes out;
    if (!g.components.empty()) {
      // A contour count of -1 marks a composite glyph.
      put16(out, -1);
      for (int v : bounds(g)) put16(out, v);
      for (std::size_t i = 0; i < g.components.size(); ++i) {
        const bool more = i + 1 < g.components.size();
        // The flags are 35 for a component with another after it and 3 for the last one.
        put16(out, 1 | 2 | (more ? 32 : 0));  // word arguments, x/y values
        put16(out, g.components[i].glyph);
        put16(out, g.components[i].dx), put16(out, g.components[i].dy);
      }
      return out;
    }
    // No bytes at all is the valid form of a blank glyph such as the space.
    if (g.contours.empty()) return out;
    put16(out, int(g.contours.size()));
    for (int v : bounds(g)) put16(out, v);
    int end = -1;
    // Stores the index of each contour's last point, counted through the whole glyph: two contours
    // of four points give 3 and 7.
    for (const auto& c : g.contours) put16(out, end += int(c.size()));
    put16(out, 0);  // no instructions
    Bytes flags, xs, ys;
    int px = 0, py = 0;
    for (const auto& c : g.contours)
      for (const TestPoint& p : c) {
        // No short or repeat bits are set, so each point has one flag byte and two full 16-bit
        // deltas.
        flags.push_back(p.onCurve ? 1 : 0);
        // Deltas continue across contours. In "O" the hole starts at (100, 100) after the outer
        // contour ended at (700, 0), which stores -600 and 100.
        put16(xs, p.x - px), put16(ys, p.y - py);
        px = p.x, py = p.y;
      }
    out.insert(out.end(), flags.begin(), flags.end());
    out.insert(out.end(), xs.begin(), xs.end());
    out.insert(out.end(), ys.begin(), ys.end());
    return out;
  }

  Bytes kern_table() const {
    // Sorted by left and then right glyph, as the format requires for searching. The copy is
    // needed because the method is const.
    auto pairs = kernPairs;
    std::sort(pairs.begin(), pairs.end());
    Bytes out;
    put16(out, 0), put16(out, 1);
    // The subtable length covers its 14 header bytes and 6 per pair; coverage 1 means horizontal
    // kerning. The pair count follows at byte 10 of the table.
    put16(out, 0), put16(out, 14 + 6 * int(pairs.size())), put16(out, 1);
    put16(out, int(pairs.size())), put16(out, 0), put16(out, 0), put16(out, 0);
    for (auto [l, r, v] : pairs) put16(out, l), put16(out, r), put16(out, v);
    return out;
  }

  Bytes gpos_table() const {
    // One lookup of type 2 with one format-1 subtable: a pair set per first glyph.
    std::map<int, std::vector<std::pair<int, int>>> sets;
    // The map orders the sets by first glyph, and the coverage list below must follow that same
    // order because a glyph's position there selects its pair set.
    for (auto [l, r, v] : gposPairs) sets[l].push_back({r, v});
    Bytes sub;
    const int n = int(sets.size());
    const int coverageAt = 10 + 2 * n;
    // Value format 4 stores one number, a change to the first glyph's advance; the 0 means nothing
    // is stored for the second.
    put16(sub, 1), put16(sub, coverageAt), put16(sub, 4), put16(sub, 0), put16(sub, n);
    // Pair sets follow the coverage table, and offsets count from the subtable. With one first
    // glyph, coverage is at 12 and the first set at 12 + 4 + 2 = 18.
    int at = coverageAt + 4 + 2 * n;
    for (auto& [first, list] : sets) put16(sub, at), at += 2 + 4 * int(list.size());
    put16(sub, 1), put16(sub, n);
    for (auto& [first, list] : sets) put16(sub, first);
    for (auto& [first, list] : sets) {
      // Pairs within a set must ascend by second glyph. Sorting after the offsets were written is
      // fine, as they depend on list sizes alone.
      std::sort(list.begin(), list.end());
      put16(sub, int(list.size()));
      for (auto [second, v] : list) put16(sub, second), put16(sub, v);
    }
    Bytes out;
    // Script and feature offsets are 0, and the lookup list starts at 10. That puts the lookup at
    // 14 and the subtable at 22, positions the tests that break GPOS count on.
    put32(out, 0x00010000), put16(out, 0), put16(out, 0), put16(out, 10);
    put16(out, 1), put16(out, 4);                                // lookup list: one lookup at +4
    put16(out, 2), put16(out, 0), put16(out, 1), put16(out, 8);  // type 2, one subtable
    out.insert(out.end(), sub.begin(), sub.end());
    return out;
  }

  // Prefix 28 introduces a 16-bit operand, so each number takes three bytes and must fit -32768 to
  // 32767.
  static void number(Bytes& b, int v) { b.push_back(28), put16(b, v); }

  static Bytes charstring(const std::vector<std::string>& tokens) {
    static const std::map<std::string, std::vector<std::uint8_t>> ops = {
        {"rmoveto", {21}},  {"rlineto", {5}},    {"rrcurveto", {8}}, {"endchar", {14}},
        {"callsubr", {10}}, {"callgsubr", {29}}, {"return", {11}},   {"hstem", {1}}};
    Bytes out;
    for (const std::string& t : tokens) {
      // Anything that is not a listed operator must be an integer; a misspelt operator name makes
      // std::stoi throw.
      auto it = ops.find(t);
      if (it != ops.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
      else
        number(out, std::stoi(t));
    }
    return out;
  }

  static std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
      const std::size_t j = std::min(s.find(' ', i), s.size());
      // Skips the empty pieces that repeated or trailing spaces leave.
      if (j > i) out.push_back(s.substr(i, j - i));
      i = j + 1;
    }
    return out;
  }

  static Bytes index(const std::vector<Bytes>& items) {
    Bytes out;
    put16(out, int(items.size()));
    // An empty INDEX is only its two-byte count.
    if (items.empty()) return out;
    out.push_back(4);
    // Offsets are four bytes wide, start at 1 and number one more than the items. A single
    // four-byte item stores 1 and 5, 15 bytes in all.
    std::uint32_t off = 1;
    put32(out, off);
    for (const Bytes& i : items) put32(out, off += std::uint32_t(i.size()));
    for (const Bytes& i : items) out.insert(out.end(), i.begin(), i.end());
    return out;
  }

  static void dict_int(Bytes& b, std::uint32_t v) {
    // Prefix 29 takes a full 32-bit operand whatever the value, which keeps the Top DICT length
    // fixed.
    b.push_back(29);
    put32(b, v);
  }

  Bytes cff_table() const {
    std::vector<Bytes> strings, gsubrs;
    for (const std::string& s : globalSubrs) gsubrs.push_back(charstring(split(s)));
    std::vector<Bytes> charstrings;
    for (const TestGlyph& g : glyphs) {
      if (!g.charstring.empty()) {
        charstrings.push_back(charstring(g.charstring));
        continue;
      }
      // Straight contours as rmoveto/rlineto.
      std::vector<std::string> t;
      // The pen carries over between contours because the operators take relative moves. onCurve
      // is not looked at, so curve control points become corners.
      int px = 0, py = 0;
      for (const auto& c : g.contours) {
        for (std::size_t i = 0; i < c.size(); ++i) {
          t.push_back(std::to_string(c[i].x - px));
          t.push_back(std::to_string(c[i].y - py));
          t.push_back(i == 0 ? "rmoveto" : "rlineto");
          px = c[i].x, py = c[i].y;
        }
      }
      t.push_back("endchar");
      charstrings.push_back(charstring(t));
    }
    const Bytes header = {1, 0, 4, 4};
    const Bytes names = index({Bytes{'T', 'e', 's', 't'}});
    const Bytes stringIndex = index(strings);
    const Bytes gsubrIndex = index(gsubrs);
    const Bytes privateDict;  // empty
    // Top DICT with fixed-size operands, so its length is known before the offsets.
    const std::size_t topLen = 5 + 1 + 5 + 5 + 1;
    // Count, offset size, two offsets and the 17 bytes of the DICT make 28.
    const std::size_t topIndexLen = 2 + 1 + 8 + topLen;
    // Must add up the same pieces, in the same order, as the appends at the end. Without global
    // subroutines it is 4 + 15 + 28 + 2 + 2 = 51.
    const std::size_t charstringsAt =
        header.size() + names.size() + topIndexLen + stringIndex.size() + gsubrIndex.size();
    const Bytes csIndex = index(charstrings);
    Bytes top;
    dict_int(top, std::uint32_t(charstringsAt)), top.push_back(17);
    // A Private DICT of size 0, placed just past the charstrings at the end of the table.
    dict_int(top, 0), dict_int(top, std::uint32_t(charstringsAt + csIndex.size())),
        top.push_back(18);
    Bytes out = header;
    out.insert(out.end(), names.begin(), names.end());
    const Bytes topIndex = index({top});
    out.insert(out.end(), topIndex.begin(), topIndex.end());
    out.insert(out.end(), stringIndex.begin(), stringIndex.end());
    out.insert(out.end(), gsubrIndex.begin(), gsubrIndex.end());
    out.insert(out.end(), csIndex.begin(), csIndex.end());
    return out;
  }
};

// A collection of the given faces.
inline Bytes collection(const std::vector<Bytes>& faces) {
  Bytes out;
  put32(out, 0x74746366), put32(out, 0x00010000), put32(out, std::uint32_t(faces.size()));
  std::size_t at = 12 + 4 * faces.size();
  std::vector<std::size_t> starts;
  // Each face is rounded up to a multiple of 4, matching the padding written below; otherwise the
  // starts would drift from the data.
  for (const Bytes& f : faces) starts.push_back(at), at += (f.size() + 3) / 4 * 4;
  for (std::size_t s : starts) put32(out, std::uint32_t(s));
  for (std::size_t i = 0; i < faces.size(); ++i) {
    Bytes f = faces[i];
    // Table offsets inside a collection count from the start of the file.
    const int tables = f[4] << 8 | f[5];
    for (int t = 0; t < tables; ++t) {
      const std::size_t rec = 12 + 16 * t + 8;
      const std::uint32_t off =
          std::uint32_t(f[rec]) << 24 | f[rec + 1] << 16 | f[rec + 2] << 8 | f[rec + 3];
      // Two faces need a 20-byte header, so a table at 140 in the first face is now recorded at
      // 160.
      set32(f, rec, off + std::uint32_t(starts[i]));
    }
    out.insert(out.end(), f.begin(), f.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

// The small fonts most tests and the fuzz corpus use: .notdef, "A" (a box), "V" (a triangle),
// "O" (a square with a square hole), "I" (a quadratic curve) and "Ä" (A plus a bar, composite).
inline FontBuilder sample_font() {
  // The order of the add() calls fixes the numbers tests rely on: A 1, V 2, O 3, I 4, the bar 5, Ä
  // 6 and the space 7. Keeping three glyphs therefore leaves .notdef, A and V.
  FontBuilder f;
  const int a = f.add(box_glyph(0, 0, 600, 700, 640), U'A');
  TestGlyph v;
  v.advance = 620;
  v.contours = {{{0, 700}, {300, 0}, {600, 700}}};
  f.add(v, U'V');
  TestGlyph o;
  o.advance = 700;
  // The hole runs against the outer contour's direction, so it stays empty under a nonzero fill as
  // well.
  o.contours = {{{0, 0}, {0, 700}, {700, 700}, {700, 0}},
                {{100, 100}, {600, 100}, {600, 600}, {100, 600}}};
  f.add(o, U'O');
  TestGlyph i;
  i.advance = 300;
  i.contours = {{{0, 0}, {150, 700, false}, {300, 0}}};
  f.add(i, U'I');
  // Has no code point, as it serves only as a component. Shifted by 20 it spans 120 to 520,
  // centred on the 640 advance.
  const int bar = f.add(box_glyph(100, 800, 500, 900, 0));
  TestGlyph ae;
  ae.advance = 640;
  ae.components = {{a, 0, 0}, {bar, 20, 0}};
  f.add(ae, U'\u00C4');
  f.add(TestGlyph{250, {}, {}, {}, {}}, U' ');
  return f;
}

}  // namespace fennorbeck::lettering::testing
