// The analysis over the alphanumerics of two real fonts: centre lines inside the letters,
// widths that match the letters, regions that tile the letter, the stroke counts of plain
// capitals, and equal results on a second run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "glyph_rings.hpp"
#include "shapes.hpp"

namespace fennorbeck::lettering {
namespace {

using testing::GlyphSource;

struct Quality {
  std::size_t inside = 0, points = 0;
  std::vector<std::string> width_misses, cover_misses;
};

void check_glyph(const Rings& rings, const std::string& name, Quality& q) {
  const StrokeAnalysis a = glyph_outline_to_strokes(rings);
  std::vector<Polyline> outline;
  for (const Ring& r : rings) {
    Polyline l = r;
    l.push_back(r.front());
    outline.push_back(std::move(l));
  }
  for (const LetterStroke& s : a.strokes) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < s.centre.size(); ++i) {
      ++q.points;
      if (point_in_rings(s.centre[i], rings)) ++q.inside;
      const double d = distance_to_polylines(s.centre[i], outline);
      if (d > 1e-9) ratios.push_back(s.half_widths[i] / d);
    }
    if (ratios.empty()) continue;
    std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
    const double median = ratios[ratios.size() / 2];
    if (median < 0.7 || median > 1.3) q.width_misses.push_back(name);
  }
  const double glyph = std::abs(ring_list_area(overlay_ring_lists(rings, {}, RingOp::Union)));
  Rings all;
  double sum = 0;
  for (const Rings& r : a.stroke_regions) {
    sum += std::abs(ring_list_area(r));
    all.insert(all.end(), r.begin(), r.end());
  }
  const double covered =
      std::abs(ring_list_area(overlay_ring_lists(clean_ring_list(all), rings, RingOp::Intersection)));
  const double overlap = sum - std::abs(ring_list_area(clean_ring_list(all)));
  if (covered < 0.97 * glyph || overlap > 0.01 * glyph) q.cover_misses.push_back(name);
}

class FontGlyphs : public ::testing::TestWithParam<std::string> {};

TEST_P(FontGlyphs, QualityInvariants) {
  const GlyphSource font(GetParam());
  if (!font.ok()) GTEST_SKIP() << "font missing: " << GetParam();
  Quality q;
  for (char c : GlyphSource::alphanumerics()) check_glyph(font.rings(c), std::string(1, c), q);
  EXPECT_GE(double(q.inside), 0.99 * double(q.points));
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x;
    return s;
  };
  EXPECT_TRUE(q.width_misses.empty()) << "median width off for: " << join(q.width_misses);
  EXPECT_TRUE(q.cover_misses.empty()) << "regions off for: " << join(q.cover_misses);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontGlyphs,
                         ::testing::Values(testing::dejavu_sans_path(), testing::lato_path()));

TEST(StrokeGlyphs, PlainCapitals) {
  const GlyphSource font(testing::dejavu_sans_path());
  if (!font.ok()) GTEST_SKIP() << "DejaVu Sans missing";
  struct Case {
    int codepoint;
    std::size_t strokes;
    const char* junction;  // a kind that must be among the junctions, or empty
    bool first_closed;
  } cases[] = {{'I', 1, "", false}, {'O', 1, "", true}, {'T', 2, "T", false},
               {'X', 2, "crossing", false}, {'H', 3, "", false}};
  for (const auto& c : cases) {
    const StrokeAnalysis a = glyph_outline_to_strokes(font.rings(c.codepoint));
    EXPECT_EQ(a.strokes.size(), c.strokes) << char(c.codepoint);
    if (*c.junction) {
      bool found = false;
      for (const auto& j : a.graph.junctions) found = found || j.kind == c.junction;
      EXPECT_TRUE(found) << char(c.codepoint);
    }
    if (c.first_closed && !a.strokes.empty()) {
      const LetterStroke& s = a.strokes[0];
      EXPECT_EQ(s.closed, 1) << char(c.codepoint);
      ASSERT_FALSE(s.centre.empty());
      EXPECT_EQ(s.centre.front(), s.centre.back());
    }
  }
}

// The two strokes of an "X" pass the crossing on a smooth bridge between their arm ends instead
// of following the skeleton's kinks there (about 50 degrees within a few steps).
TEST(StrokeGlyphs, CrossingStrokesRunStraightThrough) {
  std::vector<std::pair<std::string, Rings>> xs{{"block", testing::letter_X()}};
  for (const auto& path : {testing::dejavu_sans_path(), testing::lato_path()}) {
    const GlyphSource font(path);
    if (font.ok()) xs.push_back({path, font.rings('X')});
  }
  for (const auto& [name, rings] : xs) {
    SCOPED_TRACE(name);
    const StrokeAnalysis a = glyph_outline_to_strokes(rings);
    ASSERT_EQ(a.strokes.size(), 2u);
    for (const LetterStroke& s : a.strokes) {
      const Polyline& c = s.centre;
      ASSERT_GE(c.size(), 7u);
      double turn = 0;
      for (std::size_t i = 3; i + 3 < c.size(); ++i)
        turn = std::max(turn, std::abs(signed_angle(c[i] - c[i - 3], c[i + 3] - c[i])));
      EXPECT_LT(turn * 180 / M_PI, 20);
    }
  }
}

// A "T" reading links the bar's arms and smooths the bar where the stem ends against it: the
// bar's centre line stays level (the skeleton bends towards the stem there).
TEST(StrokeGlyphs, BarRunsLevelPastItsStem) {
  std::vector<std::pair<std::string, Rings>> ts{{"block", testing::letter_T()}};
  for (const auto& path : {testing::dejavu_sans_path(), testing::lato_path()}) {
    const GlyphSource font(path);
    if (font.ok()) ts.push_back({path, font.rings('T')});
  }
  for (const auto& [name, rings] : ts) {
    SCOPED_TRACE(name);
    const StrokeAnalysis a = glyph_outline_to_strokes(rings);
    ASSERT_EQ(a.strokes.size(), 2u);
    std::size_t t = 0;
    for (const auto& j : a.graph.junctions) t += j.kind == "T";
    EXPECT_EQ(t, 1u);
    // The bar: the stroke wider than it is tall.
    for (const LetterStroke& s : a.strokes) {
      double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY, hw = 0;
      for (std::size_t i = 0; i < s.centre.size(); ++i) {
        x0 = std::min(x0, s.centre[i].x), x1 = std::max(x1, s.centre[i].x);
        y0 = std::min(y0, s.centre[i].y), y1 = std::max(y1, s.centre[i].y);
        hw = std::max(hw, s.half_widths[i]);
      }
      if (x1 - x0 < y1 - y0) continue;
      EXPECT_LT(y1 - y0, 0.1 * hw);
    }
  }
}

// A stem ends at the edge of the bar it meets: its centre line and its region stop there, so
// the bar's middle is sewn once, by the bar.
TEST(StrokeGlyphs, StemEndsAtItsBarsEdge) {
  const StrokeAnalysis a = glyph_outline_to_strokes(testing::letter_T());  // bar from y = 120
  ASSERT_EQ(a.strokes.size(), 2u);
  ASSERT_EQ(a.stroke_regions.size(), 2u);
  std::size_t stems = 0;
  for (std::size_t s = 0; s < a.strokes.size(); ++s) {
    const Polyline& c = a.strokes[s].centre;
    if (std::abs(c.front().x - c.back().x) > std::abs(c.front().y - c.back().y)) continue;
    ++stems;
    EXPECT_NEAR(std::max(c.front().y, c.back().y), 120, 1.0);
    double top = -INFINITY;
    for (const Ring& r : a.stroke_regions[s])
      for (Point p : r) top = std::max(top, p.y);
    EXPECT_LE(top, 120.0);
    EXPECT_GE(top, 117.0);
  }
  EXPECT_EQ(stems, 1u);
}

TEST(StrokeGlyphs, BlockLettersAndRepeatability) {
  struct Case {
    const char* name;
    Rings rings;
    std::size_t strokes;
  } cases[] = {{"I", testing::letter_I(), 1}, {"O", testing::letter_O(), 1},
               {"T", testing::letter_T(), 2}, {"X", testing::letter_X(), 2},
               {"H", testing::letter_H(), 3}};
  for (const auto& c : cases) {
    const StrokeAnalysis a = glyph_outline_to_strokes(c.rings);
    const StrokeAnalysis b = glyph_outline_to_strokes(c.rings);
    EXPECT_EQ(a.strokes.size(), c.strokes) << c.name;
    ASSERT_EQ(a.strokes.size(), b.strokes.size());
    for (std::size_t i = 0; i < a.strokes.size(); ++i) {
      EXPECT_EQ(a.strokes[i].centre, b.strokes[i].centre) << c.name;
      EXPECT_EQ(a.strokes[i].half_widths, b.strokes[i].half_widths) << c.name;
    }
    EXPECT_EQ(a.stroke_regions, b.stroke_regions) << c.name;
  }
}

TEST(StrokeGlyphs, DegenerateInputGivesFewerStrokes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Rings rings;
  } cases[] = {
      {"empty", {}},
      {"empty ring", {{}}},
      {"one point", {{{1, 1}}}},
      {"two points", {{{0, 0}, {10, 0}}}},
      {"collinear", {{{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}, {25, 0}, {30, 0}, {35, 0}}}},
      {"duplicates", {{{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}, {0, 10}}}},
      {"touching", {testing::rect(0, 0, 10, 10), testing::rect(10, 10, 20, 20)}},
      {"non-finite", {{{0, 0}, {nan, 1}, {10, 0}, {10, 10}, {0, 10}}}},
      {"huge", {{{0, 0}, {1e300, 0}, {1e300, 1e300}, {0, 1e300}}}},
  };
  for (const auto& c : cases) {
    StrokeAnalysis a;
    EXPECT_NO_THROW(a = glyph_outline_to_strokes(c.rings)) << c.name;
    EXPECT_EQ(a.strokes.size(), a.stroke_regions.size()) << c.name;
    EXPECT_EQ(a.rings.size(), c.rings.size()) << c.name;
  }
  const StrokeAnalysis none = glyph_outline_to_strokes({});
  EXPECT_TRUE(none.features.empty());
  EXPECT_TRUE(none.strokes.empty());
}

TEST(StrokeFeatures, CircleHasNoConcaveFeature) {
  for (int n : {64, 200, 471}) {
    const Ring ring = testing::circle({75, 75}, 75, n);
    const auto fs = ring_features(ring, 0, 150);
    std::size_t convex = 0;
    for (const auto& f : fs) {
      EXPECT_EQ(f.sign, 1) << n;
      convex += f.sign > 0;
    }
    EXPECT_LE(convex, 1u) << n;
  }
}

TEST(StrokeFeatures, WideNotchDroppedOnlyWhenWide) {
  // A "U": the round bottom of its slot is a concave feature; against a small bounding box
  // it is too wide to be a corner between strokes.
  Rings u = testing::letter({testing::rect(0, 0, 150, 40), testing::rect(0, 0, 40, 150),
                             testing::rect(110, 0, 150, 150)});
  ASSERT_EQ(u.size(), 1u);
  auto concave = [](const std::vector<OutlineFeature>& fs) {
    return std::count_if(fs.begin(), fs.end(), [](const auto& f) { return f.sign < 0; });
  };
  const auto loose = ring_features(u[0], 0, 1e6);
  ASSERT_GE(loose.size(), 3u);
  ASSERT_GT(concave(loose), 0);
  double widest = 0;
  for (const auto& f : loose)
    if (f.sign < 0) widest = std::max(widest, f.radius);
  const auto tight = ring_features(u[0], 0, widest / 0.15 * (1 - 1e-9));
  EXPECT_LT(concave(tight), concave(loose));
}

TEST(StrokeFeatures, LensRuleMergesNearlyEqualDiscs) {
  OutlineFeature big;
  big.centre = {0, 0};
  big.radius = 10;
  big.sign = -1;
  struct Case {
    Point centre;
    double radius;
    int sign;
    bool same;
  } cases[] = {{{0.05, 0}, 9.99, -1, true},  // overlap above 98 % of the smaller disc
               {{1.0, 0}, 9.0, -1, true},    // inside the big disc: 100 %
               {{2.0, 0}, 9.0, -1, false},   // pokes out: below 98 %
               {{0.05, 0}, 9.99, 1, false},  // other sign
               {{0.0, 0}, 10.5, -1, false}}; // not smaller
  for (const auto& c : cases) {
    OutlineFeature f;
    f.centre = c.centre;
    f.radius = c.radius;
    f.sign = c.sign;
    EXPECT_EQ(features_coincide(f, big), c.same) << c.centre.x << " " << c.radius;
  }
}

}  // namespace
}  // namespace fennorbeck::lettering

namespace fennorbeck::lettering {
namespace {

// A 40 x 20 block with a circular bite of radius 5 out of its top side, sampled every `h`; the
// bite spans `sweep` radians, centred on its lowest point. Returns the ring and the indices of
// the bite's first and last points.
struct Bite {
  Ring ring;
  uint32_t first = 0, last = 0;
  Point centre;
};
Bite bitten_block(double h, double sweep) {
  Bite b;
  const double r = 5, half = sweep / 2;
  b.centre = {20, 20 + r * std::cos(half)};
  auto line = [&](Point a, Point c) {
    const int n = std::max(1, int(std::round(core::distance(a, c) / h)));
    for (int k = 0; k < n; ++k) b.ring.push_back(a + (c - a) * (double(k) / n));
  };
  const Point right{20 + r * std::sin(half), 20}, left{20 - r * std::sin(half), 20};
  line({0, 0}, {40, 0});
  line({40, 0}, {40, 20});
  line({40, 20}, right);
  b.first = uint32_t(b.ring.size());
  // Clockwise round the bottom of the disc, from the right end of the mouth to the left.
  const int n = std::max(2, int(std::round(sweep * r / h)));
  for (int k = 0; k < n; ++k) {
    const double t = half - M_PI / 2 - sweep * k / n;
    b.ring.push_back(b.centre + Point{r * std::cos(t), r * std::sin(t)});
  }
  b.last = uint32_t(b.ring.size());
  line(left, {0, 20});
  line({0, 20}, {0, 0});
  return b;
}

// A round notch takes the whole clean arc of its disc, within its neighbours' runs; a convex
// tip, a disc too large for the sampling, an arc longer than half the circle or a point off the
// circle leave the run as found.
TEST(StrokeFeatures, RoundNotchesWidenOverTheirArc) {
  struct Case {
    const char* name;
    double h, sweep;
    int sign;
    bool neighbour_inside, bump;
    bool widened;
  } cases[] = {
      {"half circle", 1.0, M_PI, -1, false, false, true},
      {"convex tip", 1.0, M_PI, 1, false, false, false},
      {"disc over nine segments", 0.5, M_PI, -1, false, false, false},
      {"arc over half the circle", 1.0, 1.5 * M_PI, -1, false, false, false},
      {"point off the circle", 1.0, M_PI, -1, false, true, false},
      {"neighbour's run in the arc", 1.0, M_PI, -1, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bite b = bitten_block(c.h, c.sweep);
    const uint32_t mid = (b.first + b.last) / 2;
    if (c.bump) b.ring[mid - 1] = b.centre + (b.ring[mid - 1] - b.centre) * 0.9;
    OutlineFeature f;
    f.start = mid - 1, f.end = mid + 1, f.mid = mid;
    f.centre = b.centre, f.radius = 5, f.sign = c.sign;
    OutlineFeature other;  // a tip elsewhere on the ring
    other.start = other.mid = other.end = 2;
    other.sign = 1, other.radius = 1, other.centre = b.ring[2] + Point{0, 1};
    if (c.neighbour_inside) other.start = b.first - 3, other.mid = b.first - 1, other.end = b.first + 2;
    std::vector<OutlineFeature> fs{other, f};
    widen_round_notches(fs, b.ring);
    const OutlineFeature& w = fs[1];
    EXPECT_EQ(fs[0].start, other.start);
    EXPECT_EQ(fs[0].end, other.end);
    if (!c.widened) {
      EXPECT_EQ(w.start, f.start);
      EXPECT_EQ(w.end, f.end);
      continue;
    }
    EXPECT_EQ(w.start, c.neighbour_inside ? other.end : b.first);
    EXPECT_EQ(w.end, b.last);  // the arc ends at the next straight point, on the circle
    EXPECT_GT(w.end - w.start, f.end - f.start);
  }
}

}  // namespace
}  // namespace fennorbeck::lettering
