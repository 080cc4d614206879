/*
 * Exercises the command router with bodies that record their calls in place of doing work. A
 * dispatch looks up the exact name, decodes the JSON arguments into typed parameters, runs the
 * body on the calling thread or on another one, and hands one reply to the responder. Unknown
 * names return false without a reply, and argument errors are answered before dispatch returns.
 * The recorder is shared between threads, so the tests wait for a reply before they look at what
 * was recorded. Each test declares the recorder before the router, so it is destroyed after it.
 */
#include "core/router.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

using namespace fennorbeck::host;
using nlohmann::json;

namespace {

// Records every call and answers with the command's name; fonts_get_bytes answers empty bytes.
class RecordingBodies : public CommandBodies {
 public:
  // Guards calls, last_args and last_thread, which note() writes from whichever thread runs the
  // body.
  std::mutex m;
  std::vector<std::string> calls;
  json last_args;
  std::thread::id last_thread;
  // Not owned and not covered by the mutex, so a test has to set it before dispatching fonts_list.
  std::promise<void>* gate = nullptr;  // blocks fonts_list until released

  // Returns the command's name as a JSON string, so a test can tell from the reply alone which
  // body ran. Each call replaces last_args and last_thread, while calls keeps the whole order.
  json note(const char* name, json args = nullptr) {
    std::lock_guard lock(m);
    calls.push_back(name);
    last_args = std::move(args);
    last_thread = std::this_thread::get_id();
    return name;
  }

  MenuBarModel initial_menu_bar() override { return {}; }
  void setup() override {}
  json autosave_dir() override { return note("autosave_dir"); }
  json autosave_put(const std::string& key, const std::string& label, std::uint64_t saved_at,
                    const std::string& source_mode, const Bytes& vemb_bytes) override {
    return note("autosave_put", {key, label, saved_at, source_mode, vemb_bytes});
  }
  json autosave_get_bytes(const std::string& key) override {
    return note("autosave_get_bytes", key);
  }
  json autosave_delete(const std::string& key) override { return note("autosave_delete", key); }
  json autosave_list() override { return note("autosave_list"); }
  json open_project_from_path(const std::string& p) override {
    return note("open_project_from_path", p);
  }
  json open_embroidery_from_path(const std::string& p) override {
    return note("open_embroidery_from_path", p);
  }
  json read_embroidery_sidecar(const std::string& p) override {
    return note("read_embroidery_sidecar", p);
  }
  json detect_screen_ppi() override { return note("detect_screen_ppi"); }
  json set_menu_mode(const std::string& mode) override { return note("set_menu_mode", mode); }
  json sync_menu_check_state(std::uint64_t seq, const std::map<std::string, bool>& c) override {
    return note("sync_menu_check_state", {seq, c});
  }
  json sync_menu_shortcuts(std::uint64_t seq, const std::map<std::string, json>& s) override {
    return note("sync_menu_shortcuts", {seq, s});
  }
  json mcp_respond(std::uint64_t id, const std::optional<std::string>& body) override {
    // An absent body is recorded as JSON null, which keeps it apart from an empty string.
    return note("mcp_respond", {id, body ? json(*body) : json(nullptr)});
  }
  json fonts_dir() override { return note("fonts_dir"); }
  json fonts_put(const std::string& id, const std::string& family, const Bytes& bytes) override {
    return note("fonts_put", {id, family, bytes});
  }
  json fonts_get_bytes(const std::string& id) override {
    note("fonts_get_bytes", id);
    // Returns the bytes and not the recorded name, to show how an empty byte vector is written
    // out.
    return Bytes{};
  }
  json fonts_delete(const std::string& id) override { return note("fonts_delete", id); }
  json fonts_list() override {
    // The wait comes before note() takes the mutex. Waiting with the mutex held would block the
    // other bodies too and defeat the concurrency test. A promise gives out its future once, so
    // one gate serves a single fonts_list call.
    if (gate) gate->get_future().wait();
    return note("fonts_list");
  }
  json open_font_from_path(const std::string& p) override {
    // Recorded before the throw, so the call is still seen when the router turns the exception
    // into an error reply.
    note("open_font_from_path", p);
    throw CommandError("read font: No such file or directory (os error 2)");
  }
  json mcp_pipe_start(std::uint16_t port) override { return note("mcp_pipe_start", port); }
  json mcp_pipe_stop() override { return note("mcp_pipe_stop"); }
  json mcp_pipe_port() override { return note("mcp_pipe_port"); }
  json cli_install() override { return note("cli_install"); }
  json cli_status() override { return note("cli_status"); }
};

// Valid arguments for every command.
json valid_args(std::string_view name) {
  // The JSON library reads a braced list as an object when each element is a pair that starts with
  // a string, and otherwise as an array, so {1, 2} is an array. Empty bytes are spelled
  // json::array() because empty braces do not give an array.
  static const json table = {
      {"autosave_put",
       {{"key", "k"},
        {"label", "L"},
        {"savedAt", 5},
        {"sourceMode", "editor"},
        {"vembBytes", {1, 2}}}},
      {"autosave_get_bytes", {{"key", "k"}}},
      {"autosave_delete", {{"key", "k"}}},
      {"open_project_from_path", {{"path", "/p"}}},
      {"open_embroidery_from_path", {{"path", "/p"}}},
      {"read_embroidery_sidecar", {{"path", "/p"}}},
      {"set_menu_mode", {{"mode", "editor"}}},
      {"sync_menu_check_state", {{"seq", 3}, {"checked", {{"view.grid", true}}}}},
      {"sync_menu_shortcuts",
       {{"seq", 4},
        {"shortcuts", {{"edit.undo", {{"label", "\u2318Z"}, {"accelerator", "CmdOrCtrl+Z"}}}}}}},
      {"mcp_respond", {{"id", 9}, {"body", "{}"}}},
      {"fonts_put", {{"id", "f"}, {"family", "Sans"}, {"bytes", json::array()}}},
      {"fonts_get_bytes", {{"id", "f"}}},
      {"fonts_delete", {{"id", "f"}}},
      {"open_font_from_path", {{"path", "/f.ttf"}}},
      {"mcp_pipe_start", {{"port", 47831}}},
  };
  auto it = table.find(std::string(name));
  // Commands without an entry get an empty object, which suits those that take no arguments.
  return it == table.end() ? json::object() : *it;
}

// Turns the reply callback into a blocking call. It serves one reply: a second set_value or a
// second get() would throw, so the tests make a new one for each dispatch. The responder keeps a
// pointer to this object, which therefore has to outlive the reply.
struct Waiter {
  std::promise<CommandReply> p;
  Responder responder() {
    return [this](CommandReply r) { p.set_value(std::move(r)); };
  }
  CommandReply get() {
    auto f = p.get_future();
    // The limit turns a lost reply into a test failure. The caller then gets an error reply and
    // the test goes on.
    if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "no reply";
      return CommandReply::error("no reply");
    }
    return f.get();
  }
};

}  // namespace

TEST(Router, RoutesEveryCommandByExactNameDirectOrTask) {
  // Pins the size of the command table. A command added with required arguments also needs an
  // entry in valid_args, or the loop below gets an argument error.
  ASSERT_EQ(host_commands().size(), 25u);
  RecordingBodies bodies;
  CommandRouter router(bodies);
  for (const auto& info : host_commands()) {
    const std::string name(info.name);
    Waiter w;
    bool direct_answered = false;
    ASSERT_TRUE(router.dispatch(name, valid_args(name), [&](CommandReply r) {
      direct_answered = true;
      w.p.set_value(std::move(r));
    })) << name;
    // The flag is looked at for direct commands only. For the others the responder may still be
    // about to run on another thread.
    if (info.run == CommandRun::Direct) {
      EXPECT_TRUE(direct_answered) << name << " must answer before returning";
    }
    // The loop sends one command at a time and waits here, so the last recorded call further down
    // belongs to this command.
    auto reply = w.get();
    if (name == "open_font_from_path") {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.payload, "read font: No such file or directory (os error 2)");
    } else if (name == "self_update_supported") {
      EXPECT_EQ(reply.payload, "true");
    } else if (name == "fonts_get_bytes") {
      EXPECT_EQ(reply.payload, "[]") << "empty bytes are an empty array, not null";
    } else {
      EXPECT_TRUE(reply.ok) << name;
      // A successful payload is JSON text, so the name comes back in quotes. An error payload, as
      // for open_font_from_path above, is the plain message.
      EXPECT_EQ(reply.payload, json(name).dump());
    }
    // This command has no recording body. The router answers it from its own self_update setting,
    // so there is no call to look for.
    if (name != "self_update_supported") {
      std::lock_guard lock(bodies.m);
      ASSERT_FALSE(bodies.calls.empty());
      EXPECT_EQ(bodies.calls.back(), name);
      if (info.run == CommandRun::Direct) {
        EXPECT_EQ(bodies.last_thread, std::this_thread::get_id()) << name;
      } else {
        EXPECT_NE(bodies.last_thread, std::this_thread::get_id()) << name;
      }
    }
  }
}

TEST(Router, DecodesArgumentsFromCamelCaseKeysIgnoringExtras) {
  RecordingBodies bodies;
  CommandRouter router(bodies);
  Waiter w;
  json args = valid_args("autosave_put");
  args["extra"] = "ignored";
  // 0 and 255 are the two ends of the byte range and must both survive decoding.
  args["vembBytes"] = {0, 255, 7};
  router.dispatch("autosave_put", args, w.responder());
  ASSERT_TRUE(w.get().ok);
  // The recorded array follows the body's parameter order, not the order of the JSON keys. It is
  // read without the mutex because the reply has arrived, so the body is finished.
  EXPECT_EQ(bodies.last_args, json({"k", "L", 5, "editor", {0, 255, 7}}));

  Waiter w2;
  // An explicit null is accepted for this optional argument and reaches the body as an absent
  // value. A number in the same place is refused, as the invalid argument cases show.
  router.dispatch("mcp_respond", {{"id", 3}, {"body", nullptr}}, w2.responder());
  EXPECT_EQ(w2.get().payload, "\"mcp_respond\"");
  EXPECT_EQ(bodies.last_args, json({3, nullptr}));

  Waiter w3;
  router.dispatch("self_update_supported", {{"anything", 1}}, w3.responder());
  EXPECT_EQ(w3.get().payload, "true");

  CommandRouter without_updater(bodies, 1, /*self_update=*/false);
  Waiter w4;
  without_updater.dispatch("self_update_supported", json::object(), w4.responder());
  EXPECT_EQ(w4.get().payload, "false");
}

TEST(Router, UnknownNamesAreNotHandled) {
  RecordingBodies bodies;
  CommandRouter router(bodies);
  // These differ from real names by a capital letter, a trailing space or a cut-off end, or are
  // empty, or belong to a platform service. Names are neither trimmed nor folded.
  for (const char* name :
       {"Autosave_list", "autosave_list ", "", "plugin:fs|read_file", "autosave"}) {
    bool called = false;
    EXPECT_FALSE(router.dispatch(name, json::object(), [&](CommandReply) { called = true; }))
        << name;
    // False means that dispatch took no responsibility for the call, so the caller has to send the
    // answer. A reply from here as well would make two.
    EXPECT_FALSE(called);
  }
  EXPECT_EQ(command_not_found("Autosave_list"), "Command Autosave_list not found");
  EXPECT_TRUE(bodies.calls.empty());
}

TEST(Router, InvalidArgumentsAreAnsweredAtOnceAndTheBodyDoesNotRun) {
  // The key has to be named exactly in the message, while reason_part need only occur somewhere in
  // it, which leaves the rest of the wording free.
  struct Case {
    const char* command;
    json args;
    const char* key;
    const char* reason_part;
  };
  // Numbers are checked against the exact width of the parameter: 256 is one past a byte, 70000 is
  // past the 65535 of a 16-bit port, and -1 and 1.5 are not unsigned whole numbers. For savedAt -1
  // the reply starts "invalid args `savedAt` for command `autosave_put`: " and mentions u64.
  const std::vector<Case> cases = {
      {"autosave_put",
       {{"key", "k"}, {"label", "L"}, {"savedAt", 1}, {"sourceMode", "m"}},
       "vembBytes",
       "missing"},
      {"autosave_put",
       {{"key", "k"}, {"label", "L"}, {"savedAt", -1}, {"sourceMode", "m"}, {"vembBytes", {1}}},
       "savedAt",
       "u64"},
      {"autosave_put",
       {{"key", "k"}, {"label", "L"}, {"savedAt", 1.5}, {"sourceMode", "m"}, {"vembBytes", {1}}},
       "savedAt",
       "u64"},
      {"autosave_put",
       {{"key", "k"}, {"label", "L"}, {"savedAt", 1}, {"sourceMode", "m"}, {"vembBytes", {1, 256}}},
       "vembBytes",
       "256"},
      {"fonts_put", {{"id", "f"}, {"family", "F"}, {"bytes", {-1}}}, "bytes", "u8"},
      {"fonts_put", {{"id", "f"}, {"family", "F"}, {"bytes", "AAEC"}}, "bytes", "sequence"},
      {"autosave_get_bytes", {{"key", 7}}, "key", "string"},
      {"autosave_get_bytes", json(nullptr), "key", "missing"},
      // With several keys missing, the first in the table's order is named.
      {"autosave_put", json::object(), "key", "missing"},
      {"autosave_put", {{"key", "k"}, {"vembBytes", {1}}}, "label", "missing"},
      {"fonts_put", {{"bytes", {1}}}, "id", "missing"},
      {"sync_menu_shortcuts", {{"shortcuts", json::object()}}, "seq", "missing"},
      {"mcp_pipe_start", {{"port", 70000}}, "port", "u16"},
      {"sync_menu_check_state", {{"seq", 1}, {"checked", {{"a", 1}}}}, "checked", "boolean"},
      {"mcp_respond", {{"id", 1}, {"body", 5}}, "body", "string"},
      // One bad shortcut value refuses the whole push.
      {"sync_menu_shortcuts",
       {{"seq", 2},
        {"shortcuts",
         {{"edit.redo", {{"label", "R"}}}, {"edit.undo", {{"accelerator", "CmdOrCtrl+Z"}}}}}},
       "shortcuts",
       "label"},
      {"sync_menu_shortcuts",
       {{"seq", 2}, {"shortcuts", {{"edit.undo", {{"label", "Z"}, {"accelerator", 5}}}}}},
       "shortcuts",
       "string"},
      {"sync_menu_shortcuts",
       {{"seq", 2}, {"shortcuts", {{"edit.undo", "CmdOrCtrl+Z"}}}},
       "shortcuts",
       "MenuShortcut"},
  };
  RecordingBodies bodies;
  CommandRouter router(bodies);
  for (const auto& c : cases) {
    // Filled in by the callback during dispatch itself. That works because decoding happens on the
    // calling thread, even for commands whose body would run elsewhere.
    std::optional<CommandReply> reply;
    ASSERT_TRUE(router.dispatch(c.command, c.args, [&](CommandReply r) { reply = std::move(r); }));
    ASSERT_TRUE(reply) << c.command << " " << c.key
                       << ": argument errors are answered before dispatch returns";
    EXPECT_FALSE(reply->ok);
    const std::string prefix =
        std::string("invalid args `") + c.key + "` for command `" + c.command + "`: ";
    // rfind with position 0 looks at the start only, so this is a starts-with test.
    EXPECT_EQ(reply->payload.rfind(prefix, 0), 0u) << reply->payload;
    EXPECT_NE(reply->payload.find(c.reason_part), std::string::npos) << reply->payload;
  }
  EXPECT_TRUE(bodies.calls.empty());
}

TEST(Router, TaskCommandsRunConcurrently) {
  RecordingBodies bodies;
  CommandRouter router(bodies, 4);
  std::promise<void> gate;
  // Set before the first dispatch, because the body reads the pointer without a lock.
  bodies.gate = &gate;
  Waiter slow, fast;
  router.dispatch("fonts_list", json::object(), slow.responder());  // blocks until the gate opens
  router.dispatch("autosave_dir", json::object(), fast.responder());
  // Taken while the gate is still shut, since a reply after opening it would prove nothing. If the
  // router did run tasks one by one, get() would give up after ten seconds and the gate would
  // still be opened.
  const auto fast_reply = fast.get();
  gate.set_value();
  EXPECT_EQ(fast_reply.payload, "\"autosave_dir\"") << "a blocked task must not hold up another";
  // Also keeps gate and both waiters alive until the blocked body is done with them. They are
  // declared after the router, so they are destroyed before it.
  EXPECT_EQ(slow.get().payload, "\"fonts_list\"");
}

TEST(Router, ResultsThatCannotBeWrittenBecomeErrors) {
  // These two bytes never occur in UTF-8, and the JSON library throws when it has to write such a
  // string. value() has to turn that into an error reply and not let it escape.
  auto reply = CommandReply::value(json(std::string("\xff\xfe")));
  EXPECT_FALSE(reply.ok);
  EXPECT_FALSE(reply.payload.empty());
}
