/*
 * Drives generate_fill_stitch by its kind string and checks refusals, ring and turn geometry, and
 * that stitches stay on the shape. Offset, spiral and radial fills get tests of their own; maze,
 * stipple and motif join in on one large traced outline. Most tests turn the stitches back into
 * tenths of a millimetre with needle_points, the unit of the shapes, before measuring. Generating
 * twice and comparing guards against results that vary between runs.
 */
#include <gtest/gtest.h>

#include <set>

#include "fill_test_support.hpp"

using namespace fills_test;
using fennorbeck::stitch::generate_fill_stitch;
using fennorbeck::stitch::WireFillStitchConfig;

namespace {

// Sets the kind and leaves the other settings at their defaults, so a test spells out just what it
// changes.
WireFillStitchConfig kind(std::string k) {
  WireFillStitchConfig c;
  c.kind = std::move(k);
  return c;
}

TEST(FillDispatch, RefusesUnknownKindsBadShapesAndSpacings) {
  EXPECT_EQ(error_of([] { generate_fill_stitch(square20(), kind("zigzag")); }),
            "InvalidInput: unknown fill stitch zigzag");
  FillShape two{{{0, 0}, {10, 0}}, {}};
  EXPECT_EQ(error_of([&] { generate_fill_stitch(two, kind("spiral")); }),
            "InvalidInput: spiral fill: the shape needs at least three exterior points");
  // Three points get past the point count check, so the NaN is what gets refused.
  FillShape nan{{{0, 0}, {10, 0}, {NAN, 5}}, {}};
  EXPECT_EQ(error_of([&] { generate_fill_stitch(nan, kind("offset")); }),
            "InvalidInput: offset fill: the shape has a non-finite coordinate");
  // The cast is needed because INFINITY is a float and the list must deduce a single type. The
  // text is matched up to "got", as the number after it differs per case.
  for (double bad : {0.0, -1.0, double(INFINITY)}) {
    auto c = kind("offset");
    c.spacingMm = bad;
    EXPECT_NE(error_of([&] {
                generate_fill_stitch(square20(), c);
              }).find("offset fill: spacing must be positive and finite, got"),
              std::string::npos);
  }
  auto c = kind("spiral");
  // Assigning a default run first makes the access through run-> valid and leaves the stitch
  // length as the bad value.
  c.run = fennorbeck::stitch::WireFillRun{};
  c.run->stitchLengthMm = 0;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(square20(), c); }),
            "InvalidInput: fill run: stitch length must be positive and finite, got 0");
}

TEST(OffsetFill, SquareGetsFiveRingsLinkedOutsideIn) {
  auto v = generate_fill_stitch(square20(), kind("offset"));
  // Guards the reads of v[2] and v[5], the codes of the first two triples: a jump to the start,
  // then a stitch.
  ASSERT_GE(v.size(), 6u);
  EXPECT_EQ(v[2], 0.0);
  EXPECT_EQ(v[5], 1.0);
  EXPECT_EQ(check_inside(square20(), v), "");
  // Rings lie 0, 2, 4, 6, 8 mm inside: needle points reach each of those depths and start on
  // the outline.
  auto pts = needle_points(v);
  std::set<int> depths;
  for (Point p : pts) {
    // Depth is the distance to the nearest side in tenths, and rings are 20 apart. A point within
    // 1 tenth of a ring counts for it: 40.6 gives 2.03 and ring 2, while 47 gives 2.35 and is
    // skipped as part of a link between rings.
    double d = std::min({p.x, p.y, 200 - p.x, 200 - p.y});
    if (std::abs(d / 20 - std::round(d / 20)) < 0.05)
      depths.insert(static_cast<int>(std::round(d / 20)));
  }
  // Exact equality also rules out a sixth ring, which would shrink to the centre point at depth 5.
  EXPECT_EQ(depths, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_LT(std::min({pts[0].x, pts[0].y, 200 - pts[0].x, 200 - pts[0].y}), 0.5);
}

TEST(OffsetFill, RefusesTooManyRings) {
  FillShape wide{rect(0, 0, 90000, 100), {}};
  auto c = kind("offset");
  // 1 mm is the 10 tenths named in the message. The depth of 45000 is half of the 90000 side, and
  // 45000 / 10 makes 4500 rings.
  c.spacingMm = 1.0;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(wide, c); }),
            "InvalidInput: offset fill: a shape 45000 deep at a spacing of 10 needs 4500 rings; "
            "the limit is 4096");
}

TEST(FillFamily, StaysInsideAndOffHolesOnTheShapeSet) {
  const std::vector<std::pair<std::string, FillShape>> shapes = {{"square", square20()},
                                                                 {"annulus", annulus()},
                                                                 {"c", c_shape()},
                                                                 {"star", star_with_holes()}};
  for (const char* k : {"offset", "spiral"})
    for (const auto& [name, s] : shapes) {
      // Names the fill and shape in a failure, since the loops run the same checks for eight
      // pairs.
      SCOPED_TRACE(std::string(k) + " " + name);
      auto c = kind(k);
      auto v = generate_fill_stitch(s, c);
      // An empty result has to fail here, because check_inside finds no fault in a fill without
      // points.
      ASSERT_FALSE(v.empty());
      // Offset rings follow the hole boundaries themselves; the spiral only passes round them.
      EXPECT_EQ(check_inside(s, v, 2.5, std::string(k) == "offset" ? 2.1 : 0.1), "");
      EXPECT_EQ(v, generate_fill_stitch(s, c));
    }
}

TEST(FillFamily, TracedOutlineWithHoles) {
  // The outline has 2000 vertices and two holes, far denser than the hand-made shapes above.
  const FillShape s = traced();
  for (const char* k : {"offset", "spiral", "maze", "stipple", "motif"}) {
    SCOPED_TRACE(k);
    auto c = kind(k);
    auto v = generate_fill_stitch(s, c);
    ASSERT_FALSE(v.empty());
    // The fills share one hole allowance of 0.21 mm, the value that the offset fill needs for
    // rings along curved hole edges.
    EXPECT_EQ(check_inside(s, v, 2.5, 2.1), "");
    EXPECT_EQ(v, generate_fill_stitch(s, c));
  }
}

TEST(SpiralFill, CircleTurnsAndCentre) {
  // A 10 mm radius at 2 mm per turn makes the five turns mentioned below.
  FillShape disc{circle({0, 0}, 100, 64), {}};
  auto c = kind("spiral");
  auto v = generate_fill_stitch(disc, c);
  auto pts = needle_points(v);
  // Five turns end at the centre.
  EXPECT_NEAR(pts.back().x, 0, 1e-6);
  EXPECT_NEAR(pts.back().y, 0, 1e-6);
  // Reversing the sequence puts the centre first instead of last.
  c.sequence = "insideOut";
  auto rev = needle_points(generate_fill_stitch(disc, c));
  EXPECT_NEAR(fennorbeck::core::length(rev.front()), 0, 1e-6);
  EXPECT_EQ(error_of([&] {
              auto d = kind("spiral");
              d.centre = Point{NAN, 0};
              generate_fill_stitch(disc, d);
            }),
            "InvalidInput: spiral fill: the centre is not finite");
}

TEST(RadialFill, HoleRadiusChecksAndHolesAreRefused) {
  FillShape disc{circle({0, 0}, 100, 64), {}};
  auto c = kind("radial");
  // 10 mm equals the 100 tenths of the disc's radius, so no room is left for a ray.
  c.holeRadiusMm = 10.0;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(disc, c); }),
            "InvalidInput: radial fill: the centre hole reaches the outline");
  c.holeRadiusMm = -1.0;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(disc, c); }),
            "InvalidInput: radial fill: the hole radius must be finite and not negative, got -1");
  // Starts from a fresh config, as c still carries the negative radius.
  auto ok = generate_fill_stitch(disc, kind("radial"));
  EXPECT_EQ(check_inside(disc, ok, 1.0), "");
  // Rays sew from about 1 mm out to the outline.
  double lo = INFINITY, hi = 0;
  // The disc is centred on the origin, so the length of a point is its radius. The bounds of 10
  // and 100 tenths are met to within 0.05 mm.
  for (Point p : needle_points(ok)) {
    lo = std::min(lo, fennorbeck::core::length(p));
    hi = std::max(hi, fennorbeck::core::length(p));
  }
  EXPECT_NEAR(lo, 10, 0.5);
  EXPECT_NEAR(hi, 100, 0.5);
  // This star has one hole at its centre and another at (0, 180), in the way of rays running
  // outward.
  EXPECT_NE(error_of([] {
              generate_fill_stitch(star_with_holes(), kind("radial"));
            }).find("radial fill: the rays would sew across a hole"),
            std::string::npos);
}

}  // namespace
