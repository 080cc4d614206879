#pragma once
// Reference pictures drawn under, between or over the stitch blocks.
#include <cstdint>
#include <span>
#include <vector>

#include "fennorbeck/gpu/buffers.hpp"

namespace fennorbeck::gpu {

struct TextureUpload {
  uint32_t handle = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows of width × 4 bytes
};

struct GpuImage {
  uint32_t id = 0;
  uint32_t texture = 0;  // texture handle
  uint32_t quad = 0;     // buffer handle of the 6-vertex quad
  bool has_quad = false;
};

class ImageStore {
 public:
  // Ignored unless 1 ≤ width, height ≤ max_size and the byte count is width × height × 4.
  // A known id gets the new texture and keeps its quad.
  void upload(uint32_t id, uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
              uint32_t max_size, BufferStore& buffers);
  // Corners (x0, y0 … x3, y3) get texture coordinates (0,0), (1,0), (1,1), (0,1).
  void set_quad(uint32_t id, std::span<const float> corners, float opacity, BufferStore& buffers);
  void set_layers(std::span<const uint32_t> ids, std::span<const uint32_t> slots);
  void remove(uint32_t id, BufferStore& buffers);

  const std::vector<GpuImage>& images() const { return images_; }
  const std::vector<std::pair<uint32_t, uint32_t>>& layers() const { return layers_; }

  struct Changes {
    std::vector<TextureUpload> uploads;
    std::vector<uint32_t> released;
  };
  Changes take_changes();

 private:
  std::vector<GpuImage> images_;
  std::vector<std::pair<uint32_t, uint32_t>> layers_;  // (image id, slot)
  std::vector<TextureUpload> uploads_;
  std::vector<uint32_t> released_;
  uint32_t next_texture_ = 1;
};

}  // namespace fennorbeck::gpu
