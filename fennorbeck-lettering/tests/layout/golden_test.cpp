/*
 * Runs a fixed list of layout inputs and turns each outcome, a layout or an error message, into
 * JSON that is merged into a copy of its input record. The resulting array is then either written
 * to the golden file or compared with it. As the inputs are stored beside the outcomes, editing
 * the input list without recording again fails the comparison too. Key order counts as well, since
 * the comparison walks both trees in step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fennorbeck/lettering/text_layout.hpp"

// Layouts of a few texts in the fuzz corpus fonts, kept as JSON in the result record's wire form.
// The engine module's test lays out the same inputs and must give the same records, so the two
// builds are held to one another. FENNORBECK_UPDATE_GOLDEN=1 rewrites the file from this build.
namespace fennorbeck::lettering {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

const fs::path kData = FENNORBECK_TEST_DATA;
// Three steps up from the data directory: /r/a/b/c would give /r. A trailing slash in the macro
// would use up one of the steps.
const fs::path kCorpus =
    kData.parent_path().parent_path().parent_path() / "fuzz/corpus/font_layout";

Json point_json(const core::BezierPoint& p) {
  Json j = {{"x", p.x}, {"y", p.y}};
  // An absent handle leaves its key out, so a handle lost or gained changes the object's size and
  // shows up as a mismatch.
  if (p.handleIn) j["handleIn"] = {{"x", p.handleIn->x}, {"y", p.handleIn->y}};
  if (p.handleOut) j["handleOut"] = {{"x", p.handleOut->x}, {"y", p.handleOut->y}};
  // Dereferenced unchecked: each point of a layout must carry a node type.
  j["nodeType"] = *p.nodeType;
  return j;
}

Json contour_json(const BezierContour& c) {
  Json out = Json::array();
  for (const auto& p : c) out.push_back(point_json(p));
  return out;
}

Json layout_json(const TextLayoutResult& r) {
  // Explicit arrays, because a default Json is null and an empty list has to be written as [].
  Json paths = Json::array(), glyphs = Json::array(), warnings = Json::array();
  for (const FillPath& p : r.fillPaths) {
    Json holes = Json::array();
    for (const auto& h : p.holes) holes.push_back(contour_json(h));
    paths.push_back({{"points", contour_json(p.points)}, {"closed", p.closed}, {"holes", holes}});
  }
  for (const GlyphSpan& g : r.perGlyph)
    glyphs.push_back({{"cluster", g.cluster},
                      {"glyphId", g.glyphId},
                      {"fillPathIndices", g.fillPathIndices},
                      {"penXMm", g.penXMm},
                      {"advanceMm", g.advanceMm},
                      {"baselineYMm", g.baselineYMm}});
  for (const auto& w : r.warnings) warnings.push_back(w);
  Json out = {{"fillPaths", paths}, {"perGlyph", glyphs}, {"advanceWidthMm", r.advanceWidthMm}};
  // Inserted before the warnings, and left out when nothing is drawn. Moving it changes the key
  // order that same() checks.
  if (r.bbox)
    out["bbox"] = {{"minX", r.bbox->minX},
                   {"minY", r.bbox->minY},
                   {"maxX", r.bbox->maxX},
                   {"maxY", r.bbox->maxY}};
  out["warnings"] = warnings;
  return out;
}

// A file that can't be opened yields an empty vector, not an exception.
std::vector<std::uint8_t> read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Json run(const Json& input) {
  const auto font = read(kCorpus / input["font"].get<std::string>());
  std::optional<double> lineHeight;
  // Null means no line height was given, which differs from a given 0.
  if (!input["lineHeightMm"].is_null()) lineHeight = input["lineHeightMm"].get<double>();
  const std::string text = input["text"], align = input["align"];
  try {
    return {{"result", layout_json(layout_text(
                           font, input["face"].get<std::uint32_t>(),
                           {text, input["fontSizeMm"].get<double>(),
                            input["letterSpacingMm"].get<double>(), lineHeight, align}))}};
  } catch (const LayoutError& e) {
    // A refusal is a recorded outcome like any other, so its wording is held fixed as well. Other
    // exception types pass through and fail the test.
    return {{"error", e.what()}};
  }
}

// Equal up to rounding in the last bits of the numbers.
bool same(const Json& a, const Json& b, std::string& where) {
  // Numbers go first, whatever their JSON type, since a value built from an int and the same value
  // parsed back may be stored as different number types.
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    // Relative above 1 and absolute below: 500 may differ by 5e-7, 0.001 by 1e-9.
    if (std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(x))) return true;
  } else if (a.type() == b.type() && a.size() == b.size() && (a.is_object() || a.is_array())) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end(); ++ia, ++ib) {
      if (a.is_object() && ia.key() != ib.key()) break;
      // The path grows from the inside out as the calls return, giving for example
      // "[].result.advanceWidthMm.6.4 vs 6.5".
      if (!same(*ia, *ib, where)) {
        where = (a.is_object() ? ia.key() : "[]") + "." + where;
        return false;
      }
    }
    // Reached at the end when all children matched, or at once for empty containers. A key
    // mismatch breaks out earlier and falls through to the report.
    if (ia == a.end()) return true;
  } else if (a == b) {
    return true;
  }
  where = a.dump().substr(0, 80) + " vs " + b.dump().substr(0, 80);
  return false;
}

Json inputs() {
  auto in = [](const char* font, int face, const char* text, double size, double spacing,
               Json lineHeight, const char* align) {
    return Json{{"font", font},
                {"face", face},
                {"text", text},
                {"fontSizeMm", size},
                {"letterSpacingMm", spacing},
                {"lineHeightMm", lineHeight},
                {"align", align}};
  };
  // Besides plain layouts the list holds a line height of 0, an empty alignment word, a lone
  // space, and a size of 0 that is refused.
  return Json::array({
      in("dejavu-sans.ttf", 0, "Hamburg\n\u00C4pfel \u00BD", 10, 0.25, nullptr, "center"),
      in("dejavu-sans.ttf", 0, "AV\r\nWA", 7.5, 0, 9, "right"),
      in("minimal-cff.otf", 0, "AVA", 20, 0, nullptr, "left"),
      in("two-faces.ttc", 1, "VA", 5, 1, 0, ""),
      in("minimal-gpos.ttf", 0, "OAV\u00C4I x", 12, -0.5, nullptr, "left"),
      in("minimal.ttf", 0, " ", 10, 0, nullptr, "left"),
      in("two-faces.ttc", 2, "A", 10, 0, nullptr, "left"),
      in("minimal.ttf", 0, "A", 0, 0, nullptr, "left"),
  });
}

TEST(LayoutGolden, NativeLayoutsMatchTheRecordedOnes) {
  const fs::path file = kData / "layout_golden.json";
  Json cases = Json::array();
  for (const Json& input : inputs()) {
    Json c = input;
    const Json outcome = run(input);
    // Appends "result" or "error" after the input's own keys.
    for (const auto& [k, v] : outcome.items()) c[k] = v;
    cases.push_back(c);
  }
  if (std::getenv("FENNORBECK_UPDATE_GOLDEN")) {
    std::ofstream(file) << cases.dump() << "\n";
    // An update run compares nothing, so it can't fail on a difference.
    return;
  }
  std::ifstream in(file);
  const Json recorded = Json::parse(in);
  std::string where;
  // The message reads recorded value first, then this build's.
  EXPECT_TRUE(same(recorded, cases, where)) << where;
}

}  // namespace
}  // namespace fennorbeck::lettering
