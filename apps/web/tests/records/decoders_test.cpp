/*
 * Checks the wire decoders from the outside by feeding them JSON text through JsonView. One group
 * of cases compares the exact error message, a second checks which inputs are accepted, and the
 * last two tests look at the decoded members. The message and acceptance cases are tables of
 * decoder name and JSON text, run through decode(), which turns either outcome into a string. The
 * tests share only constant data, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "fennorbeck/web/json_view.hpp"
#include "fennorbeck/web/wire_decoders.hpp"

namespace {

using namespace fennorbeck::web;
namespace stitch = fennorbeck::stitch;
using fennorbeck::core::Point;
using Json = nlohmann::ordered_json;

// Maps a short name to a decoder so that the case tables can stay plain data. The lambdas drop the
// decoded value, which gives decoders with different return types one common signature; the values
// are checked in the later tests.
const std::map<std::string, std::function<void(const ValueView&)>>& decoders() {
  static const std::map<std::string, std::function<void(const ValueView&)>> table = {
      {"running", [](const ValueView& v) { running_config_from_js(v); }},
      {"satin", [](const ValueView& v) { satin_config_from_js(v); }},
      {"tatami", [](const ValueView& v) { tatami_config_from_js(v); }},
      {"fill", [](const ValueView& v) { fill_stitch_config_from_js(v); }},
      {"grid", [](const ValueView& v) { satin_grid_options_from_js(v); }},
      {"path", [](const ValueView& v) { compound_path_from_js(v); }},
      {"blocks", [](const ValueView& v) { encodable_blocks_from_js(v); }},
      {"profile", [](const ValueView& v) { density_profile_kind_from_js(v); }},
      {"export", [](const ValueView& v) { export_options_from_js(v); }},
      {"density", [](const ValueView& v) { analyze_density_options_from_js(v); }},
  };
  return table;
}

// The decoding message, or "ok".
std::string decode(const std::string& decoder, const std::string& json) {
  // The view is given a pointer to doc, so doc must outlive it and is declared first. Parsing
  // happens outside the try block, so malformed JSON in a case shows up as a test exception and
  // not as a decoding message. The ordered JSON type keeps keys as written, which the key order
  // cases depend on.
  const Json doc = Json::parse(json);
  const JsonView view(&doc);
  try {
    // An unknown decoder name makes at() throw std::out_of_range, which is not caught here, so a
    // typo in a table cannot pass for a decoding result.
    decoders().at(decoder)(view);
  } catch (const DecodeError& error) {
    return error.message();
  }
  return "ok";
}

// The required keys of a block without the enclosing braces, so a case can append further keys
// before closing the object. The transform comes last so that one case can cut it off and supply
// its own.
constexpr const char* kBlock = R"("color":"#ff0000","vertices":[0,0,1],"transform":[1,0,0,1,0,0])";

// Callers see these messages, so the whole text is compared, not just the fact that decoding
// failed.
TEST(WireDecoders, FailWithTheDecodingMessage) {
  // The json member owns its text because some cases are joined from pieces at run time.
  struct Case {
    const char* decoder;
    std::string json;
    std::string message;
  };
  const std::string block = kBlock;
  // Some numbers sit right at a limit. 4294967296 is 2^32, one more than a 32-bit integer can
  // hold. 9007199254740993.5 lies above 2^53, where doubles are 2 apart, so it parses as
  // 9007199254740994, and that is the number the message shows. The short transform case keeps
  // kBlock up to the word "transform", including the comma before it, and then adds a list of five
  // numbers.
  const Case cases[] = {
      // Record shape.
      {"running", R"({"stitchLengthMm":2.5})", "missing field `beanRepeats`"},
      {"running", R"("abc")", R"(invalid type: string "abc", expected struct WireRunningConfig)"},
      {"running", "null", "invalid type: null, expected struct WireRunningConfig"},
      {"running", "[1]", "invalid type: array, expected struct WireRunningConfig"},
      {"running", R"({"stitchLengthMm":null,"beanRepeats":0})", "missing field `stitchLengthMm`"},
      {"running", R"({"stitchLengthMm":2,"beanRepeats":0,"motif":{}})", "missing field `name`"},
      {"running",
       R"({"stitchLengthMm":2,"beanRepeats":0,"sculpture":{"aMm":1,"bMm":2,"aCount":3}})",
       "missing field `bCount`"},
      {"satin", R"({"jaggedEdge":5})", "invalid type: number `5`, expected struct WireJaggedEdge"},
      {"tatami", "{}", "missing field `angleDeg`"},
      {"tatami", R"({"angleDeg":0,"rowSpacingMm":0.4,"partition":{"sequence":"0123"}})",
       "missing field `angleDeg`"},
      {"fill", R"({"run":{}})", "missing field `kind`"},
      {"fill", R"({"kind":"spiral","applique":{"rings":[{"anchors":[0,0],"handlesOut":[0,0]}]}})",
       "missing field `handlesIn`"},
      {"grid", "{}", "missing field `cellSizeMm`"},
      // Scalars.
      {"running", R"({"stitchLengthMm":"2","beanRepeats":0})",
       R"(invalid type: string "2", expected a number)"},
      {"running", R"({"stitchLengthMm":2,"beanRepeats":1.5})",
       "invalid value: number `1.5`, expected a non-negative integer within 32 bits"},
      {"running", R"({"stitchLengthMm":2,"beanRepeats":-1})",
       "invalid value: number `-1`, expected a non-negative integer within 32 bits"},
      {"running", R"({"stitchLengthMm":2,"beanRepeats":4294967296})",
       "invalid value: number `4294967296`, expected a non-negative integer within 32 bits"},
      {"running", R"({"stitchLengthMm":2,"beanRepeats":true})",
       "invalid type: boolean `true`, expected a non-negative integer within 32 bits"},
      {"running", R"({"stitchLengthMm":2,"beanRepeats":0,"randomSeed":-3})",
       "invalid value: number `-3`, expected a non-negative integer seed (safe integer or BigInt)"},
      {"running", R"({"stitchLengthMm":2,"beanRepeats":0,"randomSeed":9007199254740993.5})",
       "invalid value: number `9007199254740994`, expected a non-negative integer seed (safe "
       "integer or BigInt)"},
      {"running", R"({"stitchLengthMm":2,"beanRepeats":0,"randomize":1})",
       "invalid type: number `1`, expected a boolean"},
      {"fill", R"({"kind":7})", "invalid type: number `7`, expected a string"},
      // Points, tuples and lists.
      {"tatami", R"({"angleDeg":0,"rowSpacingMm":0.4,"entryPoint":[1,2,3]})",
       "invalid length 3, expected a point [x, y]"},
      {"tatami", R"({"angleDeg":0,"rowSpacingMm":0.4,"entryPoint":{"x":1,"y":2}})",
       "invalid type: object, expected a point [x, y]"},
      {"tatami", R"({"angleDeg":0,"rowSpacingMm":0.4,"staggerOffsets":[0.5,"a"]})",
       R"(invalid type: string "a", expected a number)"},
      {"running", R"({"stitchLengthMm":2,"beanRepeats":0,"anchorVertices":[1,2.5]})",
       "invalid value: number `2.5`, expected a non-negative integer within 32 bits"},
      {"fill",
       R"({"kind":"x","applique":{"rings":[{"anchors":[0,"a"],"handlesOut":[],"handlesIn":[]}]}})",
       R"(invalid type: string "a", expected a number)"},
      {"fill", R"({"kind":"x","applique":{"rings":{}}})",
       "invalid type: object, expected a sequence"},
      {"blocks",
       "[{" + block.substr(0, block.find("\"transform\"")) + R"("transform":[1,0,0,1,0]}])",
       "invalid length 5, expected an array of 6 numbers"},
      {"blocks", "[{" + block + R"(,"leadConnection":"teleport"}])",
       "unknown variant `teleport`, expected one of `trim`, `jump`, `connected`"},
      {"blocks", R"([{"vertices":[],"transform":[1,0,0,1,0,0]}])", "missing field `color`"},
      {"blocks", "[{" + block + R"(,"mergedIds":["a",2]}])",
       "invalid type: number `2`, expected a string"},
      {"blocks", "{}", "invalid type: object, expected a sequence"},
      // Tagged records.
      {"profile", R"({"kind":"wave"})", "missing field `cycles`"},
      {"profile", R"({"cycles":2})", "missing field `kind`"},
      {"profile", R"({"kind":"sine"})",
       "unknown variant `sine`, expected one of `linear`, `exponential`, `convex`, `wave`, "
       "`custom`"},
      {"profile", R"({"kind":"custom","samples":[0,"x"]})",
       R"(invalid type: string "x", expected a number)"},
      {"tatami",
       R"({"angleDeg":0,"rowSpacingMm":1,"gradient":{"denseMm":1,"openMm":2,"profile":{"kind":"exponential"}}})",
       "missing field `exponent`"},
      {"path", R"({"contours":[{"id":"c","points":[]}]})", "missing field `closed`"},
      {"path",
       R"({"contours":[{"id":"c","closed":true,"points":[{"x":0,"y":0,"handleIn":{"x":1}}]}]})",
       "missing field `y`"},
      {"path",
       R"({"contours":[],"parametric":{"kind":"star","cx":0,"cy":0,"rOuter":2,"rInner":1,"rotation":0}})",
       "missing field `points`"},
      {"path", R"({"contours":[],"parametric":{"kind":"blob"}})",
       "unknown variant `blob`, expected one of `rectangle`, `ellipse`, `polygon`, `star`, `text`"},
      {"export", R"({"placement":"center"})",
       "unknown variant `center`, expected one of `preserve`, `centerDesign`"},
      {"export", R"({"pes":{"version":"v5"}})", "unknown variant `v5`, expected one of `v1`, `v6`"},
      {"density", R"({"fabric":"silk"})",
       "data did not match any variant of untagged enum WireFabric"},
      {"density",
       R"({"fabric":{"custom":{"coverage_warn":1,"coverage_crit":2,"coverage_floor":0,"penetration_warn":3}}})",
       "data did not match any variant of untagged enum WireFabric"},
      // Keys are read in the object's own order: the first bad key is the one reported.
      {"tatami", R"({"angleDeg":"a","rowSpacingMm":"b"})",
       R"(invalid type: string "a", expected a number)"},
      {"tatami", R"({"rowSpacingMm":"b","angleDeg":"a"})",
       R"(invalid type: string "b", expected a number)"},
  };
  for (const Case& c : cases) {
    // All cases share one EXPECT line, so the decoder and its input are added to the failure
    // output to identify the case.
    SCOPED_TRACE(std::string(c.decoder) + " " + c.json);
    // A case that decodes without error yields "ok" and fails here as well.
    EXPECT_EQ(decode(c.decoder, c.json), c.message);
  }
}

// Guards the lenient side of the format: optional keys may be missing or null, and unknown keys
// are ignored whatever their value. Null inside a nested record counts too, as in the fill case
// with a null sculpture.
TEST(WireDecoders, AcceptAbsentNullAndUnknownFields) {
  const std::string block = kBlock;
  // Includes both forms of fabric, the preset word and a custom object with all five thresholds,
  // next to the failing versions of each in the test above.
  const std::pair<const char*, std::string> cases[] = {
      {"running", R"({"stitchLengthMm":2,"beanRepeats":2,"debug":true,"motif":null})"},
      {"tatami", R"({"angleDeg":0,"rowSpacingMm":0.4,"entryPoint":null,"gradient":null})"},
      {"satin", "{}"},
      {"fill", R"({"kind":"spiral","run":{"sculpture":null},"extra":[1,2,3]})"},
      {"blocks", "[{" + block + R"(,"id":"a","leadConnection":"connected","mergedIds":["b"]}])"},
      {"profile", R"({"kind":"linear","cycles":"ignored"})"},
      {"density", R"({"fabric":"nonWoven"})"},
      {"density",
       R"({"fabric":{"custom":{"coverage_warn":1,"coverage_crit":2,"coverage_floor":0,"penetration_warn":3,"penetration_crit":4}}})"},
  };
  for (const auto& [decoder, json] : cases) {
    SCOPED_TRACE(json);
    // Only acceptance is checked here. Comparing with "ok" means that a failure prints the
    // decoding message.
    EXPECT_EQ(decode(decoder, json), "ok");
  }
}

// Covers what the tables above cannot see: which member a value lands in, and what a member holds
// when its key is absent.
TEST(WireDecoders, FillRecordsWithValuesAndDefaults) {
  const Json tatami = Json::parse(R"({
    "angleDeg": 45, "rowSpacingMm": 0.4, "entryPoint": null, "exitPoint": [3, -4],
    "staggerOffsets": [0.25, 0.75], "fillUnderlay": true, "randomSeed": 7,
    "partition": {"sequence": "0173", "angleDeg": 30},
    "gradient": {"denseMm": 0.3, "openMm": 2, "profile": {"kind": "custom", "samples": [0, 0.5, 1]}}
  })");
  // The JSON stays in a named variable because JsonView takes its address.
  const stitch::TatamiConfig t = tatami_config_from_js(JsonView(&tatami));
  EXPECT_EQ(t.angleDeg, 45);
  EXPECT_EQ(t.rowSpacingMm, 0.4);
  // A null key ends up the same as a key that was never sent, like skipLast below.
  EXPECT_FALSE(t.entryPoint.has_value());
  EXPECT_EQ(t.exitPoint, (Point{3, -4}));
  EXPECT_EQ(t.staggerOffsets, (Point{0.25, 0.75}));
  EXPECT_EQ(t.fillUnderlay, true);
  EXPECT_FALSE(t.skipLast.has_value());
  // ASSERT rather than EXPECT, so that the test stops before the next line dereferences an empty
  // optional.
  ASSERT_TRUE(t.partition.has_value());
  EXPECT_EQ(t.partition->sequence, "0173");
  ASSERT_TRUE(t.gradient.has_value());
  EXPECT_FALSE(t.gradient->reverse);  // absent = false
  ASSERT_TRUE(t.gradient->profile.has_value());
  // std::get throws if the profile holds another alternative, so this line checks the chosen kind
  // as well as the samples.
  EXPECT_EQ(std::get<stitch::DensityCustom>(*t.gradient->profile).samples,
            (std::vector<double>{0, 0.5, 1}));

  // Satin fields with an absent value take it; the others stay absent.
  const Json satin = Json::parse(R"({"jaggedEdge": {"roughness": 3}, "flexiSplit": {}})");
  // The input names one member of jaggedEdge and none of flexiSplit, so the nested records exist
  // but are filled mostly by their defaults.
  const stitch::WireSatinConfig s = satin_config_from_js(JsonView(&satin));
  EXPECT_EQ(s.zigzagSpacingMm, 0);
  // One expectation covers four flags: the expression is false only if all of them are.
  EXPECT_FALSE(s.centerUnderlay || s.contourUnderlay || s.zigzagUnderlay || s.closed);
  // The contrast with zigzagSpacingMm above is the point: an absent number is 0 in one member and
  // empty in another, depending on the member's type.
  EXPECT_FALSE(s.pullCompensationMm.has_value());
  ASSERT_TRUE(s.jaggedEdge.has_value());
  EXPECT_EQ(s.jaggedEdge->side, "");
  EXPECT_EQ(s.jaggedEdge->rangeMm, 0);
  EXPECT_EQ(s.jaggedEdge->roughness, 3u);
  EXPECT_EQ(s.flexiSplit->pattern, "");

  // 64-bit seeds beyond the double-exact range arrive as BigInt values.
  const Json running = Json::parse(
      R"({"stitchLengthMm": 2.5, "beanRepeats": 2, "randomSeed": 18446744073709551615})");
  const stitch::WireRunningConfig r = running_config_from_js(JsonView(&running));
  // The value is 2^64 - 1. As a double it would become 18446744073709551616, so exact equality
  // shows that the seed was not read through a double.
  EXPECT_EQ(r.randomSeed, 18446744073709551615ULL);

  const Json density = Json::parse(R"({"fabric": "delicate"})");
  const stitch::AnalyzeDensityOptions d = analyze_density_options_from_js(JsonView(&density));
  // Neither key is in the input, so true is the default for both.
  EXPECT_TRUE(d.encoded);
  EXPECT_TRUE(d.maps);
  // Compared with the engine's own preset, so retuning its numbers does not break this test, while
  // a wrong preset does.
  EXPECT_EQ(d.thresholds, *stitch::fabric_thresholds("delicate"));
  EXPECT_EQ(d.format, "dst");  // absent: the engine's default
}

// Uses one block with all the keys and one with only the required three, to check both the renamed
// members and their absent values.
TEST(WireDecoders, EncodableBlocksBecomeEngineBlocks) {
  const Json blocks = Json::parse(R"([{
    "id": "b1", "color": "#12ab34", "vertices": [0, 0, 0, 1.5, -2, 1],
    "transform": [1, 0, 0, 1, 10, 20], "leadConnection": "jump", "mergedIds": ["b2", "b3"],
    "threadWeight": 60
  }, {"color": "#000000", "vertices": [], "transform": [2, 0, 0, 2, 0, 0]}])");
  const auto decoded = encodable_blocks_from_js(JsonView(&blocks));
  // Stops the test on a wrong size, since the lines below index both blocks.
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].id, "b1");
  EXPECT_EQ(decoded[0].color, "#12ab34");
  EXPECT_EQ(decoded[0].vertices, (std::vector<double>{0, 0, 0, 1.5, -2, 1}));
  // The six numbers keep the order in which they were sent, with 10 and 20 in the last two places.
  EXPECT_EQ(decoded[0].transform, (std::array<double, 6>{1, 0, 0, 1, 10, 20}));
  EXPECT_EQ(decoded[0].lead_connection, fennorbeck::stitch::ConnectionType::Jump);
  EXPECT_EQ(decoded[0].merged_ids, (std::vector<std::string>{"b2", "b3"}));
  EXPECT_EQ(decoded[0].thread_weight, 60);
  // An absent id is an empty string, not an empty optional, unlike the two members checked next.
  EXPECT_EQ(decoded[1].id, "");
  EXPECT_FALSE(decoded[1].lead_connection.has_value());
  EXPECT_FALSE(decoded[1].thread_weight.has_value());
}

}  // namespace
