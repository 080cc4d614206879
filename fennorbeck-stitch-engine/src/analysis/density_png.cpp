#include "density_png.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/bytes.hpp"
#include "support/checksum.hpp"

namespace fennorbeck::stitch::detail {

namespace {

// Deflate bit writer, least significant bit first; whole 32-bit words are flushed at a time.
class Bits {
 public:
  explicit Bits(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t value, unsigned n) {
    acc_ |= static_cast<std::uint64_t>(value) << used_;
    used_ += n;
    if (used_ >= 32) {
      const auto w = static_cast<std::uint32_t>(acc_);
      out_.push_back(static_cast<std::uint8_t>(w));
      out_.push_back(static_cast<std::uint8_t>(w >> 8));
      out_.push_back(static_cast<std::uint8_t>(w >> 16));
      out_.push_back(static_cast<std::uint8_t>(w >> 24));
      acc_ >>= 32;
      used_ -= 32;
    }
  }
  // Huffman codes are sent most significant bit first.
  void code(std::uint32_t c, unsigned n) {
    std::uint32_t r = 0;
    for (unsigned i = 0; i < n; ++i) r |= ((c >> i) & 1) << (n - 1 - i);
    put(r, n);
  }
  void flush() {
    while (used_ > 0) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      used_ = used_ >= 8 ? used_ - 8 : 0;
    }
    acc_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  unsigned used_ = 0;
};

// Fixed Huffman codes of the literal/length alphabet, bit-reversed for the LSB-first writer.
struct FixedCode {
  std::uint16_t bits;
  std::uint8_t length;
};

constexpr std::array<FixedCode, 288> make_fixed_codes() {
  std::array<FixedCode, 288> t{};
  for (unsigned v = 0; v < 288; ++v) {
    unsigned code = 0, n = 0;
    if (v < 144) {
      code = 0x30 + v, n = 8;
    } else if (v < 256) {
      code = 0x190 + (v - 144), n = 9;
    } else if (v < 280) {
      code = v - 256, n = 7;
    } else {
      code = 0xC0 + (v - 280), n = 8;
    }
    unsigned r = 0;
    for (unsigned i = 0; i < n; ++i) r |= ((code >> i) & 1) << (n - 1 - i);
    t[v] = {static_cast<std::uint16_t>(r), static_cast<std::uint8_t>(n)};
  }
  return t;
}

constexpr std::array<FixedCode, 288> kFixedCodes = make_fixed_codes();

void literal(Bits& b, unsigned v) {
  const FixedCode c = kFixedCodes[v];
  b.put(c.bits, c.length);
}

void symbol(Bits& b, unsigned s) { literal(b, s); }  // 256..287

constexpr std::array<unsigned, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<unsigned, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

void match(Bits& b, unsigned len) {  // 3..258 at distance 4
  std::size_t k =
      std::upper_bound(kLengthBase.begin(), kLengthBase.end(), len) - kLengthBase.begin() - 1;
  symbol(b, 257 + static_cast<unsigned>(k));
  if (kLengthExtra[k] > 0) b.put(len - kLengthBase[k], kLengthExtra[k]);
  b.code(3, 5);  // distance code 3: distance 4
}

}  // namespace

std::vector<std::uint8_t> encode_map_png(std::uint32_t width, std::uint32_t height,
                                         const std::vector<std::uint8_t>& rgba) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> z = {0x78, 0x01};
  z.reserve(stride * height / 32 + 64);
  std::uint32_t a = 1, s = 0;
  std::size_t pending = 0;  // bytes added to the checksum since the last reduction
  auto adler_byte = [&](std::uint8_t v) {
    a += v;
    s += a;
    if (++pending >= 5552) {
      a %= 65521;
      s %= 65521;
      pending = 0;
    }
  };
  // Runs of `len` bytes at distance 4, in pieces the format allows (3..258).
  auto run = [&](Bits& b, std::size_t len, const std::uint8_t* bytes) {
    while (len > 0) {
      std::size_t piece = std::min<std::size_t>(len, 258);
      if (len - piece > 0 && len - piece < 3) piece -= 3;  // leave a piece of at least 3
      if (piece < 3) {
        for (std::size_t k = 0; k < piece; ++k) literal(b, bytes[k]);
      } else {
        match(b, static_cast<unsigned>(piece));
      }
      len -= piece;
    }
  };
  {
    Bits b(z);
    b.put(1, 1);  // final block
    b.put(1, 2);  // fixed Huffman codes
    const std::uint8_t zeros[4] = {0, 0, 0, 0};
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* row = rgba.data() + y * stride;
      if (y > 0 && std::memcmp(row, row - stride, stride) == 0) {
        // Up filter: the row is all zeros after its filter byte.
        literal(b, 2);
        adler_byte(2);
        const std::size_t head = std::min<std::size_t>(4, stride);
        for (std::size_t k = 0; k < head; ++k) literal(b, 0);
        run(b, stride - head, zeros);
        // Zeros leave a as it is and add a to s once per byte.
        a %= 65521;
        s = static_cast<std::uint32_t>((s + static_cast<std::uint64_t>(a) * stride) % 65521);
        pending = 0;
        continue;
      }
      literal(b, 0);
      adler_byte(0);
      std::uint32_t x = 0;
      while (x < width) {
        const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
        // The pixel's four literals in two writes, its four checksum steps with one check
        // (5552 bytes between reductions keep s within 32 bits).
        const FixedCode c0 = kFixedCodes[p[0]], c1 = kFixedCodes[p[1]];
        const FixedCode c2 = kFixedCodes[p[2]], c3 = kFixedCodes[p[3]];
        b.put(c0.bits | static_cast<std::uint32_t>(c1.bits) << c0.length, c0.length + c1.length);
        b.put(c2.bits | static_cast<std::uint32_t>(c3.bits) << c2.length, c2.length + c3.length);
        if (pending + 4 > 5552) {
          a %= 65521;
          s %= 65521;
          pending = 0;
        }
        a += p[0];
        s += a;
        a += p[1];
        s += a;
        a += p[2];
        s += a;
        a += p[3];
        s += a;
        pending += 4;
        std::uint32_t same = 0;
        while (x + 1 + same < width && std::memcmp(p + 4 * (same + 1), p, 4) == 0) ++same;
        if (same > 0) {
          run(b, 4 * static_cast<std::size_t>(same), p);
          // `same` more copies of the pixel: a grows by their byte sum each time, and s by four
          // times the running a plus the pixel's weighted sum, summed in closed form.
          const std::uint64_t sum = p[0] + p[1] + p[2] + p[3];
          const std::uint64_t weighted = 4u * p[0] + 3u * p[1] + 2u * p[2] + p[3];
          // a stays below 2^21 between reductions and a run is shorter than 2^25 pixels, so
          // these sums fit in 64 bits.
          const std::uint64_t m = same;
          s = static_cast<std::uint32_t>(
              (s + m * (4 * std::uint64_t{a} + weighted) + 2 * sum * m * (m - 1)) % 65521);
          a = static_cast<std::uint32_t>((a + m * sum) % 65521);
          pending = 0;
        }
        x += 1 + same;
      }
    }
    symbol(b, 256);
    b.flush();
  }
  a %= 65521;
  s %= 65521;
  put_be32(z, (s << 16) | a);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  append_png_chunk(out, "IHDR", ihdr);
  append_png_chunk(out, "IDAT", z);
  append_png_chunk(out, "IEND", {});
  return out;
}

}  // namespace fennorbeck::stitch::detail
