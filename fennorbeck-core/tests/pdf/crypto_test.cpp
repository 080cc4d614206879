/*
 * Known-answer checks for the digests, RC4, AES and the revision 6 password hash that PDF
 * decryption rests on. Inputs and expected values are kept as readable text: hex() turns keys, IVs
 * and blocks into bytes on the way in, and to_hex() turns results back, so a mismatch prints as
 * two comparable strings. The tables run through EXPECT checks, so one failing row does not hide
 * the others. The tests share one piece of state, the switch for AES instructions, which the AES
 * test must leave switched on.
 */
#include "fennorbeck/core/pdf/crypto.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace fennorbeck::core::pdf;

namespace {

// Reads two digits per byte, so "0102" gives the bytes 1 and 2. An odd last digit is dropped
// without notice, and a pair that does not start with a hex digit makes std::stoi throw.
Bytes hex(std::string_view h) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(std::uint8_t(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

// A template because results come in several shapes: the hash results, Bytes and a plain 16-byte
// array. Each element is taken as unsigned, which keeps both nibble indexes within 0 to 15.
template <class Range>
std::string to_hex(const Range& r) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : r) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace

TEST(PdfCrypto, HashesMatchTheirStandardVectors) {
  const std::string million_a(1000000, 'a');
  struct Case {
    const char* name;
    std::string input;
    const char* digest;
  } cases[] = {
      // RFC 1321 appendix A.5
      {"md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"md5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"md5", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"md5", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // FIPS 180-4 examples: one block, two blocks, and a long message
      {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha256", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"sha256", million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"sha384", "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
       "34c825a7"},
      {"sha384",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa"
       "91746039"},
      {"sha512", "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
       "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {"sha512",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99de"
       "c4b5433ac7d329eeb6dd26545e96e55b874be909"},
  };
  for (const Case& c : cases) {
    // Held as std::string so that the == below compares text; two const char pointers would
    // compare addresses.
    const std::string name = c.name;
    const auto in = as_bytes(c.input);
    // The last branch takes whatever name is left, so a row for a new algorithm needs its own
    // branch or it is hashed with SHA-512.
    const std::string got = name == "md5"      ? to_hex(md5(in))
                            : name == "sha256" ? to_hex(sha256(in))
                            : name == "sha384" ? to_hex(sha384(in))
                                               : to_hex(sha512(in));
    // The message gives the input's length and not its text, since one input is a million
    // characters long.
    EXPECT_EQ(got, c.digest) << name << " of " << c.input.size() << " bytes";
  }
}

TEST(PdfCrypto, Rc4KeystreamMatchesRfc6229) {
  struct Case {
    const char* key;
    std::size_t offset;
    const char* stream;
  } cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
  };
  for (const Case& c : cases) {
    // RC4 XORs its keystream into the data, so encrypting zeros yields the keystream itself. The
    // stream can't be entered midway: for offset 240, 256 zeros are encrypted and the last 16
    // bytes compared.
    const Bytes zeros(c.offset + 16, 0);
    const Bytes out = rc4(hex(c.key), zeros);
    EXPECT_EQ(to_hex(Bytes(out.begin() + c.offset, out.end())), c.stream) << c.key;
    EXPECT_EQ(rc4(hex(c.key), out), zeros) << "RC4 undoes itself";
  }
}

TEST(PdfCrypto, AesBlocksAndCbcMatchFips197AndSp800_38a) {
  struct Case {
    const char* key;
    const char* iv;  // empty: a single block of the cipher
    const char* plain;
    const char* cipher;
  } cases[] = {
      // FIPS-197 appendices B and C.1, C.3
      {"2b7e151628aed2a6abf7158809cf4f3c", "", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      // SP 800-38A F.2.1 and F.2.5, the first two blocks
      {"2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
       "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "000102030405060708090a0b0c0d0e0f",
       "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
  };
  // Runs the whole table with AES instructions allowed and then disallowed, so both settings must
  // give the same published results.
  for (const bool instructions : {true, false})
    for (const Case& c : cases) {
      // Set before the Aes object is built, so that key setup and block work run under the same
      // setting.
      set_aes_instructions_allowed(instructions);
      const Aes aes(hex(c.key));
      const Bytes plain = hex(c.plain), cipher = hex(c.cipher);
      if (std::string_view(c.iv).empty()) {
        std::uint8_t out[16];
        aes.encrypt_block(plain.data(), out);
        EXPECT_EQ(to_hex(out), c.cipher) << c.key;
        // Starts from the published ciphertext and not from the block just encrypted, so an
        // encryption error can't carry over into the decryption check.
        aes.decrypt_block(cipher.data(), out);
        EXPECT_EQ(to_hex(out), c.plain) << c.key;
      } else {
        const Bytes iv = hex(c.iv);
        // A span of fixed extent requires the count to be exactly 16, so an IV in the table must
        // have 32 hex digits. The span only refers to iv, which has to outlive it.
        const std::span<const std::uint8_t, 16> ivs(iv.data(), 16);
        // The CBC functions work on whole blocks and add no padding: 32 bytes go in and 32 come
        // out. Padding is dealt with in the next test.
        EXPECT_EQ(to_hex(aes_cbc_encrypt(aes, ivs, plain)), c.cipher) << c.key;
        EXPECT_EQ(to_hex(aes_cbc_decrypt(aes, ivs, cipher)), c.plain) << c.key;
      }
    }
  // The setting outlives the loop, whose last pass leaves it off. Without this line, later tests
  // in the same process would run with the instructions disallowed.
  set_aes_instructions_allowed(true);
}

TEST(PdfCrypto, PdfAesFormStripsIvAndPadding) {
  const Bytes key = hex("000102030405060708090a0b0c0d0e0f");
  const Bytes iv = hex("0f0e0d0c0b0a09080706050403020100");
  struct Case {
    std::string plain;
    Bytes padded;
  } cases[] = {{"hello", {}}, {"exactly sixteen!", {}}, {"", {}}};
  for (Case& c : cases) {
    // The padding is 1 to 16 bytes, each holding the padding's length. "hello" gets 11 bytes of
    // value 11; the 16-character text gets a whole extra block of 16s, as does the empty text, so
    // the last byte always tells how much to strip.
    const std::size_t pad = 16 - c.plain.size() % 16;
    c.padded.assign(c.plain.begin(), c.plain.end());
    c.padded.insert(c.padded.end(), pad, std::uint8_t(pad));
    // Encrypted PDF data carries its IV in front, so the buffer starts with the 16 IV bytes and
    // the ciphertext follows.
    Bytes file(iv);
    const Bytes enc =
        aes_cbc_encrypt(Aes(key), std::span<const std::uint8_t, 16>(iv.data(), 16), c.padded);
    file.insert(file.end(), enc.begin(), enc.end());
    const Bytes got = aes_pdf_decrypt(key, file);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.plain);
  }
  EXPECT_TRUE(aes_pdf_decrypt(key, iv).empty()) << "an IV without data decrypts to nothing";
}

// Expected values computed independently from the revision-6 algorithm with a separate SHA
// and AES implementation.
TEST(PdfCrypto, Revision6HashMatchesIndependentComputation) {
  // The third argument of r6_hash is the 48-byte user entry, which enters the hash for the owner
  // password only. The user password case below passes it empty.
  Bytes user(48);
  for (int i = 0; i < 48; ++i) user[i] = std::uint8_t(i);
  EXPECT_EQ(to_hex(r6_hash({}, hex("0102030405060708"), {})),
            "8d1efb4f1bdbb651341704c2139de4f6be05d6d4609af56916b21646ed74825c");
  EXPECT_EQ(to_hex(r6_hash(as_bytes("owner"), hex("090a0b0c0d0e0f10"), user)),
            "4eb75f38767dc103b18e488e95b0b0580f96497d839ff3095e34ee8cb5a4f346");
}
