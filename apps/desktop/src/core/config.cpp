/*
 * Turns build-time macros and built-in permission text into the context the host runs with.
 * compiled_config fills an AppConfig; build_context_into checks it, derives the per-user folders
 * from the bundle identifier, writes the service origins into the permission template and points
 * the context at the embedded assets. The self-update permissions stay out of that path and are
 * handed out as plain text. A separate check turns a page name into a URL on the application's own
 * origin or rejects it.
 */
#include "core/config.hpp"

#include <cstdlib>
#include <stdexcept>

#include "fennorbeck_build_config.hpp"

namespace fennorbeck::host {

namespace fs = std::filesystem;

namespace {

// The static set for window "main" (local pages). "${...}" are the service origins.
constexpr const char* kStaticSet = R"json({
  "identifier": "main-static",
  "windows": ["main"],
  "local": true,
  "permissions": [
    "app:allow-bundle-type", "app:allow-identifier", "app:allow-name", "app:allow-register-listener",
    "app:allow-remove-listener", "app:allow-supports-multiple-windows", "app:allow-version",
    "app:allow-shell-version",
    "clipboard-manager:allow-read-image", "clipboard-manager:allow-read-text",
    "deep-link:allow-get-current", "deep-link:allow-register",
    "dialog:allow-message", "dialog:allow-open", "dialog:allow-save",
    "event:allow-emit", "event:allow-emit-to", "event:allow-listen", "event:allow-unlisten",
    "fs:allow-exists", "fs:allow-mkdir", "fs:allow-open", "fs:allow-read-dir", "fs:allow-read-file",
    "fs:allow-read-text-file", "fs:allow-read-text-file-lines", "fs:allow-read-text-file-lines-next",
    "fs:allow-write", "fs:allow-write-file",
    {"identifier": "http:allow-fetch", "allow": ${URLS}},
    {"identifier": "http:allow-fetch-cancel", "allow": ${URLS}},
    {"identifier": "http:allow-fetch-cancel-body", "allow": ${URLS}},
    {"identifier": "http:allow-fetch-read-body", "allow": ${URLS}},
    {"identifier": "http:allow-fetch-send", "allow": ${URLS}},
    "image:allow-from-bytes", "image:allow-from-path", "image:allow-new", "image:allow-rgba", "image:allow-size",
    "menu:allow-append", "menu:allow-create-default", "menu:allow-get", "menu:allow-insert",
    "menu:allow-is-checked", "menu:allow-is-enabled", "menu:allow-items", "menu:allow-new", "menu:allow-popup",
    "menu:allow-prepend", "menu:allow-remove", "menu:allow-remove-at", "menu:allow-set-accelerator",
    "menu:allow-set-as-app-menu", "menu:allow-set-as-help-menu-for-nsapp", "menu:allow-set-as-window-menu",
    "menu:allow-set-as-windows-menu-for-nsapp", "menu:allow-set-checked", "menu:allow-set-enabled",
    "menu:allow-set-icon", "menu:allow-set-text", "menu:allow-text",
    "path:allow-basename", "path:allow-dirname", "path:allow-extname", "path:allow-is-absolute",
    "path:allow-join", "path:allow-normalize", "path:allow-resolve", "path:allow-resolve-directory",
    "resources:allow-close",
    "shell:allow-open",
    "tray:allow-get-by-id", "tray:allow-new", "tray:allow-remove-by-id", "tray:allow-set-icon",
    "tray:allow-set-icon-as-template", "tray:allow-set-icon-with-as-template", "tray:allow-set-menu",
    "tray:allow-set-show-menu-on-left-click", "tray:allow-set-temp-dir-path", "tray:allow-set-title",
    "tray:allow-set-tooltip", "tray:allow-set-visible",
    "webview:allow-get-all-webviews", "webview:allow-internal-toggle-devtools", "webview:allow-webview-position",
    "webview:allow-webview-size",
    "window:allow-activity-name", "window:allow-available-monitors", "window:allow-current-monitor",
    "window:allow-cursor-position", "window:allow-get-all-windows", "window:allow-inner-position",
    "window:allow-inner-size", "window:allow-internal-toggle-maximize", "window:allow-is-always-on-top",
    "window:allow-is-closable", "window:allow-is-decorated", "window:allow-is-enabled", "window:allow-is-focused",
    "window:allow-is-fullscreen", "window:allow-is-maximizable", "window:allow-is-maximized",
    "window:allow-is-minimizable", "window:allow-is-minimized", "window:allow-is-resizable",
    "window:allow-is-visible", "window:allow-monitor-from-point", "window:allow-outer-position",
    "window:allow-outer-size", "window:allow-primary-monitor", "window:allow-scale-factor",
    "window:allow-scene-identifier", "window:allow-set-background-color", "window:allow-set-title",
    "window:allow-theme", "window:allow-title"
  ],
  "scopes": {
    "fs": {"allow": [{"path": "$APPLOCALDATA/agent-saves"}, {"path": "$APPLOCALDATA/agent-saves/**"}]}
  }
})json";

// build_context_into doesn't add this set, and the static set grants neither updates nor restarts;
// a caller has to fetch the text through self_update_set_text and add it.
constexpr const char* kSelfUpdateSet = R"json({
  "identifier": "self-update",
  "windows": ["main"],
  "local": true,
  "permissions": ["updater:default", "process:allow-restart"]
})json";

// A variable that is unset, empty or relative is ignored in favour of the folder below HOME, and
// /tmp stands in when HOME is unset or empty. With XDG_CACHE_HOME=cache and HOME=/home/u the cache
// base is /home/u/.cache.
fs::path xdg(const char* var, const char* fallback_below_home) {
  const char* v = std::getenv(var);
  if (v && *v && fs::path(v).is_absolute()) return v;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / fallback_below_home;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // expanded again and the loop ends.
  for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

}  // namespace

AppConfig compiled_config() {
  // Fields not assigned here, such as the window settings and the deep-link schemes, keep their
  // defaults from AppConfig.
  AppConfig c;
  c.product_name = FENNORBECK_PRODUCT_NAME;
  c.version = FENNORBECK_VERSION;
  c.identifier = FENNORBECK_BUNDLE_ID;
  c.dev_server = FENNORBECK_DEV_SERVER;
  c.updater_endpoint = FENNORBECK_UPDATER_ENDPOINT;
  c.updater_pubkey = FENNORBECK_UPDATER_PUBKEY;
  c.service_origins = {FENNORBECK_ORIGIN_DOWNLOADS, FENNORBECK_ORIGIN_CLOUD, FENNORBECK_ORIGIN_API,
                       FENNORBECK_ORIGIN_STORAGE};
  c.self_update = FENNORBECK_SELF_UPDATE != 0;
  return c;
}

AppDirs app_dirs(const std::string& identifier) {
  AppDirs d;
  d.data = xdg("XDG_DATA_HOME", ".local/share") / identifier;
  d.local_data = d.data;
  d.config = xdg("XDG_CONFIG_HOME", ".config") / identifier;
  d.cache = xdg("XDG_CACHE_HOME", ".cache") / identifier;
  d.log = xdg("XDG_STATE_HOME", ".local/state") / identifier / "logs";
  return d;
}

const char* self_update_set_text() { return kSelfUpdateSet; }

std::optional<std::string> own_page_url(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  // Leading slashes are gone by now, so "//host/x" becomes the path "host/x" on the own origin.
  // The colon and backslash tests cover only the part before the query or fragment, so
  // "a.html?t=1:2" passes.
  const std::string_view path = page.substr(0, page.find_first_of("?#"));
  if (path.empty() || path.find(':') != std::string_view::npos ||
      path.find('\\') != std::string_view::npos)
    return std::nullopt;
  // Control characters are refused in the query and fragment too, since the whole text goes into
  // the URL.
  for (char c : page)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  // Walks the segments between slashes and refuses one that is exactly "..", so "a..b" passes. For
  // "a/..", at takes the values 0 and 2, and the second segment matches.
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (path.substr(at, end - at) == "..") return std::nullopt;
    at = end + 1;
  }
  return std::string(kAppOrigin) + "/" + std::string(page);
}

std::unique_ptr<AppContext> build_context(const AppConfig& config) {
  auto ctx = std::make_unique<AppContext>();
  build_context_into(*ctx, config);
  return ctx;
}

void build_context_into(AppContext& out, const AppConfig& config) {
  auto ctx = &out;
  // Starting from an empty table keeps a repeated call from adding the static set twice. A throw
  // further down leaves the context partly filled.
  ctx->access = AccessTable{};
  ctx->config = config;
  // The identifier is appended to each base folder. A slash inside it would nest folders, and a
  // leading one would make the path operator drop the base altogether.
  if (config.identifier.empty() || config.identifier.find('/') != std::string::npos ||
      config.identifier.find("..") != std::string::npos)
    throw std::runtime_error("bundle identifier is not a usable folder name: " + config.identifier);
  ctx->dirs = app_dirs(config.identifier);

  nlohmann::json urls = nlohmann::json::array();
  for (const auto& origin : config.service_origins) {
    // rfind at position 0 is a prefix test. An empty origin fails it too, so all four must be
    // configured.
    if (origin.rfind("https://", 0) != 0)
      throw std::runtime_error("service origin is not HTTPS: " + origin);
    std::string o = origin;
    while (!o.empty() && o.back() == '/') o.pop_back();
    urls.push_back({{"url", o + "/*"}});
  }
  std::string text = kStaticSet;
  // dump yields a complete JSON array, which fits unquoted after each "allow" key. This has to
  // come before add_set_text, since the template isn't valid JSON until its placeholders are
  // filled.
  replace_all(text, "${URLS}", urls.dump());
  ctx->access.add_set_text(text);
  ctx->assets = &AssetTable::embedded();
}

}  // namespace fennorbeck::host
