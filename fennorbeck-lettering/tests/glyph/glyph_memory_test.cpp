// Peak heap of one glyph satin call, counted by replacing the global allocation functions of
// this test binary (every test in it pays the small bookkeeping cost).
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "../test_fonts.hpp"
#include "fennorbeck/lettering/fallback_font.hpp"
#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/lettering/glyph_digitize.hpp"

namespace {

std::atomic<std::size_t> g_live{0}, g_peak{0};

void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t live = g_live += malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void counted_free(void* p) {
  if (!p) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace fennorbeck::lettering {
namespace {

// Bytes above the live heap at the start that `call` held at its peak.
template <class F>
std::size_t peak_heap_of(F&& call) {
  const std::size_t before = g_live.load();
  g_peak = before;
  call();
  return g_peak.load() - before;
}

constexpr std::size_t kLimit = 256u << 20;

std::vector<char>* volatile g_sink;

TEST(GlyphSatinMemory, CounterSeesTheHeap) {
  const std::size_t peak = peak_heap_of([] {
    g_sink = new std::vector<char>(8u << 20);
    delete g_sink;
  });
  EXPECT_GE(peak, 8u << 20);
  EXPECT_LT(peak, 64u << 20);
}

// The hostile combs of satin.ttf (200 teeth, refused by length; 19 teeth, just short enough
// to be analysed) and the DejaVu Sans glyph with the longest outline, each one call.
TEST(GlyphSatinMemory, OneCallStaysUnder256MB) {
  const auto hostile = testing::test_font("satin.ttf");
  const std::vector<std::uint8_t> dejavu(fallback_font().begin(), fallback_font().end());
  const FontFace face(dejavu, 0);
  std::uint32_t longest = 0;
  std::size_t commands = 0;
  for (std::uint32_t g = 0; g < face.glyph_count(); ++g)
    if (const std::size_t n = face.outline(g).size(); n > commands) commands = n, longest = g;
  ASSERT_GT(commands, 100u);

  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& font;
    std::uint32_t gid;
    bool analysed;
  };
  for (const Case& c :
       {Case{"comb of 200 teeth", hostile, 10, false}, Case{"comb of 19 teeth", hostile, 11, true},
        Case{"longest DejaVu Sans glyph", dejavu, longest, true}}) {
    std::string out;
    const std::size_t peak =
        peak_heap_of([&] { out = lettering_digitize_glyph(c.font, 0, c.gid, "satin", 0); });
    EXPECT_EQ(out.find("no column") == std::string::npos, c.analysed) << c.name;
    EXPECT_LT(peak, kLimit) << c.name << " (gid " << c.gid << "): " << (peak >> 20) << " MB";
    std::printf("%s (gid %u): peak heap %.1f MB\n", c.name, c.gid, double(peak) / (1 << 20));
  }
}

}  // namespace
}  // namespace fennorbeck::lettering
