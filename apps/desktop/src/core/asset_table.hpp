#pragma once
// The front end's build output, compiled into the executable as Brotli-compressed entries
// sorted by key. Lookup is a binary search over read-only data: nothing to build at start-up.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fennorbeck::host {

struct AssetEntry {
  std::string_view key;  // "/index.html", "/assets/index-3f2a.js"
  std::size_t offset;    // into the blob
  std::size_t compressed_size;
  std::size_t size;  // after decompression
};

// What the URL-scheme handler sends for one request.
struct AssetResponse {
  int status = 404;
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::string key;  // the entry served, empty for 404
};

class AssetTable {
 public:
  AssetTable(std::span<const AssetEntry> entries, const std::uint8_t* blob)
      : entries_(entries), blob_(blob) {}

  // The table compiled into this executable.
  static const AssetTable& embedded();

  std::span<const AssetEntry> entries() const { return entries_; }
  const AssetEntry* find(std::string_view key) const;
  // Decompressed bytes of one entry; nullopt when the key is absent.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Resolves a request path the way a single-page application expects: the path, then
  // ".html", then "/index.html", then "/index.html" of the root for routes. A missing file
  // that is plainly an asset (script, stylesheet, module, data) is 404, never the page.
  AssetResponse resolve(std::string_view request_path) const;

 private:
  std::span<const AssetEntry> entries_;
  const std::uint8_t* blob_;
};

std::string asset_mime_type(std::string_view path);
std::string percent_decode(std::string_view s);
// True for extensions whose requests must never be answered with the page.
bool is_static_asset_path(std::string_view path);

// Build-time packing, shared by the generator and the tests: entries sorted by key and one
// blob of Brotli streams.
struct PackedAssets {
  std::vector<std::uint8_t> blob;
  std::vector<std::string> keys;
  std::vector<AssetEntry> entries;  // key views point into keys
};
PackedAssets pack_assets(const std::map<std::string, std::vector<std::uint8_t>>& files);

}  // namespace fennorbeck::host
