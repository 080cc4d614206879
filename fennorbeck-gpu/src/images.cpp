/*
 * Keeps each reference image as a texture handle plus a quad buffer, and a list that places image
 * ids in draw slots. Pixels and dropped textures queue here until take_changes, while the quads
 * live in the caller's BufferStore, so the calls must all pass the same store.
 */
#include "fennorbeck/gpu/images.hpp"

#include <algorithm>
#include <cmath>

namespace fennorbeck::gpu {

void ImageStore::upload(uint32_t id, uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                        uint32_t max_size, BufferStore& buffers) {
  if (width < 1 || height < 1 || width > max_size || height > max_size) return;
  if (rgba.size() != uint64_t{width} * height * 4) return;
  // Even a known id gets a fresh handle, so the size and pixels behind a handle never change.
  const uint32_t texture = next_texture_++;
  uploads_.push_back({texture, width, height, std::vector<uint8_t>(rgba.begin(), rgba.end())});
  auto it = std::find_if(images_.begin(), images_.end(), [&](const GpuImage& g) { return g.id == id; });
  if (it != images_.end()) {
    released_.push_back(it->texture);
    it->texture = texture;
    return;
  }
  GpuImage img;
  img.id = id;
  img.texture = texture;
  // Reserves all six vertices, which set_quad later overwrites; has_quad stays false until then.
  img.quad = buffers.create(BufferKind::ImageQuad, VertexData(6 * kImageFloats, 0.0f));
  images_.push_back(img);
}

void ImageStore::set_quad(uint32_t id, std::span<const float> c, float opacity, BufferStore& buffers) {
  if (c.size() < 8) return;
  const float alpha = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  VertexData quad;
  quad.reserve(6 * kImageFloats);
  // Triangles 0-1-2 and 0-2-3 share the diagonal between corners 0 and 2.
  for (int k : {0, 1, 2, 0, 2, 3}) {
    quad.insert(quad.end(), {c[2 * k], c[2 * k + 1], uv[k][0], uv[k][1], alpha});
  }
  for (GpuImage& img : images_) {
    if (img.id != id) continue;
    buffers.write(img.quad, quad);
    img.has_quad = true;
  }
}

// Surplus entries of the longer list are dropped.
void ImageStore::set_layers(std::span<const uint32_t> ids, std::span<const uint32_t> slots) {
  layers_.clear();
  const size_t n = std::min(ids.size(), slots.size());
  for (size_t i = 0; i < n; ++i) layers_.emplace_back(ids[i], slots[i]);
}

void ImageStore::remove(uint32_t id, BufferStore& buffers) {
  std::erase_if(images_, [&](const GpuImage& img) {
    if (img.id != id) return false;
    buffers.release(img.quad);
    released_.push_back(img.texture);
    return true;
  });
}

// Two uploads for one new id between calls create textures 1 and 2 and release 1; only the upload
// of 2 is reported.
ImageStore::Changes ImageStore::take_changes() {
  Changes c{std::move(uploads_), std::move(released_)};
  // A texture created and dropped before the backend saw it needs neither step.
  std::erase_if(c.released, [&](uint32_t h) {
    auto it = std::find_if(c.uploads.begin(), c.uploads.end(), [&](const TextureUpload& u) { return u.handle == h; });
    if (it == c.uploads.end()) return false;
    c.uploads.erase(it);
    return true;
  });
  uploads_.clear();
  released_.clear();
  return c;
}

}  // namespace fennorbeck::gpu
