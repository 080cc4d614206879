/*
 * Builds one import result by hand, converts it through the JSON builder, and checks both the key
 * order and the exact dumped text. One path carries a fill and the other a stroke, so the test
 * sees each of these optional fields both written and left out.
 */
#include "fennorbeck/web/svg_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fennorbeck;
using Json = nlohmann::ordered_json;

// The order is meaningful because ordered_json keeps insertion order; the plain json type would
// return the keys sorted.
std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (const auto& [k, _] : object.items()) out.push_back(k);
  return out;
}

// The field names and their order; the module's own builder is held to the same list by
// apps/web/tests/node/svg.test.mjs.
TEST(SvgRecords, FieldsInOrderAndAbsentOnesLeftOut) {
  core::SvgImportResult result;
  result.originalWidthMm = 25.4;
  result.originalHeightMm = 12.7;
  result.warnings = {"Pattern fill ignored"};
  core::SvgPathResult filled;
  // The first point has an outgoing handle and a node type, the second only an incoming handle, so
  // each optional point field is present once and absent once.
  filled.points = {{0, 0, std::nullopt, core::Point{1, 1}, "corner"}, {2, 0, core::Point{1, -1}, {}, {}}};
  filled.closed = true;
  filled.holes = {{{0.5, 0.5, {}, {}, {}}}};
  filled.fill = core::FillSpec{"#ff0000", 0.5};
  core::SvgPathResult stroked;
  stroked.points = {{0, 0, {}, {}, {}}, {5, 0, {}, {}, {}}};
  core::StrokeSpec s;
  s.color = "#000000";
  s.widthMm = 1;
  s.outline = std::vector<core::StrokeOutlineRegion>{{{{0, 0, {}, {}, {}}}, {}}};
  stroked.stroke = s;
  result.paths = {filled, stroked};

  web::JsonBuilder b;
  const Json j = web::svg_import_result_to_js(b, result);
  EXPECT_EQ(keys(j), (std::vector<std::string>{"paths", "originalWidthMm", "originalHeightMm", "warnings"}));
  EXPECT_EQ(keys(j["paths"][0]), (std::vector<std::string>{"points", "closed", "holes", "fill"}));
  // This path never sets closed or holes, yet both are expected; only the unset fill drops out.
  EXPECT_EQ(keys(j["paths"][1]), (std::vector<std::string>{"points", "closed", "holes", "stroke"}));
  EXPECT_EQ(keys(j["paths"][1]["stroke"]),
            (std::vector<std::string>{"color", "widthMm", "opacity", "linejoin", "linecap", "outline"}));
  EXPECT_EQ(keys(j["paths"][1]["stroke"]["outline"][0]), (std::vector<std::string>{"points", "holes"}));
  // Coordinates must reach the JSON as floating-point numbers, since an integer zero would dump as
  // 0 instead of 0.0.
  EXPECT_EQ(j["paths"][0]["points"][0].dump(), R"({"x":0.0,"y":0.0,"handleOut":{"x":1.0,"y":1.0},"nodeType":"corner"})");
  EXPECT_EQ(j["paths"][0]["points"][1].dump(), R"({"x":2.0,"y":0.0,"handleIn":{"x":1.0,"y":-1.0}})");
  EXPECT_EQ(j["paths"][0]["fill"].dump(), R"({"color":"#ff0000","opacity":0.5})");
  EXPECT_EQ(j["warnings"].dump(), R"(["Pattern fill ignored"])");
}

}  // namespace
