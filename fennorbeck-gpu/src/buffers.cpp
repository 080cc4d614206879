/*
 * Turns a block's stitch list into vertex arrays, builds the grid and axis lines for a view, and
 * keeps the buffers that hold such arrays. The geometry functions only return vertex data; a
 * caller hands it to the store and gets a handle back. The store notes which handles were created,
 * rewritten or dropped until take_changes passes those lists on. The reported data stays readable
 * until the following take_changes, which frees it but keeps the handle and the vertex count.
 */
#include "fennorbeck/gpu/buffers.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fennorbeck::gpu {

const char* buffer_label(BufferKind kind) {
  switch (kind) {
    case BufferKind::Grid: return "Grid VB";
    case BufferKind::Stitch: return "Stitch VB";
    case BufferKind::WideStitch: return "Wide Stitch VB";
    case BufferKind::Realistic: return "Realistic VB";
    case BufferKind::Patch: return "Patch VB";
    case BufferKind::ImageQuad: return "Reference Image Quad";
  }
  return "";
}

uint32_t floats_per_vertex(BufferKind kind) {
  switch (kind) {
    case BufferKind::Grid: return kGridFloats;
    case BufferKind::Stitch: return kLineFloats;
    case BufferKind::WideStitch: return kCapsuleFloats;
    case BufferKind::Realistic: return kThreadFloats;
    case BufferKind::Patch: return kPatchFloats;
    case BufferKind::ImageQuad: return kImageFloats;
  }
  return 1;
}

// FNV-1a over the bits of the floats, with the element count mixed in at the end. It works on bit
// patterns, so 0.0 and -0.0 count as different content.
uint64_t content_hash(std::span<const float> floats) {
  uint64_t h = 0xcbf29ce484222325ull;
  constexpr uint64_t prime = 0x100000001b3ull;
  // One float's four bytes per step, least significant first (the bytes' order in memory on
  // every target this builds for): the same value as a byte loop with less loop overhead.
  for (float f : floats) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    h = (h ^ (w & 0xff)) * prime;
    h = (h ^ ((w >> 8) & 0xff)) * prime;
    h = (h ^ ((w >> 16) & 0xff)) * prime;
    h = (h ^ (w >> 24)) * prime;
  }
  return h ^ static_cast<uint64_t>(floats.size());
}

namespace {

// Corners of the two capsule triangles: (along, across).
constexpr float kCapsuleCorners[6][2] = {{0, -1}, {0, 1}, {1, -1}, {0, 1}, {1, 1}, {1, -1}};

bool finite_point(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]); }

void push_capsule(float*& out, const float* a, const float* b) {
  for (const auto& c : kCapsuleCorners) {
    out[0] = a[0], out[1] = a[1], out[2] = b[0], out[3] = b[1], out[4] = c[0], out[5] = c[1];
    out += kCapsuleFloats;
  }
}

// Emits two triangles for a thread of half width h, lengthened by h / 2 at both ends. len must be
// the non-zero distance from a to b, because the direction is divided by it.
void push_thread_quad(float*& out, const float* a, const float* b, float len, float h) {
  const float tx = (b[0] - a[0]) / len, ty = (b[1] - a[1]) / len;
  const float nx = -ty, ny = tx;
  const float e = h / 2;
  // The start lies between 0 and 0.5 and depends only on the position, so a rebuild gives the same
  // stitch the same texture offset. From there v grows by 1 per 0.8 of length: a stitch of length
  // 4 spans 5.
  const float v_start = std::fabs(std::fmod(a[0] * 73.17f + a[1] * 91.31f, 1.0f)) * 0.5f;
  const float v_end = v_start + len / 0.8f;
  const float sx = a[0] - e * tx, sy = a[1] - e * ty;  // start, pulled back by the extension
  const float ex = b[0] + e * tx, ey = b[1] + e * ty;  // end, pushed on
  auto vert = [&](float px, float py, float side, float l, float u, float v) {
    out[0] = px + side * h * nx, out[1] = py + side * h * ny, out[2] = side, out[3] = l;
    out[4] = u, out[5] = v, out[6] = 1.0f;
    out += kThreadFloats;
  };
  vert(sx, sy, -1, 0, 0, v_start);
  vert(sx, sy, 1, 0, 1, v_start);
  vert(ex, ey, -1, 1, 0, v_end);
  vert(sx, sy, 1, 0, 1, v_start);
  vert(ex, ey, 1, 1, 1, v_end);
  vert(ex, ey, -1, 1, 0, v_end);
}

}  // namespace

// Fewer than two points give empty geometry. The line array takes segments of all types, the quads
// only those that end in a stitch, and just one of thread and capsule is filled.
BlockGeometry build_block_geometry(std::span<const float> triples, bool realistic, float half_width_mm) {
  BlockGeometry g;
  const size_t n = triples.size() / 3;
  if (n < 2) return g;
  const float* v = triples.data();

  // Sized for the worst case, then cut to what was written: a plain loop with no growth checks.
  g.line.resize((n - 1) * 6);
  float* lo = g.line.data();
  for (size_t i = 0; i + 1 < n; ++i) {
    const float* p = v + 3 * i;
    const float* q = p + 3;
    if (!finite_point(p) || !finite_point(q)) continue;
    // Both vertices carry the type of the point the segment leads to, so the type is constant
    // along the segment.
    lo[0] = p[0], lo[1] = p[1], lo[2] = q[2], lo[3] = q[0], lo[4] = q[1], lo[5] = q[2];
    lo += 6;
  }
  g.line.resize(static_cast<size_t>(lo - g.line.data()));

  VertexData& quads = realistic ? g.thread : g.capsule;
  quads.resize((n - 1) * 6 * (realistic ? kThreadFloats : kCapsuleFloats));
  float* qo = quads.data();
  g.stitch_quad_counts.reserve(n);
  bool seen_stitch = false;
  uint32_t emitted = 0;
  // A quad joins a stitch to the point before it if that point is a stitch too, or if no stitch
  // has come yet. Stitch, stitch, other, stitch gives the counts 0, 1, 1: the last one adds an
  // entry but no quad.
  for (size_t i = 0; i < n; ++i) {
    const float* cur = v + 3 * i;
    if (!is_stitch_type(cur[2])) continue;
    if (i > 0) {
      const float* prev = cur - 3;
      if ((is_stitch_type(prev[2]) || !seen_stitch) && finite_point(prev) && finite_point(cur)) {
        const float dx = cur[0] - prev[0], dy = cur[1] - prev[1];
        const float len2 = dx * dx + dy * dy;
        // Drops segments shorter than about 1e-6, which have no usable direction.
        if (len2 >= 1e-12f) {
          if (realistic) {
            push_thread_quad(qo, prev, cur, std::sqrt(len2), half_width_mm);
          } else {
            push_capsule(qo, prev, cur);
          }
          ++emitted;
        }
      }
    }
    seen_stitch = true;
    // Pushed even when no quad was emitted, so that entry k - 1 is the number of quads the first k
    // stitches need.
    g.stitch_quad_counts.push_back(emitted);
  }
  quads.resize(static_cast<size_t>(qo - quads.data()));
  return g;
}

// With the counts 0, 1, 1 and a limit of 2, counts[1] = 1 gives 6 vertices. A limit beyond the
// last stitch uses the last entry.
uint32_t limited_vertex_count(uint32_t limit, std::span<const uint32_t> counts, uint32_t vertex_count) {
  if (limit == kNoLimit) return vertex_count;
  if (limit == 0 || counts.empty()) return 0;
  const size_t k = std::min<size_t>(limit, counts.size());
  return static_cast<uint32_t>(std::min<uint64_t>(vertex_count, uint64_t{counts[k - 1]} * 6));
}

// Rounds the length of 50 pixels to 1, 2 or 5 times a power of ten. Zoom 20 gives 2.5, which
// becomes 2; zoom 4 gives 12.5, which becomes 10.
float grid_step(float zoom) {
  const double s = zoom > 0 ? 50.0 / zoom : 50.0;
  const double lg = std::log10(s);
  const double e = std::floor(lg);
  const double m = std::pow(10.0, lg - e);
  const double f = m < 1.5 ? 1 : m < 3.5 ? 2 : 5;
  float step = static_cast<float>(std::pow(10.0, e) * f);
  // An infinite zoom ends up with a step of 0, and build_grid divides by the step.
  const float smallest = std::numeric_limits<float>::min();
  if (!(step >= smallest)) step = smallest;  // also catches NaN
  return step;
}

VertexData build_grid(const Rect& r, float zoom, const float grid[4], const float ax[4],
                              const float ay[4]) {
  VertexData out;
  auto line = [&](float x0, float y0, float x1, float y1, const float* c) {
    out.insert(out.end(), {x0, y0, c[0], c[1], c[2], c[3], x1, y1, c[0], c[1], c[2], c[3]});
  };
  const float step = grid_step(zoom);
  // A non-finite view has nothing to step through; the comparison below is false for NaN.
  const bool sparse = std::fabs((r.right - r.left) / step) <= 1024 && std::fabs((r.top - r.bottom) / step) <= 1024;
  if (sparse) {
    // Leaves out the grid line at zero, since the axis is drawn there in its own colour.
    const float skip = step * 1e-4f;
    // Stepped by index, not by adding: far from the origin x + step can round back to x.
    const double k0 = std::ceil(double(r.left) / step);
    for (int k = 0; k <= 1025; ++k) {
      const float x = float((k0 + k) * step);
      if (!(x <= r.right)) break;
      if (std::fabs(x) > skip) line(x, r.bottom, x, r.top, grid);
    }
    const double j0 = std::ceil(double(r.bottom) / step);
    for (int k = 0; k <= 1025; ++k) {
      const float y = float((j0 + k) * step);
      if (!(y <= r.top)) break;
      if (std::fabs(y) > skip) line(r.left, y, r.right, y, grid);
    }
  }
  // The vertical line x = 0 is the y axis and so takes ay; the horizontal one takes ax.
  if (r.left <= 0 && 0 <= r.right) line(0, r.bottom, 0, r.top, ay);
  if (r.bottom <= 0 && 0 <= r.top) line(r.left, 0, r.right, 0, ax);
  return out;
}

// Binary search, so buffers_ must stay sorted by handle. Use the pointer before the next create or
// release, as both may move entries.
BufferStore::Entry* BufferStore::entry(uint32_t handle) {
  auto it = std::lower_bound(buffers_.begin(), buffers_.end(), handle,
                             [](const Entry& e, uint32_t h) { return e.handle < h; });
  return it != buffers_.end() && it->handle == handle ? &*it : nullptr;
}

const Buffer* BufferStore::find(uint32_t handle) const {
  const Entry* e = const_cast<BufferStore*>(this)->entry(handle);
  return e ? &e->buffer : nullptr;
}

uint32_t BufferStore::create(BufferKind kind, VertexData data) {
  const uint32_t h = next_++;
  Buffer b;
  b.kind = kind;
  b.vertex_count = static_cast<uint32_t>(data.size() / floats_per_vertex(kind));
  b.data = std::move(data);
  buffers_.push_back({h, std::move(b)});  // handles only grow, so the list stays sorted
  written_.push_back(h);
  return h;
}

// vertex_count stays as create set it, so the new data must have the same number of vertices.
void BufferStore::write(uint32_t handle, VertexData data) {
  Entry* e = entry(handle);
  if (!e) return;
  e->buffer.data = std::move(data);
  if (!e->buffer.pending) {
    e->buffer.pending = true;
    written_.push_back(handle);
  }
}

// A release is passed on only if an earlier take_changes reported the handle; a buffer created and
// dropped in between appears in neither list.
void BufferStore::release(uint32_t handle) {
  auto it = std::lower_bound(buffers_.begin(), buffers_.end(), handle,
                             [](const Entry& e, uint32_t h) { return e.handle < h; });
  if (it == buffers_.end() || it->handle != handle) return;
  const bool seen = it->buffer.reported;
  buffers_.erase(it);
  if (auto w = std::find(written_.begin(), written_.end(), handle); w != written_.end()) written_.erase(w);
  if (seen) released_.push_back(handle);
}

BufferStore::Changes BufferStore::take_changes() {
  // Must come before the pending flags are cleared below: a buffer rewritten since the last call
  // is still pending, and its new data would otherwise be freed before it could be copied.
  for (uint32_t h : flushed_) {
    if (Entry* e = entry(h); e && !e->buffer.pending) {
      e->buffer.data = {};
    }
  }
  Changes c{std::move(written_), std::move(released_)};
  for (uint32_t h : c.written) {
    if (Entry* e = entry(h)) e->buffer.pending = false, e->buffer.reported = true;
  }
  flushed_ = c.written;
  written_.clear();
  released_.clear();
  return c;
}

}  // namespace fennorbeck::gpu
