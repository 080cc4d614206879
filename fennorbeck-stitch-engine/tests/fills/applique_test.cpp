/*
 * Runs the appliqué fill through generate_fill_stitch and its fabric outline through
 * applique_cut_shape, and checks layers, machine codes and refusals. Stitches come back as one
 * flat vector of triples (x, y, code), in which 1 is a sewn stitch, 2 a trim and 3 a stop. The
 * tests wrap a layer setup in a fill config, generate, then pull out the positions of stops and
 * trims to see where one layer ends and the next begins. Shapes go in as tenths of a millimetre,
 * while stitches and cut shapes come out in millimetres.
 */
#include <gtest/gtest.h>

#include "fill_test_support.hpp"

using namespace fills_test;
using fennorbeck::stitch::applique_cut_shape;
using fennorbeck::stitch::generate_fill_stitch;
using fennorbeck::stitch::WireApplique;
using fennorbeck::stitch::WireFillStitchConfig;

namespace {

WireFillStitchConfig applique(WireApplique a = {}) {
  WireFillStitchConfig c;
  c.kind = "applique";
  c.applique = a;
  return c;
}

// Holds triple indices, not offsets into the flat vector, so a reader multiplies by 3 to get back
// to x.
struct Codes {
  std::vector<std::size_t> stops, trims;
};
Codes codes(const std::vector<double>& v) {
  Codes c;
  // Codes sit at offsets 2, 5, 8 and so on; integer division turns offset 5 into triple 1.
  for (std::size_t i = 2; i < v.size(); i += 3) {
    if (v[i] == 3) c.stops.push_back(i / 3);
    if (v[i] == 2) c.trims.push_back(i / 3);
  }
  return c;
}

TEST(Applique, StagesAreSeparatedByTrimAndStop) {
  auto v = generate_fill_stitch(square20(), applique());
  auto c = codes(v);
  // Has to be an ASSERT, because stops[0] is read below to bound the guide.
  ASSERT_EQ(c.stops.size(), 2u);  // after the guide and after the tack-down
  for (std::size_t s : c.stops) {
    // Each stop follows a trim at the same point.
    EXPECT_EQ(v[(s - 1) * 3 + 2], 2.0);
    EXPECT_EQ(v[(s - 1) * 3], v[s * 3]);
    EXPECT_EQ(v[(s - 1) * 3 + 1], v[s * 3 + 1]);
  }
  EXPECT_EQ(v.back(), 1.0);                          // ends with the cover's last stitch
  // 1.5 mm x sqrt 2 is 21.21 tenths, so a limit of 21.3 leaves under 0.01 mm of slack at the
  // corners.
  EXPECT_EQ(check_inside(square20(), v, 21.3), "");  // mitred cover corners: 1.5 mm x sqrt 2
  // The guide runs on the outline itself (y back in the document frame).
  for (std::size_t i = 0; i < c.stops[0] * 3; i += 3) {
    // The smallest distance to the four side lines is zero when the point lies on a side,
    // whichever side that is.
    double x = v[i], y = v[i + 1];
    EXPECT_LT(std::min({std::abs(x), std::abs(y), std::abs(20 - x), std::abs(20 - y)}), 1e-9);
  }

  // Pre-cut fabric, or a missing cover, each leaves a single stop instead of two.
  WireApplique pre;
  pre.preCut = true;
  EXPECT_EQ(codes(generate_fill_stitch(square20(), applique(pre))).stops.size(), 1u);
  WireApplique noCover;
  noCover.cover = "none";
  EXPECT_EQ(codes(generate_fill_stitch(square20(), applique(noCover))).stops.size(), 1u);
}

TEST(Applique, GuideAloneEndsAtTheExitWithoutStop) {
  WireApplique a;
  a.tack = "none";
  a.cover = "none";
  auto cfg = applique(a);
  // Entry and exit points are given in millimetres, unlike the shape: (20, 20) is the corner that
  // the shape stores as (200, 200).
  cfg.exitPoint = Point{20, 20};
  auto v = generate_fill_stitch(square20(), cfg);
  EXPECT_TRUE(codes(v).stops.empty());
  EXPECT_TRUE(codes(v).trims.empty());
  // The guide is a closed loop, so with no entry point set it also starts at the exit corner.
  EXPECT_NEAR(v[0], 20, 1e-9);
  EXPECT_NEAR(v[1], 20, 1e-9);
  EXPECT_NEAR(v[v.size() - 3], 20, 1e-9);
  EXPECT_NEAR(v[v.size() - 2], 20, 1e-9);
}

TEST(Applique, HolesGetTheirOwnRingsJoinedByTrims) {
  FillShape s{rect(0, 0, 300, 300), {rect(100, 100, 200, 200)}};
  WireApplique a;
  a.tack = "run";
  a.cover = "none";
  // Pre-cutting keeps the stop between guide and tack-down, hence the one stop expected here.
  a.preCut = true;
  auto v = generate_fill_stitch(s, applique(a));
  auto c = codes(v);
  EXPECT_EQ(c.stops.size(), 1u);
  // guide: outline, trim, hole; trim, stop; tack: outline, trim, hole.
  EXPECT_EQ(c.trims.size(), 3u);
}

TEST(Applique, RefusesBadLayersAndOffsets) {
  struct Case {
    WireApplique a;
    std::string message;
  };
  auto with = [](auto f) {
    WireApplique a;
    f(a);
    return a;
  };
  // A row changes just the fields its message is about and leaves the rest at their defaults. In
  // the last row, 15 mm inward is more than the 10 mm half width of the square, so no outline is
  // left.
  const std::vector<Case> cases = {
      {with([](auto& a) { a.guideOffsetMm = NAN; }),
       "the guide run needs a positive stitch length and a finite offset"},
      {with([](auto& a) {
         // With a "run" tack the spacing field serves as the stitch length, which is why a zero
         // here gives the run message and not the width and spacing one.
         a.tack = "run";
         a.tackSpacingMm = 0;
       }),
       "the tack run needs a positive stitch length and a finite offset"},
      {with([](auto& a) { a.tackWidthMm = -1; }),
       "the tack-down needs a positive width and spacing and a finite offset"},
      {with([](auto& a) { a.coverSpacingMm = 0; }),
       "the cover needs a positive width and spacing and a finite offset"},
      {with([](auto& a) { a.guideOffsetMm = -15; }), "the offset turns the outline inside out"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { generate_fill_stitch(square20(), applique(c.a)); }),
              "InvalidInput: " + c.message);
  // The hole is 2 mm wide. Growing the fabric by 2 mm moves each hole edge inward past its centre,
  // 1 mm away.
  FillShape holed{rect(0, 0, 300, 300), {rect(140, 140, 160, 160)}};
  WireApplique grow;
  grow.guideOffsetMm = 2;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(holed, applique(grow)); }),
            "InvalidInput: the offset swallows a hole of the outline");
  FillShape two{{{0, 0}, {10, 0}}, {}};
  EXPECT_EQ(error_of([&] { generate_fill_stitch(two, applique()); }),
            "InvalidInput: an appliqué outline needs at least three points per ring");
}

TEST(Applique, BezierRingsReplaceThePolygon) {
  // A 10 mm circle drawn as four cubic segments (document frame, millimetres).
  const double k = 0.5523 * 5;
  fennorbeck::stitch::WireBezierRing ring;
  // Values are flat x, y pairs, and handles are absolute positions: the anchor (5, 0) leaves
  // through (5, k) and is entered through (5, -k).
  ring.anchors = {5, 0, 0, 5, -5, 0, 0, -5};
  ring.handlesOut = {5, k, -k, 5, -5, -k, k, -5};
  ring.handlesIn = {5, -k, k, 5, -5, k, -k, -5};
  WireApplique a;
  a.tack = "run";
  a.cover = "none";
  a.rings = std::vector{ring};
  // The square is still passed in, yet the result must lie on the 5 mm circle, which shows that
  // the rings win. The result starts with the ring count, then the point count of the ring, then
  // x, y pairs.
  auto cut = applique_cut_shape(square20(), applique(a));
  ASSERT_EQ(cut[0], 1);
  ASSERT_EQ(cut[1], 64);  // four segments flattened into 16 points each
  for (std::size_t i = 2; i < cut.size(); i += 2)
    EXPECT_NEAR(std::hypot(cut[i], cut[i + 1]), 5, 0.01);
  auto v = generate_fill_stitch(square20(), applique(a));
  for (std::size_t i = 0; i < v.size(); i += 3) EXPECT_NEAR(std::hypot(v[i], v[i + 1]), 5, 0.05);
}

TEST(AppliqueCutShape, GrowsByHalfTheCoverLessHalfAMillimetre) {
  // Half the cover is 1.5 mm; less 0.5 mm that gives 1 mm of growth, so the 0 to 20 mm square must
  // span -1 to 21.
  auto cut = applique_cut_shape(square20(), applique());
  ASSERT_EQ(cut.size(), 2u + 8u);
  EXPECT_EQ(cut[0], 1);
  EXPECT_EQ(cut[1], 4);
  double lx = INFINITY, hx = -INFINITY, ly = INFINITY, hy = -INFINITY;
  for (std::size_t i = 2; i < cut.size(); i += 2) {
    lx = std::min(lx, cut[i]);
    hx = std::max(hx, cut[i]);
    ly = std::min(ly, cut[i + 1]);
    hy = std::max(hy, cut[i + 1]);
  }
  EXPECT_NEAR(lx, -1, 1e-9);
  EXPECT_NEAR(hx, 21, 1e-9);
  EXPECT_NEAR(ly, -1, 1e-9);
  EXPECT_NEAR(hy, 21, 1e-9);

  WireApplique none;
  none.cover = "none";
  auto plain = applique_cut_shape(square20(), applique(none));
  // Without a cover nothing is added. Stepping by one checks x and y alike against the untouched
  // sides.
  for (std::size_t i = 2; i < plain.size(); ++i) EXPECT_TRUE(plain[i] == 0 || plain[i] == 20);
}

}  // namespace
