#include "fennorbeck/lettering/glyph_digitize.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../font_builder.hpp"

namespace fennorbeck::lettering {
namespace {

using testing::Bytes;
using testing::FontBuilder;
using testing::put16;
using testing::put32;
using testing::set16;
using testing::set32;
using Json = nlohmann::ordered_json;

struct NameRecord {
  int platform, encoding, id;
  std::u16string text;
};

Bytes name_table(const std::vector<NameRecord>& records) {
  Bytes out, strings;
  put16(out, 0), put16(out, int(records.size())), put16(out, 6 + 12 * int(records.size()));
  for (const NameRecord& r : records) {
    put16(out, r.platform), put16(out, r.encoding), put16(out, 0x409), put16(out, r.id);
    put16(out, 2 * int(r.text.size())), put16(out, int(strings.size()));
    for (char16_t c : r.text) put16(strings, c);
  }
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

// The sample font with names, an OS/2 weight/width/selection and a post italic angle.
struct FaceSpec {
  std::vector<NameRecord> names = {{3, 1, 1, u"Sample"}, {3, 1, 6, u"Sample-Regular"}};
  int weight = 400, width = 5, selection = 0;
  std::uint32_t italicAngle = 0;
  std::optional<std::size_t> os2Length;  // cut OS/2 to this length
};

Bytes font(const FaceSpec& spec, FontBuilder f = testing::sample_font()) {
  f.editTables = [&](std::map<std::string, Bytes>& t) {
    t["name"] = name_table(spec.names);
    Bytes& os2 = t["OS/2"];
    set16(os2, 4, spec.weight), set16(os2, 6, spec.width), set16(os2, 62, spec.selection);
    if (spec.os2Length) os2.resize(*spec.os2Length);
    Bytes post(32, 0);
    set32(post, 0, 0x00030000), set32(post, 4, spec.italicAngle);
    t["post"] = post;
  };
  return f.truetype();
}

Json face_index(const Bytes& b, std::uint32_t face = 0) {
  return Json::parse(lettering_face_index(b, face));
}

TEST(FaceIndex, RecordKeysInOrderAndGlyphList) {
  const std::string text = lettering_face_index(font({}), 0);
  EXPECT_EQ(text.substr(0, text.find("\"glyphs\"")),
            R"({"family":"Sample","postscriptName":"Sample-Regular","unitsPerEm":1000,)"
            R"("style":{"weight":400,"width":100,"italic":false},)");
  const Json j = Json::parse(text);
  // The space (gid 7) has no outline; the bar of Ä (gid 5) has no character.
  EXPECT_EQ(j["glyphs"].dump(),
            R"([{"gid":0},{"gid":1,"chars":"A"},{"gid":2,"chars":"V"},{"gid":3,"chars":"O"},)"
            R"({"gid":4,"chars":"I"},{"gid":5},{"gid":6,"chars":"Ä"}])");
  EXPECT_FALSE(j.contains("nameWarning"));
}

TEST(FaceIndex, NamesPreferTypographicFamilyAndUnicodeRecords) {
  struct Case {
    std::vector<NameRecord> names;
    std::string family, error;
  };
  const std::vector<Case> cases = {
      {{{3, 1, 1, u"Fam"}, {3, 1, 16, u"Typo"}, {3, 1, 6, u"PS"}}, "Typo", ""},
      {{{3, 1, 1, u"Fam"}, {3, 1, 6, u"PS"}}, "Fam", ""},
      // Mac Roman records are not Unicode: skipped for the later Windows one.
      {{{1, 0, 1, u"Mac"}, {0, 3, 1, u"Uni"}, {3, 1, 6, u"PS"}}, "Uni", ""},
      {{{3, 0, 1, u"Sym\u00e9"}, {3, 1, 6, u"PS"}}, "Sym\u00e9", ""},
      {{{0, 3, 1, u"\U0001F600x"}, {3, 1, 6, u"PS"}}, "\U0001F600x", ""},
      {{{3, 1, 6, u"PS"}}, "", "font has no family name"},
      {{{1, 0, 1, u"Mac"}, {3, 1, 6, u"PS"}}, "", "font has no family name"},
      {{{3, 1, 1, u"Fam"}}, "", "font has no PostScript name"},
  };
  for (const Case& c : cases) {
    FaceSpec spec;
    spec.names = c.names;
    if (c.error.empty()) {
      EXPECT_EQ(face_index(font(spec))["family"], c.family);
    } else {
      try {
        lettering_face_index(font(spec), 0);
        ADD_FAILURE() << c.error;
      } catch (const GlyphError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
}

TEST(FaceIndex, StyleFromOs2AndPost) {
  struct Case {
    int weight, width, selection;
    std::uint32_t angle;
    std::optional<std::size_t> os2Length;
    std::string style;
  };
  const std::vector<Case> cases = {
      {700, 1, 0, 0, {}, R"({"weight":700,"width":50,"italic":false})"},
      {400, 2, 0, 0, {}, R"({"weight":400,"width":62.5,"italic":false})"},
      {400, 4, 0, 0, {}, R"({"weight":400,"width":87.5,"italic":false})"},
      {400, 9, 0, 0, {}, R"({"weight":400,"width":200,"italic":false})"},
      {400, 10, 0, 0, {}, R"({"weight":400,"width":100,"italic":false})"},
      {400, 0, 0, 0, {}, R"({"weight":400,"width":100,"italic":false})"},
      {400, 5, 1, 0, {}, R"({"weight":400,"width":100,"italic":true})"},
      {400, 5, 1 << 9, 0, {}, R"({"weight":400,"width":100,"italic":false})"},  // oblique only
      {400, 5, 0, 0xFFF40000u, {}, R"({"weight":400,"width":100,"italic":true})"},
      {400, 5, 1, 0, 62, R"({"weight":400,"width":100,"italic":false})"},  // flags cut off
      {300, 3, 0, 0, 7, R"({"weight":300,"width":100,"italic":false})"},
      {300, 3, 0, 0, 5, R"({"weight":0,"width":100,"italic":false})"},
  };
  for (const Case& c : cases) {
    FaceSpec spec;
    spec.weight = c.weight, spec.width = c.width, spec.selection = c.selection;
    spec.italicAngle = c.angle, spec.os2Length = c.os2Length;
    EXPECT_EQ(face_index(font(spec))["style"].dump(), c.style) << c.weight << " " << c.width;
  }
  FontBuilder f = testing::sample_font();
  f.editTables = [](std::map<std::string, Bytes>& t) {
    t["name"] = name_table({{3, 1, 1, u"F"}, {3, 1, 6, u"F-Bold"}});
    t.erase("OS/2");
  };
  const Json j = face_index(f.truetype());
  EXPECT_EQ(j["style"]["weight"], 400);
  EXPECT_EQ(j["nameWarning"], "PostScript name \"F-Bold\" says Bold, but OS/2 weight is 400");
}

TEST(FaceIndex, PostScriptNameWeightWarning) {
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"Font-ExtraLight", 200, ""},
      {"Font-ExtraLight", 400, "PostScript name \"Font-ExtraLight\" says ExtraLight, but OS/2 weight is 400"},
      {"Font-Bold", 690, ""},
      {"Font-ExtraBold", 800, ""},
      {"Font-ExtraBold", 700, "PostScript name \"Font-ExtraBold\" says ExtraBold, but OS/2 weight is 700"},
      {"Font-SemiBoldItalic", 600, ""},
      {"Font-LightBlack", 900, "PostScript name \"Font-LightBlack\" says Light, but OS/2 weight is 900"},
      {"Font-bold", 400, ""},  // case-sensitive
      {"Font-Regular", 900, ""},
      {"Font-Thin", 149, ""},
      {"Font-Thin", 150, "PostScript name \"Font-Thin\" says Thin, but OS/2 weight is 150"},
  };
  for (const auto& [name, weight, warning] : cases)
    EXPECT_EQ(postscript_weight_warning(name, weight), warning) << name << " " << weight;
  FaceSpec spec;
  spec.names = {{3, 1, 1, u"F"}, {3, 1, 6, u"F-ExtraLight"}};
  EXPECT_EQ(face_index(font(spec))["nameWarning"],
            "PostScript name \"F-ExtraLight\" says ExtraLight, but OS/2 weight is 400");
}

TEST(FaceIndex, ParseFailuresNameTheParser) {
  const Bytes good = font({});
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {Bytes{1, 2, 3}, "font parse: malformed font"},
      {Bytes{'w', 'O', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0}, "font parse: unknown magic"},
  };
  for (const auto& [bytes, text] : cases) {
    try {
      lettering_face_index(bytes, 0);
      ADD_FAILURE() << text;
    } catch (const GlyphError& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  }
  try {
    lettering_face_index(good, 1);
    ADD_FAILURE();
  } catch (const GlyphError& e) {
    EXPECT_EQ(std::string(e.what()), "font parse: face index is out of bounds");
  }
}

// Replaces the cmap with one format 12 or 13 subtable (platform 3, encoding 10) of the groups,
// listed `repeats` times in the encoding records.
Bytes with_groups(int format, const std::vector<std::array<std::uint32_t, 3>>& groups,
                  int repeats = 1, FontBuilder f = testing::sample_font()) {
  f.editTables = [=](std::map<std::string, Bytes>& t) {
    t["name"] = name_table({{3, 1, 1, u"F"}, {3, 1, 6, u"F"}});
    Bytes& cmap = t["cmap"];
    // Keep the format 4 subtable the layout reads, add the long one behind it.
    const std::uint32_t oldSub = 12;
    Bytes sub4(cmap.begin() + oldSub, cmap.end());
    Bytes out;
    put16(out, 0), put16(out, 1 + repeats);
    const std::uint32_t at4 = 4 + 8 * (1 + repeats), at12 = at4 + std::uint32_t(sub4.size());
    put16(out, 3), put16(out, 1), put32(out, at4);
    for (int r = 0; r < repeats; ++r) put16(out, 3), put16(out, 10), put32(out, at12);
    out.insert(out.end(), sub4.begin(), sub4.end());
    put16(out, format), put16(out, 0), put32(out, 16 + 12 * std::uint32_t(groups.size()));
    put32(out, 0), put32(out, std::uint32_t(groups.size()));
    for (const auto& g : groups) put32(out, g[0]), put32(out, g[1]), put32(out, g[2]);
    cmap = out;
  };
  return f.truetype();
}

TEST(FaceIndex, LongCmapSubtablesMergeClipAndDeduplicate) {
  // "A" again through format 12, twice listed; a stepped group over V, O, I; a group past
  // U+10FFFF; glyph 0 and glyphs beyond the face are never listed.
  const Bytes b = with_groups(
      12, {{0x41, 0x41, 1}, {0x61, 0x63, 2}, {0x10FFFE, 0x110005, 1}, {0x30, 0x30, 0}, {0x31, 0x31, 99}},
      2);
  const Json j = face_index(b);
  EXPECT_EQ(j["glyphs"][1]["chars"], "A\U0010FFFE");
  EXPECT_EQ(j["glyphs"][2]["chars"], "Va\U0010FFFF");
  EXPECT_EQ(j["glyphs"][3]["chars"], "Ob");
  EXPECT_EQ(j["glyphs"][4]["chars"], "Ic");
  EXPECT_FALSE(j["glyphs"][0].contains("chars"));

  // Format 13 over the surrogates: they are skipped, the scalar values around them kept.
  const auto chars = glyph_chars(with_groups(13, {{0xD7FE, 0xE001, 2}}), 0, 2);
  EXPECT_EQ(chars[2], (std::vector<char32_t>{U'V', 0xD7FE, 0xD7FF, 0xE000, 0xE001}));
}

// The whole code space on one glyph is one merged range (the face-index benchmark times it);
// spread over 100 glyphs it would expand past the pair limit and is refused.
TEST(FaceIndex, WholeCodeSpaceToOneGlyphIsReadButToManyIsRefused) {
  const auto chars = glyph_chars(with_groups(13, {{0, 0x10FFFF, 1}}, 3), 0);
  EXPECT_EQ(chars[1].size(), 0x110000u - 0x800u);

  FontBuilder many = testing::sample_font();
  while (many.glyphs.size() < 101) many.add(testing::box_glyph(0, 0, 10, 10, 20));
  std::vector<std::array<std::uint32_t, 3>> groups;
  for (std::uint32_t g = 1; g <= 100; ++g) groups.push_back({0, 0x10FFFF, g});
  const Bytes refused = with_groups(13, groups, 1, many);
  for (auto call : {+[](const Bytes& b) { lettering_face_index(b, 0); },
                    +[](const Bytes& b) { lettering_digitize_glyph(b, 0, 1, "tatami", 0.75); }}) {
    try {
      call(refused);
      ADD_FAILURE();
    } catch (const GlyphError& e) {
      EXPECT_EQ(std::string(e.what()), "font parse: malformed font");
    }
  }
}

TEST(GlyphNumber, RoundsToThreeDecimalsAwayFromZero) {
  const std::vector<std::pair<double, std::string>> cases = {
      {12.34549, "12.345"}, {-0.0004, "0"},   {-0.0, "0"},          {12.0, "12"},
      {0.0005, "0.001"},    {-0.0005, "-0.001"}, {1.5, "1.5"},       {-2.25, "-2.25"},
      {100000, "100000"},   {0.1, "0.1"},     {NAN, "null"},        {INFINITY, "null"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(glyph_number(v), text) << v;
}

TEST(GlyphRecord, IndentedLayoutWithPointsOnOneLineAndRungsOverFour) {
  GlyphRecord r;
  r.gid = 7;
  r.chars = U"lL";
  GlyphObject o;
  o.fillType = "satin";
  core::BezierPoint p;
  p.x = 1.23456, p.y = -0.0001;
  p.handleIn = core::Point(0.5, 2);
  o.contours.push_back({"l", {p}, false});
  SatinParametric par;
  par.rungs = {{core::Point(0, 0), core::Point(3, 4.0004)}};
  o.parametric = par;
  r.objects.push_back(o);
  EXPECT_EQ(write_glyph_record(r), R"({
  "gid": 7,
  "chars": "lL",
  "origin": "derived",
  "objects": [
    {
      "shape": {
        "contours": [
          {
            "id": "l",
            "points": [
              {"x": 1.235, "y": 0, "handleIn": {"x": 0.5, "y": 2}}
            ],
            "closed": false
          }
        ],
        "parametric": {
          "kind": "satin_column",
          "leftRailContourId": "l",
          "rightRailContourId": "r",
          "rungs": [
            [
              {"x": 0, "y": 0},
              {"x": 3, "y": 4}
            ]
          ],
          "closed": false
        }
      },
      "fillParams": {
        "fillType": "satin"
      }
    }
  ]
})");
  GlyphRecord empty;
  EXPECT_EQ(write_glyph_record(empty), "{\n  \"gid\": 0,\n  \"origin\": \"derived\",\n  \"objects\": []\n}");
}

Json digitize(const Bytes& b, std::uint64_t gid, const std::string& method = "tatami") {
  return Json::parse(lettering_digitize_glyph(b, 0, gid, method, 0.75));
}

TEST(DigitizeGlyph, TatamiRegionsHolesAndCubicHandles) {
  FontBuilder f = testing::sample_font();
  // Quadratics (0,0) (3,3) (6,0) and back through (3,-3): the closing point merges into the
  // first, which takes its incoming handle.
  testing::TestGlyph hump;
  hump.contours = {{{0, 0}, {3, 3, false}, {6, 0}, {3, -3, false}}};
  const int humpGid = f.add(hump, U'h');
  // "B"-like: one outer ring with two holes; "i"-like: two separate regions.
  testing::TestGlyph b;
  b.contours = {{{0, 0}, {0, 700}, {500, 700}, {500, 0}},
                {{100, 100}, {400, 100}, {400, 300}, {100, 300}},
                {{100, 400}, {400, 400}, {400, 600}, {100, 600}}};
  const int bGid = f.add(b, U'B');
  testing::TestGlyph i;
  i.contours = {{{0, 0}, {0, 500}, {100, 500}, {100, 0}}, {{0, 600}, {0, 700}, {100, 700}, {100, 600}}};
  const int iGid = f.add(i, U'i');
  const Bytes bytes = font({}, f);

  const Json hj = digitize(bytes, humpGid);
  EXPECT_EQ(hj.dump().substr(hj.dump().find("\"method\"")),
            R"("method":"tatami","folds":0,"columns":0,"rungs":0})");
  const Json hr = Json::parse(hj["glyphJson"].get<std::string>());
  EXPECT_EQ(hr["chars"], "h");
  EXPECT_EQ(hr["objects"][0]["shape"]["contours"][0]["points"].dump(),
            R"([{"x":0,"y":0,"handleIn":{"x":2,"y":-2},"handleOut":{"x":2,"y":2}},)"
            R"({"x":6,"y":0,"handleIn":{"x":4,"y":2},"handleOut":{"x":4,"y":-2}}])");
  EXPECT_EQ(hr["objects"][0]["fillParams"].dump(), R"({"fillType":"tatami"})");

  struct Case {
    int gid;
    std::vector<std::vector<std::string>> ids;  // per object, its contour ids
  };
  for (const Case& c : std::vector<Case>{{3, {{"o", "h0"}}},
                                         {bGid, {{"o", "h0", "h1"}}},
                                         {iGid, {{"o"}, {"o"}}}}) {
    const Json r = Json::parse(digitize(bytes, c.gid)["glyphJson"].get<std::string>());
    ASSERT_EQ(r["objects"].size(), c.ids.size()) << c.gid;
    for (std::size_t k = 0; k < c.ids.size(); ++k) {
      std::vector<std::string> ids;
      for (const Json& ct : r["objects"][k]["shape"]["contours"]) {
        ids.push_back(ct["id"]);
        EXPECT_TRUE(ct["closed"].get<bool>());
      }
      EXPECT_EQ(ids, c.ids[k]) << c.gid;
      EXPECT_FALSE(r["objects"][k]["shape"].contains("parametric"));
    }
  }
}

TEST(DigitizeGlyph, FailureTexts) {
  FontBuilder f = testing::sample_font();
  testing::TestGlyph flat;
  flat.contours = {{{0, 100}, {500, 100}, {200, 100}}};
  const int flatGid = f.add(flat);
  testing::TestGlyph dot;
  dot.contours = {{{0, 0}, {0, 30000}, {1, 30000}, {1, 0}}};  // a hair: no area at 150 tall
  const int dotGid = f.add(dot);
  const Bytes b = font({}, f);
  const std::vector<std::tuple<std::uint64_t, std::string, std::string>> cases = {
      {65536, "tatami", "gid out of range"},
      {1, "fill", "unknown digitize method \"fill\" (expected \"satin\" or \"tatami\")"},
      {1, "", "unknown digitize method \"\" (expected \"satin\" or \"tatami\")"},
      {7, "tatami", "no outline for gid 7"},
      {7, "satin", "no outline for gid 7"},
      {500, "tatami", "no outline for gid 500"},
      {std::uint64_t(flatGid), "satin", "degenerate glyph (zero height)"},
      {std::uint64_t(dotGid), "satin", "no usable rings"},
  };
  for (const auto& [gid, method, text] : cases) {
    try {
      lettering_digitize_glyph(b, 0, gid, method, 0.75);
      ADD_FAILURE() << text;
    } catch (const GlyphError& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  }
  try {
    lettering_digitize_glyph(Bytes{0, 1}, 0, 1, "tatami", 0.75);
    ADD_FAILURE();
  } catch (const GlyphError& e) {
    EXPECT_EQ(std::string(e.what()), "font parse: malformed font");
  }
}

TEST(DigitizeGlyph, CffOutlinesAndCollections) {
  FontBuilder f = testing::sample_font();
  f.editTables = [](std::map<std::string, Bytes>& t) {
    t["name"] = name_table({{3, 1, 1, u"C"}, {3, 1, 6, u"C-Bold"}});
  };
  const Bytes cff = f.cff();
  const Bytes ttf = font({});
  const Bytes both = testing::collection({ttf, cff});
  EXPECT_EQ(face_index(both, 0)["family"], "Sample");
  EXPECT_EQ(face_index(both, 1)["family"], "C");
  const Json r = Json::parse(
      Json::parse(lettering_digitize_glyph(both, 1, 3, "tatami", 0.75))["glyphJson"].get<std::string>());
  ASSERT_EQ(r["objects"].size(), 1u);
  EXPECT_EQ(r["objects"][0]["shape"]["contours"].size(), 2u);
}

}  // namespace
}  // namespace fennorbeck::lettering
