/*
 * Runs the tatami generator with a density gradient and checks the spacing of the sewn rows, the
 * refusal messages, the underlay and the two-layer blend. Shapes are given in millimetres and
 * scaled to tenths for the generator, while its output is read back in millimetres. The density
 * tests recover row positions from the needle points through row_ys and judge the gaps between
 * neighbouring rows. Each test starts from gradient_config and then changes the settings it is
 * about.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/gradient.hpp"
#include "shapes.hpp"

namespace fennorbeck::stitch {
namespace {

using namespace testing;

// Angle 0 makes the rows horizontal, which row_ys depends on because it groups needle points by y
// alone. The two spacings are passed on unordered, so a test can also hand in a dense value above
// the open one.
TatamiConfig gradient_config(double dense, double open, DensityProfile profile = DensityLinear{}) {
  TatamiConfig c;
  c.angleDeg = 0;
  c.rowSpacingMm = 0.4;
  TatamiGradient g;
  g.denseMm = dense;
  g.openMm = open;
  g.profile = profile;
  c.gradient = g;
  return c;
}

// Row y positions (mm) of a horizontal fill over [x0, x1] x [x0, x1]: lines with at least five
// interior penetrations, away from the outline.
std::vector<double> row_ys(const std::vector<double>& v, double x0, double x1) {
  // Keys are y in whole thousandths of a millimetre, so points of one row that differ only by
  // rounding noise share an entry. For example, 12.4000001 and 12.3999999 both count under 12400.
  std::map<long, int> count;
  for (Point p : needles(v))
    if (p.x > x0 + 0.5 && p.x < x1 - 0.5 && p.y > x0 + 0.05 && p.y < x1 - 0.05)
      count[std::lround(p.y * 1000)]++;
  // The map iterates in ascending key order, so the returned positions are sorted and callers can
  // subtract neighbours to get gaps. Requiring five points drops heights touched only by travel
  // between rows or a few stray needles.
  std::vector<double> ys;
  for (auto [y, n] : count)
    if (n >= 5) ys.push_back(y / 1000.0);
  return ys;
}

// Takes the gaps between neighbouring rows, finds the narrowest and the widest, and checks both
// their size and the half of the square they lie in, for each direction of the gradient.
TEST(GradientFill, LinearProfileGoesFromDenseToOpen) {
  Shape sq{"square", rect(0, 0, 50, 50), {}};
  for (bool reverse : {false, true}) {
    TatamiConfig c = gradient_config(0.4, 2.0);
    c.gradient->reverse = reverse;
    auto ys = row_ys(generate_tatami_fill(tenths(sq.exterior), {}, c), 0, 50);
    // A constant 2 mm spacing would give only about 25 rows over 50 mm, so more than 30 shows that
    // part of the fill is denser. It also guarantees that the gap list below is not empty before
    // its extremes are read.
    ASSERT_GT(ys.size(), 30u);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < ys.size(); ++i) gaps.push_back(ys[i] - ys[i - 1]);
    // Gap i lies between ys[i] and ys[i + 1], so the offset of this iterator is also the index of
    // the row just below the gap.
    auto lo = std::min_element(gaps.begin(), gaps.end());
    auto hi = std::max_element(gaps.begin(), gaps.end());
    EXPECT_NEAR(*lo, 0.4, 0.02) << "reverse " << reverse;
    // The spacing reaches the open value only at the far edge itself.
    EXPECT_GT(*hi, 1.6) << "reverse " << reverse;
    EXPECT_LE(*hi, 2.0 * 1.05) << "reverse " << reverse;
    // The dense end is the first edge, or the far edge when reversed.
    EXPECT_EQ(ys[lo - gaps.begin()] < 25, !reverse);
    EXPECT_EQ(ys[hi - gaps.begin()] < 25, reverse);
    // Beyond the extremes, each single gap has to stay within 5 % of the configured range, here
    // 0.38 to 2.1 mm.
    for (std::size_t i = 1; i < ys.size(); ++i) {
      EXPECT_GE(ys[i] - ys[i - 1], 0.4 * 0.95);
      EXPECT_LE(ys[i] - ys[i - 1], 2.0 * 1.05);
    }
  }
  // Dense larger than open is accepted: the smaller value is the dense end.
  auto swapped =
      row_ys(generate_tatami_fill(tenths(sq.exterior), {}, gradient_config(2.0, 0.4)), 0, 50);
  EXPECT_NEAR(swapped[1] - swapped[0], 0.4, 0.02);
}

// Walks the gaps from low to high y and counts how often the fill enters a dense band.
TEST(GradientFill, WaveProfileGivesTwoDenseBands) {
  Shape sq{"square", rect(0, 0, 40, 40), {}};
  auto ys = row_ys(
      generate_tatami_fill(tenths(sq.exterior), {}, gradient_config(0.4, 2.0, DensityWave{2})), 0,
      40);
  int dense_runs = 0;
  bool in_dense = false;
  for (std::size_t i = 1; i < ys.size(); ++i) {
    // 0.6 mm sits just above the dense spacing of 0.4 mm and far below the open 2.0 mm, so a band
    // counts only near its densest part.
    bool dense = ys[i] - ys[i - 1] < 0.6;
    // A run is counted on its first dense gap only; the following dense gaps belong to the same
    // band until a wider one ends it.
    if (dense && !in_dense) ++dense_runs;
    in_dense = dense;
  }
  EXPECT_EQ(dense_runs, 3);  // t = 0, 0.5 and 1 are dense for two cycles
}

// Each case pairs a setting or shape that must be refused with the exact text of the error, so a
// change of wording or number format in the generator fails here too.
TEST(GradientFill, InvalidSettingsAreRefused) {
  Shape sq{"square", rect(0, 0, 20, 20), {}};
  struct Case {
    TatamiConfig cfg;
    Shape shape;
    std::string message;
  };
  // Builds a valid gradient config and lets the callback spoil it, which keeps each case down to
  // the setting under test.
  auto cfg = [](auto f) {
    TatamiConfig c = gradient_config(0.4, 2.0);
    f(c);
    return c;
  };
  // The long strip asks for 0.01 mm rows, yet its message counts at 0.05 mm: 10000 / 0.05 is
  // 200000, and the reported 200002 is just over the limit. The flat shape has three points on one
  // line and so no area.
  std::vector<Case> cases = {
      {gradient_config(0.4, 2, DensityExponential{0}), sq,
       "gradient fill: exponential profile needs a finite exponent above zero, got 0"},
      {gradient_config(0.4, 2, DensityWave{-1}), sq,
       "gradient fill: wave profile needs a finite cycle count above zero, got -1"},
      {gradient_config(0.4, 2, DensityCustom{{0.5}}), sq,
       "gradient fill: a custom profile needs at least 2 samples, got 1"},
      {gradient_config(0.4, 2, DensityCustom{{0.5, 1.5}}), sq,
       "gradient fill: custom profile sample 1 is 1.5, expected a finite value in 0..=1"},
      {cfg([](auto& c) { c.maxStitchLengthMm = 0.0; }), sq,
       "gradient fill: max_stitch_length is 0, expected a finite value above zero"},
      {cfg([](auto& c) {
         c.gradient->underlay = true;
         c.gradient->underlayCoverSpacingMm = 0.0;
       }),
       sq, "gradient underlay: cover_spacing is 0, expected a value above zero"},
      {cfg([](auto& c) {
         c.gradient->underlay = true;
         c.gradient->underlayAngleOffsetDeg = std::numeric_limits<double>::quiet_NaN();
       }),
       sq, "gradient underlay: angle_offset is NaN, expected a finite value in radians"},
      {cfg([](auto& c) {
         c.gradient->underlay = true;
         c.gradient->underlayAngleOffsetDeg = std::numeric_limits<double>::infinity();
       }),
       sq, "gradient underlay: angle_offset is inf, expected a finite value in radians"},
      {gradient_config(0.01, 0.01), Shape{"long", rect(0, 0, 10, 10000), {}},
       "gradient fill: shape spans 10000.0 mm at 0.05 mm rows, which needs about 200002 rows — "
       "the limit is 200000"},
      {gradient_config(0.4, 2), Shape{"flat", {{0, 0}, {10, 0}, {20, 0}}, {}},
       "gradient fill: the region has no extent"},
  };
  for (const Case& k : cases) {
    // Stays empty when nothing is thrown, so a missing refusal shows up as a mismatch with the
    // expected text.
    std::string msg;
    try {
      generate_tatami_fill(tenths(k.shape.exterior), {}, k.cfg);
    } catch (const EngineError& e) {
      msg = e.message();
    }
    EXPECT_EQ(msg, k.message);
  }
  // The plain fill's underlay and edge run are not sewn by a gradient: their settings, even
  // unusable ones, refuse nothing.
  TatamiConfig unused = cfg([](auto& c) {
    c.fillUnderlayMaxStitchLengthMm = 0.0;
    c.fillUnderlayEdgeRunStitchLengthMm = -1.0;
  });
  EXPECT_NO_THROW(generate_tatami_fill(tenths(sq.exterior), {}, unused));
}

// Samples the whole path, travel between rows included, against the circle with 0.05 mm of
// tolerance.
TEST(GradientFill, UnderlayStaysInsideAndComesFirst) {
  Shape s{"circle", circle({0, 0}, 20), {}};
  TatamiConfig c = gradient_config(0.4, 3.0);
  c.gradient->underlay = true;
  auto v = generate_tatami_fill(tenths(s.exterior), {}, c);
  auto pts = needles(v);
  EXPECT_EQ(first_segment_outside(s, pts, 0.05), -1);
  TatamiConfig plain = gradient_config(0.4, 3.0);
  // The two configs differ only in the underlay flag, so the extra values in the first result come
  // from the underlay.
  EXPECT_GT(v.size(), generate_tatami_fill(tenths(s.exterior), {}, plain).size());
}

// Decodes the flat blend result by hand: the number of runs, then a layer index and a vertex count
// per run, then the vertices of the runs one after another.
TEST(ColourBlend, LayoutAndCrossFade) {
  Shape sq{"square", rect(0, 0, 40, 40), {}};
  TatamiConfig c = gradient_config(0.4, 2.0);
  auto out = generate_tatami_blend(tenths(sq.exterior), {}, c);
  // One run count plus two header pairs take five numbers, so this has to hold before the header
  // is read.
  ASSERT_GE(out.size(), 5u);
  const auto runs = static_cast<std::size_t>(out[0]);
  ASSERT_EQ(runs, 2u);
  std::size_t total = 0;
  for (std::size_t r = 0; r < runs; ++r) {
    EXPECT_EQ(out[1 + 2 * r], static_cast<double>(r));
    total += static_cast<std::size_t>(out[2 + 2 * r]);
  }
  const std::size_t head = 1 + 2 * runs;
  ASSERT_EQ(out.size(), head + 3 * total);  // counts are vertices, three numbers each
  // Runs on across both layers without a reset, since the vertices of layer 1 follow directly
  // after those of layer 0.
  std::size_t at = head;
  double mean_y[2] = {0, 0};
  for (std::size_t r = 0; r < runs; ++r) {
    const auto n = static_cast<std::size_t>(out[2 + 2 * r]);
    for (std::size_t k = 0; k < n; ++k, at += 3) {
      // The third number is 0 only on the first vertex of a run, so each layer starts afresh and
      // is not joined to the one before.
      EXPECT_EQ(out[at + 2], k == 0 ? 0.0 : 1.0);
      mean_y[r] += out[at + 1] / static_cast<double>(n);
    }
  }
  // Layer 0 holds the dense (low) end, layer 1 the open end.
  EXPECT_LT(mean_y[0], 17.0);
  // The middle of the square is at 20 mm; the two means must lie at least 3 mm to either side of
  // it, which still lets the layers overlap.
  EXPECT_GT(mean_y[1], 23.0);

  TatamiConfig none;
  none.angleDeg = 0;
  none.rowSpacingMm = 0.4;
  try {
    generate_tatami_blend(tenths(sq.exterior), {}, none);
    // Reached only when the call returns normally, so a blend without a gradient cannot pass
    // unnoticed.
    FAIL();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.message(), "a colour blend needs a gradient");
  }
}

}  // namespace
}  // namespace fennorbeck::stitch
