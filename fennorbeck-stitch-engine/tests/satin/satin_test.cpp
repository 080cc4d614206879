#include "fennorbeck/stitch/generators/satin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>

namespace fennorbeck::stitch {
namespace {

using core::Point;
using core::Polyline;

// Rails in millimetres, flattened for the export.
struct Rails {
  std::vector<double> a, b;
};

// A column along a centre curve c(t), t in 0..1, with half width h(t).
Rails column(std::function<Point(double)> centre, std::function<double(double)> half, int n) {
  Rails r;
  for (int i = 0; i <= n; ++i) {
    double t = static_cast<double>(i) / n;
    double dt = 1e-4;
    Point d = centre(std::min(1.0, t + dt)) - centre(std::max(0.0, t - dt));
    d = d / core::length(d);
    Point nrm{-d.y, d.x};
    Point c = centre(t);
    Point pa = c + nrm * half(t), pb = c - nrm * half(t);
    r.a.insert(r.a.end(), {pa.x, pa.y});
    r.b.insert(r.b.end(), {pb.x, pb.y});
  }
  return r;
}

Rails straight(double length, double width) {
  return {{0, width / 2, length, width / 2}, {0, -width / 2, length, -width / 2}};
}

struct Shape {
  const char* name;
  Rails rails;
};

std::vector<Shape> shapes() {
  constexpr double pi = std::numbers::pi;
  return {
      {"straight", straight(30, 4)},
      {"curved", column(
                     [](double t) {
                       return Point{20 * std::cos(t * pi), 20 * std::sin(t * pi)};
                     },
                     [](double) { return 2.0; }, 60)},
      {"s-shaped", column(
                       [](double t) {
                         return Point{40 * t, 6 * std::sin(2 * pi * t)};
                       },
                       [](double) { return 1.5; }, 80)},
      {"tapering", column(
                       [](double t) {
                         return Point{30 * t, 0};
                       },
                       [](double t) { return 3.0 - 2.5 * t; }, 10)},
      // Turns round on itself: the inner rail passes 1 mm from the centre of the turn.
      {"self-approaching",
       column(
           [](double t) {
             return Point{3 * std::cos(1.8 * pi * t), 3 * std::sin(1.8 * pi * t)};
           },
           [](double) { return 2.0; }, 90)},
  };
}

Polyline needles(const std::vector<double>& v) {
  Polyline p;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) p.push_back({v[i], v[i + 1]});
  return p;
}

double distance_to_polyline(Point p, const std::vector<double>& flat) {
  double best = 1e18;
  for (std::size_t i = 2; i + 1 < flat.size(); i += 2) {
    Point a{flat[i - 2], flat[i - 1]}, b{flat[i], flat[i + 1]};
    Point d = b - a;
    double l2 = core::dot(d, d);
    double t = l2 > 0 ? std::clamp(core::dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, core::distance(p, a + d * t));
  }
  return best;
}

WireSatinConfig fixed_config(double spacingMm) {
  WireSatinConfig w;
  w.zigzagSpacingMm = spacingMm;
  w.spacingMode = "fixed";
  w.underlayMode = "manual";
  return w;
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

TEST(SatinExport, InvalidInputMessages) {
  WireSatinConfig w = fixed_config(0.4);
  EXPECT_EQ(error_of({0, 0, 1}, {0, 1, 1, 1}, w), "rails must have even length (x, y pairs)");
  EXPECT_EQ(error_of({0, 0, 1, 0, 2, 0}, {0, 1, 1, 1}, w),
            "satin rails must have equal point counts (got 3 vs 2)");
  EXPECT_TRUE(generate_satin(std::vector<double>{0, 0}, std::vector<double>{0, 1}, w).empty());
  for (double bad : {0.0, -0.4, std::nan("")}) {
    EXPECT_EQ(error_of({0, 0, 10, 0}, {0, 2, 10, 2}, fixed_config(bad))
                  .rfind("the satin spacing must be positive and finite", 0),
              0u)
        << bad;
  }
}

TEST(SatinExport, FixedAndAutomaticSpacingPlaceTheExpectedRungs) {
  Rails r = straight(10, 2);
  // Fixed 0.4 mm: 25 gaps plus the final rung, each crossed A then B.
  Polyline fixed = needles(generate_satin(r.a, r.b, fixed_config(0.4)));
  EXPECT_EQ(fixed.size(), 26u * 2);
  EXPECT_NEAR(fixed[2].x - fixed[0].x, 0.4, 1e-9);
  // Automatic spacing at 2 mm width: 0.46 mm.
  WireSatinConfig a = fixed_config(0.4);
  a.spacingMode.reset();
  Polyline autoPts = needles(generate_satin(r.a, r.b, a));
  EXPECT_NEAR(autoPts[2].x - autoPts[0].x, 0.46, 1e-9);
  EXPECT_EQ(autoPts.size(), 2u * (static_cast<std::size_t>(std::ceil(10 / 0.46)) + 1));
}

TEST(SatinInvariants, PointsOnCompensatedRailsSpacingAndNoCrossings) {
  for (const Shape& s : shapes()) {
    for (double pull : {0.0, 0.2}) {
      WireSatinConfig w = fixed_config(0.4);
      w.pullCompensationMm = pull;
      w.minInnerSpacingMm = 0;  // keeps every rung end on its rail (see InnerSpacing below)
      auto v = generate_satin(s.rails.a, s.rails.b, w);
      Polyline p = needles(v);
      ASSERT_GE(p.size(), 4u) << s.name;
      EXPECT_EQ(v, generate_satin(s.rails.a, s.rails.b, w)) << s.name;
      std::vector<std::pair<Point, Point>> rungs;
      for (std::size_t i = 0; i + 1 < p.size(); i += 2) rungs.push_back({p[i], p[i + 1]});
      for (std::size_t i = 0; i < rungs.size(); ++i) {
        auto [pa, pb] = rungs[i];
        // Each end lies `pull` beyond its rail, on the rung's line.
        EXPECT_NEAR(distance_to_polyline(pa, s.rails.a), pull, 0.05) << s.name << " rung " << i;
        EXPECT_NEAR(distance_to_polyline(pb, s.rails.b), pull, 0.05) << s.name << " rung " << i;
      }
      // Rung spacing along the outer rail matches the setting (the last gap may be shorter).
      for (std::size_t i = 1; i + 1 < rungs.size(); ++i) {
        double da = core::distance(rungs[i - 1].first, rungs[i].first);
        double db = core::distance(rungs[i - 1].second, rungs[i].second);
        double outer = std::max(da, db);
        EXPECT_NEAR(outer, 0.4 * (1 + (pull > 0 ? 0.1 : 0.0)), 0.4 * 0.1 + (pull > 0 ? 0.04 : 0))
            << s.name << " gap " << i;
      }
      // No rung crosses the next one.
      for (std::size_t i = 1; i < rungs.size(); ++i) {
        auto [a0, b0] = rungs[i - 1];
        auto [a1, b1] = rungs[i];
        double d1 = core::cross(b0 - a0, a1 - a0), d2 = core::cross(b0 - a0, b1 - a0);
        double d3 = core::cross(b1 - a1, a0 - a1), d4 = core::cross(b1 - a1, b0 - a1);
        EXPECT_FALSE(d1 * d2 < 0 && d3 * d4 < 0) << s.name << " rungs " << i - 1 << "," << i;
      }
      for (std::size_t i = 1; i < p.size(); ++i) EXPECT_GT(core::distance(p[i - 1], p[i]), 1e-9);
    }
  }
}

TEST(SatinInvariants, WithAutomaticUnderlayNoStitchJumpsAlongTheColumn) {
  for (const Shape& s : shapes()) {
    WireSatinConfig w = fixed_config(0.4);
    w.underlayMode.reset();
    Polyline p = needles(generate_satin(s.rails.a, s.rails.b, w));
    double widest = 0;
    for (std::size_t i = 0; i + 1 < s.rails.a.size(); i += 2)
      widest = std::max(
          widest, std::hypot(s.rails.a[i] - s.rails.b[i], s.rails.a[i + 1] - s.rails.b[i + 1]));
    // Underlay stitches are at most 3 mm; top stitches cross one rung, slanting a little.
    const double limit = std::max(3.0, widest) + 0.5;
    for (std::size_t i = 1; i < p.size(); ++i)
      EXPECT_LE(core::distance(p[i - 1], p[i]), limit) << s.name << " " << i;
  }
}

TEST(SatinInvariants, InnerSpacingKeepsCrowdedEndsApart) {
  const Shape tight = shapes().back();
  WireSatinConfig w = fixed_config(0.4);
  Polyline p = needles(generate_satin(tight.rails.a, tight.rails.b, w));
  std::size_t moved = 0;
  for (std::size_t i = 2; i + 1 < p.size(); i += 2) {
    for (std::size_t side = 0; side < 2; ++side) {
      Point prev = p[i - 2 + side], cur = p[i + side], other = p[i + 1 - side];
      double apart = core::distance(prev, cur);
      const auto& rail = side == 0 ? tight.rails.a : tight.rails.b;
      bool onRail = distance_to_polyline(cur, rail) < 1e-6;
      if (!onRail) ++moved;
      // Either far enough from the previous end, or moved the most it may (0.45 of the rung).
      EXPECT_TRUE(apart >= 0.2 - 1e-9 || distance_to_polyline(cur, rail) >=
                                             0.45 * core::distance(cur, other) / 0.55 - 1e-6)
          << i << " side " << side << " apart " << apart;
    }
  }
  EXPECT_GT(moved, 20u);  // the inner ends of the tight turn were moved
}

TEST(SatinExport, PullCompensationLengthensRungsAndIsCapped) {
  Rails r = straight(10, 2);
  WireSatinConfig w = fixed_config(0.4);
  w.pullCompensationMm = 0.2;
  Polyline p = needles(generate_satin(r.a, r.b, w));
  EXPECT_NEAR(core::distance(p[0], p[1]), 2.4, 1e-9);
  w.pullCompensationMm.reset();
  w.pullCompensationPct = 5.0;  // a factor of the width: capped at 0.45 of it per end
  p = needles(generate_satin(r.a, r.b, w));
  EXPECT_NEAR(core::distance(p[0], p[1]), 2 * 1.9, 1e-9);
  w.pullCompensationPct = 0.1;
  p = needles(generate_satin(r.a, r.b, w));
  EXPECT_NEAR(core::distance(p[0], p[1]), 2.4, 1e-9);
}

TEST(SatinExport, LongStitchesAreSplitEvenlyOrStaggered) {
  Rails r = straight(10, 12);
  WireSatinConfig w = fixed_config(0.4);
  w.maxStitchLengthMm = 7;
  Polyline even = needles(generate_satin(r.a, r.b, w));
  for (std::size_t i = 1; i < even.size(); ++i)
    EXPECT_LE(core::distance(even[i - 1], even[i]), 7 + 1e-9);
  // Each 12 mm stitch is split once, in its middle.
  EXPECT_NEAR(even[1].y, 0.0, 1e-9);
  EXPECT_NEAR(even[1].x, 0.0, 1e-9);

  w.splitMethod = "staggered";
  Polyline st = needles(generate_satin(r.a, r.b, w));
  for (std::size_t i = 1; i < st.size(); ++i) EXPECT_LE(core::distance(st[i - 1], st[i]), 7 + 1e-9);
  std::set<long> splitYs;
  for (Point q : st)
    if (std::abs(std::abs(q.y) - 6) > 1e-6) splitYs.insert(std::lround(q.y * 1000));
  EXPECT_GE(splitYs.size(), 4u);  // the split points move from stitch to stitch
}

TEST(SatinUnderlay, AutomaticBandsFollowTheColumnWidth) {
  // Observe the underlay by what it adds before the top stitches.
  auto underlay_points = [](double width, std::optional<std::string> bands) {
    Rails r = straight(30, width);
    WireSatinConfig w = fixed_config(0.4);
    w.underlayMode.reset();
    w.underlayBands = bands;
    Polyline with = needles(generate_satin(r.a, r.b, w));
    WireSatinConfig none = fixed_config(0.4);
    Polyline top = needles(generate_satin(r.a, r.b, none));
    return Polyline(with.begin(), with.end() - static_cast<long>(top.size()));
  };
  struct Case {
    double width;
    std::optional<std::string> bands;
    bool onCentre, onInset;
    int crossings;  // straight-across underlay stitches (zigzag passes)
  };
  for (Case c : {Case{0.8, {}, false, false, 0}, Case{2, {}, true, false, 0},
                 Case{4, {}, false, true, 0}, Case{7, {}, false, true, 1},
                 Case{12, {}, false, true, 2}, Case{7, "stretch", false, true, 2}}) {
    Polyline u = underlay_points(c.width, c.bands);
    bool centre =
        !u.empty() && std::all_of(u.begin(), u.end(), [](Point p) { return std::abs(p.y) < 1e-9; });
    EXPECT_EQ(centre, c.onCentre) << c.width;
    double inset = c.width / 2 - 0.4;
    bool contour = std::any_of(u.begin(), u.end(),
                               [&](Point p) { return std::abs(std::abs(p.y) - inset) < 1e-9; });
    EXPECT_EQ(contour, c.onInset) << c.width;
    // Zigzag underlay: stitches straight across the column, about ten per pass here.
    int across = 0;
    for (std::size_t i = 1; i < u.size(); ++i)
      if (std::abs(u[i].x - u[i - 1].x) < 1e-9 && std::abs(u[i].y - u[i - 1].y) > c.width / 2)
        ++across;
    int passes = across <= 2 ? 0 : (across < 15 ? 1 : 2);
    EXPECT_EQ(passes, c.crossings) << c.width << " " << across;
  }
  // Passes follow on from each other: one centre pass ending at the far end, then the contour
  // pass, never jump back along the column.
  Rails r = straight(30, 4);
  WireSatinConfig m = fixed_config(0.4);
  m.centerUnderlay = true;
  m.centerUnderlayRepeats = 1;
  m.contourUnderlay = true;
  m.zigzagUnderlay = true;
  Polyline all = needles(generate_satin(r.a, r.b, m));
  for (std::size_t i = 1; i < all.size(); ++i)
    EXPECT_LE(core::distance(all[i - 1], all[i]), 4.05) << i;  // a rung and its slant

  // A column shorter than its two end margins gets no underlay.
  Rails tiny = straight(1, 2);
  WireSatinConfig w = fixed_config(0.4);
  w.underlayMode.reset();
  EXPECT_EQ(generate_satin(tiny.a, tiny.b, w), generate_satin(tiny.a, tiny.b, fixed_config(0.4)));
}

TEST(SatinOrder, ClosedRingSewsPastItsSeam) {
  const double pi = std::numbers::pi;
  Rails ring;
  for (int i = 0; i < 64; ++i) {
    double t = 2 * pi * i / 64;
    ring.a.insert(ring.a.end(), {12 * std::cos(t), 12 * std::sin(t)});
    ring.b.insert(ring.b.end(), {9 * std::cos(t), 9 * std::sin(t)});
  }
  WireSatinConfig w = fixed_config(0.4);
  w.closed = true;
  Polyline p = needles(generate_satin(ring.a, ring.b, w));
  // The sewing passes its first rung again (seam overlap) and never leaves a gap there.
  EXPECT_GT(p.size() / 2, static_cast<std::size_t>(2 * pi * 12 / 0.4));
  Point first = p[0];
  std::size_t again = 0;
  for (std::size_t i = 2; i < p.size(); ++i)
    if (core::distance(p[i], first) < 1e-9) again = i;
  EXPECT_GT(again, 0u);
  EXPECT_GT(p.size() - again, 2u);  // and goes on past it
  for (std::size_t i = 1; i < p.size(); ++i) EXPECT_LT(core::distance(p[i - 1], p[i]), 3.2);
}

TEST(SatinOrder, ClosedRingWithEntryAndExitKeepsEveryStitchShort) {
  Rails ring;
  for (int i = 0; i < 64; ++i) {
    double t = 2 * std::numbers::pi * i / 64;
    ring.a.insert(ring.a.end(), {14 * std::cos(t), 14 * std::sin(t)});
    ring.b.insert(ring.b.end(), {7 * std::cos(t), 7 * std::sin(t)});  // 7 mm: contour + zigzag
  }
  WireSatinConfig w = fixed_config(0.4);
  w.underlayMode.reset();
  w.closed = true;
  w.entryPoint = Point{0, 15};
  w.exitPoint = Point{-15, 0};
  Polyline p = needles(generate_satin(ring.a, ring.b, w));
  EXPECT_EQ(p.front(), (Point{0, 15}));
  EXPECT_EQ(p.back(), (Point{-15, 0}));
  for (std::size_t i = 1; i < p.size(); ++i)
    EXPECT_LE(core::distance(p[i - 1], p[i]), 7.5) << i;  // the top's own 7 mm rungs at most
}

TEST(SatinOrder, CoarseRingReachesItsUnderlayInShortStitches) {
  // A four-sided ring: the underlay starts at a rail vertex that may lie most of a side away
  // from the rung where the top starts.
  Rails ring;
  for (int i = 0; i < 4; ++i) {
    double t = std::numbers::pi / 2 * i;
    ring.a.insert(ring.a.end(), {23 * std::cos(t), 23 * std::sin(t)});
    ring.b.insert(ring.b.end(), {17 * std::cos(t), 17 * std::sin(t)});
  }
  for (Point exit : {Point{12, -12}, Point{21, -3}, Point{-3, 21}}) {
    WireSatinConfig w;
    w.zigzagSpacingMm = 0.4;
    w.closed = true;
    w.exitPoint = exit;
    Polyline p = needles(generate_satin(ring.a, ring.b, w));
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), exit);
    for (std::size_t i = 1; i < p.size(); ++i)
      EXPECT_LE(core::distance(p[i - 1], p[i]), 6.5) << exit.x << " " << i;
  }
}

TEST(SatinOrder, ExitInTheMiddleStillSewsEveryRungAndEndsThere) {
  Rails r = straight(20, 3);
  WireSatinConfig w = fixed_config(0.5);
  w.exitPoint = Point{10, 0};
  Polyline p = needles(generate_satin(r.a, r.b, w));
  EXPECT_EQ(p.back(), (Point{10, 0}));
  for (int k = 0; k <= 40; ++k) {
    double x = 0.5 * k;
    bool seen = std::any_of(p.begin(), p.end(), [&](Point q) {
      return std::abs(q.x - x) < 1e-9 && std::abs(q.y - 1.5) < 1e-9;
    });
    EXPECT_TRUE(seen) << x;
  }
  // With an entry at the far end, the path starts there.
  w.entryPoint = Point{21, 0};
  p = needles(generate_satin(r.a, r.b, w));
  EXPECT_EQ(p.front(), (Point{21, 0}));
  EXPECT_EQ(p.back(), (Point{10, 0}));
}

TEST(SatinOrder, ExitInsideTheColumnJoinsItsTwoPartsUnderTheTop) {
  // The top is sewn in two parts that meet at the exit; the way from the end of the first part
  // to the start of the second is a run under the second, not one stitch spanning the gap.
  Rails r = straight(40, 3);
  for (double x : {8.0, 20.0, 31.0}) {
    WireSatinConfig w = fixed_config(0.4);
    w.exitPoint = Point{x, 0};
    Polyline p = needles(generate_satin(r.a, r.b, w));
    EXPECT_EQ(p.back(), (Point{x, 0}));
    for (std::size_t i = 1; i < p.size(); ++i)
      EXPECT_LE(core::distance(p[i - 1], p[i]), std::hypot(3.0, 0.4) + 1e-6) << x << " " << i;
  }
}

TEST(SatinBorders, SequencesPerBorderStyle) {
  Rails r = straight(1.2, 2);  // rungs at x = 0, 0.4, 0.8, 1.2
  auto run = [&](std::function<void(WireSatinConfig&)> set) {
    WireSatinConfig w = fixed_config(0.4);
    w.minInnerSpacingMm = 0;
    w.minEndSpacingMm = 0;
    set(w);
    return needles(generate_satin(r.a, r.b, w));
  };
  auto ys = [](const Polyline& p) {
    std::string s;
    for (Point q : p) s += q.y > 0 ? 'A' : 'B';
    return s;
  };
  EXPECT_EQ(ys(run([](auto&) {})), "ABABABAB");
  EXPECT_EQ(ys(run([](auto& w) { w.border = "zigzag"; })), "ABAB");
  EXPECT_EQ(ys(run([](auto& w) { w.satinCount = 2; })), "ABAABAABAABA");
  EXPECT_EQ(ys(run([](auto& w) { w.border = "square"; })), "AABBAAB");
  EXPECT_EQ(ys(run([](auto& w) { w.border = "estitch"; })), "ABAABAABAABA");
  Polyline raised = run([](auto& w) { w.raisedLayers = 2; });
  EXPECT_EQ(raised.size(), 15u);
  EXPECT_EQ(raised.back(), raised.front());
}

}  // namespace
}  // namespace fennorbeck::stitch

namespace fennorbeck::stitch {
namespace {

// Rung end pairs of a plain satin top (A, B per rung).
std::vector<std::pair<Point, Point>> rung_pairs(const Polyline& p) {
  std::vector<std::pair<Point, Point>> r;
  for (std::size_t i = 0; i + 1 < p.size(); i += 2) r.push_back({p[i], p[i + 1]});
  return r;
}

TEST(SatinRungs, ShortStitchesShortenEverySecondCrowdedEnd) {
  // A tight turn: inner ends (rail A, radius 1 mm) crowd, outer ends (radius 5 mm) do not.
  std::vector<double> a, b;
  for (int i = 0; i <= 60; ++i) {
    double t = i / 60.0 * std::numbers::pi;
    a.insert(a.end(), {std::cos(t), std::sin(t)});
    b.insert(b.end(), {5 * std::cos(t), 5 * std::sin(t)});
  }
  WireSatinConfig w = fixed_config(0.4);
  w.minInnerSpacingMm = 0;
  w.shortStitchInset = 0.4;
  w.shortStitchDistanceMm = 0.25;
  auto r = rung_pairs(needles(generate_satin(a, b, w)));
  std::size_t shortened = 0, kept = 0;
  for (std::size_t i = 1; i + 1 < r.size(); ++i) {
    double inner = core::length(r[i].first);
    // (The rails are chords of the circles, so radii are exact only to about 0.002 mm.)
    if (inner > 1.1) {
      ++shortened;
      EXPECT_NEAR(inner, 1 + 0.4 * 2, 0.002);  // 40 % of the way to the rung's middle (radius 3)
    } else {
      ++kept;
    }
    EXPECT_NEAR(core::length(r[i].second), 5, 0.002);  // outer ends untouched
  }
  EXPECT_NEAR(static_cast<double>(shortened), static_cast<double>(kept), 2.0);
}

TEST(SatinRungs, JaggedEdgeAndHandStitchAreSeededAndOneSided) {
  std::vector<double> a = {0, 2, 20, 2}, b = {0, -2, 20, -2};
  WireSatinConfig w = fixed_config(0.4);
  w.jaggedEdge = WireJaggedEdge{"left", 10u, 1.0, 3.0};
  auto v = generate_satin(a, b, w);
  EXPECT_EQ(v, generate_satin(a, b, w));
  auto r = rung_pairs(needles(v));
  std::size_t rough = 0;
  for (const auto& [pa, pb] : r) {
    EXPECT_NEAR(pb.y, -2, 1e-9);  // the right side (rail B) keeps its edge
    EXPECT_LE(pa.y, 2 + 1e-9);
    EXPECT_GE(pa.y, 1 - 1e-9);  // shortened by at most the range
    if (pa.y < 2 - 1e-9) ++rough;
  }
  EXPECT_GT(rough, r.size() / 2);
  w.jaggedEdge->seed = 4.0;
  EXPECT_NE(v, generate_satin(a, b, w));

  WireSatinConfig h = fixed_config(0.4);
  h.handStitch = WireHandStitch{0, 0, 3, 0, 1};  // two extra rungs between every pair
  EXPECT_EQ(needles(generate_satin(a, b, h)).size(), 2 * (51 + 50 * 2));
}

TEST(SatinBorders, EStitchRunsAlongItsSpine) {
  std::vector<double> a = {0, 1, 0.8, 1}, b = {0, -1, 0.8, -1};  // rungs at 0, 0.4, 0.8
  WireSatinConfig w = fixed_config(0.4);
  w.minInnerSpacingMm = 0;
  w.minEndSpacingMm = 0;
  w.border = "estitch";
  w.eStitchRuns = 3;
  Polyline p = needles(generate_satin(a, b, w));
  // Per rung: A, B, A, then two points back and forth along rail A to the next rung.
  std::vector<double> xs;
  for (Point q : p) xs.push_back(q.x);
  EXPECT_EQ(xs, (std::vector<double>{0, 0, 0, 0.4, 0, 0.4, 0.4, 0.4, 0.8, 0.4, 0.8, 0.8, 0.8}));
}

}  // namespace
}  // namespace fennorbeck::stitch
