// Encode throughput of the VP3, U01 and XXX writers: a 1,000,000-stitch, 20-colour design.
// Prints the time per encode and stitches/s (items_per_second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fennorbeck/stitch/formats/export.hpp"

namespace fs = fennorbeck::stitch;

namespace {

// A seeded walk with steps up to ±3 mm in 20 colour blocks, kept inside a 200 mm square.
const std::vector<fs::EncodableBlock>& design() {
  static const auto blocks = [] {
    const std::size_t colours = 20, per = 1000000 / colours;
    std::vector<fs::EncodableBlock> b(colours);
    std::uint64_t s = 0x2545F4914F6CDD1Dull;
    double x = 0, y = 0;
    for (std::size_t c = 0; c < colours; ++c) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<unsigned>(c * 12),
                    static_cast<unsigned>(255 - c * 12), static_cast<unsigned>(c * 40 % 256));
      b[c].color = hex;
      b[c].vertices.reserve(3 * per);
      for (std::size_t i = 0; i < per; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        x += static_cast<double>(static_cast<int>(s % 61) - 30) / 10.0;
        y += static_cast<double>(static_cast<int>((s >> 16) % 61) - 30) / 10.0;
        if (x > 100 || x < -100) x *= 0.5;
        if (y > 100 || y < -100) y *= 0.5;
        b[c].vertices.insert(b[c].vertices.end(), {x, y, 1.0});
      }
    }
    return b;
  }();
  return blocks;
}

void encode(benchmark::State& state, const char* format) {
  const auto& blocks = design();
  for (auto _ : state) {
    fs::Bytes out = fs::encode_pattern(blocks, format, {});
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000000);
}

BENCHMARK_CAPTURE(encode, vp3_1M_20_colours, "vp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, u01_1M_20_colours, "u01")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, xxx_1M_20_colours, "xxx")->Unit(benchmark::kMillisecond);

}  // namespace
