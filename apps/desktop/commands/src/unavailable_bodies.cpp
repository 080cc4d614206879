// Bodies that have not been built yet answer a plain error rather than a fake result.
#include "fennorbeck/host/command_bodies.hpp"

namespace fennorbeck::host {
namespace {

// Being marked noreturn lets the overrides below consist of this call alone, without a return
// statement. The name passed in ends the message, as in "not available yet: fonts_list".
[[noreturn]] void unavailable(const char* command) {
  throw CommandError(std::string("not available yet: ") + command);
}

// Implements the whole CommandBodies interface without doing any work. The overrides leave their
// parameters unnamed and read none of them, so the answer does not depend on the input, and no
// state is kept between calls.
class UnavailableBodies final : public CommandBodies {
 public:
  // This and setup are the two members that do not throw, so a host can call both and carry on,
  // with an empty menu bar.
  MenuBarModel initial_menu_bar() override { return {}; }
  void setup() override {}
  nlohmann::json autosave_dir() override { unavailable("autosave_dir"); }
  nlohmann::json autosave_put(const std::string&, const std::string&, std::uint64_t,
                              const std::string&, const Bytes&) override {
    unavailable("autosave_put");
  }
  nlohmann::json autosave_get_bytes(const std::string&) override { unavailable("autosave_get_bytes"); }
  nlohmann::json autosave_delete(const std::string&) override { unavailable("autosave_delete"); }
  nlohmann::json autosave_list() override { unavailable("autosave_list"); }
  nlohmann::json open_project_from_path(const std::string&) override {
    unavailable("open_project_from_path");
  }
  nlohmann::json open_embroidery_from_path(const std::string&) override {
    unavailable("open_embroidery_from_path");
  }
  nlohmann::json read_embroidery_sidecar(const std::string&) override {
    unavailable("read_embroidery_sidecar");
  }
  // Inside the class this name hides the free function detect_screen_ppi of the same namespace, so
  // an unqualified call from a member would find the override and not the probe.
  nlohmann::json detect_screen_ppi() override { unavailable("detect_screen_ppi"); }
  nlohmann::json set_menu_mode(const std::string&) override { unavailable("set_menu_mode"); }
  nlohmann::json sync_menu_check_state(std::uint64_t, const std::map<std::string, bool>&) override {
    unavailable("sync_menu_check_state");
  }
  nlohmann::json sync_menu_shortcuts(std::uint64_t,
                                     const std::map<std::string, nlohmann::json>&) override {
    unavailable("sync_menu_shortcuts");
  }
  nlohmann::json mcp_respond(std::uint64_t, const std::optional<std::string>&) override {
    unavailable("mcp_respond");
  }
  nlohmann::json fonts_dir() override { unavailable("fonts_dir"); }
  nlohmann::json fonts_put(const std::string&, const std::string&, const Bytes&) override {
    unavailable("fonts_put");
  }
  nlohmann::json fonts_get_bytes(const std::string&) override { unavailable("fonts_get_bytes"); }
  nlohmann::json fonts_delete(const std::string&) override { unavailable("fonts_delete"); }
  nlohmann::json fonts_list() override { unavailable("fonts_list"); }
  nlohmann::json open_font_from_path(const std::string&) override {
    unavailable("open_font_from_path");
  }
  nlohmann::json mcp_pipe_start(std::uint16_t) override { unavailable("mcp_pipe_start"); }
  nlohmann::json mcp_pipe_stop() override { unavailable("mcp_pipe_stop"); }
  nlohmann::json mcp_pipe_port() override { unavailable("mcp_pipe_port"); }
  nlohmann::json cli_install() override { unavailable("cli_install"); }
  nlohmann::json cli_status() override { unavailable("cli_status"); }
};

}  // namespace

// The environment parameter is unnamed and not stored, so the returned object does not depend on
// its lifetime. Each call creates a new object that the caller owns.
std::unique_ptr<CommandBodies> make_command_bodies(HostEnvironment&) {
  return std::make_unique<UnavailableBodies>();
}

}  // namespace fennorbeck::host
