#include "fennorbeck/stitch/generators/travel.hpp"

#include <gtest/gtest.h>

#include "fennorbeck/stitch/generators/euler_walk.hpp"
#include "fennorbeck/stitch/generators/tatami.hpp"
#include "shapes.hpp"

namespace fennorbeck::stitch {
namespace {

using namespace tatami;

double path_length(const Polyline& p) {
  double l = 0;
  for (std::size_t i = 1; i < p.size(); ++i) l += core::distance(p[i - 1], p[i]);
  return l;
}

// Square 0..100 with a hole 30..70 (pixels), plus a tiny hole that no row touches.
Region frame() {
  return Region{{{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                 {{30, 30}, {30, 70}, {70, 70}, {70, 30}},
                 {{12, 12}, {12, 13}, {13, 13}, {13, 12}}}};
}

bool path_inside(const RegionIndex& idx, const Polyline& p) {
  for (std::size_t i = 1; i < p.size(); ++i)
    if (!idx.segment_inside(p[i - 1], p[i], 1e-6)) return false;
  return true;
}

TEST(Travel, RoutesStayInsideRoundHoles) {
  const Region region = frame();
  RegionIndex idx(region);
  RowLattice lat;
  lat.angle = 0;
  lat.spacing = 5;
  auto rows = lay_rows(region, lat);
  for (bool underpath : {false, true}) {
    TravelOptions opt;
    opt.underpath = underpath;
    opt.interior_spacing = 4;
    Traveller t(idx, &rows, opt);
    struct Case {
      Point a, b;
    };
    for (Case c :
         {Case{{20, 50}, {80, 50}}, Case{{12.5, 11.5}, {90, 90}}, Case{{50, 25}, {50, 75}}}) {
      Polyline p = t.route(c.a, c.b);
      ASSERT_GE(p.size(), 2u);
      EXPECT_EQ(p.front(), c.a);
      EXPECT_EQ(p.back(), c.b);
      EXPECT_TRUE(path_inside(idx, p)) << "underpath " << underpath << " from " << c.a.x;
      Polyline sewn = t.sew(c.a, c.b);
      for (std::size_t i = 1; i < sewn.size(); ++i)
        EXPECT_LE(core::distance(sewn[i - 1], sewn[i]), kTravelLength + 1e-9);
    }
    // Without underpath a travel between two points on one ring follows that ring.
    if (!underpath) {
      Polyline p = t.route({0, 50}, {100, 50});
      for (std::size_t i = 1; i + 1 < p.size(); ++i)
        EXPECT_LT(idx.boundary_distance(p[i]), 1e-9) << i;
      EXPECT_NEAR(path_length(p), 200, 1e-6);
    } else {
      // With underpath the interior lines give a shorter way than the rings.
      EXPECT_LT(path_length(t.route({0, 50}, {100, 15})), 160);
    }
  }
}

int crossings_with(const Polyline& p, const std::vector<RowSegment>& segs) {
  int n = 0;
  for (std::size_t i = 1; i < p.size(); ++i)
    for (const RowSegment& s : segs) n += segments_cross_properly(p[i - 1], p[i], s.a, s.b);
  return n;
}

// Rows already sewn are not crossed again: with underpath the travel goes round them through
// interior lines over unsewn rows or along the outline. Without underpath, travel between two
// interior points keeps to the outline instead of cutting across.
TEST(Travel, AvoidsSewnRowsAndKeepsToTheOutlineWithoutUnderpath) {
  const Region region{
      {{{0, 0}, {200, 0}, {200, 200}, {0, 200}}, {{80, 120}, {120, 120}, {120, 150}, {80, 150}}}};
  RegionIndex idx(region);
  RowLattice lat;
  lat.angle = 0;
  lat.spacing = 4;
  auto rows = lay_rows(region, lat);
  TravelOptions opt;
  opt.underpath = true;
  opt.interior_spacing = 4;
  Traveller t(idx, &rows, opt);
  // Sew the band of rows between y = 60 and y = 100 over the left half's travel.
  std::vector<RowSegment> sewn;
  std::size_t flat = 0;
  for (const auto& row : rows)
    for (const RowSegment& s : row) {
      if (s.a.y > 60 && s.a.y < 100) {
        t.mark_sewn(flat);
        sewn.push_back(s);
      }
      ++flat;
    }
  ASSERT_FALSE(sewn.empty());
  for (auto [a, b] :
       {std::pair{Point{100, 40}, Point{100, 110}}, std::pair{Point{30, 20}, Point{170, 180}}}) {
    Polyline p = t.route(a, b);
    EXPECT_TRUE(path_inside(idx, p));
    Polyline stitches = t.sew(a, b);
    stitches.insert(stitches.begin(), a);
    EXPECT_TRUE(path_inside(idx, stitches));
    // Going round the band means going along the outline where the band meets it, never
    // through it.
    EXPECT_EQ(crossings_with(stitches, sewn), 0) << a.x << "," << a.y;
  }

  opt.underpath = false;
  Traveller flat_t(idx, &rows, opt);
  // Off the outline only on the short ways from each end to its nearest boundary point.
  Polyline p = flat_t.sew({100, 20}, {100, 185});
  p.insert(p.begin(), Point{100, 20});
  EXPECT_TRUE(path_inside(idx, p));
  for (Point q : p)
    if (idx.boundary_distance(q) > 1e-6)
      EXPECT_TRUE(std::abs(q.x - 100) < 1e-9 && (q.y <= 20 || q.y >= 185)) << q.x << "," << q.y;
}

// The sleeve fit and corner cutting keep the ends, stay near the path and take the corners
// out of a staircase.
TEST(Travel, SmoothingStaysNearThePathAndRoundsCorners) {
  Polyline stairs{{0, 0}};
  for (int k = 0; k < 12; ++k) {
    stairs.push_back({stairs.back().x + 6, stairs.back().y});
    stairs.push_back({stairs.back().x, stairs.back().y + 6});
  }
  Polyline s = fit_and_smooth(stairs, 4, 10, 5);
  EXPECT_EQ(s.front(), stairs.front());
  EXPECT_EQ(s.back(), stairs.back());
  double worst_gap = 0, worst_turn = 1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    double d = 1e9;
    for (std::size_t k = 1; k < stairs.size(); ++k)
      d = std::min(d, point_segment_distance(s[i], stairs[k - 1], stairs[k]));
    worst_gap = std::max(worst_gap, d);
    if (i > 0 && i + 1 < s.size()) {
      Point u = s[i] - s[i - 1], v = s[i + 1] - s[i];
      double n = core::length(u) * core::length(v);
      if (n > 0) worst_turn = std::min(worst_turn, core::dot(u, v) / n);
    }
  }
  EXPECT_LE(worst_gap, 4.0 + 1e-9);
  EXPECT_GT(worst_turn, std::cos(0.35));  // the staircase turns by 90 degrees
}

// A whole fill without underpath: the way from the entry corner to the exit corner and every
// other stitch either runs along a row or along the outline, never across the interior.
TEST(Travel, FillWithoutUnderpathTravelsAlongTheOutline) {
  for (double angle : {0.0, 30.0}) {
    TatamiConfig c;
    c.angleDeg = angle;
    c.rowSpacingMm = 0.5;
    c.maxStitchLengthMm = 3.0;
    c.underpath = false;
    c.fillUnderlay = false;
    c.entryPoint = Point{0, 0};
    c.exitPoint = Point{30, 30};
    const Ring sq = testing::rect(0, 0, 30, 30);
    const Polyline pts = testing::needles(generate_tatami_fill(testing::tenths(sq), {}, c));
    ASSERT_GT(pts.size(), 100u);
    const double a = -angle * std::numbers::pi / 180;
    auto near_edge = [](Point p) { return std::min({p.x, p.y, 30 - p.x, 30 - p.y}) < 0.05; };
    int across = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const Point d = pts[i] - pts[i - 1];
      const double len = core::length(d);
      if (len < 1e-9 || (near_edge(pts[i - 1]) && near_edge(pts[i]))) continue;
      const double off_row = std::min(std::abs(core::cross(d, Point{std::cos(a), std::sin(a)})),
                                      std::abs(core::cross(d, Point{std::cos(a), -std::sin(a)})));
      across += off_row > 1e-3 * len;
    }
    EXPECT_EQ(across, 0) << "angle " << angle;
  }
}

// Three rows that touch no ring form three parts of the walk, joined by travel. The long middle
// row is sewn first, so the travel from the lower row to the upper one has to go round it.
TEST(Travel, WalkTravelGoesRoundRowsAlreadySewn) {
  const Region region{{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}};
  RegionIndex idx(region);
  std::vector<std::vector<RowSegment>> rows;
  for (auto [y, x0, x1] : {std::tuple{50.0, 10.0, 90.0}, {20.0, 30.0, 70.0}, {80.0, 30.0, 70.0}})
    rows.push_back({RowSegment{{x0, y}, {x1, y}}});
  WalkParams params;
  params.style.spacing = 10;
  params.style.stitch = 8;
  params.underpath = true;
  const Polyline out = sew_rows(region, idx, rows, params);
  ASSERT_GT(out.size(), 10u);
  std::vector<char> sewn(rows.size(), 0);
  for (std::size_t i = 1; i < out.size(); ++i) {
    const Point a = out[i - 1], b = out[i];
    bool on_row = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const RowSegment& s = rows[r][0];
      if (a.y == s.a.y && b.y == s.a.y && std::min(a.x, b.x) >= s.a.x &&
          std::max(a.x, b.x) <= s.b.x) {
        sewn[r] = on_row = true;
      }
    }
    if (on_row) continue;
    EXPECT_TRUE(idx.segment_inside(a, b));
    for (std::size_t r = 0; r < rows.size(); ++r)
      EXPECT_FALSE(sewn[r] && segments_cross_properly(a, b, rows[r][0].a, rows[r][0].b))
          << "travel " << i << " crosses sewn row " << r;
  }
  EXPECT_TRUE(sewn[0] && sewn[1] && sewn[2]);
}

}  // namespace
}  // namespace fennorbeck::stitch
