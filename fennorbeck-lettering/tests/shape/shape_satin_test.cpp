#include "fennorbeck/lettering/shape_satin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering {
namespace {

using core::Point;

// A shape as the export receives it: straight contours (handles on their anchors).
struct Flat {
  std::vector<double> anchors;
  std::vector<std::uint32_t> lengths;
  void add(const std::vector<Point>& c) {
    for (Point p : c) anchors.push_back(p.x), anchors.push_back(p.y);
    lengths.push_back(std::uint32_t(c.size()));
  }
  ShapeSatinResult run(double overlap = 0, double angle = NAN, std::vector<double> entry = {},
                       std::vector<double> exit = {}) const {
    return shape_satin_columns(anchors, anchors, anchors, lengths, entry, exit, overlap, {}, angle);
  }
};

std::vector<Point> polygon(int n, double r, double phase = 0, Point c = {0, 0}, double r2 = -1) {
  std::vector<Point> out;
  for (int i = 0; i < n; ++i) {
    const double a = phase + 2 * M_PI * i / n;
    const double rr = r2 > 0 && i % 2 ? r2 : r;
    out.push_back(c + Point{rr * std::cos(a), rr * std::sin(a)});
  }
  return out;
}
std::vector<Point> rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
std::vector<Point> reversed(std::vector<Point> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

std::map<std::string, Flat> shapes() {
  std::map<std::string, Flat> s;
  s["rectangle"].add(rect(0, 0, 40, 10));
  s["annulus"].add(polygon(96, 20)), s["annulus"].add(reversed(polygon(96, 12)));
  s["square with hole"].add(rect(0, 0, 30, 30)), s["square with hole"].add(reversed(rect(10, 10, 20, 20)));
  s["two holes"].add(rect(0, 0, 20, 40));
  s["two holes"].add(reversed(rect(5, 5, 15, 17))), s["two holes"].add(reversed(rect(5, 23, 15, 35)));
  s["star"].add(polygon(10, 20, M_PI / 2, {0, 0}, 8));
  s["E"].add({{0, 0}, {30, 0}, {30, 6}, {6, 6}, {6, 17}, {24, 17}, {24, 23}, {6, 23}, {6, 34}, {30, 34}, {30, 40}, {0, 40}});
  s["U"].add({{0, 40}, {0, 8}, {8, 0}, {22, 0}, {30, 8}, {30, 40}, {24, 40}, {24, 10}, {20, 6}, {10, 6}, {6, 10}, {6, 40}});
  s["L"].add({{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}});
  // Two holes nearer each other (3) than the outline (5): the bar between them is cut out.
  s["bar between holes"].add(rect(0, 0, 40, 40));
  s["bar between holes"].add(reversed(rect(5, 5, 35, 18))), s["bar between holes"].add(reversed(rect(5, 21, 35, 35)));
  // Three bars crossing at the centre (six arms, 8 wide, 40 across).
  s["asterisk"].add([] {
    std::vector<Point> star;
    for (int k = 0; k < 6; ++k) {
      const double a = k * M_PI / 3, b = a + M_PI / 6;
      const Point d{std::cos(a), std::sin(a)}, n{-std::sin(a), std::cos(a)};
      star.push_back(Point{20, 20} + d * 20.0 - n * 4.0);
      star.push_back(Point{20, 20} + d * 20.0 + n * 4.0);
      star.push_back(Point{20, 20} + Point{std::cos(b), std::sin(b)} * 8.0);
    }
    return star;
  }());
  s["plus"].add({{15, 0}, {25, 0}, {25, 15}, {40, 15}, {40, 25}, {25, 25}, {25, 40}, {15, 40}, {15, 25}, {0, 25}, {0, 15}, {15, 15}});
  s["ellipse"].add([] {
    std::vector<Point> e;
    for (int i = 0; i < 80; ++i) e.push_back({30 * std::cos(2 * M_PI * i / 80), 12 * std::sin(2 * M_PI * i / 80)});
    return e;
  }());
  return s;
}

core::Rings rings_of(const Flat& f) {
  core::Rings out;
  std::size_t k = 0;
  for (std::uint32_t l : f.lengths) {
    core::Ring r;
    for (std::uint32_t i = 0; i < l; ++i, ++k) r.push_back({f.anchors[2 * k], f.anchors[2 * k + 1]});
    out.push_back(r);
  }
  return out;
}

// The contours the reading takes (straight segments, no handles).
std::vector<std::vector<core::BezierPoint>> contours_of(const Flat& f) {
  std::vector<std::vector<core::BezierPoint>> out;
  std::size_t k = 0;
  for (std::uint32_t l : f.lengths) {
    out.emplace_back();
    for (std::uint32_t i = 0; i < l; ++i, ++k) out.back().push_back({f.anchors[2 * k], f.anchors[2 * k + 1], {}, {}, {}});
  }
  return out;
}

double outside_distance(Point p, const core::Rings& rings) {
  if (core::ring_containment_count(p, rings)) return 0;
  double d = INFINITY;
  for (const auto& r : rings)
    for (std::size_t i = 0; i < r.size(); ++i) d = std::min(d, core::point_segment_distance(p, r[i], r[(i + 1) % r.size()]));
  return d;
}

TEST(ShapeSatin, ArgumentChecksInOrder) {
  const std::vector<double> tri = {0, 0, 10, 0, 0, 10};
  const std::vector<double> five = {0, 0, 10, 0, 10, 10, 0, 10, 5, 5};
  // A comb whose outline at 150 across runs to some 30,000 units: too long to analyse.
  std::vector<double> comb;
  for (int i = 0; i < 400; ++i) comb.push_back(i), comb.push_back(i % 2 ? 100 : 0);
  comb.push_back(399), comb.push_back(-5), comb.push_back(0), comb.push_back(-5);
  struct Case {
    const char* name;
    std::vector<double> anchors, handles, entry, exit, guides;
    std::vector<std::uint32_t> lengths;
    std::string text;
  };
  const std::string g = "guides must be finite [x0, y0, x1, y1] quadruples";
  const std::string arrays = "shape path arrays must be equal even lengths (x, y pairs)";
  const std::string lens = "contour lengths must be at least 2 each and add up to the anchors";
  const std::vector<Case> cases = {
      {"guides of six", tri, tri, {}, {}, {0, 0, 1, 1, 2, 2}, {}, g},
      {"non-finite guide", tri, tri, {}, {}, {0, 0, NAN, 1}, {}, g},
      {"guides before arrays", {0}, tri, {}, {}, {1}, {}, g},
      {"odd arrays", {0, 0, 1}, {0, 0, 1}, {}, {}, {}, {}, arrays},
      {"unequal arrays", tri, {0, 0}, {}, {}, {}, {}, arrays},
      {"entry of one number", tri, tri, {1}, {}, {}, {}, "entry point must be [x, y] or empty"},
      {"exit of three", tri, tri, {}, {1, 2, 3}, {}, {}, "exit point must be [x, y] or empty"},
      {"a contour of one point", tri, tri, {}, {}, {}, {3, 1}, lens},
      {"lengths not adding up", five, five, {}, {}, {}, {3, 3}, lens},
      {"non-finite anchor", {0, 0, 10, 0, NAN, 10}, {0, 0, 10, 0, NAN, 10}, {}, {}, {}, {}, "shape has no area to read"},
      {"infinite handle", tri, {0, 0, INFINITY, 0, 0, 10}, {}, {}, {}, {}, "shape has no area to read"},
      {"zero area", {0, 0, 5, 5, 10, 10}, {0, 0, 5, 5, 10, 10}, {}, {}, {}, {}, "shape has no area to read"},
      {"figure of eight", {0, 0, 10, 10, 10, 0, 0, 10}, {0, 0, 10, 10, 10, 0, 0, 10}, {}, {}, {}, {}, "shape has no area to read"},
      {"outline too long to analyse", comb, comb, {}, {}, {}, {}, "shape has no area to read"},
  };
  for (const Case& c : cases) {
    try {
      shape_satin_columns(c.anchors, c.handles, c.handles, c.lengths, c.entry, c.exit, 0, c.guides, NAN);
      ADD_FAILURE() << c.name;
    } catch (const ShapeSatinError& e) {
      EXPECT_EQ(std::string(e.what()), c.text) << c.name;
    }
  }
  // An empty length list reads the ten numbers as one contour of five points.
  EXPECT_NO_THROW(shape_satin_columns(five, five, five, {}, {}, {}, 0, {}, NAN));
}

TEST(ShapeSatin, ReadingsOfTestShapes) {
  struct Want {
    std::string symmetry;
    int cuts;
    std::size_t columns;  // 0: any
    bool closed;
  };
  const std::map<std::string, Want> wants = {
      {"rectangle", {"D2", 0, 1, false}}, {"annulus", {"isotropic", 2, 1, true}},
      {"square with hole", {"D4", 2, 1, true}}, {"star", {"D5", -1, 0, false}},
      {"E", {"mirror", -1, 0, false}},       {"U", {"mirror", -1, 0, false}},
      {"L", {"mirror", 1, 2, false}},        {"ellipse", {"D2", 0, 1, false}},
      {"two holes", {"D2", -1, 0, false}}, {"bar between holes", {"D4", -1, 0, false}},
      {"asterisk", {"D6", -1, 0, false}},     {"plus", {"D4", -1, 0, false}},
  };
  for (const auto& [name, shape] : shapes()) {
    SCOPED_TRACE(name);
    const ShapeSatinResult r = shape.run();
    const Want& w = wants.at(name);
    EXPECT_EQ(r.symmetry, w.symmetry);
    if (w.cuts >= 0) EXPECT_EQ(r.cuts, w.cuts);
    if (w.columns) EXPECT_EQ(r.columns.size(), w.columns);
    const core::Rings rings = rings_of(shape);
    int jumps = 0, trims = 0;
    double travel = 0;
    for (const ShapeColumn& c : r.columns) {
      EXPECT_EQ(c.closed, w.closed);
      ASSERT_EQ(c.left.size(), c.right.size());
      for (std::size_t i = 0; i + 1 < c.left.size(); i += 2) {
        EXPECT_LE(outside_distance({c.left[i], c.left[i + 1]}, rings), 0.05) << c.left[i] << "," << c.left[i + 1] << " col " << (&c - &r.columns[0]) << " of " << r.columns.size() << " n " << c.left.size() / 2 << " at " << i / 2;
        EXPECT_LE(outside_distance({c.right[i], c.right[i + 1]}, rings), 0.05);
      }
      jumps += c.connector.kind == "jump" || c.connector.kind == "trim";
      trims += c.connector.kind == "trim";
      if (c.connector.kind == "run") {
        for (std::size_t i = 0; i + 1 < c.connector.points.size(); i += 2) {
          const Point p{c.connector.points[i], c.connector.points[i + 1]};
          EXPECT_LE(outside_distance(p, rings), 0.05);
          if (i >= 2) travel += std::hypot(p.x - c.connector.points[i - 2], p.y - c.connector.points[i - 1]);
        }
      }
    }
    EXPECT_EQ(r.jumps, jumps);
    EXPECT_EQ(r.trims, trims);
    EXPECT_NEAR(r.travelHidden + r.travelVisible, travel, 1e-6);
    // Quads cover the shape; rung midpoints stay near it.
    double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
    for (const auto& ring : rings)
      for (Point p : ring) lx = std::min(lx, p.x), ly = std::min(ly, p.y), hx = std::max(hx, p.x), hy = std::max(hy, p.y);
    const double side = std::max(hx - lx, hy - ly);
    std::vector<std::array<Point, 4>> quads;
    for (const ShapeColumn& c : r.columns) {
      const std::size_t n = c.left.size() / 2;
      for (std::size_t i = 0; i < n; ++i) {
        const Point mid{(c.left[2 * i] + c.right[2 * i]) / 2, (c.left[2 * i + 1] + c.right[2 * i + 1]) / 2};
        EXPECT_LE(outside_distance(mid, rings), 0.9 / 150 * side);
      }
      for (std::size_t i = 0; i + 1 < n + (c.closed ? 1 : 0); ++i) {
        const std::size_t j = (i + 1) % n;
        quads.push_back({Point{c.left[2 * i], c.left[2 * i + 1]}, Point{c.left[2 * j], c.left[2 * j + 1]},
                         Point{c.right[2 * j], c.right[2 * j + 1]}, Point{c.right[2 * i], c.right[2 * i + 1]}});
      }
    }
    int inside = 0, covered = 0;
    for (int gx = 0; gx < 200; ++gx)
      for (int gy = 0; gy < 200; ++gy) {
        const Point p{lx + (gx + 0.5) * (hx - lx) / 200, ly + (gy + 0.5) * (hy - ly) / 200};
        if (!core::ring_containment_count(p, rings)) continue;
        ++inside;
        for (const auto& q : quads)
          if (core::point_in_ring(p, core::Ring(q.begin(), q.end()))) {
            ++covered;
            break;
          }
      }
    EXPECT_GE(double(covered) / inside, 0.95);
  }
}

// Where three strokes meet, a patch of its own is read as one column with the junction flag;
// so is a part that the split search cut out between cuts (the centre of a plus or a star).
// Sewing joins that column to the strokes that continue it and divides it where other strokes
// end on it: the flag stays with the parts made of the patch's own rungs, near the centre.
TEST(ShapeSatin, JunctionsAndPartsBetweenCutsGetJunctionColumns) {
  struct Want {
    int columns;
    Point centre;
    double reach;  // rung midpoints of a junction column lie this near the centre
  };
  const std::map<std::string, Want> wants = {{"asterisk", {1, {20, 20}, 9.0}},
                                             {"plus", {1, {20, 20}, 7.5}},
                                             {"star", {1, {0, 0}, 8.5}},
                                             {"E", {0, {}, 0}}};
  for (const auto& [name, want] : wants) {
    SCOPED_TRACE(name);
    clear_reading_cache();
    const auto reading = read_shape_satin(contours_of(shapes().at(name)), {});
    ASSERT_TRUE(reading);
    EXPECT_EQ(std::count(reading->junction.begin(), reading->junction.end(), true), want.columns);
    const ShapeSatinResult r = shapes().at(name).run();
    int junctions = 0;
    for (const ShapeColumn& c : r.columns) {
      if (!c.junction) continue;
      ++junctions;
      for (std::size_t i = 0; i + 1 < c.left.size(); i += 2)
        EXPECT_LE(std::hypot((c.left[i] + c.right[i]) / 2 - want.centre.x, (c.left[i + 1] + c.right[i + 1]) / 2 - want.centre.y),
                  want.reach);
    }
    EXPECT_EQ(junctions > 0, want.columns > 0);
  }
}

// A loop drawn from one anchor back onto itself (a fuzzer's find): the analysis leaves its
// stroke region with dozens of sliver holes, which are no holes of the shape and are not cut.
TEST(ShapeSatin, SliverHolesOfAStrokeRegionAreNotCut) {
  std::vector<std::vector<core::BezierPoint>> c(1);
  c[0].push_back({0, 0, Point{0.01171875, 0}, {}, {}});
  c[0].push_back({0, 0, Point{10, 40}, Point{0, 40}, {}});
  c[0].push_back({10, 40, Point{10, 0}, Point{10, 0}, {}});
  c[0].push_back({10, 0, Point{0, 0}, Point{0, 0}, {}});
  clear_reading_cache();
  const auto r = read_shape_satin(c, {});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->columns.empty());
  EXPECT_EQ(r->cuts, 0);
}

TEST(ShapeSatin, CutsBetweenNearHolesGiveTheBarItsOwnColumn) {
  const ShapeSatinResult r = shapes().at("bar between holes").run();
  EXPECT_GE(r.cuts, 4);
  // The bar (y 18..21, x 5..35) is one column running along it: its rungs lie across the bar.
  int bars = 0;
  for (const ShapeColumn& c : r.columns) {
    bool inBar = !c.left.empty();
    for (std::size_t i = 0; i + 1 < c.left.size(); i += 2)
      inBar = inBar && c.left[i + 1] > 17.9 && c.left[i + 1] < 21.1 && c.right[i + 1] > 17.9 && c.right[i + 1] < 21.1;
    if (!inBar) continue;
    ++bars;
    EXPECT_NEAR(std::abs(c.left.front() - c.left[c.left.size() - 2]), 30, 1.0);
  }
  EXPECT_EQ(bars, 1);
}

// A strip with a bump in the middle of one side reads the same from either end: the matching
// is averaged with its reversal, so the rails pair the same way mirrored across the middle.
TEST(ShapeSatin, SymmetricPieceReadsAsASymmetricColumn) {
  std::vector<Point> strip;
  for (int i = 0; i <= 40; ++i) strip.push_back({i * 1.0, -6});
  for (int i = 40; i >= 0; --i) strip.push_back({i * 1.0, 6 + 3 * std::exp(-(i - 20) * (i - 20) / 9.0)});
  Flat f;
  f.add(strip);
  clear_reading_cache();
  const ShapeSatinResult r = f.run();
  ASSERT_EQ(r.columns.size(), 1u);
  const ShapeColumn& c = r.columns[0];
  // The pairing of the rails as x on one rail -> x on the other, between the rungs.
  std::vector<std::pair<double, double>> pairing;
  for (std::size_t i = 0; i + 1 < c.left.size(); i += 2) pairing.push_back({c.left[i], c.right[i]});
  std::sort(pairing.begin(), pairing.end());
  ASSERT_GE(pairing.size(), 4u);
  auto other = [&](double x) {
    const auto it = std::lower_bound(pairing.begin(), pairing.end(), std::make_pair(x, -1e300));
    if (it == pairing.begin()) return it->second;
    if (it == pairing.end()) return pairing.back().second;
    const auto& [x0, y0] = *(it - 1);
    const auto& [x1, y1] = *it;
    return x1 > x0 ? y0 + (x - x0) / (x1 - x0) * (y1 - y0) : y1;
  };
  double worstMirror = 0;
  for (const auto& [x, y] : pairing) worstMirror = std::max(worstMirror, std::abs(other(40 - x) - (40 - y)));
  // Unaveraged, the matching leans one way through the bump: about 0.35 mm off.
  EXPECT_LT(worstMirror, 0.15);
}

TEST(ShapeSatin, LShapeSplitsAtItsInnerCornerAndAnEllipseNever) {
  const auto l = read_shape_satin(contours_of(shapes().at("L")), {});
  ASSERT_TRUE(l);
  EXPECT_EQ(l->cuts, 1);
  EXPECT_EQ(l->columns.size(), 2u);
  // The cut aimed from the sharp inner corner costs 0.1 (any other cut 0.2), and the legs read
  // better than the L as one column.
  EXPECT_DOUBLE_EQ(l->penalty, 0.1);
  EXPECT_LT(l->score, 0.5);
  const auto e = read_shape_satin(contours_of(shapes().at("ellipse")), {});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->cuts, 0);
  EXPECT_EQ(e->columns.size(), 1u);
}

TEST(ShapeSatin, OverlapIsClampedAndNonFiniteCountsAsNone) {
  const Flat e = shapes().at("E");
  auto rails = [](const ShapeSatinResult& r) {
    std::vector<double> all;
    for (const ShapeColumn& c : r.columns) all.insert(all.end(), c.left.begin(), c.left.end());
    return all;
  };
  EXPECT_EQ(rails(e.run(5)), rails(e.run(2)));
  EXPECT_EQ(rails(e.run(-1)), rails(e.run(0)));
  EXPECT_EQ(rails(e.run(NAN)), rails(e.run(0)));
}

TEST(ShapeSatin, FirstConnectorByDistanceFromTheEntry) {
  const Flat r = shapes().at("rectangle");
  const ShapeSatinResult base = r.run();
  ASSERT_EQ(base.columns.size(), 1u);
  for (const auto& [gap, kind] : std::vector<std::pair<double, std::string>>{{0.2, "none"}, {5, "jump"}, {15, "trim"}}) {
    // Entry straight outside the column's start.
    const double sx = base.columns[0].left[0], sy = base.columns[0].left[1];
    const double out = sy > 5 ? 1 : -1;
    const ShapeSatinResult a = r.run(0, NAN, {sx, sy + out * gap}, {40, 20});
    ASSERT_EQ(a.columns.size(), 1u);
    EXPECT_EQ(a.columns[0].left[0], sx);
    EXPECT_EQ(a.columns[0].left[1], sy);
    EXPECT_EQ(a.columns[0].connector.kind, kind) << gap;
    EXPECT_EQ(a.jumps, kind == "none" ? 0 : 1);
    EXPECT_EQ(a.trims, kind == "trim" ? 1 : 0);
    ASSERT_TRUE(a.exit);
    EXPECT_GT(a.exitGap, 0);
  }
}

// The U read straight across has two legs and a bottom: the way between them runs inside the
// shape whenever that is cheaper than a jump or trim, and then stays hidden under later columns.
TEST(ShapeSatin, RunsInsideTheShapeBeatJumpsAndTrimsWhenCheaper) {
  for (double angle : {0.0, 90.0}) {
    const ShapeSatinResult r = shapes().at("U").run(0, angle);
    for (std::size_t k = 1; k < r.columns.size(); ++k) {
      const ShapeColumn& prev = r.columns[k - 1];
      const ShapeColumn& c = r.columns[k];
      const Point end{prev.right[prev.right.size() - 2], prev.right.back()};
      const Point start{c.left[0], c.left[1]};
      const double d = std::hypot(end.x - start.x, end.y - start.y);
      const std::string want = d < 0.3 ? "none" : d <= 10 ? "jump" : "trim";
      // A run replaces the connector the distance alone would give, never a "none".
      if (c.connector.kind != "run") EXPECT_EQ(c.connector.kind, want) << angle;
      else EXPECT_NE(want, "none") << angle;
    }
    EXPECT_EQ(r.travelVisible, 0.0) << angle;  // the runs it takes lie under unsewn columns
  }
}

TEST(ShapeSatin, RingIsOneClosedColumnStartingAtTheEntry) {
  const ShapeSatinResult r = shapes().at("annulus").run(0, NAN, {3, 4});
  ASSERT_EQ(r.columns.size(), 1u);
  EXPECT_TRUE(r.columns[0].closed);
  EXPECT_EQ(r.columns[0].connector.kind, "none");
  EXPECT_EQ(r.columns[0].connector.points, (std::vector<double>{3, 4}));
}

TEST(ShapeSatin, StraightReadingRunsAcrossTheAngle) {
  for (double angle : {0.0, 90.0, 30.0}) {
    const ShapeSatinResult r = shapes().at("U").run(0, angle);
    ASSERT_FALSE(r.columns.empty()) << angle;
    const double a = angle * M_PI / 180;
    for (const ShapeColumn& c : r.columns) {
      EXPECT_FALSE(c.junction);
      for (std::size_t i = 0; i + 1 < c.left.size(); i += 2) {
        const double dx = c.right[i] - c.left[i], dy = c.right[i + 1] - c.left[i + 1];
        // Rungs lie along the satin direction.
        EXPECT_NEAR(-dx * std::sin(a) + dy * std::cos(a), 0, 1e-6) << angle;
      }
    }
  }
  // At 0 degrees the U's legs and its bottom make three columns.
  EXPECT_EQ(shapes().at("U").run(0, 0).columns.size(), 3u);
}

TEST(ShapeSatin, CacheComparesWholeKeysAndEvictsLeastRecentlyUsed) {
  const Flat a = shapes().at("star"), b = shapes().at("L");
  clear_reading_cache();
  const ShapeSatinResult ra = a.run(), rb = b.run();
  set_reading_hash_for_tests([](const std::string&) { return 7; });
  const ShapeSatinResult ca = a.run(), cb = b.run();
  EXPECT_EQ(ca.symmetry, ra.symmetry);
  EXPECT_EQ(cb.symmetry, rb.symmetry);
  EXPECT_EQ(ca.columns.size(), ra.columns.size());
  EXPECT_EQ(cb.columns.size(), rb.columns.size());
  EXPECT_EQ(a.run().columns[0].left, ra.columns[0].left);  // a hit on the shared hash
  EXPECT_EQ(reading_cache_stats().entries, 2u);
  set_reading_hash_for_tests(nullptr);

  set_reading_cache_limit_for_tests(1);  // room for one reading only
  a.run(), b.run();
  EXPECT_EQ(reading_cache_stats().entries, 1u);
  const auto before = reading_cache_stats().misses;
  EXPECT_EQ(a.run().columns[0].left, ra.columns[0].left);  // evicted: read again, identically
  EXPECT_EQ(reading_cache_stats().misses, before + 1);
  set_reading_cache_limit_for_tests(0);
  clear_reading_cache();
}

// A guide across the rectangle becomes one of its rungs; one that ends too far from the outline
// is ignored (the reading is then the plain one, read anew under its own key).
TEST(ShapeSatin, GuidesBecomeFixedRungs) {
  const Flat r = shapes().at("rectangle");
  auto with = [&](std::vector<double> guides) {
    return shape_satin_columns(r.anchors, r.anchors, r.anchors, r.lengths, {}, {}, 0, guides, NAN);
  };
  auto has_rung = [](const ShapeSatinResult& res, Point a, Point b) {
    for (const ShapeColumn& c : res.columns)
      for (std::size_t i = 0; i + 1 < c.left.size(); i += 2) {
        const Point l{c.left[i], c.left[i + 1]}, q{c.right[i], c.right[i + 1]};
        // Rung ends snap to outline vertices within 1.5 units (0.4 mm here).
        if ((core::distance(l, a) < 0.41 && core::distance(q, b) < 0.41) ||
            (core::distance(l, b) < 0.41 && core::distance(q, a) < 0.41))
          return true;
      }
    return false;
  };
  clear_reading_cache();
  const ShapeSatinResult plain = with({});
  const ShapeSatinResult guided = with({17, -1, 23, 11});
  EXPECT_TRUE(has_rung(guided, {17, 0}, {23, 10}));
  EXPECT_FALSE(has_rung(plain, {17, 0}, {23, 10}));
  const auto before = reading_cache_stats().misses;
  const ShapeSatinResult far = with({17, -3, 23, 11});  // 3 mm is 11 units at 150 across
  EXPECT_EQ(reading_cache_stats().misses, before + 1);
  ASSERT_EQ(far.columns.size(), plain.columns.size());
  EXPECT_EQ(far.columns[0].left, plain.columns[0].left);
}

TEST(ShapeSatin, SymmetryLabels) {
  const std::vector<std::pair<core::Ring, std::string>> cases = {
      {polygon(90, 20), "isotropic"},
      {rect(0, 0, 10, 10), "D4"},
      {polygon(3, 20), "D3"},
      {rect(0, 0, 40, 10), "D2"},
      {{{0, 0}, {10, 0}, {13, 5}, {4, 9}, {-2, 6}}, "none"},
  };
  for (const auto& [ring, label] : cases) EXPECT_EQ(ring_symmetry(ring), label) << label;
}

// Rungs of a straight strip whose pairing jogs back and forth along the rails (150 long, 20
// across, normalised units); the strip's outline for the outside test.
SatinColumn jogging_strip() {
  SatinColumn c;
  for (int i = 0; i <= 15; ++i) {
    const double jog = i == 0 || i == 15 ? 0 : (i % 2 ? 4 : -4);
    c.rungs.push_back({Point{10.0 * i, 20}, Point{std::clamp(10.0 * i + jog, 0.0, 150.0), 0}});
  }
  return c;
}

}  // namespace

namespace shape_detail {
std::vector<core::Rings> regions_to_read(const std::vector<core::Rings>& strokeRegions,
                                         const std::vector<core::Polyline>& lines, const core::Rings& patches,
                                         const core::Rings& shape);
void join_and_divide(std::vector<SatinColumn>& cols, std::vector<bool>& junction);
void regularise_column(SatinColumn& c, const core::Rings& shape, double scale,
                       const std::vector<std::pair<Point, Point>>& guides);
std::pair<core::Ring, std::vector<char>> mirror_symmetrised_corners(const core::Ring& ring,
                                                                    const std::vector<char>& corner,
                                                                    Point centre, double axisDeg);
}

namespace {

// A corner on one side of a mirror gets its image: on a vertex within 1.5, or on a vertex
// inserted where the outline passes within 2.0; an image farther from the outline is dropped.
TEST(ShapeSatin, CornersAreMirroredOntoTheOutline) {
  core::Ring square;  // 100 across, vertices every 5 (centred on x = 50)
  for (int i = 0; i < 20; ++i) square.push_back({5.0 * i, 0});
  for (int i = 0; i < 20; ++i) square.push_back({100, 5.0 * i});
  for (int i = 0; i < 20; ++i) square.push_back({100 - 5.0 * i, 100});
  for (int i = 0; i < 20; ++i) square.push_back({0, 100 - 5.0 * i});
  square.insert(square.begin() + 1, Point{2, 0});  // its image, (98, 0), falls between vertices
  square.insert(square.begin() + 62, Point{96, 103});  // a spike: its image (4, 103) is 3 off
  ASSERT_EQ(square[62], (Point{96, 103}));
  auto flagged = [](const core::Ring& r, const std::vector<char>& c) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < r.size(); ++i)
      if (c[i]) out.push_back(r[i]);
    std::sort(out.begin(), out.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    return out;
  };
  std::vector<char> corner(square.size(), 0);
  corner[0] = 1;                             // (0, 0): its image (100, 0) is a vertex
  corner[1] = 1;                             // (2, 0)
  corner[62] = 1;                            // (96, 103)
  const auto [ring, flags] = shape_detail::mirror_symmetrised_corners(square, corner, {50, 50}, 90);
  EXPECT_EQ(ring.size(), square.size() + 1);
  EXPECT_EQ(flagged(ring, flags),
            (std::vector<Point>{{0, 0}, {2, 0}, {96, 103}, {98, 0}, {100, 0}}));
}

// Two stroke regions overlapping by more than 56.25: the overlap stays with the stroke that ends
// in it, else with the less upright one, else with the smaller region; the other loses it, and
// of what it keeps, rings of 56.25 or less go too. A smaller overlap stays with both.
TEST(ShapeSatin, OverlapsOfStrokeRegionsGoToOneStroke) {
  const core::Ring shape = {{-60, -60}, {60, -60}, {60, 60}, {-60, 60}};
  auto box = [](double x0, double y0, double x1, double y1) { return core::Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; };
  auto line = [](Point a, Point b) {
    core::Polyline l;
    for (int i = 0; i <= 100; ++i) l.push_back(a + (b - a) * (i / 100.0));
    return l;
  };
  auto area = [](const core::Rings& rs) {
    double a = 0;
    for (const auto& r : rs) a += ring_signed_area(r);
    return a;
  };
  struct Case {
    const char* name;
    core::Ring a, b;        // the two regions
    core::Polyline la, lb;  // their centre lines
    double areaA, areaB;    // what each keeps
  };
  const core::Ring bar = box(-50, -10, 50, 10);
  const core::Polyline level = line({-50, 0}, {50, 0});
  const std::vector<Case> cases = {
      {"a stem ending in a bar keeps the overlap", bar, box(-10, -50, 10, 10), level, line({0, -50}, {0, 0}), 1600, 1200},
      {"of crossing bars the level one keeps it", bar, box(-10, -50, 10, 50), level, line({0, -50}, {0, 50}), 2000, 1600},
      {"of two level bars the smaller keeps it", bar, box(-20, -10, 20, 14), level, line({-50, 2}, {50, 2}), 1200, 960},
      // The bar loses 80 and is left with 16 on the left (dropped) and 160 on the right.
      {"a small leftover goes", box(-14, -2, 50, 2), box(-10, -50, 10, 2), level, line({0, -50}, {0, 0}), 160, 1040},
      {"an overlap of 45 stays with both", bar, box(47, -5, 57, 25), level, line({52, -5}, {52, 25}), 2000, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = shape_detail::regions_to_read({{c.a}, {c.b}}, {c.la, c.lb}, {}, {shape});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(area(out[0]), c.areaA, 1.0);
    EXPECT_NEAR(area(out[1]), c.areaB, 1.0);
  }
  // A region trimmed by a patch keeps a hole of the shape however small (16 here), and is
  // cleaned of points closer than 0.3 to the one before.
  const core::Ring hole = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}};  // clockwise
  core::Ring dense;  // the bar with its lower side at 0.1 spacing
  for (int i = 0; i < 1000; ++i) dense.push_back({-50 + i * 0.1, -10});
  dense.push_back({50, -10}), dense.push_back({50, 10}), dense.push_back({-50, 10});
  const auto out = shape_detail::regions_to_read({{dense, hole}}, {level}, {box(40, -30, 60, 30)}, {shape, hole});
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 2u);
  EXPECT_NEAR(area(out[0]), 1800 - 16, 1.0);
  for (const core::Ring& r : out[0])
    for (std::size_t i = 0; i < r.size(); ++i) EXPECT_GE(core::distance(r[i], r[(i + 1) % r.size()]), 0.3);
}

// A junction column is joined to the stroke that continues it and divided where another stroke
// ends on it; the junction flag goes with the parts holding the junction column's own steps.
TEST(ShapeSatin, JunctionColumnsJoinAndDivideLikeAnyOther) {
  auto column = [](int from, int to, auto rung) {
    SatinColumn c;
    for (int k = from; k <= to; ++k) c.rungs.push_back(rung(double(k)));
    return c;
  };
  auto upright = [](double x) { return Rung{Point{x, 0}, Point{x, 10}}; };
  // The patch (x 0..10), the arm running into it from the left (x -20..0, its last rung the
  // patch's first), and an arm going up from the patch's top between x 3 and 7.
  std::vector<SatinColumn> cols = {column(0, 10, upright), column(-20, 0, upright),
                                   column(10, 30, [](double y) { return Rung{Point{3, y}, Point{7, y}}; })};
  std::vector<bool> junction = {true, false, false};
  shape_detail::join_and_divide(cols, junction);
  ASSERT_EQ(cols.size(), 4u);
  // The patch and the left arm as one column from x = 0 to 10 (or back), divided at x = 3 and 7.
  std::vector<std::pair<double, double>> spans;
  for (std::size_t i = 0; i + 1 < cols.size(); ++i) {
    const double a = cols[i].rungs.front()[0].x, b = cols[i].rungs.back()[0].x;
    spans.push_back({std::min(a, b), std::max(a, b)});
  }
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans, (std::vector<std::pair<double, double>>{{-20, 3}, {3, 7}, {7, 10}}));
  EXPECT_EQ(junction, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(cols[3].rungs.front(), (Rung{Point{3, 10}, Point{7, 10}}));
}

TEST(ShapeSatin, RegularisingEvensOutTheRungsAndKeepsEndsAndGuides) {
  const core::Rings strip = {{{0, 0}, {150, 0}, {150, 20}, {0, 20}}};
  auto slant = [](const Rung& r) { return std::abs(r[0].x - r[1].x); };
  struct Case {
    const char* name;
    std::vector<std::pair<Point, Point>> guides;
  };
  for (const Case& k : {Case{"free", {}}, Case{"with a guide at the fifth rung", {{{40, 21}, {36, -1}}}}}) {
    SCOPED_TRACE(k.name);
    const SatinColumn before = jogging_strip();
    SatinColumn c = before;
    shape_detail::regularise_column(c, strip, 3.75, k.guides);
    ASSERT_GE(c.rungs.size(), 2u);
    EXPECT_EQ(c.rungs.front(), before.rungs.front());
    EXPECT_EQ(c.rungs.back(), before.rungs.back());
    EXPECT_EQ(count_folds(c), 0);
    double worst = 0;
    for (const Rung& r : c.rungs) {
      EXPECT_NEAR(r[0].y, 20, 1e-9);  // ends stay on their rails
      EXPECT_NEAR(r[1].y, 0, 1e-9);
      if (r[0].x > 50 && r[0].x < 100) worst = std::max(worst, slant(r));
    }
    EXPECT_LT(worst, 1.0) << "the jogs of 4 are smoothed away in the middle";
    if (!k.guides.empty())
      EXPECT_NE(std::find(c.rungs.begin(), c.rungs.end(), before.rungs[4]), c.rungs.end());
  }
  // A closed column, or one of two rungs, is left as it is.
  SatinColumn ring = jogging_strip();
  ring.closed = true;
  const SatinColumn keep = ring;
  shape_detail::regularise_column(ring, strip, 3.75, {});
  EXPECT_EQ(ring.rungs, keep.rungs);
}

}  // namespace
}  // namespace fennorbeck::lettering
