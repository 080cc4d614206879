// Small pictures built in code: PNG files of any layout with optional ICC chunks, JPEG files
// with optional APP2 profile segments, and matrix/TRC ICC profiles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace picture_fixtures {

using Bytes = std::vector<std::uint8_t>;

struct PngRecipe {
  std::uint32_t width = 1, height = 1;
  std::uint8_t bit_depth = 8;
  std::uint8_t color_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  Bytes raw;                    // unfiltered scanline bytes (the filter byte is added)
  Bytes palette;                // PLTE data (color type 3)
  Bytes transparency;           // tRNS data
  Bytes icc;                    // uncompressed profile for an iCCP chunk
};

Bytes png(const PngRecipe& spec);
Bytes png_chunk(const char type[4], const Bytes& data);
Bytes zlib(const Bytes& data);

// A baseline JPEG of RGB pixels (rows from the top) at a quality of 1 to 100.
Bytes jpeg_rgb(int width, int height, const Bytes& rgb, int quality);

// A baseline JPEG of a solid colour; `icc` is split into APP2 segments of at most `chunk` bytes.
Bytes jpeg_solid(int width, int height, std::array<std::uint8_t, 3> rgb, const Bytes& icc = {},
                 std::size_t chunk = 60000);

// An RGB matrix/TRC profile: colorant columns (D50 XYZ) and one gamma for all three curves.
Bytes rgb_profile(const std::array<std::array<double, 3>, 3>& colorants, double gamma);
Bytes gray_profile(double gamma);
// sRGB itself: sRGB colorants and the sRGB tone curve as a parametric curve.
Bytes srgb_profile();

// sRGB's colorants adapted to D50.
inline constexpr std::array<std::array<double, 3>, 3> kSrgbColorants = {{
    {0.4360747, 0.2225045, 0.0139322},
    {0.3850649, 0.7168786, 0.0971045},
    {0.1430804, 0.0606169, 0.7141733},
}};

}  // namespace picture_fixtures
