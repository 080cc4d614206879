#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/tatami.hpp"
#include "fennorbeck/stitch/generators/tatami_rows.hpp"
#include "shapes.hpp"

namespace fennorbeck::stitch {
namespace {

using namespace tatami;

// Positions along a horizontal row (angle 0) at lattice row k: row coordinate q = x.
NeedleStyle style(double L = 30, double spacing = 4) {
  NeedleStyle s;
  s.angle = 0;
  s.spacing = spacing;
  s.stitch = L;
  return s;
}

std::vector<double> phases(const NeedleStyle& s, int rows) {
  std::vector<double> out;
  for (int k = 0; k < rows; ++k) {
    Polyline pts = place_needles({0, k * s.spacing}, {1000, k * s.spacing}, s);
    // The first interior point's position within the stitch, as a fraction of L.
    double x = pts[1].x;
    out.push_back(std::fmod(x, s.stitch) / s.stitch);
  }
  return out;
}

TEST(NeedlePlacement, StaggerOffsetsAndPartition) {
  struct Case {
    const char* what;
    std::function<void(NeedleStyle&)> set;
    std::vector<double> expect;  // phase of rows 0..3
  };
  std::vector<Case> cases = {
      {"four staggers", [](auto&) {}, {0, 0.25, 0.5, 0.75}},
      {"one stagger", [](auto& s) { s.staggers = 1; }, {0, 0, 0, 0}},
      {"offsets half",
       [](auto& s) {
         s.stagger_offsets = std::pair{0.5, 0.5};
       },
       {0, 0.5, 0, 0.5}},
      {"partition 11",
       [](auto& s) {
         s.partition_digits = {1, 1};
       },
       {0.125, 0.125, 0.125, 0.125}},
  };
  for (const Case& c : cases) {
    NeedleStyle s = style();
    c.set(s);
    auto got = phases(s, 4);
    for (int k = 0; k < 4; ++k) {
      // Phases are taken on the first point ahead of the row start, so 0 reads as 1.
      double g = got[k] > 1 - 1e-9 ? 0 : got[k];
      EXPECT_NEAR(g, c.expect[k], 1e-9) << c.what << " row " << k;
    }
  }
  // A partition angle of 45 degrees shifts each row by one row spacing along the row; 90 is
  // used as 80.
  NeedleStyle s = style(30, 4);
  s.partition_digits = {0};
  s.partition_angle = std::numbers::pi / 4;
  auto p = phases(s, 2);
  EXPECT_NEAR(std::fmod(p[1] - p[0] + 1, 1.0), 4.0 / 30, 1e-9);
  s.partition_angle = std::numbers::pi / 2;
  NeedleStyle s80 = s;
  s80.partition_angle = 80 * std::numbers::pi / 180;
  EXPECT_EQ(phases(s, 3), phases(s80, 3));
}

TEST(NeedlePlacement, RandomSpacingBackstitchAndShortRows) {
  NeedleStyle s = style(30, 4);
  s.random_factor = 0.3;
  s.random_seed = 11;
  auto a = place_needles({0, 8}, {300, 8}, s);
  EXPECT_EQ(a, place_needles({0, 8}, {300, 8}, s));
  for (std::size_t i = 1; i < a.size(); ++i) EXPECT_LE(a[i].x - a[i - 1].x, 30 * 1.15 + 1e-9);
  s.random_seed = 12;
  EXPECT_NE(a, place_needles({0, 8}, {300, 8}, s));

  // Standard backstitch insets odd rows only.
  NeedleStyle b = style(30, 4);
  b.backstitch = Backstitch::Standard;
  std::optional<Point> true_end;
  auto odd = place_needles({0, 4}, {300, 4}, b, &true_end);
  EXPECT_NEAR(odd.front().x, kBackstitchInset, 1e-9);
  EXPECT_NEAR(odd.back().x, 300 - kBackstitchInset, 1e-9);
  ASSERT_TRUE(true_end);
  EXPECT_EQ(place_needles({0, 8}, {300, 8}, b).front().x, 0);

  // A row shorter than one stitch keeps its start and end; skip last drops the end.
  NeedleStyle r = style(30, 4);
  auto shortrow = place_needles({0, 0}, {10, 0}, r);
  ASSERT_EQ(shortrow.size(), 2u);
  EXPECT_EQ(shortrow.back().x, 10);
  r.skip_last = true;
  EXPECT_EQ(place_needles({0, 0}, {10, 0}, r).size(), 1u);

  // Minimum stitch: no stitch at either end shorter than it.
  NeedleStyle m = style(30, 4);
  m.min_stitch = 8;
  auto pts = place_needles({1, 0}, {299, 0}, m);
  EXPECT_GE(pts[1].x - pts[0].x, 8 - 1e-9);
  EXPECT_GE(pts.back().x - pts[pts.size() - 2].x, 8 - 1e-9);
}

// Rows of neighbouring regions with the same angle and spacing fall on the same lines.
TEST(RowLattice, SharedAcrossRegions) {
  for (double angle : {0.0, 0.7}) {
    RowLattice lat;
    lat.angle = angle;
    lat.spacing = 3.3;
    Region left{{{{0, 0}, {50, 0}, {50, 40}, {0, 37}}}};
    Region right{{{{50, 3}, {90, 0}, {90, 44}, {50, 40}}}};
    auto proj = [&](Point p) { return p.x * std::sin(angle) + p.y * std::cos(angle); };
    auto offsets = [&](const Region& r) {
      std::vector<double> v;
      for (const auto& row : lay_rows(r, lat))
        if (!row.empty()) v.push_back(std::fmod(proj(row[0].a), lat.spacing));
      return v;
    };
    auto l = offsets(left), r = offsets(right);
    ASSERT_FALSE(l.empty());
    for (double x : r) EXPECT_NEAR(std::fmod(std::abs(x - l[0]) + 1e-9, lat.spacing), 0, 1e-6);
  }
}

// Expand grows the whole outline; pull compensation lengthens the rows at both ends only.
TEST(RegionAdjustment, ExpandAndPullCompensation) {
  testing::Shape sq{"square", testing::rect(0, 0, 20, 20), {}};
  auto box = [&](const TatamiConfig& c) {
    auto v = generate_tatami_fill(testing::tenths(sq.exterior), {}, c);
    double b[4] = {1e9, 1e9, -1e9, -1e9};
    for (std::size_t i = 0; i < v.size(); i += 3)
      b[0] = std::min(b[0], v[i]), b[1] = std::min(b[1], v[i + 1]), b[2] = std::max(b[2], v[i]),
      b[3] = std::max(b[3], v[i + 1]);
    return std::vector<double>(b, b + 4);
  };
  TatamiConfig c;
  c.angleDeg = 0;
  c.rowSpacingMm = 0.4;
  c.expandMm = 1.0;
  auto e = box(c);
  EXPECT_NEAR(e[0], -1, 0.05);
  EXPECT_NEAR(e[2], 21, 0.05);
  EXPECT_NEAR(e[3], 21, 0.45);
  c.expandMm.reset();
  c.pullCompensationMm = 0.3;
  c.tatamiPullCompensationMm = 0.2;
  auto p = box(c);
  EXPECT_NEAR(p[0], -0.5, 0.05);
  EXPECT_NEAR(p[2], 20.5, 0.05);
  EXPECT_GE(p[1], -0.01);
  EXPECT_LE(p[3], 20.01);
  c.pullCompensationMm.reset();
  c.tatamiPullCompensationMm.reset();
  c.tatamiPullCompensationPct = 5;  // 5 % of a 20 mm row at each end
  auto q = box(c);
  EXPECT_NEAR(q[0], -1, 0.1);
  EXPECT_NEAR(q[2], 21, 0.1);
}

TEST(TatamiRegion, ThinShapeFallsBackToAnOutlineRun) {
  Region thin{{{{0, 0}, {100, 0}, {100, 0.5}, {0, 0.5}}}};
  RowLattice lat;
  lat.angle = 0;
  lat.spacing = mm_to_px(1.0);
  WalkParams wp;
  wp.style = style(mm_to_px(3), lat.spacing);
  auto pts = tatami_fill_region(thin, lat, wp);
  ASSERT_GT(pts.size(), 4u);
  for (Point p : pts) EXPECT_TRUE(p.y == 0 || p.y == 0.5 || p.x == 0 || p.x == 100);
  EXPECT_EQ(pts.front(), pts.back());
}

TEST(TatamiFill, StitchCountIsBounded) {
  TatamiConfig c;
  c.angleDeg = 0;
  c.rowSpacingMm = 0.1;
  c.maxStitchLengthMm = 0.0001;
  try {
    generate_tatami_fill(testing::tenths(testing::rect(0, 0, 100, 100)), {}, c);
    FAIL();
  } catch (const EngineError& e) {
    EXPECT_NE(e.message().find("stitches — the limit is 5000000"), std::string::npos)
        << e.message();
  }
}

}  // namespace
}  // namespace fennorbeck::stitch
