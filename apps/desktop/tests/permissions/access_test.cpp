/*
 * Checks the permission table, its path, URL and glob matching, and the application context that
 * carries the table. A test builds a context, asks authorize() for a service, command, window
 * label and page kind, and gets an optional scope: an empty one is a refusal, a present one is
 * passed on to path_in_scope or url_in_scope. Sets can be added to a table after it is built, so
 * the tests also cover what a repeated or refused addition does to it.
 */
#include "core/access.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/test_files.hpp"
#include "core/config.hpp"

using namespace fennorbeck::host;
namespace fs = std::filesystem;

namespace {

// Fixes the service origins to four known hosts, so the URL cases do not depend on what was
// compiled in. Index 2 is the api host, which the config test later turns into a plain HTTP URL.
AppConfig test_config() {
  AppConfig c = compiled_config();
  c.service_origins = {"https://downloads.example.com", "https://cloud.example.com",
                       "https://api.example.com", "https://storage.example.com"};
  return c;
}

}  // namespace

TEST(Access, StaticSetGrantsOnlyItsCommandsToMainLocalPages) {
  auto ctx = build_context(test_config());
  const auto& acl = ctx->access;
  struct Case {
    const char* service;
    const char* command;
    const char* window;
    bool local;
    bool granted;
  };
  const Case cases[] = {
      {"fs", "write_file", "main", true, true},
      {"clipboard-manager", "read_text", "main", true, true},
      {"clipboard-manager", "write_text", "main", true, false},  // reading only
      {"shell", "open", "main", true, true},
      {"shell", "execute", "main", true, false},  // running programs is not granted
      {"window", "set_focus", "main", true, false},
      {"fs", "remove", "main", true, false},
      {"http", "fetch", "main", true, true},
      {"fs", "read_file", "other", true, false},  // other windows get nothing
      {"fs", "read_file", "main", false, false},  // nor do remote pages
      {"updater", "check", "main", true, false},  // only after the set-up step
      {"process", "restart", "main", true, false},
      {"nosuch", "thing", "main", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(acl.authorize(c.service, c.command, c.window, c.local).has_value(), c.granted)
        << c.service << "|" << c.command << " for " << c.window;
  EXPECT_EQ(not_allowed_by_acl("plugin:fs|remove"), "Command plugin:fs|remove not allowed by ACL");
}

TEST(Access, SelfUpdateSetGrantsTheUpdaterAndRestartToMainOnly) {
  auto ctx = build_context(test_config());
  // The updater commands are refused by the table as first built, so this addition has to come
  // before the loop.
  ctx->access.add_set_text(self_update_set_text());
  for (const char* cmd : {"check", "download", "install", "download_and_install"}) {
    EXPECT_TRUE(ctx->access.authorize("updater", cmd, "main", true)) << cmd;
    EXPECT_FALSE(ctx->access.authorize("updater", cmd, "settings", true)) << cmd;
  }
  EXPECT_TRUE(ctx->access.authorize("process", "restart", "main", true));
  EXPECT_FALSE(ctx->access.authorize("process", "exit", "main", true));
  // The same set text must not be merged a second time. The throw tells the caller that the set-up
  // step ran twice.
  EXPECT_THROW(ctx->access.add_set_text(self_update_set_text()), std::runtime_error)
      << "added twice";
}

TEST(Access, MalformedSetsAreRefusedWithoutChangingTheTable) {
  AccessTable acl;
  // The first set names a known permission before an unknown one. A table that stored grants while
  // still reading would keep fs read_file from it, and the check after the loop would find it.
  const char* bad[] = {
      R"({"identifier": "x", "windows": ["main"], "permissions": ["fs:allow-read-file", "fs:allow-launch-rockets"]})",
      R"({"identifier": "x", "windows": ["main"], "permissions": ["nosuch:allow-thing"]})",
      R"({"identifier": "x", "windows": [], "permissions": []})",
      R"({"windows": ["main"], "permissions": []})",
      R"({"identifier": "x", "windows": ["main"], "permissions": ["fs:default"]})",
  };
  for (const char* text : bad) EXPECT_THROW(acl.add_set_text(text), std::runtime_error) << text;
  EXPECT_FALSE(acl.authorize("fs", "read_file", "main", true)) << "a refused set grants nothing";
}

TEST(Access, FileScopeAllowsOnlyTheAgentSavesFolder) {
  const fennorbeck::host::testing::TempDir tmp;
  const fs::path& root = tmp.path;
  fs::create_directories(root / "data/agent-saves/sub");
  fs::create_directories(root / "elsewhere");
  // By its text this path lies inside the folder, but it resolves to elsewhere, so the matcher has
  // to follow links and not just compare prefixes.
  fs::create_directory_symlink(root / "elsewhere", root / "data/agent-saves/escape");

  auto ctx = build_context(test_config());
  auto scope = ctx->access.authorize("fs", "write_file", "main", true);
  ASSERT_TRUE(scope);
  // The folder variable is supplied at matching time, which lets the test point APPLOCALDATA at
  // the temporary folder without changing the context.
  const std::map<std::string, fs::path> vars = {{"APPLOCALDATA", root / "data"}};
  struct Case {
    fs::path path;
    bool allowed;
  };
  // Files need not exist to be in scope: a.vemb and sub/deeper are not created here. The
  // agent-saves-evil case shares the folder's text prefix, so a match has to end at a path
  // separator.
  const Case cases[] = {
      {root / "data/agent-saves", true},
      {root / "data/agent-saves/a.vemb", true},
      {root / "data/agent-saves/sub/deeper/b.vemb", true},
      {root / "data/agent-saves/../secrets.txt", false},
      {root / "data/agent-saves-evil/a.vemb", false},
      {root / "data/a.vemb", false},
      {root / "data/agent-saves/escape/a.vemb", false},  // a symlink out of the folder
      {"agent-saves/a.vemb", false},                     // relative paths are never in scope
      {"/etc/passwd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_in_scope(*scope, c.path, vars), c.allowed) << c.path;
}

TEST(Access, UrlScopeAllowsOnlyTheFourHttpsOrigins) {
  auto ctx = build_context(test_config());
  auto scope = ctx->access.authorize("http", "fetch", "main", true);
  ASSERT_TRUE(scope);
  const std::pair<const char*, bool> cases[] = {
      {"https://api.example.com/v1/designs?page=2", true},
      {"https://API.example.com/", true},
      {"https://cloud.example.com", true},
      {"https://storage.example.com:443/bucket/a.png", true},
      {"https://downloads.example.com/desktop/latest.json", true},
      {"http://api.example.com/v1/designs", false},  // plain HTTP to the same host
      {"https://api.example.com:8443/", false},
      {"https://api.example.com.evil.net/", false},
      {"https://api.example.com@evil.net/", false},
      {"https://evil.net/https://api.example.com/", false},
      {"https://api.example.com\\@evil.net/", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(url_in_scope(*scope, url), allowed) << url;
  // The origin is an allowed one and the path is 1,048,576 letters long, so length alone decides
  // the refusal.
  EXPECT_FALSE(url_in_scope(*scope, "https://api.example.com/" + std::string(1 << 20, 'a')))
      << "an oversized URL is refused, not matched";
}

TEST(Access, GlobStarsStayWithinSegmentsUnlessDoubled) {
  // In the last case the double star has to take x/b/y. Stopping at the first b would leave y/b/z
  // for the single star, which cannot cross a slash, so the matcher has to go back and try longer
  // runs. A question mark needs exactly one character, so /a/? does not match /a/.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"/a/*", "/a/b", true},        {"/a/*", "/a/b/c", false},
      {"/a/**", "/a/b/c", true},     {"/a/**/z", "/a/b/c/z", true},
      {"/a/*/z", "/a/b/c/z", false}, {"/a/?.txt", "/a/b.txt", true},
      {"/a/?", "/a/", false},        {"/a/**/b/*", "/a/x/b/y/b/z", true},
  };
  for (const auto& [pattern, text, match] : cases)
    EXPECT_EQ(glob_match(pattern, text), match) << pattern << " " << text;
}

TEST(Config, ContextCarriesTheWindowAndXdgFoldersNamedByTheIdentifier) {
  // Set before build_context, which works out the data folder from it.
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  auto c = test_config();
  c.identifier = "org.example.test";
  auto ctx = build_context(c);
  EXPECT_EQ(ctx->dirs.local_data, fs::path("/tmp/xdg-data/org.example.test"));
  EXPECT_EQ(ctx->config.window.label, "main");
  EXPECT_EQ(ctx->config.window.width, 1280);
  EXPECT_EQ(ctx->config.window.height, 800);
  EXPECT_TRUE(ctx->config.window.maximized);
  EXPECT_FALSE(ctx->config.window.file_drop);
  EXPECT_EQ(ctx->config.version, "1.5.0");
  EXPECT_EQ(compiled_config().updater_pubkey.size(), 152u);

  // The identifier becomes a folder name under the data home, so one that climbs out with .. has
  // to be refused.
  c.identifier = "../escape";
  EXPECT_THROW(build_context(c), std::runtime_error);
  // Start again from a good config. The bad identifier would throw by itself and hide whether the
  // origin is checked.
  c = test_config();
  c.service_origins[2] = "http://api.example.com";
  EXPECT_THROW(build_context(c), std::runtime_error) << "service origins are HTTPS only";
}
