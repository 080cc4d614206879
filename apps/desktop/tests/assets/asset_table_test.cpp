/*
 * Checks how page requests turn into packed assets and which page names may become URLs of the
 * application's own origin. A small site packed in memory drives the lookup and fallback cases,
 * while content types are mostly checked from the path alone. Another test compares the table
 * compiled into the program with the front-end build directory, file by file, and is skipped when
 * that directory does not exist. The case tables name the offending input on failure.
 */
#include "core/asset_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/test_files.hpp"
#include "core/config.hpp"

using namespace fennorbeck::host;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A small site laid out like the front end's output.
struct Site {
  // Must stay declared before table: members are initialised in declaration order, and table
  // receives a pointer into this object's blob.
  PackedAssets packed = pack_assets({
      {"/index.html", bytes("<!doctype html>root")},
      {"/about.html", bytes("about page")},
      {"/docs/index.html", bytes("docs index")},
      {"/assets/app-1a2b.js", bytes("export const x = 1;")},
      {"/assets/engine.wasm", bytes("\0asm\1\0\0\0")},
      {"/threads/_index.json", bytes("[]")},
      {"/fonts/My Font.ttf", bytes("ttf")},
      {"/empty.txt", {}},
  });
  AssetTable table{packed.entries, packed.blob.data()};
};

}  // namespace

TEST(AssetTable, ResolvesPathsWithPageFallbacks) {
  Site site;
  struct Case {
    const char* request;
    int status;
    const char* served;
  };
  // The cases pin the fallback order. "/about" has no entry of its own and gets "/about.html",
  // "/docs" gets its index page, and "/editor/design-42" matches nothing and gets the root page. A
  // query or a trailing slash does not prevent a match.
  const Case cases[] = {
      {"/", 200, "/index.html"},
      {"", 200, "/index.html"},
      {"/index.html", 200, "/index.html"},
      {"/about", 200, "/about.html"},
      {"/docs/", 200, "/docs/index.html"},
      {"/docs", 200, "/docs/index.html"},
      {"/editor/design-42", 200, "/index.html"},  // a front-end route
      {"/assets/app-1a2b.js?v=3", 200, "/assets/app-1a2b.js"},
      {"/fonts/My%20Font.ttf", 200, "/fonts/My Font.ttf"},
      {"/threads/_index.json/", 200, "/threads/_index.json"},
      // A missing script, module, stylesheet or data file must fail, not load the page.
      {"/assets/missing.js", 404, ""},
      {"/assets/missing.mjs", 404, ""},
      {"/assets/missing.css", 404, ""},
      {"/assets/missing.wasm", 404, ""},
      {"/threads/missing.json", 404, ""},
      {"/assets/app.js.map", 404, ""},
      {"/%2e%2e/etc/passwd", 200, "/index.html"},  // keys are never file paths
  };
  for (const auto& c : cases) {
    auto r = site.table.resolve(c.request);
    EXPECT_EQ(r.status, c.status) << c.request;
    // For a 404 the key is expected to be empty.
    EXPECT_EQ(r.key, c.served) << c.request;
  }
  EXPECT_EQ(site.table.resolve("/about").body, bytes("about page"));
  EXPECT_EQ(site.table.resolve("/empty.txt").body, std::vector<std::uint8_t>{});
}

TEST(AssetTable, ContentTypesFollowTheExtension) {
  // "/assets/a.MJS" shows that letter case in the extension is ignored; "/_redirects", with no
  // extension, gets the generic binary type.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/engine.wasm", "application/wasm"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/a.js", "text/javascript; charset=utf-8"},
      {"/assets/a.MJS", "text/javascript; charset=utf-8"},
      {"/assets/a.css", "text/css; charset=utf-8"},
      {"/threads/_index.json", "application/json"},
      {"/favicon.svg", "image/svg+xml"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/models/u2netp.onnx", "application/octet-stream"},
      {"/_redirects", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(asset_mime_type(path), type) << path;
  Site site;
  EXPECT_EQ(site.table.resolve("/assets/engine.wasm").content_type, "application/wasm");
}

TEST(AssetTable, EmbeddedTableRoundTripsTheFrontEndBuild) {
  const fs::path dist = FENNORBECK_DIST_DIR;
  const auto& table = AssetTable::embedded();
  if (!fs::is_directory(dist)) GTEST_SKIP() << "no front-end build at " << dist;

  std::size_t on_disk = 0;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    ++on_disk;
    // Rebuilds the table's key from the file's place under the build directory: assets/a.js
    // becomes "/assets/a.js", with forward slashes on every platform.
    const std::string key = "/" + fs::relative(e.path(), dist).generic_string();
    auto got = table.get(key);
    ASSERT_TRUE(got) << key << " missing from the table";
    EXPECT_EQ(*got, fennorbeck::host::testing::read_file_bytes(e.path())) << key;
    const AssetEntry* entry = table.find(key);
    // Data that does not compress may grow slightly: a 100-byte file may take up to 116 bytes in
    // the table.
    EXPECT_LE(entry->compressed_size, entry->size + 16) << key;
  }
  // Every file on disk was found above, so equal counts rule out leftover entries.
  EXPECT_EQ(table.entries().size(), on_disk) << "the table holds exactly the build's files";
  EXPECT_EQ(table.resolve("/").key, "/index.html");
  // Strictly ascending neighbours also rule out duplicate keys.
  for (std::size_t i = 1; i < table.entries().size(); ++i)
    EXPECT_LT(table.entries()[i - 1].key, table.entries()[i].key) << "lookup needs sorted keys";
}

TEST(OwnPageUrl, StaysOnTheApplicationsOrigin) {
  const std::string origin = std::string(kAppOrigin) + "/";
  // A null second value means the page name must be refused. Dots inside a name ("b..c") or in the
  // query are fine, but a ".." path segment is refused even where it would stay inside, as in
  // "a/..". Leading slashes are dropped, and a name without a path, such as "?x=1", is refused.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "index.html"},
      {"/checks/platform.html?clip=a%20b", "checks/platform.html?clip=a%20b"},
      {"//evil.example/x", "evil.example/x"},  // still a path of the own origin
      {"a/b..c/d.html", "a/b..c/d.html"},
      {"index.html?next=../x#top", "index.html?next=../x#top"},
      {"https://evil.example/", nullptr},
      {"javascript:alert(1)", nullptr},
      {"../secret", nullptr},
      {"a/../../secret", nullptr},
      {"a/..", nullptr},
      {"a\\b", nullptr},
      {"a\nb", nullptr},
      {"", nullptr},
      {"?x=1", nullptr},
  };
  for (const auto& [page, want] : cases) {
    const auto got = own_page_url(page);
    if (want)
      EXPECT_EQ(got, origin + want) << page;
    else
      EXPECT_FALSE(got) << page << " -> " << *got;
  }
}
