/*
 * Runs the tatami fill generator on simple outlines and checks the sewn result by geometry rather
 * than against stored stitch lists. Shapes written in millimetres pass through tenths() on the way
 * in, and the flat list of numbers that comes back is turned into points by needles(), in the same
 * millimetre coordinates as the shape. Tests start from one small base configuration and change
 * the settings they are about, so a failure points at that setting. The checks cover containment,
 * stitch length, row spacing, coverage, layer order, repeatability and error messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/generators/tatami.hpp"
#include "shapes.hpp"

namespace fennorbeck::stitch {
namespace {

using namespace testing;

// Sets three fields and leaves the rest of TatamiConfig at its defaults. The underlay is on by
// default, so tests that measure only the top layer must switch fillUnderlay off themselves.
TatamiConfig plain(double angle = 0, double spacing = 0.4, double stitch = 3.0) {
  TatamiConfig c;
  c.angleDeg = angle;
  c.rowSpacingMm = spacing;
  c.maxStitchLengthMm = stitch;
  return c;
}

std::vector<double> fill(const Shape& s, const TatamiConfig& c) {
  return generate_tatami_fill(tenths(s.exterior), tenths(s.holes), c);
}

// Returns an empty string when nothing is thrown, so a search for an expected message then fails.
// Only EngineError is caught; another exception type escapes and fails the test.
std::string error_of(const Shape& s, const TatamiConfig& c) {
  try {
    fill(s, c);
  } catch (const EngineError& e) {
    return e.what();
  }
  return "";
}

TEST(TatamiFill, SquareComesBackInItsOwnMillimetres) {
  Shape sq{"square", rect(0, 0, 20, 20), {}};
  auto v = fill(sq, plain());
  // Stops the test before v[2] is read from a list that is too short. The output is triples of x,
  // y and a flag, so more than 30 values means more than ten points.
  ASSERT_GT(v.size(), 30u);
  // The flag is 0 on the first point and 1 on the later ones, which sit at indices 5, 8, 11 and so
  // on.
  EXPECT_EQ(v[2], 0.0);
  for (std::size_t i = 5; i < v.size(); i += 3) ASSERT_EQ(v[i], 1.0);
  double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
  for (Point p : needles(v)) {
    minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
  }
  EXPECT_NEAR(minx, 0, 0.05);
  EXPECT_NEAR(maxx, 20, 0.05);
  // The y limits are looser than the x limits because rows at angle 0 stack along y: 0.45 leaves
  // room for one 0.4 mm row spacing, while the row ends should reach the sides.
  EXPECT_NEAR(miny, 0, 0.45);
  EXPECT_NEAR(maxy, 20, 0.45);
}

// Outline edges between row ends follow the ring: round a hole nothing crosses it.
TEST(TatamiFill, NoStitchCrossesTheHole) {
  Shape s{"square_hole", rect(0, 0, 40, 40), {rect(10, 10, 30, 30)}};
  // The hole is shrunk by 0.01 mm on each side so that stitches running exactly along its edge do
  // not count as crossing it.
  const double lo = 10.01, hi = 29.99;
  for (bool underpath : {false, true}) {
    for (double angle : {0.0, 30.0, 90.0}) {
      TatamiConfig c = plain(angle, 0.4, 3.0);
      c.underpath = underpath;
      c.underlayUnderpath = underpath;
      c.entryPoint = Point{0, 0};
      c.exitPoint = Point{40, 40};
      auto pts = needles(fill(s, c));
      ASSERT_GT(pts.size(), 100u);
      for (std::size_t i = 1; i < pts.size(); ++i) {
        // Liang-Barsky clip of the segment against the shrunk hole.
        Point a = pts[i - 1], d = pts[i] - pts[i - 1];
        // The part of the segment within the hole is kept as the range t0 to t1, starting as the
        // whole segment. Going from (0,20) to (40,20), the left side gives -10.01 / -40 = 0.25 for
        // t0 and the right side 29.99 / 40 = 0.75 for t1. The range is not empty, so that stitch
        // would fail the test.
        double t0 = 0, t1 = 1;
        bool hit = true;
        for (auto [p, q] : {std::pair{-d.x, a.x - lo}, std::pair{d.x, hi - a.x},
                            std::pair{-d.y, a.y - lo}, std::pair{d.y, hi - a.y}}) {
          // The segment runs parallel to this side, so it lies wholly within or beyond it and q
          // alone decides. This also avoids dividing by zero, and a zero-length stitch is tested
          // as a single point.
          if (p == 0) {
            if (q < 0) hit = false;
          } else {
            // A negative p means the segment is entering across this side and can only raise t0; a
            // positive p means it is leaving and can only lower t1.
            double r = q / p;
            if (p < 0)
              t0 = std::max(t0, r);
            else
              t1 = std::min(t1, r);
          }
        }
        ASSERT_FALSE(hit && t0 <= t1) << "segment " << i << " crosses the hole (underpath "
                                      << underpath << ", angle " << angle << ")";
      }
    }
  }
}

// Stitches stay inside, lengths are bounded, output repeats exactly.
TEST(TatamiFill, InvariantsOverTheShapeSet) {
  const char* modes[] = {"none", "standard", "diagonal"};
  for (const Shape& s : shape_set()) {
    // Variant 0 is underpath with no backstitch, 1 is standard backstitch without underpath, and 2
    // is diagonal backstitch with underpath and skipLast.
    for (int variant = 0; variant < 3; ++variant) {
      const bool underpath = variant != 1;
      TatamiConfig c = plain(20, 0.4, 4.0);
      c.underpath = underpath;
      c.underlayUnderpath = underpath;
      c.minStitchLengthMm = 0.3;
      c.backstitch = modes[variant];
      c.skipLast = variant == 2;
      auto v = fill(s, c);
      // Compares the doubles exactly, without a tolerance, so any dependence on state left by an
      // earlier run shows up.
      EXPECT_EQ(v, fill(s, c)) << s.name;
      // One connected walk: no jump after the first vertex.
      for (std::size_t i = 5; i < v.size(); i += 3) ASSERT_EQ(v[i], 1.0) << s.name;
      auto pts = needles(v);
      ASSERT_GT(pts.size(), 20u) << s.name;
      for (Point p : pts)
        ASSERT_TRUE(inside_grown(s, p, 0.05)) << s.name << " " << p.x << "," << p.y;
      // Points inside the shape are not enough, since a stitch between two of them can still cut
      // across a hole or notch. The segments are therefore checked as well, with -1 as the
      // expected result.
      EXPECT_EQ(first_segment_outside(s, pts, 0.05), -1) << s.name << " underpath " << underpath;
      // The limit is the 4.0 mm maximum plus the 0.3 mm minimum stitch length, with a little slack
      // for rounding.
      for (std::size_t i = 1; i < pts.size(); ++i)
        ASSERT_LE(core::distance(pts[i - 1], pts[i]), 4.0 + 0.3 + 1e-6) << s.name << " at " << i;
    }
  }
}

// A large traced outline (2,000 vertices, 200 mm): one walk, every stitch inside.
TEST(TatamiFill, TracedOutlineStaysInside) {
  Shape traced{"traced", {}, {}};
  for (int i = 0; i < 2000; ++i) {
    double t = 2 * std::numbers::pi * i / 2000;
    // The waves add at most 8 + 4 + 2 = 14, so r stays between 71 and 99. It is always positive,
    // so the ring cannot cross itself, and the outline stays within 1 to 199 mm on both axes.
    double r = 85 + 8 * std::sin(7 * t) + 4 * std::cos(13 * t) + 2 * std::sin(31 * t);
    traced.exterior.push_back({100 + r * std::cos(t), 100 + r * std::sin(t)});
  }
  TatamiConfig c = plain(15, 1.0, 4.0);
  c.underpath = true;
  auto pts = needles(fill(traced, c));
  ASSERT_GT(pts.size(), 5000u);
  EXPECT_EQ(first_segment_outside(traced, pts, 0.05, 0.5), -1);
}

// Raster coverage of the top layer (0.4 mm thread) over the shape inset by 0.3 mm.
TEST(TatamiFill, TopLayerCoversTheShape) {
  for (const Shape& s : shape_set()) {
    TatamiConfig c = plain(35, 0.4, 3.0);
    // Underlay thread would hide gaps between the top rows and make the coverage figure
    // meaningless.
    c.fillUnderlay = false;
    auto pts = needles(fill(s, c));
    double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
    for (Point p : s.exterior)
      minx = std::min(minx, p.x), maxx = std::max(maxx, p.x), miny = std::min(miny, p.y),
      maxy = std::max(maxy, p.y);
    const double cell = 0.1;
    // The extra cell takes in points on the far edge: a 20 mm span gives 201 cells. The grid is
    // stored column by column, so cell (ix, iy) is at ix * ny + iy.
    const int nx = static_cast<int>((maxx - minx) / cell) + 1;
    const int ny = static_cast<int>((maxy - miny) / cell) + 1;
    std::vector<char> covered(static_cast<std::size_t>(nx * ny), 0);
    for (std::size_t i = 1; i < pts.size(); ++i) {
      Point a = pts[i - 1], b = pts[i];
      // Samples along the stitch end up less than one 0.1 mm cell apart, so no gap opens between
      // the stamped discs. The minimum of 1 keeps k / n defined for a zero-length stitch.
      int n = std::max(1, static_cast<int>(core::distance(a, b) / 0.05));
      for (int k = 0; k <= n; ++k) {
        Point p = a + (b - a) * (static_cast<double>(k) / n);
        for (int dx = -2; dx <= 2; ++dx)
          for (int dy = -2; dy <= 2; ++dy) {
            // Two cells are 0.2 mm, half the thread width. Offsets such as (2,1), with 4 + 1 = 5,
            // are dropped, which leaves a rough disc instead of a 5 by 5 square.
            if (dx * dx + dy * dy > 4) continue;
            int ix = static_cast<int>((p.x - minx) / cell) + dx;
            int iy = static_cast<int>((p.y - miny) / cell) + dy;
            // Discs near the outline reach past the grid, and such cells must be skipped before
            // the index is formed.
            if (ix >= 0 && iy >= 0 && ix < nx && iy < ny)
              covered[static_cast<std::size_t>(ix * ny + iy)] = 1;
          }
      }
    }
    int want = 0, got = 0;
    for (int ix = 0; ix < nx; ++ix)
      for (int iy = 0; iy < ny; ++iy) {
        Point p{minx + (ix + 0.5) * cell, miny + (iy + 0.5) * cell};
        if (!inside_even_odd(s, p) || boundary_distance(s, p) < 0.3) continue;
        ++want;
        got += covered[static_cast<std::size_t>(ix * ny + iy)];
      }
    // Guards the division below and catches a shape so thin that the inset leaves nothing to
    // measure.
    ASSERT_GT(want, 0);
    EXPECT_GE(static_cast<double>(got) / want, 0.97) << s.name;
  }
}

// Rows at angle 0 lie on lines of constant y: their spacing matches the setting, and the
// default stagger keeps neighbouring rows' holes apart.
TEST(TatamiFill, RowSpacingAndStagger) {
  Shape sq{"square", rect(0, 0, 30, 30), {}};
  TatamiConfig c = plain(0, 0.5, 3.0);
  c.fillUnderlay = false;
  // Rounding y to a whole number lets points of one row share a key despite floating-point noise,
  // and the map keeps the rows sorted by y for the neighbour comparisons.
  std::map<long, std::vector<double>> rows;  // y in 1/1000 mm -> x of penetrations
  for (Point p : needles(fill(sq, c))) {
    if (p.x < 0.5 || p.x > 29.5) continue;  // ends and outline
    rows[std::lround(p.y * 1000)].push_back(p.x);
  }
  std::vector<long> ys;
  // A full 30 mm row at 3 mm stitches has about ten penetrations, so groups of fewer than five are
  // stray points and not rows.
  for (auto& [y, xs] : rows)
    if (xs.size() >= 5) ys.push_back(y);
  ASSERT_GT(ys.size(), 40u);
  for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_NEAR((ys[i] - ys[i - 1]) / 1000.0, 0.5, 0.025);
  int close = 0, total = 0;
  // Counts the penetrations that have one within 0.2 mm in the row before. The break counts a
  // point once even if several are close, and total cannot be zero because each kept row has at
  // least five points.
  for (std::size_t i = 1; i < ys.size(); ++i)
    for (double x : rows[ys[i]]) {
      ++total;
      for (double px : rows[ys[i - 1]])
        if (std::abs(px - x) < 0.2) {
          ++close;
          break;
        }
    }
  EXPECT_LT(static_cast<double>(close) / total, 0.10);
}

TEST(TatamiFill, BadInputIsRefusedWithAMessage) {
  Shape sq{"square", rect(0, 0, 20, 20), {}};
  struct Case {
    const char* what;
    TatamiConfig cfg;
    Shape shape;
    const char* message;
  };
  // Builds a configuration that is valid except for the field the lambda changes, for settings
  // that plain() has no parameter for.
  auto with = [&](auto f) {
    TatamiConfig c = plain();
    f(c);
    return c;
  };
  const double nan = std::nan("");
  // The two row cap shapes are long in different directions on purpose. Fill rows at angle 0 stack
  // along y, so 10000 mm of height is needed; underlay rows run across them and stack along x, so
  // that shape is wide and its fill stays far below the limit. 10000 / 0.05 is 200000, and the
  // message reports two more.
  std::vector<Case> cases = {
      {"zero spacing", plain(0, 0), sq, "row_spacing is 0"},
      {"negative spacing", plain(0, -1), sq, "row_spacing is -1"},
      {"NaN spacing", plain(0, nan), sq, "row_spacing is NaN"},
      {"zero stitch", plain(0, 0.4, 0), sq, "max_stitch_length is 0"},
      {"NaN angle", plain(nan), sq, "angle is NaN"},
      {"zero end spacing", with([](auto& c) { c.endRowSpacingMm = 0; }), sq,
       "end_row_spacing is 0"},
      {"zero underlay spacing", with([](auto& c) { c.fillUnderlayRowSpacingMm = 0.0; }), sq,
       "underlay: row_spacing is 0"},
      {"NaN point", plain(), Shape{"nan", {{0, 0}, {nan, 1}, {1, 1}}, {}}, "non-finite"},
      {"two points", plain(), Shape{"line", {{0, 0}, {1, 1}}, {}}, "at least 3 points"},
      {"row cap", plain(0, 0.05), Shape{"long", rect(0, 0, 10, 10000), {}},
       "tatami fill: shape spans 10000.0 mm at 0.05 mm rows, which needs about 200002 rows — the "
       "limit is 200000"},
      {"underlay row cap", with([](auto& c) { c.fillUnderlayRowSpacingMm = 0.05; }),
       Shape{"long", rect(0, 0, 10000, 10), {}},
       "tatami underlay: shape spans 10000.0 mm at 0.05 mm rows, which needs about 200002 rows"},
  };
  for (const Case& k : cases) {
    std::string msg = error_of(k.shape, k.cfg);
    EXPECT_NE(msg.find(k.message), std::string::npos) << k.what << ": " << msg;
  }
}

// The underlay comes first at 90 degrees to the fill (three rows apart); "double" gives two
// passes at +45 and +135 degrees.
TEST(TatamiFill, UnderlayPassesRunAcrossTheFill) {
  Shape sq{"square", rect(0, 0, 20, 20), {}};
  auto direction_counts = [&](const TatamiConfig& c) {
    std::map<int, int> counts;  // direction in degrees mod 180 -> segments longer than 2 mm
    auto pts = needles(fill(sq, c));
    for (std::size_t i = 1; i < pts.size(); ++i) {
      Point d = pts[i] - pts[i - 1];
      // Leaves out the short outline steps between rows, which would otherwise be counted as a
      // direction of their own.
      if (core::length(d) < 2.0) continue;
      int deg = static_cast<int>(std::lround(std::atan2(d.y, d.x) * 180 / std::numbers::pi));
      // The % operator keeps the sign, so 180 is added before the second one. Opposite directions
      // then share a key: -90 and 90 both give 90, and 180 gives 0.
      counts[((deg % 180) + 180) % 180]++;
    }
    return counts;
  };
  auto single = direction_counts(plain(0, 0.4, 3.0));
  EXPECT_GT(single[90], 20);
  EXPECT_GT(single[0], 200);
  {
    // The underlay comes first, its vertical rows three fill rows (1.2 mm) apart.
    auto pts = needles(fill(sq, plain(0, 0.4, 3.0)));
    std::vector<double> xs;
    // Both start at values that the loop replaces on a match. If no horizontal stitch is found,
    // first_fill stays one past the last index.
    std::size_t first_fill = pts.size(), last_under = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      Point d = pts[i] - pts[i - 1];
      // Takes long vertical stitches only, and leaves out those on the square's left and right
      // sides, which are outline and not underlay rows.
      if (std::abs(d.x) < 1e-9 && std::abs(d.y) >= 2.0 && pts[i].x > 0.01 && pts[i].x < 19.99) {
        xs.push_back(pts[i].x);
        last_under = i;
      }
      if (std::abs(d.y) < 1e-9 && std::abs(d.x) >= 2.0) first_fill = std::min(first_fill, i);
    }
    EXPECT_LT(last_under, first_fill);
    std::sort(xs.begin(), xs.end());
    // An underlay row is several stitches with the same x, so the sorted list is reduced to one
    // value per row before the gaps are measured.
    xs.erase(std::unique(xs.begin(), xs.end(), [](double a, double b) { return b - a < 1e-6; }),
             xs.end());
    ASSERT_GT(xs.size(), 10u);
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 1.2, 1e-6);
  }
  TatamiConfig d = plain(0, 0.4, 3.0);
  d.fillUnderlayStyle = "double";
  auto dbl = direction_counts(d);
  EXPECT_GT(dbl[45], 20);
  EXPECT_GT(dbl[135], 20);
  EXPECT_LT(dbl[90], 5);
  TatamiConfig none = plain(0, 0.4, 3.0);
  none.fillUnderlay = false;
  none.fillUnderlayEdgeRun = true;
  auto edge = direction_counts(none);
  EXPECT_LT(edge[90], 25);  // only the edge run's sides and outline steps
  TatamiConfig wide = plain(0, 0.4, 3.0);
  wide.fillUnderlayInsetMm = 12;  // more than half the width: no underlay, fill still sewn
  auto w = direction_counts(wide);
  EXPECT_LT(w[90], 5);
  EXPECT_GT(w[0], 200);
}

// Hand stitch roughens the fill's points and, with repeat counts, sews some stitches again;
// the same seed gives the same result.
TEST(TatamiFill, HandStitchRoughensTheFill) {
  Shape sq{"square", rect(0, 0, 20, 20), {}};
  TatamiConfig c = plain(0, 0.4, 3.0);
  c.fillUnderlay = false;
  auto smooth = needles(fill(sq, c));
  c.handStitch = WireHandStitch{3, 3, 1, 0, 5};
  auto rough = fill(sq, c);
  EXPECT_EQ(rough, fill(sq, c));
  auto pts = needles(rough);
  // The points are compared index by index below, so both runs must have the same number of them.
  ASSERT_EQ(pts.size(), smooth.size());
  std::size_t moved = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) moved += core::distance(pts[i], smooth[i]) > 1e-6;
  EXPECT_GT(moved, pts.size() / 2);
  // Only the third and fourth values differ from the settings above, and the stitches sewn again
  // must add points.
  c.handStitch = WireHandStitch{3, 3, 3, 5, 5};
  EXPECT_GT(needles(fill(sq, c)).size(), smooth.size());
}

// With diagonal backstitch and skip last, the turn from an odd row into the next even row is
// one slanted stitch instead of the outline step.
TEST(TatamiFill, DiagonalBackstitchCutsTheTurnAfterOddRows) {
  Shape r{"rect", rect(0, 0, 20, 10), {}};
  auto slanted = [&](const char* mode) {
    TatamiConfig c = plain(0, 1.0, 3.0);
    c.fillUnderlay = false;
    c.backstitch = mode;
    c.skipLast = true;
    auto pts = needles(fill(r, c));
    EXPECT_EQ(first_segment_outside(r, pts, 0.05), -1) << mode;
    int n = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      Point d = pts[i] - pts[i - 1];
      // Row stitches have no y movement and outline steps up the vertical sides have no x
      // movement, so only a slanted turn passes both limits.
      n += std::abs(d.y) > 0.5 && std::abs(d.x) > 0.05;
    }
    return n;
  };
  EXPECT_EQ(slanted("none"), 0);
  EXPECT_EQ(slanted("diagonal"), 4);  // rows 1, 3, 5 and 7 turn into rows 2, 4, 6 and 8
}

TEST(TatamiFill, EntryAndExitPoints) {
  Shape sq{"square", rect(0, 0, 20, 20), {}};
  TatamiConfig c = plain(10, 0.4, 3.0);
  c.entryPoint = Point{0, 0};
  c.exitPoint = Point{20, 20};
  auto pts = needles(fill(sq, c));
  EXPECT_LT(core::distance(pts.front(), {0, 0}), 0.01);
  EXPECT_LT(core::distance(pts.back(), {20, 20}), 0.01);
}

// Entry and exit points far out (squared distances overflow) still give the whole fill, inside
// the shape, for the plain fill, the gradient and the blend.
TEST(TatamiFill, FarEntryAndExitPointsStillFillTheShape) {
  Shape sq{"square", rect(0, 0, 20, 20), {}};
  TatamiConfig grad = plain(0, 0.4, 3.0);
  grad.gradient = TatamiGradient{};
  grad.gradient->denseMm = 0.4;
  grad.gradient->openMm = 2;
  grad.gradient->underlay = true;
  // The blend output begins with a count n and 2n further values before the point triples, so 1 +
  // 2n values are skipped; a count of 2 skips 5. On an empty result at(0) throws, which the
  // ASSERT_NO_THROW below reports.
  auto blend_points = [&](const TatamiConfig& c) {
    auto v = generate_tatami_blend(tenths(sq.exterior), {}, c);
    const auto skip = static_cast<std::ptrdiff_t>(1 + 2 * v.at(0));
    return needles(std::vector<double>(v.begin() + skip, v.end()));
  };
  struct Case {
    const char* what;
    std::function<Polyline(const TatamiConfig&)> run;
    TatamiConfig cfg;
  };
  std::vector<Case> cases = {
      {"tatami", [&](const TatamiConfig& c) { return needles(fill(sq, c)); }, plain()},
      {"gradient", [&](const TatamiConfig& c) { return needles(fill(sq, c)); }, grad},
      {"blend", blend_points, grad},
  };
  for (const Case& k : cases) {
    // The point count without a far entry or exit is the baseline. A far point may change the path
    // somewhat, but a result of half the size or less means that part of the fill was lost.
    const std::size_t near = k.run(k.cfg).size();
    // Squaring 1e300 or 1e200 exceeds the largest double, about 1.8e308, and gives infinity, so
    // distances compared by their squares can no longer be told apart.
    for (Point far : {Point{1e300, 5}, Point{-1e200, -1e200}}) {
      for (bool entry : {true, false}) {
        // A fresh copy for each run keeps the far entry point from carrying over into the run that
        // tests the exit point.
        TatamiConfig c = k.cfg;
        (entry ? c.entryPoint : c.exitPoint) = far;
        Polyline pts;
        ASSERT_NO_THROW(pts = k.run(c)) << k.what;
        EXPECT_GT(pts.size(), near / 2) << k.what << (entry ? " entry " : " exit ") << far.x;
        EXPECT_EQ(first_segment_outside(sq, pts, 0.05), -1) << k.what;
      }
    }
  }
}

}  // namespace
}  // namespace fennorbeck::stitch
