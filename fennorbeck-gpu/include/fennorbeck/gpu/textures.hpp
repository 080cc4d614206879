#pragma once
// Resources built into the module: the thread bitmaps and the WGSL programs.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fennorbeck::gpu {

struct DecodedTexture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct ThreadTextures {
  DecodedTexture albedo;  // "Thread Albedo", from threadTexture.jpg
  DecodedTexture normal;  // "Thread Normal", from threadNormal.png
};

// Decodes the embedded bitmaps; throws the text "decode threadTexture.jpg" or
// "decode threadNormal.png" (as a std::runtime_error) when one cannot be decoded.
ThreadTextures decode_thread_textures();
ThreadTextures decode_thread_textures(std::span<const uint8_t> jpg, std::span<const uint8_t> png);

// Embedded file bytes, by file name ("threadTexture.jpg", "grid.wgsl", ...); empty when unknown.
std::span<const uint8_t> embedded_file(std::string_view name);

// The WGSL text of a program: "grid", "patch", "stitch", "stitch_wide", "stitch_points",
// "realistic", "image" or "downsample", with its "//#include <file>" lines expanded.
std::string_view shader_source(std::string_view program);
inline constexpr std::string_view kShaderPrograms[] = {"grid",          "patch",     "stitch", "stitch_wide",
                                                       "stitch_points", "realistic", "image",  "downsample"};

}  // namespace fennorbeck::gpu
