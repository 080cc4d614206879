// The GPU module's script interface (gpu.js + gpu.wasm): the device-free renderer core. The
// front end's WebGPU backend executes the plans it returns; buffer and texture data in a plan
// are views into module memory, valid until the next call into the module.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "fennorbeck/gpu/renderer.hpp"
#include "fennorbeck/gpu/textures.hpp"

namespace {

using emscripten::val;
using namespace fennorbeck::gpu;

// Copies a script array into module memory. Null and undefined become an empty vector, so the
// callers below need no check of their own.
template <class T>
std::vector<T> numbers(const val& array) {
  if (array.isNull() || array.isUndefined()) return {};
  return emscripten::convertJSArrayToNumberVector<T>(array);
}

// Makes no copy: the typed array aliases module memory, so the storage behind it has to outlive
// the script's use of it.
template <class T>
val view(const T* data, size_t count) {
  return val(emscripten::typed_memory_view(count, data));
}

val bytes_view(const void* data, size_t size) { return view(static_cast<const uint8_t*>(data), size); }

// Adapts the renderer to embind by turning script arrays into vectors and loose scalars into small
// arrays. Besides the renderer it owns two scratch vectors that back parts of a returned plan, so
// a plan must not be used after its GpuCore is deleted.
class GpuCore {
 public:
  GpuCore(uint32_t width, uint32_t height, uint32_t msaa, uint32_t ssaa) : r_(width, height, msaa, ssaa) {}

  void set_limits(uint32_t max_texture_2d, double max_buffer_bytes) {
    // The size arrives as a double because a script number holds integers exactly up to 2^53.
    // Zero, negative and NaN all fail the comparison and become 1, which also avoids converting a
    // negative value to unsigned.
    r_.set_limits(max_texture_2d, max_buffer_bytes > 0 ? static_cast<uint64_t>(max_buffer_bytes) : 1);
  }
  void resize(uint32_t w, uint32_t h) { r_.resize(w, h); }
  uint32_t width() const { return r_.width(); }
  uint32_t height() const { return r_.height(); }
  uint32_t sample_count() const { return r_.sample_count(); }
  uint32_t ssaa_factor() const { return r_.ssaa_factor(); }

  void upload_block(uint32_t id, const val& vertices, float r, float g, float b, float a, float min_x, float min_y,
                    float max_x, float max_y, float rotation, bool realistic, float half_width) {
    const std::vector<float> v = numbers<float>(vertices);
    const float rgba[4] = {r, g, b, a}, box[4] = {min_x, min_y, max_x, max_y};
    r_.upload_block(id, v, rgba, box, rotation, realistic, half_width);
  }
  void set_block_patch(uint32_t id, const val& triangles, float r, float g, float b, float a) {
    const float rgba[4] = {r, g, b, a};
    r_.set_block_patch(id, numbers<float>(triangles), rgba);
  }
  void remove_block(uint32_t id) { r_.remove_block(id); }
  void clear_blocks() { r_.clear_blocks(); }
  void set_draw_order(const val& ids) { r_.set_draw_order(numbers<uint32_t>(ids)); }
  void set_stitch_limit(uint32_t id, uint32_t limit) { r_.set_stitch_limit(id, limit); }
  void set_preview_transform(uint32_t id, float a, float b, float c, float d, float e, float f) {
    r_.set_preview_transform(id, a, b, c, d, e, f);
  }
  void clear_preview_transform(uint32_t id) { r_.clear_preview_transform(id); }
  void translate_block(uint32_t id, float dx, float dy) { r_.translate_block(id, dx, dy); }
  void set_block_rotation(uint32_t id, float radians) { r_.set_block_rotation(id, radians); }
  void set_block_scale(uint32_t id, float sx, float sy) { r_.set_block_scale(id, sx, sy); }
  void upload_image(uint32_t id, uint32_t w, uint32_t h, const val& rgba) {
    r_.upload_image(id, w, h, numbers<uint8_t>(rgba));
  }
  void set_image_quad(uint32_t id, const val& corners, float opacity) {
    r_.set_image_quad(id, numbers<float>(corners), opacity);
  }
  void set_image_layers(const val& ids, const val& slots) {
    r_.set_image_layers(numbers<uint32_t>(ids), numbers<uint32_t>(slots));
  }
  void remove_image(uint32_t id) { r_.remove_image(id); }

  // params: the 33 frame scalars in `render_frame` order (booleans as 0/1).
  val plan_frame(const val& params) {
    const std::vector<float> s = numbers<float>(params);
    // The highest index read below is 32, so a shorter array is refused with null before anything
    // is planned. Extra values are ignored.
    if (s.size() < 33) return val::null();
    FrameParams p;
    p.center_x = s[0], p.center_y = s[1], p.zoom = s[2];
    // The ranges are half-open: indices 3 to 5 fill the three background values, 6 to 9 the four
    // of grid_color, and so on without gaps up to 32.
    std::copy(&s[3], &s[6], p.background);
    std::copy(&s[6], &s[10], p.grid_color);
    std::copy(&s[10], &s[14], p.axis_x_color);
    std::copy(&s[14], &s[18], p.axis_y_color);
    p.show_jumps = s[18] != 0, p.show_trims = s[19] != 0, p.realistic = s[20] != 0;
    p.stitch_width_px = s[21];
    p.show_points = s[22] != 0;
    p.point_radius_px = s[23], p.point_inner_ratio = s[24];
    std::copy(&s[25], &s[29], p.point_ground);
    std::copy(&s[29], &s[33], p.point_ink);
    // Most views returned below point straight into this plan or the renderer's buffers, not into
    // copies.
    const FramePlan& plan = r_.plan_frame(p);

    // Flattens each draw to six integers in the order pipeline, buffer, first, count, slot,
    // globals, so the script reads draw i from index 6 * i; draw 2 starts at 12. Clearing keeps
    // the capacity for the next frame.
    draws_.clear();
    draws_.reserve(plan.draws.size() * 6);
    for (const Draw& d : plan.draws) {
      draws_.insert(draws_.end(), {static_cast<uint32_t>(d.pipeline), d.buffer, d.first, d.count, d.slot,
                                   static_cast<uint32_t>(d.globals)});
    }
    val out = val::object();
    // Sent as the struct's raw bytes, padding included, so changing the field order or types
    // changes what the backend receives.
    out.set("camera", bytes_view(&plan.camera, sizeof plan.camera));
    out.set("uniforms", bytes_view(plan.uniforms.data(), plan.uniforms.size() * sizeof(DrawUniforms)));
    // The same uniforms 256 bytes apart, the dynamic-offset alignment every adapter accepts:
    // the backend writes them to the device in one call.
    padded_.resize(plan.uniforms.size() * kUniformStride);
    // Uniform i starts at byte i * 256: three uniforms take 768 bytes and the third begins at 512.
    for (size_t i = 0; i < plan.uniforms.size(); ++i) {
      std::memcpy(padded_.data() + i * kUniformStride, &plan.uniforms[i], sizeof(DrawUniforms));
    }
    out.set("uniformsPadded", bytes_view(padded_.data(), padded_.size()));
    // Taken only after draws_ is complete, because a view fixes address and length and a later
    // insertion could move the storage.
    out.set("draws", view(draws_.data(), draws_.size()));
    out.set("clear", view(plan.clear, 4));
    out.set("downsample", plan.downsample);
    val written = val::array();
    // The plan lists only handles; the vertex data is looked up in the store, which holds it until
    // its changes are next taken. A handle that is no longer found is skipped.
    for (uint32_t h : plan.buffers.written) {
      const Buffer* b = r_.buffers().find(h);
      if (!b) continue;
      val w = val::object();
      w.set("handle", h);
      w.set("label", std::string(buffer_label(b->kind)));
      w.set("kind", static_cast<uint32_t>(b->kind));
      w.set("data", bytes_view(b->data.data(), b->data.size() * sizeof(float)));
      written.call<void>("push", w);
    }
    out.set("written", written);
    out.set("released", view(plan.buffers.released.data(), plan.buffers.released.size()));
    val uploads = val::array();
    for (const TextureUpload& t : plan.textures.uploads) {
      val u = val::object();
      u.set("handle", t.handle);
      u.set("width", t.width);
      u.set("height", t.height);
      u.set("rgba", view(t.rgba.data(), t.rgba.size()));
      uploads.call<void>("push", u);
    }
    out.set("textureUploads", uploads);
    out.set("texturesReleased", view(plan.textures.released.data(), plan.textures.released.size()));
    return out;
  }

 private:
  // Must be at least sizeof(DrawUniforms), or the copy in plan_frame would run into the next slot.
  static constexpr size_t kUniformStride = 256;
  Renderer r_;
  // These two are members rather than locals because the views returned by plan_frame still point
  // into them after it has returned.
  std::vector<uint32_t> draws_;
  std::vector<uint8_t> padded_;
};

// {albedo, normal} as {width, height, rgba}, or {error} with the decode failure's text.
val thread_textures() {
  val out = val::object();
  try {
    // Decoded on the first call and kept for the module's lifetime, which keeps the returned views
    // backed. If decoding throws, the static stays uninitialised and the next call tries again.
    static const ThreadTextures t = decode_thread_textures();
    // The pairs hold pointers, so the loop copies no pixels and the views refer to the static
    // textures.
    for (auto [name, tex] : {std::pair{"albedo", &t.albedo}, std::pair{"normal", &t.normal}}) {
      val v = val::object();
      v.set("width", tex->width);
      v.set("height", tex->height);
      v.set("rgba", view(tex->rgba.data(), tex->rgba.size()));
      out.set(name, v);
    }
  } catch (const std::exception& e) {
    out.set("error", std::string(e.what()));
  }
  return out;
}

// Copies the source into a std::string, which embind hands over as a script string. Scripts see
// this function as shader_source.
std::string shader(const std::string& program) { return std::string(shader_source(program)); }
std::string version() { return "0.0.0"; }

// Repeated calls do nothing after the first. The handler ends in abort because a terminate handler
// must not return.
void init() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::set_terminate([] {
    std::fputs("fennorbeck-gpu: fatal error\n", stderr);
    std::abort();
  });
}

}  // namespace

// The quoted names are the contract with the scripts, so renaming one breaks callers even if the
// C++ still builds. A script has to call delete() on a GpuCore to free it, as embind objects are
// not reliably collected.
EMSCRIPTEN_BINDINGS(fennorbeck_gpu) {
  using namespace emscripten;
  class_<GpuCore>("GpuCore")
      .constructor<uint32_t, uint32_t, uint32_t, uint32_t>()
      .function("set_limits", &GpuCore::set_limits)
      .function("resize", &GpuCore::resize)
      .function("width", &GpuCore::width)
      .function("height", &GpuCore::height)
      .function("sample_count", &GpuCore::sample_count)
      .function("ssaa_factor", &GpuCore::ssaa_factor)
      .function("upload_block", &GpuCore::upload_block)
      .function("set_block_patch", &GpuCore::set_block_patch)
      .function("remove_block", &GpuCore::remove_block)
      .function("clear_blocks", &GpuCore::clear_blocks)
      .function("set_draw_order", &GpuCore::set_draw_order)
      .function("set_stitch_limit", &GpuCore::set_stitch_limit)
      .function("set_preview_transform", &GpuCore::set_preview_transform)
      .function("clear_preview_transform", &GpuCore::clear_preview_transform)
      .function("translate_block", &GpuCore::translate_block)
      .function("set_block_rotation", &GpuCore::set_block_rotation)
      .function("set_block_scale", &GpuCore::set_block_scale)
      .function("upload_image", &GpuCore::upload_image)
      .function("set_image_quad", &GpuCore::set_image_quad)
      .function("set_image_layers", &GpuCore::set_image_layers)
      .function("remove_image", &GpuCore::remove_image)
      .function("plan_frame", &GpuCore::plan_frame);
  function("thread_textures", &thread_textures);
  function("shader_source", &shader);
  function("version", &version);
  function("init", &init);
}
