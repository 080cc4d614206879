#include "fennorbeck/stitch/generators/travel.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace fennorbeck::stitch
