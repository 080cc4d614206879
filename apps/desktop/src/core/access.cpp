/*
 * Decides whether a page may run a platform service command and which files and URLs that command
 * may touch. Permission sets are parsed into grants keyed by service and command; authorize picks
 * those that fit the window and page kind and merges their scopes with the service's global one.
 * The resulting scope is then given to path_in_scope or url_in_scope, where deny patterns are
 * tried before allow patterns. Paths are brought to one settled form on both sides of a
 * comparison, and paths picked in a dialog can stand in for a missing allow entry but not override
 * a deny. Sets have to be added before the calls they are meant to permit.
 */
#include "core/access.hpp"

#include <algorithm>
#include <stdexcept>

namespace fennorbeck::host {

using nlohmann::json;
namespace fs = std::filesystem;

// Listing a command here grants nothing; it makes the name known, so that a permission can refer
// to it. A service with an empty list, such as "sign-in-sheet", is recognised in "scopes" but has
// no command that could be allowed. The table is built on first use and the reference stays valid
// afterwards.
const std::map<std::string, std::vector<std::string>, std::less<>>& service_commands() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "shell_version", "show", "hide", "set_theme"}},
      {"clipboard-manager",
       {"read_image", "read_text", "write_image", "write_text", "write_html", "clear"}},
      {"deep-link", {"get_current", "register", "unregister", "is_registered"}},
      {"dialog", {"message", "open", "save", "ask", "confirm"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs",
       {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file",
        "read_text_file_lines", "read_text_file_lines_next", "write", "write_file",
        "write_text_file", "remove", "rename", "copy_file", "stat", "lstat", "truncate", "read",
        "seek"}},
      {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"shell", {"open", "execute", "spawn", "kill", "stdin_write"}},
      {"sign-in-sheet", {}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size",
        "print"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_background_color",
        "set_title",
        "theme",
        "title",
        "set_focus",
        "close",
        "destroy",
        "set_size",
        "maximize",
        "minimize",
        "unmaximize"}},
      {"updater", {"check", "download", "install", "download_and_install"}},
      {"process", {"restart", "exit"}},
  };
  return table;
}

namespace {

// Services absent from this table have no "default" permission, and asking for one, as in
// "fs:default", is an error and not an empty grant.
const std::map<std::string, std::vector<std::string>, std::less<>>& default_permissions() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
      {"updater", {"check", "download", "install", "download_and_install"}},
  };
  return table;
}

// Marked noreturn because callers go on as if the checked condition holds, without a return of
// their own.
[[noreturn]] void bad(const std::string& what) {
  throw std::runtime_error("permission set: " + what);
}

// Entries are kept as raw JSON, since their meaning depends on the service: the path check looks
// for "path" and the URL check for "url". A missing list stays empty.
Scope read_scope(const json& j) {
  Scope s;
  if (j.contains("allow")) {
    if (!j["allow"].is_array()) bad("\"allow\" must be a list");
    for (const auto& e : j["allow"]) s.allow.push_back(e);
  }
  if (j.contains("deny")) {
    if (!j["deny"].is_array()) bad("\"deny\" must be a list");
    for (const auto& e : j["deny"]) s.deny.push_back(e);
  }
  return s;
}

// Turns one permission into the commands it grants and hands back the service through the second
// parameter. "fs:allow-read-text-file" gives service "fs"; removing "allow-" and changing dashes
// to underscores leaves "read_text_file", which must be in the service's list. Unknown names
// throw, so a typing error in a set shows up when it is added.
std::vector<std::string> resolve_permission(const std::string& id, std::string& service) {
  auto colon = id.find(':');
  if (colon == std::string::npos) bad("permission without service: " + id);
  service = id.substr(0, colon);
  const std::string rest = id.substr(colon + 1);
  auto svc = service_commands().find(service);
  if (svc == service_commands().end()) bad("unknown service: " + service);
  if (rest == "default") {
    auto d = default_permissions().find(service);
    if (d == default_permissions().end()) bad("service has no default permission: " + id);
    return d->second;
  }
  if (rest.rfind("allow-", 0) != 0) bad("unknown permission: " + id);
  std::string command = rest.substr(6);
  std::replace(command.begin(), command.end(), '-', '_');
  if (std::find(svc->second.begin(), svc->second.end(), command) == svc->second.end())
    bad("unknown permission: " + id);
  return {command};
}

}  // namespace

std::string not_allowed_by_acl(std::string_view full_name) {
  return "Command " + std::string(full_name) + " not allowed by ACL";
}

// Works in two phases: everything is read into local maps first, then merged into the table. A new
// check that can throw belongs in the first phase.
void AccessTable::add_set(const json& set) {
  if (!set.is_object()) bad("not an object");
  if (!set.contains("identifier") || !set["identifier"].is_string()) bad("missing identifier");
  const std::string ident = set["identifier"];
  if (has_set(ident)) bad("duplicate set: " + ident);
  if (!set.contains("windows") || !set["windows"].is_array() || set["windows"].empty())
    bad(ident + ": missing windows");
  // Holds what the permissions of this set have in common. Each permission copies it and adds its
  // own scope, so one permission's patterns do not leak into another's.
  Grant base;
  base.set = ident;
  for (const auto& w : set["windows"]) {
    if (!w.is_string()) bad(ident + ": window names must be strings");
    base.windows.push_back(w);
  }
  base.local = set.value("local", true);
  if (!set.contains("permissions") || !set["permissions"].is_array())
    bad(ident + ": missing permissions");

  std::map<std::string, std::vector<Grant>, std::less<>> added;
  for (const auto& p : set["permissions"]) {
    Grant g = base;
    std::string id;
    if (p.is_string()) {
      id = p;
    } else if (p.is_object() && p.contains("identifier") && p["identifier"].is_string()) {
      id = p["identifier"];
      g.scope = read_scope(p);
    } else {
      bad(ident + ": malformed permission");
    }
    std::string service;
    // The key must be built exactly as authorize builds it. Resolving fills in service before the
    // loop body runs, so the key sees the right name.
    for (const auto& cmd : resolve_permission(id, service)) added[service + "|" + cmd].push_back(g);
  }
  std::map<std::string, Scope, std::less<>> scopes;
  if (set.contains("scopes")) {
    if (!set["scopes"].is_object()) bad(ident + ": scopes must be an object");
    for (auto it = set["scopes"].begin(); it != set["scopes"].end(); ++it) {
      // Checking the service name catches a misspelt scope, which would otherwise be stored under
      // a name that no call asks for.
      if (!service_commands().contains(it.key())) bad("unknown service: " + it.key());
      scopes[it.key()] = read_scope(*it);
    }
  }
  // Commit only once everything parsed, so a bad set leaves the table as it was.
  for (auto& [k, v] : added) {
    auto& list = grants_[k];
    list.insert(list.end(), v.begin(), v.end());
  }
  for (auto& [svc, s] : scopes) {
    auto& g = global_[svc];
    g.allow.insert(g.allow.end(), s.allow.begin(), s.allow.end());
    g.deny.insert(g.deny.end(), s.deny.begin(), s.deny.end());
  }
  // Recorded last, so has_set reports a set once its grants are in place.
  sets_.push_back(ident);
}

bool AccessTable::has_set(std::string_view identifier) const {
  return std::find(sets_.begin(), sets_.end(), identifier) != sets_.end();
}

// An empty scope and nullopt mean different things: the first says the command is granted without
// patterns, the second that it is not granted. When several grants fit, their lists are joined, so
// a deny in one of them also limits what another allows.
std::optional<Scope> AccessTable::authorize(std::string_view service, std::string_view command,
                                            std::string_view window, bool local) const {
  auto it = grants_.find(std::string(service) + "|" + std::string(command));
  if (it == grants_.end()) return std::nullopt;
  std::optional<Scope> out;
  for (const auto& g : it->second) {
    // The flag has to be equal, not merely permissive: a grant with local set to false serves
    // foreign pages and does not cover the application's own page.
    if (g.local != local) continue;
    if (std::find(g.windows.begin(), g.windows.end(), window) == g.windows.end()) continue;
    if (!out) out.emplace();
    out->allow.insert(out->allow.end(), g.scope.allow.begin(), g.scope.allow.end());
    out->deny.insert(out->deny.end(), g.scope.deny.begin(), g.scope.deny.end());
  }
  // The global scope is added to an existing grant and does not create one, so a set that has just
  // "scopes" permits no command.
  if (out) {
    auto gs = global_.find(service);
    if (gs != global_.end()) {
      out->allow.insert(out->allow.end(), gs->second.allow.begin(), gs->second.allow.end());
      out->deny.insert(out->deny.end(), gs->second.deny.begin(), gs->second.deny.end());
    }
  }
  return out;
}

bool glob_match(std::string_view p, std::string_view t, char sep) {
  // Memoised match(i, j): does p[i..] match t[j..]? Quadratic at worst, fine for paths and URLs.
  const std::size_t P = p.size(), T = t.size();
  // One byte per pair of positions, with -1 for not yet computed. A 100-character pattern against
  // 8192 characters of text takes 101 * 8193 = 827493 bytes, which is why callers limit the length
  // first.
  std::vector<signed char> memo((P + 1) * (T + 1), -1);
  auto rec = [&](auto&& self, std::size_t i, std::size_t j) -> bool {
    signed char& m = memo[i * (T + 1) + j];
    if (m >= 0) return m;
    bool r = false;
    if (i == P) {
      r = j == T;
    } else if (p[i] == '*') {
      const bool deep = i + 1 < P && p[i + 1] == '*';
      const std::size_t k = i + (deep ? 2 : 1);
      // The first try, at l = j, lets the star match nothing. Running up to and including T lets a
      // star at the end take the rest of the text.
      for (std::size_t l = j; l <= T; ++l) {
        if (self(self, k, l)) {
          r = true;
          break;
        }
        // Comes after the attempt at this position, so the remaining pattern can still begin with
        // the separator itself.
        if (l < T && !deep && t[l] == sep) break;
      }
    } else if (j < T && (p[i] == t[j] || (p[i] == '?' && t[j] != sep))) {
      r = self(self, i + 1, j + 1);
    }
    m = r ? 1 : 0;
    return r;
  };
  return rec(rec, 0, 0);
}

namespace {

// Upper limit in bytes for paths and URLs before they reach the matcher.
constexpr std::size_t kMaxScopedText = 8192;

// Lexically normal form with the existing part of the path resolved through symlinks.
fs::path settle(const fs::path& p) {
  std::error_code ec;
  // Unlike a full canonical lookup this accepts a path whose last parts do not exist yet, as with
  // a file about to be written. On an error, for example an unreadable folder, the purely textual
  // normal form is used.
  fs::path out = fs::weakly_canonical(p.lexically_normal(), ec);
  if (ec) out = p.lexically_normal();
  // Trailing slashes are removed so that "/a/b/" and "/a/b" compare equal; the root "/" is kept.
  std::string s = out.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string expand(std::string pattern, const std::map<std::string, fs::path>& vars) {
  for (const auto& [name, value] : vars) {
    const std::string key = "$" + name;
    // A variable counts at the start of the pattern and when its name ends there or at a slash. A
    // variable named "APP" thus leaves "$APPLOCALDATA/x" alone.
    if (pattern.rfind(key, 0) == 0 && (pattern.size() == key.size() || pattern[key.size()] == '/'))
      pattern = value.string() + pattern.substr(key.size());
  }
  // Settle the literal prefix the same way as the path, so symlinked data folders still match.
  auto glob = pattern.find_first_of("*?[");
  auto cut = glob == std::string::npos ? pattern.size() : pattern.rfind('/', glob);
  // Patterns with no slash before the wildcard, or just the root slash, have no folder to settle.
  if (cut == std::string::npos || cut == 0) return pattern;
  return settle(pattern.substr(0, cut)).string() + pattern.substr(cut);
}

// Expects a path that has already been settled, as the patterns are settled in expand. An entry is
// a plain string or an object with "path".
bool any_path_match(const std::vector<json>& list, const std::string& path,
                    const std::map<std::string, fs::path>& vars) {
  for (const auto& e : list) {
    std::string pat;
    if (e.is_string())
      pat = e;
    else if (e.is_object() && e.contains("path") && e["path"].is_string())
      pat = e["path"];
    else
      continue;
    if (glob_match(expand(pat, vars), path)) return true;
  }
  return false;
}

struct UrlParts {
  std::string scheme, host, port, rest;
};

// Changes ASCII letters alone, so the result does not depend on the process locale.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// Splits URLs and patterns alike, so both sides get the same defaults. Host "X" over HTTPS
// followed directly by "?q=1" becomes host "x", port "443" and rest "/?q=1".
std::optional<UrlParts> split_url(std::string_view u) {
  if (u.find('\\') != std::string_view::npos) return std::nullopt;
  // Rejects spaces and control characters, NUL among them. url_in_scope depends on this when it
  // uses NUL as the separator.
  for (char c : u)
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  auto colon = u.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  UrlParts p;
  p.scheme = lower(std::string(u.substr(0, colon)));
  auto rest = u.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  // User info is refused because the text before "@" can look like the host while the real host
  // follows it.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  auto pc = authority.rfind(':');
  // A bracketed IPv6 authority contains colons of its own, so it stays whole in host, including a
  // port if one is given.
  if (pc != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    p.host = lower(std::string(authority.substr(0, pc)));
    p.port = std::string(authority.substr(pc + 1));
  } else {
    p.host = lower(std::string(authority));
  }
  // Filling in the usual port makes a URL that spells out 443 for https equal to one that leaves
  // it out.
  if (p.port.empty()) p.port = p.scheme == "https" ? "443" : p.scheme == "http" ? "80" : "";
  p.rest = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
  if (p.rest.front() != '/') p.rest.insert(p.rest.begin(), '/');
  return p;
}

}  // namespace

// Relative and overlong paths are refused before any pattern is tried. An empty allow list permits
// nothing.
bool path_in_scope(const Scope& scope, const fs::path& path,
                   const std::map<std::string, fs::path>& vars) {
  if (!path.is_absolute() || path.native().size() > kMaxScopedText) return false;
  const std::string settled = settle(path).string();
  if (any_path_match(scope.deny, settled, vars)) return false;
  return any_path_match(scope.allow, settled, vars);
}

void PickedPaths::add(const fs::path& path, FileAccess access) {
  if (!path.is_absolute() || path.native().size() > kMaxScopedText) return;
  std::lock_guard lock(mutex_);
  // Stored in settled form because allows looks up the settled form. The access kind is part of
  // the key, so a path picked for reading is not thereby open for writing.
  paths_.emplace(settle(path).string(), access);
}

bool PickedPaths::allows(const fs::path& path, FileAccess access) const {
  if (!path.is_absolute() || path.native().size() > kMaxScopedText) return false;
  // Settling touches the file system, so it is done before the lock is taken.
  const std::string settled = settle(path).string();
  std::lock_guard lock(mutex_);
  return paths_.count({settled, access}) > 0;
}

bool path_in_scope(const Scope& scope, const fs::path& path,
                   const std::map<std::string, fs::path>& vars, const PickedPaths& picked,
                   FileAccess access) {
  if (path_in_scope(scope, path, vars)) return true;
  if (!path.is_absolute() || path.native().size() > kMaxScopedText) return false;
  // A false result above can mean that a deny matched or that no allow did. The deny list is tried
  // again to tell these apart, so that a picked path helps in the second case alone.
  if (any_path_match(scope.deny, settle(path).string(), vars)) return false;
  return picked.allows(path, access);
}

// Compares scheme, host and port as plain text and matches the rest as a glob. A star in the host
// part of a pattern is therefore an ordinary character.
bool url_in_scope(const Scope& scope, std::string_view url) {
  // The matcher is quadratic in memory; nothing legitimate comes near these lengths.
  if (url.size() > kMaxScopedText) return false;
  auto u = split_url(url);
  if (!u) return false;
  auto matches = [&](const std::vector<json>& list) {
    for (const auto& e : list) {
      std::string pat;
      if (e.is_string())
        pat = e;
      else if (e.is_object() && e.contains("url") && e["url"].is_string())
        pat = e["url"];
      else
        continue;
      auto p = split_url(pat);
      if (!p || p->scheme != u->scheme || p->host != u->host || p->port != u->port) continue;
      if (glob_match(p->rest, u->rest, '\0')) return true;
    }
    return false;
  };
  if (matches(scope.deny)) return false;
  return matches(scope.allow);
}

}  // namespace fennorbeck::host
