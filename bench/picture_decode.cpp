// Picture decoding cost: small files that claim a large picture must fail at once, while
// camera-sized pictures (6000 x 4000, flat colour and noise) decode at full cost. Prints the time
// per decode_picture call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/picture.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fs = fennorbeck::stitch;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds picture files in memory with the stb writers and times decode_picture on them. The
// writers deliver encoded bytes in pieces to this callback, which appends them to the vector
// passed as context. The small files then have their header sizes overwritten, while the
// camera-sized ones stay as encoded. All four benchmarks share one loop, which catches EngineError
// so that a rejected file is timed like a decoded one.
void append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data),
              static_cast<std::uint8_t*>(data) + size);
}

Bytes jpeg(int w, int h, const Bytes& rgb) {
  Bytes out;
  stbi_write_jpg_to_func(append, &out, w, h, 3, rgb.data(), 90);
  return out;
}

// Writes the high byte first, as JPEG and PNG headers store numbers: 253 becomes 00 FD. Both bytes
// must already exist.
void set16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  set16(b, at, v >> 16);
  set16(b, at + 2, v & 0xFFFF);
}

// A 16 x 16 JPEG whose frame header claims 65,373 x 253 pixels.
Bytes jpeg_claiming_more() {
  Bytes j = jpeg(16, 16, Bytes(16 * 16 * 3, 90));
  // Starts after the two-byte start-of-image marker and looks for the baseline frame header, FF
  // C0.
  for (std::size_t i = 2; i + 1 < j.size(); ++i) {
    if (j[i] == 0xFF && j[i + 1] == 0xC0) {
      // Marker, length and precision take five bytes, so height comes at offset 5 and width at 7.
      set16(j, i + 5, 253);
      set16(j, i + 7, 65373);
      break;
    }
  }
  return j;
}

// A 4 x 1 PNG whose header claims 65,373 x 253 pixels.
Bytes png_claiming_more() {
  Bytes p;
  const Bytes rgb(4 * 3, 90);
  stbi_write_png_to_func(append, &p, 4, 1, 3, rgb.data(), 0);
  // The signature, chunk length and chunk type fill the first 16 bytes; width and height follow.
  set32(p, 16, 65373);
  set32(p, 20, 253);
  // The checksum covers the type and 13 data bytes, so it must be recomputed after both sizes
  // change, or a decoder could reject the file for a bad checksum instead.
  set32(p, 29, stbiw__crc32(p.data() + 12, 17));
  return p;
}

const Bytes& camera_sized(bool noise) {
  static const auto make = [](bool n) {
    Bytes rgb(std::size_t(6000) * 4000 * 3);
    // A fixed nonzero seed repeats the same noise; zero would stay zero under these shifts.
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      // Flat pixels are all (100, 140, 180).
      rgb[i] = n ? static_cast<std::uint8_t>(s >> 40) : static_cast<std::uint8_t>(100 + i % 3 * 40);
    }
    return jpeg(6000, 4000, rgb);
  };
  // The first call encodes both pictures, before run starts its loop.
  static const Bytes flat = make(false), noisy = make(true);
  return noise ? noisy : flat;
}

void run(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(fs::decode_picture(file));
    } catch (const fs::EngineError&) {
    }
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_JpegClaiming65373x253(benchmark::State& state) { run(state, jpeg_claiming_more()); }
void BM_PngClaiming65373x253(benchmark::State& state) { run(state, png_claiming_more()); }
void BM_Jpeg6000x4000Flat(benchmark::State& state) { run(state, camera_sized(false)); }
void BM_Jpeg6000x4000Noise(benchmark::State& state) { run(state, camera_sized(true)); }

BENCHMARK(BM_JpegClaiming65373x253)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngClaiming65373x253)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg6000x4000Flat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg6000x4000Noise)->Unit(benchmark::kMillisecond);

}  // namespace
