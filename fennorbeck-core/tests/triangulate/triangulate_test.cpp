/*
 * Checks triangulate_region, which takes flat x, y lists plus hole lengths and returns six numbers
 * per triangle, in three ways: fixed cases with known counts and areas, random star-shaped regions
 * with known totals, and random scribbles where only the output size can be predicted. The helpers
 * build rings and flatten them to the caller's format, and area_of turns each result back into an
 * area and a winding flag for the first two tests.
 */
#include "fennorbeck/core/triangulate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fennorbeck/core/compound_path.hpp"

using namespace fennorbeck::core;

namespace {

std::vector<double> flat(const Ring& r) {
  std::vector<double> out;
  for (Point p : r) out.insert(out.end(), {p.x, p.y});
  return out;
}

Ring square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Total area of a triangle list, and whether every triangle is counter-clockwise.
double area_of(const std::vector<double>& tris, bool& all_ccw) {
  double a = 0;
  all_ccw = true;
  // An empty list skips the loop, giving area 0 with all_ccw still true, which the cases expecting
  // no triangles rely on.
  for (size_t i = 0; i + 5 < tris.size(); i += 6) {
    const double t = ((tris[i + 2] - tris[i]) * (tris[i + 5] - tris[i + 1]) -
                      (tris[i + 4] - tris[i]) * (tris[i + 3] - tris[i + 1])) /
                     2;
    // The comparison is strict, so a zero-area triangle also clears the flag.
    all_ccw = all_ccw && t > 0;
    a += t;
  }
  return a;
}

// A star-shaped outline of n vertices with jittered radii between r0 and r1 around c.
Ring blob(std::mt19937& rng, Point c, size_t n, double r0, double r1) {
  std::uniform_real_distribution<double> rr(r0, r1), jitter(-0.3, 0.3);
  Ring r;
  for (size_t i = 0; i < n; ++i) {
    // Jitter moves a vertex at most 0.3 of a step, so neighbouring angles stay at least 0.4 of a
    // step apart and the vertices keep their counter-clockwise order.
    const double t = 2 * M_PI * (i + 0.5 + jitter(rng)) / n, rad = rr(rng);
    r.push_back({c.x + rad * std::cos(t), c.y + rad * std::sin(t)});
  }
  return r;
}

}  // namespace

TEST(TriangulateRegion, ReadsItsArgumentsAsTheCallerGivesThem) {
  // Wound clockwise with area 16, so a 10 x 10 square keeps 84. The count is 4 + 4 + 2 - 2 = 8
  // triangles.
  const Ring hole = {{3, 3}, {3, 7}, {7, 7}, {7, 3}};
  struct Case {
    const char* name;
    std::vector<double> exterior, holes, lengths;
    size_t triangles;
    double area;
  } cases[] = {
      {"square", flat(square(0, 0, 10, 10)), {}, {}, 2, 100},
      {"square with a square hole", flat(square(0, 0, 10, 10)), flat(hole), {4}, 8, 84},
      {"closing point repeated", {0, 0, 10, 0, 10, 10, 0, 10, 0, 0}, {}, {}, 2, 100},
      {"clockwise exterior, hole the same way",
       flat({{0, 0}, {0, 10}, {10, 10}, {10, 0}}),
       flat(hole),
       {4},
       8,
       84},
      {"trailing odd number ignored", {0, 0, 10, 0, 10, 10, 0, 10, 5}, {}, {}, 2, 100},
      {"hole longer than its data ends the list",
       flat(square(0, 0, 10, 10)),
       flat(hole),
       {4, 3},
       8,
       84},
      {"short first hole: no holes", flat(square(0, 0, 10, 10)), flat(hole), {5}, 2, 100},
      {"holes of two points dropped", flat(square(0, 0, 10, 10)), {1, 1, 2, 2}, {2}, 2, 100},
      {"negative or NaN length stops", flat(square(0, 0, 10, 10)), flat(hole), {-1, 4}, 2, 100},
      {"NaN length", flat(square(0, 0, 10, 10)), flat(hole), {NAN}, 2, 100},
      {"fewer than 3 points", {0, 0, 1, 1}, {}, {}, 0, 0},
      {"empty", {}, {}, {}, 0, 0},
      {"collinear points", {0, 0, 1, 1, 2, 2, 3, 3}, {}, {}, 0, 0},
      {"non-finite points skipped", {0, 0, NAN, 5, 10, 0, 10, 10, 0, 10}, {}, {}, 2, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> out = triangulate_region(c.exterior, c.holes, c.lengths);
    // A wrong count ends the whole test here, so later cases do not run.
    ASSERT_EQ(out.size(), 6 * c.triangles);
    bool ccw = false;
    EXPECT_NEAR(area_of(out, ccw), c.area, 1e-9);
    EXPECT_TRUE(ccw);
  }
}

// Triangles number n + 2h - 2 and cover the region's area exactly, small rings and large ones
// (which look ears up by z-order) alike.
TEST(TriangulateRegion, CountAndAreaInvariants) {
  // One fixed-seed generator feeds every size in turn, so changing a size or grid also changes the
  // shapes drawn after it.
  std::mt19937 rng(11);
  for (size_t n : {5u, 40u, 300u, 2000u}) {
    for (size_t grid : {0u, 1u, 3u, 5u}) {
      SCOPED_TRACE(testing::Message() << n << " vertices, " << grid * grid << " holes");
      const Ring outer = blob(rng, {0, 0}, n, 90, 100);
      double area = std::abs(ring_signed_area(outer));
      std::vector<double> holes, lengths;
      size_t hole_points = 0;
      for (size_t i = 0; i < grid; ++i)
        for (size_t j = 0; j < grid; ++j) {
          const double step = 100.0 / grid;
          const Point c{-50 + step * (i + 0.5), -50 + step * (j + 0.5)};
          // Holes have 3 to 11 vertices. Radii stay within 0.4 of the cell step, so holes in
          // neighbouring cells cannot touch.
          const Ring h = blob(rng, c, 3 + (i * 7 + j) % 9, step * 0.2, step * 0.4);
          area -= std::abs(ring_signed_area(h));
          const std::vector<double> f = flat(h);
          holes.insert(holes.end(), f.begin(), f.end());
          lengths.push_back(static_cast<double>(h.size()));
          hole_points += h.size();
        }
      const std::vector<double> out = triangulate_region(flat(outer), holes, lengths);
      // With n = 5 and one 3-point hole this gives 5 + 3 + 2 - 2 = 8.
      EXPECT_EQ(out.size() / 6, n + hole_points + 2 * lengths.size() - 2);
      bool ccw = false;
      EXPECT_NEAR(area_of(out, ccw), area, 1e-9 * area);
      EXPECT_TRUE(ccw);
    }
  }
}

// Self-crossing and degenerate input ends with a bounded list and never hangs.
TEST(TriangulateRegion, ScribblesStayBounded) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-10, 10);
  std::uniform_int_distribution<int> small(0, 3);
  for (int round = 0; round < 200; ++round) {
    const size_t n = 3 + round % 150;
    std::vector<double> ext, holes, lengths;
    // Odd rounds take x from the integers 0 to 3, which forces many shared x values and vertical
    // runs.
    for (size_t i = 0; i < n; ++i)
      ext.insert(ext.end(), {round % 2 ? double(small(rng)) : coord(rng), coord(rng)});
    for (int h = 0; h < round % 4; ++h) {
      for (int k = 0; k < 4; ++k) holes.insert(holes.end(), {coord(rng), coord(rng)});
      lengths.push_back(4);
    }
    const size_t total = n + holes.size() / 2;
    const std::vector<double> out = triangulate_region(ext, holes, lengths);
    // Crossing outlines have no exact count, so this is only a ceiling: round 3 has 6 + 12 points
    // and 3 holes, allowing 24 triangles where a clean region would give 22.
    EXPECT_LE(out.size() / 6, total + 2 * lengths.size());
  }
}
