#pragma once
// Vertex data the GPU renderer uploads: stitch geometry per block, the grid, and a store of
// buffers by handle that the WebGPU backend mirrors.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace fennorbeck::gpu {

// Floats per vertex of each layout (all little-endian f32).
inline constexpr uint32_t kGridFloats = 6;      // x, y, r, g, b, a
inline constexpr uint32_t kLineFloats = 3;      // x, y, point type
inline constexpr uint32_t kCapsuleFloats = 6;   // a, b, corner
inline constexpr uint32_t kThreadFloats = 7;    // x, y, local_w, local_l, u, v, point type
inline constexpr uint32_t kPatchFloats = 6;     // x, y, r, g, b, a
inline constexpr uint32_t kImageFloats = 5;     // x, y, u, v, alpha
inline constexpr uint32_t kNoLimit = 4294967295u;

// Vertex arrays skip zero-filling on resize: every float is written by the builders, and a
// 100,000-stitch block is over 14 MB.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
};
using VertexData = std::vector<float, UninitializedAllocator<float>>;

enum class BufferKind : uint8_t { Grid, Stitch, WideStitch, Realistic, Patch, ImageQuad };

// WebGPU label of a buffer kind ("Grid VB", "Stitch VB", ...).
const char* buffer_label(BufferKind kind);
uint32_t floats_per_vertex(BufferKind kind);

// FNV-1a 64 over the bytes of the floats, then XOR the float count.
uint64_t content_hash(std::span<const float> floats);

// A stitch vertex has a type within 0.1 of 1.
inline bool is_stitch_type(float t) { return t >= 0.9f && t <= 1.1f; }

struct BlockGeometry {
  VertexData line;
  VertexData capsule;  // empty when realistic
  VertexData thread;   // empty when not realistic
  // For the k-th stitch vertex (k from 1): quads emitted up to and including it.
  std::vector<uint32_t> stitch_quad_counts;
};

// Builds a block's geometry from (x, y, type) triples. A vertex with a non-finite coordinate
// breaks the run: no segment leads to or from it.
BlockGeometry build_block_geometry(std::span<const float> triples, bool realistic, float half_width_mm);

// Vertices of a quad buffer (capsules, thread quads, points) drawn under a stitch limit.
uint32_t limited_vertex_count(uint32_t limit, std::span<const uint32_t> stitch_quad_counts,
                              uint32_t vertex_count);

struct Rect {
  float left = 0, bottom = 0, right = 0, top = 0;
};

// Millimetres between grid lines at a zoom (device pixels per mm): a 1-2-5 step near 50 px.
float grid_step(float zoom);
// Grid lines of the visible rectangle plus the axes through the origin, as grid vertices.
VertexData build_grid(const Rect& view, float zoom, const float grid_color[4],
                              const float axis_x_color[4], const float axis_y_color[4]);

struct Buffer {
  BufferKind kind = BufferKind::Stitch;
  uint32_t vertex_count = 0;
  VertexData data;  // held until the backend has copied it
  bool pending = true;    // written since the backend last copied it
  bool reported = false;  // the backend has a buffer for it
};

// Buffers by handle (never 0). Creation queues the data for the backend; `take_changes`
// reports which handles appeared and which were released since the last call.
class BufferStore {
 public:
  uint32_t create(BufferKind kind, VertexData data);
  // Overwrites a buffer's contents in place (same size); used for image quads.
  void write(uint32_t handle, VertexData data);
  void release(uint32_t handle);
  const Buffer* find(uint32_t handle) const;
  size_t live_count() const { return buffers_.size(); }

  struct Changes {
    std::vector<uint32_t> written;   // handles whose data is to be copied, in creation order
    std::vector<uint32_t> released;
  };
  // Changes since the last call. Data of buffers reported earlier is dropped first: the
  // backend has copied it by then.
  Changes take_changes();

 private:
  struct Entry {
    uint32_t handle;
    Buffer buffer;
  };
  Entry* entry(uint32_t handle);
  std::vector<Entry> buffers_;  // sorted by handle
  std::vector<uint32_t> written_, released_, flushed_;
  uint32_t next_ = 1;
};

}  // namespace fennorbeck::gpu
