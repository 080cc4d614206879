// Hash and cipher primitives for the PDF security handler, written from their standards
// (RFC 1321, FIPS 180-4, FIPS 197). Round constants are the standards' derived values: the
// fractional bits of square and cube roots of primes, and of |sin| for MD5.
#include "fennorbeck/core/pdf/crypto.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
// Set only for x86-64 builds with GCC or Clang, because the instruction path relies on their
// target attribute and on __builtin_cpu_supports. Builds without it compile just the table-driven
// AES, so both paths must give the same bytes.
#define FENNORBECK_AES_INSTRUCTIONS 1
#include <immintrin.h>
#endif

namespace fennorbeck::core::pdf {
namespace {

constexpr std::uint32_t kSha256K[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u,
};
constexpr std::uint32_t kSha256H[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
    0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};
constexpr std::uint64_t kSha512K[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};
constexpr std::uint64_t kSha512H[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};
// SHA-384 runs the same rounds as SHA-512 from these different starting words, so its digest is
// not simply a prefix of the SHA-512 digest of the same message.
constexpr std::uint64_t kSha384H[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull,
};
constexpr std::uint32_t kMd5T[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u,
    0xfd469501u, 0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u,
    0xa679438eu, 0x49b40821u, 0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du,
    0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u, 0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au, 0xfffa3942u, 0x8771f681u, 0x6d9d6122u,
    0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u, 0x289b7ec6u, 0xeaa127fau,
    0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u, 0xf4292244u,
    0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu,
    0xeb86d391u,
};

// Masked shift counts: a rotation by 0 must not shift by the full width (undefined).
constexpr std::uint32_t rotl32(std::uint32_t x, int n) {
  // With n = 0 both masked counts become 0 and the result is x | x = x; with n = 8 the counts are
  // 8 and 24.
  return (x << (n & 31)) | (x >> ((32 - n) & 31));
}
constexpr std::uint32_t rotr32(std::uint32_t x, int n) {
  return (x >> (n & 31)) | (x << ((32 - n) & 31));
}
// Unlike the 32-bit rotations this one does not mask, so n must stay within 1 to 63; n = 0 would
// shift by 64, which is undefined. The callers here pass constants from 1 to 61.
constexpr std::uint64_t rotr64(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Runs `compress` over every block of the message followed by the Merkle-Damgard padding
// (0x80, zeros, the bit length in `len_bytes` bytes, big- or little-endian), without copying
// the message.
template <class Compress>
void for_each_block(std::span<const std::uint8_t> data, std::size_t block, std::size_t len_bytes,
                    bool little_endian, Compress&& compress) {
  // Full blocks are handed to compress straight from the caller's memory; only the remainder,
  // shorter than one block, is copied into tail for padding.
  const std::size_t whole = data.size() / block * block;
  for (std::size_t off = 0; off < whole; off += block) compress(data.data() + off);
  // Two blocks of the largest size used here (128 bytes) fit exactly. The zero fill supplies the
  // padding zeros and also the upper half of a 16-byte length field, since only 8 length bytes are
  // written below.
  std::uint8_t tail[256] = {};
  const std::size_t rest = data.size() - whole;
  std::memcpy(tail, data.data() + whole, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the length field must both fit after the remainder, otherwise a second block
  // is added. With 64-byte blocks and an 8-byte length, 55 left-over bytes give 55 + 1 + 8 = 64
  // and one block, while 56 give 65 and two blocks.
  const std::size_t total = rest + 1 + len_bytes <= block ? block : 2 * block;
  const std::uint64_t bits = std::uint64_t(data.size()) * 8;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint8_t b = std::uint8_t(bits >> (8 * i));
    // Byte i of bits counts from the least significant end. Little-endian output starts at the
    // beginning of the length field and moves up; big-endian output starts at the last byte of the
    // block and moves down.
    tail[little_endian ? total - len_bytes + i : total - 1 - i] = b;
  }
  for (std::size_t off = 0; off < total; off += block) compress(tail + off);
}

}  // namespace

// Each compress call adds its result into h, which the lambda captures by reference, so blocks
// must be processed in message order. Words are read and the digest is written least significant
// byte first, the reverse of the SHA functions below.
std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> data) {
  static constexpr int kShift[4][4] = {
      {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  std::uint32_t h[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  for_each_block(data, 64, 8, true, [&](const std::uint8_t* m) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i)
      w[i] = std::uint32_t(m[4 * i]) | std::uint32_t(m[4 * i + 1]) << 8 |
             std::uint32_t(m[4 * i + 2]) << 16 | std::uint32_t(m[4 * i + 3]) << 24;
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      // Every group of 16 steps has its own mixing function and its own walk through the message
      // words. The multipliers 5, 3 and 7 are odd, so each group still uses all 16 words once;
      // step 16, for example, reads word (5 * 16 + 1) % 16 = 1.
      switch (i / 16) {
        case 0:
          f = (b & c) | (~b & d);
          g = i;
          break;
        case 1:
          f = (d & b) | (~d & c);
          g = (5 * i + 1) % 16;
          break;
        case 2:
          f = b ^ c ^ d;
          g = (3 * i + 5) % 16;
          break;
        default:
          f = c ^ (b | ~d);
          g = (7 * i) % 16;
          break;
      }
      // Computed before the registers move, because it needs the old a and b. The shift row
      // follows the group and the column repeats every four steps.
      const std::uint32_t next = b + rotl32(a + f + kMd5T[i] + w[g], kShift[i / 16][i % 4]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    // Adding the block's starting state back in makes the compression hard to invert and carries
    // the chaining value to the next block.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  });
  std::array<std::uint8_t, 16> out;
  for (int i = 0; i < 16; ++i) out[i] = std::uint8_t(h[i / 4] >> (8 * (i % 4)));
  return out;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  std::uint32_t h[8];
  std::copy(std::begin(kSha256H), std::end(kSha256H), h);
  // Scratch space shared by all blocks. It needs no clearing, since every call fills words 0 to 15
  // from the message and derives the other 48 from them.
  std::uint32_t w[64];
  for_each_block(data, 64, 8, false, [&](const std::uint8_t* m) {
    for (int i = 0; i < 16; ++i)
      w[i] = std::uint32_t(m[4 * i]) << 24 | std::uint32_t(m[4 * i + 1]) << 16 |
             std::uint32_t(m[4 * i + 2]) << 8 | std::uint32_t(m[4 * i + 3]);
    // Each new word depends on words 2, 7, 15 and 16 places back, so the schedule has to be filled
    // in ascending order. The last term of s0 and s1 is a plain shift, not a rotation.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr32(w[i - 15], 7) ^ rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr32(w[i - 2], 17) ^ rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25);
      const std::uint32_t ch = (e & f) ^ (~e & g);
      const std::uint32_t t1 = hh + s1 + ch + kSha256K[i] + w[i];
      const std::uint32_t s0 = rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22);
      const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      // The comma operators run left to right, so each register takes its neighbour's old value
      // before that neighbour is overwritten. In particular e must read d before d becomes c, and
      // t1, s0 and maj must already hold values from the old registers.
      hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + s0 + maj;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  });
  std::array<std::uint8_t, 32> out;
  for (int i = 0; i < 32; ++i) out[i] = std::uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

namespace {

// Updates h in place, so the caller chooses the variant by what it loads into h beforehand. The
// padding differs from SHA-256 in block size and in its 16-byte length field: 111 left-over bytes
// still fit in one final block, 112 need two.
void sha512_blocks(std::uint64_t h[8], std::span<const std::uint8_t> data) {
  std::uint64_t w[80];
  for_each_block(data, 128, 16, false, [&](const std::uint8_t* m) {
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      // Shifting in one byte at a time builds a big-endian word whatever the byte order of the
      // host; w[i] has to start at zero because w still holds the previous block's words.
      for (int b = 0; b < 8; ++b) w[i] = w[i] << 8 | m[8 * i + b];
    }
    for (int i = 16; i < 80; ++i) {
      const std::uint64_t s0 = rotr64(w[i - 15], 1) ^ rotr64(w[i - 15], 8) ^ (w[i - 15] >> 7);
      const std::uint64_t s1 = rotr64(w[i - 2], 19) ^ rotr64(w[i - 2], 61) ^ (w[i - 2] >> 6);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 80; ++i) {
      const std::uint64_t s1 = rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41);
      const std::uint64_t ch = (e & f) ^ (~e & g);
      const std::uint64_t t1 = hh + s1 + ch + kSha512K[i] + w[i];
      const std::uint64_t s0 = rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39);
      const std::uint64_t maj = (a & b) ^ (a & c) ^ (b & c);
      hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + s0 + maj;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  });
}

// N only sets how many leading digest bytes are kept. The output loop indexes eight words of eight
// bytes, so N must not exceed 64; at 48 it stops after h[5], although h[6] and h[7] took part in
// every round.
template <std::size_t N>
std::array<std::uint8_t, N> sha512_family(const std::uint64_t (&init)[8],
                                          std::span<const std::uint8_t> data) {
  std::uint64_t h[8];
  std::copy(init, init + 8, h);
  sha512_blocks(h, data);
  std::array<std::uint8_t, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = std::uint8_t(h[i / 8] >> (56 - 8 * (i % 8)));
  return out;
}

}  // namespace

std::array<std::uint8_t, 48> sha384(std::span<const std::uint8_t> data) {
  return sha512_family<48>(kSha384H, data);
}

std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> data) {
  return sha512_family<64>(kSha512H, data);
}

// The cipher XORs data with a keystream that depends on the key alone, so the same call both
// encrypts and decrypts. State is rebuilt on every call, which means a stream split over two calls
// would restart its keystream.
Bytes rc4(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  // An empty key returns the data unchanged, as the key schedule would otherwise take a remainder
  // by zero.
  if (key.empty()) return Bytes(data.begin(), data.end());
  std::uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = std::uint8_t(i);
  // Key bytes repeat until all 256 positions have been mixed: with a 5-byte key, position 7 uses
  // key[2]. Only swaps touch s, so it remains a permutation of 0 to 255.
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % key.size()]) & 255;
    std::swap(s[i], s[j]);
  }
  Bytes out(data.size());
  int i = 0, j = 0;
  for (std::size_t n = 0; n < data.size(); ++n) {
    i = (i + 1) & 255;
    j = (j + s[i]) & 255;
    std::swap(s[i], s[j]);
    // The sum of two table bytes can reach 510, hence the mask. It is read after the swap, and
    // changing that order would yield a different keystream.
    out[n] = data[n] ^ s[(s[i] + s[j]) & 255];
  }
  return out;
}

// ---- AES: T-table form, tables built once from the S-box.
namespace {

// te and td merge the byte substitution with the column mixing, so a full round becomes four
// lookups and XORs per column. The plain sbox and inv remain necessary for the last round, which
// has no column mixing, and for the key schedule.
struct AesTables {
  std::uint8_t sbox[256];
  std::uint8_t inv[256];
  std::uint32_t te[4][256];
  std::uint32_t td[4][256];

  AesTables() {
    // Doubling in the AES field: when the top bit is shifted out, 0x1b reduces the result back to
    // a byte. For 0x80 this gives 0x1b.
    auto xtime = [](std::uint8_t x) { return std::uint8_t((x << 1) ^ ((x >> 7) * 0x1b)); };
    auto mul = [&](std::uint8_t a, std::uint8_t b) {
      std::uint8_t r = 0;
      while (b) {
        if (b & 1) r ^= a;
        a = xtime(a);
        b >>= 1;
      }
      return r;
    };
    auto rotl8 = [](std::uint8_t x, int n) { return std::uint8_t((x << n) | (x >> (8 - n))); };
    // Walk the multiplicative group with generator 3 and its inverse together.
    std::uint8_t p = 1, q = 1;
    // p is multiplied by 3 and q divided by 3 each turn, so q is always the inverse of p. The
    // first turn gives p = 3 and q = 0xf6, and the affine step turns that into sbox[3] = 0x7b. The
    // loop visits all 255 non-zero bytes and finishes when p returns to 1, having filled sbox[1]
    // last.
    do {
      p = std::uint8_t(p ^ (p << 1) ^ ((p & 0x80) ? 0x1b : 0));
      q ^= std::uint8_t(q << 1);
      q ^= std::uint8_t(q << 2);
      q ^= std::uint8_t(q << 4);
      if (q & 0x80) q ^= 0x09;
      sbox[p] = std::uint8_t(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    // Zero has no inverse and is never reached by the loop; its entry is the affine constant
    // alone.
    sbox[0] = 0x63;
    // The S-box is a permutation, so this fills every entry of inv. It has to be complete before
    // the td entries are computed from it.
    for (int i = 0; i < 256; ++i) inv[sbox[i]] = std::uint8_t(i);
    for (int i = 0; i < 256; ++i) {
      const std::uint8_t s = sbox[i], v = inv[i];
      const std::uint32_t e = std::uint32_t(mul(s, 2)) << 24 | std::uint32_t(s) << 16 |
                              std::uint32_t(s) << 8 | mul(s, 3);
      const std::uint32_t d = std::uint32_t(mul(v, 14)) << 24 | std::uint32_t(mul(v, 9)) << 16 |
                              std::uint32_t(mul(v, 13)) << 8 | mul(v, 11);
      for (int k = 0; k < 4; ++k) {
        // Table k is table 0 rotated right by k bytes, matching the row its input byte comes from.
        // For i = 0, te[0] holds 0xc66363a5 and te[1] holds 0xa5c66363. At k = 0 this relies on
        // rotr32 accepting a zero count.
        te[k][i] = rotr32(e, 8 * k);
        td[k][i] = rotr32(d, 8 * k);
      }
    }
  }
};

// Built at start-up, so the block functions read plain globals without a guard check.
const AesTables kAesTables;
inline const AesTables& aes_tables() { return kAesTables; }

std::uint32_t load_be(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void store_be(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

}  // namespace

// Expands the key once into four schedules: encryption and decryption keys, each as words for the
// table code and as bytes for the processor instructions. The block functions then only read them.
// Sizes other than 16 and 32 bytes throw std::invalid_argument.
Aes::Aes(std::span<const std::uint8_t> key) {
  const AesTables& t = aes_tables();
  if (key.size() != 16 && key.size() != 32) throw std::invalid_argument("AES key size");
  const int nk = int(key.size() / 4);
  // A 16-byte key gives nk = 4, 10 rounds and 44 words; a 32-byte key gives nk = 8, 14 rounds and
  // 60 words. One extra round key is needed for the initial XOR.
  rounds_ = nk + 6;
  const int words = 4 * (rounds_ + 1);
  for (int i = 0; i < nk; ++i) enc_[i] = load_be(&key[4 * i]);
  std::uint8_t rcon = 1;
  for (int i = nk; i < words; ++i) {
    std::uint32_t w = enc_[i - 1];
    auto sub = [&](std::uint32_t x) {
      return std::uint32_t(t.sbox[x >> 24]) << 24 | std::uint32_t(t.sbox[(x >> 16) & 255]) << 16 |
             std::uint32_t(t.sbox[(x >> 8) & 255]) << 8 | t.sbox[x & 255];
    };
    // The first word of each key-length group is rotated, substituted and given a round constant,
    // which then doubles in the AES field: 1, 2, 4 up to 0x80, then 0x1b and 0x36. With 32-byte
    // keys the middle word of each group is substituted too, without rotation or constant.
    if (i % nk == 0) {
      w = sub(rotl32(w, 8)) ^ (std::uint32_t(rcon) << 24);
      rcon = std::uint8_t((rcon << 1) ^ ((rcon >> 7) * 0x1b));
    } else if (nk > 6 && i % nk == 4) {
      w = sub(w);
    }
    enc_[i] = enc_[i - nk] ^ w;
  }
  // Equivalent inverse cipher: round keys reversed, inner ones through InvMixColumns.
  for (int r = 0; r <= rounds_; ++r)
    for (int c = 0; c < 4; ++c) {
      // td expects bytes that still need the inverse substitution, so each byte goes through sbox
      // first; the two cancel and leave only the inverse column mixing. The first and last round
      // keys stay as they are because no column mixing surrounds them. With 10 rounds, dec_[0]
      // comes from enc_[40].
      std::uint32_t w = enc_[4 * (rounds_ - r) + c];
      if (r > 0 && r < rounds_)
        w = t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 255]] ^
            t.td[2][t.sbox[(w >> 8) & 255]] ^ t.td[3][t.sbox[w & 255]];
      dec_[4 * r + c] = w;
    }
  // The instructions load round keys as raw bytes in cipher order, whereas the words in enc_ and
  // dec_ lie in the host's byte order, so the bytes are written out explicitly.
  for (int i = 0; i < words; ++i) {
    store_be(&enc_bytes_[4 * i], enc_[i]);
    store_be(&dec_bytes_[4 * i], dec_[i]);
  }
}

namespace {

// The round count as a constant, so the compiler unrolls the rounds.
template <int Rounds>
void encrypt_rounds(const std::uint32_t* rk, const std::uint8_t in[16], std::uint8_t out[16]) {
  const AesTables& t = aes_tables();
  std::uint32_t s0 = load_be(in) ^ rk[0], s1 = load_be(in + 4) ^ rk[1],
                s2 = load_be(in + 8) ^ rk[2], s3 = load_be(in + 12) ^ rk[3];
  // Taking each byte from a different column performs the row shift: the top byte comes from the
  // column itself and the next three from the following columns, wrapping round.
  auto round = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t k) {
    return t.te[0][a >> 24] ^ t.te[1][(b >> 16) & 255] ^ t.te[2][(c >> 8) & 255] ^
           t.te[3][d & 255] ^ k;
  };
  for (int r = 1; r < Rounds; ++r) {
    rk += 4;
    // All four new columns are computed from the old ones before any is replaced, since every one
    // of them reads all four.
    const std::uint32_t n0 = round(s0, s1, s2, s3, rk[0]), n1 = round(s1, s2, s3, s0, rk[1]),
                        n2 = round(s2, s3, s0, s1, rk[2]), n3 = round(s3, s0, s1, s2, rk[3]);
    s0 = n0, s1 = n1, s2 = n2, s3 = n3;
  }
  rk += 4;
  // The final round omits the column mixing, so it uses the plain S-box and places the bytes
  // directly.
  auto last = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t k) {
    return (std::uint32_t(t.sbox[a >> 24]) << 24 | std::uint32_t(t.sbox[(b >> 16) & 255]) << 16 |
            std::uint32_t(t.sbox[(c >> 8) & 255]) << 8 | t.sbox[d & 255]) ^
           k;
  };
  store_be(out, last(s0, s1, s2, s3, rk[0]));
  store_be(out + 4, last(s1, s2, s3, s0, rk[1]));
  store_be(out + 8, last(s2, s3, s0, s1, rk[2]));
  store_be(out + 12, last(s3, s0, s1, s2, rk[3]));
}

}  // namespace

namespace {

std::atomic<bool> instructions_allowed{true};

#ifdef FENNORBECK_AES_INSTRUCTIONS
// The processor check runs once and is cached, while the switch is read on every call. Relaxed
// ordering is enough because the flag publishes no other data.
bool use_instructions() {
  static const bool present = __builtin_cpu_supports("aes");
  return present && instructions_allowed.load(std::memory_order_relaxed);
}

// The target attribute permits AES instructions in this function even when the rest of the build
// does not assume them. Running it on a processor without them would fault, so callers must check
// use_instructions() first.
__attribute__((target("aes,sse2"))) void encrypt_instructions(const std::uint8_t* keys, int rounds,
                                                              const std::uint8_t in[16],
                                                              std::uint8_t out[16]) {
  auto key = [&](int r) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * r));
  };
  __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), key(0));
  for (int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, key(r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesenclast_si128(b, key(rounds)));
}

// The inverse keys are the equivalent inverse cipher's, which is what these instructions take.
__attribute__((target("aes,sse2"))) void decrypt_instructions(const std::uint8_t* keys, int rounds,
                                                              const std::uint8_t in[16],
                                                              std::uint8_t out[16]) {
  auto key = [&](int r) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * r));
  };
  __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), key(0));
  for (int r = 1; r < rounds; ++r) b = _mm_aesdec_si128(b, key(r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesdeclast_si128(b, key(rounds)));
}
#endif

}  // namespace

// Applies to the whole process and to blocks started after the change, including those of existing
// Aes objects, since both key forms are always prepared. Passing true only permits the
// instructions; the processor must still support them.
void set_aes_instructions_allowed(bool allowed) { instructions_allowed = allowed; }

// Both paths load the whole input before storing any output, so in and out may be the same buffer.
// The constructor admits only 10 or 14 rounds, which is why the else branch can assume 14.
void Aes::encrypt_block(const std::uint8_t in[16], std::uint8_t out[16]) const {
#ifdef FENNORBECK_AES_INSTRUCTIONS
  if (use_instructions()) return encrypt_instructions(enc_bytes_.data(), rounds_, in, out);
#endif
  if (rounds_ == 10)
    encrypt_rounds<10>(enc_.data(), in, out);
  else
    encrypt_rounds<14>(enc_.data(), in, out);
}

namespace {

// Has the same shape as encrypt_rounds, with the columns taken in the opposite direction (s0, s3,
// s2, s1) to undo the row shift. It works only with the transformed keys in dec_, not with a
// reversed copy of enc_.
template <int Rounds>
void decrypt_rounds(const std::uint32_t* rk, const std::uint8_t in[16], std::uint8_t out[16]) {
  const AesTables& t = aes_tables();
  std::uint32_t s0 = load_be(in) ^ rk[0], s1 = load_be(in + 4) ^ rk[1],
                s2 = load_be(in + 8) ^ rk[2], s3 = load_be(in + 12) ^ rk[3];
  auto round = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t k) {
    return t.td[0][a >> 24] ^ t.td[1][(b >> 16) & 255] ^ t.td[2][(c >> 8) & 255] ^
           t.td[3][d & 255] ^ k;
  };
  for (int r = 1; r < Rounds; ++r) {
    rk += 4;
    const std::uint32_t n0 = round(s0, s3, s2, s1, rk[0]), n1 = round(s1, s0, s3, s2, rk[1]),
                        n2 = round(s2, s1, s0, s3, rk[2]), n3 = round(s3, s2, s1, s0, rk[3]);
    s0 = n0, s1 = n1, s2 = n2, s3 = n3;
  }
  rk += 4;
  auto last = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t k) {
    return (std::uint32_t(t.inv[a >> 24]) << 24 | std::uint32_t(t.inv[(b >> 16) & 255]) << 16 |
            std::uint32_t(t.inv[(c >> 8) & 255]) << 8 | t.inv[d & 255]) ^
           k;
  };
  store_be(out, last(s0, s3, s2, s1, rk[0]));
  store_be(out + 4, last(s1, s0, s3, s2, rk[1]));
  store_be(out + 8, last(s2, s1, s0, s3, rk[2]));
  store_be(out + 12, last(s3, s2, s1, s0, rk[3]));
}

}  // namespace

void Aes::decrypt_block(const std::uint8_t in[16], std::uint8_t out[16]) const {
#ifdef FENNORBECK_AES_INSTRUCTIONS
  if (use_instructions()) return decrypt_instructions(dec_bytes_.data(), rounds_, in, out);
#endif
  if (rounds_ == 10)
    decrypt_rounds<10>(dec_.data(), in, out);
  else
    decrypt_rounds<14>(dec_.data(), in, out);
}

// Handles whole blocks only and adds no padding: 20 input bytes produce 16, and the remaining 4
// are left out. Callers needing padding must append it themselves.
Bytes aes_cbc_encrypt(const Aes& aes, std::span<const std::uint8_t, 16> iv,
                      std::span<const std::uint8_t> data) {
  Bytes out(data.size() / 16 * 16);
  std::uint8_t chain[16], block[16];
  std::copy(iv.begin(), iv.end(), chain);
  for (std::size_t off = 0; off < out.size(); off += 16) {
    for (int i = 0; i < 16; ++i) block[i] = data[off + i] ^ chain[i];
    // Writing the ciphertext straight into chain makes it the value XORed into the next plaintext
    // block.
    aes.encrypt_block(block, chain);
    std::copy(chain, chain + 16, out.begin() + off);
  }
  return out;
}

Bytes aes_cbc_decrypt(const Aes& aes, std::span<const std::uint8_t, 16> iv,
                      std::span<const std::uint8_t> data) {
  Bytes out(data.size() / 16 * 16);
  std::uint8_t chain[16], block[16];
  std::copy(iv.begin(), iv.end(), chain);
  for (std::size_t off = 0; off < out.size(); off += 16) {
    aes.decrypt_block(&data[off], block);
    for (int i = 0; i < 16; ++i) out[off + i] = block[i] ^ chain[i];
    // The next block needs this block's ciphertext, not its plaintext, so chain is replaced only
    // after the XOR above has used the old value.
    std::copy(&data[off], &data[off] + 16, chain);
  }
  return out;
}

// Treats the first 16 bytes as the initialization vector and the rest as ciphertext. Input under
// 32 bytes, too short for a vector and one block, gives an empty result before the key is looked
// at; from 32 bytes on, an unsupported key size throws.
Bytes aes_pdf_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  if (data.size() < 32) return {};
  const Aes aes(key);
  Bytes out = aes_cbc_decrypt(aes, data.first<16>(), data.subspan(16));
  const std::uint8_t pad = out.empty() ? 0 : out.back();
  // Padding is removed only if the last byte is 1 to 16 and that many final bytes all equal it;
  // otherwise the output is kept whole. For 48 input bytes whose 32 decrypted bytes end in five
  // 0x05 bytes, 27 remain.
  if (pad >= 1 && pad <= 16 && pad <= out.size() &&
      std::all_of(out.end() - pad, out.end(), [&](std::uint8_t b) { return b == pad; }))
    out.resize(out.size() - pad);
  return out;
}

// Starts from SHA-256 of password, salt and user entry, then repeatedly encrypts a long buffer
// built from the current key and hashes the result into the next key. The password is cut to 127
// bytes before any use, so longer ones differing only beyond that hash alike.
std::array<std::uint8_t, 32> r6_hash(std::span<const std::uint8_t> password,
                                     std::span<const std::uint8_t> salt,
                                     std::span<const std::uint8_t> user_entry) {
  password = password.first(std::min<std::size_t>(password.size(), 127));
  Bytes seed(password.begin(), password.end());
  seed.insert(seed.end(), salt.begin(), salt.end());
  seed.insert(seed.end(), user_entry.begin(), user_entry.end());
  const auto first = sha256(seed);
  Bytes k(first.begin(), first.end());
  Bytes k1;
  for (int round = 0;; ++round) {
    k1.clear();
    // Repeating the sequence 64 times makes the length a multiple of 16 whatever the part sizes,
    // so the CBC call leaves nothing out. As k has at least 32 bytes, the result is never empty
    // and both e[15] and e.back() exist.
    for (int rep = 0; rep < 64; ++rep) {
      k1.insert(k1.end(), password.begin(), password.end());
      k1.insert(k1.end(), k.begin(), k.end());
      k1.insert(k1.end(), user_entry.begin(), user_entry.end());
    }
    // The first half of the leading 32 bytes of k is the AES key and the second half the
    // initialization vector. Any further bytes, present when k came from SHA-384 or SHA-512, enter
    // only through k1.
    const Aes aes(std::span<const std::uint8_t>(k.data(), 16));
    const Bytes e = aes_cbc_encrypt(aes, std::span<const std::uint8_t, 16>(k.data() + 16, 16), k1);
    // The first 16 bytes of E as a big number mod 3: 256 = 1 (mod 3), so the byte sum decides.
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += e[i];
    switch (sum % 3) {
      case 0: {
        const auto h = sha256(e);
        k.assign(h.begin(), h.end());
        break;
      }
      case 1: {
        const auto h = sha384(e);
        k.assign(h.begin(), h.end());
        break;
      }
      default: {
        const auto h = sha512(e);
        k.assign(h.begin(), h.end());
        break;
      }
    }
    // At least 64 rounds run. The first check, at round 63, stops if the last byte of e is at most
    // 32, and the limit grows by one each round. It reaches 255 at round 286, so the loop ends
    // there at the latest.
    if (round >= 63 && e.back() <= round - 31) break;
  }
  std::array<std::uint8_t, 32> out;
  // k holds 32, 48 or 64 bytes depending on the last hash chosen, and only the first 32 form the
  // result.
  std::copy(k.begin(), k.begin() + 32, out.begin());
  return out;
}

}  // namespace fennorbeck::core::pdf
