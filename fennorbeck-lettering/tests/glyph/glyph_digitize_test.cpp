/*
 * These tests pin the text that the face index and the digitizer return for fixture fonts,
 * together with the exact messages of the errors they throw. Small helpers load a font, call the
 * API and parse the answer, so that a test can compare either the whole dumped text or single
 * keys. The digitizer's answer holds the glyph record as a JSON string inside JSON, which is why
 * the record takes a second parse. Name, style, number and record writing are also driven
 * directly, with tables of inputs at the edges of their ranges.
 */
#include "fennorbeck/lettering/glyph_digitize.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "../test_fonts.hpp"

namespace fennorbeck::lettering {
namespace {

using testing::Bytes;
using testing::test_font;
using Json = nlohmann::ordered_json;

// Parsing into ordered_json keeps the keys in the order of the text, so a later dump() can be
// compared as a whole and a changed key order shows up as a failure.
Json face_index(const Bytes& b, std::uint32_t face = 0) {
  return Json::parse(lettering_face_index(b, face));
}

// The whole message must match, not a part of it. Only GlyphError is caught: an exception of
// another type leaves the helper and fails the test. The failures recorded here are non-fatal, so
// a loop over cases goes on to the next one.
void expect_error(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected: " << text;
  } catch (const GlyphError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TEST(FaceIndex, RecordKeysInOrderAndGlyphList) {
  // The head is compared as raw text before any parsing, which also pins key order, spacing and
  // the way numbers are written.
  const std::string text = lettering_face_index(test_font("sample.ttf"), 0);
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
    std::string file, family, error;
  };
  const std::vector<Case> cases = {
      {"names-typographic.ttf", "Typo", ""},
      {"names-family-only.ttf", "Fam", ""},
      // Mac Roman records are not Unicode: skipped for the later Windows one.
      {"names-mac-first.ttf", "Win", ""},
      {"names-symbol.ttf", "Sym\u00e9", ""},
      {"names-surrogate-pair.ttf", "\U0001F600x", ""},
      {"names-no-family.ttf", "", "font has no family name"},
      {"names-mac-family-only.ttf", "", "font has no family name"},
      {"names-no-postscript.ttf", "", "font has no PostScript name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes font = test_font(c.file);
    // An empty error text marks a font that must load. For the others the family column is unused
    // and only the message counts.
    if (c.error.empty())
      EXPECT_EQ(face_index(font)["family"], c.family);
    else
      expect_error([&] { lettering_face_index(font, 0); }, c.error);
  }
}

TEST(FaceIndex, StyleFromOs2AndPost) {
  struct Case {
    int weight, width, selection, angle;
    std::optional<std::size_t> os2Length;
    std::string style;
  };
  // Width classes map to percentages, such as 1 to 50 and 9 to 200, while 0 and 10 lie outside the
  // classes and read as the normal 100. The short tables cut fields by their place in OS/2: weight
  // starts at byte 4, width at 6 and the selection flags at 62. So 7 bytes keep weight 300 but
  // lose the width, and 5 bytes lose half the weight, which then reads 0.
  const std::vector<Case> cases = {
      {700, 1, 0, 0, {}, R"({"weight":700,"width":50,"italic":false})"},
      {400, 2, 0, 0, {}, R"({"weight":400,"width":62.5,"italic":false})"},
      {400, 4, 0, 0, {}, R"({"weight":400,"width":87.5,"italic":false})"},
      {400, 9, 0, 0, {}, R"({"weight":400,"width":200,"italic":false})"},
      {400, 10, 0, 0, {}, R"({"weight":400,"width":100,"italic":false})"},
      {400, 0, 0, 0, {}, R"({"weight":400,"width":100,"italic":false})"},
      {400, 5, 1, 0, {}, R"({"weight":400,"width":100,"italic":true})"},
      {400, 5, 1 << 9, 0, {}, R"({"weight":400,"width":100,"italic":false})"},  // oblique only
      {400, 5, 0, -12, {}, R"({"weight":400,"width":100,"italic":true})"},
      {400, 5, 1, 0, 62, R"({"weight":400,"width":100,"italic":false})"},  // flags cut off
      {300, 3, 0, 0, 7, R"({"weight":300,"width":100,"italic":false})"},
      {300, 3, 0, 0, 5, R"({"weight":0,"width":100,"italic":false})"},
  };
  for (const Case& c : cases) {
    // The fixture script names a style case's file by its values.
    const std::string file = "style-" + std::to_string(c.weight) + "-" + std::to_string(c.width) +
                             "-" + std::to_string(c.selection) + "-" + std::to_string(c.angle) +
                             "-" + (c.os2Length ? std::to_string(*c.os2Length) : "full") + ".ttf";
    EXPECT_EQ(face_index(test_font(file))["style"].dump(), c.style) << file;
  }
  // A face without an OS/2 table gets weight 400, and the name check runs against that default, so
  // "Bold" is still reported.
  const Json j = face_index(test_font("no-os2.ttf"));
  EXPECT_EQ(j["style"]["weight"], 400);
  EXPECT_EQ(j["nameWarning"], "PostScript name \"F-Bold\" says Bold, but OS/2 weight is 400");
}

TEST(FaceIndex, PostScriptNameWeightWarning) {
  // Thin stands for 100, and the pair 149 and 150 fixes the limit: a difference of 49 passes, 50
  // warns. Longer words must win over the words inside them, or "ExtraLight" at 200 would be
  // judged as Light and "ExtraBold" at 700 would pass as Bold. A name with both Light and Black is
  // judged by Light.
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
  // One call through a real font shows that the function's text reaches the index under
  // nameWarning.
  EXPECT_EQ(face_index(test_font("name-extralight.ttf"))["nameWarning"],
            "PostScript name \"F-ExtraLight\" says ExtraLight, but OS/2 weight is 400");
}

TEST(FaceIndex, ParseFailuresNameTheParser) {
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {Bytes{1, 2, 3}, "font parse: malformed font"},
      {Bytes{'w', 'O', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0}, "font parse: unknown magic"},
  };
  for (const auto& [bytes, text] : cases) expect_error([&] { lettering_face_index(bytes, 0); }, text);
  // The sample holds a single face, so index 1 is the first one past the end.
  expect_error([] { lettering_face_index(test_font("sample.ttf"), 1); },
               "font parse: face index is out of bounds");
}

// The long subtables are platform 3, encoding 10, behind the format 4 one the layout reads.
TEST(FaceIndex, LongCmapSubtablesMergeClipAndDeduplicate) {
  // "A" again through format 12, twice listed; a stepped group over V, O, I; a group past
  // U+10FFFF; glyph 0 and glyphs beyond the face are never listed.
  const Json j = face_index(test_font("cmap12-groups.ttf"));
  // The characters of a glyph come out in code point order, each once, whichever subtable gave
  // them. The group past the end gives U+10FFFE to glyph 1 and U+10FFFF to glyph 2 and is clipped
  // there; the letters a, b and c go to glyphs 2, 3 and 4.
  EXPECT_EQ(j["glyphs"][1]["chars"], "A\U0010FFFE");
  EXPECT_EQ(j["glyphs"][2]["chars"], "Va\U0010FFFF");
  EXPECT_EQ(j["glyphs"][3]["chars"], "Ob");
  EXPECT_EQ(j["glyphs"][4]["chars"], "Ic");
  EXPECT_FALSE(j["glyphs"][0].contains("chars"));

  // Format 13 over the surrogates: they are skipped, the scalar values around them kept.
  const auto chars = glyph_chars(test_font("cmap13-surrogates.ttf"), 0, 2);
  EXPECT_EQ(chars[2], (std::vector<char32_t>{U'V', 0xD7FE, 0xD7FF, 0xE000, 0xE001}));
}

// The whole code space on one glyph is one merged range (the face-index benchmark times it);
// spread over 100 glyphs it would expand past the pair limit and is refused.
TEST(FaceIndex, WholeCodeSpaceToOneGlyphIsReadButToManyIsRefused) {
  const auto chars = glyph_chars(test_font("cmap13-whole-range.ttf"), 0);
  // That is 1,114,112 code points less the 2,048 surrogates, or 1,112,064 characters.
  EXPECT_EQ(chars[1].size(), 0x110000u - 0x800u);

  const Bytes refused = test_font("cmap13-whole-range-100-glyphs.ttf");
  expect_error([&] { lettering_face_index(refused, 0); }, "font parse: malformed font");
  // Digitizing a single glyph meets the same refusal, even with a method that needs no character
  // to build its regions.
  expect_error([&] { lettering_digitize_glyph(refused, 0, 1, "tatami", 0.75); },
               "font parse: malformed font");
}

TEST(GlyphNumber, RoundsToThreeDecimalsAwayFromZero) {
  // Halves move away from zero on both sides, and a value that rounds to zero loses its sign.
  // 12.34549 must be rounded in one step: going through 12.3455 first would give 12.346. JSON has
  // no NaN or infinity, so both become null.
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
  // These values show rounding inside a record: 1.23456 becomes 1.235 and -0.0001 becomes a plain
  // 0. Only handleIn is set, so no handleOut key may appear.
  p.x = 1.23456, p.y = -0.0001;
  p.handleIn = core::Point(0.5, 2);
  o.contours.push_back({"l", {p}, false});
  // Only the rungs are set here. The kind, both rail ids and the closed flag in the expected text
  // come from the defaults of SatinParametric, and the writer puts out the id "r" although the
  // record has no such contour.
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
  // A default record drops the chars key entirely but keeps an empty objects array, written on one
  // line.
  GlyphRecord empty;
  EXPECT_EQ(write_glyph_record(empty), "{\n  \"gid\": 0,\n  \"origin\": \"derived\",\n  \"objects\": []\n}");
}

Json digitize(const Bytes& b, std::uint64_t gid, const std::string& method = "tatami") {
  return Json::parse(lettering_digitize_glyph(b, 0, gid, method, 0.75));
}

// Glyphs the fixture script adds to the sample font in digitize.ttf.
constexpr int kHump = 8, kB = 9, kI = 10, kFlat = 11, kHair = 12;

TEST(DigitizeGlyph, TatamiRegionsHolesAndCubicHandles) {
  const Bytes bytes = test_font("digitize.ttf");
  // Quadratics (0,0) (3,3) (6,0) and back through (3,-3): the closing point merges into the
  // first, which takes its incoming handle.
  const Json hj = digitize(bytes, kHump);
  // Comparing up to the end of the text also proves that a plain tatami answer carries no coverage
  // or fallback key after these counts.
  EXPECT_EQ(hj.dump().substr(hj.dump().find("\"method\"")),
            R"("method":"tatami","folds":0,"columns":0,"rungs":0})");
  const Json hr = Json::parse(hj["glyphJson"].get<std::string>());
  EXPECT_EQ(hr["chars"], "h");
  // A quadratic becomes a cubic by placing each handle two thirds of the way from its end point to
  // the control point. From (0,0) towards (3,3) that gives (2,2), and from (6,0) towards (3,3) it
  // gives (4,2).
  EXPECT_EQ(hr["objects"][0]["shape"]["contours"][0]["points"].dump(),
            R"([{"x":0,"y":0,"handleIn":{"x":2,"y":-2},"handleOut":{"x":2,"y":2}},)"
            R"({"x":6,"y":0,"handleIn":{"x":4,"y":2},"handleOut":{"x":4,"y":-2}}])");
  EXPECT_EQ(hr["objects"][0]["fillParams"].dump(), R"({"fillType":"tatami"})");

  // "O": a square with a hole; "B": one outer ring with two holes; "i": two separate regions.
  struct Case {
    int gid;
    std::vector<std::vector<std::string>> ids;  // per object, its contour ids
  };
  for (const Case& c : std::vector<Case>{{3, {{"o", "h0"}}},
                                         {kB, {{"o", "h0", "h1"}}},
                                         {kI, {{"o"}, {"o"}}}}) {
    const Json r = Json::parse(digitize(bytes, c.gid)["glyphJson"].get<std::string>());
    // This has to stop the test on a mismatch, because the loop below indexes one object for each
    // expected id list.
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
  const Bytes b = test_font("digitize.ttf");
  // 65536 is the first number beyond 16 bits, while 500 is a valid number that the face has no
  // glyph for. These cases throw even for satin: a missing outline, a zero height or a glyph
  // without usable rings does not fall back to tatami.
  const std::vector<std::tuple<std::uint64_t, std::string, std::string>> cases = {
      {65536, "tatami", "gid out of range"},
      {1, "fill", "unknown digitize method \"fill\" (expected \"satin\" or \"tatami\")"},
      {1, "", "unknown digitize method \"\" (expected \"satin\" or \"tatami\")"},
      {7, "tatami", "no outline for gid 7"},
      {7, "satin", "no outline for gid 7"},
      {500, "tatami", "no outline for gid 500"},
      {kFlat, "satin", "degenerate glyph (zero height)"},
      {kHair, "satin", "no usable rings"},  // no area once 150 units tall
  };
  for (const auto& [gid, method, text] : cases)
    expect_error([&] { lettering_digitize_glyph(b, 0, gid, method, 0.75); }, text);
  expect_error([] { lettering_digitize_glyph(Bytes{0, 1}, 0, 1, "tatami", 0.75); },
               "font parse: malformed font");
}

// A collection of the TrueType sample and a CFF face of the same glyphs, named "C".
TEST(DigitizeGlyph, CffOutlinesAndCollections) {
  const Bytes both = test_font("two-faces.ttc");
  EXPECT_EQ(face_index(both, 0)["family"], "Sample");
  const Json cff = face_index(both, 1);
  EXPECT_EQ(cff["family"], "C");
  // Equal dumps mean that glyph numbers and characters agree between the two outline formats.
  EXPECT_EQ(cff["glyphs"].dump(), face_index(both, 0)["glyphs"].dump());
  const Json r = Json::parse(
      Json::parse(lettering_digitize_glyph(both, 1, 3, "tatami", 0.75))["glyphJson"].get<std::string>());
  ASSERT_EQ(r["objects"].size(), 1u);
  // Two contours are the ring and the hole of the "O", now read from CFF outlines.
  EXPECT_EQ(r["objects"][0]["shape"]["contours"].size(), 2u);
}

}  // namespace
}  // namespace fennorbeck::lettering
