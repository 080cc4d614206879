// PDF import timings: counting the pages of a 50-page vector document, importing its page of
// 2,000 filled paths, and the same from an AES-256 (revision 6) encrypted copy.
#include "fennorbeck/core/pdf_import.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "../fennorbeck-core/tests/pdf/pdf_writer.hpp"

using namespace fennorbeck;
using namespace fennorbeck::testing;

namespace {

// Closed four-cubic blobs on a grid, each with its own colour.
std::string blobs(int count, int seed) {
  std::string ops;
  char buf[256];
  for (int i = 0; i < count; ++i) {
    // Fifty blobs per row; i = 51 with seed 0 gives cx = 21.5, cy = 28.5 and r = 5. Even with
    // 2,000 blobs the last row is centred at y = 731.5, and radii stay between 4 and 7, so all of
    // them fit the 612 x 792 page.
    const double cx = 10 + (i % 50) * 11.5, cy = 10 + (i / 50) * 18.5, r = 4 + (i * 7 + seed) % 4;
    // The usual handle length for approximating a quarter circle with one cubic.
    const double k = r * 0.5523;
    // The fill colour must be set before the path begins, since PDF allows no colour operator
    // between path construction and painting. The remainders keep each component below 1, and the
    // triple first repeats after 1,001 blobs.
    std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f rg %.2f %.2f m ", (i % 7) / 7.0, (i % 11) / 11.0,
                  (i % 13) / 13.0, cx + r, cy);
    ops += buf;
    // Four curves run through the top, left, bottom and right points, each giving two control
    // points and then its end; h closes the path and f fills it.
    std::snprintf(buf, sizeof buf,
                  "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                  "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c h f\n",
                  cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k,
                  cx - r, cy, cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r,
                  cy - k, cx + r, cy);
    ops += buf;
  }
  return ops;
}

// 50 pages: the first with 2,000 filled paths, the others with 100 each.
std::string document(const std::optional<Encryption>& enc) {
  PdfWriter w;
  std::vector<std::string> pages;
  for (int p = 0; p < 50; ++p) {
    // The page number seeds the radii, and the returned number becomes the page's content
    // reference below.
    const int c = w.add_content(blobs(p == 0 ? 2000 : 100, p), true);
    pages.push_back("/MediaBox [0 0 612 792] /Contents " + std::to_string(c) + " 0 R");
  }
  // The two copies differ in cross-reference form as well as encryption, so the measured ratio
  // covers both.
  return w.pages_document(pages, enc ? XrefForm::Table : XrefForm::Stream, enc);
}

const std::string& plain() {
  // Built on the first call and kept for the whole process, so later callers share the same bytes.
  static const std::string file = document(std::nullopt);
  return file;
}
const std::string& aes256() {
  static const std::string file = document(Encryption{6, true, "", "owner"});
  return file;
}

// The span only borrows the characters, so the string must outlive it; the static documents do.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void BM_PdfPageCount50Pages(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(core::pdf_page_count(span_of(plain())));
}
BENCHMARK(BM_PdfPageCount50Pages)->Unit(benchmark::kMillisecond);

void BM_PdfImportPage2000Paths(benchmark::State& state) {
  // Page index 0 is the dense page.
  for (auto _ : state) benchmark::DoNotOptimize(core::parse_pdf_bytes(span_of(plain()), 0, false));
}
BENCHMARK(BM_PdfImportPage2000Paths)->Unit(benchmark::kMillisecond);

void BM_PdfImportPage2000PathsAes256(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(core::parse_pdf_bytes(span_of(aes256()), 0, false));
}
BENCHMARK(BM_PdfImportPage2000PathsAes256)->Unit(benchmark::kMillisecond);

// Both imports alternately, so the ratio is measured under the same machine load.
void BM_PdfAes256OverPlainRatio(benchmark::State& state) {
  double plain_s = 0, aes_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(core::parse_pdf_bytes(span_of(plain()), 0, false));
    // One timestamp ends the plain import and starts the encrypted one.
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(core::parse_pdf_bytes(span_of(aes256()), 0, false));
    auto t2 = std::chrono::steady_clock::now();
    plain_s += std::chrono::duration<double>(t1 - t0).count();
    aes_s += std::chrono::duration<double>(t2 - t1).count();
  }
  // Totals in seconds become milliseconds per iteration: 0.2 s and 0.3 s over 10 iterations give
  // 20, 30 and a ratio of 1.5.
  state.counters["plain_ms"] = 1e3 * plain_s / double(state.iterations());
  state.counters["aes256_ms"] = 1e3 * aes_s / double(state.iterations());
  state.counters["ratio"] = aes_s / plain_s;
}
BENCHMARK(BM_PdfAes256OverPlainRatio)->Unit(benchmark::kMillisecond);

}  // namespace
