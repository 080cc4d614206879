#pragma once
// Verification of minisign signatures (Ed25519, legacy "Ed" and prehashed "ED" forms).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fennorbeck::host {

// public_key_file: the two-line public-key file (comment line, Base64 key line), or just the
// Base64 key line. signature_file: the four-line signature file. Returns an empty string when
// the signature verifies, otherwise the reason it does not.
std::string minisign_verify(std::string_view public_key_file, std::string_view signature_file,
                            const std::vector<std::uint8_t>& data);

// Base64 (standard alphabet, padding optional); throws std::invalid_argument.
std::vector<std::uint8_t> base64_decode(std::string_view text);

}  // namespace fennorbeck::host
