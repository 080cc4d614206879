/*
 * Maps each host command name to a decoder and a run mode, then turns the outcome into a single
 * reply. A dispatch looks the name up, decodes the arguments on the caller's thread, and either
 * runs the bound body there or posts it to a lazily created thread pool. Both ways go through the
 * same wrapper, so exceptions from a body become error replies. The command bodies are held by
 * reference and must outlive the router, whose destructor waits for posted work.
 */
#include "core/router.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <tuple>

#include "core/json_args.hpp"

namespace fennorbeck::host {

namespace {

using nlohmann::json;
using Call = std::function<json()>;
using R = CommandRun;

// Runs a body and turns its outcome into one reply; a body never takes the router down.
CommandReply run_body(const Call& call) {
  // The conversion to JSON text sits inside the try as well, so whatever goes wrong between
  // entering the body and having a reply ends up as an error text.
  try {
    return CommandReply::value(call());
  } catch (const std::exception& e) {
    return CommandReply::error(e.what());
  } catch (...) {
    // Something thrown that does not derive from std::exception carries no text to pass on, so a
    // fixed message stands in.
    return CommandReply::error("command failed: unknown error");
  }
}

// What a decoder may draw on besides the page's arguments. It is built as a temporary for a single
// decode, so a call that runs later must not keep a reference to it.
struct DecodeContext {
  CommandBodies& bodies;
  // The self_update_supported entry copies this flag into its call and answers without touching
  // the bodies.
  bool self_update;
};

// A ready-to-run call of one body member with arguments already decoded. The arguments come in
// a tuple built with braces, so they are decoded left to right: the first missing key is the
// one named in the error.
template <class... Params, class... Args>
Call bind(CommandBodies& b, json (CommandBodies::*member)(Params...), std::tuple<Args...> args) {
  // The bodies object is captured by reference while the decoded arguments move into the closure,
  // so a task can run after dispatch has returned. std::apply spreads the tuple in order, which
  // means the tuple's elements must line up with the member's parameters.
  return [&b, member, args = std::move(args)] {
    return std::apply([&](const auto&... a) { return (b.*member)(a...); }, args);
  };
}

using Decoder = Call (*)(const DecodeContext&, const ArgReader&);

// The run mode decides where the call executes; decoding happens before that choice and is the
// same for both modes.
struct CommandEntry {
  CommandInfo info;
  Decoder decode;
};

// The 25 host commands in their table order: name, how it runs, and how its arguments are read.
const std::vector<CommandEntry>& command_table() {
  using B = CommandBodies;
  using C = const DecodeContext&;
  using A = const ArgReader&;
  // Built once on first use and constant afterwards, so pointers to its entries stay valid. The
  // lambdas capture nothing, which is what lets them convert to the plain Decoder function
  // pointer.
  static const std::vector<CommandEntry> table = {
      {{"autosave_dir", R::Task},
       [](C c, A) { return bind(c.bodies, &B::autosave_dir, std::tuple{}); }},
      {{"autosave_put", R::Task},
       [](C c, A r) {
         // With both label and savedAt missing, the error names label, because it is read first.
         // Reordering these reads would also break the match with the parameters of autosave_put.
         return bind(c.bodies, &B::autosave_put,
                     std::tuple{r.text("key"), r.text("label"), r.u64("savedAt"),
                                r.text("sourceMode"), r.bytes("vembBytes")});
       }},
      {{"autosave_get_bytes", R::Task},
       [](C c, A r) { return bind(c.bodies, &B::autosave_get_bytes, std::tuple{r.text("key")}); }},
      {{"autosave_delete", R::Task},
       [](C c, A r) { return bind(c.bodies, &B::autosave_delete, std::tuple{r.text("key")}); }},
      {{"autosave_list", R::Task},
       [](C c, A) { return bind(c.bodies, &B::autosave_list, std::tuple{}); }},
      {{"open_project_from_path", R::Task},
       [](C c, A r) {
         return bind(c.bodies, &B::open_project_from_path, std::tuple{r.text("path")});
       }},
      {{"open_embroidery_from_path", R::Task},
       [](C c, A r) {
         return bind(c.bodies, &B::open_embroidery_from_path, std::tuple{r.text("path")});
       }},
      {{"read_embroidery_sidecar", R::Task},
       [](C c, A r) {
         return bind(c.bodies, &B::read_embroidery_sidecar, std::tuple{r.text("path")});
       }},
      {{"detect_screen_ppi", R::Task},
       [](C c, A) { return bind(c.bodies, &B::detect_screen_ppi, std::tuple{}); }},
      {{"set_menu_mode", R::Direct},
       [](C c, A r) { return bind(c.bodies, &B::set_menu_mode, std::tuple{r.text("mode")}); }},
      {{"sync_menu_check_state", R::Direct},
       [](C c, A r) {
         return bind(c.bodies, &B::sync_menu_check_state,
                     std::tuple{r.u64("seq"), r.bool_map("checked")});
       }},
      {{"sync_menu_shortcuts", R::Direct},
       [](C c, A r) {
         return bind(c.bodies, &B::sync_menu_shortcuts,
                     std::tuple{r.u64("seq"), r.shortcut_map("shortcuts")});
       }},
      {{"self_update_supported", R::Direct},
       [](C c, A) -> Call { return [on = c.self_update] { return json(on); }; }},
      {{"mcp_respond", R::Direct},
       [](C c, A r) {
         return bind(c.bodies, &B::mcp_respond, std::tuple{r.u64("id"), r.optional_text("body")});
       }},
      {{"fonts_dir", R::Task}, [](C c, A) { return bind(c.bodies, &B::fonts_dir, std::tuple{}); }},
      {{"fonts_put", R::Task},
       [](C c, A r) {
         return bind(c.bodies, &B::fonts_put,
                     std::tuple{r.text("id"), r.text("family"), r.bytes("bytes")});
       }},
      {{"fonts_get_bytes", R::Task},
       [](C c, A r) { return bind(c.bodies, &B::fonts_get_bytes, std::tuple{r.text("id")}); }},
      {{"fonts_delete", R::Task},
       [](C c, A r) { return bind(c.bodies, &B::fonts_delete, std::tuple{r.text("id")}); }},
      {{"fonts_list", R::Task},
       [](C c, A) { return bind(c.bodies, &B::fonts_list, std::tuple{}); }},
      {{"open_font_from_path", R::Task},
       [](C c, A r) {
         return bind(c.bodies, &B::open_font_from_path, std::tuple{r.text("path")});
       }},
      {{"mcp_pipe_start", R::Task},
       [](C c, A r) { return bind(c.bodies, &B::mcp_pipe_start, std::tuple{r.u16("port")}); }},
      {{"mcp_pipe_stop", R::Direct},
       [](C c, A) { return bind(c.bodies, &B::mcp_pipe_stop, std::tuple{}); }},
      {{"mcp_pipe_port", R::Direct},
       [](C c, A) { return bind(c.bodies, &B::mcp_pipe_port, std::tuple{}); }},
      {{"cli_install", R::Task},
       [](C c, A) { return bind(c.bodies, &B::cli_install, std::tuple{}); }},
      {{"cli_status", R::Direct},
       [](C c, A) { return bind(c.bodies, &B::cli_status, std::tuple{}); }},
  };
  return table;
}

// A linear scan with exact, case-sensitive comparison; null means that the name is not a host
// command.
const CommandEntry* find_command(std::string_view name) {
  for (const auto& e : command_table())
    if (e.info.name == name) return &e;
  return nullptr;
}

}  // namespace

CommandReply CommandReply::value(const nlohmann::json& v) {
  // dump() throws when a string in the value is not valid UTF-8. Catching it here gives the page
  // an error reply instead of letting the exception reach the caller.
  try {
    return {true, v.dump()};
  } catch (const nlohmann::json::exception& e) {
    return error(e.what());
  }
}

const std::vector<CommandInfo>& host_commands() {
  // Derived from the command table, so names, order and run modes cannot drift apart. Copying an
  // entry is cheap because its name is a view of a string literal.
  static const std::vector<CommandInfo> infos = [] {
    std::vector<CommandInfo> out;
    for (const auto& e : command_table()) out.push_back(e.info);
    return out;
  }();
  return infos;
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// A thread count of 0 is raised to 1, since a pool without workers would leave posted commands
// waiting.
CommandRouter::CommandRouter(CommandBodies& bodies, unsigned task_threads, bool self_update)
    : bodies_(bodies),
      task_threads_(task_threads == 0 ? 1 : task_threads),
      self_update_(self_update) {}

CommandRouter::~CommandRouter() {
  // The pool exists only if a task command was dispatched. Joining lets posted calls finish while
  // the bodies they refer to are still there.
  if (pool_) pool_->join();
}

asio::thread_pool& CommandRouter::pool() {
  // call_once keeps concurrent first dispatches from creating two pools.
  std::call_once(pool_once_,
                 [this] { pool_ = std::make_unique<asio::thread_pool>(task_threads_); });
  return *pool_;
}

bool CommandRouter::dispatch(const std::string& name, const nlohmann::json& args,
                             Responder respond) {
  const CommandEntry* entry = find_command(name);
  // Unknown names leave before any decoding, with respond untouched, so the caller can still offer
  // the name elsewhere.
  if (!entry) return false;

  Call call;
  try {
    // Decoding early means a bad argument is answered at once, even for a task command, and the
    // body never starts.
    call = entry->decode(DecodeContext{bodies_, self_update_}, ArgReader(name, args));
  } catch (const InvalidArgs& e) {
    respond(CommandReply::error(e.what()));
    return true;
  }

  if (entry->info.run == CommandRun::Direct) {
    // The caller is blocked until the body has finished and the reply has been delivered.
    respond(run_body(call));
  } else {
    asio::post(pool(),
               [call = std::move(call), respond = std::move(respond)] { respond(run_body(call)); });
  }
  return true;
}

}  // namespace fennorbeck::host
