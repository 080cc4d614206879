/*
 * Checks minisign signatures with libsodium and turns each failed check into a short reason text.
 * minisign_verify splits both files into lines, decodes the Base64 ones, matches the key ids, then
 * checks two signatures with the same public key: first the one over the data, then the one over
 * the first signature plus the trusted comment. An empty result means that both held.
 */
#include "core/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace fennorbeck::host {

namespace {

// Blank lines and a trailing CR are dropped, so a key file that ends in a newline still has its
// key line at the back.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

std::vector<std::uint8_t> base64_decode(std::string_view text) {
  // Three bytes per four characters, plus slack for rounding: 8 characters get 9 bytes of room for
  // at most 6 decoded ones.
  std::vector<std::uint8_t> out(text.size() * 3 / 4 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium can succeed after stopping at a foreign character; comparing end
  // with the end of the text rejects such trailing input.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    // Retry without padding requirements.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        end != text.data() + text.size())
      throw std::invalid_argument("invalid base64");
  }
  out.resize(len);
  return out;
}

std::string minisign_verify(std::string_view public_key_file, std::string_view signature_file,
                            const std::vector<std::uint8_t>& data) {
  if (!sodium_ready()) return "signature library unavailable";
  auto key_lines = lines_of(public_key_file);
  if (key_lines.empty()) return "empty public key";
  std::vector<std::uint8_t> key;
  try {
    key = base64_decode(key_lines.back());
  } catch (const std::exception&) {
    return "public key is not Base64";
  }
  // 42 bytes are the two letters "Ed", an 8-byte key id and the 32-byte Ed25519 key, which is why
  // pk starts at offset 10.
  if (key.size() != 42 || key[0] != 'E' || key[1] != 'd')
    return "not an Ed25519 minisign public key";

  auto sig_lines = lines_of(signature_file);
  if (sig_lines.size() < 4 || sig_lines[0].rfind("untrusted comment:", 0) != 0 ||
      sig_lines[2].rfind("trusted comment: ", 0) != 0)
    return "malformed signature file";
  std::vector<std::uint8_t> sig, global;
  try {
    sig = base64_decode(sig_lines[1]);
    global = base64_decode(sig_lines[3]);
  } catch (const std::exception&) {
    return "signature is not Base64";
  }
  // 74 bytes are two algorithm letters, an 8-byte key id and the 64-byte signature. Checking sizes
  // here keeps the fixed offsets below in range.
  if (sig.size() != 74 || global.size() != crypto_sign_BYTES) return "malformed signature";
  const bool prehashed = sig[0] == 'E' && sig[1] == 'D';
  if (!prehashed && !(sig[0] == 'E' && sig[1] == 'd')) return "unsupported signature algorithm";
  if (std::memcmp(sig.data() + 2, key.data() + 2, 8) != 0) return "signed with a different key";

  const std::uint8_t* pk = key.data() + 10;
  const std::uint8_t* signature = sig.data() + 10;
  int rc;
  if (prehashed) {
    // The "ED" form signs the 64-byte BLAKE2b digest of the data instead of the data itself.
    std::uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(signature, digest, sizeof digest, pk);
  } else {
    rc = crypto_sign_verify_detached(signature, data.data(), data.size(), pk);
  }
  if (rc != 0) return "signature does not match the data";

  // The trusted comment is signed together with the signature.
  const auto comment = sig_lines[2].substr(std::strlen("trusted comment: "));
  // The signed message is the 64 raw signature bytes followed by the comment text without its
  // prefix.
  std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global.data(), signed_comment.data(), signed_comment.size(),
                                  pk) != 0)
    return "trusted comment signature does not match";
  return {};
}

}  // namespace fennorbeck::host
