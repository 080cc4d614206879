#include "core/router.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <limits>

#include "core/json_args.hpp"

namespace fennorbeck::host {

namespace {

using nlohmann::json;
using Call = std::function<json()>;

// Runs a body and turns its outcome into one reply; a body never takes the router down.
CommandReply run_body(const Call& call) {
  try {
    return CommandReply::value(call());
  } catch (const std::exception& e) {
    return CommandReply::error(e.what());
  } catch (...) {
    return CommandReply::error("command failed: unknown error");
  }
}

// Decodes the arguments of one command into a ready-to-run call. Throws InvalidArgs.
Call decode(CommandBodies& b, std::string_view name, const json& a, bool self_update) {
  const std::string cmd(name);
  ArgReader r(cmd, a);
  if (name == "autosave_dir") return [&b] { return b.autosave_dir(); };
  if (name == "autosave_put") {
    auto key = r.text("key");
    auto label = r.text("label");
    auto saved_at = r.u64("savedAt");
    auto source_mode = r.text("sourceMode");
    auto bytes = r.bytes("vembBytes");
    return [&b, key, label, saved_at, source_mode, bytes = std::move(bytes)] {
      return b.autosave_put(key, label, saved_at, source_mode, bytes);
    };
  }
  if (name == "autosave_get_bytes") {
    auto key = r.text("key");
    return [&b, key] { return b.autosave_get_bytes(key); };
  }
  if (name == "autosave_delete") {
    auto key = r.text("key");
    return [&b, key] { return b.autosave_delete(key); };
  }
  if (name == "autosave_list") return [&b] { return b.autosave_list(); };
  if (name == "open_project_from_path") {
    auto path = r.text("path");
    return [&b, path] { return b.open_project_from_path(path); };
  }
  if (name == "open_embroidery_from_path") {
    auto path = r.text("path");
    return [&b, path] { return b.open_embroidery_from_path(path); };
  }
  if (name == "read_embroidery_sidecar") {
    auto path = r.text("path");
    return [&b, path] { return b.read_embroidery_sidecar(path); };
  }
  if (name == "detect_screen_ppi") return [&b] { return b.detect_screen_ppi(); };
  if (name == "set_menu_mode") {
    auto mode = r.text("mode");
    return [&b, mode] { return b.set_menu_mode(mode); };
  }
  if (name == "sync_menu_check_state") {
    auto seq = r.u64("seq");
    auto checked = r.bool_map("checked");
    return [&b, seq, checked] { return b.sync_menu_check_state(seq, checked); };
  }
  if (name == "sync_menu_shortcuts") {
    auto seq = r.u64("seq");
    auto shortcuts = r.shortcut_map("shortcuts");
    return [&b, seq, shortcuts] { return b.sync_menu_shortcuts(seq, shortcuts); };
  }
  if (name == "self_update_supported") return [self_update] { return json(self_update); };
  if (name == "mcp_respond") {
    auto id = r.u64("id");
    auto body = r.optional_text("body");
    return [&b, id, body] { return b.mcp_respond(id, body); };
  }
  if (name == "fonts_dir") return [&b] { return b.fonts_dir(); };
  if (name == "fonts_put") {
    auto id = r.text("id");
    auto family = r.text("family");
    auto bytes = r.bytes("bytes");
    return [&b, id, family, bytes = std::move(bytes)] { return b.fonts_put(id, family, bytes); };
  }
  if (name == "fonts_get_bytes") {
    auto id = r.text("id");
    return [&b, id] { return b.fonts_get_bytes(id); };
  }
  if (name == "fonts_delete") {
    auto id = r.text("id");
    return [&b, id] { return b.fonts_delete(id); };
  }
  if (name == "fonts_list") return [&b] { return b.fonts_list(); };
  if (name == "open_font_from_path") {
    auto path = r.text("path");
    return [&b, path] { return b.open_font_from_path(path); };
  }
  if (name == "mcp_pipe_start") {
    auto port = r.u16("port");
    return [&b, port] { return b.mcp_pipe_start(port); };
  }
  if (name == "mcp_pipe_stop") return [&b] { return b.mcp_pipe_stop(); };
  if (name == "mcp_pipe_port") return [&b] { return b.mcp_pipe_port(); };
  if (name == "cli_install") return [&b] { return b.cli_install(); };
  if (name == "cli_status") return [&b] { return b.cli_status(); };
  return {};
}

}  // namespace

CommandReply CommandReply::value(const nlohmann::json& v) {
  try {
    return {true, v.dump()};
  } catch (const nlohmann::json::exception& e) {
    return error(e.what());
  }
}

const std::vector<CommandInfo>& host_commands() {
  using R = CommandRun;
  static const std::vector<CommandInfo> table = {
      {"autosave_dir", R::Task},
      {"autosave_put", R::Task},
      {"autosave_get_bytes", R::Task},
      {"autosave_delete", R::Task},
      {"autosave_list", R::Task},
      {"open_project_from_path", R::Task},
      {"open_embroidery_from_path", R::Task},
      {"read_embroidery_sidecar", R::Task},
      {"detect_screen_ppi", R::Task},
      {"set_menu_mode", R::Direct},
      {"sync_menu_check_state", R::Direct},
      {"sync_menu_shortcuts", R::Direct},
      {"self_update_supported", R::Direct},
      {"mcp_respond", R::Direct},
      {"fonts_dir", R::Task},
      {"fonts_put", R::Task},
      {"fonts_get_bytes", R::Task},
      {"fonts_delete", R::Task},
      {"fonts_list", R::Task},
      {"open_font_from_path", R::Task},
      {"mcp_pipe_start", R::Task},
      {"mcp_pipe_stop", R::Direct},
      {"mcp_pipe_port", R::Direct},
      {"cli_install", R::Task},
      {"cli_status", R::Direct},
  };
  return table;
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

CommandRouter::CommandRouter(CommandBodies& bodies, unsigned task_threads, bool self_update)
    : bodies_(bodies),
      task_threads_(task_threads == 0 ? 1 : task_threads),
      self_update_(self_update) {}

CommandRouter::~CommandRouter() {
  if (pool_) pool_->join();
}

asio::thread_pool& CommandRouter::pool() {
  std::call_once(pool_once_,
                 [this] { pool_ = std::make_unique<asio::thread_pool>(task_threads_); });
  return *pool_;
}

bool CommandRouter::dispatch(const std::string& name, const nlohmann::json& args,
                             Responder respond) {
  const CommandInfo* info = nullptr;
  for (const auto& c : host_commands()) {
    if (c.name == name) {
      info = &c;
      break;
    }
  }
  if (!info) return false;

  Call call;
  try {
    call = decode(bodies_, name, args, self_update_);
  } catch (const InvalidArgs& e) {
    respond(CommandReply::error(e.what()));
    return true;
  }

  if (info->run == CommandRun::Direct) {
    respond(run_body(call));
  } else {
    asio::post(pool(),
               [call = std::move(call), respond = std::move(respond)] { respond(run_body(call)); });
  }
  return true;
}

}  // namespace fennorbeck::host
