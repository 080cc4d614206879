#pragma once
// The seam between the host's command router (which decodes arguments and answers the page)
// and the bodies of the host's own commands (stores, files, menus, agent endpoint, launcher).
// Bodies never touch GTK: whatever they need of the running application goes through
// HostEnvironment, which the GTK shell implements and tests fake.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennorbeck::host {

using Bytes = std::vector<std::uint8_t>;

// A failing command body: what() is the exact text the page receives.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One entry of a native menu bar. Accelerators are display text only: the page's own
// shortcut runner is the only key handler.
struct MenuItemModel {
  // Quit: the application's own Quit entry (label only, no id); activating it ends the
  // application in the shell and sends nothing to the page.
  enum class Kind { Item, Check, Separator, Submenu, Quit };
  Kind kind = Kind::Item;
  std::string id;  // menu item id; also the command id sent as "menu://command"
  std::string label;
  std::string accelerator;  // display text, e.g. "Ctrl+Shift+S"; empty for none
  bool enabled = true;
  bool checked = false;
  std::vector<MenuItemModel> children;  // Submenu only
};

struct MenuBarModel {
  std::vector<MenuItemModel> menus;  // top-level submenus, left to right
};

// The monitor that shows a window, as the windowing system reports it.
struct ScreenGeometry {
  double width_mm = 0;  // physical size; 0 when unknown
  double height_mm = 0;
  int width_px = 0;  // logical (device-independent) pixels
  int height_px = 0;
  double scale_factor = 1;
};

class HostEnvironment {
 public:
  virtual ~HostEnvironment() = default;

  // Application data folders (XDG, named by the bundle identifier); created on demand.
  virtual std::filesystem::path app_data_dir() = 0;
  virtual std::filesystem::path app_local_data_dir() = 0;
  // The application's resource folder, when it has one.
  virtual std::optional<std::filesystem::path> resource_dir() = 0;

  // Runs fn on the main thread and waits for it; runs it at once when already there.
  virtual void run_on_main_thread(const std::function<void()>& fn) = 0;
  // Sends a host event (e.g. "mcp://request", "menu://command") to a window's page. The payload
  // keeps its keys in the order given, as the event's record defines them.
  virtual void emit_event(const std::string& window, const std::string& event,
                          const nlohmann::ordered_json& payload) = 0;

  // Native menu of window "main"; called on the main thread.
  virtual void show_menu_bar(const MenuBarModel& bar) = 0;
  virtual void set_menu_item_checked(const std::string& id, bool checked) = 0;
  virtual void set_menu_item_accelerator(const std::string& id, const std::string& text) = 0;

  // Geometry of the monitor showing window "main"; nullopt when there is none.
  virtual std::optional<ScreenGeometry> screen_geometry() = 0;
};

// The bodies of the 25 host commands. The router decodes each argument from its camelCase key
// and calls the matching member; results are JSON (bytes as arrays of numbers, nothing as null);
// failures throw CommandError with the page's text. Members may be called from several threads.
class CommandBodies {
 public:
  virtual ~CommandBodies() = default;

  // Start-up hooks: the initial (home) menu bar, and the set-up step run once before the
  // event loop (e.g. the quiet launcher refresh).
  virtual MenuBarModel initial_menu_bar() = 0;
  virtual void setup() = 0;
  // Called by the shell each time window "main" commits a new page load (also a reload). The
  // new page numbers its menu pushes from 1 again, so the numbers of the old page are forgotten.
  virtual void page_loaded() {}

  virtual nlohmann::json autosave_dir() = 0;
  virtual nlohmann::json autosave_put(const std::string& key, const std::string& label,
                                      std::uint64_t saved_at, const std::string& source_mode,
                                      const Bytes& vemb_bytes) = 0;
  virtual nlohmann::json autosave_get_bytes(const std::string& key) = 0;
  virtual nlohmann::json autosave_delete(const std::string& key) = 0;
  virtual nlohmann::json autosave_list() = 0;
  virtual nlohmann::json open_project_from_path(const std::string& path) = 0;
  virtual nlohmann::json open_embroidery_from_path(const std::string& path) = 0;
  virtual nlohmann::json read_embroidery_sidecar(const std::string& path) = 0;
  virtual nlohmann::json detect_screen_ppi() = 0;
  virtual nlohmann::json set_menu_mode(const std::string& mode) = 0;
  virtual nlohmann::json sync_menu_check_state(std::uint64_t seq,
                                               const std::map<std::string, bool>& checked) = 0;
  // shortcuts: menu item id -> the page's MenuShortcut record, as sent
  virtual nlohmann::json sync_menu_shortcuts(
      std::uint64_t seq, const std::map<std::string, nlohmann::json>& shortcuts) = 0;
  virtual nlohmann::json mcp_respond(std::uint64_t id, const std::optional<std::string>& body) = 0;
  virtual nlohmann::json fonts_dir() = 0;
  virtual nlohmann::json fonts_put(const std::string& id, const std::string& family,
                                   const Bytes& bytes) = 0;
  virtual nlohmann::json fonts_get_bytes(const std::string& id) = 0;
  virtual nlohmann::json fonts_delete(const std::string& id) = 0;
  virtual nlohmann::json fonts_list() = 0;
  virtual nlohmann::json open_font_from_path(const std::string& path) = 0;
  virtual nlohmann::json mcp_pipe_start(std::uint16_t port) = 0;
  virtual nlohmann::json mcp_pipe_stop() = 0;
  virtual nlohmann::json mcp_pipe_port() = 0;
  virtual nlohmann::json cli_install() = 0;
  virtual nlohmann::json cli_status() = 0;
};

// The application's command bodies over the given environment (which outlives them).
std::unique_ptr<CommandBodies> make_command_bodies(HostEnvironment& env);

}  // namespace fennorbeck::host
