#include "fennorbeck/stitch/random.hpp"

#include <gtest/gtest.h>

namespace fennorbeck::stitch {
namespace {

TEST(XorShift64, KnownSequenceAndZeroSeed) {
  // Worked by hand for seed 1: 1 ^ 1<<13 = 8193; ^ >>7 gives 8257; ^ <<17 gives 1082269761.
  XorShift64 one(1);
  EXPECT_EQ(one.next_u64(), 1082269761u);
  XorShift64 a(1), b(1);
  for (int i = 0; i < 100; ++i) {
    double u = a.next_f64();
    EXPECT_EQ(u, static_cast<double>(b.next_u64() >> 11) / 9007199254740992.0);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  // A zero seed would stay zero for ever; it is replaced by the fixed seed.
  XorShift64 zero(0), fixed(kDefaultSeed);
  EXPECT_EQ(zero.state(), 0x853c49e6748fea9bULL);
  EXPECT_EQ(zero.next_u64(), fixed.next_u64());
}

}  // namespace
}  // namespace fennorbeck::stitch
