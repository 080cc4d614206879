/*
 * Checks the CPU side of what gets drawn: turning stitch vertices into capsule, thread and line
 * buffers, laying out the grid, hashing vertex data, and looking up the embedded bitmaps and
 * shaders. Input vertices are triples of x, y and type, and many fixtures run along x so that a
 * segment reduces to a start and an end. Helpers read those pairs back out of the finished
 * buffers, and tables of cases compare them with hand-worked results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fennorbeck/gpu/buffers.hpp"
#include "fennorbeck/gpu/textures.hpp"

using namespace fennorbeck::gpu;

namespace {

// Type codes as they appear in the third float of a vertex; they are floats because they share the
// array with the coordinates.
constexpr float J = 0, S = 1, T = 2, STOP = 3;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Segments (as start x, end x) of a quad buffer, read from its first vertex per quad.
std::vector<std::pair<float, float>> capsule_segments(const VertexData& caps) {
  std::vector<std::pair<float, float>> out;
  // A capsule vertex starts with both ends of its segment, so x sits at offset 0 and offset 2, and
  // one vertex per quad of six is enough.
  for (size_t i = 0; i < caps.size(); i += 6 * kCapsuleFloats) out.emplace_back(caps[i], caps[i + 2]);
  return out;
}

std::vector<std::pair<float, float>> thread_segments(const VertexData& th) {
  // First vertex sits at a − e·t − h·n and the third at b + e·t − h·n; along x for these
  // fixtures, so the ends are recovered by undoing the extension.
  std::vector<std::pair<float, float>> out;
  for (size_t i = 0; i < th.size(); i += 6 * kThreadFloats) {
    // The extension is half the half width, so 0.1 fits only geometry built with 0.2, as the
    // segment test does.
    out.emplace_back(th[i] + 0.1f, th[i + 2 * kThreadFloats] - 0.1f);
  }
  return out;
}

std::vector<float> plain(const VertexData& v) { return {v.begin(), v.end()}; }

// Points along x (y = 0) with the given types.
std::vector<float> run(std::initializer_list<std::pair<float, float>> xs_types) {
  std::vector<float> v;
  for (auto [x, t] : xs_types) v.insert(v.end(), {x, 0, t});
  return v;
}

}  // namespace

TEST(BlockGeometry, SegmentRuleInCapsulesAndThreadQuads) {
  struct Case {
    const char* name;
    std::vector<float> verts;
    std::vector<std::pair<float, float>> segments;
    // Running total of quads, with one entry per stitch vertex; jumps, trims and stops get none.
    // For S S J S S the entries are 0, 1, 1, 2: the stitch after the jump adds no quad but still
    // takes an entry, which is what lets a stitch limit index this list.
    std::vector<uint32_t> quad_counts;
  };
  const Case cases[] = {
      {"leading jump draws the segment to the first stitch", run({{0, J}, {1, S}, {2, S}}), {{0, 1}, {1, 2}}, {1, 2}},
      {"mid-block jump hides the jump and the stitch leaving it", run({{0, S}, {1, S}, {5, J}, {6, S}, {7, S}}),
       {{0, 1}, {6, 7}}, {0, 1, 1, 2}},
      {"trim and stop break the run like a jump", run({{0, S}, {1, S}, {2, T}, {3, S}, {4, STOP}, {5, S}, {6, S}}),
       {{0, 1}, {5, 6}}, {0, 1, 1, 1, 2}},
      {"zero-length stitch is skipped but counted", run({{0, S}, {0, S}, {1, S}}), {{0, 1}}, {0, 0, 1}},
      {"type within 0.1 of 1 is a stitch", run({{0, 0.95f}, {1, 1.08f}, {2, 1.2f}}), {{0, 1}}, {0, 1}},
      {"single vertex builds nothing", run({{0, S}}), {}, {}},
      {"NaN point breaks the run", run({{0, S}, {1, S}, {kNaN, S}, {3, S}, {4, S}}), {{0, 1}, {3, 4}}, {0, 1, 1, 1, 2}},
      {"infinite point breaks the run", run({{0, S}, {kInf, S}, {2, S}}), {}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockGeometry caps = build_block_geometry(c.verts, false, 0.2f);
    EXPECT_EQ(capsule_segments(caps.capsule), c.segments);
    EXPECT_EQ(caps.stitch_quad_counts, c.quad_counts);
    EXPECT_TRUE(caps.thread.empty());
    BlockGeometry quads = build_block_geometry(c.verts, true, 0.2f);
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(thread_segments(quads.thread).size(), c.segments.size());
    for (size_t i = 0; i < c.segments.size(); ++i) {
      // Adding and removing the 0.1 extension rounds, so the thread ends are compared with a
      // tolerance while the capsule ends above must match exactly.
      EXPECT_NEAR(thread_segments(quads.thread)[i].first, c.segments[i].first, 1e-5);
      EXPECT_NEAR(thread_segments(quads.thread)[i].second, c.segments[i].second, 1e-5);
    }
    EXPECT_EQ(quads.stitch_quad_counts, c.quad_counts);
    EXPECT_TRUE(quads.capsule.empty());
  }
}

TEST(BlockGeometry, LineSegmentsCarryTheArrivingType) {
  BlockGeometry g = build_block_geometry(run({{0, J}, {1, S}, {2, T}, {3, J}, {4, STOP}, {5, S}}), false, 0.2f);
  // Both vertices of a segment take the type of its end point: the move from the jump at 0 to the
  // stitch at 1 is stored as S twice.
  const std::vector<float> expected = {0, 0, S, 1, 0, S,    1, 0, T, 2, 0, T,    2, 0, J, 3, 0, J,
                                       3, 0, STOP, 4, 0, STOP, 4, 0, S, 5, 0, S};
  EXPECT_EQ(plain(g.line), expected);
  // A non-finite point drops both line segments that touch it.
  BlockGeometry broken = build_block_geometry(run({{0, S}, {kNaN, S}, {2, S}, {3, S}}), false, 0.2f);
  EXPECT_EQ(plain(broken.line), (std::vector<float>{2, 0, S, 3, 0, S}));
}

TEST(BlockGeometry, CapsuleAndThreadVertexLayouts) {
  const std::vector<float> v = {1, 2, S, 1, 4, S};  // 2 mm up the y axis
  BlockGeometry c = build_block_geometry(v, false, 0.2f);
  // Six floats per vertex: start, end, then a corner whose first part picks the end (0 or 1) and
  // whose second picks the side (-1 or 1).
  const std::vector<float> caps = {1, 2, 1, 4, 0, -1, 1, 2, 1, 4, 0, 1, 1, 2, 1, 4, 1, -1,
                                   1, 2, 1, 4, 0, 1,  1, 2, 1, 4, 1, 1, 1, 2, 1, 4, 1, -1};
  EXPECT_EQ(plain(c.capsule), caps);

  BlockGeometry t = build_block_geometry(v, true, 0.4f);
  ASSERT_EQ(t.thread.size(), 6u * kThreadFloats);
  // Tangent (0, 1), normal (−1, 0), h = 0.4, e = 0.2; v_start = |frac(1·73.17 + 2·91.31)|·0.5.
  const float vs = std::fabs(std::fmod(73.17f + 2 * 91.31f, 1.0f)) * 0.5f;
  // v advances by length over full width: 2 mm over 2 * 0.4 gives 2.5 beyond the start value.
  const float ve = vs + 2 / 0.8f;
  const float expected[6][7] = {{1.4f, 1.8f, -1, 0, 0, vs, 1}, {0.6f, 1.8f, 1, 0, 1, vs, 1},
                                {1.4f, 4.2f, -1, 1, 0, ve, 1}, {0.6f, 1.8f, 1, 0, 1, vs, 1},
                                {0.6f, 4.2f, 1, 1, 1, ve, 1},  {1.4f, 4.2f, -1, 1, 0, ve, 1}};
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(t.thread[i * 7 + k], expected[i][k], 1e-5) << i << "," << k;
  }
}

TEST(BlockGeometry, LimitedVertexCount) {
  // Three quads, 18 vertices. A limit of n reads entry n - 1 and multiplies by 6, so limit 4 gives
  // 2 * 6 = 12, and a limit past the list uses its last entry.
  const std::vector<uint32_t> counts = {0, 1, 2, 2, 3};
  struct Case {
    uint32_t limit, vertices, expected;
  };
  const Case cases[] = {
      {kNoLimit, 18, 18}, {0, 18, 0}, {1, 18, 0}, {2, 18, 6}, {4, 18, 12}, {5, 18, 18}, {99, 18, 18},
      {99, 12, 12},  // never past the buffer
  };
  for (const Case& c : cases) EXPECT_EQ(limited_vertex_count(c.limit, counts, c.vertices), c.expected) << c.limit;
  // With a limit set but no counts to look it up in, nothing is drawn.
  EXPECT_EQ(limited_vertex_count(3, {}, 18), 0u);
}

TEST(Grid, StepFollowsOneTwoFive) {
  struct Case {
    float mm_per_50px, step;
  };
  const Case cases[] = {{0.034f, 0.02f}, {7.6f, 5}, {1, 1}, {1.6f, 2}, {3.4f, 2}, {3.6f, 5}, {14, 10}, {50, 50}};
  // grid_step takes the zoom in pixels per mm, hence the division: 7.6 mm per 50 px is a zoom of
  // about 6.58. The pair 3.4 and 3.6 brackets the change from step 2 to step 5.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(grid_step(50 / c.mm_per_50px), c.step) << c.mm_per_50px;
  // Zero and negative zoom give the same step as zoom 1, where 50 px span 50 mm.
  EXPECT_FLOAT_EQ(grid_step(0), 50);
  EXPECT_FLOAT_EQ(grid_step(-3), 50);
  // An infinite zoom would bring the step to zero; the smallest normal float keeps it positive.
  EXPECT_EQ(grid_step(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::min());
}

TEST(Grid, LinesAndAxes) {
  const float g[4] = {0.5f, 0.5f, 0.5f, 1}, ax[4] = {1, 0, 0, 1}, ay[4] = {0, 1, 0, 1};
  // Each line is two vertices, so dividing the float count gives a number of lines.
  auto lines = [&](Rect r, float zoom) { return build_grid(r, zoom, g, ax, ay).size() / (2 * kGridFloats); };
  // zoom 10: step 5 mm. x in −12..12 → −10, −5, 5, 10 (0 skipped); y in −3..3 → none but the axis.
  EXPECT_EQ(lines({-12, -3, 12, 3}, 10), 4u + 0u + 2u);
  // Origin out of view: no axes.
  EXPECT_EQ(lines({1, 1, 9, 9}, 10), 1u + 1u);
  // Over 1024 steps across: only the axes, when the origin is in view.
  EXPECT_EQ(lines({-6000, -1, 6000, 1}, 10), 2u);
  // 5999 mm at a 5 mm step is about 1200 steps, over the cap, and the origin is outside, so not
  // even the axes remain.
  EXPECT_EQ(lines({1, 1, 6000, 2}, 10), 0u);
  // The axes carry their own colours: x = 0 is the y axis.
  VertexData only_axes = build_grid({-6000, -1, 6000, 1}, 10, g, ax, ay);
  EXPECT_EQ(only_axes[0], 0);
  // A vertex is x, y and four colour floats, so the second line begins at float 12 and its colour
  // at 14.
  EXPECT_EQ(std::vector<float>(only_axes.begin() + 2, only_axes.begin() + 6), std::vector<float>(ay, ay + 4));
  EXPECT_EQ(std::vector<float>(only_axes.begin() + 14, only_axes.begin() + 18), std::vector<float>(ax, ax + 4));
  EXPECT_EQ(lines({kNaN, kNaN, kNaN, kNaN}, 10), 0u);
}

TEST(ContentHash, FnvOverBytesXorCount) {
  // FNV-1a 64 of no bytes is the offset basis; the float count then flips the low bits.
  EXPECT_EQ(content_hash({}), 0xcbf29ce484222325ull);
  const float one = 1.0f;  // bytes 00 00 80 3f
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : {0x00, 0x00, 0x80, 0x3f}) h = (h ^ b) * 0x100000001b3ull;
  EXPECT_EQ(content_hash({&one, 1}), h ^ 1);
}

TEST(ContentHash, LinePassHashesEveryFloatAndBuildsTheSameLines) {
  // Sizes around the pass's edges: nothing, a lone vertex, a stray float past the last triple,
  // and a broken run whose lines are skipped but whose floats still count.
  const std::vector<std::vector<float>> cases = {
      {},
      {1, 2, 1},
      {1, 2, 1, 3},
      {0, 0, 2, 1, 1, 1},
      {0, 0, 2, 1, 1, 1, 7},
      {0, 0, 1, kNaN, 1, 1, 2, 2, 1, 3, -1, 3, 4, 4, 1},
  };
  for (const auto& c : cases) {
    VertexData line{9, 9, 9};  // stale content must go
    // The hash covers the stray seventh float and the NaN as well, although neither reaches the
    // line buffer.
    EXPECT_EQ(build_lines_hashed(c, line), content_hash(c)) << c.size();
    const BlockGeometry g = build_block_geometry(c, false, 0.2f);
    EXPECT_EQ(std::vector<float>(line.begin(), line.end()), std::vector<float>(g.line.begin(), g.line.end()))
        << c.size();
  }
}

TEST(ThreadQuads, TexturePhaseMatchesFmodEverywhere) {
  // The start v is |fmod(73.17·x + 91.31·y, 1)| / 2 for near, far, negative and integral phases.
  const float pts[][2] = {{0, 0}, {0.37f, -1.2f}, {-5.5f, 3.25f}, {1e5f, -2e5f}, {1e9f, 1e9f}, {-0.001f, 0}};
  for (const auto& p : pts) {
    // The end point lies 1000 away so that it stays distinct at 1e9, where neighbouring floats are
    // 64 apart; an offset of 1 would round away and leave a zero-length stitch, which builds no
    // quad.
    const std::vector<float> v = {p[0], p[1], 1, p[0] + 1000, p[1], 1};
    const BlockGeometry g = build_block_geometry(v, true, 0.2f);
    ASSERT_EQ(g.thread.size(), 6u * kThreadFloats);
    const float expect = std::fabs(std::fmod(p[0] * 73.17f + p[1] * 91.31f, 1.0f)) * 0.5f;
    // Float 5 is v at the first vertex, and the match must be exact, not merely close.
    EXPECT_EQ(g.thread[5], expect) << p[0] << "," << p[1];
  }
}

TEST(ThreadTextures, EmbeddedBitmapsDecodeAndBadBytesAreNamed) {
  ThreadTextures t = decode_thread_textures();
  EXPECT_EQ(t.albedo.width, 16u);
  EXPECT_EQ(t.albedo.height, 429u);
  EXPECT_EQ(t.normal.width, 16u);
  EXPECT_EQ(t.normal.height, 429u);
  EXPECT_EQ(t.normal.rgba.size(), 16u * 429 * 4);

  const std::vector<uint8_t> junk = {1, 2, 3, 4};
  auto png = embedded_file("threadNormal.png");
  auto jpg = embedded_file("threadTexture.jpg");
  // Turns a thrown error into its text so that the expectations can tell which bitmap was
  // rejected.
  auto message = [](auto f) {
    try {
      f();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { decode_thread_textures(junk, png); }), "decode threadTexture.jpg");
  EXPECT_EQ(message([&] { decode_thread_textures(jpg, junk); }), "decode threadNormal.png");
  // The leading third of a JPEG still has a plausible start, yet it has to be refused rather than
  // yield a partial image.
  EXPECT_EQ(message([&] { decode_thread_textures(jpg.first(jpg.size() / 3), png); }), "decode threadTexture.jpg");
}

TEST(Shaders, EveryProgramIsBuiltInWithBothEntryPoints) {
  for (std::string_view p : kShaderPrograms) {
    std::string_view src = shader_source(p);
    EXPECT_NE(src.find("fn vs_main"), std::string_view::npos) << p;
    EXPECT_NE(src.find("fn fs_main"), std::string_view::npos) << p;
    // Includes are expanded one level deep, so a directive nested in an included file would show
    // up here.
    EXPECT_EQ(src.find("//#include"), std::string_view::npos) << p;
  }
  EXPECT_NE(shader_source("stitch").find("fn block_transform"), std::string_view::npos);
  EXPECT_TRUE(shader_source("missing").empty());
}
