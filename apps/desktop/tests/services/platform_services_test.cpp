/*
 * Tests the services that pages call by plugin name, along with signature checking and the
 * self-updater, using in-memory doubles for the desktop and the network. A call passes the access
 * table first, then argument decoding and the path or URL scope, and only then reaches the file
 * system, the desktop or HTTP. Some calls hand out a numeric handle that later calls use, so their
 * order matters. The fixture gives each test its own temporary data folder, context and service
 * object. The updater tests sign their own downloads with keys made on the spot.
 */
#include "core/platform_services.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>

#include "../support/test_files.hpp"
#include "core/minisign.hpp"
#include "core/updater.hpp"

using namespace fennorbeck::host;
using nlohmann::json;
namespace fs = std::filesystem;
using fennorbeck::host::testing::read_file;
using fennorbeck::host::testing::TempDir;
using fennorbeck::host::testing::write_file;

namespace {

// Records what the services ask of the desktop and answers on the spot. Dialogs of each kind give
// back dialog_answer and ignore their options, so a test sets the answer just before the call.
struct FakeNative : NativePlatform {
  std::vector<std::string> opened;
  std::vector<std::tuple<std::string, std::string, json>> events;
  json dialog_answer = nullptr;  // what the person picks; null is a cancelled dialog
  void dialog(const std::string&, const json&, Responder done) override {
    done(CommandReply::value(dialog_answer));
  }
  void clipboard(const std::string&, Responder done) override { done(CommandReply::value("clip")); }
  json window(const std::string&, const std::string& command, const json&) override {
    return command;
  }
  void open_default(const std::string& uri) override { opened.push_back(uri); }
  void emit(const std::string& target, const std::string& event, const json& payload) override {
    events.emplace_back(target, event, payload);
  }
  std::vector<std::string> handlers;
  void set_default_scheme_handler(const std::string& scheme,
                                  const std::string& desktop_id) override {
    handlers.push_back(scheme + " " + desktop_id);
  }
  void restart() override {}
};

// Answers from a table of URL -> response; records what was asked. Bodies are delivered in
// chunks of at most chunk_size bytes, as a network would.
struct FakeHttp : HttpClient {
  // send() holds this for the log and the table lookup, since requests may come from a thread
  // other than the test's.
  std::mutex m;
  std::map<std::string, HttpResponse> responses;
  std::vector<std::string> requested;
  std::size_t chunk_size = 4;
  HttpResponse send(const HttpRequest& req, const std::shared_ptr<std::atomic<bool>>&,
                    std::size_t) override {
    HttpResponse r;
    {
      std::lock_guard lock(m);
      // Logged before the lookup, so a request to an unlisted address shows up too. That lets a
      // test prove that a URL was not even tried.
      requested.push_back(req.url);
      auto it = responses.find(req.url);
      // An address without an entry behaves like a refused connection.
      if (it == responses.end()) throw std::runtime_error("http request: connection refused");
      r = it->second;
    }
    r.url = req.url;
    // Reported for every status, error answers included, with the full body size as the announced
    // length. The receiver has to look at the status itself.
    if (req.on_head) req.on_head(r.status, r.body.size());
    // With the default size of 4, a body of 9 bytes arrives as 4, 4 and 1. An empty body makes no
    // chunk call.
    for (std::size_t at = 0; req.on_chunk && at < r.body.size(); at += chunk_size)
      req.on_chunk(std::min(chunk_size, r.body.size() - at));
    return r;
  }
};

HttpResponse ok_body(std::string_view text, int status = 200, HttpHeaders headers = {}) {
  HttpResponse r;
  r.status = status;
  r.status_text = "OK";
  r.headers = std::move(headers);
  r.body.assign(text.begin(), text.end());
  return r;
}

// The service object refers to the context and the desktop double, so it is declared after both
// and released first.
struct PlatformServicesTest : ::testing::Test {
  TempDir tmp;
  const fs::path& root = tmp.path;
  std::unique_ptr<AppContext> ctx;
  FakeNative native;
  std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
  std::unique_ptr<PlatformServices> services;

  void SetUp() override {
    fs::create_directories(root / "data/agent-saves");
    AppConfig c = compiled_config();
    c.service_origins = {"https://downloads.example.com", "https://cloud.example.com",
                         "https://api.example.com", "https://storage.example.com"};
    c.updater_endpoint = "https://downloads.example.com/latest.json";
    ctx = build_context(c);
    // Done after build_context, which works out its folders from the environment, and before the
    // services are created, so file access stays inside the temporary folder.
    ctx->dirs.data = ctx->dirs.local_data = root / "data";
    // The context is passed by reference and stays in use. The updater progress test changes the
    // key and the access table after this point and expects the services to notice.
    services = std::make_unique<PlatformServices>(*ctx, native, http);
  }
  void TearDown() override { services.reset(); }

  // Makes a service call as the main window and blocks until its reply. The responder refers to
  // the local promise, so this must not return early: after ten seconds a failure is recorded, but
  // get() goes on waiting. A name that the services do not take gets no reply, so such a name has
  // to be tried on the service object directly.
  CommandReply call(const std::string& name, const json& args, bool local = true) {
    std::promise<CommandReply> p;
    auto f = p.get_future();
    EXPECT_TRUE(services->call(name, args, "main", local,
                               [&p](CommandReply r) { p.set_value(std::move(r)); }));
    EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
    return f.get();
  }
};

std::string b64(const std::vector<std::uint8_t>& v) {
  // The library's length includes the closing zero byte, which the resize below removes. Three
  // input bytes need a buffer of 5 and leave 4 characters.
  std::string out(sodium_base64_ENCODED_LEN(v.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), v.data(), v.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A minisign key pair and signer, so tests sign their own fixtures.
struct TestKey {
  // Sizes of an Ed25519 public key and secret key, and of the key id that minisign stores next to
  // them.
  std::uint8_t pk[32], sk[64], id[8];
  explicit TestKey(std::uint8_t key_id = 1) {
    // sodium_init has to come before other library calls. It returns 1 when already initialised,
    // which is fine here, and a negative number on failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    // The id is made of consecutive bytes and not derived from the key, so key 1 has 1 to 8 and
    // key 50 has 50 to 57. Tests can therefore give two different keys the same id.
    for (int i = 0; i < 8; ++i) id[i] = static_cast<std::uint8_t>(key_id + i);
  }
  std::string public_file() const {
    // The decoded line is 2 bytes of algorithm, 8 of id and 32 of key, 42 in all.
    std::vector<std::uint8_t> blob = {'E', 'd'};
    blob.insert(blob.end(), id, id + 8);
    blob.insert(blob.end(), pk, pk + 32);
    return "untrusted comment: minisign public key\n" + b64(blob) + "\n";
  }
  // Builds a complete four-line signature file. The first signature covers the data, or its
  // 64-byte BLAKE2b digest when prehash is set, and the second covers the first signature together
  // with the trusted comment.
  std::string sign(const std::vector<std::uint8_t>& data, bool prehash,
                   const std::string& comment = "file:update") const {
    std::uint8_t sig[64];
    if (prehash) {
      std::uint8_t digest[64];
      crypto_generichash(digest, 64, data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(sig, nullptr, digest, 64, sk);
    } else {
      crypto_sign_detached(sig, nullptr, data.data(), data.size(), sk);
    }
    // The second letter tells the verifier which form was signed: capital D for the digest, small
    // d for the data itself.
    std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehash ? 'D' : 'd')};
    line.insert(line.end(), id, id + 8);
    line.insert(line.end(), sig, sig + 64);
    // Signing the comment together with the signature ties the two together, so neither can be
    // exchanged without the other being noticed.
    std::vector<std::uint8_t> global_msg(sig, sig + 64);
    global_msg.insert(global_msg.end(), comment.begin(), comment.end());
    std::uint8_t global[64];
    crypto_sign_detached(global, nullptr, global_msg.data(), global_msg.size(), sk);
    return "untrusted comment: signature\n" + b64(line) + "\ntrusted comment: " + comment + "\n" +
           b64({global, global + 64}) + "\n";
  }
};

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST_F(PlatformServicesTest, UngrantedCallsAndForeignPagesAreRefusedWithTheAclError) {
  // The cases cover commands that are known but not granted, a service that does not exist and a
  // name without a command part. The reply has the same wording for each of them, so it does not
  // tell a page which services exist.
  const std::pair<const char*, json> refused[] = {
      {"plugin:fs|remove", {{"path", (root / "data/agent-saves/a").string()}}},
      {"plugin:clipboard-manager|write_text", {{"text", "x"}}},
      {"plugin:shell|execute", {{"program", "sh"}}},
      {"plugin:window|set_focus", json::object()},
      {"plugin:updater|check", json::object()},  // only the set-up step grants it
      {"plugin:nosuch|thing", json::object()},
      {"plugin:fs", json::object()},
  };
  for (const auto& [name, args] : refused) {
    auto r = call(name, args);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.payload, std::string("Command ") + name + " not allowed by ACL");
  }
  auto foreign = call("plugin:app|version", json::object(), /*local=*/false);
  EXPECT_EQ(foreign.payload, "Command plugin:app|version not allowed by ACL");
  // False leaves the name to another handler. This goes to the service object directly, because
  // the call() helper would wait for a reply that does not come.
  EXPECT_FALSE(services->call("autosave_list", json::object(), "main", true, [](CommandReply) {}))
      << "host commands are not platform services";
  EXPECT_TRUE(native.opened.empty());
}

TEST_F(PlatformServicesTest, FileAccessWorksInsideTheScopeAndNowhereElse) {
  const fs::path inside = root / "data/agent-saves/design.vemb";
  auto w = call("plugin:fs|write_file", {{"path", inside.string()}, {"data", {1, 2, 3}}});
  ASSERT_TRUE(w.ok) << w.payload;
  // No temporary file may be left beside the target once the write has been answered.
  EXPECT_FALSE(fs::exists(inside.string() + ".tmp"));
  EXPECT_EQ(call("plugin:fs|read_file", {{"path", inside.string()}}).payload, "[1,2,3]");
  EXPECT_EQ(call("plugin:fs|exists", {{"path", inside.string()}}).payload, "true");
  auto dir = json::parse(
      call("plugin:fs|read_dir", {{"path", (root / "data/agent-saves").string()}}).payload);
  // A single entry also shows that the write left nothing else in the folder.
  ASSERT_EQ(dir.size(), 1u);
  EXPECT_EQ(dir[0]["name"], "design.vemb");

  // The second path starts inside the folder and climbs out through .., ending at the same file as
  // the first.
  const std::string outside[] = {(root / "data/design.vemb").string(),
                                 (root / "data/agent-saves/../design.vemb").string(), "/etc/passwd",
                                 "agent-saves/design.vemb"};
  for (const auto& p : outside) {
    auto r = call("plugin:fs|write_file", {{"path", p}, {"data", {1}}});
    EXPECT_FALSE(r.ok) << p;
    // The message repeats the path as the caller wrote it, not its resolved form.
    EXPECT_EQ(r.payload, "forbidden path: " + p);
  }
  EXPECT_FALSE(fs::exists(root / "data/design.vemb")) << "nothing written outside the scope";
  EXPECT_EQ(call("plugin:fs|read_file", {{"path", "/etc/passwd"}}).payload,
            "forbidden path: /etc/passwd");

  // The path is in scope, so the refusal can only come from 300 not fitting in a byte. The error
  // names the argument and the full plugin command.
  auto bad = call("plugin:fs|write_file", {{"path", inside.string()}, {"data", {300}}});
  EXPECT_EQ(bad.payload.rfind("invalid args `data` for command `plugin:fs|write_file`: ", 0), 0u)
      << bad.payload;
}

TEST_F(PlatformServicesTest, AgentSavesFolderFromPathServiceIsWritableByHandleAndReadableByLines) {
  auto dir = call("plugin:path|resolve_directory",
                  {{"directory", "AppLocalData"}, {"path", "agent-saves"}});
  ASSERT_TRUE(dir.ok) << dir.payload;
  // The reply is JSON text, so the path has to be parsed out of its quotes before it can be
  // extended.
  const std::string file = json::parse(dir.payload).get<std::string>() + "/notes.txt";
  auto rid =
      call("plugin:fs|open", {{"path", file}, {"options", {{"write", true}, {"create", true}}}});
  ASSERT_TRUE(rid.ok) << rid.payload;
  // The reply is the number of bytes written: a, carriage return, line feed, b and line feed make
  // 5.
  EXPECT_EQ(
      call("plugin:fs|write", {{"rid", json::parse(rid.payload)}, {"data", bytes("a\r\nb\n")}})
          .payload,
      "5");
  EXPECT_EQ(call("plugin:resources|close", {{"rid", json::parse(rid.payload)}}).payload, "null");
  // The number stays known to the page after closing, so a write through it has to fail and must
  // not reach the file.
  EXPECT_FALSE(call("plugin:fs|write", {{"rid", json::parse(rid.payload)}, {"data", {1}}}).ok)
      << "closed";

  auto lines = json::parse(call("plugin:fs|read_text_file_lines", {{"path", file}}).payload);
  std::vector<json> got;
  // Two lines need three reads, because the end is reported by a separate answer of null and true.
  // Both line endings are stripped, so the first line is a without its carriage return.
  for (int i = 0; i < 3; ++i)
    got.push_back(
        json::parse(call("plugin:fs|read_text_file_lines_next", {{"rid", lines}}).payload));
  EXPECT_EQ(got, (std::vector<json>{{"a", false}, {"b", false}, {nullptr, true}}));
  EXPECT_FALSE(call("plugin:path|resolve_directory", {{"directory", "Nowhere"}}).ok);
}

TEST_F(PlatformServicesTest, HttpFetchFollowsOnlyUrlsInsideTheScope) {
  http->responses["https://api.example.com/v1/me"] =
      ok_body("{\"id\":1}", 200, {{"Content-Type", "application/json"}});
  http->responses["https://api.example.com/go"] =
      ok_body("", 302, {{"Location", "https://evil.example.net/steal"}});

  // fetch checks the URL and answers with a handle. The status comes from fetch_send and the body
  // from fetch_read_body, each called with that same handle.
  auto rid =
      call("plugin:http|fetch",
           {{"clientConfig", {{"method", "GET"}, {"url", "https://api.example.com/v1/me"}}}});
  ASSERT_TRUE(rid.ok) << rid.payload;
  auto head =
      json::parse(call("plugin:http|fetch_send", {{"rid", json::parse(rid.payload)}}).payload);
  EXPECT_EQ(head["status"], 200);
  // The body comes back as a JSON array of byte values, not as text.
  EXPECT_EQ(call("plugin:http|fetch_read_body", {{"rid", json::parse(rid.payload)}}).payload,
            json(bytes("{\"id\":1}")).dump());

  // A URL outside the scope is refused by fetch itself, so no handle is given out for it.
  for (const char* url : {"http://api.example.com/v1/me", "https://api.example.com.evil.net/",
                          "https://example.org/"}) {
    auto r = call("plugin:http|fetch", {{"clientConfig", {{"url", url}}}});
    EXPECT_EQ(r.payload, std::string("url not allowed on the configured scope: ") + url);
  }
  auto hop = call("plugin:http|fetch", {{"clientConfig", {{"url", "https://api.example.com/go"}}}});
  // The first address is in scope, so this step succeeds. The redirect is only met while sending,
  // and the error then names its target.
  ASSERT_TRUE(hop.ok);
  auto sent = call("plugin:http|fetch_send", {{"rid", json::parse(hop.payload)}});
  EXPECT_EQ(sent.payload,
            "url not allowed on the configured scope: https://evil.example.net/steal");
  std::lock_guard lock(http->m);
  // The log holds attempts as well as successes, so this shows that the redirect target was
  // refused before it was contacted.
  for (const auto& u : http->requested) EXPECT_EQ(u.rfind("https://api.example.com/", 0), 0u) << u;
}

TEST_F(PlatformServicesTest, ShellOpenNeverRunsPrograms) {
  EXPECT_TRUE(call("plugin:shell|open", {{"path", "https://fennorbeck.example/help"}}).ok);
  // Both files exist and can be read. tool.sh is also given execute permission below.
  const fs::path doc = root / "notes.txt", prog = root / "tool.sh";
  write_file(doc, "hi");
  write_file(prog, "#!/bin/sh\n");
  ::chmod(prog.c_str(), 0755);
  EXPECT_TRUE(call("plugin:shell|open", {{"path", doc.string()}}).ok);
  // Besides the program, this tries a URL whose scheme would run script and a command line that is
  // neither a URL nor an existing path.
  for (const std::string& target :
       {prog.string(), std::string("javascript:alert(1)"), std::string("sh -c id")})
    EXPECT_FALSE(call("plugin:shell|open", {{"path", target}}).ok) << target;
  EXPECT_EQ(native.opened, (std::vector<std::string>{"https://fennorbeck.example/help",
                                                     "file://" + doc.string()}));
}

TEST_F(PlatformServicesTest, DeepLinksAreKeptAtLaunchAndSentLater) {
  EXPECT_EQ(call("plugin:deep-link|get_current", json::object()).payload, "null");
  // True marks links that arrive at launch, when no page is listening yet, so they are stored and
  // no event is sent. The second link is dropped because its scheme is not the application's.
  services->deep_link_opened({"fennorbeck://auth?code=1", "https://not-ours.example/"}, true);
  EXPECT_EQ(call("plugin:deep-link|get_current", json::object()).payload,
            R"(["fennorbeck://auth?code=1"])");
  EXPECT_TRUE(native.events.empty());
  // False marks a link that arrives while the application runs, which goes out as an event
  // straight away.
  services->deep_link_opened({"fennorbeck://open?id=2"}, false);
  ASSERT_EQ(native.events.size(), 1u);
  EXPECT_EQ(std::get<1>(native.events[0]), "deep-link://new-url");
  EXPECT_EQ(std::get<2>(native.events[0]), json({"fennorbeck://open?id=2"}));
  EXPECT_FALSE(call("plugin:deep-link|register", {{"protocol", "http"}}).ok)
      << "only the configured scheme";

  // Registering writes the desktop entry under this folder, so it has to be set before the call to
  // keep the real user folder untouched.
  setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
  auto reg = call("plugin:deep-link|register", {{"protocol", "fennorbeck"}});
  ASSERT_TRUE(reg.ok) << reg.payload;
  const std::string desktop_id = ctx->config.identifier + ".desktop";
  const std::string text = read_file(root / "xdg/applications" / desktop_id);
  EXPECT_NE(text.find("MimeType=x-scheme-handler/fennorbeck;"), std::string::npos) << text;
  EXPECT_NE(text.find("%u"), std::string::npos) << "the URL is handed to the application";
  // The entry's file name and the handler id have to be the same, or the desktop could not find
  // the entry for the scheme.
  EXPECT_EQ(native.handlers, (std::vector<std::string>{"fennorbeck " + desktop_id}));
}

TEST_F(PlatformServicesTest, APickedPathJoinsTheFileScopeAloneForItsKindOfAccess) {
  fs::create_directories(root / "docs/folder");
  fs::create_directories(root / "out");
  const fs::path opened = root / "docs/design.vemb", sibling = root / "docs/other.vemb";
  const fs::path saved = root / "out/sheet.pdf", folder = root / "docs/folder";
  write_file(opened, "abc");
  write_file(sibling, "zzz");
  write_file(folder / "inside.txt", "in");
  // The save target already exists, so the check of its contents at the end shows a replacement
  // and not just a new file.
  write_file(saved, "old");
  EXPECT_EQ(call("plugin:fs|read_file", {{"path", opened.string()}}).payload,
            "forbidden path: " + opened.string())
      << "nothing is picked yet";

  // Cancelled dialogs and message boxes widen nothing, whatever they answer.
  native.dialog_answer = nullptr;
  EXPECT_EQ(call("plugin:dialog|open", json::object()).payload, "null");
  // The message box returns this path, yet the sibling must still be refused in the table below.
  // What widens the scope is the kind of dialog, not the answer.
  native.dialog_answer = sibling.string();
  EXPECT_TRUE(call("plugin:dialog|message", {{"message", "hi"}}).ok);
  // An open dialog (one file, then several), and a save dialog.
  native.dialog_answer = opened.string();
  EXPECT_EQ(call("plugin:dialog|open", json::object()).payload, json(opened.string()).dump());
  // With several allowed, the answer is an array even for one pick, so the service has to take in
  // each element.
  native.dialog_answer = json::array({folder.string()});
  EXPECT_TRUE(call("plugin:dialog|open", {{"multiple", true}, {"directory", true}}).ok);
  native.dialog_answer = saved.string();
  EXPECT_TRUE(call("plugin:dialog|save", {{"defaultPath", "sheet.pdf"}}).ok);

  struct Case {
    const char* command;
    fs::path path;
    bool allowed;
  };
  // A pick is compared as a whole resolved path. The climb through docs/folder/.. ends at the
  // picked file and is accepted, while sheet.pdf.bak is refused although the picked name is its
  // prefix.
  const Case cases[] = {
      {"read_file", opened, true},
      {"read_file", root / "docs/folder/../design.vemb", true},  // the same file
      {"write_file", opened, false},                             // open grants reading only
      {"read_file", sibling, false},
      {"read_dir", folder, true},
      {"read_dir", root / "docs", false},           // the folder around a pick does not join
      {"read_file", folder / "inside.txt", false},  // nor what a picked folder holds
      {"write_file", saved, true},
      {"read_file", saved, false},  // save grants writing only
      {"write_file", root / "out/sheet.pdf.bak", false},
      {"write_file", root / "out/other.pdf", false},
  };
  for (const auto& c : cases) {
    json args = {{"path", c.path.string()}};
    if (std::string(c.command) == "write_file") args["data"] = {1, 2};
    auto r = call(std::string("plugin:fs|") + c.command, args);
    EXPECT_EQ(r.ok, c.allowed) << c.command << " " << c.path << ": " << r.payload;
    // A refusal outside the picks reads the same as any other path outside the scope.
    if (!c.allowed) EXPECT_EQ(r.payload, "forbidden path: " + c.path.string());
  }
  // The table writes bytes 1 and 2 to the saved file, its only permitted write. The two files
  // checked next must keep the text they started with.
  EXPECT_EQ(read_file(saved), std::string("\x01\x02"));
  EXPECT_EQ(read_file(opened), "abc");
  EXPECT_EQ(read_file(sibling), "zzz");
  // Opening by handle follows the same kinds: read-only on the opened file, not for writing.
  EXPECT_TRUE(call("plugin:fs|open", {{"path", opened.string()}}).ok);
  // Read access from the open dialog must not turn into write access through a handle. The same
  // file was opened for reading just above.
  EXPECT_EQ(
      call("plugin:fs|open", {{"path", opened.string()}, {"options", {{"write", true}}}}).payload,
      "forbidden path: " + opened.string());
}

TEST_F(PlatformServicesTest, ServicesAreRegisteredInOrderWithAnEmptySignInSheet) {
  // The order of the three groups is part of what is checked: platform services, then the
  // self-update pair, then the built-in ones.
  const std::vector<std::string> platform = {
      "dialog", "fs", "deep-link", "shell", "clipboard-manager", "http", "sign-in-sheet"};
  const std::vector<std::string> self_update = {"updater", "process"};
  const std::vector<std::string> built_in = {"app",       "event",   "path",
                                             "resources", "webview", "window"};
  std::vector<std::string> all = platform;
  all.insert(all.end(), self_update.begin(), self_update.end());
  all.insert(all.end(), built_in.begin(), built_in.end());
  EXPECT_EQ(services->services(), all);

  // The sign-in sheet has no commands: no permission can name one, and every call is refused.
  EXPECT_TRUE(service_commands().at("sign-in-sheet").empty());
  AccessTable acl;
  EXPECT_THROW(acl.add_set({{"identifier", "x"},
                            {"windows", {"main"}},
                            {"permissions", {"sign-in-sheet:allow-open"}}}),
               std::runtime_error);
  EXPECT_EQ(call("plugin:sign-in-sheet|open", json::object()).payload,
            "Command plugin:sign-in-sheet|open not allowed by ACL");

  // Builds without self-update register neither the updater nor the process service.
  AppContext without = *ctx;
  // Changed on a copy of the context, so the fixture's own service object keeps its settings.
  without.config.self_update = false;
  PlatformServices store_build(without, native, http);
  all = platform;
  all.insert(all.end(), built_in.begin(), built_in.end());
  EXPECT_EQ(store_build.services(), all);
}

TEST(Minisign, VerifiesOnlyUntamperedDataSignedByTheKey) {
  TestKey key(1), other(50);
  const auto data = bytes("release 1.6.0 payload");
  // Both signature forms have to be accepted and have to fail in the same ways.
  for (bool prehash : {false, true}) {
    const auto sig = key.sign(data, prehash);
    EXPECT_EQ(minisign_verify(key.public_file(), sig, data), "") << prehash;
    auto tampered = data;
    // Flips a single bit in a copy, leaving the original for the later checks.
    tampered[0] ^= 1;
    EXPECT_NE(minisign_verify(key.public_file(), sig, tampered), "");
    std::uint8_t saved[8];
    std::memcpy(saved, other.id, 8);
    // With its own id the other key is turned away at the id comparison. Borrowing the id gets
    // past that, so here the signature check itself has to fail.
    std::memcpy(other.id, key.id, 8);  // same key id, different key
    EXPECT_NE(minisign_verify(other.public_file(), sig, data), "");
    // The id is put back for the next check, which expects the message about a different key, and
    // for the second round of the loop.
    std::memcpy(other.id, saved, 8);
    EXPECT_EQ(minisign_verify(other.public_file(), sig, data), "signed with a different key");
    std::string forged = sig;
    // Both texts are 11 characters long, so the layout stays the same and the data signature stays
    // valid. Only the signature over the comment can reveal the change.
    forged.replace(forged.find("file:update"), 11, "file:evil!!");
    EXPECT_EQ(minisign_verify(key.public_file(), forged, data),
              "trusted comment signature does not match");
  }
  // The cases are an empty text, a line that is not base64, and four lines that have the right
  // count but no usable content. Each has to give an error message and not a crash or an empty
  // string, which would mean success.
  for (const char* junk : {"", "untrusted comment: x\n!!!\n", "a\nb\nc\nd\n"})
    EXPECT_NE(minisign_verify(key.public_file(), junk, data), "") << junk;
}

TEST(Updater, InstallsOnlyAVerifiedDownload) {
  TestKey key(1), other(50);
  const TempDir tmp;
  const fs::path& dir = tmp.path;
  write_file(dir / "app", "old");
  const auto payload = bytes("new build");
  auto http = std::make_shared<FakeHttp>();
  // The manifest carries the whole signature file encoded once more as base64, although two of its
  // lines are base64 already. The public key in the settings below is wrapped the same way.
  auto manifest = [&](const std::string& sig) {
    return json{{"version", "1.6.0"},
                {"notes", "fixes"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", "https://downloads.example.com/app-1.6.0"}, {"signature", sig}}}}}}
        .dump();
  };
  http->responses["https://downloads.example.com/app-1.6.0"] = ok_body("new build");
  const auto pub = key.public_file();
  UpdaterSettings s{"https://downloads.example.com/latest.json", b64(bytes(pub)), "1.5.0",
                    "linux-x86_64", dir / "app"};

  Updater updater(s, http);
  // Signed with another key: refused, and nothing to install.
  const auto bad_sig = other.sign(payload, true);
  // The signature is well formed and fits the payload, but was made with a key other than the
  // configured one.
  http->responses[s.endpoint] = ok_body(manifest(b64(bytes(bad_sig))));
  // check() offers the update from its version alone. The signature is tested only once the
  // download is there.
  EXPECT_EQ(updater.check()["version"], "1.6.0");
  try {
    updater.download();
    ADD_FAILURE() << "an update signed with another key was accepted";
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("verify update: ", 0), 0u) << e.what();
  }
  // A failed verification must leave nothing behind for install() to use, which is why the old
  // file is still expected below.
  EXPECT_THROW(updater.install(), CommandError);
  auto installed = [&] { return read_file(dir / "app"); };
  EXPECT_EQ(installed(), "old");

  const auto good_sig = key.sign(payload, true);
  http->responses[s.endpoint] = ok_body(manifest(b64(bytes(good_sig))));
  // Checked again so that the updater takes up the new signature. An installation needs check,
  // download and install in that order.
  updater.check();
  EXPECT_EQ(updater.download()["length"], payload.size());
  updater.install();
  EXPECT_EQ(installed(), "new build");

  // Not newer: nothing to offer.
  http->responses[s.endpoint] = ok_body(json{{"version", "1.5.0"}}.dump());
  // The offered version equals the current 1.5.0, so the answer is null. The manifest has no
  // platforms list, so the version has to be compared before that list is needed.
  EXPECT_TRUE(updater.check().is_null());
}

TEST(Updater, ComparesVersionsNumerically) {
  // As text, 1.10.0 would sort before 1.9.9. Each part is compared as a number, so 10 is larger
  // than 9.
  EXPECT_EQ(compare_versions("1.10.0", "1.9.9"), 1);
  // A leading v is ignored and a part left out counts as 0.
  EXPECT_EQ(compare_versions("v1.5.0", "1.5"), 0);
  // A pre-release sorts before the release it leads to.
  EXPECT_EQ(compare_versions("1.6.0-rc.1", "1.6.0"), -1);
  EXPECT_EQ(compare_versions("1.5.0", "1.5.1"), -1);
}

TEST_F(PlatformServicesTest, UpdaterDownloadReportsStartedProgressAndFinishedToTheCallingWindow) {
  TestKey key(9);
  // 29 bytes is not a multiple of the chunk size of 4, so the last chunk is a short one.
  const auto payload = bytes("a new build of twenty-nine b.");
  const std::string url = "https://downloads.example.com/app-1.6.0";
  ctx->config.updater_pubkey = b64(bytes(key.public_file()));
  // Without this set the access table refuses the updater commands before they reach the updater.
  ctx->access.add_set_text(self_update_set_text());
  http->responses[ctx->config.updater_endpoint] = ok_body(
      json{{"version", "1.6.0"},
           {"platforms",
            {{"linux-x86_64", {{"url", url}, {"signature", b64(bytes(key.sign(payload, true)))}}}}}}
          .dump());
  http->responses[url] = ok_body(std::string(payload.begin(), payload.end()));
  // The check has to succeed first, because the download uses the address and signature it found.
  ASSERT_TRUE(call("plugin:updater|check", json::object()).ok);
  // Drops whatever came before, so that the first event below is the start of the download.
  native.events.clear();

  auto done = call("plugin:updater|download", json::object());
  ASSERT_TRUE(done.ok) << done.payload;
  ASSERT_GE(native.events.size(), 3u);
  for (const auto& [target, name, payload_] : native.events) {
    // The label is the one call() passes in, so progress goes to the window that asked for the
    // download.
    EXPECT_EQ(target, "main");
    EXPECT_EQ(name, "updater://download-progress");
  }
  EXPECT_EQ(std::get<2>(native.events.front()),
            json({{"event", "Started"}, {"data", {{"contentLength", payload.size()}}}}));
  EXPECT_EQ(std::get<2>(native.events.back()), json({{"event", "Finished"}}));
  std::size_t sum = 0;
  // Leaves out the first and last events, which are Started and Finished, and adds up the chunk
  // sizes between them.
  for (std::size_t i = 1; i + 1 < native.events.size(); ++i) {
    const json& e = std::get<2>(native.events[i]);
    EXPECT_EQ(e["event"], "Progress");
    sum += e["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(sum, payload.size());
  // The division rounds up: 29 bytes in chunks of 4 make 8 progress events, and with Started and
  // Finished that is 10.
  EXPECT_EQ(native.events.size(), 2 + (payload.size() + http->chunk_size - 1) / http->chunk_size);

  // A download the server refuses starts nothing and finishes nothing.
  http->responses[url] = ok_body("gone", 404);
  // The earlier check still stands, so the download can be asked for again. The HTTP double
  // reports the head and a 4-byte chunk for the 404 as well, so the service has to look at the
  // status before it sends its first event.
  native.events.clear();
  EXPECT_EQ(call("plugin:updater|download", json::object()).payload,
            "download update: server answered 404");
  EXPECT_TRUE(native.events.empty());
}
