// Every wire field of every generator configuration reaches the engine record it configures:
// each row sets one field to a value other than its default and names the member it must land
// in. A field the decoder drops, or stores in the wrong member, fails its row.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fennorbeck/web/json_view.hpp"
#include "fennorbeck/web/wire_decoders.hpp"

namespace {

using namespace fennorbeck::web;
namespace st = fennorbeck::stitch;
using fennorbeck::core::Point;
using Json = nlohmann::ordered_json;

// Pairs a piece of JSON with the same change written in C++. R is the engine record. Since the
// change is applied to a copy of the decoded base, a row states just its own difference and need
// not know the defaults of the other members.
template <class R>
struct FieldRow {
  // Pasted as text into an object, so it carries no outer braces and no comma. After the running
  // base, `"passes":3` gives `{"stitchLengthMm":2,"beanRepeats":0,"passes":3}`.
  std::string json;                // one `"key": value` pair added to the base record
  // Edits the record in place. It must touch the member the key is meant to reach and nothing
  // else, because the whole record is compared afterwards.
  std::function<void(R&)> expect;  // what the pair changes in the base record
};

// Decodes `base` with each row's pair added and checks the result is the base record with
// exactly the row's change.
template <class R, class Decode>
void check_fields(const std::string& base, Decode decode, const std::vector<FieldRow<R>>& rows) {
  // The view is given the address of doc, a local that is gone once the lambda returns. The
  // decoded record is compared later, so it must not point back into the document.
  auto parse = [&](const std::string& text) {
    const Json doc = Json::parse(text);
    return decode(JsonView(&doc));
  };
  // The reference for all rows, decoded from the base fields alone. An empty base turns into `{}`,
  // which the decoder then has to accept.
  const R plain = parse("{" + base + "}");
  for (const FieldRow<R>& row : rows) {
    // Adds the row's JSON to any failure message below, which is how a failing field is identified
    // among dozens of rows.
    SCOPED_TRACE(row.json);
    // Starting from the decoded base means the members a row does not mention must keep their base
    // values, so a decoder that writes a second member by mistake fails too.
    R expected = plain;
    row.expect(expected);
    // Guards the table itself: a row that sets a field to its default would pass even if the
    // decoder ignored the key. ASSERT leaves check_fields at the first such row, so later rows do
    // not run, while the EXPECT below lets the loop go on.
    ASSERT_NE(expected, plain) << "the row must change something";
    // An empty base takes no comma, since `{,"closed":true}` would not parse.
    const std::string sep = base.empty() ? "" : ",";
    // The row's pair comes after the base on purpose. When a row repeats a base key, the parser
    // keeps the last value, so the row wins.
    EXPECT_EQ(parse("{" + base + sep + row.json + "}"), expected);
  }
}

// The nested samples below exist twice, as JSON text and as the record it must decode to, and both
// halves have to change together. Within each sample the values differ from one another, so two
// swapped members cannot cancel out.
constexpr const char* kHand = R"({"length":1,"angle":2,"count":3,"random":4,"seed":5})";
// Filled by position, in the order of the JSON keys above: length 1, angle 2, count 3, random 4,
// seed 5. Reordering the struct's members would change what these numbers mean.
const st::WireHandStitch kHandRecord{1, 2, 3, 4, 5};
constexpr const char* kSculpture = R"({"aMm":1.5,"bMm":2.5,"aCount":3,"bCount":4})";
const st::WireSculptureRun kSculptureRecord{1.5, 2.5, 3, 4};
constexpr const char* kBackstitch = R"({"strokes":2,"thicknessMm":0.5,"overlap":0.3})";
const st::WireBackstitchRun kBackstitchRecord{2, 0.5, 0.3};
constexpr const char* kStem = R"({"thicknessMm":0.4,"spacingMm":1.2,"overlap":0.2,"strokes":3})";
// Here strokes is the last value, whereas in the backstitch record it is the first. Each
// initializer follows its own JSON text, so one cannot be copied from the other.
const st::WireStemstitch kStemRecord{0.4, 1.2, 0.2, 3};

// Both base fields have rows of their own, which work by repeating the key: `"stitchLengthMm":2`
// followed later in the object by `"stitchLengthMm":3.5` must decode to 3.5.
TEST(FieldsReachTheEngine, RunningConfig) {
  using R = st::WireRunningConfig;
  // Built in a lambda that is called at once, so the members can be set by name and the result
  // still be const. omitLast is false while the other flags are true, so filling it from one of
  // their keys would show.
  const auto motif = [] {
    st::WireMotifRun m;
    m.name = "heart";
    m.sizeMm = 4;
    m.gapMm = 1;
    m.mirror = true;
    m.omitFirst = true;
    m.omitLast = false;
    m.fit = true;
    return m;
  }();
  check_fields<R>(
      R"("stitchLengthMm":2,"beanRepeats":0)", running_config_from_js,
      {
          {R"("stitchLengthMm":3.5)", [](R& r) { r.stitchLengthMm = 3.5; }},
          {R"("beanRepeats":2)", [](R& r) { r.beanRepeats = 2; }},
          {R"("passes":3)", [](R& r) { r.passes = 3; }},
          {R"("entryPoint":[1,2])",
           [](R& r) {
             // Points travel as two-element arrays, not as objects with x and y keys: the first
             // number goes to the first coordinate, the second to the second.
             r.entryPoint = Point{1, 2};
           }},
          {R"("exitPoint":[3,4])",
           [](R& r) {
             r.exitPoint = Point{3, 4};
           }},
          {R"("toleranceMm":0.2)", [](R& r) { r.toleranceMm = 0.2; }},
          {R"("minCornerAngleDeg":30)", [](R& r) { r.minCornerAngleDeg = 30; }},
          {R"("randomize":true)", [](R& r) { r.randomize = true; }},
          {R"("randomSeed":99)", [](R& r) { r.randomSeed = 99; }},
          {R"("randomSigma":0.7)", [](R& r) { r.randomSigma = 0.7; }},
          {R"("anchorVertices":[0,5])",
           [](R& r) {
             // The list includes 0, a valid value that must not be skipped as if it were absent.
             r.anchorVertices = std::vector<std::uint32_t>{0, 5};
           }},
          {R"("minStitchLengthMm":0.3)", [](R& r) { r.minStitchLengthMm = 0.3; }},
          {std::string(R"("sculpture":)") + kSculpture,
           [](R& r) { r.sculpture = kSculptureRecord; }},
          {std::string(R"("backstitch":)") + kBackstitch,
           [](R& r) { r.backstitch = kBackstitchRecord; }},
          {std::string(R"("stemstitch":)") + kStem, [](R& r) { r.stemstitch = kStemRecord; }},
          {std::string(R"("handStitch":)") + kHand, [](R& r) { r.handStitch = kHandRecord; }},
          {R"("motif":{"name":"heart","sizeMm":4,"gapMm":1,"mirror":true,)"
           R"("omitFirst":true,"omitLast":false,"fit":true})",
           [&](R& r) { r.motif = motif; }},
      });
}

// With no base fields, each row decodes an object with a single top-level key, such as
// `{"closed":true}`. No satin field may therefore depend on another one being sent, and a new
// field that the decoder insists on would break the whole table.
TEST(FieldsReachTheEngine, SatinConfig) {
  using R = st::WireSatinConfig;
  // This record and the three after it are filled by position, in the key order of their JSON rows
  // further down: side, roughness, rangeMm, seed for this one. A changed value has to be changed
  // in both places.
  const st::WireJaggedEdge jagged{"a", 3, 0.8, 11};
  const st::WireContour contour{0.4, 2.5, 0.3, 0.2, true};
  // The percentages 1.1 and 0.9 stand before the millimetre sizes 4 and 2, and mirror and fit get
  // opposite values, so reading one of a pair from the other's key fails the row.
  const st::WireMotifColumn column{"leaf", "mm", 1.1, 0.9, 4, 2, true, false, 2.2};
  // Columns and rows get different numbers, spacing 1.5 against 2.5 and offset 0.25 against 0.5,
  // so an exchange between the two directions is noticed.
  const st::WireFlexiSplit flexi{"brick", "rows", 3, 4, 0.5, 1.5, 0.25, 2.5, 0.5};
  // Rows that use the records above capture them by reference. That works because check_fields
  // calls each function before it returns, while these locals still exist. Keys with similar
  // names, such as zigzagSpacingMm and zigzagUnderlaySpacingMm, have separate rows, so storing one
  // in the other's member fails.
  check_fields<R>(
      "", satin_config_from_js,
      {
          {R"("zigzagSpacingMm":0.4)", [](R& r) { r.zigzagSpacingMm = 0.4; }},
          {R"("centerUnderlay":true)", [](R& r) { r.centerUnderlay = true; }},
          {R"("contourUnderlay":true)", [](R& r) { r.contourUnderlay = true; }},
          {R"("zigzagUnderlay":true)", [](R& r) { r.zigzagUnderlay = true; }},
          {R"("zigzagUnderlaySpacingMm":1.5)", [](R& r) { r.zigzagUnderlaySpacingMm = 1.5; }},
          {R"("zigzagUnderlayInsetMm":0.3)", [](R& r) { r.zigzagUnderlayInsetMm = 0.3; }},
          {R"("closed":true)", [](R& r) { r.closed = true; }},
          {R"("pullCompensationMm":0.2)", [](R& r) { r.pullCompensationMm = 0.2; }},
          {R"("maxStitchLengthMm":7)", [](R& r) { r.maxStitchLengthMm = 7; }},
          {R"("splitMethod":"random")", [](R& r) { r.splitMethod = "random"; }},
          {R"("shortStitchInset":0.15)", [](R& r) { r.shortStitchInset = 0.15; }},
          {R"("satinZigzag":true)", [](R& r) { r.satinZigzag = true; }},
          {R"("entryPoint":[1,2])",
           [](R& r) {
             r.entryPoint = Point{1, 2};
           }},
          {R"("exitPoint":[3,4])",
           [](R& r) {
             r.exitPoint = Point{3, 4};
           }},
          {R"("centerUnderlaySpacingMm":2.5)", [](R& r) { r.centerUnderlaySpacingMm = 2.5; }},
          {R"("centerUnderlayRepeats":2)", [](R& r) { r.centerUnderlayRepeats = 2; }},
          {R"("contourUnderlaySpacingMm":1.8)", [](R& r) { r.contourUnderlaySpacingMm = 1.8; }},
          {R"("contourUnderlayInsetMm":0.4)", [](R& r) { r.contourUnderlayInsetMm = 0.4; }},
          {R"("minStitchLengthMm":0.3)", [](R& r) { r.minStitchLengthMm = 0.3; }},
          {R"("shortStitchDistanceMm":0.6)", [](R& r) { r.shortStitchDistanceMm = 0.6; }},
          {R"("entryExitStitchLengthMm":1.1)", [](R& r) { r.entryExitStitchLengthMm = 1.1; }},
          {R"("splitStaggers":3)", [](R& r) { r.splitStaggers = 3; }},
          {R"("pullCompensationPct":0.1)", [](R& r) { r.pullCompensationPct = 0.1; }},
          {R"("randomSeed":42)", [](R& r) { r.randomSeed = 42; }},
          {R"("splitJitter":0.5)", [](R& r) { r.splitJitter = 0.5; }},
          {R"("seamOverlapMm":0.7)", [](R& r) { r.seamOverlapMm = 0.7; }},
          {R"("densityInsetMm":0.25)", [](R& r) { r.densityInsetMm = 0.25; }},
          {R"("minInnerSpacingMm":0.35)", [](R& r) { r.minInnerSpacingMm = 0.35; }},
          {R"("spacingMode":"auto")", [](R& r) { r.spacingMode = "auto"; }},
          {R"("autoSpacingDensity":4.5)", [](R& r) { r.autoSpacingDensity = 4.5; }},
          {R"("underlayMode":"edge")", [](R& r) { r.underlayMode = "edge"; }},
          {R"("underlayBands":"two")", [](R& r) { r.underlayBands = "two"; }},
          {R"("densityReference":"outer")", [](R& r) { r.densityReference = "outer"; }},
          {R"("underlayEndMarginMm":0.9)", [](R& r) { r.underlayEndMarginMm = 0.9; }},
          {R"("minEndSpacingMm":0.12)", [](R& r) { r.minEndSpacingMm = 0.12; }},
          {R"("border":"e")", [](R& r) { r.border = "e"; }},
          {R"("eStitchRuns":2)", [](R& r) { r.eStitchRuns = 2; }},
          {R"("satinCount":3)", [](R& r) { r.satinCount = 3; }},
          {R"("raisedLayers":4)", [](R& r) { r.raisedLayers = 4; }},
          {R"("jaggedEdge":{"side":"a","roughness":3,"rangeMm":0.8,"seed":11})",
           [&](R& r) { r.jaggedEdge = jagged; }},
          {R"("contour":{"spacingMm":0.4,"stitchLengthMm":2.5,"offsetFraction":0.3,)"
           R"("chordGapMm":0.2,"evenDensity":true})",
           [&](R& r) { r.contour = contour; }},
          {R"("motifColumn":{"name":"leaf","sizing":"mm","sizeXPct":1.1,"spacingPct":0.9,)"
           R"("sizeXMm":4,"spacingMm":2,"mirror":true,"fit":false,"runStitchLengthMm":2.2})",
           [&](R& r) { r.motifColumn = column; }},
          {std::string(R"("handStitch":)") + kHand, [](R& r) { r.handStitch = kHandRecord; }},
          {R"("flexiSplit":{"pattern":"brick","layout":"rows","sizeXMm":3,"sizeYMm":4,)"
           R"("indentMm":0.5,"columnSpacingMm":1.5,"columnOffset":0.25,"rowSpacingMm":2.5,)"
           R"("rowOffset":0.5})",
           [&](R& r) { r.flexiSplit = flexi; }},
          {R"("ends":"round")", [](R& r) { r.ends = "round"; }},
      });
}

TEST(FieldsReachTheEngine, TatamiConfig) {
  using R = st::TatamiConfig;
  // The whole gradient is tested by one row, so a failure names the record rather than the member
  // at fault. Each key in that row's JSON has its assignment here; a new gradient field needs
  // both.
  st::TatamiGradient gradient;
  gradient.denseMm = 0.3;
  gradient.openMm = 2;
  gradient.reverse = true;
  // Matches the nested `{"kind":"wave","cycles":3}`: the kind string selects the C++ type and
  // cycles supplies its value. The other kinds are covered by the DensityProfiles test.
  gradient.profile = st::DensityWave{3};
  gradient.underlay = true;
  gradient.underlayRowSpacingMm = 1.5;
  gradient.underlayAngleOffsetDeg = 45;
  gradient.underlayInsetMm = 0.4;
  gradient.underlayCoverSpacingMm = 0.9;
  // The backstitch key holds a plain string in this configuration, while under the running
  // configuration the same key holds a nested record. The decoders for the two cannot share their
  // handling of it.
  check_fields<R>(
      R"("angleDeg":0,"rowSpacingMm":0.4)", tatami_config_from_js,
      {
          {R"("angleDeg":30)", [](R& r) { r.angleDeg = 30; }},
          {R"("rowSpacingMm":0.5)", [](R& r) { r.rowSpacingMm = 0.5; }},
          {R"("maxStitchLengthMm":6)", [](R& r) { r.maxStitchLengthMm = 6; }},
          {R"("staggers":5)", [](R& r) { r.staggers = 5; }},
          {R"("entryPoint":[1,2])",
           [](R& r) {
             r.entryPoint = Point{1, 2};
           }},
          {R"("exitPoint":[3,4])",
           [](R& r) {
             r.exitPoint = Point{3, 4};
           }},
          {R"("fillUnderlay":true)", [](R& r) { r.fillUnderlay = true; }},
          {R"("fillUnderlayRowSpacingMm":2)", [](R& r) { r.fillUnderlayRowSpacingMm = 2; }},
          {R"("fillUnderlayMaxStitchLengthMm":5)",
           [](R& r) { r.fillUnderlayMaxStitchLengthMm = 5; }},
          {R"("fillUnderlayInsetMm":0.6)", [](R& r) { r.fillUnderlayInsetMm = 0.6; }},
          {R"("pullCompensationMm":0.2)", [](R& r) { r.pullCompensationMm = 0.2; }},
          {R"("tatamiPullCompensationMm":0.3)", [](R& r) { r.tatamiPullCompensationMm = 0.3; }},
          {R"("expandMm":0.1)", [](R& r) { r.expandMm = 0.1; }},
          {R"("tatamiPullCompensationPct":10)", [](R& r) { r.tatamiPullCompensationPct = 10; }},
          {R"("endRowSpacingMm":0.8)", [](R& r) { r.endRowSpacingMm = 0.8; }},
          {R"("skipLast":true)", [](R& r) { r.skipLast = true; }},
          {R"("underpath":true)", [](R& r) { r.underpath = true; }},
          {R"("fillUnderlaySkipLast":true)", [](R& r) { r.fillUnderlaySkipLast = true; }},
          {R"("underlayUnderpath":true)", [](R& r) { r.underlayUnderpath = true; }},
          {R"("minStitchLengthMm":0.3)", [](R& r) { r.minStitchLengthMm = 0.3; }},
          {R"("backstitch":"both")", [](R& r) { r.backstitch = "both"; }},
          {R"("randomFactor":0.4)", [](R& r) { r.randomFactor = 0.4; }},
          {R"("randomSeed":17)", [](R& r) { r.randomSeed = 17; }},
          {R"("staggerOffsets":[0.25,0.75])",
           [](R& r) {
             // Point serves here as a plain pair of numbers rather than a position; the order in
             // the array is still the order of its members.
             r.staggerOffsets = Point{0.25, 0.75};
           }},
          {R"("partition":{"sequence":"0173","angleDeg":30})",
           [](R& r) {
             // The sequence is text, not a number: read as an integer, "0173" would lose its
             // leading zero.
             r.partition = st::TatamiPartition{"0173", 30};
           }},
          {std::string(R"("handStitch":)") + kHand, [](R& r) { r.handStitch = kHandRecord; }},
          {R"("fillUnderlayStyle":"double")", [](R& r) { r.fillUnderlayStyle = "double"; }},
          {R"("fillUnderlayEdgeRun":true)", [](R& r) { r.fillUnderlayEdgeRun = true; }},
          {R"("fillUnderlayEdgeRunStitchLengthMm":2.2)",
           [](R& r) { r.fillUnderlayEdgeRunStitchLengthMm = 2.2; }},
          {R"("pattern":"zigzag")", [](R& r) { r.pattern = "zigzag"; }},
          {R"("patternSizeMm":8)", [](R& r) { r.patternSizeMm = 8; }},
          {R"("patternGapMm":[1,2])",
           [](R& r) {
             r.patternGapMm = Point{1, 2};
           }},
          {R"("patternPhase":[0.5,-0.5])",
           [](R& r) {
             // The second value is negative, so the sign has to survive decoding.
             r.patternPhase = Point{0.5, -0.5};
           }},
          {R"("patternInteriorMm":1.5)", [](R& r) { r.patternInteriorMm = 1.5; }},
          {R"("patternOrientationDeg":15)", [](R& r) { r.patternOrientationDeg = 15; }},
          {R"("gradient":{"denseMm":0.3,"openMm":2,"reverse":true,)"
           R"("profile":{"kind":"wave","cycles":3},"underlay":true,"underlayRowSpacingMm":1.5,)"
           R"("underlayAngleOffsetDeg":45,"underlayInsetMm":0.4,"underlayCoverSpacingMm":0.9})",
           [&](R& r) { r.gradient = gradient; }},
      });
}

// Profiles are alternatives chosen by kind, not fields added to a base record, so check_fields
// does not fit. Each case decodes a complete object and compares it with the expected type and
// value.
TEST(FieldsReachTheEngine, DensityProfiles) {
  struct Case {
    const char* json;
    st::DensityProfile expected;
  };
  // Linear and convex have no parameter, while exponential, wave and custom carry one each. For
  // those three, picking the right type is not enough: `"cycles":4` must also arrive as
  // DensityWave{4}.
  const Case cases[] = {
      {R"({"kind":"linear"})", st::DensityLinear{}},
      {R"({"kind":"exponential","exponent":2.5})", st::DensityExponential{2.5}},
      {R"({"kind":"convex"})", st::DensityConvex{}},
      {R"({"kind":"wave","cycles":4})", st::DensityWave{4}},
      {R"({"kind":"custom","samples":[0,0.5,1]})", st::DensityCustom{{0, 0.5, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Json doc = Json::parse(c.json);
    EXPECT_EQ(density_profile_kind_from_js(JsonView(&doc)), c.expected);
  }
}

// Checks nesting two levels deep: the run record contains the four sample records, whose JSON
// constants are spliced into the row's text and whose C++ counterparts are assigned here.
TEST(FieldsReachTheEngine, FillStitchConfig) {
  using R = st::WireFillStitchConfig;
  st::WireFillRun run;
  run.stitchLengthMm = 2.5;
  run.beanRepeats = 2;
  run.sculpture = kSculptureRecord;
  run.backstitch = kBackstitchRecord;
  run.stemstitch = kStemRecord;
  run.handStitch = kHandRecord;
  // Members are set by name because tack and cover have similar fields. Width and spacing differ
  // between them, 1.2 and 2 for tack against 3 and 0.4 for cover, so a mix-up changes the record.
  st::WireApplique applique;
  applique.preCut = true;
  applique.guideOffsetMm = 0.5;
  applique.tack = "zigzag";
  applique.tackWidthMm = 1.2;
  applique.tackSpacingMm = 2;
  applique.cover = "satin";
  applique.coverWidthMm = 3;
  applique.coverSpacingMm = 0.4;
  applique.coverOffsetMm = 0.3;
  applique.cornerMethod = "miter";
  // The outer braces make a list with one ring. Inside it are three flat number lists, in the
  // order anchors, handlesOut, handlesIn.
  applique.rings = std::vector<st::WireBezierRing>{{{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}}};
  // By position: size 5, column spacing 6, row spacing 7, row offset 1, rotation 45. No number
  // occurs twice, so a shifted or swapped field is visible.
  const st::WireMotifFill motif{"star", 5, 6, 7, 1, 45, true, "clip"};
  // Apart from the first row, kind stays "spiral" throughout, yet fields such as applique and
  // motif must still be decoded. The decoder may not drop a field because of the kind it is sent
  // with.
  check_fields<R>(
      R"("kind":"spiral")", fill_stitch_config_from_js,
      {
          {R"("kind":"maze")", [](R& r) { r.kind = "maze"; }},
          {std::string(R"("run":{"stitchLengthMm":2.5,"beanRepeats":2,"sculpture":)") + kSculpture +
               R"(,"backstitch":)" + kBackstitch + R"(,"stemstitch":)" + kStem +
               R"(,"handStitch":)" + kHand + "}",
           [&](R& r) { r.run = run; }},
          {R"("entryPoint":[1,2])",
           [](R& r) {
             r.entryPoint = Point{1, 2};
           }},
          {R"("exitPoint":[3,4])",
           [](R& r) {
             r.exitPoint = Point{3, 4};
           }},
          {R"("loopSpacingMm":2)", [](R& r) { r.loopSpacingMm = 2; }},
          {R"("insetMm":0.5)", [](R& r) { r.insetMm = 0.5; }},
          {R"("jitter":0.2)", [](R& r) { r.jitter = 0.2; }},
          {R"("seed":9)", [](R& r) { r.seed = 9; }},
          {R"("spacingMm":1.4)", [](R& r) { r.spacingMm = 1.4; }},
          {R"("sequence":"inside")", [](R& r) { r.sequence = "inside"; }},
          {R"("centre":[5,6])",
           [](R& r) {
             r.centre = Point{5, 6};
           }},
          {R"("holeRadiusMm":1.5)", [](R& r) { r.holeRadiusMm = 1.5; }},
          {R"("splitLengthMm":4)", [](R& r) { r.splitLengthMm = 4; }},
          {R"("smoothing":0.6)", [](R& r) { r.smoothing = 0.6; }},
          {R"("direction":"out")", [](R& r) { r.direction = "out"; }},
          {R"("applique":{"preCut":true,"guideOffsetMm":0.5,"tack":"zigzag","tackWidthMm":1.2,)"
           R"("tackSpacingMm":2,"cover":"satin","coverWidthMm":3,"coverSpacingMm":0.4,)"
           R"("coverOffsetMm":0.3,"cornerMethod":"miter","rings":[{"anchors":[0,0,1,0],)"
           R"("handlesOut":[0,0,1,0],"handlesIn":[0,0,1,0]}]})",
           [&](R& r) { r.applique = applique; }},
          {R"("motif":{"name":"star","sizeMm":5,"columnSpacingMm":6,"rowSpacingMm":7,)"
           R"("rowOffsetMm":1,"rotationDeg":45,"scaleToGrid":true,"atEdge":"clip"})",
           [&](R& r) { r.motif = motif; }},
      });
}

TEST(FieldsReachTheEngine, GridExportAndDensityOptions) {
  using G = st::SatinGridOptions;
  check_fields<G>(R"("cellSizeMm":2)", satin_grid_options_from_js,
                  {
                      {R"("cellSizeMm":3)", [](G& r) { r.cellSizeMm = 3; }},
                      {R"("direction":"vertical")", [](G& r) { r.direction = "vertical"; }},
                      {R"("bleedMm":0.2)", [](G& r) { r.bleedMm = 0.2; }},
                      {R"("zigzagSpacingMm":0.4)", [](G& r) { r.zigzagSpacingMm = 0.4; }},
                      {R"("maxTravelMm":5)", [](G& r) { r.maxTravelMm = 5; }},
                  });
  using E = st::ExportOptions;
  // The wire format nests these options but the record is flat: pes.version lands in pes_version
  // and png.thickness in png_thickness. Placement and version strings must also turn into enum
  // values, for example "v6" into PesVersion::V6.
  check_fields<E>(
      "", export_options_from_js,
      {
          {R"("placement":"centerDesign")",
           [](E& r) { r.placement = st::Placement::CenterDesign; }},
          {R"("pes":{"version":"v6"})", [](E& r) { r.pes_version = st::PesVersion::V6; }},
          {R"("png":{"thickness":3})", [](E& r) { r.png_thickness = 3; }},
      });
  using D = st::AnalyzeDensityOptions;
  // The fabric key has two forms, a preset name or an object with custom limits, and both end up
  // in thresholds. The preset row dereferences the lookup result, so "stable" must exist, and it
  // must differ from the default thresholds or the guard in check_fields fails. The encoded and
  // maps rows send false, which likewise requires both to be true by default.
  check_fields<D>(
      "", analyze_density_options_from_js,
      {
          {R"("fabric":"stable")", [](D& r) { r.thresholds = *st::fabric_thresholds("stable"); }},
          {R"("fabric":{"custom":{"coverage_warn":1,"coverage_crit":2,)"
           R"("coverage_floor":0.1,"penetration_warn":3,"penetration_crit":4}})",
           [](D& r) {
             // By position, as in the JSON: coverage warn 1, crit 2 and floor 0.1, then
             // penetration warn 3 and crit 4.
             r.thresholds = st::Thresholds{1, 2, 0.1, 3, 4};
           }},
          {R"("encoded":false)", [](D& r) { r.encoded = false; }},
          {R"("format":"pes")", [](D& r) { r.format = "pes"; }},
          {R"("maps":false)", [](D& r) { r.maps = false; }},
          {R"("scale":5)", [](D& r) { r.scale = 5; }},
      });
}

}  // namespace
