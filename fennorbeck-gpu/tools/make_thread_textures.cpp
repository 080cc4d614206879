// Writes the two thread bitmaps the GPU module embeds: data/threadTexture.jpg (16 × 429 RGB,
// the braid's light/dark weave in red) and data/threadNormal.png (16 × 429 RGBA, its relief).
// Run by hand after a change and commit the outputs:
//   c++ -O2 -std=c++20 tools/make_thread_textures.cpp -o /tmp/mk && /tmp/mk data
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kW = 16, kH = 429;  // u across the thread, v along 0.8 mm of it
constexpr int kTwists = 6;         // whole twists per tile, so the tile repeats seamlessly
constexpr double kPi = 3.14159265358979323846;

// Height of the braid at texel (x, y): ridges slanting across the thread.
double height(double x, double y) {
  const double phase = kTwists * y / kH + x / kW;
  return 0.5 + 0.5 * std::sin(2 * kPi * phase);
}

uint8_t byte(double v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255)); }

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  std::vector<uint8_t> albedo(kW * kH * 3), normal(kW * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double h = height(x + 0.5, y + 0.5);
      const uint8_t g = byte(0.35 + 0.6 * h);
      uint8_t* a = &albedo[(y * kW + x) * 3];
      a[0] = a[1] = a[2] = g;
      // Slopes of the height field, scaled to a gentle relief.
      const double dx = (height(x + 1, y + 0.5) - height(x, y + 0.5)) * 0.6;
      const double dy = (height(x + 0.5, y + 1) - height(x + 0.5, y)) * 6.0;
      const double len = std::sqrt(dx * dx + dy * dy + 1);
      uint8_t* n = &normal[(y * kW + x) * 4];
      n[0] = byte(-dx / len * 0.5 + 0.5);
      n[1] = byte(-dy / len * 0.5 + 0.5);
      n[2] = byte(1 / len * 0.5 + 0.5);
      n[3] = 255;
    }
  }
  const bool ok = stbi_write_jpg((dir + "/threadTexture.jpg").c_str(), kW, kH, 3, albedo.data(), 90) &&
                  stbi_write_png((dir + "/threadNormal.png").c_str(), kW, kH, 4, normal.data(), kW * 4);
  return ok ? 0 : 1;
}
