// Stream filters. Inflate is stb's, run on a buffer whose growth is refused past the cap, so a
// small compressed bomb fails instead of exhausting memory, and whatever inflated before a
// damaged block is kept.
#include "fennorbeck/core/pdf/filters.hpp"

#include <cstdlib>
#include <cstring>

namespace {
thread_local std::size_t inflate_cap = 0;
void* pdf_inflate_malloc(std::size_t size) {
  return size > inflate_cap ? nullptr : std::malloc(size);
}
void* pdf_inflate_realloc(void* p, std::size_t size) {
  return size > inflate_cap ? nullptr : std::realloc(p, size);
}
}  // namespace

// The inflater is private to this file (static functions), so it cannot clash with other users
// of stb_image in the same program.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_ZLIB
#define STBI_SUPPORT_ZLIB
#define STBI_NO_STDIO
#define STBI_MALLOC(size) pdf_inflate_malloc(size)
#define STBI_REALLOC(p, size) pdf_inflate_realloc(p, size)
#define STBI_FREE(p) std::free(p)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fennorbeck::core::pdf {

namespace {

bool inflate_once(std::string_view in, std::string& out, std::size_t cap, bool header) {
  if (cap == 0) return in.empty();
  inflate_cap = cap;
  const std::size_t initial =
      std::min<std::size_t>(cap, std::max<std::size_t>(in.size() * 4, 1024));
  char* buffer = static_cast<char*>(std::malloc(initial));
  if (!buffer) return false;
  stbi__zbuf z;
  z.zbuffer = reinterpret_cast<stbi_uc*>(const_cast<char*>(in.data()));
  z.zbuffer_end = z.zbuffer + in.size();
  const bool ok = stbi__do_zlib(&z, buffer, int(initial), 1, header ? 1 : 0) != 0;
  // On failure zout_start still owns the buffer and zout marks the end of what was written.
  if (z.zout_start) {
    out.append(z.zout_start, std::size_t(z.zout - z.zout_start));
    std::free(z.zout_start);
  }
  return ok;
}

int param_int(const Dict* params, std::string_view key, int fallback) {
  if (!params) return fallback;
  const Object& v = params->get(key);
  return v.is_number() && v.number > -1e9 && v.number < 1e9 ? int(v.number) : fallback;
}

}  // namespace

bool flate_decode(std::string_view in, std::string& out, std::size_t cap) {
  const std::size_t start = out.size();
  if (inflate_once(in, out, cap, true)) return true;
  // Some writers omit the zlib header: retry as raw deflate, keep the longer attempt.
  std::string raw;
  const bool ok = inflate_once(in, raw, cap, false);
  if (ok || raw.size() > out.size() - start) {
    out.resize(start);
    out += raw;
  }
  return ok;
}

bool lzw_decode(std::string_view in, std::string& out, std::size_t cap, bool early_change) {
  struct Entry {
    std::uint16_t prefix;
    std::uint8_t last;
    std::uint8_t first;
    std::uint16_t length;
  };
  static constexpr int kMaxCodes = 4096;
  std::vector<Entry> table(kMaxCodes);
  for (int i = 0; i < 256; ++i) table[i] = {0, std::uint8_t(i), std::uint8_t(i), 1};
  int next = 258, width = 9, prev = -1;
  std::uint32_t buffer = 0;
  int bits = 0;
  std::size_t pos = 0;
  auto emit = [&](int code) {
    const std::size_t len = table[code].length;
    if (out.size() + len > cap) return false;
    out.resize(out.size() + len);
    for (std::size_t k = out.size(); len && k > out.size() - len;) {
      out[--k] = static_cast<char>(table[code].last);
      code = table[code].prefix;
    }
    return true;
  };
  for (;;) {
    while (bits < width && pos < in.size()) {
      buffer = (buffer << 8) | static_cast<unsigned char>(in[pos++]);
      bits += 8;
    }
    if (bits < width) return true;  // data ended without an end code
    const int code = int((buffer >> (bits - width)) & ((1u << width) - 1));
    bits -= width;
    if (code == 256) {
      next = 258;
      width = 9;
      prev = -1;
      continue;
    }
    if (code == 257) return true;
    if (prev < 0) {
      if (code > 255) return false;
      if (!emit(code)) return false;
      prev = code;
      continue;
    }
    std::uint8_t first;
    if (code < next) {
      first = table[code].first;
    } else if (code == next) {
      first = table[prev].first;
    } else {
      return false;
    }
    if (next < kMaxCodes && table[prev].length < 65535) {
      table[next] = {std::uint16_t(prev), first, table[prev].first,
                     std::uint16_t(table[prev].length + 1)};
      ++next;
    }
    if (!emit(code)) return false;
    prev = code;
    if (next + (early_change ? 1 : 0) >= (1 << width) && width < 12) ++width;
  }
}

bool ascii85_decode(std::string_view in, std::string& out, std::size_t cap) {
  std::size_t pos = 0;
  if (in.substr(0, 2) == "<~") pos = 2;
  std::uint32_t group[5];
  int n = 0;
  auto flush = [&](int count) {
    std::uint64_t v = 0;
    for (int k = 0; k < 5; ++k) v = v * 85 + (k < count ? group[k] : 84);
    if (v > 0xffffffffull) return false;
    for (int k = 0; k < count - 1; ++k) {
      if (out.size() >= cap) return false;
      out += static_cast<char>((v >> (24 - 8 * k)) & 0xff);
    }
    return true;
  };
  for (; pos < in.size(); ++pos) {
    const unsigned char c = in[pos];
    if (is_pdf_whitespace(c)) continue;
    if (c == '~') break;
    if (c == 'z' && n == 0) {
      if (out.size() + 4 > cap) return false;
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') return false;
    group[n++] = c - '!';
    if (n == 5) {
      if (!flush(5)) return false;
      n = 0;
    }
  }
  if (n == 1) return false;
  return n == 0 || flush(n);
}

bool ascii_hex_decode(std::string_view in, std::string& out, std::size_t cap) {
  int high = -1;
  for (const unsigned char c : in) {
    if (c == '>') break;
    if (is_pdf_whitespace(c)) continue;
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      return false;
    if (high < 0) {
      high = v;
    } else {
      if (out.size() >= cap) return false;
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) {
    if (out.size() >= cap) return false;
    out += static_cast<char>(high * 16);
  }
  return true;
}

bool run_length_decode(std::string_view in, std::string& out, std::size_t cap) {
  std::size_t pos = 0;
  while (pos < in.size()) {
    const unsigned len = static_cast<unsigned char>(in[pos++]);
    if (len == 128) return true;
    if (len < 128) {
      if (pos + len + 1 > in.size() || out.size() + len + 1 > cap) return false;
      out.append(in.substr(pos, len + 1));
      pos += len + 1;
    } else {
      if (pos >= in.size() || out.size() + (257 - len) > cap) return false;
      out.append(257 - len, in[pos++]);
    }
  }
  return true;
}

bool undo_predictor(std::string& data, int predictor, int colors, int bits, int columns) {
  if (predictor <= 1) return true;
  if (colors < 1 || colors > 32 ||
      (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) || columns < 1 ||
      columns > (1 << 24) / (colors * bits))
    return false;
  const std::size_t bpp = std::max(1, colors * bits / 8);
  const std::size_t row = (std::size_t(colors) * bits * columns + 7) / 8;
  auto* d = reinterpret_cast<unsigned char*>(data.data());
  if (predictor == 2) {
    if (bits != 8) return bits == 16 ? false : true;  // only byte-sized samples are undone
    for (std::size_t start = 0; start + row <= data.size(); start += row)
      for (std::size_t i = bpp; i < row; ++i) d[start + i] += d[start + i - bpp];
    return true;
  }
  // PNG: every row starts with its own filter type byte.
  std::string out;
  out.reserve(data.size());
  std::vector<unsigned char> prev(row, 0), cur(row);
  for (std::size_t start = 0; start < data.size(); start += row + 1) {
    const unsigned type = d[start];
    const std::size_t have = std::min(row, data.size() - start - 1);
    std::fill(cur.begin(), cur.end(), 0);
    std::memcpy(cur.data(), d + start + 1, have);
    for (std::size_t i = 0; i < row; ++i) {
      const unsigned a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      switch (type) {
        case 0:
          break;
        case 1:
          cur[i] = static_cast<unsigned char>(cur[i] + a);
          break;
        case 2:
          cur[i] = static_cast<unsigned char>(cur[i] + b);
          break;
        case 3:
          cur[i] = static_cast<unsigned char>(cur[i] + (a + b) / 2);
          break;
        case 4: {
          const int p = int(a) + int(b) - int(c);
          const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
          cur[i] = static_cast<unsigned char>(cur[i] + (pa <= pb && pa <= pc ? a
                                                        : pb <= pc           ? b
                                                                             : c));
          break;
        }
        default:
          return false;
      }
    }
    out.append(reinterpret_cast<const char*>(cur.data()), have);
    std::swap(prev, cur);
  }
  data = std::move(out);
  return true;
}

Decoded apply_filters(std::string_view data, const std::vector<FilterStep>& filters,
                      std::size_t cap) {
  Decoded result;
  std::string current(data.substr(0, std::min(data.size(), cap)));
  if (data.size() > cap) {
    result.complete = false;
    result.error = "stream too large";
  }
  for (const FilterStep& f : filters) {
    const std::string& name = f.name;
    std::string out;
    bool ok;
    if (name == "FlateDecode" || name == "Fl") {
      ok = flate_decode(current, out, cap);
    } else if (name == "LZWDecode" || name == "LZW") {
      ok = lzw_decode(current, out, cap, param_int(f.params, "EarlyChange", 1) != 0);
    } else if (name == "ASCII85Decode" || name == "A85") {
      ok = ascii85_decode(current, out, cap);
    } else if (name == "ASCIIHexDecode" || name == "AHx") {
      ok = ascii_hex_decode(current, out, cap);
    } else if (name == "RunLengthDecode" || name == "RL") {
      ok = run_length_decode(current, out, cap);
    } else if (name == "Crypt") {
      out = std::move(current);  // the document's own decryption has already run
      ok = true;
    } else {
      result.complete = false;
      result.error = "unsupported filter " + name.substr(0, 64);
      result.bytes.clear();
      return result;
    }
    if ((name == "FlateDecode" || name == "Fl" || name == "LZWDecode" || name == "LZW") &&
        f.params) {
      const int predictor = param_int(f.params, "Predictor", 1);
      if (predictor > 1 && !undo_predictor(out, predictor, param_int(f.params, "Colors", 1),
                                           param_int(f.params, "BitsPerComponent", 8),
                                           param_int(f.params, "Columns", 1)))
        ok = false;
    }
    current = std::move(out);
    // A damaged step still passes its prefix on, so the later filters decode what they can.
    if (!ok && result.complete) {
      result.complete = false;
      result.error = "damaged " + name.substr(0, 64) + " data";
    }
  }
  result.bytes = std::move(current);
  return result;
}

}  // namespace fennorbeck::core::pdf
