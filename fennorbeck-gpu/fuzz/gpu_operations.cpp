// Random operation sequences on the renderer core: uploads, patches, limits, previews, draw
// orders, images of any claimed size, layers, resizes and frames. Every draw of every plan must
// lie inside a live buffer of the right kind, and image draws must name a live texture.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "fennorbeck/gpu/renderer.hpp"

using namespace fennorbeck::gpu;

namespace {

// Turns the fuzzer's bytes into values. Once the input is used up every read gives 0, so no caller
// has to check the length.
struct Reader {
  const uint8_t* p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  float number() {
    // Mostly small coordinates, sometimes raw bit patterns (NaN, infinities, huge values).
    const uint8_t tag = byte();
    // Gives quarter steps from -32 to 31.75; byte 130 becomes 0.5. Tags 200 to 255 take the raw
    // path below.
    if (tag < 200) return float(int(byte()) - 128) * 0.25f;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Only six ids, so that operations often hit the same block or image, or one already removed.
  uint32_t id() { return byte() % 6; }
  std::vector<float> floats(size_t max) {
    std::vector<float> v(byte() % (max + 1));
    for (float& f : v) f = number();
    return v;
  }
};

// Aborts on a broken plan, which the fuzzer records as a crash. The texture set carries over
// between frames because a plan reports only changes. Uploads go in before releases come out, so a
// handle in both lists ends up dead.
void check(const Renderer& r, const FramePlan& plan, std::set<uint32_t>& textures) {
  for (const TextureUpload& t : plan.textures.uploads) textures.insert(t.handle);
  for (uint32_t h : plan.textures.released) textures.erase(h);
  if (plan.uniforms.size() != r.blocks().size()) std::abort();
  for (const Draw& d : plan.draws) {
    const Buffer* b = r.buffers().find(d.buffer);
    // The sum is widened to 64 bits because in 32 bits first 4294967295 plus count 2 would wrap to
    // 1 and pass.
    if (!b || uint64_t{d.first} + d.count > b->vertex_count || d.count == 0) std::abort();
    // For an image draw the slot is a texture handle; for the others except the grid it indexes
    // the uniforms.
    if (d.pipeline == Pipeline::Image) {
      if (!textures.count(d.slot) || b->kind != BufferKind::ImageQuad) std::abort();
    } else if (d.pipeline != Pipeline::Grid && d.slot >= plan.uniforms.size()) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  Renderer r(in.byte() * 8u, in.byte() * 8u, in.byte() % 5, in.byte() % 3);
  // Texture limits of 1 to 64 lie below some of the image sides of up to 69 used later, so
  // oversized images occur.
  r.set_limits(1 + in.byte() % 64, 168 + uint64_t{in.byte()} * 24);
  std::set<uint32_t> textures;
  const float rgba[4] = {0.5f, 0.25f, 1, 1};
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    switch (in.byte() % 16) {
      case 0:
      case 1: {
        std::vector<float> v = in.floats(120);
        // Every third float is the point type; it is overwritten with 0 to 3 so that stitch
        // vertices, type 1, are common.
        for (size_t i = 2; i < v.size(); i += 3) v[i] = float(in.byte() % 4);
        const float box[4] = {in.number(), in.number(), in.number(), in.number()};
        r.upload_block(in.id(), v, rgba, box, in.number(), in.byte() & 1, in.number());
        break;
      }
      case 2: r.set_block_patch(in.id(), in.floats(40), rgba); break;
      case 3: r.remove_block(in.id()); break;
      case 4: {
        std::vector<uint32_t> ids(in.byte() % 8);
        for (uint32_t& id : ids) id = in.id();
        r.set_draw_order(ids);
        break;
      }
      case 5: r.set_stitch_limit(in.id(), in.byte() == 255 ? kNoLimit : in.byte()); break;
      case 6:
        r.set_preview_transform(in.id(), in.number(), in.number(), in.number(), in.number(), in.number(),
                                in.number());
        break;
      case 7: r.clear_preview_transform(in.id()); break;
      case 8: {
        const uint32_t w = in.byte() % 70, h = in.byte() % 70;
        // Half the uploads have the exact byte count, the rest an arbitrary 0 to 255 bytes that
        // seldom fits the claimed size.
        const size_t bytes = in.byte() & 1 ? size_t(w) * h * 4 : in.byte();
        r.upload_image(in.id(), w, h, std::vector<uint8_t>(bytes, 7));
        break;
      }
      case 9: r.set_image_quad(in.id(), in.floats(10), in.number()); break;
      case 10: {
        // The two lengths are drawn separately, so the lists often differ in size.
        std::vector<uint32_t> ids(in.byte() % 5), slots(in.byte() % 5);
        for (uint32_t& id : ids) id = in.id();
        for (uint32_t& s : slots) s = in.byte() % 8;
        r.set_image_layers(ids, slots);
        break;
      }
      case 11: r.remove_image(in.id()); break;
      case 12: r.resize(in.byte() * 16u, in.byte() * 16u); break;
      case 13:
        if (in.byte() & 1) {
          r.translate_block(in.id(), in.number(), in.number());
        } else {
          r.set_block_scale(in.id(), in.number(), in.number());
        }
        break;
      case 14: r.clear_blocks(); break;
      default: {
        FrameParams p;
        p.center_x = in.number(), p.center_y = in.number(), p.zoom = in.number();
        p.realistic = in.byte() & 1;
        p.show_points = in.byte() & 1;
        p.stitch_width_px = in.number();
        check(r, r.plan_frame(p), textures);
      }
    }
  }
  // A last frame with default parameters checks whatever was changed after the last planned one,
  // and covers empty input too.
  FrameParams p;
  check(r, r.plan_frame(p), textures);
  return 0;
}
