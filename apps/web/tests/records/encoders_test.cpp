/*
 * Sends JSON shapes through the decoders and back through the encoders, and compares hand-built
 * stitch blocks with the JSON expected of them. The ordered nlohmann type keeps keys in insertion
 * order and compares them in that order, so a field written in the wrong place fails just as a
 * wrong value does.
 */
#include <gtest/gtest.h>

#include "fennorbeck/web/json_view.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "fennorbeck/web/wire_encoders.hpp"

namespace {

using namespace fennorbeck::web;
using Json = nlohmann::ordered_json;

TEST(WireEncoders, ShapesRoundTripAndLeaveAbsentFieldsOut) {
  // Optional fields appear on some points only; the second path has no parametric record.
  const Json shapes = Json::parse(R"([
    {"contours": [{"id": "c1", "points": [
        {"x": 0, "y": 0},
        {"x": 10, "y": 0, "handleIn": {"x": 8, "y": -1}, "nodeType": "smooth"},
        {"x": 10, "y": 5, "handleOut": {"x": 9, "y": 7}}
      ], "closed": true}],
     "parametric": {"kind": "star", "cx": 1, "cy": 2, "rOuter": 5, "rInner": 2, "points": 5,
                    "rotation": 90}},
    {"contours": [{"id": "c2", "points": [{"x": 1, "y": 1}], "closed": false}]}
  ])");
  const auto paths = compound_paths_from_js(JsonView(&shapes));
  JsonBuilder builder;
  const Json encoded = compound_paths_to_js(builder, paths);
  // Equality treats the integer 10 and the double 10.0 as the same number, so coordinates may come
  // back as doubles.
  EXPECT_EQ(encoded, shapes) << encoded.dump();
  EXPECT_FALSE(encoded[0]["contours"][0]["points"][0].contains("handleIn"));
  EXPECT_FALSE(encoded[1].contains("parametric"));
}

TEST(WireEncoders, ParametricKindsRoundTrip) {
  const char* kinds[] = {
      R"({"kind": "rectangle", "x": 1, "y": 2, "width": 3, "height": 4})",
      R"({"kind": "ellipse", "cx": 1, "cy": 2, "rx": 3, "ry": 4})",
      R"({"kind": "polygon", "cx": 1, "cy": 2, "r": 3, "sides": 6, "rotation": 15})",
      R"({"kind": "text"})",
  };
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    // The braces form an object because each element is a pair that starts with a string. The
    // empty contours array leaves the parametric record as the only real content.
    Json path = {{"contours", Json::array()}, {"parametric", Json::parse(kind)}};
    JsonBuilder builder;
    EXPECT_EQ(compound_path_to_js(builder, compound_path_from_js(JsonView(&path))), path);
  }
}

TEST(WireEncoders, PatternAndPixelBlocksCarryTheirFieldsInOrder) {
  fennorbeck::stitch::PatternBlock block;
  block.color = "#a0b0c0";
  block.vertices = {0, 0, 0, 1, 2, 1};
  block.bbox = {0, 0, 1, 2};
  block.stitch_count = 1;
  JsonBuilder builder;
  // Comparing the dumped text also fixes the number form: a stitch_count of 1 must print as 1.0.
  EXPECT_EQ(pattern_blocks_to_js(builder, {block}).dump(),
            R"([{"color":"#a0b0c0","vertices":[0.0,0.0,0.0,1.0,2.0,1.0],"bbox":[0.0,0.0,1.0,2.0],)"
            R"("stitch_count":1.0}])");
  // begin() is the first key written, so slot has to precede the block's own fields.
  EXPECT_EQ(pixel_blocks_to_js(builder, {fennorbeck::stitch::GridBlock{3, block}})[0].begin().key(),
            "slot");
  EXPECT_EQ(pixel_blocks_to_js(builder, {fennorbeck::stitch::GridBlock{3, block}})[0]["slot"], 3);
}

}  // namespace
