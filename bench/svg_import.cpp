// SVG import of a 2 MB drawing of 5,000 filled cubic blobs, each overlapping about two later
// ones (its right and lower neighbours), with and without overlap resolution, and the same
// blobs stroked. The filled document is written by bench/svg_import.mjs for the WebAssembly
// figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fennorbeck/core/svg_import.hpp"

using namespace fennorbeck::core;

namespace {

std::string blob_document(const char* paint) {
  constexpr int kCols = 100, kRows = 50, kSegments = 8;
  constexpr double kSpacing = 20, kRadius = 12.5;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"1000\">\n";
  char buf[96];
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kCols; ++col) {
      const int i = row * kCols + col;
      const double cx = 10 + col * kSpacing, cy = 10 + row * kSpacing;
      std::snprintf(buf, sizeof buf, paint, (i * 37) % 256, (i * 91) % 256, (i * 53) % 256);
      out += buf;
      double px = 0, py = 0, tx = 0, ty = 0;
      for (int k = 0; k <= kSegments; ++k) {
        const double t = 2 * M_PI * (k % kSegments) / kSegments;
        const double r = kRadius * (1 + 0.08 * std::sin(3 * t + i));
        const double x = cx + r * std::cos(t), y = cy + r * std::sin(t);
        const double h = r * 4 / 3 * std::tan(M_PI / (2 * kSegments));
        const double dx = -std::sin(t) * h, dy = std::cos(t) * h;
        if (k == 0) {
          std::snprintf(buf, sizeof buf, "M%.2f %.2f", x, y);
        } else {
          std::snprintf(buf, sizeof buf, "C%.2f %.2f %.2f %.2f %.2f %.2f", px + tx, py + ty,
                        x - dx, y - dy, x, y);
        }
        out += buf;
        px = x, py = y, tx = dx, ty = dy;
      }
      out += "Z\"/>\n";
    }
  out += "</svg>\n";
  return out;
}

const std::string& document(bool stroked) {
  static const std::string filled = blob_document("<path fill=\"#%02x%02x%02x\" d=\"");
  static const std::string outlined = blob_document(
      "<path fill=\"none\" stroke=\"#%02x%02x%02x\" stroke-width=\"3\" stroke-linejoin=\"round\" d=\"");
  return stroked ? outlined : filled;
}

void run(benchmark::State& state, bool resolve, bool stroked = false) {
  const std::string& doc = document(stroked);
  SvgImportOptions options;
  options.resolveOverlaps = resolve;
  size_t paths = 0;
  for (auto _ : state) {
    const SvgImportResult r = parse_svg_bytes(
        {reinterpret_cast<const uint8_t*>(doc.data()), doc.size()}, options);
    paths = r.paths.size();
    benchmark::DoNotOptimize(paths);
  }
  state.counters["bytes"] = double(doc.size());
  state.counters["paths"] = double(paths);
}

void BM_SvgImport5000Blobs(benchmark::State& state) { run(state, false); }
void BM_SvgImport5000BlobsResolveOverlaps(benchmark::State& state) { run(state, true); }
// The same blobs stroked 3 px wide with round joins, unfilled: every stroke gets its outline.
void BM_SvgImport5000StrokedBlobs(benchmark::State& state) { run(state, false, true); }

}  // namespace

BENCHMARK(BM_SvgImport5000Blobs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgImport5000BlobsResolveOverlaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgImport5000StrokedBlobs)->Unit(benchmark::kMillisecond);
