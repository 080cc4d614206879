/*
 * Tests how flat coordinate arrays become a polygon region: a table of rejected inputs with their
 * exact messages, then one accepted input checked by value. Hole coordinates arrive back to back
 * in one array, with a separate list giving the number of points in each hole. Bad input is
 * reported by throwing ExportFailure.
 */
#include "fennorbeck/web/polygon.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fennorbeck/web/export_support.hpp"

namespace {

using fennorbeck::web::ExportFailure;
using fennorbeck::web::polygon_from_flat_arrays;

TEST(PolygonFromFlatArrays, ChecksArgumentsInOrder) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::vector<double> exterior, holes;
    std::vector<std::uint32_t> lengths;
    std::string message;
  };
  const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
  // The first two rows also have an odd holes array, yet the exterior is what gets reported, which
  // pins the order of the checks. Lengths count points and sums count numbers, so a length of 3 is
  // reported as 6.
  const Case cases[] = {
      {{0, 0, 1, 0, 1}, {1}, {}, "exterior must have even length (x, y pairs)"},
      {{0, 0, 1, 0}, {1}, {}, "polygon needs at least 3 points"},
      {{}, {}, {}, "polygon needs at least 3 points"},
      {square, {0, 0, 1}, {}, "holes_flat must have even length (x, y pairs)"},
      {square,
       {0, 0, 1, 1, 2, 2, 3, 3},
       {3},
       "hole_lengths sum (6) does not match holes_flat length (8)"},
      {square, {}, {1}, "hole_lengths sum (2) does not match holes_flat length (0)"},
      // Each term saturates at the 32-bit maximum; the sum does not wrap around.
      {square,
       {},
       {kMax, kMax},
       "hole_lengths sum (8589934590) does not match holes_flat length (0)"},
      {square,
       {},
       {0x80000000u},
       "hole_lengths sum (4294967295) does not match holes_flat length (0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      polygon_from_flat_arrays(c.exterior, c.holes, c.lengths);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "accepted";
    } catch (const ExportFailure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

TEST(PolygonFromFlatArrays, ScalesToTenthsAndDropsShortHoles) {
  const std::vector<double> exterior = {0, 0, 10, 0, 10, 10, 0.25, 10};
  const std::vector<double> holes = {1, 1, 2, 2,               // 2 points: dropped
                                     3, 3, 4, 3, 4, 4,         // kept
                                     5, 5, 6, 5, 6, 6, 5, 6};  // kept
  // The lengths 2, 3 and 4 take 4, 6 and 8 numbers. The dropped hole must still use up its 4, or
  // the next one would not start at (3, 3).
  const auto region =
      polygon_from_flat_arrays(exterior, holes, std::vector<std::uint32_t>{2, 3, 4});
  ASSERT_EQ(region.exterior.size(), 4u);
  // Scaling by ten keeps fractions: 0.25 becomes 2.5, not a rounded integer.
  EXPECT_EQ(region.exterior[3], (fennorbeck::core::Point{2.5, 100}));
  ASSERT_EQ(region.holes.size(), 2u);
  EXPECT_EQ(region.holes[0], (fennorbeck::core::Ring{{30, 30}, {40, 30}, {40, 40}}));
  EXPECT_EQ(region.holes[1].size(), 4u);
  EXPECT_EQ(region.holes[1][0], (fennorbeck::core::Point{50, 50}));
}

}  // namespace
