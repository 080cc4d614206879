#include "fennorbeck/core/overlap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "fennorbeck/core/compound_path.hpp"

using namespace fennorbeck::core;

namespace {

using Points = std::vector<BezierPoint>;

Points rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0, {}, {}, {}}, {x1, y0, {}, {}, {}}, {x1, y1, {}, {}, {}}, {x0, y1, {}, {}, {}}};
}

// A record shaped like the importer's: the generic overload must accept it.
struct Imported {
  Points points;
  bool closed = true;
  std::vector<Points> holes;
  std::optional<std::string> fill;
  std::optional<std::string> stroke;
};

Imported filled(Points pts, const char* colour) { return {std::move(pts), true, {}, colour, {}}; }

double contour_area(const Points& p) {
  return std::abs(ring_signed_area(sample_contour_polygon(p, true)));
}

double area(const Imported& p) {
  double a = contour_area(p.points);
  for (const Points& h : p.holes) a -= contour_area(h);
  return a;
}

double area_of(const std::vector<Imported>& list, const std::string& colour) {
  double a = 0;
  for (const Imported& p : list)
    if (p.fill == colour) a += area(p);
  return a;
}

}  // namespace

TEST(SampleContourPolygon, SixPointsPerSegment) {
  const Points sq = rect(0, 0, 6, 6);
  const Ring closed = sample_contour_polygon(sq, true);
  ASSERT_EQ(closed.size(), 24u);
  // Straight segments keep their handles at the anchors, so samples crowd towards the ends.
  EXPECT_NEAR(closed[1].x, 4.0 / 9, 1e-12);
  EXPECT_NEAR(ring_signed_area(closed), 36, 1e-12);
  const Ring open = sample_contour_polygon(sq, false);
  ASSERT_EQ(open.size(), 19u);
  EXPECT_EQ(open.back(), Point(0, 6));
  // Handles shape the samples; a missing handle stands at its anchor.
  const Points curve{{0, 0, std::nullopt, Point{0, 6}, {}}, {6, 0, Point{6, 6}, std::nullopt, {}}};
  const Ring c = sample_contour_polygon(curve, false);
  EXPECT_NEAR(c[3].x, 3, 1e-12);
  EXPECT_NEAR(c[3].y, 4.5, 1e-12);  // cubic midpoint: 3/4 of the handles' height
  EXPECT_TRUE(sample_contour_polygon({}, true).empty());
}

TEST(InteriorProbePoint, WidestSpanOrCentroid) {
  struct Case {
    const char* name;
    Ring ring;
    Point probe;
  } cases[] = {
      {"square: middle line", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {2, 2}},
      // A U whose middle line meets two narrow arms: the base (the quarter line) is wider, and
      // the lower lines that cross it as widely lose the tie.
      {"U shape: widest span wins",
       {{0, 0}, {10, 0}, {10, 10}, {9, 10}, {9, 3}, {1, 3}, {1, 10}, {0, 10}},
       {5, 2.5}},
      {"flat ring: centroid", {{0, 1}, {4, 1}, {2, 1}}, {2, 1}},
      {"single point", {{3, -2}}, {3, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point p = interior_probe_point(c.ring);
    EXPECT_NEAR(p.x, c.probe.x, 1e-12);
    EXPECT_NEAR(p.y, c.probe.y, 1e-12);
  }
}

TEST(ResolvePathOverlaps, EarlierShapesLoseWhatLaterOnesCover) {
  struct Case {
    const char* name;
    std::vector<Imported> in;
    size_t count;        // entries after resolution
    double lower_area;   // what is left of "#000001"
    size_t lower_holes;  // holes of its first piece
  } cases[] = {
      {"upper covers the right half",
       {filled(rect(0, 0, 10, 10), "#000001"), filled(rect(5, -1, 15, 11), "#000002")},
       2,
       50,
       0},
      {"later shape inside cuts a hole",
       {filled(rect(0, 0, 10, 10), "#000001"), filled(rect(3, 3, 6, 6), "#000002")},
       2,
       91,
       1},
      {"fully covered disappears",
       {filled(rect(2, 2, 4, 4), "#000001"), filled(rect(0, 0, 10, 10), "#000002")},
       1,
       0,
       0},
      // Crossing 2 mm from both ends: no vertex and no probe point of one is inside the other.
      {"bars crossing near their ends",
       {filled(rect(0, 0, 20, 2), "#000001"), filled(rect(16, -16, 18, 4), "#000002")},
       3,
       36,
       0},
      {"touching along an edge only",
       {filled(rect(0, 0, 10, 10), "#000001"), filled(rect(10, 0, 20, 10), "#000002")},
       2,
       100,
       0},
      {"disjoint",
       {filled(rect(0, 0, 1, 1), "#000001"), filled(rect(5, 5, 6, 6), "#000002")},
       2,
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Imported> out = resolve_path_overlaps(c.in);
    ASSERT_EQ(out.size(), c.count);
    EXPECT_NEAR(area_of(out, "#000001"), c.lower_area, 1e-6);
    // The later shape is never touched, and stays last.
    EXPECT_EQ(out.back().points, c.in.back().points);
    if (c.lower_area > 0) {
      EXPECT_EQ(out[0].fill, "#000001");
      EXPECT_EQ(out[0].holes.size(), c.lower_holes);
    }
  }
}

TEST(ResolvePathOverlaps, AreasAddUpToTheUnion) {
  // Three overlapping shapes and a figure with a hole; whatever is cut, nothing is painted twice.
  Imported ring = filled(rect(0, 0, 12, 12), "#000001");
  ring.holes.push_back(rect(4, 4, 8, 8));
  const std::vector<Imported> in{ring, filled(rect(6, 6, 16, 9), "#000002"),
                                 filled(rect(10, -2, 14, 20), "#000003")};
  const std::vector<Imported> out = resolve_path_overlaps(in);
  double total = 0;
  for (const Imported& p : out) total += area(p);
  // Union: 128 (ring) + 30 (bar) + 88 (column) - 14 (bar on the ring) - 12 (bar and column)
  //        - 24 (column on the ring) + 6 (all three)
  EXPECT_NEAR(total, 202, 1e-6);
  EXPECT_NEAR(area_of(out, "#000003"), 88, 1e-9);
  EXPECT_NEAR(area_of(out, "#000002"), 18, 1e-6);
}

TEST(ResolvePathOverlaps, NonCandidatesPassThroughInPlace) {
  Imported stroke_only{rect(0, 0, 10, 10), true, {}, std::nullopt, "#ff0000"};
  Imported open_line = filled(rect(0, 0, 10, 10), "#000003");
  open_line.closed = false;
  Imported degenerate = filled({{1, 1, {}, {}, {}}}, "#000004");
  const std::vector<Imported> in{filled(rect(2, 2, 8, 8), "#000001"), stroke_only, open_line,
                                 degenerate};
  const std::vector<Imported> out = resolve_path_overlaps(in);
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(out[i].points, in[i].points);
    EXPECT_EQ(out[i].fill, in[i].fill);
  }
}

// Two outlines of 20,000 anchors each (120,000 samples): the overlap test reads only edges level
// with each other, so this stays a fraction of a second instead of comparing every pair.
TEST(ResolvePathOverlaps, LargeOutlinesAreCutWithoutComparingEveryEdgePair) {
  auto circle = [](double cx, const char* colour) {
    Points pts;
    for (int i = 0; i < 20000; ++i) {
      const double t = 2 * M_PI * i / 20000;
      pts.push_back({cx + 10 * std::cos(t), 10 * std::sin(t), {}, {}, {}});
    }
    return filled(std::move(pts), colour);
  };
  const std::vector<Imported> out =
      resolve_path_overlaps(std::vector<Imported>{circle(0, "#000001"), circle(10, "#000002")});
  ASSERT_EQ(out.size(), 2u);
  // The earlier disc loses the lens of two radius-10 discs 10 apart (less what the 0.1 mm weld
  // shaves off at the lens's sharp corners).
  const double lens = 2 * 100 * std::acos(0.5) - 0.5 * 10 * std::sqrt(400 - 100);
  EXPECT_NEAR(area_of(out, "#000001"), M_PI * 100 - lens, 0.5);
}
