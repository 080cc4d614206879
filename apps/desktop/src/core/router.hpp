#pragma once
// The host's own 25 commands: name lookup, argument decoding, direct or task execution.
// No GTK in here; the shell hands each page command to dispatch() and sends the reply back.

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/host/command_bodies.hpp"

namespace asio {
class thread_pool;
}

namespace fennorbeck::host {

// One answer to the page: JSON text of the value, or the error text.
struct CommandReply {
  bool ok = false;
  std::string payload;

  static CommandReply value(const nlohmann::json& v);
  static CommandReply error(std::string text) { return {false, std::move(text)}; }
};

using Responder = std::function<void(CommandReply)>;

enum class CommandRun { Direct, Task };

struct CommandInfo {
  std::string_view name;
  CommandRun run;
};

// The 25 host commands in their table order.
const std::vector<CommandInfo>& host_commands();

// The shell's answer to a name that nobody handles.
std::string command_not_found(std::string_view name);

class CommandRouter {
 public:
  // self_update: whether this build carries the updater ("self_update_supported" answers it).
  explicit CommandRouter(CommandBodies& bodies, unsigned task_threads = 4, bool self_update = true);
  ~CommandRouter();  // waits for running tasks
  CommandRouter(const CommandRouter&) = delete;
  CommandRouter& operator=(const CommandRouter&) = delete;

  // Returns false (and never calls respond) when name is not a host command. Direct commands
  // and argument errors are answered before this returns; task commands answer later from a
  // worker thread of the async runtime.
  bool dispatch(const std::string& name, const nlohmann::json& args, Responder respond);

 private:
  asio::thread_pool& pool();

  CommandBodies& bodies_;
  unsigned task_threads_;
  bool self_update_;
  std::once_flag pool_once_;
  std::unique_ptr<asio::thread_pool> pool_;
};

}  // namespace fennorbeck::host
