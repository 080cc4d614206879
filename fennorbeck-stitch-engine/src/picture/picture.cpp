#include "fennorbeck/stitch/picture.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "fennorbeck/stitch/error.hpp"
#include "formats/bytes.hpp"
#include "picture_icc.hpp"

namespace {

// stb_image grows its inflate buffer without a bound, so a few kilobytes of PNG can claim
// gigabytes. Every allocation is capped: by default at a size no picture within the pixel limit
// needs, and while pixels are decoded at what the picture's own size can need.
constexpr std::size_t kMaxAllocation = 512u * 1024u * 1024u;
thread_local std::size_t allocation_cap = kMaxAllocation;

void* picture_malloc(std::size_t size) {
  return size > allocation_cap ? nullptr : std::malloc(size);
}
void* picture_realloc(void* p, std::size_t size) {
  return size > allocation_cap ? nullptr : std::realloc(p, size);
}

// The largest single buffer a width x height picture needs: 16-bit RGBA rows with their filter
// bytes, or JPEG planes padded to whole 16 x 16 blocks, with room for tables.
std::size_t pixel_allocation_cap(int width, int height) {
  const std::uint64_t padded = std::uint64_t(width + 16) * std::uint64_t(height + 16);
  return static_cast<std::size_t>(std::min<std::uint64_t>(padded * 8 + (1u << 20), kMaxAllocation));
}

struct AllocationCap {
  explicit AllocationCap(std::size_t cap) { allocation_cap = cap; }
  ~AllocationCap() { allocation_cap = kMaxAllocation; }
};

}  // namespace

// The decoder is private to this file (static functions), so other users of stb_image in the
// same program cannot clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MALLOC(size) picture_malloc(size)
#define STBI_REALLOC(p, size) picture_realloc(p, size)
#define STBI_FREE(p) std::free(p)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fennorbeck::stitch {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

enum class Kind { Png, Jpeg };

[[noreturn]] void fail(std::string message) {
  throw EngineError::invalid_input(std::move(message));
}

std::string stb_reason() {
  const char* reason = stbi_failure_reason();
  return reason ? reason : "unknown error";
}

// The profile of a PNG's iCCP chunk (which precedes the first IDAT), or nullopt.
std::optional<std::vector<std::uint8_t>> png_profile(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::uint64_t length = detail::be32(bytes, at);
    const char* type = reinterpret_cast<const char*>(bytes.data() + at + 4);
    if (at + 12 + length > bytes.size()) return std::nullopt;
    const auto data = bytes.subspan(at + 8, static_cast<std::size_t>(length));
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      // Profile name (1-79 bytes) and its terminator, the compression method, then zlib data.
      const void* nul = std::memchr(data.data(), 0, std::min<std::size_t>(data.size(), 80));
      if (nul == nullptr) return std::nullopt;
      const std::size_t start =
          static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data.data()) + 2;
      if (start > data.size()) return std::nullopt;
      std::vector<std::uint8_t> profile(kPictureMaxIccBytes + 1);
      const int n = stbi_zlib_decode_buffer(reinterpret_cast<char*>(profile.data()),
                                            static_cast<int>(profile.size()),
                                            reinterpret_cast<const char*>(data.data() + start),
                                            static_cast<int>(data.size() - start));
      if (n < 0) {
        if (std::strcmp(stb_reason().c_str(), "output buffer limit") == 0) {
          fail("ICC profile too large");
        }
        return std::nullopt;  // a damaged profile is ignored, as if absent
      }
      if (static_cast<std::size_t>(n) > kPictureMaxIccBytes) fail("ICC profile too large");
      profile.resize(static_cast<std::size_t>(n));
      return profile;
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

// The profile carried in a JPEG's APP2 "ICC_PROFILE" segments (numbered chunks), or nullopt.
std::optional<std::vector<std::uint8_t>> jpeg_profile(std::span<const std::uint8_t> bytes) {
  static constexpr char kTag[] = "ICC_PROFILE";  // followed by its NUL, 12 bytes
  std::map<int, std::span<const std::uint8_t>> chunks;
  int declared_count = 0;
  std::size_t total = 0;
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // scan data or end: no more headers
    const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length < 2 || at + 2 + length > bytes.size()) return std::nullopt;
    const auto segment = bytes.subspan(at + 4, length - 2);
    if (marker == 0xE2 && segment.size() >= 14 && std::memcmp(segment.data(), kTag, 12) == 0) {
      const int seq = segment[12];
      // Every segment states the same count; segments that disagree make the profile unusable.
      if (declared_count != 0 && declared_count != segment[13]) return std::nullopt;
      declared_count = segment[13];
      const auto data = segment.subspan(14);
      if (!chunks.contains(seq)) {
        chunks[seq] = data;
        total += data.size();
        if (total > kPictureMaxIccBytes) fail("ICC profile too large");
      }
    }
    at += 2 + length;
  }
  if (chunks.empty() || declared_count == 0 || static_cast<int>(chunks.size()) != declared_count) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> profile;
  profile.reserve(total);
  for (int seq = 1; seq <= declared_count; ++seq) {
    const auto it = chunks.find(seq);
    if (it == chunks.end()) return std::nullopt;
    profile.insert(profile.end(), it->second.begin(), it->second.end());
  }
  return profile;
}

// A bounded walk over a JPEG's segments before stb_image sees it, refusing three kinds of file:
// - Scans that cannot hold the picture. The decoder reads missing scan data as zero bits and
//   decodes every block the frame header declares, so a kilobyte claiming 16 megapixels costs a
//   full decode. Every coded 8 x 8 block takes at least one bit (a Huffman code is never
//   shorter; real encoders spend several), so scans with less than one bit per block of every
//   component are refused.
// - Scans that use a Huffman table no segment defined: the decoder would read its uninitialised
//   table memory and index far outside it.
// - Huffman tables of more than 256 codes, which the decoder writes past the table's end.
// The walk follows the segments the way the decoder does (stray bytes between segments are
// skipped, a scan runs to the next marker other than a restart), so it sees every table and
// scan the decoder will use. Returns the refusal, or an empty text when the decoder may go on.
struct JpegRefusal {
  bool header = false;  // found in the tables the header reader already builds
  std::string reason;   // empty: the decoder may go on
};

JpegRefusal jpeg_refusal(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  std::uint64_t blocks = 0;  // over every component, from the frame header
  std::uint64_t scan_bytes = 0;
  bool frame = false, progressive = false;
  bool defined[2][4] = {};  // [DC, AC][table]
  std::size_t at = 2;
  while (at + 1 < n) {
    if (bytes[at] != 0xFF) {
      ++at;
      continue;
    }
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9) break;  // end of image
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (at + 4 > n) break;
    const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (marker == 0xC4) {
      // Tables: class and number, 16 code counts, then the symbols. The decoder builds each
      // table as it comes, reading zeros past the end of the file, and writes one entry per
      // declared code into room for 256 before it checks anything: refuse more.
      auto byte_at = [&](std::size_t i) -> unsigned { return i < n ? bytes[i] : 0u; };
      std::size_t i = at + 4;
      for (std::size_t left = length < 2 ? 0 : length - 2; left > 0;) {
        const unsigned cls = byte_at(i) >> 4, id = byte_at(i) & 15u;
        if (cls > 1 || id > 3) break;
        std::size_t codes = 0;
        for (std::size_t k = 1; k <= 16; ++k) codes += byte_at(i + k);
        if (codes > 256) return {true, "a Huffman table declares more than 256 codes"};
        defined[cls][id] = true;
        if (left < 17 + codes || i >= n) break;
        left -= 17 + codes;
        i += 17 + codes;
      }
    }
    // A segment that does not fit stops the decoder as well: nothing after it is decoded.
    if (length < 2 || at + 2 + length > n) break;
    const auto segment = bytes.subspan(at + 4, length - 2);
    at += 2 + length;

    // Baseline, extended and progressive frames: the kinds the decoder reads.
    if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && !frame) {
      if (segment.size() < 6) return {};
      const std::size_t components = segment[5];
      if (segment.size() < 6 + 3 * components) return {};
      frame = true;
      progressive = marker == 0xC2;
      const std::uint64_t height = (std::uint64_t{segment[1]} << 8) | segment[2];
      const std::uint64_t width = (std::uint64_t{segment[3]} << 8) | segment[4];
      unsigned h_max = 1, v_max = 1;
      for (std::size_t c = 0; c < components; ++c) {
        h_max = std::max(h_max, unsigned{segment[7 + 3 * c]} >> 4);
        v_max = std::max(v_max, unsigned{segment[7 + 3 * c]} & 15u);
      }
      for (std::size_t c = 0; c < components; ++c) {
        const unsigned h = std::max(1u, unsigned{segment[7 + 3 * c]} >> 4);
        const unsigned v = std::max(1u, unsigned{segment[7 + 3 * c]} & 15u);
        const std::uint64_t cw = (width * h + h_max - 1) / h_max;
        const std::uint64_t ch = (height * v + v_max - 1) / v_max;
        blocks += ((cw + 7) / 8) * ((ch + 7) / 8);
      }
    } else if (marker == 0xDA) {
      if (segment.empty() || segment.size() < 1 + 2 * std::size_t{segment[0]} + 3) return {};
      const std::size_t count = segment[0];
      const unsigned spectral_start = segment[1 + 2 * count];
      const unsigned high_bit = segment[3 + 2 * count] >> 4;
      // Baseline scans code both; a progressive scan codes DC first passes or AC bands.
      const bool uses_dc = !progressive || (spectral_start == 0 && high_bit == 0);
      const bool uses_ac = !progressive || spectral_start > 0;
      for (std::size_t c = 0; c < count; ++c) {
        const unsigned dc = segment[2 + 2 * c] >> 4, ac = segment[2 + 2 * c] & 15u;
        if ((uses_dc && (dc > 3 || !defined[0][dc])) || (uses_ac && (ac > 3 || !defined[1][ac]))) {
          return {false, "a scan uses an undefined Huffman table"};
        }
      }
      // Scan data runs to the next marker other than a restart; 0xFF 0x00 is a stuffed 0xFF.
      const std::size_t start = at;
      while (at + 1 < n) {
        if (bytes[at] == 0xFF) {
          const std::uint8_t next = bytes[at + 1];
          if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            at += 2;
            continue;
          }
          if (next != 0xFF) break;
        }
        ++at;
      }
      if (at + 1 >= n) at = n;
      scan_bytes += at - start;
    }
  }
  if (frame && scan_bytes * 8 < blocks) {
    return {false, "scan data of " + std::to_string(scan_bytes) +
                       " bytes cannot hold the picture's " + std::to_string(blocks) + " blocks"};
  }
  return {};
}

}  // namespace

void check_picture_size(double byte_count) {
  if (byte_count > static_cast<double>(kPictureMaxBytes)) {
    fail("picture is " + std::to_string(static_cast<std::uint64_t>(byte_count)) +
         " bytes, over the 25 MB limit");
  }
}

Picture decode_picture(std::span<const std::uint8_t> bytes) {
  check_picture_size(static_cast<double>(bytes.size()));
  Kind kind;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) {
    kind = Kind::Png;
  } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    kind = Kind::Jpeg;
  } else {
    fail("not a PNG or JPEG picture");
  }

  // Reading the header already builds the JPEG's Huffman tables, so they are checked first.
  const JpegRefusal jpeg = kind == Kind::Jpeg ? jpeg_refusal(bytes) : JpegRefusal{};
  if (jpeg.header) fail("unreadable picture header: " + jpeg.reason);

  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    fail("unreadable picture header: " + stb_reason());
  }
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  if (pixels > kPictureMaxPixels) {
    fail("picture is " + std::to_string(width) + "x" + std::to_string(height) +
         ", over the 50 megapixel limit");
  }

  if (!jpeg.reason.empty()) fail("unreadable picture: " + jpeg.reason);

  int w = 0, h = 0, file_channels = 0;
  stbi_uc* decoded = nullptr;
  {
    const AllocationCap cap(pixel_allocation_cap(width, height));
    decoded = stbi_load_from_memory(data, length, &w, &h, &file_channels, 4);
  }
  if (decoded == nullptr) fail("unreadable picture: " + stb_reason());
  struct Release {
    stbi_uc* p;
    ~Release() { stbi_image_free(p); }
  } release{decoded};
  if (w <= 0 || h <= 0) fail("picture has no pixels");
  if (w != width || h != height) fail("picture buffer has the wrong size");

  Picture picture;
  picture.width = static_cast<std::uint32_t>(w);
  picture.height = static_cast<std::uint32_t>(h);
  picture.rgba.assign(decoded, decoded + std::size_t(w) * std::size_t(h) * 4);

  // The profile is read only once the pixels have decoded, so a file that fails on both reports
  // its unreadable pixels first.
  const auto profile = kind == Kind::Png ? png_profile(bytes) : jpeg_profile(bytes);
  if (profile) {
    if (const auto transform = icc::parse_profile(*profile)) {
      // A profile only applies to pictures of its own colour space.
      const bool gray_picture = file_channels <= 2;
      if (transform->gray == gray_picture) icc::apply(*transform, picture.rgba);
    }
  }
  return picture;
}

}  // namespace fennorbeck::stitch
