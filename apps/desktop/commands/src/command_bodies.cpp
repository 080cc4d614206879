/*
 * Answers commands by forwarding them to the autosave store, font store, menu and local endpoint
 * it owns, or to free functions that open files, probe the screen and install the command line.
 * Results go back as JSON, with null where there is nothing to report. Requests that reach the
 * endpoint travel the other way: they are emitted to the main window as an event, and a later
 * mcp_respond call brings the answer back under the same id. Start-up also tries to install the
 * command line on a separate thread.
 */
#include <cstdlib>
#include <iostream>
#include <thread>

#include "fennorbeck/host/file_stores.hpp"
#include "fennorbeck/host/host_bodies.hpp"
#include "fennorbeck/host/native_menu.hpp"
#include "fennorbeck/host/screen_probe.hpp"

namespace fennorbeck::host {
namespace {

class HostBodies final : public CommandBodies {
 public:
  HostBodies(HostEnvironment& env, HostBodiesOptions options)
      : env_(env),
        options_(std::move(options)),
        autosave_([&env] { return env.app_data_dir(); }),
        fonts_([&env] { return env.app_data_dir(); }),
        menu_(env),
        pipe_(
            [&env](std::uint64_t id, const std::string& body) {
              // Turns a throw into false, which the pipe answers with 503 at once instead of
              // letting the client wait for the answer timeout.
              try {
                nlohmann::ordered_json event;
                event["id"] = id;
                event["body"] = body;
                env.emit_event("main", "mcp://request", event);
                return true;
              } catch (...) {
                return false;
              }
            },
            options_.mcp) {}

  MenuBarModel initial_menu_bar() override { return menu_.initial_bar(); }

  void setup() override {
    CliLayout layout = cli_layout();
    const auto cli = cli_dir(layout);
    // Without a directory to install into, no thread is started and start-up carries on.
    if (!cli) return;
    // Runs apart from start-up and owns copies of what it needs; nothing waits for it.
    std::function<void()> job = [layout = std::move(layout), cli = *cli] {
      // A failed install is just logged: start-up does not depend on it, and cli_install can be
      // called later to try again.
      if (auto err = install_quietly(layout, cli))
        std::cerr << "[cli] not installed at launch: " << *err << std::endl;
    };
    try {
      // The host may supply its own way to run the job; otherwise a detached thread does it. The
      // job captures neither this object nor env_, so it may outlast both.
      if (options_.spawn_detached)
        options_.spawn_detached(std::move(job));
      else
        std::thread(std::move(job)).detach();
    } catch (const std::exception& e) {
      // A host that cannot start a thread at launch is broken: stop rather than limp on.
      std::cerr << "failed to spawn thread: " << e.what() << std::endl;
      std::abort();
    }
  }

  void page_loaded() override { menu_.reset_sequences(); }

  nlohmann::json autosave_dir() override { return autosave_.dir(); }
  nlohmann::json autosave_put(const std::string& key, const std::string& label,
                              std::uint64_t saved_at, const std::string& source_mode,
                              const Bytes& vemb_bytes) override {
    return autosave_.put(key, label, saved_at, source_mode, vemb_bytes);
  }
  nlohmann::json autosave_get_bytes(const std::string& key) override {
    return autosave_.get_bytes(key);
  }
  nlohmann::json autosave_delete(const std::string& key) override { return autosave_.remove(key); }
  nlohmann::json autosave_list() override { return autosave_.list(); }
  nlohmann::json open_project_from_path(const std::string& path) override {
    // The host:: prefix selects the free function. Unqualified, the name would find this member
    // first and the call would recurse without end.
    return host::open_project_from_path(path);
  }
  nlohmann::json open_embroidery_from_path(const std::string& path) override {
    return host::open_embroidery_from_path(path);
  }
  nlohmann::json read_embroidery_sidecar(const std::string& path) override {
    return host::read_embroidery_sidecar(path);
  }
  nlohmann::json detect_screen_ppi() override { return host::detect_screen_ppi(env_); }
  nlohmann::json set_menu_mode(const std::string& mode) override { return menu_.set_mode(mode); }
  nlohmann::json sync_menu_check_state(std::uint64_t seq,
                                       const std::map<std::string, bool>& checked) override {
    return menu_.sync_check_state(seq, checked);
  }
  nlohmann::json sync_menu_shortcuts(
      std::uint64_t seq, const std::map<std::string, nlohmann::json>& shortcuts) override {
    return menu_.sync_shortcuts(seq, shortcuts);
  }
  nlohmann::json mcp_respond(std::uint64_t id, const std::optional<std::string>& body) override {
    // An id that was already answered, timed out or dropped has no pending entry, so a late answer
    // is ignored and the result is still null.
    pipe_.respond(id, body);
    return nullptr;
  }
  nlohmann::json fonts_dir() override { return fonts_.dir(); }
  nlohmann::json fonts_put(const std::string& id, const std::string& family,
                           const Bytes& bytes) override {
    return fonts_.put(id, family, bytes);
  }
  nlohmann::json fonts_get_bytes(const std::string& id) override { return fonts_.get_bytes(id); }
  nlohmann::json fonts_delete(const std::string& id) override { return fonts_.remove(id); }
  nlohmann::json fonts_list() override { return fonts_.list(); }
  nlohmann::json open_font_from_path(const std::string& path) override {
    return host::open_font_from_path(path);
  }
  nlohmann::json mcp_pipe_start(std::uint16_t port) override { return pipe_.start(port); }
  nlohmann::json mcp_pipe_stop() override {
    pipe_.stop();
    return nullptr;
  }
  nlohmann::json mcp_pipe_port() override {
    const auto port = pipe_.port();
    // Null tells the caller that the endpoint is not running.
    return port ? nlohmann::json(*port) : nlohmann::json(nullptr);
  }
  nlohmann::json cli_install() override { return host::cli_install(cli_layout()); }
  nlohmann::json cli_status() override { return host::cli_status(cli_layout()); }

 private:
  CliLayout cli_layout() {
    // A layout function given in the options replaces the default completely, so the resource
    // folder is not even asked for. The layout is worked out anew on each call, not cached.
    if (options_.cli_layout) return options_.cli_layout(env_);
    std::optional<std::filesystem::path> resources;
    try {
      resources = env_.resource_dir();
    } catch (...) {
      // No resource folder: the build then carries no command line.
    }
    return default_cli_layout(resources);
  }

  // Held by reference, also inside the lambdas given to the stores and the pipe, so the
  // environment must outlive this object.
  HostEnvironment& env_;
  // Must stay above pipe_: members are initialised in declaration order, and pipe_ reads
  // options_.mcp.
  HostBodiesOptions options_;
  AutosaveStore autosave_;
  FontStore fonts_;
  NativeMenu menu_;
  // Declared last, so it is destroyed first: its destructor joins the threads that call the
  // emitter before the other members go away.
  McpPipe pipe_;
};

}  // namespace

std::unique_ptr<CommandBodies> make_command_bodies(HostEnvironment& env,
                                                   HostBodiesOptions options) {
  return std::make_unique<HostBodies>(env, std::move(options));
}

std::unique_ptr<CommandBodies> make_command_bodies(HostEnvironment& env) {
  return make_command_bodies(env, HostBodiesOptions{});
}

}  // namespace fennorbeck::host
