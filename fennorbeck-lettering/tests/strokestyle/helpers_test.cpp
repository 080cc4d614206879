// Geometry helpers, scores and decision rules of the stroke analysis, at their stated values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "shapes.hpp"

namespace fennorbeck::lettering {
namespace {

TEST(StrokeHelpers, ContinuationScores) {
  const double s2 = 2 * std::sqrt(2.0);
  struct Case {
    Point p, dp, q, dq;
    double sigma, want, tol;
  } cases[] = {
      {{0, 0}, {-1, 0}, {0, 0}, {1, 0}, 1, 0.99948, 5e-5},
      {{0, 0}, {-1, 0}, {2, 0}, {1, 0}, s2, 0.7784, 5e-4},
      {{0, 0}, {1, 0}, {2, 0}, {-1, 0}, s2, 9.1e-5, 5e-6},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(continuation_score(c.p, c.dp, c.q, c.dq, c.sigma), c.want, c.tol);
  // Far beyond where cosh overflows a double, and with NaN input: finite, never NaN.
  EXPECT_TRUE(std::isfinite(continuation_score({0, 0}, {-1, 0}, {0, 0}, {1, 0}, 1e-3)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(continuation_score({nan, 0}, {-1, 0}, {0, 0}, {1, 0}, 1), 0.0);
}

TEST(StrokeHelpers, AngularIntervals) {
  struct Case {
    double theta, a, b;
    bool in;
  } cases[] = {{6.2, 6.0, 0.5, true}, {0.3, 6.0, 0.5, true}, {3.0, 6.0, 0.5, false},
               {1.0, 0.5, 2.0, true}, {2.5, 0.5, 2.0, false}};
  for (const auto& c : cases) EXPECT_EQ(angle_in_interval(c.theta, c.a, c.b), c.in) << c.theta;
}

TEST(StrokeHelpers, VisibilityRasterTransform) {
  const RasterTransform t = visibility_transform(0, 0, 100, 50);
  EXPECT_NEAR(t.scale, 4.6, 1e-12);
  EXPECT_NEAR(t.origin_x, 26, 1e-9);
  EXPECT_NEAR(t.origin_y, 141, 1e-9);
  // Pixels outside the mask are never visible, even with every bit set.
  Visibility v;
  v.mode = 1;
  v.origin_x = t.origin_x, v.origin_y = t.origin_y, v.scale = t.scale;
  v.masks.assign(1, std::vector<uint64_t>(512 * 512 / 64, ~uint64_t{0}));
  EXPECT_TRUE(contains(v, {50, 25}, 0));
  EXPECT_FALSE(contains(v, {-10, 25}, 0));
  EXPECT_FALSE(contains(v, {50, 200}, 0));
  EXPECT_FALSE(contains(v, {50, 25}, 1));
}

TEST(StrokeHelpers, ShortenedChord) {
  // Long enough: half a step off each end; too short for that: a quarter of its length.
  const auto [p1, q1] = shortened_chord({0, 0}, {1, 0}, 1.0);
  EXPECT_NEAR(p1.x, 0.25, 1e-12);
  EXPECT_NEAR(q1.x, 0.75, 1e-12);
  const auto [p2, q2] = shortened_chord({0, 0}, {0, 10}, 1.0);
  EXPECT_NEAR(p2.y, 1.0, 1e-12);
  EXPECT_NEAR(q2.y, 9.0, 1e-12);
}

TEST(StrokeHelpers, RingAreasAndWinding) {
  const Ring ccw{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Ring cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  EXPECT_DOUBLE_EQ(ring_signed_area(ccw), 1.0);
  EXPECT_DOUBLE_EQ(ring_signed_area(cw), -1.0);
  EXPECT_DOUBLE_EQ(ring_signed_area({}), 0.0);
  EXPECT_DOUBLE_EQ(ring_list_area({ccw, {{5, 5}, {6, 6}}}), 1.0);
  // Nonzero rule: a doubly wound square is inside, a hole wound the other way is not.
  const Ring big{{-2, -2}, {3, -2}, {3, 3}, {-2, 3}};
  EXPECT_TRUE(point_in_rings({0.5, 0.5}, {ccw, ccw}));
  EXPECT_FALSE(point_in_rings({0.5, 0.5}, {big, cw}));
  EXPECT_TRUE(point_in_rings({2, 2}, {big, cw}));
  EXPECT_EQ(positive_mod(-3, 5), 2);
  EXPECT_EQ(positive_mod(7, 5), 2);
  EXPECT_TRUE(std::signbit(sum_values({})));
  EXPECT_EQ(distance_to_polylines({0, 0}, {}), std::numeric_limits<double>::infinity());
  EXPECT_NEAR(distance_to_polylines({0, 1}, {{{-1, 0}, {1, 0}}}), 1.0, 1e-12);
}

TEST(StrokeHelpers, OverlayOperationsByName) {
  const Ring a{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const Ring b{{1, 0}, {3, 0}, {3, 2}, {1, 2}};
  struct Case {
    RingOp op;
    double area;
  } cases[] = {{RingOp::Intersection, 2}, {RingOp::Union, 6}, {RingOp::Difference, 2},
               {RingOp::Xor, 4}};
  for (const auto& c : cases)
    EXPECT_NEAR(std::abs(ring_list_area(overlay_ring_lists({a}, {b}, c.op))), c.area, 1e-6);
}

TEST(StrokeHelpers, StableOrderPutsNanLast) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::size_t> want{1, 3, 0, 2, 4};
  EXPECT_EQ(stable_order_by({2, 1, nan, 1, nan}), (std::vector<std::size_t>{1, 3, 0, 2, 4}));
  EXPECT_EQ(stable_order_by({2, 1, nan, 3, nan}, true), (std::vector<std::size_t>{3, 0, 1, 2, 4}));
  (void)want;
}

TEST(StrokeDecisions, SplitCrossingRules) {
  struct Case {
    std::vector<std::pair<std::size_t, bool>> counts;
    bool accepted;
  } cases[] = {
      {{{0, false}, {0, false}}, false},         // crosses no branch
      {{{1, false}}, true},                      // one branch once
      {{{2, true}}, true},                       // a closed branch twice (a bowl)
      {{{2, false}}, false},                     // an open branch twice
      {{{3, true}}, false},                      // any branch three times
      {{{1, false}, {1, false}}, true},          // several branches, each once
      {{{1, false}, {2, true}}, false},          // several, one of them twice
  };
  for (const auto& c : cases) EXPECT_EQ(split_crossings_accepted(c.counts), c.accepted);
}

// Four notches round a crossing (top, left, bottom, right in outline order); the split of the
// upper-left notches faces the split of the lower-right ones. Each notch's outline side that
// runs across the pairing axis leads on to the paired notch.
TEST(StrokeDecisions, CrossingCandidatesFromFacingSplits) {
  const double h = std::sqrt(0.5);
  auto notch = [&](Point at, Point a_dir, Point b_dir) {
    OutlineFeature f;
    f.point = at;
    f.sign = -1;
    f.tangents = FeatureTangents{at, a_dir, at, b_dir};
    return f;
  };
  const std::vector<OutlineFeature> features{
      notch({0, 5}, {-h, h}, {h, h}),     // top, opens up
      notch({-5, 0}, {-h, h}, {-h, -h}),  // left, opens left
      notch({0, -5}, {h, -h}, {-h, -h}),  // bottom, opens down
      notch({5, 0}, {h, h}, {h, -h}),     // right, opens right
  };
  StrokeAssignment as;
  as.branches = {{10, 11}, {20, 21}};
  SplitResult base;
  Split upper_left, lower_right;
  upper_left.a = 0, upper_left.b = 1, upper_left.direction = {-h, h}, upper_left.crossed = {0};
  lower_right.a = 2, lower_right.b = 3, lower_right.direction = {h, -h}, lower_right.crossed = {1};
  upper_left.group = 0, lower_right.group = 1;
  base.taken = {upper_left, lower_right};
  const core::StrokeSkeleton none;  // no nodes: every detour ratio is 120, sides keep their way
  struct Case {
    const char* name;
    std::function<void(SplitResult&, StrokeAssignment&)> change;
    double sigma;
    bool found;
  } cases[] = {
      {"facing splits", [](SplitResult&, StrokeAssignment&) {}, 10, true},
      {"one junction's group", [](SplitResult& s, StrokeAssignment&) { s.taken[1].group = 0; },
       10, false},
      {"not facing (dot 0)",
       [&](SplitResult& s, StrokeAssignment&) { s.taken[1].direction = {h, h}; }, 10, false},
      {"crossed paths start alike",
       [](SplitResult&, StrokeAssignment& a) { a.branches[1] = {10, 11}; }, 10, false},
      {"sides too far apart for sigma", [](SplitResult&, StrokeAssignment&) {}, 0.5, false},
  };
  for (const auto& c : cases) {
    SplitResult splits = base;
    StrokeAssignment a = as;
    c.change(splits, a);
    const auto got = crossing_candidates(none, features, a, splits, {}, c.sigma);
    ASSERT_EQ(got.size(), c.found ? 1u : 0u) << c.name;
    if (!c.found) continue;
    EXPECT_EQ(got[0].first, 0u);
    EXPECT_EQ(got[0].second, 1u);
    // Top pairs with right and left with bottom: each a straight run across at distance 5 sqrt 2.
    const double one = continuation_score({0, 5}, {-h, h}, {5, 0}, {h, -h}, c.sigma);
    EXPECT_NEAR(got[0].product, one * one, 1e-12);
    EXPECT_GE(got[0].product, 0.15);
  }
}

TEST(StrokeDecisions, CrossingCountMergesNearHits) {
  // A polyline passing through the chord at a shared vertex counts once.
  EXPECT_EQ(crossing_count({0, -1}, {0, 1}, {{-1, 0}, {0, 0}, {1, 0}}), 1u);
  EXPECT_EQ(crossing_count({0, -1}, {0, 1}, {{-1, -0.5}, {1, 0}, {-1, 0.5}}), 2u);
  EXPECT_EQ(crossing_count({0, -1}, {0, 1}, {{1, -1}, {1, 1}}), 0u);
}

TEST(StrokeDecisions, JunctionRules) {
  EXPECT_TRUE(t_reading_allowed({1.45, 3.0, 100.0}));
  EXPECT_FALSE(t_reading_allowed({1.44, 3.0, 100.0}));
  EXPECT_FALSE(t_reading_allowed({std::numeric_limits<double>::quiet_NaN(), 3.0, 3.0}));
  const auto zero = null_weights({0, 0, 0});
  EXPECT_EQ(zero, (std::array<double, 3>{0, 0, 0}));
  const auto w = null_weights({1, 1, 2});
  EXPECT_DOUBLE_EQ(w[2], 0.5);
  EXPECT_DOUBLE_EQ(kind_factor("T"), 1.1);
  EXPECT_DOUBLE_EQ(kind_factor("null"), 0.95);
  EXPECT_DOUBLE_EQ(kind_factor("Y"), 1.0);
  // Equal scores: the later hypothesis wins; the best score wins otherwise; NaN counts nothing.
  EXPECT_EQ(round_robin_choice({0.5, 0.5}), 1u);
  EXPECT_EQ(round_robin_choice({0.9, 0.2, 0.3}), 0u);
  EXPECT_EQ(round_robin_choice({std::numeric_limits<double>::quiet_NaN(), 0.1}), 1u);
  EXPECT_EQ(round_robin_choice({0.0, 0.0, 0.0}), 2u);
}

// The round robin: kind factor and coverage always; prior and arm score only between
// two readings that link arms; continuation only between two "T" readings.
TEST(StrokeDecisions, HypothesisRoundRobin) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto h = [](const char* kind, double coverage, double arm, double continuation = 1) {
    return HypothesisScore{kind, coverage, 1.0, 1.0, arm, continuation};
  };
  struct Case {
    const char* name;
    std::vector<HypothesisScore> hyps;
    std::size_t kept;
  } cases[] = {
      {"equal forks: the later", {h("Y", 1, 1), h("Y", 1, 1)}, 1},
      {"a bar outscores a fork by its factor", {h("T", 1, 1), h("Y", 1, 1)}, 0},
      {"coverage decides between forks", {h("Y", 0.9, 1), h("Y", 0.99, 1)}, 1},
      {"continuation between bars", {h("T", 1, 1, 0.9), h("T", 1, 1, 0.1)}, 0},
      {"no continuation between forks", {h("Y", 1, 1, 0.9), h("Y", 1, 1, 0.1)}, 1},
      {"arm score against a fork", {h("Y", 1, 0), h("Y", 1, 1), h("null", 1, 0)}, 1},
      {"no arm score against null", {h("Y", 1, 0), h("null", 1, 0)}, 0},
      {"NaN coverage counts nothing", {h("Y", nan, 1), h("null", 1, 0)}, 1},
      {"one reading", {h("null", 0, 0)}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_hypothesis(c.hyps), c.kept) << c.name;
  HypothesisScore t = h("T", 1, 1), y = h("Y", 1, 1);
  t.prior_t = 0.5;  // 1.1 x 0.5 against 1.0 x 1.0
  EXPECT_EQ(choose_hypothesis({t, y}), 1u);
}

TEST(StrokeDecisions, ArmScores) {
  OutlineFeature f;
  f.point = {0, 0};
  f.radius = 0.5;
  // Sides leaving up-left and up-right: the notch opens upwards.
  f.tangents = FeatureTangents{{0, 0}, unit_vector({-1, 1}), {0, 0}, unit_vector({1, 1})};
  struct Case {
    const char* name;
    Point node;
    double step, score;
  } cases[] = {
      {"straight ahead at twice the radius", {0, 2}, 1, 1.0},
      {"twice as far", {0, 4}, 1, 1 - 0.5 * std::log(4.0)},
      {"per square root of the step", {0, 2}, 4, 0.5},
      {"square to the opening", {2, 0}, 1, 0.0},
      {"on the notch", {0, 0}, 1, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(arm_score(f, c.node, 1.0, c.step), c.score, 1e-12) << c.name;
}

TEST(StrokeDecisions, PriorsAndStraightenedArms) {
  auto arm = [](double width, double length) {
    return std::vector<StrokeSample>{{0, 0, width, 1, 0}, {length, 0, width, 1, 1}};
  };
  EXPECT_EQ(junction_priors({{{0, 0, 3, 1, 0}}}), (std::array<double, 2>{0.999, 0.001}));
  const auto p = junction_priors({arm(2, 10), arm(4, 5), {{1, 1, 9, 1, 2}}});
  EXPECT_DOUBLE_EQ(p[0], 2 / (4 + 1e-5));
  EXPECT_DOUBLE_EQ(p[1], 5 / (10 + 1e-5));

  std::vector<StrokeSample> s{{0, 0, 1, 1, 7}, {1, 3, 9, 1, 8}, {2, -1, 9, 1, 9}, {4, 4, 3, 1, 10}};
  straighten_samples(s);
  EXPECT_DOUBLE_EQ(s[1].x, 4.0 / 3);
  EXPECT_DOUBLE_EQ(s[1].y, 4.0 / 3);
  EXPECT_DOUBLE_EQ(s[2].half_width, 1 + 2 * 2.0 / 3);
  EXPECT_EQ(s[2].node, 9u);
  EXPECT_DOUBLE_EQ(s[3].x, 4);
  EXPECT_DOUBLE_EQ(s[3].half_width, 3);
}

// A bar kinked where a stem ends against it: corner-cut round the junction out to where it is
// clear of the stem, untouched beyond that and without references.
TEST(StrokeDecisions, CentreLineSmoothing) {
  LetterStroke bar;
  for (int i = 0; i <= 60; ++i) {
    const double x = i;
    bar.centre.push_back({x, x == 30 ? 2.0 : 0.0});
    bar.half_widths.push_back(x == 30 ? 6.0 : 4.0);
  }
  const Polyline stem{{30, -4}, {30, -40}};
  LetterStroke alone = bar;
  smooth_centre_line(alone, {30, 0}, {}, 1.0);
  EXPECT_EQ(alone.centre, bar.centre);

  LetterStroke s = bar;
  smooth_centre_line(s, {30, 0}, {stem}, 1.0);
  ASSERT_EQ(s.centre.size(), s.half_widths.size());
  EXPECT_EQ(s.centre.front(), bar.centre.front());
  EXPECT_EQ(s.centre.back(), bar.centre.back());
  double bulge = 0;
  for (Point p : s.centre)
    if (std::abs(p.x - 30) < 1) bulge = std::max(bulge, p.y);
  EXPECT_LT(bulge, 1.8);
  double widest = 0;
  for (double w : s.half_widths) widest = std::max(widest, w);
  EXPECT_LT(widest, 6.0);
  // 3 steps clear of the stem's end at x = 30 +- 4.8, widened by 5: nothing before x = 20.
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(s.centre[i], bar.centre[i]);
  for (std::size_t i = 1; i < s.centre.size(); ++i) EXPECT_GT(s.centre[i].x, s.centre[i - 1].x);
}

TEST(StrokeDecisions, ElbowCorners) {
  const Point up{0, 1}, right{1, 0};
  const Point slant = unit_vector({1, 12});  // 4.8 degrees off the vertical
  struct Case {
    const char* name;
    Point a, seg_a, tan_a, b, seg_b, tan_b;
    std::optional<Point> corner;
  } cases[] = {
      // A right angle: the first segments' lines meet at the corner.
      {"right angle", {0, 5}, up, slant, {5, 0}, right, right, Point{0, 0}},
      // Nearly straight arms (about 170 degrees apart): the tangent lines decide.
      {"nearly straight", {0, 5}, up, up, {2, -3}, unit_vector({0.1, -1}), unit_vector({1, -1}),
       Point{0, -1}},
      {"parallel", {0, 5}, up, up, {3, 5}, up, up, std::nullopt},
      // The lines meet behind the arm ends, away from the junction.
      {"behind", {0, 5}, Point{0, -1}, Point{0, -1}, {5, 0}, Point{-1, 0}, Point{-1, 0},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = elbow_corner(c.a, c.seg_a, c.tan_a, c.b, c.seg_b, c.tan_b);
    ASSERT_EQ(got.has_value(), c.corner.has_value());
    if (!got) continue;
    EXPECT_NEAR(got->x, c.corner->x, 1e-9);
    EXPECT_NEAR(got->y, c.corner->y, 1e-9);
  }
}

TEST(StrokeAreas, WeldAndFaces) {
  EXPECT_EQ(weld_key({1.0000004, -2.0000005}), weld_key({1.0, -2.000001}));
  EXPECT_NE(weld_key({1.0000006, 0}), weld_key({1.0, 0}));
  // A square whose corners miss each other by less than the weld closes into one face; a
  // line across it cuts it in two.
  const double e = 3e-7;
  std::vector<std::pair<Point, Point>> segs{
      {{0, 0}, {1, 0}}, {{1 + e, 0}, {1, 1}}, {{1, 1 - e}, {0, 1}}, {{0, 1 + e}, {0, e}}};
  Rings faces = planar_faces(segs);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NEAR(ring_signed_area(faces[0]), 1.0, 1e-5);
  segs.push_back({{0.5, -1}, {0.5, 2}});
  faces = planar_faces(segs);
  ASSERT_EQ(faces.size(), 2u);
  for (const Ring& f : faces) EXPECT_NEAR(ring_signed_area(f), 0.5, 1e-5);
}

TEST(StrokeAreas, UntouchedFaceBelongsToNoRegion) {
  using testing::rect;
  const Rings rings{rect(0, 0, 10, 10), rect(50, 0, 60, 10)};
  LetterStroke s;
  s.centre = {{2, 5}, {8, 5}};
  s.half_widths = {4, 4};
  const auto regions = stroke_regions({s}, {}, rings, 1.0);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_NEAR(ring_list_area(regions[0]), 100, 1e-6);
}

TEST(StrokeOrder, SortKeyThenPointCount) {
  auto stroke = [](Polyline c) {
    LetterStroke s;
    s.centre = std::move(c);
    s.half_widths.assign(s.centre.size(), 1);
    return s;
  };
  // Keys: 2.0004 and 2.0 both round to 2.0 (then 3 points before 4), 1.0 first, empty last.
  std::vector<LetterStroke> v{stroke({{1, 1.0004}, {5, 5}, {6, 6}, {7, 7}}), stroke({}),
                              stroke({{1, 1}, {5, 5}, {6, 6}}), stroke({{0.5, 0.5}, {3, 3}})};
  sort_strokes(v);
  EXPECT_EQ(v[0].centre.size(), 2u);
  EXPECT_EQ(v[1].centre.size(), 3u);
  EXPECT_EQ(v[2].centre.size(), 4u);
  EXPECT_TRUE(v[3].centre.empty());
}

TEST(StrokeOrder, SubsetSearchUpToTwelveThenWalk) {
  // Branches along a line, linked as a chain but numbered out of order and some reversed: both
  // the exact search (12) and the walk (13) must come out as one pass along the line.
  for (std::size_t k : {3u, 12u, 13u}) {
    StrokeGraph g;
    std::vector<std::size_t> group;
    for (std::size_t i = 0; i < k; ++i) {
      const std::size_t id = (i * 5) % k;  // 5 is coprime with 3, 12 and 13
      const double x0 = double(i) * 10, x1 = x0 + 8;
      std::vector<StrokeSample> s{{x0, 0, 1, 1, 100 + i}, {x1, 0, 1, 1, 200 + i}};
      if (i % 2) std::swap(s[0], s[1]);
      g.vertices[id] = s;
      group.push_back(id);
    }
    for (std::size_t i = 0; i + 1 < k; ++i) g.link((i * 5) % k, ((i + 1) * 5) % k);
    std::sort(group.begin(), group.end());
    const auto order = order_branches(group, g);
    ASSERT_EQ(order.size(), k);
    double jumps = 0;
    for (std::size_t i = 0; i + 1 < k; ++i) {
      const auto& a = g.vertices.at(order[i].first);
      const auto& b = g.vertices.at(order[i + 1].first);
      const auto& ea = order[i].second ? a.front() : a.back();
      const auto& sb = order[i + 1].second ? b.back() : b.front();
      jumps += std::hypot(sb.x - ea.x, sb.y - ea.y);
    }
    EXPECT_NEAR(jumps, 2.0 * double(k - 1), 1e-9) << k;
  }
}

}  // namespace
}  // namespace fennorbeck::lettering

namespace fennorbeck::lettering {
namespace {

TEST(StrokeRaster, DiscsAndFills) {
  // Scale 1, origin 0: a disc of radius 2 at (5.5, 5.5) covers the pixels whose centres lie
  // within it; a disc far larger than the raster is clipped, not walked pixel by pixel.
  DiscRaster d(0, 0, 1, 16, 16);
  d.paint(5.5, 5.5, 2);
  EXPECT_TRUE(d.get(5, 5));
  EXPECT_TRUE(d.get(3, 5));
  EXPECT_FALSE(d.get(2, 5));
  EXPECT_FALSE(d.get(4, 3) && d.get(3, 3));
  EXPECT_EQ(d.count(), 13u);
  DiscRaster big(0, 0, 1, 70, 3);
  big.paint(35, 1.5, 1e9);
  EXPECT_EQ(big.count(), 210u);
  DiscRaster f(0, 0, 1, 16, 16);
  f.fill({{{2, 2}, {10, 2}, {10, 6}, {2, 6}}});
  EXPECT_EQ(f.count(), 32u);
  EXPECT_EQ(f.count_and(d), 9u);  // disc rows 3, 4 and 5: 1 + 3 + 5 pixels
  EXPECT_FALSE(f.get(-1, 3));
  EXPECT_FALSE(f.get(3, 16));
}

}  // namespace
}  // namespace fennorbeck::lettering

namespace fennorbeck::lettering {
namespace {

// A centre line along the middle of a 100 x 20 bar with bumps out through its top side: a bump
// within 24 steps is pulled back onto the outline, a longer one is not, and bumps that would
// replace more than 48 steps of outline together leave the stroke as it was.
TEST(StrokeRepair, ExcursionsPulledBackWithinLimits) {
  const Rings bar{{{0, 0}, {100, 0}, {100, 20}, {0, 20}}};
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> bumps;  // x ranges that rise to y = 26
    std::size_t repairs;
  } cases[] = {
      {"one short bump", {{40, 48}}, 1},
      {"two short bumps", {{20, 28}, {60, 68}}, 2},
      {"bump longer than 24 steps", {{30, 60}}, 0},
      {"short bumps over 48 steps together", {{5, 22}, {30, 47}, {55, 72}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LetterStroke st;
    for (double x = 2; x <= 98; x += 1) {
      bool up = false;
      for (auto [a, b] : c.bumps) up = up || (x >= a && x <= b);
      st.centre.push_back({x, up ? 26.0 : 10.0});
      st.half_widths.push_back(up ? 2.0 : 4.0);
    }
    const LetterStroke before = st;
    repair_excursions(st, bar, 1.0);
    ASSERT_EQ(st.repair_points.size(), c.repairs);
    EXPECT_GE(st.repair_rounds, 1);
    EXPECT_LE(st.repair_rounds, 8);
    ASSERT_EQ(st.half_widths.size(), st.centre.size());
    if (c.repairs == 0) {
      EXPECT_EQ(st.centre, before.centre);
      continue;
    }
    for (std::size_t i = 0; i < c.repairs; ++i) {
      const auto [a, b] = c.bumps[i];
      EXPECT_NEAR(st.repair_points[i].y, 20, 1e-9);
      EXPECT_NEAR(st.repair_points[i].x, 0.5 * (a + b), 1.0);
    }
    for (Point p : st.centre) EXPECT_LE(p.y, 20 + 1e-9);
    EXPECT_EQ(st.centre.front(), before.centre.front());
    EXPECT_EQ(st.centre.back(), before.centre.back());
  }
}

}  // namespace
}  // namespace fennorbeck::lettering
