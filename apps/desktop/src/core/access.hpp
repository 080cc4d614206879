#pragma once
// Permission sets for platform services ("plugin:NAME|COMMAND") and the scopes that narrow
// file and URL access. Sets are JSON:
//   {"identifier": "...", "windows": ["main"], "local": true,
//    "permissions": ["fs:allow-read-file", {"identifier": "http:allow-fetch", "allow": [{"url":
//    "https://x/*"}]},
//                    "updater:default"],
//    "scopes": {"fs": {"allow": [{"path": "$APPLOCALDATA/x/**"}]}}}
// "svc:allow-some-command" grants some_command; "svc:default" grants the service's default list.

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fennorbeck::host {

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

class AccessTable {
 public:
  // Adds one set; throws std::runtime_error naming what does not parse or resolve.
  void add_set(const nlohmann::json& set);
  void add_set_text(std::string_view text) { add_set(nlohmann::json::parse(text)); }

  // The scopes that apply to one call, or nullopt when nothing grants it to this window and
  // page kind. The service's global scope is merged in.
  std::optional<Scope> authorize(std::string_view service, std::string_view command,
                                 std::string_view window, bool local) const;

  bool has_set(std::string_view identifier) const;

 private:
  struct Grant {
    std::string set;
    std::vector<std::string> windows;
    bool local = true;
    Scope scope;
  };
  std::map<std::string, std::vector<Grant>, std::less<>> grants_;  // "svc|cmd" -> grants
  std::map<std::string, Scope, std::less<>> global_;               // service -> scope
  std::vector<std::string> sets_;
};

std::string not_allowed_by_acl(std::string_view full_name);

// Known commands of each platform service, for resolving permission identifiers.
const std::map<std::string, std::vector<std::string>, std::less<>>& service_commands();

// Glob match of a whole text: "**" spans separators, "*" and "?" stay within one segment.
bool glob_match(std::string_view pattern, std::string_view text, char separator = '/');

// File scope: path must be absolute; it is normalised (".." and symlinks of existing parts
// resolved) before it is matched against the allow and deny patterns with variables
// ("$APPLOCALDATA", ...) expanded. Deny wins.
bool path_in_scope(const Scope& scope, const std::filesystem::path& path,
                   const std::map<std::string, std::filesystem::path>& vars);

enum class FileAccess { Read, Write };

// Paths the person picked in a file dialog. Each joins the file scope alone (not its folder or
// its contents) for one kind of access: read after an open dialog, write after a save dialog.
class PickedPaths {
 public:
  void add(const std::filesystem::path& path, FileAccess access);
  bool allows(const std::filesystem::path& path, FileAccess access) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::pair<std::string, FileAccess>> paths_;
};

// The scope check with the picked paths added to its allow list; deny still wins.
bool path_in_scope(const Scope& scope, const std::filesystem::path& path,
                   const std::map<std::string, std::filesystem::path>& vars,
                   const PickedPaths& picked, FileAccess access);

// URL scope: scheme, host and port must equal the pattern's; the rest is matched as a glob in
// which "*" spans everything. URLs with user info or backslashes never match.
bool url_in_scope(const Scope& scope, std::string_view url);

}  // namespace fennorbeck::host
