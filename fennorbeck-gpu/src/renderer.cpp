/*
 * Holds the blocks and images between frames and turns them into an ordered list of draws. The
 * setters only change stored state or queue buffer work; plan_frame does the rest, first the
 * camera, then the grid and the culling that depend on its visible rectangle, then the draws, and
 * last the buffer and texture changes. The order of blocks_ is the draw order, and a block's index
 * there is also its uniforms index and the slot number that images refer to. Geometry is rebuilt
 * only when its content changes, while colours and transforms travel in the uniforms.
 */
#include "fennorbeck/gpu/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fennorbeck::gpu {

// A size of at least 1 keeps the camera's divisions by the view size away from zero.
Renderer::Renderer(uint32_t width, uint32_t height, uint32_t msaa_samples, uint32_t ssaa_scale)
    : width_(std::max(width, 1u)),
      height_(std::max(height, 1u)),
      samples_(msaa_samples > 1 ? 4 : 1),
      ssaa_(ssaa_scale > 1 ? 2 : 1) {}

// The buffer limit never falls below one thread quad. It applies to later uploads; buffers that
// exist are not split again.
void Renderer::set_limits(uint32_t max_texture_2d, uint64_t max_buffer_bytes) {
  max_texture_ = std::max(max_texture_2d, 1u);
  max_buffer_ = std::max<uint64_t>(max_buffer_bytes, 4 * kThreadFloats * 6);
}

void Renderer::resize(uint32_t width, uint32_t height) {
  width_ = std::max(width, 1u);
  height_ = std::max(height, 1u);
  grid_key_valid_ = false;
}

GpuBlock* Renderer::find(uint32_t id) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const GpuBlock& b) { return b.id == id; });
  return it == blocks_.end() ? nullptr : &*it;
}

// Leaves the patch alone, because set_block_patch owns it and it must survive a new upload of the
// stitches.
void Renderer::release_geometry(GpuBlock& b) {
  buffers_.release(b.line);
  for (uint32_t h : b.capsules) buffers_.release(h);
  for (uint32_t h : b.threads) buffers_.release(h);
  b.line = b.line_count = b.capsule_count = b.thread_count = 0;
  b.capsules.clear();
  b.threads.clear();
  b.stitch_quad_counts.clear();
}

// Cuts only between quads, so each buffer can be drawn on its own. With quads of 144 bytes and a
// limit of 1000 bytes, 6 quads fit, and 20 quads become buffers of 6, 6, 6 and 2.
std::vector<uint32_t> Renderer::store_chunked(BufferKind kind, VertexData&& data) {
  std::vector<uint32_t> out;
  if (data.empty()) return out;
  const uint64_t quad_bytes = uint64_t{floats_per_vertex(kind)} * 4 * 6;
  const size_t chunk_floats = static_cast<size_t>(std::max<uint64_t>(max_buffer_ / quad_bytes, 1)) *
                              floats_per_vertex(kind) * 6;
  if (data.size() <= chunk_floats) {
    out.push_back(buffers_.create(kind, std::move(data)));
    return out;
  }
  for (size_t at = 0; at < data.size(); at += chunk_floats) {
    const size_t end = std::min(data.size(), at + chunk_floats);
    out.push_back(buffers_.create(kind, VertexData(data.begin() + at, data.begin() + end)));
  }
  return out;
}

void Renderer::upload_block(uint32_t id, std::span<const float> triples, const float rgba[4], const float bbox[4],
                            float rotation, bool realistic, float half_width_mm) {
  if (!(std::isfinite(half_width_mm) && half_width_mm > 0)) half_width_mm = 0.2f;
  const uint64_t hash = content_hash(triples);
  GpuBlock* b = find(id);
  if (!b) {
    blocks_.emplace_back();
    b = &blocks_.back();
    b->id = id;
  }
  // Colour, box, centre and rotation are taken over even when the geometry is unchanged. Offset,
  // scales, preview and stitch limit are left as they were.
  std::copy(rgba, rgba + 4, b->color);
  std::copy(bbox, bbox + 4, b->bbox);
  b->center[0] = (bbox[0] + bbox[2]) / 2;
  b->center[1] = (bbox[1] + bbox[3]) / 2;
  b->rotation = rotation;
  // The half width counts only for realistic blocks, since capsule geometry does not contain it.
  const bool same = b->built && b->content_hash == hash && b->realistic == realistic &&
                    (!realistic || b->half_width_mm == half_width_mm);
  if (same) return;

  // The old handles must be released before the new ones overwrite them, or their buffers would
  // stay in the store.
  release_geometry(*b);
  b->content_hash = hash;
  b->realistic = realistic;
  b->half_width_mm = half_width_mm;
  b->built = true;
  ++builds_;
  BlockGeometry g = build_block_geometry(triples, realistic, half_width_mm);
  b->stitch_quad_counts = std::move(g.stitch_quad_counts);
  b->line_count = static_cast<uint32_t>(g.line.size() / kLineFloats);
  if (b->line_count) b->line = buffers_.create(BufferKind::Stitch, std::move(g.line));
  b->capsule_count = static_cast<uint32_t>(g.capsule.size() / kCapsuleFloats);
  b->capsules = store_chunked(BufferKind::WideStitch, std::move(g.capsule));
  b->thread_count = static_cast<uint32_t>(g.thread.size() / kThreadFloats);
  b->threads = store_chunked(BufferKind::Realistic, std::move(g.thread));
}

void Renderer::set_block_patch(uint32_t id, std::span<const float> tri, const float rgba[4]) {
  GpuBlock* b = find(id);
  if (!b) return;
  buffers_.release(b->patch);
  b->patch = b->patch_count = 0;
  // Three points of two floats make a triangle, and an incomplete one at the end is dropped: 14
  // floats are cut to 12, which give 6 vertices.
  const size_t n = tri.size() / 6 * 6;
  if (n == 0) return;
  VertexData v;
  v.reserve(n / 2 * kPatchFloats);
  for (size_t i = 0; i < n; i += 2) v.insert(v.end(), {tri[i], tri[i + 1], rgba[0], rgba[1], rgba[2], rgba[3]});
  b->patch_count = static_cast<uint32_t>(n / 2);
  b->patch = buffers_.create(BufferKind::Patch, std::move(v));
}

void Renderer::remove_block(uint32_t id) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const GpuBlock& b) { return b.id == id; });
  if (it == blocks_.end()) return;
  release_geometry(*it);
  buffers_.release(it->patch);
  blocks_.erase(it);
}

void Renderer::clear_blocks() {
  for (GpuBlock& b : blocks_) {
    release_geometry(b);
    buffers_.release(b.patch);
  }
  blocks_.clear();
}

// Blocks that are not in the list go last and keep their relative order. Blocks 5, 3, 9 with the
// list 9, 5 become 9, 5, 3.
void Renderer::set_draw_order(std::span<const uint32_t> ids) {
  // Position of each id in the list; the first occurrence counts.
  std::vector<std::pair<uint32_t, uint32_t>> pos;
  pos.reserve(ids.size());
  for (uint32_t i = 0; i < ids.size(); ++i) pos.emplace_back(ids[i], i);
  std::stable_sort(pos.begin(), pos.end(), [](auto& a, auto& b) { return a.first < b.first; });
  auto rank = [&](uint32_t id) -> uint64_t {
    auto it = std::lower_bound(pos.begin(), pos.end(), id, [](auto& p, uint32_t v) { return p.first < v; });
    // 2^32 is greater than any 32-bit position, so an unlisted block sorts behind every listed
    // one.
    return it != pos.end() && it->first == id ? it->second : uint64_t{1} << 32;
  };
  std::vector<std::pair<uint64_t, size_t>> keys;
  keys.reserve(blocks_.size());
  for (size_t i = 0; i < blocks_.size(); ++i) keys.emplace_back(rank(blocks_[i].id), i);
  std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<GpuBlock> sorted;
  sorted.reserve(blocks_.size());
  for (auto& k : keys) sorted.push_back(std::move(blocks_[k.second]));
  blocks_ = std::move(sorted);
}

void Renderer::set_stitch_limit(uint32_t id, uint32_t limit) {
  if (GpuBlock* b = find(id)) b->stitch_limit = limit;
}

// Splits the matrix with columns (a, b) and (c, d) into a rotation and two scales, plus the offset
// (e, f). For a = 0, b = 2, c = -3, d = 0 the first column has length 2 and angle 90 degrees, and
// sy = (0 + 6) / 2 = 3.
void Renderer::set_preview_transform(uint32_t id, float a, float b, float c, float d, float e, float f) {
  GpuBlock* blk = find(id);
  if (!blk) return;
  const float ab = a * a + b * b;
  const float sx = std::sqrt(ab);
  float rot = 0, sy;
  if (ab > 0) {
    rot = std::atan2(b, a);
    // Determinant divided by sx, so a mirrored transform gives a negative sy.
    sy = (a * d - b * c) / sx;
  } else {
    // The first column is zero here, so there is no angle to take and no sx to divide by.
    sy = std::sqrt(c * c + d * d);
  }
  blk->preview_scale[0] = sx;
  blk->preview_scale[1] = sy;
  blk->preview_rotation = rot;
  blk->preview_pivot[0] = blk->preview_pivot[1] = 0;
  blk->preview_offset[0] = e;
  blk->preview_offset[1] = f;
}

void Renderer::clear_preview_transform(uint32_t id) {
  GpuBlock* b = find(id);
  if (!b) return;
  b->preview_scale[0] = b->preview_scale[1] = 1;
  b->preview_rotation = 0;
  b->preview_pivot[0] = b->preview_pivot[1] = 0;
  b->preview_offset[0] = b->preview_offset[1] = 0;
}

// Adds to the offset so far, whereas rotation and scale replace the old value.
void Renderer::translate_block(uint32_t id, float dx, float dy) {
  if (GpuBlock* b = find(id)) b->offset[0] += dx, b->offset[1] += dy;
}

void Renderer::set_block_rotation(uint32_t id, float radians) {
  if (GpuBlock* b = find(id)) b->rotation = radians;
}

void Renderer::set_block_scale(uint32_t id, float sx, float sy) {
  if (GpuBlock* b = find(id)) b->base_scale[0] = sx, b->base_scale[1] = sy;
}

void Renderer::upload_image(uint32_t id, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  images_.upload(id, width, height, rgba, max_texture_, buffers_);
}

void Renderer::set_image_quad(uint32_t id, std::span<const float> corners, float opacity) {
  images_.set_quad(id, corners, opacity, buffers_);
}

void Renderer::set_image_layers(std::span<const uint32_t> ids, std::span<const uint32_t> slots) {
  images_.set_layers(ids, slots);
}

void Renderer::remove_image(uint32_t id) { images_.remove(id, buffers_); }

// Tests the block's box against visible_, so write_camera must have run for this frame. Scaling
// and rotation go about the centre and the offset is added last. A block with an active preview
// transform counts as visible without a test.
bool Renderer::visible(const GpuBlock& b) const {
  if (b.preview_rotation != 0 || b.preview_scale[0] != 1 || b.preview_scale[1] != 1 || b.preview_offset[0] != 0 ||
      b.preview_offset[1] != 0) {
    return true;
  }
  float x0 = b.bbox[0], y0 = b.bbox[1], x1 = b.bbox[2], y1 = b.bbox[3];
  const float cx = b.center[0], cy = b.center[1];
  if (b.base_scale[0] != 1 || b.base_scale[1] != 1) {
    // Absolute values keep x0 <= x1 and y0 <= y1 when a block is mirrored.
    const float sx = std::fabs(b.base_scale[0]), sy = std::fabs(b.base_scale[1]);
    x0 = cx + (x0 - cx) * sx, x1 = cx + (x1 - cx) * sx;
    y0 = cy + (y0 - cy) * sy, y1 = cy + (y1 - cy) * sy;
  }
  if (std::fabs(b.rotation) >= 1e-6f) {
    const float c = std::cos(b.rotation), s = std::sin(b.rotation);
    // Takes the upright box around the four rotated corners. It is at least as large as the
    // rotated box, so rotation can keep a block too many but not drop one that is in view.
    float nx0 = INFINITY, ny0 = INFINITY, nx1 = -INFINITY, ny1 = -INFINITY;
    for (float px : {x0, x1}) {
      for (float py : {y0, y1}) {
        const float dx = px - cx, dy = py - cy;
        const float rx = cx + dx * c - dy * s, ry = cy + dx * s + dy * c;
        nx0 = std::min(nx0, rx), nx1 = std::max(nx1, rx), ny0 = std::min(ny0, ry), ny1 = std::max(ny1, ry);
      }
    }
    x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
  }
  x0 += b.offset[0], x1 += b.offset[0], y0 += b.offset[1], y1 += b.offset[1];
  return !(x1 < visible_.left || x0 > visible_.right || y1 < visible_.bottom || y0 > visible_.top);
}

void Renderer::write_camera(const FrameParams& p) {
  const float z = p.zoom > 0 ? p.zoom : 1;
  // Zoom is pixels per unit: 800 pixels at zoom 4 show 200 units, so hw is 100.
  const float hw = width_ / (2 * z), hh = height_ / (2 * z);
  visible_ = {p.center_x - hw, p.center_y - hh, p.center_x + hw, p.center_y + hh};
  CameraUniform& c = plan_.camera;
  std::memset(&c, 0, sizeof c);
  const float w = visible_.right - visible_.left, h = visible_.top - visible_.bottom;
  // Maps the visible rectangle to -1..1. With x from -50 to 150 the scale is 2 / 200 = 0.01 and
  // the shift -100 / 200 = -0.5, so the centre x = 50 lands on 0.
  c.view_proj[0] = 2 / w;
  c.view_proj[5] = 2 / h;
  c.view_proj[12] = -(visible_.right + visible_.left) / w;
  c.view_proj[13] = -(visible_.top + visible_.bottom) / h;
  // The z column stays zero, so every vertex gets the depth 0.5.
  c.view_proj[14] = 0.5f;
  c.view_proj[15] = 1;
  auto at_least_one = [](float v) { return std::isnan(v) ? 1.0f : std::max(v, 1.0f); };
  const float r = at_least_one(p.point_radius_px);
  const float inner = std::isnan(p.point_inner_ratio) ? 0.0f : std::clamp(p.point_inner_ratio, 0.0f, 1.0f);
  // Pixel sizes are divided by the zoom to give world lengths, so they look the same at each zoom.
  // The half width is at least 1 pixel, which makes a stitch at least 2 pixels wide.
  c.params[0] = at_least_one(p.stitch_width_px / 2) / z;
  c.params[1] = 1.5f / z;
  c.params[2] = r / z;
  c.params[3] = r * inner / z;
  std::copy(p.point_ground, p.point_ground + 4, c.point_ground);
  std::copy(p.point_ink, p.point_ink + 4, c.point_ink);
}

void Renderer::update_grid(const FrameParams& p) {
  // Five view values and three colours of four floats fill the 17 places. visible_ follows from
  // the first five, so the key covers everything build_grid reads; a new input needs a place here
  // too.
  std::array<float, 17> key{p.center_x, p.center_y, p.zoom, float(width_), float(height_)};
  std::copy(p.grid_color, p.grid_color + 4, key.begin() + 5);
  std::copy(p.axis_x_color, p.axis_x_color + 4, key.begin() + 9);
  std::copy(p.axis_y_color, p.axis_y_color + 4, key.begin() + 13);
  // Compared as bytes, so a NaN in the key still matches itself.
  if (grid_key_valid_ && std::memcmp(key.data(), grid_key_.data(), sizeof key) == 0) return;
  grid_key_ = key;
  grid_key_valid_ = true;
  ++grid_builds_;
  buffers_.release(grid_);
  grid_ = grid_count_ = 0;
  VertexData v = build_grid(visible_, p.zoom, p.grid_color, p.axis_x_color, p.axis_y_color);
  grid_count_ = static_cast<uint32_t>(v.size() / kGridFloats);
  if (grid_count_) grid_ = buffers_.create(BufferKind::Grid, std::move(v));
}

void Renderer::draw_quads(Pipeline pipe, const std::vector<uint32_t>& chunks, uint32_t total, uint32_t limited,
                          uint32_t slot, Globals globals) {
  // Spreads the vertex limit over the chunks in order. With chunks of 36, 36 and 12 vertices and a
  // limit of 48, the first is drawn whole, the second with 12 and the third not at all.
  uint32_t left = std::min(limited, total);
  for (uint32_t h : chunks) {
    if (left == 0) break;
    const Buffer* buf = buffers_.find(h);
    if (!buf) break;
    const uint32_t n = std::min(left, buf->vertex_count);
    plan_.draws.push_back({pipe, h, 0, n, slot, globals});
    left -= n;
  }
}

// The layer list is the outer loop, so images that share a slot are drawn in list order. A layer
// whose id has no image, or no quad yet, draws nothing.
void Renderer::draw_images(uint32_t from, uint32_t to) {
  for (const auto& [id, slot] : images_.layers()) {
    if (slot < from || slot > to) continue;
    for (const GpuImage& img : images_.images()) {
      if (img.id == id && img.has_quad) plan_.draws.push_back({Pipeline::Image, img.quad, 0, 6, img.texture, Globals::None});
    }
  }
}

const FramePlan& Renderer::plan_frame(const FrameParams& p) {
  plan_.draws.clear();
  plan_.uniforms.clear();
  write_camera(p);
  if (!p.realistic) update_grid(p);
  plan_.clear[0] = p.background[0], plan_.clear[1] = p.background[1], plan_.clear[2] = p.background[2];
  plan_.clear[3] = 1;
  plan_.downsample = ssaa_ > 1;

  const uint32_t n = static_cast<uint32_t>(blocks_.size());
  plan_.uniforms.resize(n);
  std::vector<uint8_t> vis(n);
  // Culled blocks get their uniforms too, because draws refer to them by block index.
  for (uint32_t i = 0; i < n; ++i) {
    const GpuBlock& b = blocks_[i];
    DrawUniforms& u = plan_.uniforms[i];
    std::copy(b.color, b.color + 4, u.color);
    u.show_jumps = p.show_jumps ? 1.0f : 0.0f;
    u.show_trims = p.show_trims ? 1.0f : 0.0f;
    u.rotation_rad = b.rotation;
    u.preview_rotation_rad = b.preview_rotation;
    std::copy(b.center, b.center + 2, u.center);
    std::copy(b.offset, b.offset + 2, u.offset);
    std::copy(b.preview_pivot, b.preview_pivot + 2, u.preview_pivot);
    std::copy(b.preview_scale, b.preview_scale + 2, u.preview_scale);
    std::copy(b.base_scale, b.base_scale + 2, u.base_scale);
    std::copy(b.preview_offset, b.preview_offset + 2, u.preview_offset);
    vis[i] = visible(b);
  }
  auto patch = [&](uint32_t i) {
    const GpuBlock& b = blocks_[i];
    // A stitch limit of 0 hides the patch along with the stitches; any other limit shows it whole.
    if (b.patch && b.stitch_limit != 0) plan_.draws.push_back({Pipeline::Patch, b.patch, 0, b.patch_count, i, Globals::None});
  };
  auto limited = [](const GpuBlock& b, uint32_t count) {
    return limited_vertex_count(b.stitch_limit, b.stitch_quad_counts, count);
  };

  if (n == 0) {
    draw_images(0, UINT32_MAX);
  } else if (!p.realistic) {
    if (grid_) plan_.draws.push_back({Pipeline::Grid, grid_, 0, grid_count_, 0, Globals::None});
    for (uint32_t i = 0; i < n; ++i) {
      // An image in slot i goes beneath block i and above the blocks before it; slots from n
      // upward come after the last block.
      draw_images(i, i);
      const GpuBlock& b = blocks_[i];
      if (b.capsules.empty() || !vis[i]) continue;
      patch(i);
      draw_quads(Pipeline::WideStitch, b.capsules, b.capsule_count, limited(b, b.capsule_count), i, Globals::None);
    }
    draw_images(n, UINT32_MAX);
    if (p.show_points) {
      // A second pass over the same capsule buffers, so that the points lie above all blocks and
      // images.
      for (uint32_t i = 0; i < n; ++i) {
        const GpuBlock& b = blocks_[i];
        if (b.capsules.empty() || !vis[i]) continue;
        draw_quads(Pipeline::StitchPoints, b.capsules, b.capsule_count, limited(b, b.capsule_count), i, Globals::None);
      }
    }
    // Blocks without capsules, such as those uploaded as realistic, are shown by their plain lines
    // in the flat view.
    for (uint32_t i = 0; i < n; ++i) {
      const GpuBlock& b = blocks_[i];
      if (!b.capsules.empty() || !b.line || !vis[i]) continue;
      plan_.draws.push_back({Pipeline::Stitch, b.line, 0, b.line_count, i, Globals::None});
    }
  } else {
    draw_images(0, 0);
    // All patches come before the first thread, so no patch covers a neighbour's stitches.
    for (uint32_t i = 0; i < n; ++i) {
      if (vis[i]) patch(i);
    }
    // Slots strictly between 0 and n split the blocks into groups with images in between. For 5
    // blocks and slots 0, 2, 2, 7 the bounds are 2 and 5: blocks 0 and 1, images of slot 2, blocks
    // 2 to 4, then the image of slot 7.
    std::vector<uint32_t> bounds;
    for (const auto& layer : images_.layers()) {
      if (layer.second > 0 && layer.second < n) bounds.push_back(layer.second);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    bounds.push_back(n);
    uint32_t from = 0;
    for (uint32_t bound : bounds) {
      // The shadows of a whole group precede its threads, so a block's shadow does not darken
      // threads of the same group.
      for (Globals g : {Globals::Shadow, Globals::Thread}) {
        for (uint32_t i = from; i < bound; ++i) {
          const GpuBlock& b = blocks_[i];
          if (b.threads.empty() || !vis[i]) continue;
          draw_quads(Pipeline::Realistic, b.threads, b.thread_count, limited(b, b.thread_count), i, g);
        }
      }
      // The last bound also takes the slots above n, which would otherwise never be drawn.
      draw_images(bound, bound == n ? UINT32_MAX : bound);
      from = bound;
    }
  }

  // Taken last so that a grid buffer created in this call is part of the plan. This empties the
  // queues, so a backend must carry out each plan's changes even if it skips the drawing.
  plan_.buffers = buffers_.take_changes();
  plan_.textures = images_.take_changes();
  return plan_;
}

}  // namespace fennorbeck::gpu
