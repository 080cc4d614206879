#pragma once
// The application's compiled-in configuration and the generated context built from it at
// start-up: product, window, service settings, permission tables and the asset table.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/access.hpp"
#include "core/asset_table.hpp"

namespace fennorbeck::host {

// The page's own URL scheme; only pages served through it may call the host.
inline constexpr const char* kAppScheme = "fennorbeck-app";
inline constexpr const char* kAppOrigin = "fennorbeck-app://localhost";

// The URL of a page of the application's own origin ("checks/platform.html?x=1"), or nullopt
// when the text could lead anywhere else (a scheme, "//", "..", a backslash, control characters).
std::optional<std::string> own_page_url(std::string_view page);

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "Fennorbeck";
  int width = 1280;
  int height = 800;
  bool maximized = true;
  bool file_drop = false;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name = "fennorbeck-desktop";
  std::string dev_server;
  WindowConfig window;
  std::vector<std::string> deep_link_schemes{"fennorbeck"};
  std::string updater_endpoint;
  std::string updater_pubkey;  // Base64 of the two-line minisign public-key file
  std::string updater_install_mode = "passive";
  std::array<std::string, 4> service_origins;  // downloads, cloud, API, object storage
  bool self_update = true;
};

// The configuration as this build was set up.
AppConfig compiled_config();

// XDG folders named by the bundle identifier.
struct AppDirs {
  std::filesystem::path data;        // $XDG_DATA_HOME/<id>
  std::filesystem::path local_data;  // same folder on Linux
  std::filesystem::path config;      // $XDG_CONFIG_HOME/<id>
  std::filesystem::path cache;       // $XDG_CACHE_HOME/<id>
  std::filesystem::path log;         // $XDG_STATE_HOME/<id>/logs
};
AppDirs app_dirs(const std::string& identifier);

struct AppContext {
  AppConfig config;
  AppDirs dirs;
  AccessTable access;
  const AssetTable* assets = nullptr;
};

// Parses the compiled-in permission sets and resolves them; throws std::runtime_error when
// anything in the compiled configuration is malformed.
std::unique_ptr<AppContext> build_context(const AppConfig& config);
// The same, filling a context that others already hold a reference to.
void build_context_into(AppContext& ctx, const AppConfig& config);

// The run-time "self-update" set, parsed and added by the set-up step.
const char* self_update_set_text();

}  // namespace fennorbeck::host
