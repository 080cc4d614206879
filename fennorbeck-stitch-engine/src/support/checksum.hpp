// CRC-32 (the gzip and PNG polynomial) and PNG chunk framing, shared by the snapshot's gzip
// trailer and the density maps' PNG encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fennorbeck::stitch::detail {

// The CRC-32 of `n` bytes at `data`.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n);

// Appends one PNG chunk: length, the four-letter type, `data` and the CRC of type and data.
void append_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                      const std::vector<std::uint8_t>& data);

}  // namespace fennorbeck::stitch::detail
