// The portable elementary functions the shape reading uses instead of the C library's: close to
// the library's values over the ranges the reading feeds them, and the library's answers at the
// edges (signed zeros, infinities, overflow) where a quadrant or a sign decides a choice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "fennorbeck/core/portable_math.hpp"

namespace fennorbeck::core {
namespace {

namespace pm = portable;

double ulps(double a, double b) {
  if (a == b) return 0;
  return std::abs(a - b) / std::max(std::numeric_limits<double>::denorm_min(),
                                    std::abs(std::nextafter(b, INFINITY) - b));
}

TEST(PortableMath, WithinAFewUnitsOfTheLibraryOverTheReadingsRanges) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> angle(-50, 50), coord(-300, 300), unit(-1, 1), expo(-700, 700);
  double sinErr = 0, cosErr = 0, atanErr = 0, expErr = 0, acosErr = 0, hypotErr = 0;
  for (int i = 0; i < 200000; ++i) {
    const double a = angle(gen), x = coord(gen), y = coord(gen), u = unit(gen), e = expo(gen);
    // Near a zero of sin or cos the relative error is meaningless: measured against the magnitude.
    sinErr = std::max(sinErr, std::abs(pm::sin(a) - std::sin(a)) / 0x1p-53);
    cosErr = std::max(cosErr, std::abs(pm::cos(a) - std::cos(a)) / 0x1p-53);
    atanErr = std::max(atanErr, ulps(pm::atan2(y, x), std::atan2(y, x)));
    expErr = std::max(expErr, ulps(pm::exp(e), std::exp(e)));
    acosErr = std::max(acosErr, std::abs(pm::acos(u) - std::acos(u)) / 0x1p-52);
    hypotErr = std::max(hypotErr, ulps(pm::hypot(x, y), std::hypot(x, y)));
  }
  EXPECT_LE(sinErr, 4);
  EXPECT_LE(cosErr, 4);
  EXPECT_LE(atanErr, 4);
  EXPECT_LE(expErr, 4);
  EXPECT_LE(acosErr, 8);
  EXPECT_LE(hypotErr, 1);
  // Tiny and huge angles of atan2 and the exactly representable cases.
  EXPECT_DOUBLE_EQ(pm::atan2(1e-300, 1), 1e-300);
  EXPECT_DOUBLE_EQ(pm::atan2(1, 1e-300), std::atan2(1, 1e-300));
  EXPECT_EQ(pm::sin(0.0), 0.0);
  EXPECT_EQ(pm::cos(0.0), 1.0);
  EXPECT_EQ(pm::exp(0.0), 1.0);
  EXPECT_EQ(pm::hypot(3, 4), 5.0);
}

TEST(PortableMath, EdgesAnswerAsTheLibraryDoes) {
  const double inf = INFINITY;
  struct Case {
    double y, x;
  };
  // Every quadrant boundary with both signs of zero, and the infinities.
  for (const Case c : {Case{0.0, 1}, {-0.0, 1}, {0.0, -1}, {-0.0, -1}, {0.0, 0.0}, {-0.0, 0.0}, {0.0, -0.0},
                       {-0.0, -0.0}, {1, 0.0}, {-1, 0.0}, {1, -0.0}, {inf, 1}, {-inf, -1}, {1, inf}, {1, -inf},
                       {-1, -inf}, {inf, inf}, {inf, -inf}, {-inf, -inf}, {3, -4}, {-3, -4}}) {
    const double got = pm::atan2(c.y, c.x), want = std::atan2(c.y, c.x);
    EXPECT_LE(ulps(got, want), 1) << c.y << ", " << c.x;
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << c.y << ", " << c.x;
  }
  EXPECT_TRUE(std::isnan(pm::atan2(NAN, 1)));
  EXPECT_TRUE(std::isnan(pm::sin(inf)) && std::isnan(pm::cos(NAN)));
  EXPECT_TRUE(std::isnan(pm::acos(1.5)));
  // A user's angle may be any finite number: huge ones still give a sine, not a wrapped quadrant.
  for (double a : {1e300, -1e300, 0x1p62, 1e10}) {
    EXPECT_LE(std::abs(pm::sin(a)), 1.0) << a;
    EXPECT_NEAR(pm::sin(a) * pm::sin(a) + pm::cos(a) * pm::cos(a), 1.0, 1e-15) << a;
  }
  EXPECT_EQ(pm::exp(800), inf);
  EXPECT_EQ(pm::exp(-800), 0.0);
  EXPECT_EQ(pm::exp(-inf), 0.0);
  EXPECT_LE(ulps(pm::exp(-740), std::exp(-740)), 1);  // subnormal result
  EXPECT_EQ(pm::hypot(-inf, NAN), inf);
  EXPECT_TRUE(std::isnan(pm::hypot(1, NAN)));
  // Squares that would overflow or vanish are scaled first.
  EXPECT_LE(ulps(pm::hypot(3e300, 4e300), 5e300), 1);
  EXPECT_LE(ulps(pm::hypot(3e-300, 4e-300), 5e-300), 1);
  EXPECT_EQ(pm::distance({1, 1}, {4, 5}), 5.0);
}

}  // namespace
}  // namespace fennorbeck::core
