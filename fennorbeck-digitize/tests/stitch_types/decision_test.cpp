/*
 * Checks how a region, given as rings of points, is assigned running, satin or tatami stitching,
 * and which strokes come with that decision. The tests compare the decision's kind and reason as
 * well as the measures behind it, either by calling the decision function on rings or by passing
 * JSON through the top-level call. The satin check takes a replaceable reader that proposes
 * columns for a band, so stub readers are used to drive acceptance and refusal without a real
 * shape reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fennorbeck/digitize/stitch_types.hpp"

using namespace fennorbeck::digitize;

namespace {

// Corners go round in order and the first is not repeated; a ring closes implicitly. Nested
// rectangles use the same winding, so holes are not marked by direction.
PointList rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

PointList circle(double cx, double cy, double r, int n = 96) {
  PointList pts;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

std::string failure(const std::string& regions, const std::string& params) {
  try {
    autodigitize_stitch_types(regions, params);
  } catch (const StitchTypeError& e) {
    return e.what();
  }
  return "(no failure)";
}

}  // namespace

TEST(StitchTypes, DecisionTable) {
  // Setting the dot limit to 0 turns the dot case off, so the same 3 mm circle falls through to
  // "blob" in the table.
  StitchTypeParams no_dots;
  no_dots.dot_max_mm = 0;
  struct Case {
    const char* name;
    std::vector<PointList> rings;
    StitchTypeParams params;
    StitchKind kind;
    const char* reason;
  } cases[] = {
      {"no ring of 3 points", {{{0, 0}, {1, 1}}}, {}, StitchKind::Tatami, "empty"},
      {"zero width", {{{0, 0}, {5, 0}, {10, 0}}}, {}, StitchKind::Tatami, "empty"},
      {"no region", {}, {}, StitchKind::Tatami, "empty"},
      {"thin line", {rect(0, 0, 30, 0.5)}, {}, StitchKind::Running, "thin"},
      {"band", {rect(0, 0, 40, 4)}, {}, StitchKind::Satin, "band"},
      {"dot", {circle(0, 0, 1.5)}, {}, StitchKind::Satin, "dot"},
      {"blob", {circle(0, 0, 1.5)}, no_dots, StitchKind::Tatami, "blob"},
      {"square", {rect(0, 0, 20, 20)}, {}, StitchKind::Tatami, "tooWide"},
      {"figure eight", {{{0, 0}, {10, 5}, {10, 0}, {0, 5}}}, {}, StitchKind::Tatami, "crossing"},
      {"two pieces", {rect(0, 0, 4, 4), rect(10, 0, 14, 4)}, {}, StitchKind::Tatami, "pieces"},
      {"three holes",
       {rect(0, 0, 20, 8), rect(2, 2, 6, 6), rect(8, 2, 12, 6), rect(14, 2, 18, 6)},
       {},
       StitchKind::Tatami,
       "linework"},
  };
  // Degenerate shapes must give a decision and not an error: two points, three collinear points
  // and no rings at all are each "empty". In the figure eight the first and third edges cross at
  // (5, 2.5).
  for (const Case& c : cases) {
    const StitchTypeDecision d = decide_stitch_type(c.rings, c.params);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_EQ(d.reason, c.reason) << c.name;
  }
}

TEST(StitchTypes, Measures) {
  const StitchTypeDecision band = decide_stitch_type({rect(0, 0, 40, 4)}, {});
  // The measures come from a pixel grid, so they are compared within a fraction of a millimetre.
  // The expected ratio is length over width, 40 / 4 = 10.
  EXPECT_NEAR(band.width_mm, 4, 0.25);
  EXPECT_NEAR(band.widest_mm, 4, 0.25);
  EXPECT_NEAR(band.ratio, 10, 1.5);
  EXPECT_LT(band.thin_share, 0.01);  // corner pixels only
  EXPECT_EQ(band.pieces, 1u);
  EXPECT_EQ(band.holes, 0u);
  EXPECT_FALSE(band.crossing);

  const StitchTypeDecision thin = decide_stitch_type({rect(0, 0, 30, 0.5)}, {});
  EXPECT_GE(thin.thin_share, 0.5);
  EXPECT_LT(thin.width_mm, 1.0);

  // The early exit takes its measures from the own widths and leaves the ratio 0.
  const StitchTypeDecision square = decide_stitch_type({rect(0, 0, 20, 20)}, {});
  EXPECT_EQ(square.ratio, 0);
  EXPECT_GT(square.widest_mm, 15);

  // A region far past the pixel budget is measured at a lower resolution, the same way.
  StitchTypeParams coarse;
  // The region covers 1600 mm², so 1024 pixels leave about 0.8 pixels per millimetre, or 1.25 mm
  // per pixel; this explains the wide tolerance below.
  coarse.max_pixels = 1024;
  const StitchTypeDecision low = decide_stitch_type({rect(0, 0, 400, 4)}, coarse);
  EXPECT_EQ(low.reason, "band");
  EXPECT_NEAR(low.width_mm, 4, 1.5);
}

TEST(StitchTypes, RingRolesAndTouchingRings) {
  // A repeated closing point is no crossing; a ring inside two others is a piece again.
  PointList closed = rect(0, 0, 40, 4);
  closed.push_back(closed.front());
  EXPECT_EQ(decide_stitch_type({closed}, {}).reason, "band");
  // Ring roles alternate with nesting depth: the 30 mm square is a piece, the 20 mm one a hole in
  // it, and the 10 mm one a piece inside that hole.
  const StitchTypeDecision nested =
      decide_stitch_type({rect(0, 0, 30, 30), rect(5, 5, 25, 25), rect(10, 10, 20, 20)}, {});
  EXPECT_EQ(nested.holes, 1u);
  EXPECT_EQ(nested.pieces, 2u);
}

// Parameters are checked before regions, as the row with both a broken region list and a zero
// resolution shows. Repeated fields are refused, while unknown ones are ignored.
TEST(StitchTypes, Messages) {
  const std::string band = "[[[[0,0],[40,0],[40,4],[0,4]]]]";
  struct Case {
    std::string regions, params, message;
  } cases[] = {
      {band, "{", "invalid stitch type params: "},
      {band, "[]", "invalid stitch type params: invalid type: array, expected struct StitchTypeParams"},
      {band, R"({"min_ratio":null})", "invalid stitch type params: invalid type: null, expected f64"},
      {band, R"({"px_per_mm":4,"px_per_mm":8})", "invalid stitch type params: duplicate field `px_per_mm`"},
      {band, R"({"max_holes":-1})", "invalid stitch type params: invalid value: integer `-1`, expected u32"},
      {band, R"({"verify_satin":1})",
       "invalid stitch type params: invalid type: number `1`, expected a boolean"},
      {band, R"({"satin_max_mm":-1})", "stitch type thresholds must be finite and not negative"},
      {band, R"({"dot_max_mm":1e999})", "invalid stitch type params: "},
      {band, R"({"px_per_mm":0})", "stitch type resolution must be positive"},
      {band, R"({"max_pixels":1000})", "stitch type resolution must be positive"},
      {"{}", "{}", "invalid stitch type regions: invalid type: object, expected a list of regions"},
      {"[[[[0,0],[1]]]]", "{}", "invalid stitch type regions: invalid length 1, expected an [x, y] point"},
      {"[[[[0,null],[1,1],[2,0]]]]", "{}", "invalid stitch type regions: invalid type: null, expected f64"},
      {"[", R"({"px_per_mm":0})", "stitch type resolution must be positive"},
  };
  for (const Case& c : cases) {
    const std::string got = failure(c.regions, c.params);
    // Only the start of the message is compared, so rows ending in a colon and space leave the
    // parser's own wording open.
    EXPECT_EQ(got.substr(0, c.message.size()), c.message) << c.params << " " << c.regions;
  }
  EXPECT_EQ(failure(band, R"({"unknown":[1,2],"px_per_mm":8})"), "(no failure)");
}

TEST(StitchTypes, PixelBudgetIsClamped) {
  // An oversized budget is lowered to the limit and not refused, unlike one that is too small.
  const StitchTypeParams p = read_stitch_type_params(R"({"max_pixels":4294967295})");
  EXPECT_EQ(p.max_pixels, kMaxStitchTypePixels);
  // At 1000 pixels per millimetre this region would need 400,000 x 4,000 = 1.6 billion pixels,
  // which the requested budget would allow. The clamp forces a lower resolution, and the decision
  // must still hold.
  const auto d = autodigitize_stitch_types("[[[[0,0],[400,0],[400,4],[0,4]]]]",
                                           R"({"max_pixels":4294967295,"px_per_mm":1000})");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].reason, "band");
}

namespace {

// A reader that answers one column between y = ±h from x = 0 to x1, rungs 0.5 mm apart.
ShapeSatinReader straight_reader(double x1, double h) {
  // Captures by value because the returned reader outlives this call's arguments.
  return [=](const PointList&, const std::vector<PointList>&) {
    ShapeSatinReading r;
    ShapeSatinReading::Column c;
    // Rungs sit at multiples of 0.5, so x1 = 38.8 ends at 38.5. The small slack keeps a last rung
    // that falls exactly on x1.
    for (double x = 0; x <= x1 + 1e-9; x += 0.5) c.left.push_back({x, h}), c.right.push_back({x, -h});
    r.columns.push_back(c);
    return std::optional<ShapeSatinReading>(r);
  };
}

}  // namespace

TEST(StitchTypes, SatinCheck) {
  const std::vector<PointList> band = {rect(0, -1.25, 40, 1.25)};  // 100 mm²
  struct Case {
    const char* name;
    ShapeSatinReader reader;
    const char* reason;
    std::size_t pockets;
  } cases[] = {
      {"whole band", straight_reader(40, 1.25), "band", 0},
      {"3 mm² uncovered", straight_reader(38.8, 1.25), "band", 1},
      {"a quarter uncovered", straight_reader(30, 1.25), "misread", 0},
      {"rungs outside", straight_reader(40, 3), "misread", 0},
      {"no reading",
       [](const PointList&, const std::vector<PointList>&) { return std::optional<ShapeSatinReading>(); },
       "misread", 0},
      {"fold",
       [](const PointList&, const std::vector<PointList>&) {
         // Rungs 3 and 4 cross while the right rail runs back 5 mm between them.
         ShapeSatinReading r;
         ShapeSatinReading::Column c;
         const double xs[] = {0, 5, 10, 15, 13, 11, 20, 30, 40};
         for (std::size_t k = 0; k < std::size(xs); ++k) {
           // Rung 3 stands upright at x = 15, while rung 4 leans from 16 on the left rail to 10 on
           // the right, so the two cross.
           const double lean = k == 4 ? 3 : 0;
           c.left.push_back({xs[k] + lean, 1.25});
           c.right.push_back({xs[k] - lean, -1.25});
         }
         r.columns.push_back(c);
         return std::optional<ShapeSatinReading>(r);
       },
       "misread", 0},
  };
  for (const Case& c : cases) {
    const StitchTypeDecision d = decide_stitch_type(band, {}, c.reader);
    EXPECT_EQ(d.reason, c.reason) << c.name;
    if (d.reason == std::string("band")) {
      ASSERT_EQ(d.strokes.size(), 1u) << c.name;
      EXPECT_EQ(d.strokes[0].kind, StrokeKind::Satin);
      // The centre line runs midway between the rails, which the stub places at equal distances
      // above and below 0.
      EXPECT_NEAR(d.strokes[0].center[3].y, 0, 1e-12);
      // A small uncovered rest does not refuse the column but comes back as a pocket to be filled;
      // a missing quarter is too much and gives "misread".
      EXPECT_EQ(d.pockets.size(), c.pockets) << c.name;
      // Accepted columns: every rung sample inside or within 0.3 + 40 / 150 mm of the outline,
      // and no two neighbouring rungs crossing.
      const OutlineIndex index(band);
      for (const StitchStroke& st : d.strokes) {
        for (std::size_t i = 0; i < st.left.size(); ++i)
          for (int k = 0; k <= 10; ++k) {
            // Samples eleven points per rung, ends included, so a rung that leaves the outline in
            // its middle is noticed too.
            const Point p = st.left[i] + (st.right[i] - st.left[i]) * (k / 10.0);
            EXPECT_TRUE(index.inside(p) || index.near(p, 0.3 + 40.0 / 150)) << c.name;
          }
        std::size_t i = 0, j = 0;
        EXPECT_FALSE(find_crossing_rungs(st.left, st.right, st.closed, i, j)) << c.name;
      }
      for (const StitchStroke& p : d.pockets) EXPECT_EQ(p.kind, StrokeKind::Fill);
    } else {
      // A refused reading falls back to tatami and must not leave rejected columns behind.
      EXPECT_EQ(d.kind, StitchKind::Tatami);
      EXPECT_TRUE(d.strokes.empty());
    }
  }
  StitchTypeParams off;
  off.verify_satin = false;
  // This reader gave "misread" above; with the check switched off its poor coverage no longer
  // changes the decision.
  EXPECT_EQ(decide_stitch_type(band, off, straight_reader(30, 1.25)).reason, "band");
}

TEST(StitchTypes, ThinAndLineworkRegionsCarryTheirStrokes) {
  const StitchTypeDecision thin = decide_stitch_type({rect(0, 0, 30, 0.5)}, {});
  ASSERT_EQ(thin.reason, "thin");
  ASSERT_EQ(thin.strokes.size(), 1u);
  EXPECT_EQ(thin.strokes[0].kind, StrokeKind::Running);
  // A frame of 2 mm bars around three windows: linework, drawn as satin lines.
  const StitchTypeDecision frame = decide_stitch_type(
      {rect(0, 0, 20, 8), rect(2, 2, 6, 6), rect(8, 2, 12, 6), rect(14, 2, 18, 6)}, {});
  ASSERT_EQ(frame.reason, "linework");
  EXPECT_EQ(frame.kind, StitchKind::Tatami);
  EXPECT_FALSE(frame.strokes.empty());
  // The region's kind stays tatami although its strokes are not running lines, so callers must
  // look at the strokes' own kinds.
  for (const StitchStroke& s : frame.strokes) EXPECT_NE(s.kind, StrokeKind::Running);
  // Other decisions carry none.
  EXPECT_TRUE(decide_stitch_type({rect(0, 0, 40, 4)}, {}).strokes.empty());
}
