/*
 * Checks the path from an RGB picture to sewn blocks, and the JSON readers around it. A picture
 * and its parameters become a plan, which holds one tour of points per palette colour, and the
 * plan becomes blocks of stitches through the chosen connector. Plan tours are in tenths of a
 * millimetre with y down from the top left, while block vertices are in millimetres with y up,
 * stored flat as x, y and a type code. A plan also travels as JSON text, so it can be joined up
 * again with other connector settings without the picture. Error texts are compared word for word
 * in most cases, so rewording one breaks these tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "fennorbeck/digitize/photostitch.hpp"

namespace fennorbeck::digitize {
namespace {

// Only `PhotoStitchError` is turned into text. Another exception type passes through and fails the
// test, so a match also proves the kind of error.
std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const PhotoStitchError& e) {
    return e.what();
  }
  return "";
}

std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h,
                                  const std::function<std::array<std::uint8_t, 3>(std::uint32_t, std::uint32_t)>& at) {
  // Rows are packed from the top with three bytes per pixel and no padding. The width is widened
  // first so that the product is not computed in 32 bits.
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto c = at(x, y);
      std::copy(c.begin(), c.end(), rgb.begin() + (std::size_t(y) * w + x) * 3);
    }
  }
  return rgb;
}

TEST(PhotoStitchParams, ReaderAndBudget) {
  // Type errors and range errors come from different checks. A colour count of 70000 does not fit
  // a u16 and is refused as a value, while 257 fits the type but breaks the limit of 256 and gets
  // its own message. An explicit null is an error too, and does not mean the default.
  const struct {
    const char* json;
    const char* message;
  } errors[] = {
      {R"({"budget": "Density"})", "invalid photostitch params: invalid type: string \"Density\", expected enum Budget"},
      {R"({"gamma": null})", "invalid photostitch params: invalid type: null, expected f32"},
      {R"({"colors": 1.5})", "invalid photostitch params: invalid type: floating point `1.5`, expected u16"},
      {R"({"colors": 70000})", "invalid photostitch params: invalid value: integer `70000`, expected u16"},
      {R"({"connector": "Loop"})", "invalid photostitch params: unknown variant `Loop`, expected one of `Straight`, `Zigzag`, `Wavy`, `Sketchy`, `Jump`, `Trim`"},
      {R"({"seed": 1, "seed": 2})", "invalid photostitch params: duplicate field `seed`"},
      {R"({"size_mm": 0})", "invalid photostitch params: size_mm must be a positive number"},
      {R"({"max_stitch_mm": -1})", "invalid photostitch params: max_stitch_mm must be a positive number"},
      {R"({"colors": 257})", "invalid photostitch params: colors must be at most 256"},
      {R"({"iterations": 1001})", "invalid photostitch params: iterations must be at most 1000"},
      {R"({"budget": {"Pixels": 3}})", "invalid photostitch params: unknown variant `Pixels`, expected one of `MaxStitches`, `NumPoints`, `Density`"},
  };
  for (const auto& e : errors) {
    EXPECT_EQ(error_of([&] { photostitch_params_from_json(e.json); }), e.message) << e.json;
  }
  // Each reader puts its own prefix before the shared wording, so the same kind of mistake can be
  // traced to the document it came from.
  EXPECT_EQ(error_of([] { reconnect_params_from_json(R"({"min_stitch_mm": "a"})"); }),
            "invalid reconnect params: invalid type: string \"a\", expected f32");
  EXPECT_EQ(error_of([] { photostitch_plan_from_json(R"({"tours": []})"); }),
            "invalid photostitch plan: missing field `palette`");

  // The prediction is the points plus one per colour, with zero colours counted as one. So 1000
  // stitches in one colour leave 999 points. A limit of 3 with 5 colours leaves nothing, and the
  // result is raised to 5 points. The default gives 24300 over 90 x 45 = 4050 square mm, or 6 per
  // square mm. A request for 50 million points is cut to 1417, because that area holds only so
  // many at a 1 mm minimum stitch.
  const struct {
    const char* json;
    std::uint64_t points, predicted;
  } budgets[] = {
      // 100 x 50 px at 90 mm: 90 x 45 mm.
      {R"({})", 24300, 24305},
      {R"({"budget": {"MaxStitches": 3}, "colors": 5})", 5, 10},
      {R"({"budget": {"MaxStitches": 1000}, "colors": 1})", 999, 1000},
      {R"({"budget": {"NumPoints": 50000000}, "min_stitch_mm": 1})", 1417, 1422},
      {R"({"budget": {"NumPoints": 0}, "colors": 0})", 1, 2},
  };
  for (const auto& b : budgets) {
    const auto got = photostitch_budget(100, 50, photostitch_params_from_json(b.json));
    EXPECT_EQ(got.points, b.points) << b.json;
    EXPECT_EQ(got.predicted, b.predicted) << b.json;
  }
}

TEST(PhotoStitchPlan, InputTexts) {
  // Twelve bytes are exactly a 2 x 2 picture. A height of 3 therefore asks for 18, and the 2 x 2
  // calls get past the size check to the errors about the number of points. A zero width must be
  // reported as such, before the buffer length is compared.
  const std::vector<std::uint8_t> rgb(12, 0);
  EXPECT_EQ(error_of([&] { photostitch_plan(rgb, 0, 4, "{}"); }), "photostitch failed: zero image dimensions");
  EXPECT_EQ(error_of([&] { photostitch_plan(rgb, 2, 3, "{}"); }),
            "photostitch failed: rgb buffer is 12 bytes, expected 18 (w*h*3)");
  EXPECT_EQ(error_of([&] { photostitch_plan(rgb, 2, 2, R"({"colors": 1, "budget": {"NumPoints": 1}})"); }),
            "photostitch failed: stipple produced too few points");
  // The tiny minimum stitch keeps the request from being cut down to what the area holds, so the 6
  // million points reach the hard limit.
  EXPECT_EQ(error_of([&] {
              photostitch_plan(rgb, 2, 2, R"({"min_stitch_mm": 0.001, "budget": {"NumPoints": 6000000}})");
            }),
            "photostitch failed: too many points: lower the budget or raise min_stitch_mm");
}

// Makes a plan with one tour, given in tenths of a millimetre, and one colour to go with it, since
// a plan needs a palette colour for each tour.
PhotoStitchPlan line_plan(std::vector<std::array<double, 2>> tour) {
  PhotoStitchPlan plan;
  plan.tours = {std::move(tour)};
  plan.palette = {{10, 20, 30}};
  return plan;
}

// Vertices are flat triples, so the type codes sit at indices 2, 5, 8 and so on. They are small
// whole numbers held as doubles, which makes the exact comparison sound.
std::size_t count_type(const stitch::PatternBlock& b, double type) {
  std::size_t n = 0;
  for (std::size_t i = 2; i < b.vertices.size(); i += 3) n += b.vertices[i] == type;
  return n;
}

TEST(PhotoStitchSewing, PiecesSplitsAndConnectors) {
  ReconnectParams trim;
  trim.connector = Connector::Trim;
  // 10 mm gap between two short runs: two pieces, a trim and a jump between them.
  auto blocks = photostitch_blocks(line_plan({{0, 0}, {10, 0}, {20, 0}, {120, 0}, {130, 0}}), trim);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(count_type(blocks[0], 2), 1u);
  EXPECT_EQ(count_type(blocks[0], 0), 1u);
  // The palette colour 10, 20, 30 written as two hex digits per channel.
  EXPECT_EQ(blocks[0].color, "#0a141e");

  ReconnectParams straight;
  straight.connector = Connector::Straight;
  straight.min_stitch_mm = 0;
  straight.max_stitch_mm = 1;
  // The 35 tenths are 3.5 mm. With a longest stitch of 1 mm that takes 4 equal steps of 3.5 / 4 =
  // 0.875 mm, rather than three full steps and a short rest.
  blocks = photostitch_blocks(line_plan({{0, 0}, {35, 0}}), straight);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].stitch_count, 5u);  // the start and 4 equal steps
  EXPECT_NEAR(blocks[0].vertices[3] - blocks[0].vertices[0], 0.875, 1e-12);

  // Zigzag connectors stay within the longest stitch and end on the far point.
  ReconnectParams zig;
  for (Connector c : {Connector::Zigzag, Connector::Wavy, Connector::Sketchy}) {
    zig.connector = c;
    blocks = photostitch_blocks(line_plan({{0, 0}, {200, 0}}), zig);
    ASSERT_EQ(blocks.size(), 1u);
    const auto& v = blocks[0].vertices;
    // Cutting 20 mm at 4 mm would need only 5 steps, so more than 10 vertices show that the
    // connector lays its own path and is not just a split straight line.
    EXPECT_GT(v.size() / 3, 10u);
    EXPECT_NEAR(v[v.size() - 3] - v[0], 20.0, 1e-9);
    for (std::size_t i = 3; i < v.size(); i += 3) {
      EXPECT_LE(std::hypot(v[i] - v[i - 3], v[i + 1] - v[i - 2]), 4.0 + 1e-6);
    }
  }
  // Short steps are skipped, the true last point kept.
  ReconnectParams skip;
  skip.connector = Connector::Straight;
  skip.min_stitch_mm = 1;
  // The points lie at 0, 0.3, 0.6, 1.2 and 1.4 mm. The first two steps are under the 1 mm minimum,
  // and 1.4 is only 0.2 past 1.2. With the last point kept, a count of 2 leaves room for just the
  // start and the end, so 1.2 gives way to 1.4.
  blocks = photostitch_blocks(line_plan({{0, 0}, {3, 0}, {6, 0}, {12, 0}, {14, 0}}), skip);
  EXPECT_EQ(blocks[0].stitch_count, 2u);
}

TEST(PhotoStitchSewing, RunawaySettingsFailPromptly) {
  ReconnectParams p;
  p.connector = Connector::Zigzag;
  p.connector_wavelength_mm = 1e-6f;
  p.max_stitch_mm = 1e-6f;
  // A gap of 10000 tenths is 1000 mm, which at a longest stitch of 1e-6 mm would be about a
  // billion stitches. The limit has to act before they are built, or the test would run out of
  // time or memory.
  EXPECT_EQ(error_of([&] { photostitch_blocks(line_plan({{0, 0}, {10000, 0}}), p); }),
            "photostitch failed: too many stitches: raise max_stitch_mm or the connector wavelength");
  EXPECT_EQ(error_of([&] { photostitch_blocks(line_plan({}), p); }),
            "photostitch failed: no stitches produced");
  // The number 1e300 is valid JSON and a finite double, yet the reader refuses it as a coordinate.
  // Only the prefix is fixed here; the rest of the text may change.
  EXPECT_THAT(error_of([] { photostitch_plan_from_json(R"({"tours": [[[1e300, 0]]], "palette": [[0,0,0]], "points": 1, "predicted": 2})"); }),
              ::testing::StartsWith("invalid photostitch plan: "));
}

TEST(PhotoStitchPlan, DarkTopLeftSewsUpAndLeft) {
  // The dark part is an L along the left and top edges, so the stitches should pull the average
  // off centre in both directions at once.
  const auto rgb = picture(80, 60, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 3> {
    return x < 15 || y < 12 ? std::array<std::uint8_t, 3>{0, 0, 0} : std::array<std::uint8_t, 3>{255, 255, 255};
  });
  const auto result = photostitch_plan(rgb, 80, 60, R"({"colors": 1, "size_mm": 40})");
  ASSERT_EQ(result.blocks.size(), 1u);
  double sx = 0, sy = 0;
  std::size_t n = 0;
  const auto& v = result.blocks[0].vertices;
  for (std::size_t i = 0; i < v.size(); i += 3) {
    sx += v[i];
    sy += v[i + 1];
    ++n;
  }
  EXPECT_LT(sx / n, -2.0);
  EXPECT_GT(sy / n, 2.0);  // y up: the picture's top is up
  // Plan tours stay 0.1 mm, y down from the top-left: the dark band has small y.
  const auto plan = photostitch_plan_from_json(result.plan_json);
  double ty = 0;
  for (const auto& p : plan.tours[0]) ty += p[1];
  // The picture is 80 x 60 pixels at 40 mm, so it is 30 mm or 300 tenths high, and 150 is its
  // middle. A smaller mean means the upper half here, where the blocks above need a larger y.
  EXPECT_LT(ty / plan.tours[0].size(), 150.0);
}

TEST(PhotoStitchPlan, ReconnectAtPlanSettingsEqualsPlanAndIsDeterministic) {
  const auto rgb = picture(60, 40, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 3> {
    // The factors keep the gradient within a byte: 59 * 4 = 236 and 39 * 6 = 234, so no channel
    // wraps round.
    return {std::uint8_t(x * 4), std::uint8_t(y * 6), 90};
  });
  const std::string params = R"({"colors": 3, "size_mm": 30, "connector": "Wavy", "max_stitch_mm": 2.5})";
  const auto a = photostitch_plan(rgb, 60, 40, params);
  const auto b = photostitch_plan(rgb, 60, 40, params);
  EXPECT_EQ(a.plan_json, b.plan_json);
  EXPECT_EQ(a.blocks, b.blocks);
  // Only the sewing settings are repeated, because the colours and the size are already fixed in
  // the plan. The numbers must survive the trip through text exactly, or the blocks would differ.
  // The last check, with another connector, shows that the settings do take effect.
  EXPECT_EQ(photostitch_reconnect(a.plan_json, R"({"connector": "Wavy", "max_stitch_mm": 2.5})"), a.blocks);
  EXPECT_NE(photostitch_reconnect(a.plan_json, R"({"connector": "Jump"})"), a.blocks);
}

TEST(PhotoStitchQuality, StitchLengthAndToneFollowing) {
  // Grey ramp, dark on the left.
  const std::uint32_t w = 200, h = 60;
  const auto rgb = picture(w, h, [&](std::uint32_t x, std::uint32_t) -> std::array<std::uint8_t, 3> {
    const auto g = std::uint8_t(x * 255 / (w - 1));
    return {g, g, g};
  });
  const auto result = photostitch_plan(rgb, w, h, R"({"colors": 1, "size_mm": 100, "max_stitch_mm": 3})");
  for (const auto& b : result.blocks) {
    const auto& v = b.vertices;
    for (std::size_t i = 3; i < v.size(); i += 3) {
      // Only vertices of type 1, the sewn stitches, are held to the 3 mm limit. The other types
      // move without sewing and may be longer.
      if (v[i + 2] == 1) EXPECT_LE(std::hypot(v[i] - v[i - 3], v[i + 1] - v[i - 2]), 3.0 + 1e-6);
    }
  }
  const auto plan = photostitch_plan_from_json(result.plan_json);
  constexpr int kBands = 10;
  std::array<double, kBands> count{};
  const double band = 1000.0 / kBands;  // the picture is 100 mm = 1000 tenths wide
  // A point on the right edge, at 1000 tenths, would give band 10, so it is clamped into the last
  // one.
  for (const auto& p : plan.tours[0]) count[std::min(int(p[0] / band), kBands - 1)] += 1;
  // Spearman between band darkness (falling) and point count.
  std::array<int, kBands> order{};
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
  std::array<double, kBands> rank{};
  // `order` lists the bands from the fullest to the emptiest, and this turns it round so that
  // `rank` gives the place of each band. On a ramp that is darkest at the left, band i should hold
  // place i.
  for (int r = 0; r < kBands; ++r) rank[order[r]] = r;
  double d2 = 0;
  for (int i = 0; i < kBands; ++i) d2 += (rank[i] - i) * (rank[i] - i);
  // With 10 bands the divisor is 990. Swapping two neighbouring bands makes `d2` 2 and rho about
  // 0.988. The limit of 0.9 allows a `d2` of up to 16, so a few neighbours may swap but the trend
  // may not break.
  const double rho = 1 - 6 * d2 / (kBands * (kBands * kBands - 1.0));
  EXPECT_GE(rho, 0.9);
}

TEST(PhotoStitchQuality, ColourPointsStayInTheirBlobs) {
  const std::uint32_t w = 240, h = 160;
  struct Blob {
    double cx, cy, r;
    std::array<std::uint8_t, 3> c;
  };
  const Blob blobs[] = {{60, 60, 35, {200, 20, 20}}, {170, 50, 30, {20, 150, 40}}, {120, 120, 30, {30, 40, 200}}};
  const auto rgb = picture(w, h, [&](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 3> {
    for (const Blob& b : blobs) {
      // Distances are taken from pixel centres, hence the half. The blobs do not overlap, so the
      // order of the tests does not matter.
      if (std::hypot(x + 0.5 - b.cx, y + 0.5 - b.cy) <= b.r) return b.c;
    }
    return {255, 255, 255};
  });
  // Four colours cover the three blobs and the white ground, so no blob has to share its palette
  // entry.
  const auto params = photostitch_params_from_json(R"({"colors": 4, "size_mm": 120})");
  const auto plan = plan_photostitch(rgb, w, h, params);
  const double px_per_mm = 240.0 / 120.0;
  // The slack around a blob is 2.5 times the mean point spacing in pixels, and at least 6. At 6
  // points per square mm, 120 x 80 mm takes 57600 points for 38400 pixels, a spacing of about
  // 0.82, so the floor of 6 decides.
  const double link = std::max(2.5 * std::sqrt(double(w) * h / photostitch_budget(w, h, params).points), 6.0);
  for (const Blob& b : blobs) {
    // The tour whose palette colour is this blob's.
    std::size_t which = plan.palette.size();
    for (std::size_t i = 0; i < plan.palette.size(); ++i) {
      // The palette comes from quantising and may be slightly off the drawn colour, so a total
      // difference below 30 over the three channels counts as a match. The bytes are promoted to
      // int before subtracting, so a negative difference does not wrap.
      if (std::abs(plan.palette[i][0] - b.c[0]) + std::abs(plan.palette[i][1] - b.c[1]) + std::abs(plan.palette[i][2] - b.c[2]) < 30) which = i;
    }
    // `which` still equals the palette size if no colour matched. The assertion has to stop the
    // test here, before that value is used as an index.
    ASSERT_LT(which, plan.palette.size());
    const auto& tour = plan.tours[which];
    ASSERT_FALSE(tour.empty());
    std::size_t inside = 0;
    for (const auto& p : tour) {
      // Tour points go from tenths of a millimetre to pixels: a value of 300 is 30 mm, or pixel 60
      // at 2 pixels per mm.
      const double x = p[0] / 10 * px_per_mm, y = p[1] / 10 * px_per_mm;
      inside += std::hypot(x - b.cx, y - b.cy) <= b.r + link;
    }
    EXPECT_GE(double(inside) / tour.size(), 0.95);
  }
}

}  // namespace
}  // namespace fennorbeck::digitize

#include "../trace/pictures.hpp"

namespace fennorbeck::digitize {
namespace {

// The WebAssembly module's tests compare their answer with the same file.
TEST(PhotoStitchPlan, SmallPictureTextIsStable) {
  const auto result = photostitch_plan(testing::small_picture(3), 24, 16,
                                       R"({"colors": 3, "size_mm": 24, "budget": {"Density": 2}})");
  // The whole text is compared, so a change in point order, in the last digit of a coordinate or
  // in number formatting is enough to fail.
  EXPECT_EQ(result.plan_json, testing::fixture_text(FENNORBECK_TEST_DATA "/small_plan.json", result.plan_json));
}

}  // namespace
}  // namespace fennorbeck::digitize

namespace fennorbeck::digitize {
namespace {

TEST(PhotoStitchParams, PlanReaderTexts) {
  // Besides types and ranges, these cases fix the rules on shape: a point has exactly two numbers,
  // a colour exactly three, and the palette as many entries as there are tours. The texts are
  // listed without the common prefix, which is added when they are compared.
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"([])", "invalid type: sequence, expected struct PhotoStitchPlan"},
      {R"({"tours": 5, "palette": [], "points": 0, "predicted": 0})", "invalid type: integer `5`, expected a sequence"},
      {R"({"tours": [[[1, 2, 3]]], "palette": [[0, 0, 0]], "points": 0, "predicted": 0})", "invalid length 3, expected 2"},
      {R"({"tours": [[["a", 2]]], "palette": [[0, 0, 0]], "points": 0, "predicted": 0})", "invalid type: string \"a\", expected f64"},
      {R"({"tours": [], "palette": [[0, 256, 0]], "points": 0, "predicted": 0})", "invalid value: integer `256`, expected u8"},
      {R"({"tours": [], "palette": [[0, 1.5, 0]], "points": 0, "predicted": 0})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"tours": [], "palette": [[0, 0]], "points": 0, "predicted": 0})", "invalid length 2, expected 3"},
      {R"({"tours": [], "palette": [], "points": -1, "predicted": 0})", "invalid value: integer `-1`, expected u64"},
      {R"({"tours": [], "palette": [], "points": 1, "points": 2, "predicted": 0})", "duplicate field `points`"},
      {R"({"tours": [[[0, 0]]], "palette": [], "points": 1, "predicted": 0})", "invalid length 0, expected one palette colour per tour"},
      {R"({"tours": [], "palette": [], "predicted": 0})", "missing field `points`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { photostitch_plan_from_json(c.json); }),
              std::string("invalid photostitch plan: ") + c.message)
        << c.json;
  }
  // A valid plan may carry unknown fields, even nested ones, which are skipped. A tour may be
  // empty as long as it still has its colour, and coordinates may be negative.
  const auto plan = photostitch_plan_from_json(
      R"({"extra": {"a": [1, {"b": 2}]}, "tours": [[[1.5, -2], [3, 4]], []], "palette": [[1, 2, 3], [4, 5, 6]], "points": 7, "predicted": 9})");
  EXPECT_EQ(plan.tours, (std::vector<std::vector<std::array<double, 2>>>{{{1.5, -2}, {3, 4}}, {}}));
  EXPECT_EQ(plan.palette[1], (std::array<std::uint8_t, 3>{4, 5, 6}));
  EXPECT_EQ(plan.points, 7u);
  EXPECT_EQ(plan.predicted, 9u);
  // Writing the plan and reading it back must return the same coordinates, including the empty
  // tour.
  EXPECT_EQ(photostitch_plan_from_json(photostitch_plan_to_json(plan)).tours, plan.tours);
}

}  // namespace
}  // namespace fennorbeck::digitize
