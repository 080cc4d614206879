/*
 * Drives Renderer through uploads, transforms, limits and image changes, then inspects the plan
 * that plan_frame returns: uniforms, draws, buffer writes and texture uploads. Draw order and
 * vertex counts are reduced to a short string by summary, so an expected frame reads as one line.
 * State carries over between calls on one Renderer, so the order of steps within a test matters:
 * later expectations rely on earlier uploads, previews or removals.
 */
#include "fennorbeck/gpu/renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace fennorbeck::gpu;

namespace {

const float kRed[4] = {1, 0, 0, 1};
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A zigzag of n stitches starting at (x, 0), box from its points.
std::vector<float> stitches(int n, float x = 0) {
  std::vector<float> v;
  // The loop includes n because n stitches need n + 1 vertices; y alternates between 0 and 1.
  for (int i = 0; i <= n; ++i) v.insert(v.end(), {x + float(i), float(i % 2), 1});
  return v;
}

void upload(Renderer& r, uint32_t id, const std::vector<float>& v, bool realistic = false, float half = 0.2f) {
  // Starts inverted so that the first vertex sets all four sides. The box matters to the tests: it
  // decides culling and the centre written to the uniforms.
  float box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < v.size(); i += 3) {
    box[0] = std::min(box[0], v[i]), box[1] = std::min(box[1], v[i + 1]);
    box[2] = std::max(box[2], v[i]), box[3] = std::max(box[3], v[i + 1]);
  }
  r.upload_block(id, v, kRed, box, 0, realistic, half);
}

// At the default zoom of 10, a 100 px surface shows 10 mm, from -5 to 5 around the centre.
FrameParams view(float cx = 0, float cy = 0, float zoom = 10) {
  FrameParams p;
  p.center_x = cx, p.center_y = cy, p.zoom = zoom;
  return p;
}

// "pipeline:count" per draw, e.g. "W:12 P:6".
std::string summary(const FramePlan& plan, bool with_grid = false) {
  // Indexed by the numeric value of Pipeline, so the letters must stay in the order of that enum.
  static const char* names = "GSWPKIRD";
  std::string s;
  for (const Draw& d : plan.draws) {
    // The grid is left out unless asked for, so that expectations list just the content under
    // test.
    if (d.pipeline == Pipeline::Grid && !with_grid) continue;
    if (!s.empty()) s += ' ';
    s += names[static_cast<int>(d.pipeline)];
    // Marks a draw that uses the shadow globals, which tells the shadow pass from the thread pass
    // when both use the same pipeline: "Rs:12 R:12".
    if (d.globals == Globals::Shadow) s += 's';
    s += ':' + std::to_string(d.count);
  }
  return s;
}

}  // namespace

TEST(Camera, UniformBytes) {
  struct Case {
    const char* name;
    float zoom, width_px, radius_px, inner;
    // The camera block as raw floats: a column-major 4 × 4 matrix, four sizes in mm, then the
    // ground and ink colours. At zoom 2 the view is 100 × 50 mm, so the matrix scales by 2 / 100 =
    // 0.02 and 2 / 50 = 0.04 and shifts by -10 * 0.02 and -5 * 0.04. The sizes are half the stitch
    // width, 6 / 2 / 2 = 1.5, then 1.5 px as 0.75, the point radius 4 / 2 = 2, and that radius
    // times the inner ratio, 1.
    float expected[28];
  };
  // Surface 200 × 100 centred on (10, 5).
  const Case cases[] = {
      {"zoom 2: view −40..60 × −20..30",
       2, 6, 4, 0.5f,
       {0.02f, 0, 0, 0, 0, 0.04f, 0, 0, 0, 0, 0, 0, -0.2f, -0.2f, 0.5f, 1, 1.5f, 0.75f, 2, 1,
        0.1f, 0.2f, 0.3f, 1, 0.9f, 0.8f, 0.7f, 1}},
      {"zoom 0 renders as zoom 1; inner ratio clamped to 1",
       0, 6, 4, 2,
       {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0, 0, -0.1f, -0.1f, 0.5f, 1, 3, 1.5f, 4, 4,
        0.1f, 0.2f, 0.3f, 1, 0.9f, 0.8f, 0.7f, 1}},
      {"negative zoom renders as zoom 1; NaN width and radius count as 1 px",
       -5, kNaN, kNaN, 0.5f,
       {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0, 0, -0.1f, -0.1f, 0.5f, 1, 1, 1.5f, 1, 0.5f,
        0.1f, 0.2f, 0.3f, 1, 0.9f, 0.8f, 0.7f, 1}},
      {"thin stitches stay 2 px wide", 1, 0.5f, 0.2f, 0,
       {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0, 0, -0.1f, -0.1f, 0.5f, 1, 1, 1.5f, 1, 0,
        0.1f, 0.2f, 0.3f, 1, 0.9f, 0.8f, 0.7f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(200, 100, 4, 1);
    FrameParams p = view(10, 5, c.zoom);
    p.stitch_width_px = c.width_px;
    p.point_radius_px = c.radius_px;
    p.point_inner_ratio = c.inner;
    const float ground[4] = {0.1f, 0.2f, 0.3f, 1}, ink[4] = {0.9f, 0.8f, 0.7f, 1};
    std::copy(ground, ground + 4, p.point_ground);
    std::copy(ink, ink + 4, p.point_ink);
    const FramePlan& plan = r.plan_frame(p);
    float got[28];
    // Copies the bytes instead of reading members, so a change in member order or padding shows up
    // as a wrong float.
    std::memcpy(got, &plan.camera, sizeof got);
    for (int i = 0; i < 28; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6) << "float " << i;
  }
}

TEST(Camera, DrawUniformBytesWithShearDropped) {
  struct Case {
    const char* name;
    float m[6];
    // Scale x is the length of the first matrix column and rotation is its angle; scale y is the
    // determinant over that length. In the 45° case the length is 2 and the determinant 4 - 1.4q,
    // giving 2 - 0.7q. A mirror in x therefore comes out as a half turn with a negative y scale.
    float scale[2], rotation;
  };
  const float q = std::numbers::sqrt2_v<float> / 2;
  const Case cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, {1, 1}, 0},
      {"shear only", {1, 0, 0.5f, 1, 3, 4}, {1, 1}, 0},
      {"rotation 45° at scale 2 with shear", {2 * q, 2 * q, -2 * q + 0.7f, 2 * q, 3, 4}, {2, 2 - 0.7f * q}, std::numbers::pi_v<float> / 4},
      {"mirror in x", {-1, 0, 0, 1, 3, 4}, {1, -1}, std::numbers::pi_v<float>},
      {"degenerate first column", {0, 0, 0, 3, 3, 4}, {0, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(100, 100, 1, 1);
    upload(r, 7, {0, 0, 1, 4, 2, 1});
    r.set_preview_transform(7, c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
    FrameParams p = view(0, 0, 10);
    p.show_trims = true;
    const FramePlan& plan = r.plan_frame(p);
    ASSERT_EQ(plan.uniforms.size(), 1u);
    // Floats 8 and 9 are the centre of the uploaded box, (2, 1) for points (0, 0) and (4, 2). The
    // preview's scale and translation follow further on, and its rotation is float 7.
    const float expected[20] = {1, 0, 0, 1, 0, 1, 0, c.rotation, 2, 1, 0, 0, 0, 0, c.scale[0], c.scale[1], 1, 1,
                                c.m[4], c.m[5]};
    float got[20];
    std::memcpy(got, &plan.uniforms[0], sizeof got);
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << "float " << i;
  }
}

TEST(Frame, StitchLimitsPatchesAndPoints) {
  struct Case {
    const char* name;
    uint32_t limit;
    bool points;
    std::string draws;
  };
  // 4 stitches after a leading jump: 4 capsules of 6 vertices, plus a patch of one triangle.
  const Case cases[] = {
      {"no limit", kNoLimit, false, "P:3 W:24"},
      {"limit 0 hides stitches and patch", 0, false, ""},
      {"limit 1 is the first stitch: one capsule", 1, false, "P:3 W:6"},
      {"limit past the end draws everything", 99, false, "P:3 W:24"},
      {"points follow the same limit", 2, true, "P:3 W:12 K:12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(100, 100, 4, 1);
    // The leading jump makes the first stitch draw a capsule of its own, which is why limit 1
    // already yields 6 vertices here; without the jump it would yield none.
    std::vector<float> v = {-1, 0, 0};
    for (float x : stitches(3)) v.push_back(x);
    upload(r, 1, v);
    const float tri[6] = {0, 0, 1, 0, 0, 1};
    r.set_block_patch(1, tri, kRed);
    r.set_stitch_limit(1, c.limit);
    FrameParams p = view();
    // Points cost six vertices each, so limit 2 shows K:12.
    p.show_points = c.points;
    EXPECT_EQ(summary(r.plan_frame(p)), c.draws);
  }
}

TEST(Frame, ChunkedBuffersDrawTheSameCounts) {
  // 1,000 stitches: 6,000 capsule vertices; chunks of 7 quads (1,008 bytes over 144-byte quads).
  for (bool realistic : {false, true}) {
    for (uint32_t limit : {kNoLimit, 0u, 1u, 2u, 9u, 500u, 1000u, 5000u}) {
      SCOPED_TRACE(std::to_string(limit) + (realistic ? " realistic" : ""));
      auto total = [&](uint64_t max_bytes) {
        Renderer r(100, 100, 1, 1);
        // 1008 bytes hold exactly 7 capsule quads of 144 bytes or 6 thread quads of 168 bytes, so
        // both kinds of geometry split on a quad boundary.
        r.set_limits(8192, max_bytes);
        upload(r, 1, stitches(1000), realistic);
        r.set_stitch_limit(1, limit);
        // 100 px at zoom 0.1 span 1000 mm around x = 500, which keeps the whole block in view.
        FrameParams p = view(500, 0, 0.1f);
        p.realistic = realistic;
        p.show_points = true;
        uint64_t sum = 0;
        size_t draws = 0;
        for (const Draw& d : r.plan_frame(p).draws) {
          if (d.pipeline == Pipeline::Grid) continue;
          const Buffer* b = r.buffers().find(d.buffer);
          // A draw must stay inside its own chunk; a range reaching into the next one would read
          // past the buffer.
          EXPECT_TRUE(b && d.first + d.count <= b->vertex_count);
          sum += d.count;
          ++draws;
        }
        return std::make_pair(sum, draws);
      };
      // 256 MiB is far more than the block needs, so this run gives the unsplit reference.
      auto whole = total(256ull << 20);
      auto chunked = total(1008);
      EXPECT_EQ(chunked.first, whole.first);
      // The first vertex has no quad, so limit 9 gives 8 quads, the first listed limit to overflow
      // a chunk of 7 or 6. Smaller limits fit in one chunk and need no extra draw.
      if (limit >= 9) {
        EXPECT_GT(chunked.second, whole.second);
      }
    }
  }
}

TEST(Frame, ReuploadRebuildsOnlyWhenGeometryChanges) {
  Renderer r(100, 100, 1, 1);
  upload(r, 1, stitches(5));
  r.plan_frame(view());
  struct Step {
    const char* name;
    std::vector<float> verts;
    bool realistic;
    float half;
    bool rebuilds;
  };
  // Each step is compared with the state the previous one left, so the order matters. Half width
  // does not affect capsules, hence 0.3 in the first step rebuilds nothing; NaN rebuilds because
  // it changes 0.5 to 0.2, and the zero after it does not because the width is 0.2 already.
  const Step steps[] = {
      {"identical vertices", stitches(5), false, 0.3f, false},
      {"realistic toggled on", stitches(5), true, 0.3f, true},
      {"same realistic upload", stitches(5), true, 0.3f, false},
      {"realistic half width changed", stitches(5), true, 0.5f, true},
      {"NaN half width is 0.2", stitches(5), true, kNaN, true},
      {"zero half width is 0.2 too", stitches(5), true, 0, false},
      {"realistic toggled off", stitches(5), false, 0.2f, true},
      {"moved vertex", stitches(5, 0.5f), false, 0.2f, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const uint64_t before = r.geometry_builds();
    // The box is deliberately unlike the vertices: a centre of 4.5 shows that it comes from the
    // box passed in, not from the geometry.
    const float blue[4] = {0, 0, 1, 1}, box[4] = {0, 0, 9, 1};
    r.upload_block(1, s.verts, blue, box, 0.25f, s.realistic, s.half);
    FrameParams p = view();
    p.realistic = s.realistic;
    const FramePlan& plan = r.plan_frame(p);
    EXPECT_EQ(r.geometry_builds() - before, s.rebuilds ? 1u : 0u);
    // The grid has its own buffer and is excluded, so a grid write cannot pass for a block
    // rebuild.
    const bool wrote_block = std::any_of(plan.buffers.written.begin(), plan.buffers.written.end(),
                                         [&](uint32_t h) { return h != r.grid_buffer(); });
    EXPECT_EQ(wrote_block, s.rebuilds);
    // Colour, box centre and rotation always follow.
    EXPECT_EQ(plan.uniforms[0].color[2], 1);
    EXPECT_EQ(plan.uniforms[0].center[0], 4.5f);
    EXPECT_EQ(plan.uniforms[0].rotation_rad, 0.25f);
  }
}

TEST(Frame, OrderCullingAndLinesForRealisticBlocks) {
  Renderer r(100, 100, 1, 1);
  upload(r, 1, stitches(2));           // 12 capsule vertices
  upload(r, 2, stitches(3));           // 18
  upload(r, 3, stitches(1, 1000));     // far outside the view
  upload(r, 4, stitches(4), true);     // realistic: only lines in capsule mode
  // Block 3 is culled. Block 4 has no capsules to draw, so its four segments appear as lines, 4 *
  // 2 = 8 vertices, after the capsules of the other blocks.
  EXPECT_EQ(summary(r.plan_frame(view())), "W:12 W:18 S:8");
  // Id 9 does not exist and is skipped without disturbing the rest.
  r.set_draw_order(std::vector<uint32_t>{2, 9, 4});
  // Listed ids first in list order, the others after them in their previous order.
  std::vector<uint32_t> order;
  for (const GpuBlock& b : r.blocks()) order.push_back(b.id);
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 1, 3}));
  EXPECT_EQ(summary(r.plan_frame(view())), "W:18 W:12 S:8");
  // A previewed block is drawn even when its box is out of view.
  r.set_preview_transform(3, 1, 0, 0, 1, -1000, 0);
  EXPECT_EQ(summary(r.plan_frame(view())), "W:18 W:12 W:6 S:8");
  // The preview must go first; while it is set the block is drawn wherever its box lies, and the
  // translation below would prove nothing.
  r.clear_preview_transform(3);
  r.translate_block(3, -1000, 0);  // a base offset moves the culling box
  EXPECT_EQ(summary(r.plan_frame(view())), "W:18 W:12 W:6 S:8");
  r.remove_block(4);
  r.remove_block(77);  // unknown ids are ignored
  EXPECT_EQ(summary(r.plan_frame(view())), "W:18 W:12 W:6");
  // Realistic mode draws only blocks with thread quads: shadow pass then thread pass.
  upload(r, 5, stitches(2), true);
  FrameParams real = view();
  real.realistic = true;
  // The grid is included in this summary, so the string also shows that realistic mode draws none.
  EXPECT_EQ(summary(r.plan_frame(real), true), "Rs:12 R:12");
}

TEST(Frame, ImagesNeedAQuadAndKeepItAcrossReuploads) {
  Renderer r(100, 100, 1, 1);
  // Sets the largest texture side to 64, which the 65-wide upload further down exceeds.
  r.set_limits(64, 256ull << 20);
  const std::vector<uint8_t> px(4 * 4 * 4, 200);
  const float corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  r.upload_image(1, 4, 4, px);
  // The two lists run in parallel: image id, then the slot among the blocks where it is drawn.
  r.set_image_layers(std::vector<uint32_t>{1}, std::vector<uint32_t>{0});
  EXPECT_EQ(summary(r.plan_frame(view())), "");
  // An image without a quad is not sent to the GPU either, so its pixels wait until it can be
  // drawn.
  EXPECT_EQ(r.plan_frame(view()).textures.uploads.size(), 0u);
  r.set_image_quad(1, std::span<const float>(corners, 7), 1);  // too short: ignored
  EXPECT_EQ(summary(r.plan_frame(view())), "");
  r.set_image_quad(1, corners, kNaN);
  const FramePlan& plan = r.plan_frame(view());
  EXPECT_EQ(summary(plan), "I:6");
  // Quad vertices: corners with uv (0,0) (1,0) (1,1) / (0,0) (1,1) (0,1); NaN opacity is 1.
  const Buffer* quad = r.buffers().find(plan.draws.back().buffer);
  ASSERT_TRUE(quad);
  const std::vector<float> expected = {0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1,
                                       0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1};
  EXPECT_EQ(std::vector<float>(quad->data.begin(), quad->data.end()), expected);

  struct Bad {
    uint32_t w, h;
    size_t bytes;
  };
  // Each entry breaks one rule: a zero side, a side over the limit with the right byte count (65 *
  // 4 = 260), and one byte fewer or more than 4 * 4 * 4 = 64.
  for (Bad b : {Bad{0, 4, 0}, Bad{65, 1, 260}, Bad{4, 4, 63}, Bad{4, 4, 65}}) {
    r.upload_image(1, b.w, b.h, std::vector<uint8_t>(b.bytes));
    EXPECT_TRUE(r.plan_frame(view()).textures.uploads.empty()) << b.w << "×" << b.h;
  }
  r.upload_image(1, 2, 2, std::vector<uint8_t>(16, 9));
  const FramePlan& again = r.plan_frame(view());
  EXPECT_EQ(summary(again), "I:6");
  ASSERT_EQ(again.textures.uploads.size(), 1u);
  // Replacing the pixels with another size releases the old texture, and the draw must point at
  // the new handle while the quad set earlier stays in use.
  EXPECT_EQ(again.textures.released.size(), 1u);
  EXPECT_EQ(again.draws.back().slot, again.textures.uploads[0].handle);
  r.remove_image(1);
  EXPECT_EQ(summary(r.plan_frame(view())), "");
}

TEST(Frame, ImageSlotsInterleaveWithBlocks) {
  Renderer r(100, 100, 1, 1);
  r.set_limits(64, 256ull << 20);
  const float corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (uint32_t id : {10u, 11u, 12u}) {
    r.upload_image(id, 1, 1, std::vector<uint8_t>(4, 1));
    r.set_image_quad(id, corners, 1);
  }
  // Image 10 under everything, 11 between block 0 and 1, 12 above all.
  r.set_image_layers(std::vector<uint32_t>{12, 11, 10}, std::vector<uint32_t>{5, 1, 0});
  EXPECT_EQ(summary(r.plan_frame(view())), "I:6 I:6 I:6") << "no blocks: every slot";
  upload(r, 1, stitches(1));
  upload(r, 2, stitches(2), false);
  EXPECT_EQ(summary(r.plan_frame(view())), "I:6 W:6 I:6 W:12 I:6");
  // Uploading an existing id again keeps its place in the order, so the images still fall between
  // the same blocks.
  upload(r, 1, stitches(1), true);
  upload(r, 2, stitches(2), true);
  FrameParams real = view();
  real.realistic = true;
  // Shadow and thread passes run block by block, which lets image 11 cover the first block's
  // thread and lie under the second block's shadow.
  EXPECT_EQ(summary(r.plan_frame(real)), "I:6 Rs:6 R:6 I:6 Rs:12 R:12 I:6");
}

TEST(Frame, SupersamplingAddsTheDownsamplePassAndResizeRebuildsTheGrid) {
  // A zero size is raised to 1 px. The last two arguments are the sample count and the
  // supersampling factor; a factor above 1 is what calls for the downsample pass.
  Renderer r(0, 0, 4, 2);
  EXPECT_EQ(r.width(), 1u);
  EXPECT_EQ(r.sample_count(), 4u);
  EXPECT_TRUE(r.plan_frame(view()).downsample);
  const uint64_t builds = r.grid_builds();
  r.plan_frame(view());
  // An unchanged view reuses the grid; the resize below alters the visible rectangle and so forces
  // one new build.
  EXPECT_EQ(r.grid_builds(), builds);
  r.resize(300, 200);
  r.plan_frame(view());
  EXPECT_EQ(r.grid_builds(), builds + 1);
  EXPECT_FALSE(Renderer(10, 10, 1, 1).plan_frame(view()).downsample);
}
