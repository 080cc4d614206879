#pragma once
// The GTK side of the host: window "main" with its menu bar and web view, the environment the
// command bodies use, and the native half of the platform services.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config.hpp"
#include "core/platform_services.hpp"
#include "core/router.hpp"
#include "fennorbeck/host/command_bodies.hpp"

namespace fennorbeck::host {

struct ShellOptions {
  bool smoke_test = false;  // print "[smoke] ..." lines for the start-up test and benchmark
  // Smoke-test mode on another page of the application's origin (a check page of the front
  // end): WebKit's console goes to standard output as in smoke-test mode, and the built-in
  // probe stays out of the way. Empty: the configured page.
  std::string smoke_page_url;
  std::vector<std::string> argv;  // for restart
};

class GtkHost : public HostEnvironment, public NativePlatform {
 public:
  GtkHost(AppContext& ctx, ShellOptions options);
  ~GtkHost() override;

  // Wiring done by run(): bodies and router exist before the window does.
  void attach(CommandBodies& bodies, CommandRouter& router, PlatformServices& services);
  // Creates window "main" (menu bar from the bodies, web view loading the page); main thread.
  void create_main_window();
  void load_page();
  void
  smoke_activate_menu_item();  // after the set-up step, so its permissions apply to the first call
  void smoke_activate_quit();  // the app menu's Quit entry, as a click would
  // Menu test: activates the item whose id is the first line of FENNORBECK_SMOKE_MENU_FILE, or
  // with "?" there prints every item's accelerator label and check mark.
  void smoke_menu_request();
  GtkWindow* main_window() const { return window_; }
  // Ends the application the ordinary way: window "main" closes and the event loop returns 0.
  void quit();

  // HostEnvironment
  std::filesystem::path app_data_dir() override;
  std::filesystem::path app_local_data_dir() override;
  std::optional<std::filesystem::path> resource_dir() override;
  void run_on_main_thread(const std::function<void()>& fn) override;
  void emit_event(const std::string& window, const std::string& event,
                  const nlohmann::ordered_json& payload) override;
  void show_menu_bar(const MenuBarModel& bar) override;
  void set_menu_item_checked(const std::string& id, bool checked) override;
  void set_menu_item_accelerator(const std::string& id, const std::string& text) override;
  std::optional<ScreenGeometry> screen_geometry() override;

  // NativePlatform
  void dialog(const std::string& command, const nlohmann::json& args, Responder done) override;
  void clipboard(const std::string& command, Responder done) override;
  nlohmann::json window(const std::string& service, const std::string& command,
                        const nlohmann::json& args) override;
  void open_default(const std::string& uri) override;
  void emit(const std::string& target, const std::string& event,
            const nlohmann::json& payload) override;
  void set_default_scheme_handler(const std::string& scheme,
                                  const std::string& desktop_id) override;
  void restart() override;

 private:
  struct MenuEntry {
    GtkWidget* item = nullptr;
    GtkWidget* accel = nullptr;  // label showing the accelerator text
    bool check = false;
  };

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  void post_to_main(std::function<void()> fn);
  GtkWidget* build_menu_item(const MenuItemModel& m);
  void on_page_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void answer(WebKitScriptMessageReply* reply, JSCContext* js, const std::string& cmd,
              const CommandReply& r);
  bool page_is_own() const;
  void on_load_changed(WebKitLoadEvent event);
  void run_smoke_probe();

  static void on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  AppContext& ctx_;
  ShellOptions options_;
  std::thread::id main_thread_;
  CommandBodies* bodies_ = nullptr;
  CommandRouter* router_ = nullptr;
  PlatformServices* services_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::map<std::string, MenuEntry> menu_items_;
  GtkWidget* quit_item_ = nullptr;
  bool updating_menu_ = false;
  bool first_command_seen_ = false;
  // The application's own page has committed in window "main" and is not being replaced;
  // events are only accepted then. Written on the main thread, read from any.
  std::atomic<bool> page_ready_{false};
  int smoke_loads_ = 0;
};

// Scripts injected into the page: the page-side bridge (main world) and the relay that alone
// can reach the host's message handler (an isolated world, top frame only).
extern const char* const kPageBridgeScript;
extern const char* const kRelayScript;
extern const char* const kSmokeProbeScript;
inline constexpr const char* kBridgeWorld = "fennorbeck-bridge";
inline constexpr const char* kMessageHandler = "fennorbeck";

}  // namespace fennorbeck::host
