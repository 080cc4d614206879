// The fonts that tests/fonts/make_test_fonts.py writes into the build tree.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennorbeck::lettering::testing {

using Bytes = std::vector<std::uint8_t>;

// A font that cannot be opened throws here instead of coming back as an empty buffer.
inline Bytes test_font(const std::string& name) {
  const std::string path = std::string(FENNORBECK_TEST_FONTS) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing test font " + path + " (build the test target again)");
  // Stream-buffer iterators take the bytes unformatted; istream_iterator would by default drop
  // those equal to whitespace, such as 0x20.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fennorbeck::lettering::testing
