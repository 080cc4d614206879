/*
 * Decodes the bundled JPEG and PNG thread bitmaps to RGBA with stb_image, and serves WGSL shader
 * text, both looked up by name in the table of embedded files. Shader text passes through an
 * include step once, on the first call to shader_source, and later calls return views into that
 * cached result. An unknown name gives an empty span or view rather than an error; for a bitmap,
 * that emptiness becomes an exception in decode_thread_textures.
 */
#include "fennorbeck/gpu/textures.hpp"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "embedded_files.hpp"

namespace fennorbeck::gpu {

namespace {

bool decode(std::span<const uint8_t> bytes, DecodedTexture& out) {
  // The 16 MiB cap (1 << 24 bytes) also keeps the cast of the size to int below within range.
  if (bytes.empty() || bytes.size() > (1u << 24)) return false;
  int w = 0, h = 0, channels = 0;
  // The final 4 makes stb_image return four channels whatever the source holds, so the copy below
  // is w * h * 4 bytes.
  stbi_uc* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!px) return false;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return true;
}

}  // namespace

std::span<const uint8_t> embedded_file(std::string_view name) {
  for (const EmbeddedFile& f : kEmbeddedFiles) {
    if (f.name == name) return {f.data, f.size};
  }
  return {};
}

namespace {

std::string_view embedded_text(std::string_view name) {
  std::span<const uint8_t> b = embedded_file(name);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// WGSL has no includes: a line "//#include <file>" is replaced by that embedded file, so the
// block transform the drawing programs share is written once.
std::string expand_includes(std::string_view src) {
  constexpr std::string_view kDirective = "//#include ";
  std::string out;
  out.reserve(src.size() * 2);
  while (!src.empty()) {
    const std::size_t eol = src.find('\n');
    const std::string_view line = src.substr(0, eol);
    if (line.starts_with(kDirective)) {
      // The directive's own newline goes with it, and the inserted text is not scanned again, so a
      // directive inside an included file stays as it is.
      out += embedded_text(line.substr(kDirective.size()));
    } else {
      out += line;
      if (eol != std::string_view::npos) out += '\n';
    }
    // This must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and
    // loop forever.
    if (eol == std::string_view::npos) break;
    src.remove_prefix(eol + 1);
  }
  return out;
}

}  // namespace

std::string_view shader_source(std::string_view program) {
  // Expanded once per program; the embedded set is fixed, so the cache never grows past it.
  static const std::vector<std::pair<std::string, std::string>> expanded = [] {
    std::vector<std::pair<std::string, std::string>> all;
    for (const EmbeddedFile& f : kEmbeddedFiles) {
      std::string_view name = f.name;
      if (!name.ends_with(".wgsl")) continue;
      name.remove_suffix(5);
      all.emplace_back(std::string(name), expand_includes(embedded_text(f.name)));
    }
    return all;
  }();
  for (const auto& [name, text] : expanded)
    if (name == program) return text;
  return {};
}

ThreadTextures decode_thread_textures(std::span<const uint8_t> jpg, std::span<const uint8_t> png) {
  ThreadTextures t;
  if (!decode(jpg, t.albedo)) throw std::runtime_error("decode threadTexture.jpg");
  if (!decode(png, t.normal)) throw std::runtime_error("decode threadNormal.png");
  return t;
}

ThreadTextures decode_thread_textures() {
  return decode_thread_textures(embedded_file("threadTexture.jpg"), embedded_file("threadNormal.png"));
}

}  // namespace fennorbeck::gpu
