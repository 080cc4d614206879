/*
 * Serves bundled front-end files out of a sorted, Brotli-compressed table, and builds such tables.
 * AssetTable::resolve cleans a request path, tries candidate keys by binary search and
 * decompresses the first hit. The extension decides both the content type and whether a miss may
 * fall back to the root page. pack_assets produces the layout that lookup depends on: entries in
 * ascending key order, each with the offset and length of its stream in one shared blob.
 */
#include "core/asset_table.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <stdexcept>

namespace fennorbeck::host {

namespace {

// Looks only at the last path segment, so "/v1.2/about" has no extension, nor does a name whose
// only dot comes first, such as ".env"; "app.js.map" gives "map". The result is a view into the
// argument.
std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs two more characters; a cut-off or non-hex one such as "%4" or "%zz" is
    // copied literally instead of failing. "%2F" becomes 2 * 16 + 15 = 47, a slash.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string asset_mime_type(std::string_view path) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"cjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
      {"csv", "text/csv; charset=utf-8"},
      {"xml", "application/xml"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"onnx", "application/octet-stream"},
      {"fnz", "application/octet-stream"},
      {"pdf", "application/pdf"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
  };
  auto it = types.find(lower(extension_of(path)));
  return it == types.end() ? "application/octet-stream" : it->second;
}

bool is_static_asset_path(std::string_view path) {
  static const char* const kinds[] = {"js",  "mjs", "cjs",  "css", "wasm", "json", "map",   "ts",
                                      "tsx", "jsx", "fnz",  "ttf", "otf",  "woff", "woff2", "onnx",
                                      "png", "jpg", "jpeg", "gif", "webp", "avif", "svg",   "ico",
                                      "txt", "csv", "xml",  "pdf", "mp4",  "webm"};
  // html and htm are not in the list, so a missing page can still fall back to the root page, as
  // can a route like "/docs/v1.2", whose extension "2" is unknown.
  auto ext = lower(extension_of(path));
  if (ext.empty()) return false;
  return std::find(std::begin(kinds), std::end(kinds), ext) != std::end(kinds);
}

const AssetEntry* AssetTable::find(std::string_view key) const {
  // lower_bound gives the first key not less than the wanted one, so equality must still be
  // checked. The entries have to be sorted in the same byte order.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return std::nullopt;
  std::vector<std::uint8_t> out(e->size);
  std::size_t out_size = out.size();
  // An empty file still has a (tiny) Brotli stream; a zero-capacity output buffer is fine.
  auto rc = BrotliDecoderDecompress(e->compressed_size, blob_ + e->offset, &out_size,
                                    out.empty() ? nullptr : out.data());
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != e->size)
    throw std::runtime_error("decompress asset: corrupt entry " + std::string(key));
  return out;
}

AssetResponse AssetTable::resolve(std::string_view request_path) const {
  auto cut = request_path.find_first_of("?#");
  if (cut != std::string_view::npos) request_path = request_path.substr(0, cut);
  // Decoding follows the query cut, so an encoded "%3F" stays part of the file name instead of
  // starting a query.
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  // "//" loses one slash above and arrives here as "/", hence the second test.
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');

  std::vector<std::string> candidates = {path, path + ".html", path + "/index.html"};
  // Routes fall back to the page; a missing script or data file must fail visibly instead.
  if (!is_static_asset_path(path)) candidates.push_back("/index.html");

  AssetResponse r;
  for (const auto& c : candidates) {
    if (find(c)) {
      r.status = 200;
      r.key = c;
      r.content_type = asset_mime_type(c);
      // find has just succeeded for this key, so the optional holds a value; a corrupt entry still
      // throws from get.
      r.body = *get(c);
      return r;
    }
  }
  r.status = 404;
  r.content_type = "text/plain; charset=utf-8";
  const std::string text = "not found: " + path;
  r.body.assign(text.begin(), text.end());
  return r;
}

PackedAssets pack_assets(const std::map<std::string, std::vector<std::uint8_t>>& files) {
  PackedAssets p;
  p.keys.reserve(files.size());
  for (const auto& [key, bytes] : files) {
    // Small files get the densest setting; the big bundles a faster one to keep builds short.
    const int quality = bytes.size() < (1u << 20) ? BROTLI_MAX_QUALITY : 9;
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t out_size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               bytes.data(), &out_size, out.data()))
      throw std::runtime_error("compress asset: " + key);
    p.keys.push_back(key);
    // The offset is the blob's length before this stream is appended, so the entry is recorded
    // first: streams of 10 and 7 bytes start at 0 and 10.
    p.entries.push_back({{}, p.blob.size(), out_size, bytes.size()});
    p.blob.insert(p.blob.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out_size));
  }
  // The views are set once keys is complete, because a growing vector could move its strings and
  // leave them dangling. Moving the result keeps them valid, but a copy's views would still refer
  // to the source's keys.
  for (std::size_t i = 0; i < p.entries.size(); ++i) p.entries[i].key = p.keys[i];
  return p;
}

}  // namespace fennorbeck::host
