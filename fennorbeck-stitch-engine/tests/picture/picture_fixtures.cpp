/*
 * Builds PNG, JPEG and ICC bytes in memory for the decoder tests. Small big-endian writers feed
 * the ICC tag builders, and profile() lays those tags out behind a header and an offset table.
 * png() wraps its parts in checksummed chunks and uses stb's deflate for pixel rows and profiles,
 * while the JPEG path lets stb encode the picture and then splices profile segments in after the
 * start marker. Inputs are not checked for consistency, which lets tests produce files with
 * missing or mismatched data.
 */
#include "picture_fixtures.hpp"

#include <cmath>
#include <cstring>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace picture_fixtures {

namespace {

// Most significant byte first, the order that PNG and ICC both require; shift is signed so that
// the loop can end at -8.
void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
// Signed fixed point with 16 fraction bits: 1.0 becomes 0x00010000 and 2.4 rounds to 157286. Going
// through int32_t keeps negative values in two's complement.
void put_s15f16(Bytes& out, double v) {
  put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536.0))));
}
// Copies exactly four characters, so sig must have at least four; shorter names need padding, as
// in "XYZ ".
void put_sig(Bytes& out, const char* sig) { out.insert(out.end(), sig, sig + 4); }

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct Tag {
  const char* sig;
  Bytes data;
};

// The result is a 128-byte header, a tag count, 12 bytes per tag for signature, offset and size,
// then the tag data. color_space must have four characters.
Bytes profile(const char* color_space, const std::vector<Tag>& tags) {
  Bytes header(128, 0);
  std::memcpy(header.data() + 12, "mntr", 4);
  std::memcpy(header.data() + 16, color_space, 4);
  std::memcpy(header.data() + 20, "XYZ ", 4);
  std::memcpy(header.data() + 36, "acsp", 4);
  Bytes table;
  put32(table, static_cast<std::uint32_t>(tags.size()));
  Bytes body;
  // Tag offsets count from the start of the profile, so the table's size has to be known before
  // any entry is written. Six tags give 128 + 4 + 72 = 204.
  const std::size_t body_start = 128 + 4 + 12 * tags.size();
  for (const Tag& t : tags) {
    put_sig(table, t.sig);
    put32(table, static_cast<std::uint32_t>(body_start + body.size()));
    // The size recorded is the unpadded one; the zeros added after the data only keep the next
    // tag's offset a multiple of four.
    put32(table, static_cast<std::uint32_t>(t.data.size()));
    body.insert(body.end(), t.data.begin(), t.data.end());
    while (body.size() % 4 != 0) body.push_back(0);
  }
  Bytes out = header;
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), body.begin(), body.end());
  const auto size = static_cast<std::uint32_t>(out.size());
  // The header's first four bytes hold the total length, which is known only once all the parts
  // are joined.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  return out;
}

Bytes xyz_tag(const std::array<double, 3>& xyz) {
  Bytes t;
  put_sig(t, "XYZ ");
  put32(t, 0);
  for (double v : xyz) put_s15f16(t, v);
  return t;
}

Bytes gamma_tag(double gamma) {
  Bytes t;
  put_sig(t, "curv");
  put32(t, 0);
  put32(t, 1);
  // A curve with a count of 1 holds a single gamma with 8 fraction bits, so 1.0 is stored as 256.
  // The tag is 14 bytes long, and profile() pads it to 16.
  put16(t, static_cast<std::uint16_t>(std::lround(gamma * 256.0)));
  return t;
}

}  // namespace

Bytes zlib(const Bytes& data) {
  int n = 0;
  unsigned char* z = stbi_zlib_compress(const_cast<unsigned char*>(data.data()),
                                        static_cast<int>(data.size()), &n, 8);
  Bytes out(z, z + n);
  // stb allocates the compressed buffer and the caller owns it, so it is released once copied.
  STBIW_FREE(z);
  return out;
}

Bytes png_chunk(const char type[4], const Bytes& data) {
  Bytes out;
  put32(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  // The checksum covers the type and the data but not the length field, which is why the two are
  // joined first.
  put32(out, crc32(typed.data(), typed.size()));
  return out;
}

// Chunks follow the order PNG demands: IHDR first, iCCP before PLTE, PLTE before tRNS, both before
// IDAT, and IEND last.
Bytes png(const PngRecipe& spec) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto append = [&](const Bytes& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
  Bytes ihdr;
  put32(ihdr, spec.width);
  put32(ihdr, spec.height);
  ihdr.push_back(spec.bit_depth);
  ihdr.push_back(spec.color_type);
  // The three zeros select deflate compression, the standard filter set and no interlacing.
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  append(png_chunk("IHDR", ihdr));
  if (!spec.icc.empty()) {
    // An iCCP chunk starts with a profile name, its terminating zero and a compression method of
    // 0, followed by the deflated profile.
    Bytes iccp = {'i', 'c', 'c', 0, 0};
    const Bytes z = zlib(spec.icc);
    iccp.insert(iccp.end(), z.begin(), z.end());
    append(png_chunk("iCCP", iccp));
  }
  if (!spec.palette.empty()) append(png_chunk("PLTE", spec.palette));
  if (!spec.transparency.empty()) append(png_chunk("tRNS", spec.transparency));
  if (spec.height > 0 && !spec.raw.empty()) {
    Bytes filtered;
    // The row length comes from raw, not from width and depth, and any remainder is dropped.
    // Twelve raw bytes over 253 rows give a row length of 0, so only 253 filter bytes are written.
    const std::size_t row = spec.raw.size() / spec.height;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
      filtered.push_back(0);
      filtered.insert(filtered.end(), spec.raw.begin() + y * row, spec.raw.begin() + (y + 1) * row);
    }
    append(png_chunk("IDAT", zlib(filtered)));
  }
  // An empty chunk is 12 bytes: length, type and checksum. Tests insert extra chunks at end() - 12
  // and depend on this one being last.
  append(png_chunk("IEND", {}));
  return out;
}

Bytes jpeg_rgb(int width, int height, const Bytes& rgb, int quality) {
  Bytes jpeg;
  // stb may call the writer many times, so the callback appends to the vector passed as context.
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<Bytes*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data),
                    static_cast<std::uint8_t*>(data) + size);
      },
      &jpeg, width, height, 3, rgb.data(), quality);
  return jpeg;
}

Bytes jpeg_solid(int width, int height, std::array<std::uint8_t, 3> rgb, const Bytes& icc,
                 std::size_t chunk) {
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgb.begin(), rgb.end());
  Bytes jpeg = jpeg_rgb(width, height, pixels, 95);
  if (icc.empty()) return jpeg;
  Bytes segments;
  // Rounds up, so 312 profile bytes in chunks of 100 make 4 segments. chunk must be above zero,
  // and the count has to fit the single byte written below, at most 255.
  const std::size_t count = (icc.size() + chunk - 1) / chunk;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = i * chunk;
    const std::size_t end = std::min(icc.size(), begin + chunk);
    segments.push_back(0xFF);
    segments.push_back(0xE2);
    // The length counts its own 2 bytes, the 12-byte identifier, the sequence and count bytes and
    // the payload, but not the marker. It is a 16-bit field, so chunk can be at most 65519.
    put16(segments, static_cast<std::uint16_t>(2 + 14 + (end - begin)));
    const char tag[] = "ICC_PROFILE";
    // Twelve bytes include the terminating zero, which is part of the identifier.
    segments.insert(segments.end(), tag, tag + 12);
    segments.push_back(static_cast<std::uint8_t>(i + 1));
    segments.push_back(static_cast<std::uint8_t>(count));
    segments.insert(segments.end(), icc.begin() + begin, icc.begin() + end);
  }
  // The first two bytes are the start-of-image marker, which must stay in front of the segments.
  jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
  return jpeg;
}

Bytes rgb_profile(const std::array<std::array<double, 3>, 3>& colorants, double gamma) {
  return profile("RGB ", {{"rXYZ", xyz_tag(colorants[0])},
                          {"gXYZ", xyz_tag(colorants[1])},
                          {"bXYZ", xyz_tag(colorants[2])},
                          {"rTRC", gamma_tag(gamma)},
                          {"gTRC", gamma_tag(gamma)},
                          {"bTRC", gamma_tag(gamma)}});
}

Bytes srgb_profile() {
  Bytes curve;
  put_sig(curve, "para");
  put32(curve, 0);
  // Parametric type 3 takes g, a, b, c, d in that order: (a*x + b)^g from d upwards and c*x below
  // it. The next two bytes are reserved.
  put16(curve, 3);
  put16(curve, 0);
  for (double v : {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}) put_s15f16(curve, v);
  return profile("RGB ", {{"rXYZ", xyz_tag(kSrgbColorants[0])},
                          {"gXYZ", xyz_tag(kSrgbColorants[1])},
                          {"bXYZ", xyz_tag(kSrgbColorants[2])},
                          {"rTRC", curve},
                          {"gTRC", curve},
                          {"bTRC", curve}});
}

// A grey profile needs only its tone curve, so it has no colorant tags.
Bytes gray_profile(double gamma) { return profile("GRAY", {{"kTRC", gamma_tag(gamma)}}); }

}  // namespace picture_fixtures
