#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../font_builder.hpp"
#include "fennorbeck/lettering/fallback_font.hpp"

namespace fennorbeck::lettering {
namespace {

using namespace testing;

// The fuzz corpus holds fonts these tests build. With FENNORBECK_UPDATE_CORPUS set, the files
// are rewritten; otherwise they must match what the builder makes now.
TEST(FuzzCorpus, MatchesTheBuiltFonts) {
  // FENNORBECK_TEST_DATA is tests/fonts/data; the corpus sits in fuzz/ beside tests/.
  const std::filesystem::path dir =
      std::filesystem::path(FENNORBECK_TEST_DATA).parent_path().parent_path().parent_path() /
      "fuzz/corpus/font_layout";
  FontBuilder kerned = sample_font();
  kerned.kernPairs = {{1, 2, -80}};
  FontBuilder positioned = sample_font();
  positioned.gposPairs = {{1, 2, -80}};
  FontBuilder cff = sample_font();
  cff.glyphs.resize(3);
  cff.cmap = {{U'A', 1}, {U'V', 2}};
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"dejavu-sans.ttf", Bytes(fallback_font().begin(), fallback_font().end())},
      {"minimal.ttf", sample_font().truetype()},
      {"minimal-kern.ttf", kerned.truetype()},
      {"minimal-gpos.ttf", positioned.truetype()},
      {"minimal-cff.otf", cff.cff()},
      {"two-faces.ttc", collection({sample_font().truetype(), cff.cff()})},
  };
  const bool update = std::getenv("FENNORBECK_UPDATE_CORPUS") != nullptr;
  for (const auto& [name, bytes] : files) {
    if (update) {
      std::ofstream(dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      continue;
    }
    std::ifstream in(dir / name, std::ios::binary);
    const Bytes committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(committed == bytes)
        << name << " is out of date: rerun with FENNORBECK_UPDATE_CORPUS=1";
  }
}

}  // namespace
}  // namespace fennorbeck::lettering
