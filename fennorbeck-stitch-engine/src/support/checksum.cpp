/*
 * Computes CRC-32 eight bytes at a time from tables built once on first use, and frames PNG chunks
 * with it. append_png_chunk writes its fields straight into the output and checksums them there.
 */
#include "support/checksum.hpp"

#include <array>

#include "formats/bytes.hpp"

namespace fennorbeck::stitch::detail {

namespace {

// Eight tables: table k advances a byte k positions further, so eight bytes are folded in per
// step (the density maps checksum megabytes of pixels).
const std::array<std::array<std::uint32_t, 256>, 8>& crc_tables() {
  static const std::array<std::array<std::uint32_t, 256>, 8> t = [] {
    std::array<std::array<std::uint32_t, 256>, 8> out{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      out[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
      for (std::uint32_t i = 0; i < 256; ++i) {
        // Extends the previous table by one zero byte, so out[k][i] is the effect of byte i
        // followed by k zero bytes.
        out[k][i] = out[0][out[k - 1][i] & 0xFF] ^ (out[k - 1][i] >> 8);
      }
    }
    return out;
  }();
  return t;
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  const auto& t = crc_tables();
  std::uint32_t c = 0xFFFFFFFFu;
  for (; n >= 8; n -= 8, p += 8) {
    // Assembled byte by byte, so the result does not depend on the host's byte order or on
    // alignment.
    const std::uint32_t lo =
        c ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    // The earliest byte has seven more after it and so uses table 7; the last uses table 0.
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; --n, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void append_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                      const std::vector<std::uint8_t>& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, since the CRC leaves the length out.
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace fennorbeck::stitch::detail
