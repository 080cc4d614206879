#include "fennorbeck/gpu/textures.hpp"

#include <stdexcept>
#include <string>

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
  if (bytes.empty() || bytes.size() > (1u << 24)) return false;
  int w = 0, h = 0, channels = 0;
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

std::string_view shader_source(std::string_view program) {
  const std::string file = std::string(program) + ".wgsl";
  std::span<const uint8_t> b = embedded_file(file);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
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
