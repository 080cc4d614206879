// The primitives of the PDF standard security handler: MD5, RC4, AES (128 and 256-bit keys,
// CBC mode) and SHA-256/384/512. Byte strings in, byte strings out; no state between calls.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fennorbeck::core::pdf {

using Bytes = std::vector<std::uint8_t>;

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 48> sha384(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> data);

// RC4 is its own inverse: the same call encrypts and decrypts. The key is 1..256 bytes.
Bytes rc4(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// One AES key schedule (16 or 32-byte key) with single-block encryption and decryption. On
// x86-64 processors with AES instructions those are used; elsewhere (and in the engine module)
// a table implementation.
class Aes {
 public:
  explicit Aes(std::span<const std::uint8_t> key);
  void encrypt_block(const std::uint8_t in[16], std::uint8_t out[16]) const;
  void decrypt_block(const std::uint8_t in[16], std::uint8_t out[16]) const;

 private:
  int rounds_ = 0;
  std::array<std::uint32_t, 60> enc_{};
  std::array<std::uint32_t, 60> dec_{};
  // The same round keys as bytes, in the order the processor's instructions take them.
  std::array<std::uint8_t, 240> enc_bytes_{};
  std::array<std::uint8_t, 240> dec_bytes_{};
};

// Whether Aes may use the processor's AES instructions (default true). Tests switch it off to
// check the table implementation on machines that have them.
void set_aes_instructions_allowed(bool allowed);

// CBC over whole blocks without padding; `data` must be a multiple of 16 bytes.
Bytes aes_cbc_encrypt(const Aes& aes, std::span<const std::uint8_t, 16> iv,
                      std::span<const std::uint8_t> data);
Bytes aes_cbc_decrypt(const Aes& aes, std::span<const std::uint8_t, 16> iv,
                      std::span<const std::uint8_t> data);

// The PDF form: the first 16 bytes are the IV, the rest CBC data ending in PKCS#7 padding.
// A trailing partial block is dropped; an implausible padding is left in place.
Bytes aes_pdf_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// The revision-6 password hash (SHA-256/384/512 rounds driven by AES-128-CBC) over the
// password (at most 127 bytes), an 8-byte salt and the 48-byte user entry (empty for the user
// password itself).
std::array<std::uint8_t, 32> r6_hash(std::span<const std::uint8_t> password,
                                     std::span<const std::uint8_t> salt,
                                     std::span<const std::uint8_t> user_entry);

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace fennorbeck::core::pdf
