// gzip and PNG encoding on stb_image_write's deflate, kept private to this file.
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytes.hpp"
#include "fennorbeck/stitch/formats/outputs.hpp"
#include "support/checksum.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fennorbeck::stitch {

Bytes gzip_compress(ByteView data) {
  if (data.size() > 0x7FFFFFFF) throw EngineError::io("snapshot compress: input too large");
  int zlen = 0;
  unsigned char* z = stbi_zlib_compress(const_cast<unsigned char*>(data.data()),
                                        static_cast<int>(data.size()), &zlen, 8);
  if (z == nullptr || zlen < 6) {
    if (z) STBIW_FREE(z);
    throw EngineError::io("snapshot compress: deflate failed");
  }
  // The zlib stream is a 2-byte header, the raw deflate data and a 4-byte Adler-32; gzip wants
  // the raw deflate data between its own header and trailer.
  static constexpr std::uint8_t kHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0xFF};
  Bytes out;
  out.reserve(static_cast<std::size_t>(zlen) + 16);
  out.insert(out.end(), kHeader, kHeader + 10);
  out.insert(out.end(), z + 2, z + zlen - 4);
  STBIW_FREE(z);
  detail::put_le32(out, detail::crc32(data.data(), data.size()));
  detail::put_le32(out, static_cast<std::uint32_t>(data.size()));
  return out;
}

Bytes png_encode_rgba(int width, int height, const std::vector<std::uint8_t>& rgba) {
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(rgba.data(), width * 4, width, height, 4, &len);
  if (png == nullptr) throw EngineError::io("png encode: stb_image_write failed");
  Bytes out(png, png + len);
  STBIW_FREE(png);
  return out;
}

}  // namespace fennorbeck::stitch
