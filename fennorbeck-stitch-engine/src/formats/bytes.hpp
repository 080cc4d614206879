// Little helpers shared by the format readers and writers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch::detail {

// Rounding half away from zero, as the record writers need. Written out rather than calling
// llround: it sits in every record loop. copysign keeps it free of a branch on the sign, which
// mispredicts on every other move of real stitch data; the sums are those of v -/+ 0.5.
inline long long round_away(double v) { return static_cast<long long>(v + std::copysign(0.5, v)); }

// Round to nearest, ties to even, without a library call (default rounding mode assumed).
inline double round_even(double v) {
  constexpr double kMagic = 6755399441055744.0;        // 1.5 * 2^52
  if (!(v > -kMagic / 3 && v < kMagic / 3)) return v;  // already integral, or not finite
  return (v + kMagic) - kMagic;
}

inline void put_u8(Bytes& out, unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); }
inline void put_le16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
inline void put_le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
inline void put_be16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
inline void put_be32(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
inline void put_f32(Bytes& out, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  put_le32(out, u);
}
inline void put_text(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
inline void set_le32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
inline void set_le16(Bytes& out, std::size_t at, unsigned v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

inline unsigned le16(ByteView b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
inline std::uint32_t le32(ByteView b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline unsigned be16(ByteView b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }
inline std::uint32_t be32(ByteView b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}
inline std::int8_t s8(std::uint8_t v) { return static_cast<std::int8_t>(v); }

inline std::string num(long long v) { return std::to_string(v); }

inline bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    if (c < 0x80) {
      n = 0;
    } else if ((c >> 5) == 6) {
      n = 1;
    } else if ((c >> 4) == 14) {
      n = 2;
    } else if ((c >> 3) == 30) {
      n = 3;
    } else {
      return false;
    }
    if (n > s.size() - i - 1) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += n + 1;
  }
  return true;
}

// The writers' per-record limit failure.
inline EngineError delta_error(std::string_view fmt, long long dx, long long dy, int limit) {
  return EngineError::invalid_input(
      fill_template("{}: per-record delta ({}, {}) exceeds ±{} — encoder bug",
                    {std::string(fmt), num(dx), num(dy), num(limit)}));
}

}  // namespace fennorbeck::stitch::detail
