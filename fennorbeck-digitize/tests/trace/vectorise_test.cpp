/*
 * Traces synthetic pictures to SVG text, parses that text back into filled regions and judges the
 * regions by rasterising their rings again. Comparing pixels and region counts rather than path
 * data leaves the tracer free to place its points differently. Most cases ask for separate layers
 * instead of shared borders and check that the regions tile the picture without overlap. The last
 * two compare the text itself, once with a stored file and once between two runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../../src/trace/colour.hpp"
#include "fennorbeck/digitize/trace.hpp"
#include "pictures.hpp"

namespace fennorbeck::digitize {
namespace {

using testing::Canvas;
using testing::Logo;
using testing::parse_svg;
using testing::rasterise;

// A fragment without braces: each test puts "{" in front and appends its own keys, starting with a
// comma and ending with the closing brace.
constexpr const char* kLayered = R"("shared_borders": false, "min_px_per_mm": 0)";

// Adds up the regions' rasters pixel by pixel: 0 is a gap, 1 is a clean partition and 2 or more is
// an overlap. A region's rings are rasterised together, so its holes count as empty.
std::vector<int> coverage(const testing::ParsedSvg& svg) {
  std::vector<int> count(std::size_t(svg.w) * svg.h, 0);
  for (const auto& r : svg.regions) {
    const auto c = rasterise(r.rings, svg.w, svg.h);
    for (std::size_t i = 0; i < c.size(); ++i) count[i] += c[i];
  }
  return count;
}

TEST(TraceLayers, RingHoleStaysEmptyUnderNonzero) {
  Canvas pic(80, 80);
  pic.paint([](double x, double y) {
    const double r = std::hypot(x - 40, y - 40);
    return r < 30 && r > 14;
  }, {200, 20, 20});
  const auto svg = parse_svg(trace_image_to_svg(
      pic.rgba, 80, 80, std::string("{") + kLayered + R"(, "n_colors": 2, "target_size_mm": 80})"));
  const testing::SvgRegion* ring = nullptr;
  for (const auto& r : svg.regions) {
    if (r.fill[0] > 150 && r.fill[1] < 100) ring = &r;
  }
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(ring->rings.size(), 2u);
  const auto c = rasterise(ring->rings, 80, 80);
  EXPECT_EQ(c[40 * 80 + 40], 0);  // the hole
  // Row 40, column 18 is about 22 px left of the centre, between the radii 14 and 30.
  EXPECT_EQ(c[40 * 80 + 18], 1);  // the band
  EXPECT_EQ(c[2 * 80 + 2], 0);    // outside
  // The paper outside and inside the ring is traced too, and nothing is painted twice.
  const auto count = coverage(svg);
  for (int k : count) EXPECT_EQ(k, 1);
}

TEST(TraceLayers, LogoShapesArePartitionedAndFollowTheDrawing) {
  Logo logo;
  const auto svg = parse_svg(trace_image_to_svg(
      logo.canvas.rgba, 600, 400,
      std::string("{") + kLayered + R"(, "n_colors": 4, "rdp_eps_mm": 0.05})"));
  ASSERT_EQ(svg.w, 600u);
  const auto count = coverage(svg);
  std::size_t covered = 0;
  for (int k : count) {
    // Overlap is forbidden outright, while small gaps are tolerated: in a 600 x 400 raster the
    // 0.999 below allows at most 240 uncovered pixels.
    EXPECT_LE(k, 1);
    covered += k == 1;
  }
  EXPECT_GE(double(covered) / count.size(), 0.999);

  // Finds regions by Lab distance, since a traced fill need not equal the drawn colour exactly.
  // lab_d2 is squared, hence the root. The returned pointers refer to svg.regions and last only as
  // long as svg.
  auto of_colour = [&](Rgb8 want) {
    std::vector<const testing::SvgRegion*> out;
    for (const auto& r : svg.regions) {
      const auto got = detail::to_lab({std::uint8_t(r.fill[0]), std::uint8_t(r.fill[1]), std::uint8_t(r.fill[2])});
      if (std::sqrt(detail::lab_d2(detail::to_lab(want), got)) < 0.12) out.push_back(&r);
    }
    return out;
  };
  const auto red = of_colour({220, 30, 30});
  ASSERT_EQ(red.size(), 1u);
  ASSERT_EQ(of_colour({30, 60, 200}).size(), 1u);
  ASSERT_EQ(of_colour({0, 0, 0}).size(), 1u);
  EXPECT_EQ(of_colour({30, 60, 200})[0]->rings.size(), 2u);
  EXPECT_EQ(of_colour({0, 0, 0})[0]->rings.size(), 2u);
  // Specks leave no region of their own: three shapes and the paper around, inside the ring
  // and inside the rectangle's hole.
  EXPECT_EQ(svg.regions.size(), 6u);

  const auto c = rasterise(red[0]->rings, 600, 400);
  std::size_t both = 0, either = 0;
  for (std::uint32_t y = 0; y < 400; ++y) {
    for (std::uint32_t x = 0; x < 600; ++x) {
      const bool truth = logo.in_disc(x + 0.5, y + 0.5);
      const bool got = c[std::size_t(y) * 600 + x];
      both += truth && got;
      either += truth || got;
    }
  }
  // Intersection over union, so both missing and surplus pixels lower the score.
  EXPECT_GE(double(both) / either, 0.97);
}

TEST(TraceLayers, TransparentAndTinyPictures) {
  const struct {
    std::uint32_t w, h;
    std::array<std::uint8_t, 4> fill;
    std::size_t regions;
  } cases[] = {
      {20, 10, {10, 200, 10, 0}, 0},    // all transparent: the key colour is dropped
      {1, 1, {10, 200, 10, 255}, 1},    // one pixel keeps its colour
      {3, 2, {10, 200, 10, 255}, 1},    // smaller than the speckle filter
  };
  for (const auto& c : cases) {
    Canvas pic(c.w, c.h, c.fill);
    const auto svg = parse_svg(trace_image_to_svg(
        pic.rgba, c.w, c.h, std::string("{") + kLayered + R"(, "min_area_mm2": 0})"));
    EXPECT_EQ(svg.regions.size(), c.regions) << c.w << "x" << c.h;
  }
}

TEST(TraceLayers, SpecksJoinTheirNeighbourOrVanish) {
  // A 6 x 6 crumb on a transparent background has no neighbour once the key colour is gone; a
  // 6 x 6 patch inside a large field is absorbed by it.
  Canvas crumb(40, 40, {255, 255, 255, 0});
  crumb.paint([](double x, double y) { return x >= 10 && x < 16 && y >= 10 && y < 16; }, {0, 0, 0});
  // Painted pixels are recognised by red 0, the background having red 255. Their alpha is forced
  // to 255 so that the crumb is opaque.
  for (std::size_t i = 0; i < 40 * 40; ++i) {
    if (crumb.rgba[4 * i] == 0) crumb.rgba[4 * i + 3] = 255;
  }
  Canvas patch(40, 40, {20, 120, 20, 255});
  patch.paint([](double x, double y) { return x >= 10 && x < 16 && y >= 10 && y < 16; }, {200, 20, 200});
  const std::string json = std::string("{") + kLayered +
                           R"(, "target_size_mm": 40, "min_area_mm2": 50, "min_region_mm2": 0, "min_feature_mm": 0})";
  EXPECT_TRUE(parse_svg(trace_image_to_svg(crumb.rgba, 40, 40, json)).regions.empty());
  const auto merged = parse_svg(trace_image_to_svg(patch.rgba, 40, 40, json));
  ASSERT_EQ(merged.regions.size(), 1u);
  // A single ring shows that the patch left no hole behind, and green 120 is the field's value
  // where the patch had 20.
  EXPECT_EQ(merged.regions[0].rings.size(), 1u);
  EXPECT_EQ(merged.regions[0].fill[1], 120);
}

TEST(TraceLayers, SmallPictureTextIsStable) {
  // The module's test compares its text with the same file.
  const std::string svg = trace_image_to_svg(testing::small_picture(4), 24, 16,
                                             R"({"target_size_mm": 24, "shared_borders": false})");
  EXPECT_EQ(svg, testing::fixture_text(FENNORBECK_TEST_DATA "/small_layers.svg", svg));
}

// Catches output that depends on memory addresses or on state left by the first call.
TEST(TraceLayers, DeterministicText) {
  Logo logo;
  const std::string json = std::string("{") + kLayered + R"(, "n_colors": 4})";
  EXPECT_EQ(trace_image_to_svg(logo.canvas.rgba, 600, 400, json),
            trace_image_to_svg(logo.canvas.rgba, 600, 400, json));
}

}  // namespace
}  // namespace fennorbeck::digitize
