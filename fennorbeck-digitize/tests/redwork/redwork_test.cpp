/*
 * Checks redwork routing from input text to stitched paths. Error tests push bad input and
 * parameters through the top-level call and compare messages, reader tests inspect the drawing
 * parsed from SVG or JSON, and route tests build small drawings by hand and call the router
 * directly. Many route tests pair hand-computed numbers with a shared invariant checker, which
 * needs the same drawing and parameters that produced the result. That checker compares
 * millimetres with drawing units directly, so it only fits drawings where 100 units map to 100 mm;
 * the test with another scale makes its own checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "fennorbeck/digitize/redwork.hpp"

using namespace fennorbeck::digitize;

namespace {

// For a closed stroke, pass the points without repeating the first one; the flag alone stands for
// the closing edge, and the invariant checker adds that edge itself.
RedworkStroke line(std::vector<RedworkPoint> pts, bool closed = false) {
  RedworkStroke s;
  s.points = std::move(pts);
  s.closed = closed;
  return s;
}

// Width 100 at the default width_mm: one drawing unit is one millimetre.
RedworkDrawing drawing(std::vector<RedworkStroke> strokes) {
  RedworkDrawing d;
  d.width = 100;
  d.height = 100;
  d.strokes = std::move(strokes);
  return d;
}

// Changes nothing but the pass mode, so tests built on it also rest on the default distances, such
// as the 15 mm retrace limit.
RedworkParams single() {
  RedworkParams p;
  p.double_pass = false;
  return p;
}

// The start point is not repeated: with n = 64 the last point lies at 354.375 degrees, so the
// caller must mark the stroke closed to get the final edge.
std::vector<RedworkPoint> circle(double cx, double cy, double r, int n) {
  std::vector<RedworkPoint> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

// Turns the outcome into a string that a table test can compare. Only RedworkError is caught;
// another exception type escapes and fails the test. The fallback text equals no expected message,
// so a case that unexpectedly succeeds shows up as a mismatch.
std::string failure(std::string_view input, std::string_view params) {
  try {
    autodigitize_redwork_paths(input, params);
  } catch (const RedworkError& e) {
    return e.what();
  }
  return "(no failure)";
}

double seg_dist(RedworkPoint p, RedworkPoint a, RedworkPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  // t is the foot of the perpendicular as a fraction of the segment. A zero-length segment would
  // divide by zero, so it gets t = 0 and the result is the distance to a.
  double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  // Clamping measures to the segment and not to its infinite line: for (12, 0) against (0, 0) to
  // (10, 0), t = 1.2 becomes 1 and the distance is 2 instead of 0.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The route's invariants for a drawing at one unit per mm.
// Points lie within join_mm of the input, or within twice that where snapping moved both lines
// that made a crossing (`reach`).
void check_invariants(const RedworkDrawing& d, const RedworkParams& params, const RedworkResult& r,
                      double reach = 1.0) {
  const RedworkStats& s = r.stats;
  EXPECT_EQ(s.paths, r.paths.size());
  // The size is unsigned, so an empty result needs its own branch; 0 - 1 would wrap to a huge
  // count.
  EXPECT_EQ(s.jumps, r.paths.empty() ? 0u : r.paths.size() - 1);
  if (params.double_pass) {
    EXPECT_NEAR(s.stitched_mm, 2 * s.line_mm, 1e-6);
    // Counts how often each stretch between neighbouring path points is stitched, over all paths
    // together, because the two passes may lie far apart in the route.
    std::map<std::pair<std::pair<long, long>, std::pair<long, long>>, int> count;
    for (const RedworkPath& p : r.paths) {
      for (std::size_t i = 1; i < p.points.size(); ++i) {
        // Rounding to a millionth of a millimetre gives both visits to a point the same key even
        // when their coordinates differ by floating-point noise.
        auto k = [](RedworkPoint q) { return std::make_pair(std::lround(q.x * 1e6), std::lround(q.y * 1e6)); };
        auto a = k(p.points[i - 1]), b = k(p.points[i]);
        // Ordering the two ends makes a stretch walked forwards and backwards land in the same
        // entry; without it an out-and-back pass would count as two single ones.
        if (b < a) std::swap(a, b);
        ++count[{a, b}];
      }
    }
    for (const auto& [seg, n] : count) EXPECT_EQ(n % 2, 0);
  } else {
    // In single mode each line is stitched once, and whatever is stitched beyond that must be
    // reported as retraced.
    EXPECT_NEAR(s.stitched_mm, s.line_mm + s.retraced_mm, 1e-6);
  }
  for (const RedworkPath& p : r.paths) {
    // Anchors are indices into the path's points, and the first and last of them must pin both
    // ends of the path.
    EXPECT_EQ(p.anchors.front(), 0u);
    EXPECT_EQ(p.anchors.back(), p.points.size() - 1);
    for (const RedworkPoint& q : p.points) {
      double best = 1e300;
      for (const RedworkStroke& st : d.strokes) {
        std::vector<RedworkPoint> pts = st.points;
        // The closing edge is implied by the flag, so it is added here; otherwise route points
        // lying on it would seem to be off the drawing.
        if (st.closed && !pts.empty()) pts.push_back(pts.front());
        for (std::size_t i = 1; i < pts.size(); ++i) {
          // Route points have y pointing up while drawings have y pointing down, so y is negated
          // before measuring against the input strokes.
          best = std::min(best, seg_dist({q.x, -q.y}, pts[i - 1], pts[i]));
        }
      }
      EXPECT_LE(best, reach * params.join_mm + 1e-9);
    }
  }
}

}  // namespace

TEST(RedworkMessages, EveryFailureHasItsPrefixAndText) {
  // A valid drawing without strokes, so a failure in the cases that use it can only come from the
  // parameters.
  const std::string ok_input = R"({"width":10,"height":10,"strokes":[]})";
  struct Case {
    std::string input, params, message;
  };
  // Some rows also fix which fault wins when there are two: with both bridge_mm and join_mm
  // negative, join_mm is reported, and an <svg> with a bad viewBox and a transform reports the
  // viewBox. Stroke numbers in messages count from 0, and an empty `points` array is accepted,
  // which is why the row with `[]` followed by `{}` blames stroke 1.
  const Case cases[] = {
      {ok_input, R"({"width_mm":0})", "redwork parameter error: width_mm must be positive, got 0"},
      {ok_input, R"({"width_mm":-2.5})", "redwork parameter error: width_mm must be positive, got -2.5"},
      {ok_input, R"({"join_mm":-1})", "redwork parameter error: join_mm must not be negative, got -1"},
      {ok_input, R"({"max_retrace_mm":-0.5})",
       "redwork parameter error: max_retrace_mm must not be negative, got -0.5"},
      {ok_input, R"({"bridge_mm":-1,"join_mm":-2})", "redwork parameter error: join_mm must not be negative, got -2"},
      {"   \n\t ", "{}", "redwork input error: empty input"},
      {"<svg viewBox='0 0 10 10'><path d='M0 0 c 1 1 2 2 3 3'/></svg>", "{}",
       "redwork parse error: unsupported path command `c`"},
      {"<svg viewBox='0 0 10 10'><polyline points='0 0 1 1 2'/></svg>", "{}",
       "redwork parse error: <polyline> has an odd number of coordinates"},
      {"<svg viewBox='0 0 10 10'><polygon points='0,0 1,1 2'/></svg>", "{}",
       "redwork parse error: <polygon> has an odd number of coordinates"},
      {"<svg viewBox='0 0 10 10'><polyline points='0 0 x 1'/></svg>", "{}", "redwork parse error: `x` is not a number"},
      {"<svg width='auto' height='5'/>", "{}", "redwork parse error: SVG width `auto` is not a positive length"},
      {"<svg width='100mm'/>", "{}", "redwork parse error: SVG has neither a viewBox nor a height"},
      {"<svg viewBox='0 0 10' transform='x'/>", "{}",
       "redwork parse error: SVG viewBox is not four numbers with a positive size"},
      {"<svg viewBox='0 0 10 0'/>", "{}", "redwork parse error: SVG viewBox is not four numbers with a positive size"},
      {"<svg viewBox='0 0 a 10'/>", "{}", "redwork parse error: `a` is not a number"},
      {"<svg viewBox='0 0 10 10'><g transform='scale(2)'/></svg>", "{}",
       "redwork parse error: SVG `transform` attributes are not supported"},
      {"<html/>", "{}", "redwork parse error: no <svg> element"},
      {"<svg viewBox='0 0 10 10'><path d='1 2 L 3 4'/></svg>", "{}",
       "redwork parse error: path data starts with a number, not a command"},
      {"<svg viewBox='0 0 10 10'><path d='M 1 2 L 3'/></svg>", "{}", "redwork parse error: path data ends mid-coordinate"},
      {"<svg viewBox='0 0 10 10'><path d='M 1 2 L 3 #'/></svg>", "{}",
       "redwork parse error: `#` is not a number in path data"},
      {R"({"width":10,"height":10})", "{}", "redwork parse error: strokes JSON has no `strokes` array"},
      {R"([1,2])", "{}", "redwork parse error: strokes JSON has no `strokes` array"},
      {R"({"width":0,"height":10,"strokes":[]})", "{}", "redwork parse error: strokes JSON: `width` must be a positive number"},
      {R"({"width":10,"height":"9","strokes":[]})", "{}",
       "redwork parse error: strokes JSON: `height` must be a positive number"},
      {R"({"width":10,"height":10,"strokes":{}})", "{}", "redwork parse error: strokes JSON: `strokes` is not an array"},
      {R"({"width":10,"height":10,"strokes":[{"points":[]},{}]})", "{}",
       "redwork parse error: stroke 1: no `points` array"},
      {R"({"width":10,"height":10,"strokes":[{"points":[[1]]}]})", "{}",
       "redwork parse error: stroke 0: a point is not an [x, y] pair"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.input, c.params), c.message) << c.input << " " << c.params;

  // Reader messages come after the prefix.
  for (const char* params : {R"({"passes":"triple"})", "{", R"({"width_mm":null})", R"({"join_mm":"1"})"}) {
    // rfind with position 0 can only match at the very start, so this is a prefix test. The rest
    // of the message is left open.
    EXPECT_EQ(failure(ok_input, params).rfind("redwork parameter error: ", 0), 0u) << params;
  }
  EXPECT_EQ(failure("{oops", "{}").rfind("redwork parse error: strokes JSON: ", 0), 0u);
}

TEST(RedworkMessages, ValueTexts) {
  // The text must be the shortest that still reads back as the same double, which is why 0.1 + 0.2
  // shows all its digits and 0.5 does not. NaN and infinity have fixed spellings.
  const std::pair<double, const char*> cases[] = {
      {-1, "-1"}, {0.5, "0.5"}, {NAN, "NaN"}, {INFINITY, "inf"}, {1e21, "1e+21"}, {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(redwork_value_text(v), text);
  RedworkParams p;
  // NaN compares false with everything, so a plain `value < 0` test would let it through; this
  // pins that it is refused.
  p.bridge_mm = NAN;
  try {
    check_redwork_params(p);
    FAIL();
  } catch (const RedworkError& e) {
    EXPECT_STREQ(e.what(), "redwork parameter error: bridge_mm must not be negative, got NaN");
  }
  p.bridge_mm = -0.0;  // -0 passes
  EXPECT_NO_THROW(check_redwork_params(p));
}

TEST(RedworkReaders, SvgSizesAndShapes) {
  // Without a viewBox the size comes from width and height, with the unit suffix dropped: 100mm
  // gives 100 drawing units.
  const RedworkDrawing units = read_redwork_input("<svg width='100mm' height='50mm'><polyline points='0 0 10 0'/></svg>");
  EXPECT_EQ(units.width, 100);
  EXPECT_EQ(units.height, 50);
  const RedworkDrawing commas = read_redwork_input("<svg viewBox='0,0,200,100'/>");
  EXPECT_EQ(commas.width, 200);
  EXPECT_EQ(commas.height, 100);

  // The extra pair after M is an implicit line, so the first subpath is (1, 2), (3, 4), (5, 4),
  // (5, 3). The viewBox origin of 5 5 is not subtracted from the coordinates, and the path inside
  // the XML comment must give no stroke.
  const RedworkDrawing d = read_redwork_svg(
      "<svg viewBox='5 5 10 10'><!-- <path d='M 9 9'/> --><path d='M1,2 3,4 h2 v-1 z m 1 1 l 1 0'/>"
      "<polygon points='0 0 1 0 1 1'/></svg>");
  ASSERT_EQ(d.strokes.size(), 3u);
  EXPECT_TRUE(d.strokes[0].closed);
  ASSERT_EQ(d.strokes[0].points.size(), 4u);
  EXPECT_EQ(d.strokes[0].points[3].x, 5);
  EXPECT_EQ(d.strokes[0].points[3].y, 3);
  // After z the pen is back at the subpath's start: m 1 1 lands at (2, 3).
  EXPECT_FALSE(d.strokes[1].closed);
  EXPECT_EQ(d.strokes[1].points[0].x, 2);
  EXPECT_EQ(d.strokes[1].points[1].x, 3);
  EXPECT_TRUE(d.strokes[2].closed);
}

TEST(RedworkReaders, StrokesJsonFields) {
  // Fields with unusable values fall back instead of failing: closed must be the boolean true, a
  // negative satin width gives none, a satinGroup of -1 or 1.5 reads as 0, and a fractional
  // runGroup gives none. A third coordinate is ignored, and the drawing may sit under `output`.
  const char* text = R"({"output":{"width":10,"height":5,"strokes":[
      {"points":[[0,0,9],[1,1]],"closed":"yes","satin":2,"satinGroup":-1,"runGroup":3},
      {"points":[[0,0],[1,1]],"closed":true,"satin":-1,"satinGroup":1.5,"runGroup":2.5},
      {"points":[[0,0],[1,1]],"satinGroup":7}]}})";
  const RedworkDrawing d = read_redwork_input(text);
  EXPECT_EQ(d.width, 10);
  ASSERT_EQ(d.strokes.size(), 3u);
  EXPECT_FALSE(d.strokes[0].closed);
  EXPECT_EQ(d.strokes[0].satin_mm, 2.0);
  EXPECT_EQ(d.strokes[0].satin_group, 0u);
  EXPECT_EQ(d.strokes[0].run_group, 3u);
  EXPECT_TRUE(d.strokes[1].closed);
  EXPECT_FALSE(d.strokes[1].satin_mm);
  EXPECT_EQ(d.strokes[1].satin_group, 0u);
  EXPECT_FALSE(d.strokes[1].run_group);
  EXPECT_EQ(d.strokes[2].satin_group, 7u);
}

TEST(RedworkRoute, CrossInBothModes) {
  // Arms of 10 mm: in single mode the retrace through the centre (20 mm) is longer than the
  // default 15 mm, so it jumps; with max_retrace_mm 25 it retraces.
  const RedworkDrawing d = drawing({line({{0, 10}, {20, 10}}), line({{10, 0}, {10, 20}})});
  const RedworkResult dbl = route_redwork(d, RedworkParams{});
  EXPECT_EQ(dbl.stats.crossings, 1u);
  EXPECT_EQ(dbl.stats.paths, 1u);
  EXPECT_NEAR(dbl.stats.line_mm, 40, 1e-9);
  check_invariants(d, RedworkParams{}, dbl);
  EXPECT_EQ(dbl.paths[0].anchors.size(), 9u);  // 8 edge walks

  // The four tips are odd nodes and one path can only use two of them as its ends. The other two
  // need either a second path, as here, or a retrace of 10 + 10 mm through the centre.
  const RedworkResult jump = route_redwork(d, single());
  EXPECT_EQ(jump.stats.paths, 2u);
  EXPECT_EQ(jump.stats.jumps, 1u);
  EXPECT_NEAR(jump.stats.retraced_mm, 0, 1e-9);
  check_invariants(d, single(), jump);

  RedworkParams far = single();
  far.max_retrace_mm = 25;
  const RedworkResult retrace = route_redwork(d, far);
  EXPECT_EQ(retrace.stats.paths, 1u);
  EXPECT_NEAR(retrace.stats.retraced_mm, 20, 1e-9);
  check_invariants(d, far, retrace);
}

TEST(RedworkRoute, CircleIsOneClosedPath) {
  const RedworkDrawing d = drawing({line(circle(50, 50, 10, 64), true)});
  // A plain loop has no odd nodes, so both modes must return to the starting point without a jump;
  // double pass simply goes round twice.
  for (bool dbl : {true, false}) {
    RedworkParams p;
    p.double_pass = dbl;
    const RedworkResult r = route_redwork(d, p);
    ASSERT_EQ(r.paths.size(), 1u);
    const RedworkPath& path = r.paths[0];
    EXPECT_NEAR(path.points.front().x, path.points.back().x, 1e-9);
    EXPECT_NEAR(path.points.front().y, path.points.back().y, 1e-9);
    EXPECT_NEAR(path.length_mm, (dbl ? 2 : 1) * r.stats.line_mm, 1e-9);
    EXPECT_EQ(r.stats.jumps, 0u);
    check_invariants(d, p, r);
  }
}

TEST(RedworkRoute, TJunctionSnapsOnlyWithinJoin) {
  // A gap of 0.2 mm is closed by snapping and adds no bridge, while 0.4 mm lies beyond the default
  // join distance and needs one. Both must end up as one connected component.
  for (const auto& [gap, bridges] : {std::pair{0.2, 0u}, std::pair{0.4, 1u}}) {
    const RedworkDrawing d = drawing({line({{0, 0}, {20, 0}}), line({{10, gap}, {10, 15}})});
    const RedworkResult r = route_redwork(d, RedworkParams{});
    EXPECT_EQ(r.stats.bridges, bridges) << gap;
    EXPECT_EQ(r.stats.components, 1u);
    EXPECT_EQ(r.stats.paths, 1u);
    check_invariants(d, RedworkParams{}, r);
  }
}

TEST(RedworkRoute, TailCutAndScrapDroppedBeforeBridging) {
  // 0.8 mm tail on a 20 mm line; a 2 mm scrap 1 mm from the line.
  const RedworkDrawing d = drawing({line({{0, 0}, {20, 0}}), line({{10, 0}, {10, 0.8}}), line({{5, 1}, {7, 1}})});
  const RedworkResult r = route_redwork(d, RedworkParams{});
  EXPECT_EQ(r.stats.pruned, 2u);
  // 0.8 mm of tail plus 2 mm of scrap. The scrap lies near enough to be bridged, so if bridging
  // ran before pruning it would be tied to the line and kept.
  EXPECT_NEAR(r.stats.pruned_mm, 2.8, 1e-9);
  EXPECT_EQ(r.stats.bridges, 0u);
  EXPECT_NEAR(r.stats.line_mm, 20, 1e-9);
  ASSERT_EQ(r.segments.size(), 2u);  // the line, cut at the tail's foot
  EXPECT_EQ(r.segments[0].stroke, 0u);
  EXPECT_EQ(r.segments[1].stroke, 0u);
  // Segment positions are measured along the source stroke, so the second half starts at 10 mm and
  // not at 0.
  EXPECT_NEAR(r.segments[1].from_mm, 10, 1e-9);
  check_invariants(d, RedworkParams{}, r);
}

TEST(RedworkRoute, BridgesCloseSmallGapsOnly) {
  for (const auto& [gap, bridges, paths] : {std::tuple{2.0, 1u, 1u}, std::tuple{3.0, 0u, 2u}}) {
    const RedworkDrawing d = drawing({line({{0, 0}, {10, 0}}), line({{10 + gap, 0}, {20 + gap, 0}})});
    const RedworkResult r = route_redwork(d, RedworkParams{});
    EXPECT_EQ(r.stats.bridges, bridges) << gap;
    // Bridge length also counts as line length: a 2 mm gap gives 20 + 2 = 22 mm of line, while the
    // 3 mm gap stays open and leaves 20 mm in two paths.
    EXPECT_NEAR(r.stats.bridged_mm, bridges * gap, 1e-9);
    EXPECT_EQ(r.stats.paths, paths);
    EXPECT_NEAR(r.stats.line_mm, 20 + bridges * gap, 1e-9);
    check_invariants(d, RedworkParams{}, r);
  }
}

TEST(RedworkRoute, SingleRetracesShortAndJumpsLong) {
  // A spine with one tooth: odd nodes at the spine's ends, the foot and the tip. The spine's ends
  // are the farthest pair and become the open ends; foot and tip are joined by retracing the
  // tooth when it is at most max_retrace_mm long, else by a jump.
  for (const auto& [tooth, jumps, retraced] : {std::tuple{5.0, 0u, 5.0}, std::tuple{20.0, 1u, 0.0}}) {
    const RedworkDrawing d = drawing({line({{0, 0}, {40, 0}}), line({{20, 0}, {20, tooth}})});
    const RedworkResult r = route_redwork(d, single());
    check_invariants(d, single(), r);
    EXPECT_EQ(r.stats.jumps, jumps) << tooth;
    EXPECT_NEAR(r.stats.retraced_mm, retraced, 1e-9) << tooth;
    if (jumps == 0) {  // the route starts and ends at the spine's ends
      // The direction along the spine is not fixed, so only the distance between start and end is
      // checked.
      const RedworkPoint first = r.paths.front().points.front(), last = r.paths.back().points.back();
      EXPECT_NEAR(std::abs(first.x - last.x), 40, 1e-9) << tooth;
    }
  }
}

TEST(RedworkRoute, EntryStartsTheRoute) {
  const RedworkDrawing d = drawing({line({{0, 10}, {20, 10}}), line({{10, 0}, {10, 20}})});
  RedworkParams p;
  // The entry is given in the output frame, with y negated. It lies 0.2 mm off the horizontal arm,
  // and the route must start at the nearest point on that arm, (4, -10), even though no node
  // exists there.
  p.entry = RedworkPoint{4, -10.2};
  const RedworkResult dbl = route_redwork(d, p);
  ASSERT_FALSE(dbl.paths.empty());
  EXPECT_NEAR(dbl.paths[0].points[0].x, 4, 1e-9);
  EXPECT_NEAR(dbl.paths[0].points[0].y, -10, 1e-9);
  check_invariants(d, p, dbl);

  // Single mode: the open end nearest the entry.
  const RedworkDrawing bar = drawing({line({{0, 0}, {30, 0}})});
  p.double_pass = false;
  // A single pass cannot start in mid-line without stitching part of it twice, so the entry only
  // chooses the end: x = 25 starts at 30 and finishes at 0, x = 4 the reverse.
  for (const auto& [x, start] : {std::pair{25.0, 30.0}, std::pair{4.0, 0.0}}) {
    p.entry = RedworkPoint{x, 0};
    const RedworkResult one = route_redwork(bar, p);
    ASSERT_EQ(one.paths.size(), 1u);
    EXPECT_NEAR(one.paths[0].points[0].x, start, 1e-9);
    EXPECT_NEAR(one.paths[0].points.back().x, 30 - start, 1e-9);
    check_invariants(bar, p, one);
  }
}

TEST(RedworkRoute, LineArtInvariants) {
  std::vector<RedworkStroke> star;
  for (int i = 0; i < 5; ++i) {
    // Joining each corner to the one two steps on draws a five-pointed star, whose chords cross in
    // five inner points.
    const double a = 2 * M_PI * i / 5, b = 2 * M_PI * ((i + 2) % 5) / 5;
    star.push_back(line({{50 + 20 * std::sin(a), 50 - 20 * std::cos(a)}, {50 + 20 * std::sin(b), 50 - 20 * std::cos(b)}}));
  }
  std::vector<RedworkStroke> grid;
  for (int i = 0; i <= 5; ++i) {
    grid.push_back(line({{0, i * 10.0}, {50, i * 10.0}}));
    grid.push_back(line({{i * 10.0, 0}, {i * 10.0, 50}}));
  }
  // The last two strokes start 2 mm and 0.8 mm beyond the ends of earlier ones, so this drawing
  // mixes real crossings with gaps that need bridging.
  std::vector<RedworkStroke> mixed = {line(circle(30, 30, 8, 40), true), line({{10, 30}, {60, 30}}),
                                      line({{30, 5}, {30, 50}}), line({{62, 30}, {80, 30}}),
                                      line({{30, 50.8}, {30, 70}})};
  for (const auto& strokes : {star, grid, mixed}) {
    const RedworkDrawing d = drawing(strokes);
    for (bool dbl : {true, false}) {
      RedworkParams p;
      p.double_pass = dbl;
      const RedworkResult r = route_redwork(d, p);
      EXPECT_GT(r.paths.size(), 0u);
      check_invariants(d, p, r);
      // Deterministic.
      const RedworkResult again = route_redwork(d, p);
      ASSERT_EQ(again.paths.size(), r.paths.size());
      for (std::size_t i = 0; i < r.paths.size(); ++i) EXPECT_EQ(again.paths[i].points.size(), r.paths[i].points.size());
    }
  }
  EXPECT_EQ(route_redwork(drawing(star), RedworkParams{}).stats.crossings, 5u);
  // Six lines each way meet in 36 places, but on the border at least one of the two lines ends
  // there. Only the 4 x 4 inner meetings count as crossings.
  EXPECT_EQ(route_redwork(drawing(grid), RedworkParams{}).stats.crossings, 16u);
}

TEST(RedworkRoute, SegmentsKeepInputIndices) {
  // A zero-length first stroke gives nothing but shifts no index.
  const RedworkDrawing d = drawing({line({{5, 5}, {5, 5}}), line({{0, 0}, {10, 0}})});
  const RedworkResult r = route_redwork(d, RedworkParams{});
  // The degenerate stroke still counts as input; renumbering after dropping it would make segments
  // point at the wrong source stroke.
  EXPECT_EQ(r.stats.strokes_in, 2u);
  ASSERT_EQ(r.segments.size(), 1u);
  EXPECT_EQ(r.segments[0].stroke, 1u);
  EXPECT_NEAR(r.segments[0].to_mm, 10, 1e-9);
}

TEST(RedworkRoute, ScaleHeightAndFrame) {
  RedworkDrawing d = drawing({line({{0, 0}, {200, 0}, {200, 100}})});
  d.width = 200;
  d.height = 150;
  const RedworkResult r = route_redwork(d, RedworkParams{});
  // 200 units across the default 100 mm give 0.5 mm per unit, so the height is 150 x 0.5 = 75 mm
  // and the 300 units of line become 150 mm.
  EXPECT_EQ(r.width_mm, 100);
  EXPECT_NEAR(r.height_mm, 75, 1e-9);
  EXPECT_NEAR(r.stats.line_mm, 150, 1e-9);
  for (const RedworkPath& p : r.paths) {
    // The drawing lies at y >= 0, so after the flip no route point may rise above 0, apart from
    // rounding.
    for (const RedworkPoint& q : p.points) EXPECT_LE(q.y, 1e-12);
  }
}

TEST(RedworkRoute, SatinPiecesAndLocks) {
  RedworkStroke a = line({{0, 0}, {10, 0}});
  a.satin_mm = 2;
  RedworkStroke b = line({{10, 0}, {10, 10}});
  b.satin_mm = 2;
  const RedworkDrawing d = drawing({a, b});
  const RedworkResult r = route_redwork(d, RedworkParams{});
  ASSERT_EQ(r.paths.size(), 1u);
  // The satin length counts each stroke once, 10 + 10 mm, although the default mode passes over
  // lines twice.
  EXPECT_NEAR(r.stats.satin_mm, 20, 1e-9);
  int satin = 0, running = 0;
  for (const RedworkPiece& pc : r.paths[0].pieces) {
    (pc.kind == RedworkPieceKind::Satin ? satin : running)++;
    // Satin pieces carry their width and source stroke; running pieces must name no stroke, so
    // users of a piece have to test the optional first.
    if (pc.kind == RedworkPieceKind::Satin) {
      EXPECT_EQ(pc.width_mm, 2);
      EXPECT_TRUE(pc.stroke.has_value());
    } else {
      EXPECT_FALSE(pc.stroke.has_value());
    }
  }
  EXPECT_GE(satin, 1);
  EXPECT_GE(running, 1);
  ASSERT_EQ(r.segments.size(), 2u);
  EXPECT_EQ(r.segments[0].satin_mm, 2.0);
}

TEST(RedworkRoute, EverythingPrunedIsNoFailure) {
  const RedworkDrawing d = drawing({line({{0, 0}, {1, 0}}), line({{5, 5}, {5, 6}})});
  const RedworkResult r = route_redwork(d, RedworkParams{});
  EXPECT_TRUE(r.paths.empty());
  EXPECT_TRUE(r.segments.empty());
  EXPECT_EQ(r.stats.strokes_in, 2u);
  EXPECT_EQ(r.stats.pruned, 2u);
  // With no paths the jump count must stay 0 and not become "paths minus one" in unsigned
  // arithmetic.
  EXPECT_EQ(r.stats.jumps, 0u);
}

TEST(RedworkRoute, DenseScribbleStopsAtABound) {
  // Thousands of long strokes all crossing each other: the crossing bound stops it quickly.
  std::vector<RedworkStroke> strokes;
  // Every stroke has (50, 50) as its midpoint, so the 2000 strokes make nearly two million pairs
  // that meet there.
  for (int i = 0; i < 1000; ++i) {
    strokes.push_back(line({{0, i * 0.1}, {100, 100 - i * 0.1}}));
    strokes.push_back(line({{i * 0.1, 0}, {100 - i * 0.1, 100}}));
  }
  try {
    route_redwork(drawing(strokes), RedworkParams{});
    FAIL() << "expected a bound";
  } catch (const RedworkError& e) {
    // The bound has to surface as an input error; only the prefix is fixed, so the limit itself
    // can change without touching this test.
    EXPECT_EQ(std::string(e.what()).rfind("redwork input error: ", 0), 0u);
  }
}

TEST(RedworkRoute, ScatteredStrokesKeepTheInvariants) {
  // Scattered strokes with crossings, near misses, bends and tails: both modes, several retrace
  // limits.
  std::uint32_t s = 2463534242u;
  auto rnd = [&] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Dividing by 2^32 maps the state into the range from 0 up to but not including 1.
    return s / 4294967296.0;
  };
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<RedworkStroke> strokes;
    // The stroke count grows from 20 in the first trial to 185 in the last.
    for (int i = 0; i < 20 + trial * 15; ++i) {
      const double x = rnd() * 90, y = rnd() * 90, len = 3 + rnd() * 20, a = rnd() * 6.28;
      std::vector<RedworkPoint> pts{{x, y}, {x + len * std::cos(a), y + len * std::sin(a)}};
      if (rnd() < 0.3) pts.push_back({pts[1].x + 5, pts[1].y - 5});
      strokes.push_back(line(pts, rnd() < 0.1));
    }
    const RedworkDrawing d = drawing(strokes);
    for (bool dbl : {true, false}) {
      RedworkParams p;
      p.double_pass = dbl;
      // This draw also advances the generator, so adding or removing a draw anywhere in the loop
      // changes all later drawings.
      p.max_retrace_mm = rnd() * 30;
      const RedworkResult r = route_redwork(d, p);
      // Dense near misses can move both lines of a crossing, hence the doubled reach.
      check_invariants(d, p, r, 2.0);
    }
  }
}
