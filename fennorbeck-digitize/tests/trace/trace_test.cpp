/*
 * Checks the tracer from its JSON parameters to its SVG text, and some inner stages on their own:
 * colour preparation, quantisation, small-region filling and the distance transform. Most picture
 * tests draw a Canvas or Logo, trace it, read the SVG back with parse_svg and, where coverage
 * matters, rasterise the regions to count how often each pixel is covered. Error tests compare
 * whole messages, so a change of wording breaks them. The colour-stage counter outlives a single
 * test and is therefore compared with a value read beforehand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "../../src/trace/colour.hpp"
#include "fennorbeck/digitize/trace.hpp"
#include "pictures.hpp"

namespace fennorbeck::digitize {
namespace {

using testing::Canvas;
using testing::Logo;
using testing::parse_svg;
using testing::rasterise;

// Returns an empty string when nothing is thrown. An exception of another type passes through and
// fails the test.
std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const TraceError& e) {
    return e.what();
  }
  return "";
}

TEST(TraceParams, EmptyObjectGivesDefaultsAndUnknownKeysAreSkipped) {
  const TraceParams p = trace_params_from_json(R"({"whatever": [1, {"a": 2}]})");
  const TraceParams d;
  // Comparing the canonical text checks all the fields it contains at once.
  EXPECT_EQ(canonical_trace_params_json(p), canonical_trace_params_json(d));
  EXPECT_EQ(p.final_size_mm, std::nullopt);
  EXPECT_TRUE(p.shared_borders);
  EXPECT_EQ(p.n_colors, 6u);
  EXPECT_FALSE(validate_trace_params(p).has_value());
}

TEST(TraceParams, ReaderErrors) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"n_colors": 3, "n_colors": 4})", "invalid trace params: duplicate field `n_colors`"},
      {R"({"n_colors": null})", "invalid trace params: invalid type: null, expected u8"},
      {R"({"n_colors": 2.5})", "invalid trace params: invalid type: floating point `2.5`, expected u8"},
      {R"({"n_colors": 256})", "invalid trace params: invalid value: integer `256`, expected u8"},
      {R"({"seed": -1})", "invalid trace params: invalid value: integer `-1`, expected u64"},
      {R"({"drop_paper": "yes"})", "invalid trace params: invalid type: string \"yes\", expected a boolean"},
      {R"({"rdp_eps_mm": null})", "invalid trace params: invalid type: null, expected f64"},
      {R"([1])", "invalid trace params: invalid type: array, expected struct TraceParams"},
  };
  // The table pins the full wording, including the expected type. 256 is the first value past a
  // u8.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { trace_params_from_json(c.json); }), c.message) << c.json;
  }
  // Here just the prefix is pinned; the wording for broken JSON may vary.
  EXPECT_THAT(error_of([] { trace_params_from_json("{"); }),
              ::testing::StartsWith("invalid trace params: "));
  // Null is the absent size; a repeated key inside a nested value counts too.
  EXPECT_EQ(trace_params_from_json(R"({"final_size_mm": null})").final_size_mm, std::nullopt);
  EXPECT_THAT(error_of([] { trace_params_from_json(R"({"x": {"a": 1, "a": 2}})"); }),
              ::testing::HasSubstr("duplicate field `a`"));
}

TEST(TraceParams, ChecksInOrderWithPrefixes) {
  // Sixteen bytes are exactly one 2 x 2 picture at four bytes a pixel.
  const std::vector<std::uint8_t> px(16, 255);
  // Rows with several bad values fix the order of the checks: the colour count is reported before
  // the target size, and merge_delta_e2 before rdp_eps_mm, which in turn comes before
  // min_px_per_mm.
  const struct {
    const char* json;
    std::uint32_t w, h;
    std::size_t bytes;
    const char* message;
  } cases[] = {
      {R"({"n_colors": 0, "target_size_mm": -1, "rdp_eps_mm": -1})", 2, 2, 16,
       "auto-trace parameter error: n_colors must be at least 1"},
      {R"({"target_size_mm": -1})", 2, 2, 16,
       "auto-trace parameter error: target_size_mm must be a positive number"},
      {R"({"final_size_mm": [10, 0]})", 2, 2, 16,
       "auto-trace parameter error: final_size_mm must be two positive numbers"},
      {R"({"rdp_eps_mm": -0.1, "min_px_per_mm": -1})", 2, 2, 16,
       "auto-trace parameter error: rdp_eps_mm must be ≥ 0"},
      {R"({"merge_delta_e2": -1, "rdp_eps_mm": -0.1})", 2, 2, 16,
       "auto-trace parameter error: merge_delta_e2 must be ≥ 0"},
      {R"({})", 0, 5, 0, "auto-trace input error: zero-sized image"},
      {R"({})", 2, 2, 15, "auto-trace input error: rgba buffer is 15 bytes, expected 16"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] {
                // The span is cut to the row's byte count, which gives the 15-byte buffer without
                // a second array.
                trace_image_to_svg(std::span(px.data(), c.bytes), c.w, c.h, c.json);
              }),
              c.message)
        << c.json;
  }
  // A minimum area of 0 is allowed; the empty string means that nothing was thrown.
  EXPECT_EQ(error_of([&] { trace_image_to_svg(px, 2, 2, R"({"min_area_mm2": 0})"); }), "");
}

TEST(TraceSvg, HeaderAndUpscaling) {
  const struct {
    std::uint32_t w, h;
    const char* json;
    std::uint32_t vw, vh;
    const char* width;
    const char* height;
  } cases[] = {
      // 1 px/mm against 10 wanted: upscaled tenfold.
      {100, 50, R"({})", 1000, 500, "100.00mm", "50.00mm"},
      {100, 50, R"({"min_px_per_mm": 0})", 100, 50, "100.00mm", "50.00mm"},
      // A factor of 1.2 stays, 1.25 upscales.
      {100, 50, R"({"min_px_per_mm": 1.2})", 100, 50, "100.00mm", "50.00mm"},
      {100, 50, R"({"min_px_per_mm": 1.25})", 125, 63, "100.00mm", "50.40mm"},
  };
  // The last row shows the rounding: 50 px * 1.25 = 62.5 becomes 63 rows, and 63 / 1.25 gives
  // 50.40 mm, so the height follows the working picture and not the input.
  for (const auto& c : cases) {
    Canvas pic(c.w, c.h);
    pic.paint([](double x, double y) { return x > 20 && x < 60 && y > 10 && y < 40; }, {200, 0, 0});
    const auto svg = parse_svg(trace_image_to_svg(pic.rgba, c.w, c.h, c.json));
    EXPECT_EQ(svg.w, c.vw) << c.json;
    EXPECT_EQ(svg.h, c.vh) << c.json;
    EXPECT_EQ(svg.width_attr, c.width) << c.json;
    EXPECT_EQ(svg.height_attr, c.height) << c.json;
  }
  Canvas pic(100, 50);
  const std::string text = trace_image_to_svg(pic.rgba, 100, 50, R"({"min_px_per_mm": 0})");
  // rfind with position 0 can match at the start alone, which makes this a test for the prefix.
  EXPECT_EQ(text.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 50\" "
                       "width=\"100.00mm\" height=\"50.00mm\">", 0), 0u);
}

TEST(TracePaper, WhiteSheetDroppedEverywhereOrKept) {
  Canvas pic(120, 80);
  // A black frame with a white island inside: the island is paper too.
  pic.paint([](double x, double y) {
    return x > 20 && x < 100 && y > 15 && y < 65 && !(x > 40 && x < 80 && y > 30 && y < 50);
  }, {0, 0, 0});
  // The closing brace is left off so that each call can add its own fields.
  const std::string base = R"({"min_px_per_mm": 0, "target_size_mm": 12)";
  auto dropped = parse_svg(trace_image_to_svg(pic.rgba, 120, 80, base + "}"));
  ASSERT_EQ(dropped.regions.size(), 1u);
  EXPECT_EQ(dropped.regions[0].fill, (std::array<int, 3>{0, 0, 0}));
  // The outline of the frame and the hole around the dropped island.
  EXPECT_EQ(dropped.regions[0].rings.size(), 2u);
  auto kept = parse_svg(trace_image_to_svg(pic.rgba, 120, 80, base + R"(, "drop_paper": false})"));
  // The outer sheet and the island have the same colour but do not touch, so with the frame they
  // make three regions.
  EXPECT_EQ(kept.regions.size(), 3u);
}

TEST(TraceCache, SecondSizeSkipsColourStages) {
  Logo logo;
  const std::string a = R"({"final_size_mm": [60, 40]})";
  const std::string b = R"({"final_size_mm": [120, 80]})";
  // Earlier tests in the same process may have run the stages, so the checks compare with this
  // value and not with 0.
  const auto runs0 = trace_colour_stage_runs();
  const std::string first = trace_image_to_svg(logo.canvas.rgba, 600, 400, a);
  EXPECT_EQ(trace_colour_stage_runs(), runs0 + 1);
  const std::string second = trace_image_to_svg(logo.canvas.rgba, 600, 400, b);
  // The final size does not enter the colour stages, so the count must not move.
  EXPECT_EQ(trace_colour_stage_runs(), runs0 + 1);
  EXPECT_EQ(parse_svg(first).regions.size(), parse_svg(second).regions.size());
  // A changed parameter of the colour stages misses.
  trace_image_to_svg(logo.canvas.rgba, 600, 400, R"({"seed": 9})");
  EXPECT_EQ(trace_colour_stage_runs(), runs0 + 2);
  // The same call again is answered identically.
  EXPECT_EQ(trace_image_to_svg(logo.canvas.rgba, 600, 400, a), first);
}

// With alpha 0 everywhere, the key colour stands in for the pixels. It must be present, and must
// not come out as a region of its own.
TEST(TraceColour, TransparentPictureHasKeyAndNoRegion) {
  std::vector<std::uint8_t> rgba(20 * 10 * 4, 0);
  const auto prep = detail::prepare_colours(rgba, 20, 10, TraceParams{});
  ASSERT_TRUE(prep.key.has_value());
  EXPECT_EQ(*prep.key, (Rgb8{255, 0, 255}));
  EXPECT_TRUE(parse_svg(trace_image_to_svg(rgba, 20, 10, "{}")).regions.empty());
}

TEST(TraceColour, KeyAvoidsOpaqueColours) {
  // Opaque magenta and green: the key moves on to a colour the picture does not use.
  std::vector<std::uint8_t> rgba = {255, 0, 255, 255, 0, 255, 0, 255, 0, 0, 0, 0};
  // The third pixel is transparent, which is why a key is needed at all.
  const auto prep = detail::prepare_colours(rgba, 3, 1, TraceParams{});
  ASSERT_TRUE(prep.key.has_value());
  EXPECT_NE(*prep.key, (Rgb8{255, 0, 255}));
  EXPECT_NE(*prep.key, (Rgb8{0, 255, 0}));
}

TEST(TraceColour, ThreeColoursAtSixGiveThreeRegions) {
  Canvas pic(90, 30);
  // The bands are (200, 20, 30), (10, 180, 30) and (10, 20, 220), each 30 px wide. Six colours are
  // allowed, and the unused ones must not split a band.
  for (std::uint32_t y = 0; y < 30; ++y) {
    for (std::uint32_t x = 0; x < 90; ++x) {
      std::uint8_t* p = &pic.rgba[(y * 90 + x) * 4];
      const int band = x / 30;
      p[0] = band == 0 ? 200 : 10;
      p[1] = band == 1 ? 180 : 20;
      p[2] = band == 2 ? 220 : 30;
    }
  }
  const auto svg = parse_svg(trace_image_to_svg(
      pic.rgba, 90, 30, R"({"n_colors": 6, "drop_paper": false, "min_px_per_mm": 0})"));
  EXPECT_EQ(svg.regions.size(), 3u);
  std::set<std::array<int, 3>> fills;
  for (const auto& r : svg.regions) fills.insert(r.fill);
  EXPECT_EQ(fills.size(), 3u);
}

TEST(TraceColour, SeamColourMergesIntoNearerField) {
  // Two fields with a one-pixel seam of their mix, 30 % of the way from B to C.
  const std::uint32_t w = 101, h = 40;
  detail::Prepared prep;
  prep.rgb.resize(w * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // The seam at x = 50 is 20 + 0.3 * 230 = 89 in red, and 58 and 146 in green and blue by the
      // same rule.
      prep.rgb[y * w + x] = x < 50 ? Rgb8{20, 40, 200} : x == 50 ? Rgb8{89, 58, 146} : Rgb8{250, 100, 20};
    }
  }
  TraceParams p;
  p.n_colors = 3;
  const auto q = detail::quantise(prep, w, h, p, 0);
  std::set<std::uint32_t> used(q.index.begin(), q.index.end());
  // Three labels were allowed, but the seam's must be gone and its pixels must carry the label of
  // the left field, whose colour is nearer.
  EXPECT_EQ(used.size(), 2u);
  EXPECT_EQ(q.index[50], q.index[0]);
}

TEST(TraceColour, OnePixelPictureKeepsItsColour) {
  const std::vector<std::uint8_t> rgba = {10, 200, 30, 255};
  const auto svg = parse_svg(trace_image_to_svg(
      rgba, 1, 1, R"({"drop_paper": false, "min_area_mm2": 0, "min_px_per_mm": 0})"));
  ASSERT_EQ(svg.regions.size(), 1u);
  // The colour may shift by a step or two on its way through the stages, so the match is not
  // exact.
  EXPECT_NEAR(svg.regions[0].fill[1], 200, 2);
  // The small-region fill keeps the indices when no component is large enough to grow.
  std::vector<std::uint32_t> index = {3, 1, 2, 1};
  // The two 1s touch, so the components have 1, 2 and 1 pixels, all below 4. With nothing to grow
  // from, the fill has to leave the map alone.
  detail::small_region_fill(index, 2, 2, 4);
  EXPECT_EQ(index, (std::vector<std::uint32_t>{3, 1, 2, 1}));
}

// Quantisation fills once: a filled map has no component below the size, so a second fill
// leaves it as it is. Speckled maps of few and many labels, at several sizes.
TEST(TraceColour, SmallRegionFillIsSettledAfterOnePass) {
  // The seed runs on through all nine combinations, so each map has its own speckles. They are the
  // same on every run.
  std::uint32_t seed = 99;
  for (const std::uint32_t labels : {2u, 3u, 7u}) {
    for (const std::size_t size : {std::size_t{2}, std::size_t{4}, std::size_t{9}}) {
      SCOPED_TRACE(::testing::Message() << labels << " labels, size " << size);
      const std::uint32_t w = 41, h = 23;
      std::vector<std::uint32_t> index(std::size_t(w) * h);
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
          // Unsigned arithmetic wraps by definition, so the sequence is the same on every
          // platform. The top three bits are all 0 in one value of eight, which picks the
          // speckles.
          seed = seed * 1664525u + 1013904223u;
          // Blocks of a label with one pixel in eight replaced by a random label.
          index[std::size_t(y) * w + x] =
              (seed >> 29) == 0 ? (seed >> 8) % labels : ((x / 6 + y / 5) % labels);
        }
      detail::small_region_fill(index, w, h, size);
      // Copied because the fill works in place and the second call would overwrite the result of
      // the first.
      const auto once = index;
      detail::small_region_fill(index, w, h, size);
      EXPECT_EQ(index, once);
    }
  }
}

TEST(TraceMask, TextsAndExtremes) {
  const std::vector<std::uint8_t> zeros(40 * 30, 0), ones(40 * 30, 1);
  EXPECT_TRUE(trace_mask(zeros, 40, 30, "{}").empty());
  // At the mask's own size, without upscaling.
  const auto all = trace_mask(ones, 40, 30, R"({"min_px_per_mm": 0})");
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].rings.size(), 1u);
  double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
  for (const auto& p : all[0].rings[0]) {
    minx = std::min(minx, p[0]);
    maxx = std::max(maxx, p[0]);
    miny = std::min(miny, p[1]);
    maxy = std::max(maxy, p[1]);
  }
  // The box reaches 0 and 40 by 30 exactly: rings follow the outer pixel edges and not the pixel
  // centres, which would end half a pixel inside.
  EXPECT_EQ((std::array<double, 4>{minx, miny, maxx, maxy}), (std::array<double, 4>{0, 0, 40, 30}));
  // Upscaled, the ring comes back in mask pixels.
  const auto up = trace_mask(ones, 40, 30, R"({"target_size_mm": 40})");
  ASSERT_EQ(up.size(), 1u);
  for (const auto& p : up[0].rings[0]) {
    EXPECT_GE(p[0], 0);
    EXPECT_LE(p[0], 40);
    EXPECT_LE(p[1], 30);
  }
  EXPECT_EQ(error_of([&] { trace_mask(zeros, 0, 30, "{}"); }), "auto-trace input error: zero-sized mask");
  // A mask has one byte a pixel, so 2 x 2 expects 4 and the 7 given are refused; too long is an
  // error just as too short is.
  EXPECT_EQ(error_of([&] { trace_mask(std::span(zeros.data(), 7), 2, 2, "{}"); }),
            "auto-trace input error: mask is 7 bytes, expected 4");
  // The colour count plays no part in a mask, yet the parameters pass the same checks as for a
  // picture.
  EXPECT_EQ(error_of([&] { trace_mask(zeros, 40, 30, R"({"n_colors": 0})"); }),
            "auto-trace parameter error: n_colors must be at least 1");
}

TEST(TraceMask, RingHoleStaysEmptyUnderNonzero) {
  const std::uint32_t w = 60, h = 60;
  std::vector<std::uint8_t> mask(w * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const double r = std::hypot(x + 0.5 - 30, y + 0.5 - 30);
      // The band between radius 12 and 25 around the middle, tested at pixel centres.
      mask[y * w + x] = r < 25 && r > 12;
    }
  }
  const auto regions = trace_mask(mask, w, h, R"({"min_px_per_mm": 0, "target_size_mm": 60})");
  ASSERT_EQ(regions.size(), 1u);
  ASSERT_EQ(regions[0].rings.size(), 2u);
  const auto cover = rasterise(regions[0].rings, w, h);
  // The middle is empty only if the two rings run in opposite directions, so that their windings
  // cancel. The second pixel lies about 19.5 from the middle, within the band.
  EXPECT_EQ(cover[30 * w + 30], 0);
  EXPECT_EQ(cover[30 * w + 10], 1);
}

TEST(TraceBorders, NeighboursShareOneLineAndCheckerboardHasJunctions) {
  // Two colours in a 2 x 2 checkerboard of 10 px squares.
  Canvas pic(20, 20);
  // Black where exactly one coordinate is below 10, so equal squares meet only at the corner (10,
  // 10). That makes four regions out of two colours.
  pic.paint([](double x, double y) { return (x < 10) != (y < 10); }, {0, 0, 0});
  const auto svg = parse_svg(trace_image_to_svg(
      pic.rgba, 20, 20,
      R"({"drop_paper": false, "min_px_per_mm": 0, "target_size_mm": 20, "bilateral_sigma_space": 0})"));
  ASSERT_EQ(svg.regions.size(), 4u);
  // Every region passes through the centre junction and the cover has no gap or overlap.
  std::vector<int> count(400, 0);
  for (const auto& r : svg.regions) {
    bool centre = false;
    // Compared exactly: simplifying and smoothing must leave the junction where it is, or the four
    // regions would no longer meet in one point.
    for (const auto& p : r.rings[0]) centre = centre || (p[0] == 10 && p[1] == 10);
    EXPECT_TRUE(centre);
    const auto c = rasterise(r.rings, 20, 20);
    for (std::size_t i = 0; i < c.size(); ++i) count[i] += c[i];
  }
  // A 0 would be a gap between neighbours and a 2 an overlap.
  for (int c : count) EXPECT_EQ(c, 1);
}

// Area-weighted checks against the drawn logo.
struct TracedLogo {
  Logo logo;
  testing::ParsedSvg svg;
  // Working pixels per drawn pixel. Traced coordinates are divided by it to compare them with the
  // logo's dimensions.
  double f = 1;
  explicit TracedLogo(const std::string& json) {
    svg = parse_svg(trace_image_to_svg(logo.canvas.rgba, 600, 400, json));
    // At a width of 1000 this is 1000 / 600, about 1.67.
    f = double(svg.w) / 600;
  }
  // Finds regions by nearness in Lab, since a traced fill need not equal the painted colour. The
  // pointers refer into svg.regions, so they are valid only while this object lives and its
  // regions stay unchanged.
  std::vector<const testing::SvgRegion*> of_colour(Rgb8 c) const {
    std::vector<const testing::SvgRegion*> out;
    const auto want = detail::to_lab(c);
    for (const auto& r : svg.regions) {
      const auto got = detail::to_lab({std::uint8_t(r.fill[0]), std::uint8_t(r.fill[1]), std::uint8_t(r.fill[2])});
      // lab_d2 is a squared distance, hence the root; the limit comes to 0.12.
      if (std::sqrt(detail::lab_d2(want, got)) < 0.04 * 3) out.push_back(&r);
    }
    return out;
  }
};

TEST(TraceLogo, RegionsPartitionThePictureAndFollowTheShapes) {
  TracedLogo t(R"({"n_colors": 4})");
  // 600 px across 100 mm are 6 px/mm against 10 wanted, so the picture grows to 1000 wide; 400 *
  // 10 / 6 = 666.7 rounds to 667.
  EXPECT_EQ(t.svg.w, 1000u);
  EXPECT_EQ(t.svg.h, 667u);
  // Paper and specks give no region: one per shape.
  ASSERT_EQ(t.svg.regions.size(), 3u);
  std::vector<int> count(std::size_t(t.svg.w) * t.svg.h, 0);
  for (const auto& r : t.svg.regions) {
    const auto c = rasterise(r.rings, t.svg.w, t.svg.h);
    for (std::size_t i = 0; i < c.size(); ++i) count[i] += c[i];
  }
  // A pixel may be covered by no region, because the paper is dropped, but not by two.
  EXPECT_LE(*std::max_element(count.begin(), count.end()), 1);

  const auto red = t.of_colour({220, 30, 30});
  const auto blue = t.of_colour({30, 60, 200});
  const auto black = t.of_colour({0, 0, 0});
  ASSERT_EQ(red.size(), 1u);
  ASSERT_EQ(blue.size(), 1u);
  ASSERT_EQ(black.size(), 1u);
  // The rectangle has its round hole, and the ring has an inner and an outer edge.
  EXPECT_EQ(blue[0]->rings.size(), 2u);
  EXPECT_EQ(black[0]->rings.size(), 2u);
  // Outline within 3 eps + 1.5 px of the drawn circle (eps = 1.5 working px at the defaults).
  const double tol = 3 * 1.5 + 1.5;
  for (const auto& p : red[0]->rings[0]) {
    // The distance is taken in drawn pixels and scaled back, so the tolerance of 6 working pixels
    // is about 3.6 drawn ones.
    const double r = std::hypot(p[0] / t.f - t.logo.disc_cx, p[1] / t.f - t.logo.disc_cy) * t.f;
    EXPECT_NEAR(r, t.logo.disc_r * t.f, tol);
  }
}

TEST(TraceLogo, KeptPaperCoversThePicture) {
  TracedLogo t(R"({"n_colors": 4, "drop_paper": false})");
  std::vector<int> count(std::size_t(t.svg.w) * t.svg.h, 0);
  for (const auto& r : t.svg.regions) {
    const auto c = rasterise(r.rings, t.svg.w, t.svg.h);
    for (std::size_t i = 0; i < c.size(); ++i) count[i] += c[i];
  }
  std::size_t covered = 0;
  for (int c : count) {
    EXPECT_LE(c, 1);
    // Adds 1 for a pixel covered exactly once.
    covered += c == 1;
  }
  // Of 667000 pixels at most 667 may stay bare; overlaps are ruled out by the loop above.
  EXPECT_GE(double(covered) / count.size(), 0.999);
}

TEST(TraceLogo, DiscIntersectionOverUnion) {
  TracedLogo t(R"({"n_colors": 4, "rdp_eps_mm": 0.05})");
  const auto red = t.of_colour({220, 30, 30});
  ASSERT_EQ(red.size(), 1u);
  const auto c = rasterise(red[0]->rings, t.svg.w, t.svg.h);
  std::size_t both = 0, either = 0;
  for (std::uint32_t y = 0; y < t.svg.h; ++y) {
    for (std::uint32_t x = 0; x < t.svg.w; ++x) {
      // Each working pixel's centre is mapped back to the drawing and asked of the true disc.
      const bool truth = t.logo.in_disc((x + 0.5) / t.f, (y + 0.5) / t.f);
      const bool got = c[std::size_t(y) * t.svg.w + x];
      both += truth && got;
      either += truth || got;
    }
  }
  // Shared pixels over pixels in either shape: this falls both when the trace is too small and
  // when it is too large, which a plain coverage check would miss.
  EXPECT_GE(double(both) / either, 0.97);
}

TEST(TraceBounds, ExtremeParametersAnswerPromptly) {
  Canvas pic(8, 6);
  pic.paint([](double x, double y) { return x > 2 && y > 2; }, {0, 0, 0});
  // Upscaling stops at the working-picture cap; smoothing radius is capped.
  const auto huge = parse_svg(trace_image_to_svg(pic.rgba, 8, 6, R"({"min_px_per_mm": 1e12, "drop_paper": false})"));
  // The cap is 4096 * 4096 pixels. The next check makes sure that the picture was still enlarged
  // rather than left at 8 wide.
  EXPECT_LE(double(huge.w) * huge.h, 16777216.0);
  EXPECT_GT(huge.w, 8u);
  // Sigmas this large would ask for windows of billions of pixels, so coming back with a finished
  // document is the point, whatever the picture looks like.
  const auto wide = trace_image_to_svg(
      pic.rgba, 8, 6, R"({"bilateral_sigma_space": 1e9, "border_smooth_mm": 1e9, "min_px_per_mm": 0})");
  EXPECT_THAT(wide, ::testing::HasSubstr("</svg>"));
}

TEST(TraceDistance, ExactAnisotropicDistances) {
  const std::uint32_t w = 7, h = 5;
  std::vector<std::uint8_t> seed(w * h, 0);
  // Seeds at (1, 2) and (6, 0), in a grid with steps of 0.5 across and 2.0 down.
  seed[2 * w + 1] = 1;
  seed[0 * w + 6] = 1;
  const auto d = distance_transform(seed, w, h, 0.5, 2.0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // At (1, 0) the first seed is two rows away, a distance of 4, while the second is five
      // columns away, 2.5; the nearer one in real units wins although it is more pixels off.
      const double a = std::hypot((double(x) - 1) * 0.5, (double(y) - 2) * 2.0);
      const double b = std::hypot((double(x) - 6) * 0.5, double(y) * 2.0);
      EXPECT_DOUBLE_EQ(d[y * w + x], std::min(a, b)) << x << "," << y;
    }
  }
  const std::vector<std::uint8_t> none(6, 0);
  // Without a seed every distance is 1e12 and not infinity.
  EXPECT_EQ(distance_transform(none, 3, 2, 1, 1), std::vector<double>(6, 1e12));
}

}  // namespace
}  // namespace fennorbeck::digitize

namespace fennorbeck::digitize {
namespace {

// The WebAssembly module's tests compare their answer with the same file.
TEST(TraceSvg, SmallPictureTextIsStable) {
  // The text is compared byte for byte, so a change in number formatting or path order fails here
  // even if the picture looks the same.
  const std::string svg = trace_image_to_svg(testing::small_picture(4), 24, 16, R"({"target_size_mm": 24})");
  EXPECT_EQ(svg, testing::fixture_text(FENNORBECK_TEST_DATA "/small_trace.svg", svg));
}

}  // namespace
}  // namespace fennorbeck::digitize

#include "fennorbeck/digitize/trace_svg.hpp"

namespace fennorbeck::digitize {
namespace {

TEST(TraceSvgReader, ReadsPolygonPathsAndRefusesOthers) {
  // The second part needs its own delimiter because the transform ends in a bracket and a quote,
  // which would close a plain raw string.
  const auto svg = read_polygon_svg(
      R"(<?xml version="1.0"?><svg width="10.4mm" height=" 7.5 px"><path fill="#FF8000" )"
      R"x(transform="translate(1.5, -2)" d="M0 0L5,0 L5 5Z M1e1 1 2 2"/><path d="M 1 1 L 2 2" fill="#00ff00"/></svg>)x");
  // Units are ignored and sizes rounded: 10.4 gives 10 and 7.5 gives 8.
  EXPECT_EQ(svg.width, 10u);
  EXPECT_EQ(svg.height, 8u);
  ASSERT_EQ(svg.paths.size(), 2u);
  EXPECT_EQ(svg.paths[0].fill, (Rgb8{255, 128, 0}));
  ASSERT_EQ(svg.paths[0].contours.size(), 2u);
  // Z closes the first contour; the second ends without one and stays open.
  EXPECT_TRUE(svg.paths[0].contours[0].closed);
  EXPECT_FALSE(svg.paths[0].contours[1].closed);
  // The translation is added to the points: (5, 0) becomes (6.5, -2).
  EXPECT_EQ(svg.paths[0].contours[0].points[1], (TracePoint{6.5, -2}));
  // Numbers after the first pair of an M are further line points, and exponents are read: 1e1 1 2
  // 2 gives (10, 1) and (2, 2) before the shift.
  EXPECT_EQ(svg.paths[0].contours[1].points, (std::vector<TracePoint>{{11.5, -1}, {3.5, 0}}));
  // The viewBox takes precedence over the width attribute, and 12.5 rounds up.
  EXPECT_EQ(read_polygon_svg(R"(<svg viewBox="0 0 12.5 7" width="3">)").width, 13u);

  const struct {
    const char* text;
    const char* message;
  } errors[] = {
      {"<html></html>", "no <svg> tag"},
      {"<svg height='3'>", "no width on <svg>"},
      {"<svg width='3mm' height='x'>", "no height on <svg>"},
      {"<svg width='3' height='3'><path d='M0 0", "unterminated <path>"},
      {"<svg width='3' height='3'><path d='M0 0 C 1 1 2 2 3 3'/>", "unexpected command 'C' in polygon-mode path"},
  };
  for (const auto& e : errors) {
    try {
      read_polygon_svg(e.text);
      // Reached only when the text was accepted, which would otherwise pass unnoticed.
      ADD_FAILURE() << e.text;
    } catch (const TraceError& err) {
      EXPECT_STREQ(err.what(), e.message);
    }
  }
}

}  // namespace
}  // namespace fennorbeck::digitize

namespace fennorbeck::digitize {
namespace {

// The smoothing as stated: every pixel visits its whole window, neighbours clamped to the
// picture, transparent ones skipped.
std::vector<Rgb8> bilateral_by_definition(const std::vector<std::uint8_t>& rgba, std::uint32_t w,
                                          std::uint32_t h, double ss, double sc) {
  // The window reaches three sigmas each way: 2.5 gives 8, so 17 x 17 pixels.
  const int r = int(std::ceil(3 * ss));
  std::vector<Rgb8> out(std::size_t(w) * h);
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      const std::uint8_t* c = &rgba[std::size_t(y * w + x) * 4];
      double sw = 0, s[3] = {0, 0, 0};
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          // Clamping repeats the border pixels, so a window larger than the picture counts the
          // same pixel several times.
          const std::int64_t xx = std::clamp<std::int64_t>(x + dx, 0, w - 1);
          const std::int64_t yy = std::clamp<std::int64_t>(y + dy, 0, h - 1);
          const std::uint8_t* p = &rgba[std::size_t(yy * w + xx) * 4];
          double d2 = 0;
          for (int k = 0; k < 3; ++k) d2 += std::pow((p[k] - c[k]) / 255.0, 2);
          // Nearness in place times nearness in colour, the latter on channels scaled to 0..1. The
          // centre pixel weighs 1, so the sum divided by below cannot be 0.
          const double wt = std::exp(-(dx * dx + dy * dy) / (2 * ss * ss)) * std::exp(-d2 / (2 * sc * sc));
          sw += wt;
          for (int k = 0; k < 3; ++k) s[k] += wt * p[k];
        }
      // Rounds to the nearest value, halves upwards.
      auto ch = [&](double v) { return std::uint8_t(std::clamp(std::floor(v / sw + 0.5), 0.0, 255.0)); };
      out[std::size_t(y * w + x)] = {ch(s[0]), ch(s[1]), ch(s[2])};
    }
  return out;
}

// Each pair of pixels is weighed once for both, in float vectors; the result is the stated
// smoothing, on pictures wider and narrower than the window, with edges, noise and flat fields.
TEST(TraceColour, SmoothingMatchesItsDefinition) {
  // A sigma of 2.5 needs a window 17 pixels wide, so the 5-pixel picture and the single pixel are
  // smaller than it.
  struct Case {
    const char* name;
    std::uint32_t w, h;
    double ss, sc;
    bool random = false;  // every channel of every pixel drawn at random
  } cases[] = {
      {"larger than the window", 61, 43, 2.5, 0.06},
      {"narrower than the window", 5, 40, 2.5, 0.06},
      {"one pixel", 1, 1, 2.5, 0.06},
      {"wide colour sigma", 30, 30, 1.2, 0.5},
      // Colour weights across their whole range, and ones too small for a float.
      {"random colours", 67, 45, 2.5, 0.06, true},
      {"tiny colour sigma", 45, 31, 2.5, 0.002, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> rgba(std::size_t(c.w) * c.h * 4, 255);
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < c.h; ++y)
      for (std::uint32_t x = 0; x < c.w; ++x) {
        std::uint8_t* p = &rgba[(std::size_t(y) * c.w + x) * 4];
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 27) - 16;  // -16..15
        // The channels change at different borders, at a third of the width and half the height,
        // so flat fields, edges and corners all occur.
        const bool left = x * 3 < c.w, top = y * 2 < c.h;
        p[0] = std::uint8_t(std::clamp((left ? 40 : 200) + noise, 0, 255));
        p[1] = std::uint8_t(std::clamp((top ? 220 : 30) + noise, 0, 255));
        p[2] = std::uint8_t(left == top ? 128 : 90);
        if (c.random) {
          for (int k = 0; k < 3; ++k) {
            seed = seed * 1664525u + 1013904223u;
            p[k] = std::uint8_t(seed >> 24);
          }
        }
      }
    TraceParams params;
    params.bilateral_sigma_space = c.ss;
    params.bilateral_sigma_color = c.sc;
    const auto prep = detail::prepare_colours(rgba, c.w, c.h, params);
    const auto want = bilateral_by_definition(rgba, c.w, c.h, c.ss, c.sc);
    // Must hold before the loop, which indexes both pictures by the same i.
    ASSERT_EQ(prep.rgb.size(), want.size());
    std::size_t off = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      // Sums taken in another order may round a half the other way; nothing more.
      EXPECT_LE(std::abs(prep.rgb[i].r - want[i].r), 1);
      EXPECT_LE(std::abs(prep.rgb[i].g - want[i].g), 1);
      EXPECT_LE(std::abs(prep.rgb[i].b - want[i].b), 1);
      off += !(prep.rgb[i] == want[i]);
    }
    // Integer division makes this strict for small pictures: 61 x 43 may differ in 2 pixels, while
    // those under 1000 pixels must match exactly.
    EXPECT_LE(off, want.size() / 1000);
  }
}

}  // namespace
}  // namespace fennorbeck::digitize
