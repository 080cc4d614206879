// Recorded satin results that the WebAssembly module must reproduce (apps/web/tests/node reads
// the same file): glyph satin records of DejaVu Sans and shape satin columns of a few shapes.
// FENNORBECK_UPDATE_GOLDEN=1 rewrites the file from the native build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/lettering/glyph_digitize.hpp"
#include "fennorbeck/lettering/shape_satin.hpp"

namespace fennorbeck::lettering {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Supplied by the build as a macro; the golden file is read from and written to this directory.
const fs::path kData = FENNORBECK_TEST_DATA;
// An absolute path: the test needs this font installed on the machine and stops at the ASSERT
// below when it can't be read.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Json flat(const std::vector<double>& v) { return Json(v); }

Json result_json(const ShapeSatinResult& r) {
  Json cols = Json::array();
  for (const ShapeColumn& c : r.columns)
    cols.push_back({{"left", flat(c.left)},
                    {"right", flat(c.right)},
                    {"closed", c.closed},
                    {"endRight", c.endRight},
                    {"junction", c.junction},
                    {"connector", {{"kind", c.connector.kind}, {"points", flat(c.connector.points)}}}});
  // A missing point is written as null and its key stays, so the record has the same keys for all
  // results and a point that appears or vanishes is a mismatch of types.
  auto point = [](const std::optional<core::Point>& p) { return p ? Json{p->x, p->y} : Json(nullptr); };
  return {{"columns", cols},
          {"symmetry", r.symmetry},
          {"doubleCoverage", r.doubleCoverage ? Json(*r.doubleCoverage) : Json(nullptr)},
          {"cuts", r.cuts},
          {"entry", point(r.entry)},
          {"exit", point(r.exit)},
          {"exitGap", r.exitGap},
          {"travelHidden", r.travelHidden},
          {"travelVisible", r.travelVisible},
          {"jumps", r.jumps},
          {"trims", r.trims}};
}

// The shapes: flat anchors (handles on the anchors unless given), contour lengths and options.
Json shape_inputs() {
  Json star = Json::array(), star6 = Json::array(), ring = Json::array();
  for (int i = 0; i < 10; ++i) {
    // Even steps lie on the outer radius 20, odd ones on the inner 8. The first tip points
    // straight up, and the corners run counterclockwise.
    const double r = i % 2 ? 8 : 20, a = M_PI / 2 + 2 * M_PI * i / 10;
    star.push_back(r * std::cos(a)), star.push_back(r * std::sin(a));
  }
  for (int i = 0; i < 12; ++i) {
    const double r = i % 2 ? 9 : 20, a = M_PI / 2 + 2 * M_PI * i / 12;
    star6.push_back(r * std::cos(a)), star6.push_back(r * std::sin(a));
  }
  for (int i = 0; i < 48; ++i) ring.push_back(20 * std::cos(2 * M_PI * i / 48)), ring.push_back(20 * std::sin(2 * M_PI * i / 48));
  // The negative angle makes the inner circle run clockwise, against the outer one.
  for (int i = 0; i < 48; ++i) ring.push_back(11 * std::cos(-2 * M_PI * i / 48)), ring.push_back(11 * std::sin(-2 * M_PI * i / 48));
  const Json e = {0, 0, 30, 0, 30, 6, 6, 6, 6, 17, 24, 17, 24, 23, 6, 23, 6, 34, 30, 34, 30, 40, 0, 40};
  const Json u = {0, 40, 0, 8, 8, 0, 22, 0, 30, 8, 30, 40, 24, 40, 24, 10, 20, 6, 10, 6, 6, 10, 6, 40};
  const Json rect = {0, 0, 40, 0, 40, 10, 0, 10};
  const Json plus = {-5, -20, 5, -20, 5, -5, 20, -5, 20, 5, 5, 5, 5, 20, -5, 20, -5, 5, -20, 5, -20, -5, -5, -5};
  // Handles aren't part of a record, so these shapes have straight edges. JSON null for the angle
  // means that none is given.
  auto c = [](const char* name, Json anchors, Json lengths, Json entry, Json exit, double overlap, Json guides,
              Json angle) {
    return Json{{"name", name},     {"anchors", anchors}, {"contourLengths", lengths},
                {"entry", entry},   {"exit", exit},       {"overlap", overlap},
                {"guides", guides}, {"angleDeg", angle}};
  };
  // Stands for "not given" in the list-valued fields; it becomes an empty vector in run_shape().
  const Json none = Json::array();
  // Lengths count points, not numbers: the annulus has 48 + 48 points in a flat array of 192
  // values. The E's entry and exit lie just outside its outline, and the rectangle's guide runs
  // from (17, -1) to (23, 11), crossing both long sides.
  return {c("star", star, none, none, none, 0.3, none, nullptr),
          c("E", e, none, {-2, -2}, {32, 42}, 0, none, nullptr),
          c("annulus", ring, {48, 48}, {20, 0}, none, 0, none, nullptr),
          c("U at 30 degrees", u, none, none, none, 0.5, none, 30),
          c("rectangle with a guide", rect, none, none, none, 0, {17, -1, 23, 11}, nullptr),
          // Mirror-equal choices everywhere (cuts, thinning, sewing order): the builds' C libraries
          // must not be what decides them.
          c("plus", plus, none, none, none, 0.2, none, nullptr),
          c("six-point star", star6, none, none, none, 0.2, none, nullptr)};
}

ShapeSatinResult run_shape(const Json& c) {
  const auto anchors = c["anchors"].get<std::vector<double>>();
  const auto lengths = c["contourLengths"].get<std::vector<std::uint32_t>>();
  const auto entry = c["entry"].get<std::vector<double>>(), exit = c["exit"].get<std::vector<double>>();
  const auto guides = c["guides"].get<std::vector<double>>();
  // JSON has no NaN, so the record holds null and the call gets NAN in its place.
  const double angle = c["angleDeg"].is_null() ? NAN : c["angleDeg"].get<double>();
  // The anchors are passed three times, the second and third time as the handles. A handle on its
  // own anchor makes the side straight.
  return shape_satin_columns(anchors, anchors, anchors, lengths, entry, exit, c["overlap"], guides, angle);
}

bool same(const Json& a, const Json& b, double tol, std::string& where) {
  if (a.is_number() && b.is_number()) {
    // The tolerance is absolute, whatever the size of the numbers, and is chosen by the caller for
    // each kind of record.
    if (std::abs(a.get<double>() - b.get<double>()) <= tol) return true;
  } else if (a.type() == b.type() && a.size() == b.size() && (a.is_object() || a.is_array())) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end(); ++ia, ++ib) {
      // Keys are compared by position, so the same keys in another order count as a difference.
      // The break leaves ia short of the end, which leads to the report below.
      if (a.is_object() && ia.key() != ib.key()) break;
      if (!same(*ia, *ib, tol, where)) {
        where = (a.is_object() ? ia.key() : "[]") + "." + where;
        return false;
      }
    }
    if (ia == a.end()) return true;
  } else if (a == b) {
    return true;
  }
  where = a.dump().substr(0, 80) + " vs " + b.dump().substr(0, 80);
  return false;
}

TEST(SatinGolden, NativeResultsMatchTheRecordedOnes) {
  std::ifstream fontIn(kDejaVu, std::ios::binary);
  const std::vector<std::uint8_t> font{std::istreambuf_iterator<char>(fontIn), {}};
  ASSERT_FALSE(font.empty());
  const FontFace face(font, 0);
  Json glyphs = Json::array();
  for (char ch : std::string("oRg5")) {
    // The function returns JSON text, parsed here so that the record can be compared number by
    // number.
    const Json r = Json::parse(lettering_digitize_glyph(font, 0, face.glyph_index(char32_t(ch)), "satin", 0));
    glyphs.push_back({{"char", std::string(1, ch)}, {"result", r}});
  }
  Json shapes = Json::array();
  // Runs once, after the glyphs and ahead of the first shape; it is not repeated between shapes,
  // so their order is part of the recorded setup.
  clear_reading_cache();
  // Taken by value, because the result is added to the record beside its inputs.
  for (Json c : shape_inputs()) {
    c["result"] = result_json(run_shape(c));
    shapes.push_back(c);
  }
  const Json now = {{"glyphs", glyphs}, {"shapes", shapes}};
  const fs::path file = kData / "satin_golden.json";
  if (std::getenv("FENNORBECK_UPDATE_GOLDEN")) {
    std::ofstream(file) << now.dump() << "\n";
    // Leaves before any comparison, so an update run checks only that the font could be read.
    return;
  }
  std::ifstream in(file);
  const Json recorded = Json::parse(in);
  std::string where;
  // Glyph records hold coordinates rounded to 0.001: one step apart is the same result.
  for (std::size_t i = 0; i < now["glyphs"].size(); ++i) {
    Json a = now["glyphs"][i]["result"], b = recorded["glyphs"][i]["result"];
    // glyphJson is a JSON document held in a string. Left that way it would have to match
    // character for character, so it is parsed and compared on its own.
    const Json ra = Json::parse(a["glyphJson"].get<std::string>()), rb = Json::parse(b["glyphJson"].get<std::string>());
    // Removed from the outer records, or the exact string comparison would still take place.
    a.erase("glyphJson"), b.erase("glyphJson");
    EXPECT_TRUE(same(a, b, 1e-9, where)) << where;
    // Slightly more than one step, because the difference of two rounded values such as 1.235 and
    // 1.234 may come out a hair above 0.001. Two steps, 0.002, still fail.
    EXPECT_TRUE(same(ra, rb, 0.0011, where)) << where;
  }
  // Covers the inputs too, so a changed shape needs a new recording. The message gives this
  // build's value first and the recorded one second.
  EXPECT_TRUE(same(now["shapes"], recorded["shapes"], 1e-6, where)) << where;
}

}  // namespace
}  // namespace fennorbeck::lettering
