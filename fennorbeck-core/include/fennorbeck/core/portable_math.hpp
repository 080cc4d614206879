// Elementary functions built only on + - * / and sqrt, which IEEE arithmetic rounds the same
// everywhere: the system libraries' sin, atan2, exp and hypot may differ in the last bit between
// glibc and the WebAssembly build's musl, and where such a value decides a discrete choice (which
// of two mirror-equal cuts comes first, where a symmetric image lands) the native and WebAssembly
// results part. Accurate to a few units in the last place over the ranges the engine uses;
// evaluation order is fixed, so the code must not be compiled with floating contraction into
// fused multiply-adds across targets that differ in having them (x86-64 and wasm have none by
// default).
#pragma once

#include <algorithm>
#include <cmath>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core::portable {

inline constexpr double kPi = 3.141592653589793116;
// pi/2 as a sum of two doubles, for reductions that subtract it.
inline constexpr double kHalfPiHi = 1.57079632679489655800e+00;
inline constexpr double kHalfPiLo = 6.12323399573676603587e-17;

// sqrt(x^2 + y^2), scaled by a power of two (exact) where the squares would overflow or vanish.
inline double hypot(double x, double y) {
  x = std::fabs(x), y = std::fabs(y);
  if (std::isinf(x) || std::isinf(y)) return INFINITY;
  if (std::isnan(x) || std::isnan(y)) return NAN;
  const double big = x > y ? x : y;
  if (big == 0) return 0;
  if (big > 0x1p500 || big < 0x1p-500) {
    const int e = std::ilogb(big);
    x = std::ldexp(x, -e), y = std::ldexp(y, -e);
    return std::ldexp(std::sqrt(x * x + y * y), e);
  }
  return std::sqrt(x * x + y * y);
}
inline double length(Point a) { return hypot(a.x, a.y); }
inline double distance(Point a, Point b) { return hypot(a.x - b.x, a.y - b.y); }
inline double point_segment_distance(Point p, Point a, Point b) {
  const Point d = b - a;
  const double len2 = dot(d, d);
  if (len2 < 1e-12) return portable::distance(p, a);
  const double t = std::clamp(dot(p - a, d) / len2, 0.0, 1.0);
  return portable::distance(p, a + d * t);
}

namespace detail {

// sin and cos of r, |r| <= pi/4: Taylor series to the 17th / 18th power, below 1e-17 there.
inline double sin_kernel(double r) {
  const double z = r * r;
  const double p =
      -1.0 / 6 +
      z * (1.0 / 120 +
           z * (-1.0 / 5040 +
                z * (1.0 / 362880 +
                     z * (-1.0 / 39916800 +
                          z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 + z * (1.0 / 355687428096000)))))));
  return r + r * z * p;
}
inline double cos_kernel(double r) {
  const double z = r * r;
  const double p =
      1.0 / 24 +
      z * (-1.0 / 720 +
           z * (1.0 / 40320 +
                z * (-1.0 / 3628800 +
                     z * (1.0 / 479001600 +
                          z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000 + z * (-1.0 / 6402373705728000)))))));
  return 1 - z * 0.5 + z * z * p;
}

// x = k pi/2 + r with |r| about pi/4 at most; pi/2 in three parts (Cody and Waite), exact
// products for |k| below 2^20, ample for angles of a few turns. Beyond 2^30 the angle is first
// taken modulo the double nearest 2 pi (fmod is exact): no meaningful angle is that large, and k
// must stay within a long.
inline double reduce(double x, long& k) {
  if (std::fabs(x) > 0x1p30) x = std::fmod(x, 2 * kPi);
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double p1 = 1.57079632673412561417e+00;  // 33 bits of pi/2
  constexpr double p2 = 6.07710050630396597660e-11;  // next 33 bits
  constexpr double p3 = 2.02226624879595063154e-21;  // the rest
  const double kd = std::nearbyint(x * kTwoOverPi);
  k = long(kd);
  return ((x - kd * p1) - kd * p2) - kd * p3;
}

// atan of 0 <= x <= 1: two halvings, atan x = 2 atan(x / (1 + sqrt(1 + x^2))), leave |x| below
// 0.2, where the series to the 25th power is below 1e-18.
inline double atan_unit(double x) {
  for (int i = 0; i < 2; ++i) x = x / (1 + std::sqrt(1 + x * x));
  const double z = x * x;
  double s = 1.0 / 25;
  for (int n = 23; n >= 3; n -= 2) s = (n % 4 == 1 ? 1.0 : -1.0) / n + z * s;
  return 4 * (x + x * z * s);
}

// sin(x + shift pi/2): the quadrant of the reduced angle picks the kernel and the sign.
inline double sin_quarter_shifted(double x, long shift) {
  if (!std::isfinite(x)) return NAN;
  long k = 0;
  const double r = reduce(x, k);
  switch ((k + shift) & 3) {
    case 0: return sin_kernel(r);
    case 1: return cos_kernel(r);
    case 2: return -sin_kernel(r);
    default: return -cos_kernel(r);
  }
}

}  // namespace detail

inline double sin(double x) { return detail::sin_quarter_shifted(x, 0); }
inline double cos(double x) { return detail::sin_quarter_shifted(x, 1); }

// The angle of (x, y) in (-pi, pi], with the signs of zeros read as std::atan2 reads them.
inline double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return NAN;
  const double ax = std::fabs(x), ay = std::fabs(y);
  double a;
  if (ax == 0 && ay == 0) a = 0;
  else if (std::isinf(ax) && std::isinf(ay)) a = kPi / 4;
  else if (ay <= ax) a = detail::atan_unit(ay / ax);
  else a = (kHalfPiHi - detail::atan_unit(ax / ay)) + kHalfPiLo;
  if (std::signbit(x)) a = (kHalfPiHi - a) + kHalfPiHi + 2 * kHalfPiLo;
  return std::signbit(y) ? -a : a;
}

inline double acos(double x) {
  if (std::isnan(x) || x < -1 || x > 1) return NAN;
  return atan2(std::sqrt((1 - x) * (1 + x)), x);
}

// e^x: x = k ln 2 + r, |r| <= ln2 / 2, series to the 13th power, scaled by 2^k (exact).
inline double exp(double x) {
  if (std::isnan(x)) return NAN;
  if (x > 709.78) return INFINITY;
  if (x < -745.2) return 0;
  constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
  constexpr double kInvLn2 = 1.44269504088896338700e+00;
  const double kd = std::nearbyint(x * kInvLn2);
  const double r = (x - kd * kLn2Hi) - kd * kLn2Lo;
  double s = 1;
  for (int n = 13; n >= 1; --n) s = 1 + s * r / n;
  return std::ldexp(s, int(kd));
}

}  // namespace fennorbeck::core::portable
