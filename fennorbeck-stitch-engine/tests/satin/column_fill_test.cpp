#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "fennorbeck/stitch/generators/flexi_split.hpp"
#include "fennorbeck/stitch/generators/motif_table.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"

namespace fennorbeck::stitch {
namespace {

using core::Point;
using core::Polyline;

Polyline needles(const std::vector<double>& v) {
  Polyline p;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) p.push_back({v[i], v[i + 1]});
  return p;
}

std::string error_of(const std::vector<double>& a, const std::vector<double>& b,
                     const WireSatinConfig& w) {
  try {
    generate_satin(a, b, w);
  } catch (const GeneratorError& e) {
    return e.what();
  }
  return "";
}

// Distinct y levels visited by the needle, rounded to 0.01 mm.
std::set<long> y_levels(const Polyline& p) {
  std::set<long> ys;
  for (Point q : p) ys.insert(std::lround(q.y * 100));
  return ys;
}

WireSatinConfig contour_config(bool even = false) {
  WireSatinConfig w;
  w.zigzagSpacingMm = 0.4;
  w.contour = WireContour{};
  w.contour->evenDensity = even;
  return w;
}

TEST(ContourColumn, SixMillimetreColumnGetsFourLinesInBothModes) {
  std::vector<double> a = {0, 3, 20, 3}, b = {0, -3, 20, -3};
  for (bool even : {false, true}) {
    Polyline p = needles(generate_satin(a, b, contour_config(even)));
    std::set<long> ys = y_levels(p);
    // Lines at 3, 1, -1, -3 mm; the joins between lines add no other level on a straight column.
    EXPECT_EQ(ys, (std::set<long>{-300, -100, 100, 300})) << even;
    for (std::size_t i = 1; i < p.size(); ++i)
      EXPECT_LE(core::distance(p[i - 1], p[i]), 2.5 + 1e-9);
    EXPECT_EQ(p.front(), (Point{0, 3}));
  }
  // An exit at the start end adds a line so that the path ends near it.
  WireSatinConfig w = contour_config();
  w.exitPoint = Point{0, 0};
  Polyline p = needles(generate_satin(a, b, w));
  EXPECT_EQ(p.back(), (Point{0, 0}));
  EXPECT_EQ(y_levels(p).size(), 5u + 1);  // five lines plus the exit level
}

TEST(ContourColumn, WaistedColumnSewsHalvesOutAndBack) {
  // Wide at both ends (6 mm), narrow in the middle (2 mm).
  std::vector<double> a, b;
  for (int i = 0; i <= 10; ++i) {
    double x = 2.0 * i, h = 1.0 + 2.0 * std::abs(i - 5) / 5.0;
    a.insert(a.end(), {x, h});
    b.insert(b.end(), {x, -h});
  }
  Polyline p = needles(generate_satin(a, b, contour_config(true)));
  ASSERT_FALSE(p.empty());
  // The waist is the first of the narrowest rungs (x = 8 mm): every line is sewn up to it
  // before any needle point goes beyond it, and the path never comes back before it.
  std::size_t firstBeyond = 0;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i].x > 8 + 1e-9) {
      firstBeyond = i;
      break;
    }
  ASSERT_GT(firstBeyond, 0u);
  for (std::size_t i = firstBeyond; i < p.size(); ++i) EXPECT_GE(p[i].x, 8 - 1e-9) << i;
  std::set<long> before;
  for (std::size_t i = 0; i < firstBeyond; ++i) before.insert(std::lround(p[i].y * 100));
  EXPECT_GE(before.size(), 8u);  // all four lines reached the start end
  EXPECT_EQ(p, needles(generate_satin(a, b, contour_config(true))));
}

TEST(ContourColumn, ClosedRingIsOneSpiralFromRailToRail) {
  std::vector<double> a, b;
  for (int i = 0; i < 48; ++i) {
    double t = 2 * std::numbers::pi * i / 48;
    a.insert(a.end(), {20 * std::cos(t), 20 * std::sin(t)});
    b.insert(b.end(), {14 * std::cos(t), 14 * std::sin(t)});
  }
  WireSatinConfig w = contour_config();
  w.closed = true;
  Polyline p = needles(generate_satin(a, b, w));
  EXPECT_NEAR(core::length(p.front()), 20, 1e-9);
  EXPECT_NEAR(core::length(p.back()), 14, 1e-9);
  // The radius only shrinks along the spiral (within the chord sag of a stitch).
  for (std::size_t i = 1; i < p.size(); ++i)
    EXPECT_LE(core::length(p[i]), core::length(p[i - 1]) + 0.05);
}

TEST(ContourColumn, InvalidColumns) {
  WireSatinConfig w = contour_config();
  EXPECT_EQ(error_of({0, 0, 1, 0}, {0, 1, 1, NAN}, w), "rail points must be finite numbers");
  // Non-positive wire values fall back to the defaults instead of looping.
  w.contour->spacingMm = 0.0;
  w.contour->stitchLengthMm = -1.0;
  EXPECT_FALSE(
      generate_satin(std::vector<double>{0, 3, 20, 3}, std::vector<double>{0, -3, 20, -3}, w)
          .empty());
}

WireSatinConfig motif_config(std::optional<bool> fit) {
  WireSatinConfig w;
  w.zigzagSpacingMm = 0.4;
  w.motifColumn = WireMotifColumn{};
  w.motifColumn->name = "diamond";
  w.motifColumn->fit = fit;
  return w;
}

TEST(MotifColumn, MotifsFillTheColumnAndFitEndsAtTheEnd) {
  std::vector<double> a = {0, 2.7, 50, 2.7}, b = {0, -2.7, 50, -2.7};
  Polyline unfit = needles(generate_satin(a, b, motif_config(false)));
  Polyline fit = needles(generate_satin(a, b, motif_config(true)));
  for (const Polyline* p : {&unfit, &fit}) {
    double minY = 1e9, maxY = -1e9;
    for (Point q : *p) minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    EXPECT_NEAR(maxY, 2.7, 1e-9);  // rail to rail
    EXPECT_NEAR(minY, -2.7, 1e-9);
    for (std::size_t i = 1; i < p->size(); ++i)
      EXPECT_LE(core::distance((*p)[i - 1], (*p)[i]), 2.5 + 1e-9);
  }
  // Diamonds 5.4 mm long with a 0.6 mm gap: 50 mm holds 8 whole ones; fitted, the last one's
  // right tip lands on the column end.
  // The top corner of the last diamond: 2.7 mm before its end.
  auto last_top = [](const Polyline& p) {
    double best = 0;
    for (Point q : p)
      if (q.y > 2.7 - 1e-9) best = std::max(best, q.x);
    return best;
  };
  EXPECT_NEAR(last_top(fit), 50 - 2.7, 1e-5);
  EXPECT_NEAR(last_top(unfit), 7 * 6.0 + 2.7, 1e-5);
}

TEST(MotifColumn, EveryTableMotifStaysInsideTheColumn) {
  // A column narrowing from 6 to 3 mm over a bend.
  std::vector<double> a = {0, 3, 20, 3, 40, 12}, b = {0, -3, 20, -3, 41, 9.5};
  for (const std::string& name : pattern_motif_names()) {
    WireSatinConfig w;
    w.zigzagSpacingMm = 0.4;
    w.motifColumn = WireMotifColumn{};
    w.motifColumn->name = name;
    Polyline p = needles(generate_satin(a, b, w));
    ASSERT_GT(p.size(), 10u) << name;
    for (std::size_t i = 1; i < p.size(); ++i)
      EXPECT_LE(core::distance(p[i - 1], p[i]), 2.5 + 1e-5) << name << " " << i;
    for (Point q : p)
      EXPECT_TRUE(q.y <= 12 + 1e-9 && q.y >= -3 - 1e-9 && q.x >= -1e-9 && q.x <= 41 + 1e-9) << name;
  }
}

TEST(MotifColumn, ValidationMessages) {
  std::vector<double> a = {0, 2, 10, 2}, b = {0, -2, 10, -2};
  struct Case {
    std::function<void(WireMotifColumn&)> set;
    std::string message;
  };
  std::vector<Case> cases = {
      {[](auto& m) { m.name = "nope"; }, "unknown motif nope"},
      {[](auto& m) { m.sizeXPct = 0.0; },
       "proportional sizing needs a positive size factor and a non-negative spacing factor, not 0 "
       "and 1"},
      {[](auto& m) {
         m.sizing = "fixed";
         m.sizeXMm = 0.0;
         m.spacingMm = 0.05;
       },
       "fixed sizing needs a non-negative length and a spacing that together come to at least 0.1 "
       "mm, not 0 and 0.05"},
      {[](auto& m) {
         m.sizing = "fixed";
         m.sizeXMm = NAN;
       },
       "the motif's size and gap must be finite"},
      {[](auto& m) { m.name = "columns"; }, ""},
  };
  for (const auto& c : cases) {
    WireSatinConfig w = motif_config(std::nullopt);
    c.set(*w.motifColumn);
    EXPECT_EQ(error_of(a, b, w), c.message);
  }
  WireSatinConfig w = motif_config(std::nullopt);
  EXPECT_EQ(error_of({0, 0, 1, 0, 2, 0}, {0, 1, 1, 1, 2, 1}, w), "");
}

TEST(FlexiSplit, CutsStitchesWhereThePatternCrosses) {
  std::vector<double> a = {0, 4, 30, 4}, b = {0, -4, 30, -4};
  WireSatinConfig plainCfg;
  plainCfg.zigzagSpacingMm = 0.4;
  plainCfg.spacingMode = "fixed";
  plainCfg.underlayMode = "manual";
  WireSatinConfig flexi = plainCfg;
  flexi.flexiSplit = WireFlexiSplit{"diamond", {}, 6.0, 6.0, {}, {}, {}, {}, {}};
  Polyline plain = needles(generate_satin(a, b, plainCfg));
  Polyline cut = needles(generate_satin(a, b, flexi));
  EXPECT_GT(cut.size(), plain.size());
  std::size_t inside = 0;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    EXPECT_TRUE(std::isfinite(cut[i].x) && std::isfinite(cut[i].y));
    if (std::abs(cut[i].y) < 4 - 1e-9) ++inside;
    if (i == 0) continue;
    EXPECT_GE(core::distance(cut[i - 1], cut[i]), 0.5 - 1e-9);
    EXPECT_NEAR(cut[i].x, cut[i - 1].x, 0.4 + 1e-9);  // cuts stay on the stitch
  }
  EXPECT_GT(inside, 20u);
  // Scaled layouts on parallel rails have no stretch to apply: same cuts as the plain layout.
  WireSatinConfig scaled = flexi;
  scaled.flexiSplit->layout = "singleLineScaled";
  EXPECT_EQ(needles(generate_satin(a, b, scaled)), cut);
  // A repeat that could never advance is refused.
  WireSatinConfig bad = flexi;
  bad.flexiSplit->sizeXMm = 0.0;
  bad.flexiSplit->columnSpacingMm = 0.0;
  EXPECT_EQ(error_of(a, b, bad).rfind("flexi split: the pattern repeat must be at least 0.2 mm", 0),
            0u);
}

TEST(FlexiSplit, ScaledLayoutStretchesWhereTheColumnNarrows) {
  FlexiSplitPattern pat;
  pat.layout = FlexiLayout::SingleLineScaled;
  std::vector<FlexiRung> rungs = {
      {{0, 40}, {0, -40}}, {{100, 20}, {100, -20}}, {{200, 20}, {200, -20}}};
  FlexiFrame f =
      flexi_frame(rungs, pat, {{0, 40}, {100, 20}, {200, 20}}, {{0, -40}, {100, -20}, {200, -20}});
  // Narrowing from 80 to 40 over 100: 80 * 100 / -40 * ln(40 / 80) = 138.6; then a parallel
  // stretch of 100 at half width counts double.
  EXPECT_NEAR(f.u[1], 80.0 * 100.0 / -40.0 * std::log(0.5), 1e-6);
  EXPECT_NEAR(f.u[2] - f.u[1], 200.0, 1e-9);
  pat.layout = FlexiLayout::SingleLine;
  f = flexi_frame(rungs, pat, {{0, 40}, {100, 20}, {200, 20}}, {{0, -40}, {100, -20}, {200, -20}});
  EXPECT_NEAR(f.u[2], 200.0, 1e-9);
}

}  // namespace
}  // namespace fennorbeck::stitch
