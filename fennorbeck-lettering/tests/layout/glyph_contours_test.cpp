/*
 * Feeds the contour builder unscaled drawing commands and checks the placed cubic contours it
 * returns, then checks how closed rings are sorted into outlines with holes. A contour is started,
 * drawn and finally taken; taking also hands back one that was never closed. The hand-made squares
 * all wind the same way, so nesting, not direction, has to tell a hole from an outline.
 */
#include "fennorbeck/lettering/glyph_contours.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fennorbeck::lettering {
namespace {

BezierContour square(double x0, double y0, double x1, double y1) {
  BezierContour c;
  // The start corner is not repeated at the end, because a contour closes implicitly.
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    core::BezierPoint p;
    p.x = x, p.y = y;
    c.push_back(p);
  }
  return c;
}

TEST(GlyphContourBuilder, ScalesPlacesAndRaisesQuadratics) {
  // Scale comes before offset: the control (30, 60) lands at 30 * 0.5 + 10 = 25 and 60 * 0.5 - 4 =
  // 26.
  GlyphContourBuilder b(0.5, 10, -4);
  b.move_to(0, 0);
  b.quad_to(30, 60, 60, 0);
  b.line_to(0, 0);  // back onto the start: merged into it
  b.move_to(100, 100);
  b.cubic_to(110, 100, 120, 110, 120, 120);
  const auto contours = b.take();
  ASSERT_EQ(contours.size(), 2u);
  const BezierContour& c = contours[0];
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].anchor(), core::Point(10, -4));
  EXPECT_EQ(c[1].anchor(), core::Point(40, -4));
  ASSERT_TRUE(c[0].handleOut && c[1].handleIn);
  EXPECT_EQ(*c[0].handleOut, core::Point(20, 16));  // two thirds towards (25, 26)
  EXPECT_EQ(*c[1].handleIn, core::Point(30, 16));
  // The closing side was a straight line, so it leaves no handle on the first point.
  EXPECT_FALSE(c[0].handleIn);
  EXPECT_EQ(c[0].nodeType, "corner");
  ASSERT_EQ(contours[1].size(), 2u);
  EXPECT_EQ(*contours[1][0].handleOut, core::Point(65, 46));
  EXPECT_EQ(*contours[1][1].handleIn, core::Point(70, 51));
}

TEST(GlyphContourBuilder, ClosingCurveHandsItsHandleToTheFirstPoint) {
  GlyphContourBuilder b(1, 0, 0);
  b.move_to(0, 0);
  b.line_to(10, 0);
  b.cubic_to(10, 5, 5, 10, 0, 1e-7);  // ends within 1e-6 of the start
  const auto contours = b.take();
  ASSERT_EQ(contours[0].size(), 2u);
  ASSERT_TRUE(contours[0][0].handleIn);
  EXPECT_EQ(*contours[0][0].handleIn, core::Point(5, 10));
}

TEST(GlyphHoleRings, GroupsByNesting) {
  struct Case {
    const char* name;
    std::vector<BezierContour> contours;
    // Indices into contours, the outline first and then its holes: {1, 0} makes contour 0 a hole
    // of contour 1. An island at depth 2 opens its own group.
    std::vector<std::vector<std::size_t>> groups;
  };
  const BezierContour outer = square(0, 0, 100, 100), hole = square(10, 10, 90, 90),
                      island = square(40, 40, 60, 60), other = square(200, 0, 300, 100),
                      dot = {square(0, 0, 1, 1)[0]};
  const std::vector<Case> cases = {
      {"outer with hole", {hole, outer}, {{1, 0}}},
      {"island inside the hole", {outer, hole, island}, {{0, 1}, {2}}},
      {"two glyph parts", {other, outer, hole}, {{0}, {1, 2}}},
      {"single-point contours dropped", {dot, outer}, {{1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_hole_groups(c.contours), c.groups) << c.name;
}

TEST(GlyphHoleRings, AHoleOutsideEveryEvenRingStandsAloneAfterTheOthers) {
  // The hole lies in a ring (depth 1) that pokes out of the big square, beyond the square.
  const BezierContour hole = square(105, 10, 115, 30), big = square(0, 0, 100, 100),
                      poke = square(40, 0, 120, 40);
  // The small ring comes first in the input but last in the result: its one container, poke, is
  // itself a hole, so no outline can own it.
  const auto paths = glyph_hole_rings({hole, big, poke});
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].points, big);
  EXPECT_THAT(paths[0].holes, ::testing::ElementsAre(poke));
  EXPECT_EQ(paths[1].points, hole);
  EXPECT_TRUE(paths[1].holes.empty());
}

}  // namespace
}  // namespace fennorbeck::lettering
