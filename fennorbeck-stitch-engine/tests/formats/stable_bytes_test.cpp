// The writers' bytes for one design that exercises every command the lowering handles, pinned
// by digest: the record loops are tuned for speed, and a faster path must not change a byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fennorbeck/stitch/formats/export.hpp"
#include "fennorbeck/stitch/formats/pes.hpp"

namespace fs = fennorbeck::stitch;
using fs::StitchCommand;

namespace {

std::string fnv1a(const fs::Bytes& b) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t v : b) h = (h ^ v) * 0x100000001b3ull;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx/%zu", static_cast<unsigned long long>(h), b.size());
  return buf;
}

// Fractional coordinates, long stitches and jumps, trims, a stop, colour changes (one naming a
// thread the pattern lacks), a 70,000-stitch run, and stitches after END that must be ignored.
fs::EnginePattern varied_design() {
  fs::EnginePattern p;
  p.metadata["name"] = "Stable bytes";
  p.threads = {fs::PatternThread({200, 30, 30}), fs::PatternThread({20, 90, 200}),
               fs::PatternThread({250, 250, 240})};
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  };
  double x = 12.3, y = -40.6;
  p.add(x, y, StitchCommand::stitch());
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t r = next();
    x += static_cast<double>(static_cast<int>(r % 301) - 150) / 7.0;
    y += static_cast<double>(static_cast<int>((r >> 20) % 301) - 150) / 7.0;
    if (r % 97 == 0) {
      p.add(x, y, StitchCommand::trim());
      x += 420.5;
      p.add(x, y, StitchCommand::jump());
    } else {
      p.add(x, y, StitchCommand::stitch());
    }
    if (x > 900 || x < -900) x *= 0.25;
    if (y > 900 || y < -900) y *= 0.25;
  }
  p.add(x, y, StitchCommand::stop());
  p.add(x + 5, y + 5, StitchCommand::stitch());
  p.add(-300, 350, StitchCommand::color_change(1));
  for (int i = 0; i < 70000; ++i) {
    const std::uint64_t r = next();
    p.add(static_cast<double>(r % 400) - 200.25, static_cast<double>((r >> 24) % 400) - 200,
          StitchCommand::stitch());
  }
  p.add(0, 0, StitchCommand::color_change(7));
  p.add(310, -280, StitchCommand::stitch());
  p.add(10, 10, StitchCommand::end());
  p.add(5000, 5000, StitchCommand::stitch());
  return p;
}

}  // namespace

TEST(StableBytes, EveryWriterKeepsItsBytesForAVariedDesign) {
  const fs::EnginePattern p = varied_design();
  const struct {
    const char* format;
    fs::Bytes bytes;
    const char* digest;
  } cases[] = {
      {"dst", fs::write_pattern_by_extension(p, "dst"), "e5a97398705f757c/437405"},
      {"exp", fs::write_pattern_by_extension(p, "exp"), "842104cc4f3b2127/416382"},
      {"jef", fs::write_pattern_by_extension(p, "jef"), "2d7ddcba129557bd/416416"},
      {"pec", fs::write_pattern_by_extension(p, "pec"), "41a634b5194b60bf/247742"},
      {"pes v1", fs::write_pes(p, fs::PesVersion::V1), "38ae38bd534ad9cb/540486"},
      {"pes v6", fs::write_pes(p, fs::PesVersion::V6), "47e85893d72d9f41/541358"},
  };
  for (const auto& c : cases) EXPECT_EQ(fnv1a(c.bytes), c.digest) << c.format;

  // Without the stitch after END, the PES bounds come from the whole pattern.
  fs::EnginePattern ends = p;
  ends.stitches.pop_back();
  EXPECT_EQ(fnv1a(fs::write_pes(ends, fs::PesVersion::V6)), "47e85893d72d9f41/541358");
}
