#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "fennorbeck/stitch/generators/satin_centerline.hpp"

namespace fennorbeck::stitch {
namespace {

using core::Point;
using core::Polyline;

Polyline needles(const std::vector<double>& v) {
  Polyline p;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) p.push_back({v[i], v[i + 1]});
  return p;
}

// A polyline centre line: handles on their anchors.
struct Line {
  std::vector<double> anchors;
};

Line polyline(std::initializer_list<Point> pts) {
  Line l;
  for (Point p : pts) l.anchors.insert(l.anchors.end(), {p.x, p.y});
  return l;
}

// Two legs of 10 mm meeting at the origin, turning by `deg` degrees.
Line bend(double deg) {
  double a = deg * std::numbers::pi / 180;
  return polyline({{-10, 0}, {0, 0}, {10 * std::cos(a), 10 * std::sin(a)}});
}

WireSatinConfig base() {
  WireSatinConfig w;
  w.zigzagSpacingMm = 0.4;
  w.spacingMode = "fixed";
  w.underlayMode = "manual";
  return w;
}

std::vector<double> run(const Line& l, double h, const char* method, const WireSatinConfig& w,
                        const char* style = "miter") {
  return satin_from_centerline_with_method(l.anchors, l.anchors, l.anchors, h, style, method, w);
}

std::string error_of(std::function<void()> f) {
  try {
    f();
  } catch (const GeneratorError& e) {
    return e.what();
  }
  return "";
}

TEST(CenterlineSatin, EndShapes) {
  Line l = polyline({{0, 0}, {20, 0}});
  WireSatinConfig w = base();
  Polyline flat = needles(run(l, 1.5, "", w));
  w.ends = "square";
  Polyline square = needles(run(l, 1.5, "", w));
  w.ends = "ROUND";
  Polyline round = needles(run(l, 1.5, "", w));
  auto extent = [](const Polyline& p) {
    double lo = 1e9, hi = -1e9;
    for (Point q : p) lo = std::min(lo, q.x), hi = std::max(hi, q.x);
    return std::pair{lo, hi};
  };
  EXPECT_NEAR(extent(flat).first, 0, 1e-9);
  EXPECT_NEAR(extent(flat).second, 20, 1e-9);
  EXPECT_NEAR(extent(square).first, -1.5, 1e-9);
  EXPECT_NEAR(extent(square).second, 21.5, 1e-9);
  EXPECT_NEAR(extent(round).first, -1.5 * std::sin(7 * std::numbers::pi / 16), 1e-9);
  // Round ends stay inside half discs of radius h around the line's ends.
  for (Point q : round) {
    if (q.x < 0) {
      EXPECT_LE(core::length(q), 1.5 + 1e-9);
    }
    if (q.x > 20) {
      EXPECT_LE(core::distance(q, {20, 0}), 1.5 + 1e-9);
    }
  }
  // A closed centre line gets no ends.
  Line ring = polyline({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  WireSatinConfig c = base();
  c.closed = true;
  c.ends = "square";
  EXPECT_EQ(run(ring, 1, "", c), run(ring, 1, "", [&] {
              auto x = c;
              x.ends.reset();
              return x;
            }()));
}

TEST(CenterlineSatin, CornerMethodsByTurn) {
  WireSatinConfig w = base();
  // A 15-degree bend is never a corner.
  for (const char* m : {"miter", "cap", "lap", "round"})
    EXPECT_EQ(run(bend(15), 1.5, m, w), run(bend(15), 1.5, "", w)) << m;
  // Below 90 degrees a cap is sewn as a mitre; names are case-insensitive.
  EXPECT_EQ(run(bend(45), 1.5, "cap", w), run(bend(45), 1.5, "miter", w));
  EXPECT_NE(run(bend(45), 1.5, "miter", w), run(bend(45), 1.5, "", w));
  EXPECT_EQ(run(bend(100), 1.5, "MITRE", w), run(bend(100), 1.5, "miter", w));
  EXPECT_EQ(run(bend(100), 1.5, "Overlap", w), run(bend(100), 1.5, "lap", w));
  EXPECT_EQ(run(bend(100), 1.5, "spiky", w), run(bend(100), 1.5, "none", w));
  // A 120-degree cap: three wedges whose tips are rungs 0.4 mm long (seen as stitches once
  // the column's own end and inner spacing rules leave the rungs alone).
  w.minInnerSpacingMm = 0.0;
  w.minEndSpacingMm = 0.0;
  Polyline cap = needles(run(bend(120), 1.5, "cap", w));
  int tips = 0;
  for (std::size_t i = 1; i < cap.size(); ++i)
    if (std::abs(core::distance(cap[i - 1], cap[i]) - 0.4) < 1e-6) ++tips;
  EXPECT_GE(tips, 3);
}

TEST(CenterlineSatin, SharpCornersStayNearTheVertex) {
  for (double deg : {150.0, 175.0, 179.0}) {
    for (const char* m : {"miter", "cap", "lap", "round", ""}) {
      Polyline p = needles(run(bend(deg), 1.0, m, base()));
      ASSERT_FALSE(p.empty());
      for (Point q : p) {
        // Within four half widths of the centre line (the vertex at the origin).
        double a = deg * std::numbers::pi / 180;
        Point d2{std::cos(a), std::sin(a)};
        double t1 = std::clamp(-q.x, 0.0, 10.0);
        double t2 = std::clamp(core::dot(q, d2), 0.0, 10.0);
        double dist = std::min(core::distance(q, {-t1, 0}), core::distance(q, d2 * t2));
        EXPECT_LE(dist, 4.0 + 1e-6) << deg << " " << m;
      }
    }
  }
}

TEST(CenterlineSatin, RoundCornerFansAroundTheOutside) {
  WireSatinConfig w = base();
  Polyline p = needles(run(bend(90), 2.0, "round", w));
  // Needle points on the outer arc (radius 2 around the vertex, on the outside of the turn).
  int onArc = 0;
  for (Point q : p)
    if (std::abs(core::length(q) - 2.0) < 0.05 && q.x > 0 && q.y < 0) ++onArc;
  EXPECT_GE(onArc, 6);
  EXPECT_NE(run(bend(90), 2.0, "round", w), run(bend(90), 2.0, "miter", w));
}

TEST(CenterlineSatin, CloseCornersKeepOnlyTheSharper) {
  WireSatinConfig w = base();
  // Two equally sharp bends 1 mm apart on a 3 mm wide column: their cuts overlap, so both are
  // sewn as plain column.
  Line zed = polyline({{-10, 0}, {0, 0}, {0, 1}, {10, 1}});
  EXPECT_EQ(run(zed, 1.5, "miter", w), run(zed, 1.5, "", w));
  // A sharp bend next to a mild one keeps its corner.
  Line sharp = polyline({{-10, 0}, {0, 0}, {-0.5, 0.87}, {-0.5, 10}});
  EXPECT_NE(run(sharp, 1.5, "miter", w), run(sharp, 1.5, "", w));
  // A corner nearer the start than its cut reaches is not a corner.
  Line early = polyline({{0, 0}, {0.3, 0}, {0.3, 10}});
  EXPECT_EQ(run(early, 1.5, "miter", w), run(early, 1.5, "", w));
}

TEST(CenterlineSatin, EntryAndExitRouting) {
  WireSatinConfig w = base();
  w.entryPoint = Point{12, 12};
  w.exitPoint = Point{-12, 0};
  auto v = run(bend(90), 1.0, "miter", w);
  Polyline p = needles(v);
  EXPECT_EQ(v[2], 0.0);
  for (std::size_t i = 5; i < v.size(); i += 3) EXPECT_EQ(v[i], 1.0);
  EXPECT_EQ(p.front(), (Point{12, 12}));
  EXPECT_EQ(p.back(), (Point{-12, 0}));
  // The path was reversed: it runs from the far leg back to the start leg.
  EXPECT_GT(p[5].y, 5.0);

  // A closed line with an exit starts and ends at the rung nearest the exit (here the rung at
  // the anchor in the middle of the bottom edge).
  Line ring = polyline({{0, 0}, {10, 0}, {20, 0}, {20, 20}, {0, 20}});
  WireSatinConfig c = base();
  c.closed = true;
  c.exitPoint = Point{10, -3};
  Polyline rp = needles(run(ring, 1.0, "miter", c));
  EXPECT_NEAR(rp.front().x, 10, 0.5);
  EXPECT_EQ(rp.back(), (Point{10, -3}));
}

TEST(CenterlineSatin, PiecesJoinWithoutLongStitches) {
  // One centre underlay pass ends at a piece's far end, so its top is sewn back and the piece
  // ends where it began; the next piece is reached by travel stitches, not one long stitch.
  WireSatinConfig w = base();
  w.centerUnderlay = true;
  w.centerUnderlayRepeats = 1;
  for (const char* m : {"miter", "cap", "lap", "round", ""}) {
    Polyline p = needles(run(bend(120), 1.0, m, w));
    for (std::size_t i = 1; i < p.size(); ++i)
      EXPECT_LE(core::distance(p[i - 1], p[i]), 5.5) << m << " " << i;
  }
}

TEST(CenterlineSatin, NoTwoConsecutiveNeedlePointsCoincide) {
  // Neighbouring pieces share their cut rungs; the join must not sew a zero-length stitch.
  for (double deg : {30.0, 60.0, 120.0, 160.0})
    for (const char* m : {"miter", "cap", "lap", "round"}) {
      Polyline p = needles(run(bend(deg), 1.5, m, base()));
      for (std::size_t i = 1; i < p.size(); ++i)
        EXPECT_GT(core::distance(p[i - 1], p[i]), 1e-9) << deg << " " << m << " " << i;
    }
}

TEST(CenterlineSatin, InvalidInput) {
  Line l = bend(90);
  EXPECT_EQ(error_of([&] { run(l, 0, "", base()); }), "half_width_mm must be positive and finite");
  EXPECT_EQ(error_of([&] { run(l, NAN, "", base()); }),
            "half_width_mm must be positive and finite");
  std::vector<double> odd = {0, 0, 1};
  EXPECT_EQ(error_of([&] { satin_from_centerline(odd, odd, odd, 1, "miter", base()); }),
            "anchors must have even length (x, y pairs)");
  std::vector<double> two = {0, 0, 1, 0}, one = {0, 0};
  EXPECT_EQ(error_of([&] { satin_from_centerline(two, one, two, 1, "miter", base()); }),
            "handles_out must match anchors length");
  EXPECT_TRUE(satin_from_centerline(one, one, one, 1, "miter", base()).empty());
}

}  // namespace
}  // namespace fennorbeck::stitch
