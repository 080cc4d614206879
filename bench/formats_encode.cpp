// Machine-file encode and read throughput: a 100,000-stitch design to DST and PES, and a
// 1,000,000-stitch, 20-colour design to DST, PES v6 and JEF (from blocks, and the writer alone
// from the engine pattern) and back. Prints stitches/s (items_per_second) and file MB/s
// (bytes_per_second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/stitch/formats/export.hpp"
#include "fennorbeck/stitch/formats/pes.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"

namespace fs = fennorbeck::stitch;

namespace {

// A seeded random walk of `stitches` stitches in `colours` blocks, steps up to ±3 mm, kept
// inside a 200 mm square.
std::vector<fs::EncodableBlock> design(std::size_t stitches, std::size_t colours) {
  // The blocks are filled in order while the generator state and the position carry over from one
  // to the next, so each colour continues where the previous one ended.
  std::vector<fs::EncodableBlock> blocks(colours);
  // The fixed seed gives the same design on every run. It must not be zero, because xorshift would
  // then return zero forever.
  std::uint64_t s = 0x2545F4914F6CDD1Dull;
  double x = 0, y = 0;
  // Integer division drops a remainder, so the requested count is exact only when it divides
  // evenly: 1,000,000 over 20 colours gives 50,000 each.
  const std::size_t per = stitches / colours;
  for (std::size_t c = 0; c < colours; ++c) {
    char hex[8];
    // The buffer holds exactly the hash sign, six digits and the terminator. With 20 colours, c *
    // 12 peaks at 228 and 255 - c * 12 bottoms out at 27; from a 23rd colour on, c * 12 would pass
    // 255 and need a third digit.
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<unsigned>(c * 12),
                  static_cast<unsigned>(255 - c * 12), static_cast<unsigned>(c * 40 % 256));
    blocks[c].color = hex;
    blocks[c].vertices.reserve(3 * per);
    for (std::size_t i = 0; i < per; ++i) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      // The remainder 0 to 60 becomes -30 to 30, then -3.0 to 3.0 mm. The cast to int comes before
      // the subtraction, which would wrap around in unsigned arithmetic.
      x += static_cast<double>(static_cast<int>(s % 61) - 30) / 10.0;
      // Shifting by 16 takes y from other bits of the same draw, so that it does not simply repeat
      // the x step.
      y += static_cast<double>(static_cast<int>((s >> 16) % 61) - 30) / 10.0;
      // Halving pulls a stray position back inside: 99 plus 2.5 gives 101.5, stored as 50.75. The
      // move recorded there is therefore far longer than 3 mm.
      if (x > 100 || x < -100) x *= 0.5;
      if (y > 100 || y < -100) y *= 0.5;
      blocks[c].vertices.insert(blocks[c].vertices.end(), {x, y, 1.0});
    }
  }
  return blocks;
}

// The library may call a benchmark function several times while it settles on an iteration count;
// the static builds the design once, on first use, and outside the timed loop.
const std::vector<fs::EncodableBlock>& small_design() {
  static const auto d = design(100000, 1);
  return d;
}

const std::vector<fs::EncodableBlock>& large_design() {
  static const auto d = design(1000000, 20);
  return d;
}

// The stitch count is not read from the blocks, so the caller must pass the number the design was
// built with or the reported rate is wrong.
void encode(benchmark::State& state, const std::vector<fs::EncodableBlock>& blocks,
            const char* format, std::size_t stitches) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    fs::Bytes out = fs::encode_pattern(blocks, format, {});
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // Both totals cover all iterations, and the library divides them by the measured time. Every
  // pass encodes the same blocks, so the size of the last file stands for each.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stitches));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The writer alone, from the engine pattern the blocks become (the conversion from blocks is
// the builders' work and is timed in the figures above).
void write(benchmark::State& state, const char* ext, fs::PesVersion version = fs::PesVersion::V6) {
  // Converted once and shared by all the writer benchmarks, whatever their format.
  static const fs::EnginePattern pattern = fs::blocks_to_pattern(large_design()).pattern;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The string_view makes this a comparison of text; two const char pointers would compare by
    // address. Only the pes branch uses the version argument.
    fs::Bytes out = std::string_view(ext) == "pes" ? fs::write_pes(pattern, version)
                                                   : fs::write_pattern_by_extension(pattern, ext);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // This literal must stay equal to the stitch count in large_design().
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1000000));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Two names are needed because the writer takes a format such as pes_v6, which also selects the
// version, while the reader takes the plain extension pes. The file is encoded before the loop, so
// only reading is timed.
void read(benchmark::State& state, const char* format, const char* ext) {
  const fs::Bytes file = fs::encode_pattern(large_design(), format, {});
  for (auto _ : state) {
    fs::EnginePattern p = fs::read_pattern_by_extension(file, ext);
    benchmark::DoNotOptimize(p.stitches.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1000000));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// Read and turned into blocks, as the WebAssembly export returns it: the native figure to set
// beside the module's read times.
void read_blocks(benchmark::State& state, const char* format, const char* ext) {
  const fs::Bytes file = fs::encode_pattern(large_design(), format, {});
  for (auto _ : state) {
    auto blocks = fs::read_embroidery_file(file, ext);
    benchmark::DoNotOptimize(blocks.data());
  }
  // The rate counts the stitches put into the design, not those found in the blocks read back,
  // which keeps it comparable with read().
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1000000));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// The last argument repeats the size used in small_design(); change the two together.
void BM_Encode100k_Dst(benchmark::State& s) { encode(s, small_design(), "dst", 100000); }
void BM_Encode100k_Pes(benchmark::State& s) { encode(s, small_design(), "pes", 100000); }
void BM_Encode1M_Dst(benchmark::State& s) { encode(s, large_design(), "dst", 1000000); }
void BM_Encode1M_PesV6(benchmark::State& s) { encode(s, large_design(), "pes_v6", 1000000); }
void BM_Encode1M_Jef(benchmark::State& s) { encode(s, large_design(), "jef", 1000000); }
void BM_Write1M_Dst(benchmark::State& s) { write(s, "dst"); }
void BM_Write1M_PesV6(benchmark::State& s) { write(s, "pes"); }
void BM_Write1M_Jef(benchmark::State& s) { write(s, "jef"); }
void BM_Read1M_Dst(benchmark::State& s) { read(s, "dst", "dst"); }
void BM_Read1M_PesV6(benchmark::State& s) { read(s, "pes_v6", "pes"); }
void BM_Read1M_Jef(benchmark::State& s) { read(s, "jef", "jef"); }
void BM_ReadBlocks1M_Dst(benchmark::State& s) { read_blocks(s, "dst", "dst"); }
void BM_ReadBlocks1M_PesV6(benchmark::State& s) { read_blocks(s, "pes_v6", "pes"); }
void BM_ReadBlocks1M_Jef(benchmark::State& s) { read_blocks(s, "jef", "jef"); }

}  // namespace

BENCHMARK(BM_Encode100k_Dst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode100k_Pes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode1M_Dst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode1M_PesV6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode1M_Jef)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write1M_Dst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write1M_PesV6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write1M_Jef)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read1M_Dst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read1M_PesV6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read1M_Jef)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBlocks1M_Dst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBlocks1M_PesV6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBlocks1M_Jef)->Unit(benchmark::kMillisecond);
