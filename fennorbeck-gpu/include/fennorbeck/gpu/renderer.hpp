#pragma once
// The GPU stitch renderer's device-free core: it keeps the blocks, images and grid, and turns
// each frame into a draw plan that a WebGPU backend executes as it stands.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fennorbeck/gpu/buffers.hpp"
#include "fennorbeck/gpu/images.hpp"

namespace fennorbeck::gpu {

// WGSL layouts the shaders read; the byte sizes are part of the interface.
struct CameraUniform {
  float view_proj[16];  // column-major
  float params[4];      // stitch half width, anti-aliasing pad, marker outer and inner radius (mm)
  float point_ground[4];
  float point_ink[4];
};
static_assert(sizeof(CameraUniform) == 112);

struct DrawUniforms {
  float color[4];
  float show_jumps, show_trims, rotation_rad, preview_rotation_rad;
  float center[2], offset[2], preview_pivot[2], preview_scale[2], base_scale[2], preview_offset[2];
};
static_assert(sizeof(DrawUniforms) == 80);

enum class Pipeline : uint32_t { Grid, Stitch, WideStitch, Patch, StitchPoints, Image, Realistic, Downsample };
// Realistic globals a draw binds: none, the shadow set or the thread set.
enum class Globals : uint32_t { None, Shadow, Thread };

struct Draw {
  Pipeline pipeline;
  uint32_t buffer;  // buffer handle; 0 for the downsample triangle
  uint32_t first;   // first vertex
  uint32_t count;   // vertex count
  uint32_t slot;    // DrawUniforms index for block draws, texture handle for images
  Globals globals;
};

struct FrameParams {
  float center_x = 0, center_y = 0, zoom = 1;
  float background[3] = {1, 1, 1};
  float grid_color[4] = {0, 0, 0, 0};
  float axis_x_color[4] = {0, 0, 0, 0};
  float axis_y_color[4] = {0, 0, 0, 0};
  bool show_jumps = false, show_trims = false, realistic = false;
  float stitch_width_px = 2;
  bool show_points = false;
  float point_radius_px = 3, point_inner_ratio = 0.5f;
  float point_ground[4] = {1, 1, 1, 1};
  float point_ink[4] = {0, 0, 0, 1};
};

struct FramePlan {
  CameraUniform camera;
  std::vector<DrawUniforms> uniforms;  // one per block, in draw order
  float clear[4];
  std::vector<Draw> draws;  // "Frame Pass"
  bool downsample = false;  // then "Downsample Pass" draws the scene texture's 3-vertex triangle
  BufferStore::Changes buffers;   // copy these before drawing, release the others
  ImageStore::Changes textures;
};

struct GpuBlock {
  uint32_t id = 0;
  float color[4] = {0, 0, 0, 1};
  float bbox[4] = {0, 0, 0, 0};
  float center[2] = {0, 0};
  float rotation = 0;
  float offset[2] = {0, 0};
  float base_scale[2] = {1, 1};
  float preview_scale[2] = {1, 1};
  float preview_rotation = 0;
  float preview_pivot[2] = {0, 0};
  float preview_offset[2] = {0, 0};
  uint64_t content_hash = 0;
  bool realistic = false;
  float half_width_mm = 0.2f;
  bool built = false;
  // Buffer handles. Quad buffers come in chunks no larger than the device allows.
  uint32_t line = 0, line_count = 0;
  std::vector<uint32_t> capsules, threads;
  uint32_t capsule_count = 0, thread_count = 0;
  uint32_t patch = 0, patch_count = 0;
  std::vector<uint32_t> stitch_quad_counts;
  uint32_t stitch_limit = kNoLimit;
};

class Renderer {
 public:
  // msaa_samples > 1 → 4 samples; ssaa_scale > 1 → factor 2.
  Renderer(uint32_t width, uint32_t height, uint32_t msaa_samples, uint32_t ssaa_scale);

  // Device limits: the largest 2D texture and the largest buffer in bytes.
  void set_limits(uint32_t max_texture_2d, uint64_t max_buffer_bytes);
  void resize(uint32_t width, uint32_t height);

  void upload_block(uint32_t id, std::span<const float> triples, const float rgba[4], const float bbox[4],
                    float rotation, bool realistic, float half_width_mm);
  void set_block_patch(uint32_t id, std::span<const float> triangles, const float rgba[4]);
  void remove_block(uint32_t id);
  void clear_blocks();
  void set_draw_order(std::span<const uint32_t> ids);
  void set_stitch_limit(uint32_t id, uint32_t limit);
  void set_preview_transform(uint32_t id, float a, float b, float c, float d, float e, float f);
  void clear_preview_transform(uint32_t id);
  void translate_block(uint32_t id, float dx, float dy);
  void set_block_rotation(uint32_t id, float radians);
  void set_block_scale(uint32_t id, float sx, float sy);

  void upload_image(uint32_t id, uint32_t width, uint32_t height, std::span<const uint8_t> rgba);
  void set_image_quad(uint32_t id, std::span<const float> corners, float opacity);
  void set_image_layers(std::span<const uint32_t> ids, std::span<const uint32_t> slots);
  void remove_image(uint32_t id);

  // Builds the frame's plan. Buffer data in `plan.buffers.written` stays valid until the next
  // call; every draw lies inside a live buffer.
  const FramePlan& plan_frame(const FrameParams& params);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t sample_count() const { return samples_; }
  uint32_t ssaa_factor() const { return ssaa_; }
  uint32_t max_texture_2d() const { return max_texture_; }
  const std::vector<GpuBlock>& blocks() const { return blocks_; }
  const BufferStore& buffers() const { return buffers_; }
  const ImageStore& images() const { return images_; }
  const Rect& visible() const { return visible_; }
  uint32_t grid_buffer() const { return grid_; }
  // Times geometry was built (uploads that changed content), for tests.
  uint64_t geometry_builds() const { return builds_; }
  uint64_t grid_builds() const { return grid_builds_; }

 private:
  GpuBlock* find(uint32_t id);
  void release_geometry(GpuBlock& b);
  std::vector<uint32_t> store_chunked(BufferKind kind, VertexData&& data);
  bool visible(const GpuBlock& b) const;
  void write_camera(const FrameParams& p);
  void update_grid(const FrameParams& p);
  void draw_quads(Pipeline pipe, const std::vector<uint32_t>& chunks, uint32_t total, uint32_t limited,
                  uint32_t slot, Globals globals);
  void draw_images(uint32_t slot_from, uint32_t slot_to);  // slots in [from, to]

  uint32_t width_, height_, samples_, ssaa_;
  uint32_t max_texture_ = 8192;
  uint64_t max_buffer_ = 256ull << 20;
  BufferStore buffers_;
  ImageStore images_;
  std::vector<GpuBlock> blocks_;
  Rect visible_;
  FramePlan plan_{};
  uint32_t grid_ = 0, grid_count_ = 0;
  bool grid_key_valid_ = false;
  std::array<float, 17> grid_key_{};
  uint64_t builds_ = 0, grid_builds_ = 0;
};

}  // namespace fennorbeck::gpu
