/*
 * Serves the commands named "plugin:service|command" that a window sends to the desktop shell.
 * PlatformServices::call splits the name, asks the access tables for a scope, looks the handler up
 * in service_table and hands it a ServiceCall. A handler replies at once through direct, or from a
 * worker pool through task; an exception on either way becomes an error reply. State holds what
 * outlives one call: numbered resources (files, line readers, fetches), paths picked in dialogs,
 * the updater, the pool and the latest deep links. Calls that share a resource pass its number
 * along: fetch, for instance, returns the id that fetch_send and fetch_read_body need.
 */
#include "core/platform_services.hpp"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <variant>

#include "core/json_args.hpp"
#include "core/updater.hpp"

namespace fennorbeck::host {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxHttpBody = 256u << 20;
// Bytes travel as JSON number arrays (up to four characters each): keep reads bounded.
constexpr std::size_t kMaxFileRead = 256u << 20;

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// A fetch in flight or finished; fetch_send waits for it.
struct FetchState {
  // Guards done, response and error. The cancel flag is atomic and is set without this lock.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::optional<HttpResponse> response;
  std::string error;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// Handles of open files, line readers and fetches, by number.
class ResourceTable {
 public:
  struct File {
    // Writes to one file can run on several pool threads at once, so each holds this lock while it
    // uses the stream.
    std::mutex m;
    std::fstream stream;
  };
  struct Lines {
    std::mutex m;
    std::ifstream stream;
  };
  using Entry =
      std::variant<std::shared_ptr<File>, std::shared_ptr<Lines>, std::shared_ptr<FetchState>>;

  std::uint64_t add(Entry e) {
    std::lock_guard lock(m_);
    // Ids start at 1 and are not reused when an entry closes, so a stale id fails in get instead
    // of reaching a newer resource.
    const auto id = next_++;
    entries_[id] = std::move(e);
    return id;
  }
  template <class T>
  std::shared_ptr<T> get(std::uint64_t id, const char* step) {
    // The caller gets its own shared_ptr, so a resource closed while a task still uses it lives
    // until that task ends. An id of another kind of resource fails just like an unknown one.
    std::lock_guard lock(m_);
    auto it = entries_.find(id);
    if (it == entries_.end() || !std::holds_alternative<std::shared_ptr<T>>(it->second))
      throw CommandError(std::string(step) + ": unknown resource id " + std::to_string(id));
    return std::get<std::shared_ptr<T>>(it->second);
  }
  // Only raises the flags. The entries stay in the table, and each worker ends its fetch when the
  // HTTP client returns or throws.
  void cancel_fetches() {
    std::lock_guard lock(m_);
    for (auto& [id, e] : entries_)
      if (auto* f = std::get_if<std::shared_ptr<FetchState>>(&e)) (*f)->cancel->store(true);
  }
  bool close(std::uint64_t id) {
    std::lock_guard lock(m_);
    return entries_.erase(id) > 0;
  }

 private:
  std::mutex m_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, Entry> entries_;
};

}  // namespace

// Pool tasks keep references to this object, so it must outlive them; the destructor sees to that.
struct PlatformServices::State {
  AppContext& ctx;
  NativePlatform& native;
  std::shared_ptr<HttpClient> http;
  ResourceTable resources;
  PickedPaths picked;
  // Updater commands run on pool threads and may arrive together; the flag makes sure that just
  // one Updater is built.
  std::once_flag updater_once;
  std::unique_ptr<Updater> updater_instance;
  std::once_flag pool_once;
  std::unique_ptr<asio::thread_pool> pool;
  // Guards current_links, which deep_link_opened replaces and get_current reads.
  std::mutex links_mutex;
  std::vector<std::string> current_links;
  std::atomic<std::uint64_t> next_listener{1};

  State(AppContext& c, NativePlatform& n, std::shared_ptr<HttpClient> h)
      : ctx(c), native(n), http(std::move(h)) {}
  ~State() {
    // Joining in the destructor body lets queued and running tasks finish while the members they
    // refer to still exist.
    if (pool) pool->join();
  }

  // Built on first use: the context is filled in after the services are registered.
  Updater& updater() {
    std::call_once(updater_once, [this] {
      UpdaterSettings s;
      s.endpoint = ctx.config.updater_endpoint;
      s.pubkey_base64 = ctx.config.updater_pubkey;
      s.current_version = ctx.config.version;
      s.target = "linux-x86_64";
      std::error_code ec;
      // If the link can't be read, the error code absorbs the failure and install_path stays
      // empty.
      s.install_path = fs::read_symlink("/proc/self/exe", ec);
      updater_instance = std::make_unique<Updater>(std::move(s), http);
    });
    return *updater_instance;
  }

  // Both fn and respond run on a pool thread. An exception must not leave fn: ServiceCall::task
  // wraps its function in reply_of, and http_fetch catches inside its own.
  void run_task(std::function<CommandReply()> fn, Responder respond) {
    std::call_once(pool_once, [this] { pool = std::make_unique<asio::thread_pool>(8); });
    asio::post(*pool, [fn = std::move(fn), respond = std::move(respond)] { respond(fn()); });
  }

  std::map<std::string, fs::path> scope_vars() const {
    return {{"APPLOCALDATA", ctx.dirs.local_data},
            {"APPDATA", ctx.dirs.data},
            {"APPCONFIG", ctx.dirs.config},
            {"APPCACHE", ctx.dirs.cache},
            {"APPLOG", ctx.dirs.log}};
  }
};

namespace {

using State = PlatformServices::State;

// The single place where a handler's result or exception becomes a reply, used by both direct and
// task.
CommandReply reply_of(const std::function<json()>& fn) {
  try {
    return CommandReply::value(fn());
  } catch (const std::exception& e) {
    return CommandReply::error(e.what());
  }
}

// One admitted call of a platform service, as its handler sees it.
struct ServiceCall {
  // The references below are valid only until call returns. Work given to task must therefore copy
  // what it needs, and may keep a reference to state but not to the ServiceCall.
  State& state;
  const std::string& service;
  const std::string& command;
  const std::string& window;
  const json& args;
  const ArgReader& r;
  const Scope& scope;
  Responder respond;

  // Answers before the handler returns.
  void direct(const std::function<json()>& fn) { respond(reply_of(fn)); }
  // Answers later from the service's worker pool.
  void task(std::function<json()> fn) {
    // The responder moves into the task, so the handler can't answer through this ServiceCall
    // afterwards.
    state.run_task([fn = std::move(fn)] { return reply_of(fn); }, std::move(respond));
  }
  // An absolute path argument inside the file scope (or picked for this kind of access).
  fs::path path(const char* key, FileAccess access) const {
    // Handlers call this before queueing their work, so a refused path throws on the calling
    // thread and nothing has been touched yet.
    const std::string raw = r.text(key);
    if (!path_in_scope(scope, raw, state.scope_vars(), state.picked, access))
      throw CommandError("forbidden path: " + raw);
    return raw;
  }
};

using Handler = void (*)(ServiceCall&);

// ---- file helpers ------------------------------------------------------------------------------

json read_dir(const fs::path& p) {
  std::error_code ec;
  json out = json::array();
  // A failed step sets ec and ends the loop; the check after it then throws, so a partial listing
  // is not returned.
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // symlink_status does not follow links: a link to a folder is reported with isSymlink true and
    // isDirectory false.
    auto st = it->symlink_status(e2);
    out.push_back({{"name", it->path().filename().string()},
                   {"isDirectory", fs::is_directory(st)},
                   {"isFile", fs::is_regular_file(st)},
                   {"isSymlink", fs::is_symlink(st)}});
  }
  if (ec) throw CommandError("read dir: " + ec.message());
  return out;
}

Bytes read_bytes(const fs::path& p, const char* step) {
  std::error_code ec;
  auto size = fs::file_size(p, ec);
  if (ec) throw CommandError(std::string(step) + ": " + ec.message());
  // The limit is checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxFileRead) throw CommandError(std::string(step) + ": file too large");
  std::ifstream in(p, std::ios::binary);
  if (!in) throw CommandError(std::string(step) + ": " + errno_text(errno));
  Bytes out(size);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  // The file may have shrunk since its size was taken; gcount trims the buffer to the bytes really
  // read. Anything appended in the meantime is left out.
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// Appending writes to the file in place. Otherwise the data goes to a ".tmp" sibling that is
// renamed over the target, so a reader finds either the old content or the new, not half of it.
void write_bytes_atomically(const fs::path& p, const Bytes& data, bool append) {
  if (append) {
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out) throw CommandError("write file: " + errno_text(errno));
    return;
  }
  // The temporary file sits in the target's own folder, because a rename can't cross file systems.
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw CommandError("write file: " + errno_text(errno));
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    // Flushing first brings out write errors such as a full disk before the old file is replaced.
    out.flush();
    if (!out) throw CommandError("write file: " + errno_text(errno));
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw CommandError("write file: " + ec.message());
  }
}

// A missing options object or key counts as false; a key whose value is not a boolean throws.
bool option_flag(const ArgReader& r, const char* key) {
  const json* opts = r.find("options");
  return opts && opts->is_object() && opts->value(key, false);
}

// ---- fs ----------------------------------------------------------------------------------------

void fs_exists(ServiceCall& c) {
  c.task([p = c.path("path", FileAccess::Read)] { return json(fs::exists(p)); });
}

void fs_mkdir(ServiceCall& c) {
  // The captures are evaluated here, on the calling thread, so the scope check precedes the task.
  // Making a folder that already exists is not an error in either mode.
  c.task([p = c.path("path", FileAccess::Write), recursive = option_flag(c.r, "recursive")] {
    std::error_code ec;
    if (recursive)
      fs::create_directories(p, ec);
    else
      fs::create_directory(p, ec);
    if (ec) throw CommandError("mkdir: " + ec.message());
    return json(nullptr);
  });
}

void fs_read_dir(ServiceCall& c) {
  c.task([p = c.path("path", FileAccess::Read)] { return read_dir(p); });
}

void fs_read_file(ServiceCall& c) {
  c.task([p = c.path("path", FileAccess::Read)] { return json(read_bytes(p, "read file")); });
}

void fs_read_text_file(ServiceCall& c) {
  c.task([p = c.path("path", FileAccess::Read)] {
    auto b = read_bytes(p, "read text file");
    return json(std::string(b.begin(), b.end()));
  });
}

void fs_read_text_file_lines(ServiceCall& c) {
  c.task([&state = c.state, p = c.path("path", FileAccess::Read)] {
    // The open reader is registered and its id returned; the lines are then fetched one by one
    // with read_text_file_lines_next.
    auto lines = std::make_shared<ResourceTable::Lines>();
    lines->stream.open(p);
    if (!lines->stream) throw CommandError("read text file lines: " + errno_text(errno));
    return json(state.resources.add(lines));
  });
}

// Answers [line, false] for each line and [null, true] at the end: a file holding "a\r\n" gives
// ["a", false] and then [null, true]. The reader stays registered until the resource is closed.
void fs_read_text_file_lines_next(ServiceCall& c) {
  auto lines = c.state.resources.get<ResourceTable::Lines>(c.r.u64("rid"), "read lines");
  c.task([lines] {
    // Two requests for the next line may run together; the lock gives each of them a whole line.
    std::lock_guard lock(lines->m);
    std::string line;
    if (std::getline(lines->stream, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return json::array({line, false});
    }
    return json::array({nullptr, true});
  });
}

void fs_write_file(ServiceCall& c) {
  const fs::path p = c.path("path", FileAccess::Write);
  c.task([p, data = c.r.bytes("data"), append = option_flag(c.r, "append")] {
    write_bytes_atomically(p, data, append);
    return json(nullptr);
  });
}

void fs_open(ServiceCall& c) {
  const bool append = option_flag(c.r, "append"), truncate = option_flag(c.r, "truncate");
  const bool create = option_flag(c.r, "create");
  // Append, create and truncate change the disk as well, so each implies write: {"create": true}
  // alone is checked against the write scope.
  const bool write = option_flag(c.r, "write") || append || create || truncate;
  const fs::path p = c.path("path", write ? FileAccess::Write : FileAccess::Read);
  c.task([&state = c.state, p, write, append, truncate, create] {
    auto file = std::make_shared<ResourceTable::File>();
    std::ios::openmode mode = std::ios::binary | std::ios::in;
    if (write) mode |= std::ios::out;
    if (append) mode |= std::ios::app;
    if (truncate) mode |= std::ios::trunc;
    // Opening for reading and writing does not create a missing file, so an empty one is made
    // first.
    if (create && !fs::exists(p)) std::ofstream(p, std::ios::binary).close();
    file->stream.open(p, mode);
    if (!file->stream) throw CommandError("open: " + errno_text(errno));
    return json(state.resources.add(file));
  });
}

void fs_write(ServiceCall& c) {
  const auto rid = c.r.u64("rid");
  auto data = c.r.bytes("data");
  auto file = c.state.resources.get<ResourceTable::File>(rid, "write");
  c.task([file, data = std::move(data)] {
    std::lock_guard lock(file->m);
    file->stream.write(reinterpret_cast<const char*>(data.data()),
                       static_cast<std::streamsize>(data.size()));
    // Without the flush, a failed write could stay hidden in the stream's buffer and the call
    // would report success.
    file->stream.flush();
    if (!file->stream) throw CommandError("write: " + errno_text(errno));
    return json(data.size());
  });
}

void resources_close(ServiceCall& c) {
  const auto rid = c.r.u64("rid");
  // An unknown id also answers null. A task still using the resource keeps it alive, so the stream
  // closes when its last user is done.
  c.direct([&] {
    c.state.resources.close(rid);
    return json(nullptr);
  });
}

// ---- path --------------------------------------------------------------------------------------

json path_basename(const ArgReader& r) {
  fs::path p(r.text("path"));
  // With a trailing slash the filename is empty, so the parent supplies it: "/a/b/" becomes "/a/b"
  // and then "b".
  auto name = (p.has_filename() ? p : p.parent_path()).filename().string();
  if (const json* ext = r.find("ext"); ext && ext->is_string()) {
    const std::string e = *ext;
    // The extension is removed only if something remains: "notes.txt" with ".txt" gives "notes",
    // while a file named ".txt" keeps its name.
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
      name.resize(name.size() - e.size());
  }
  return name;
}

json path_extname(const ArgReader& r) {
  auto ext = fs::path(r.text("path")).extension().string();
  // The leading dot is dropped: "a.tar.gz" gives "gz". A name such as ".bashrc" has no extension
  // and gives an empty string.
  return ext.empty() ? "" : ext.substr(1);
}

json path_joined(const ArgReader& r, fs::path out) {
  const json& parts = r.any("paths");
  if (!parts.is_array()) r.fail("paths", "invalid type, expected a sequence");
  for (const auto& p : parts) {
    if (!p.is_string()) r.fail("paths", "invalid type, expected a sequence of strings");
    // An absolute part replaces everything gathered before it: "a" and then "/b" gives "/b".
    out /= p.get<std::string>();
  }
  // Normalising works on the text alone, without looking at the disk or at links: "a" joined with
  // "../b" gives "b".
  return out.lexically_normal().string();
}

// Accepts the folder's name ("AppLocalData"); unknown names fail.
json path_resolve_directory(const ArgReader& r, const AppDirs& dirs) {
  const std::string d = r.text("directory");
  const char* home = std::getenv("HOME");
  // Without HOME, the personal folders are placed under "/".
  const fs::path h = home ? home : "/";
  const std::map<std::string, fs::path> table = {
      {"AppData", dirs.data},
      {"AppLocalData", dirs.local_data},
      {"AppConfig", dirs.config},
      {"AppCache", dirs.cache},
      {"AppLog", dirs.log},
      {"Home", h},
      {"Desktop", h / "Desktop"},
      {"Document", h / "Documents"},
      {"Download", h / "Downloads"},
      {"Picture", h / "Pictures"},
      {"Temp", fs::temp_directory_path()},
  };
  auto it = table.find(d);
  if (it == table.end()) throw CommandError("resolve directory: unknown directory " + d);
  fs::path out = it->second;
  // This only computes a path and reads no file. The file scope is checked when an fs command is
  // given the result.
  if (auto sub = r.optional_text("path")) out /= *sub;
  return out.lexically_normal().string();
}

// The path service's commands answer at once from their arguments alone.
template <json (*Query)(const ServiceCall&)>
void path_command(ServiceCall& c) {
  // Taking the query as a template argument gives each one a plain function with the Handler
  // signature, as the service table requires.
  c.direct([&] { return Query(c); });
}

json q_basename(const ServiceCall& c) { return path_basename(c.r); }
json q_dirname(const ServiceCall& c) { return fs::path(c.r.text("path")).parent_path().string(); }
json q_extname(const ServiceCall& c) { return path_extname(c.r); }
json q_is_absolute(const ServiceCall& c) { return fs::path(c.r.text("path")).is_absolute(); }
json q_normalize(const ServiceCall& c) {
  return fs::path(c.r.text("path")).lexically_normal().string();
}
json q_join(const ServiceCall& c) { return path_joined(c.r, fs::path()); }
// Starts from the process's working directory, which an absolute part in "paths" discards.
json q_resolve(const ServiceCall& c) { return path_joined(c.r, fs::current_path()); }
json q_resolve_directory(const ServiceCall& c) {
  return path_resolve_directory(c.r, c.state.ctx.dirs);
}

// ---- http --------------------------------------------------------------------------------------

HttpRequest fetch_request(const ArgReader& r) {
  // Only the url is required. The method defaults to GET, header entries that are not a pair of
  // strings are skipped, and a missing or null data leaves the body empty.
  const json& cfg = r.any("clientConfig");
  if (!cfg.is_object() || !cfg.contains("url") || !cfg["url"].is_string())
    r.fail("clientConfig", "missing field `url`");
  HttpRequest req;
  req.url = cfg["url"];
  req.method = cfg.value("method", std::string("GET"));
  if (cfg.contains("headers") && cfg["headers"].is_array())
    for (const auto& h : cfg["headers"])
      if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
        req.headers.emplace_back(h[0], h[1]);
  if (cfg.contains("data") && !cfg["data"].is_null()) {
    try {
      req.body = bytes_from_json(cfg["data"]);
    } catch (const std::invalid_argument& e) {
      r.fail("clientConfig", e.what());
    }
  }
  return req;
}

// Sends the request, following redirects here so that every hop stays inside the URL scope.
HttpResponse send_in_scope(HttpClient& http, HttpRequest req, const Scope& scope,
                           const std::shared_ptr<std::atomic<bool>>& cancel) {
  // Five redirects are followed, at hops 0 to 4; one more, at hop 5, throws. One fetch thus sends
  // at most six requests.
  for (int hop = 0;; ++hop) {
    HttpResponse resp = http.send(req, cancel, kMaxHttpBody);
    // 304 lies in the redirect range but means "not modified", so it goes back to the caller like
    // any final answer.
    if (resp.status < 300 || resp.status >= 400 || resp.status == 304) return resp;
    std::string location;
    // Header names are case-insensitive. Without a Location there is nowhere to go, and the
    // response is returned as it is.
    for (const auto& [k, v] : resp.headers)
      if (strcasecmp(k.c_str(), "location") == 0) location = v;
    if (location.empty()) return resp;
    if (hop >= 5) throw std::runtime_error("http request: too many redirects");
    if (location.rfind("/", 0) == 0) {
      auto scheme_end = req.url.find("://");
      auto path_start = req.url.find('/', scheme_end + 3);
      location = req.url.substr(0, path_start) + location;
    }
    // The first URL was checked by http_fetch; each later one is checked here before anything is
    // sent to it.
    if (!url_in_scope(scope, location))
      throw std::runtime_error("url not allowed on the configured scope: " + location);
    req.url = location;
    // A 303 asks for the result to be fetched with GET. The other redirects repeat the same method
    // and body.
    if (resp.status == 303) {
      req.method = "GET";
      req.body.clear();
    }
  }
}

void http_fetch(ServiceCall& c) {
  HttpRequest req = fetch_request(c.r);
  // Refused before a resource is added, so a forbidden URL leaves no entry behind.
  if (!url_in_scope(c.scope, req.url))
    throw CommandError("url not allowed on the configured scope: " + req.url);
  auto state = std::make_shared<FetchState>();
  const auto rid = c.state.resources.add(state);
  // The result goes into the FetchState and not to the caller, hence the empty responder. The
  // scope is copied because the reference in the ServiceCall ends with the call.
  c.state.run_task(
      [http = c.state.http, state, req = std::move(req), scope = c.scope] {
        std::optional<HttpResponse> resp;
        std::string error;
        try {
          resp = send_in_scope(*http, req, scope, state->cancel);
        } catch (const std::exception& e) {
          error = e.what();
        }
        {
          // The result and done change under the lock, so a waiter in finished either sees them or
          // is asleep and gets the notify below.
          std::lock_guard lock(state->m);
          state->response = std::move(resp);
          state->error = error;
          state->done = true;
        }
        state->cv.notify_all();
        return CommandReply{};
      },
      [](CommandReply) {});
  // The transfer is queued before the id is sent, so a fetch_send that blocks a worker waits for
  // work already ahead of it in the queue.
  c.direct([rid] { return json(rid); });
}

void http_fetch_cancel(ServiceCall& c) {
  const auto rid = c.r.u64("rid");
  c.direct([&] {
    // The fetch may already be closed, for example after its body was read; cancelling it then
    // does nothing and still answers null.
    try {
      c.state.resources.get<FetchState>(rid, "fetch cancel")->cancel->store(true);
    } catch (const CommandError&) {
    }
    // The worker holds its own pointer to the FetchState, so removing the entry does not disturb a
    // request that is still stopping.
    c.state.resources.close(rid);
    return json(nullptr);
  });
}

// Drops the entry without raising the cancel flag, so a transfer still under way runs on and its
// result is discarded.
void http_fetch_cancel_body(ServiceCall& c) { resources_close(c); }

// Waits for a fetch to finish; throws its error when it failed.
const HttpResponse& finished(FetchState& state, std::unique_lock<std::mutex>& lock) {
  // The predicate covers a fetch that ended before the wait began as well as spurious wakeups. The
  // returned reference points into state, so the caller must keep state alive while using it.
  state.cv.wait(lock, [&] { return state.done; });
  if (!state.response) throw CommandError(state.error);
  return *state.response;
}

void http_fetch_send(ServiceCall& c) {
  auto state = c.state.resources.get<FetchState>(c.r.u64("rid"), "fetch send");
  c.task([state] {
    std::unique_lock lock(state->m);
    const HttpResponse& resp = finished(*state, lock);
    json headers = json::array();
    // Headers are sent as [name, value] pairs, which keeps repeated names such as set-cookie. The
    // list must start as an array, since push_back of a pair on an object would insert a key.
    for (const auto& [k, v] : resp.headers) headers.push_back({k, v});
    return json{{"status", resp.status},
                {"statusText", resp.status_text},
                {"url", resp.url},
                {"headers", headers}};
  });
}

void http_fetch_read_body(ServiceCall& c) {
  const auto rid = c.r.u64("rid");
  auto state = c.state.resources.get<FetchState>(rid, "fetch read body");
  c.task([&resources = c.state.resources, state, rid] {
    std::unique_lock lock(state->m);
    // The body is converted into a separate JSON value, so the lock can be released before the
    // entry is closed. A body can be read once; a second read finds an unknown id.
    json body = finished(*state, lock).body;
    lock.unlock();
    resources.close(rid);
    return body;
  });
}

// ---- dialog, clipboard, shell ------------------------------------------------------------------

// A path the person picks joins the file scope alone: readable after an open dialog, writable
// after a save dialog. A message box widens nothing.
void dialog_command(ServiceCall& c) {
  std::optional<FileAccess> access;
  if (c.command == "open") access = FileAccess::Read;
  if (c.command == "save") access = FileAccess::Write;
  Responder respond = std::move(c.respond);
  if (access)
    respond = [&picked = c.state.picked, access = *access,
               respond = std::move(respond)](CommandReply reply) {
      if (reply.ok) {
        // Parsing without exceptions yields a discarded value for bad text, which the string check
        // below ignores. A single pick is wrapped in an array to share the loop, and a null reply
        // adds nothing.
        const json picks = json::parse(reply.payload, nullptr, false);
        for (const auto& p : picks.is_array() ? picks : json::array({picks}))
          if (p.is_string()) picked.add(p.get<std::string>(), access);
      }
      respond(std::move(reply));
    };
  c.state.native.dialog(c.command, c.args, std::move(respond));
}

void clipboard_command(ServiceCall& c) {
  c.state.native.clipboard(c.command, std::move(c.respond));
}

// Opening a file must never run it: executables and launchers are refused.
std::string openable_uri(const std::string& target) {
  auto starts = [&](const char* p) { return target.rfind(p, 0) == 0; };
  if (starts("https://") || starts("http://") || starts("mailto:")) return target;
  if (!fs::path(target).is_absolute() && !starts("file://"))
    throw CommandError("open: not a URL or file this application may open: " + target);
  fs::path p = starts("file://") ? fs::path(target.substr(7)) : fs::path(target);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) throw CommandError("open: " + errno_text(errno));
  // Any execute bit counts: 0755 & 0111 is non-zero, 0644 & 0111 is zero. The regular-file test
  // matters because folders normally carry execute bits and may still be opened.
  if ((S_ISREG(st.st_mode) && (st.st_mode & 0111)) || p.extension() == ".desktop")
    throw CommandError("open: refusing to run a program: " + target);
  return "file://" + p.string();
}

void shell_open(ServiceCall& c) {
  const std::string target = c.r.text("path");
  c.direct([&] {
    c.state.native.open_default(openable_uri(target));
    return json(nullptr);
  });
}

// ---- deep-link ---------------------------------------------------------------------------------

void deep_link_get_current(ServiceCall& c) {
  c.direct([&] {
    std::lock_guard lock(c.state.links_mutex);
    // The links stay stored after being read, so repeated calls give the same answer until new
    // links arrive.
    return c.state.current_links.empty() ? json(nullptr) : json(c.state.current_links);
  });
}

void deep_link_register(ServiceCall& c) {
  const std::string protocol = c.r.text("protocol");
  c.direct([&] {
    const AppConfig& config = c.state.ctx.config;
    const auto& schemes = config.deep_link_schemes;
    // Only schemes listed in the configuration can be registered, so a page can't claim an
    // arbitrary one for the application.
    if (std::find(schemes.begin(), schemes.end(), protocol) == schemes.end())
      throw CommandError("register: scheme not configured: " + protocol);
    const std::string desktop_id = config.identifier + ".desktop";
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_DATA_HOME counts as unset, and the folder falls back to .local/share under
    // HOME.
    fs::path apps = data_home && *data_home ? fs::path(data_home)
                                            : fs::path(home ? home : "/tmp") / ".local/share";
    apps /= "applications";
    std::error_code ec;
    fs::create_directories(apps, ec);
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    // The desktop puts the opened link in place of %u, and NoDisplay keeps this entry out of the
    // menus.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + config.product_name +
                              "\nExec=\"" + exe.string() +
                              "\" %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/" +
                              protocol + ";\n";
    write_bytes_atomically(apps / desktop_id, Bytes(entry.begin(), entry.end()), false);
    // The default handler is set by desktop id, so the file with that name has to be written
    // first.
    c.state.native.set_default_scheme_handler(protocol, desktop_id);
    return json(nullptr);
  });
}

// ---- event, app, window ------------------------------------------------------------------------

void event_listen(ServiceCall& c) {
  // Only a fresh number is handed out. No list of listeners is kept here, which is why unlisten
  // merely answers null.
  c.direct([&] { return json(c.state.next_listener++); });
}

void answer_null(ServiceCall& c) {
  c.direct([] { return json(nullptr); });
}

void event_emit(ServiceCall& c) {
  const std::string event = c.r.text("event");
  // Plain emit goes to "main". For emit_to the target is a label or an object with a label, and
  // any other shape falls back to "main".
  std::string target = "main";
  if (c.command == "emit_to") {
    const json& t = c.r.any("target");
    if (t.is_string())
      target = t;
    else if (t.is_object() && t.contains("label") && t["label"].is_string())
      target = t["label"];
  }
  const json payload = c.r.find("payload") ? *c.r.find("payload") : json(nullptr);
  c.direct([&] {
    c.state.native.emit(target, event, payload);
    return json(nullptr);
  });
}

template <json (*Value)(const AppConfig&)>
void app_value(ServiceCall& c) {
  c.direct([&] { return Value(c.state.ctx.config); });
}

json app_name(const AppConfig& a) { return a.product_name; }
json app_version(const AppConfig& a) { return a.version; }
json app_identifier(const AppConfig& a) { return a.identifier; }
json app_bundle_type(const AppConfig&) { return nullptr; }
json app_multiple_windows(const AppConfig&) { return false; }

void native_window(ServiceCall& c) {
  c.direct([&] { return c.state.native.window(c.service, c.command, c.args); });
}

// ---- updater, process --------------------------------------------------------------------------

void updater_check(ServiceCall& c) {
  c.task([&state = c.state] { return state.updater().check(); });
}

// The download's progress goes to the calling window as events.
DownloadEvents progress_to(State& state, const std::string& window) {
  // The window label is copied, because the events are sent from a pool thread after the
  // ServiceCall is gone.
  return [&state, window](const json& event) {
    state.native.emit(window, kUpdaterProgressEvent, event);
  };
}

void updater_download(ServiceCall& c) {
  c.task([&state = c.state, events = progress_to(c.state, c.window)] {
    return state.updater().download(events);
  });
}

void updater_install(ServiceCall& c) {
  c.task([&state = c.state] {
    state.updater().install();
    return json(nullptr);
  });
}

void updater_download_and_install(ServiceCall& c) {
  c.task([&state = c.state, events = progress_to(c.state, c.window)] {
    // A failed download throws out of the task, so install is not reached. Both steps use the one
    // Updater that State builds.
    state.updater().download(events);
    state.updater().install();
    return json(nullptr);
  });
}

void process_restart(ServiceCall& c) {
  c.direct([&] {
    c.state.native.restart();
    return json(nullptr);
  });
}

// ---- the table ---------------------------------------------------------------------------------

struct ServiceEntry {
  std::string name;
  // When set, both services() and find_handler skip the entry unless the configuration turns
  // self-update on.
  bool self_update_only = false;
  // Command -> handler; "*" takes every command the access tables admit.
  std::map<std::string, Handler, std::less<>> commands;
};

// The services in registration order: the platform services, the sign-in sheet (nothing to do
// on the desktop), the self-update pair, then the shell's built-ins.
const std::vector<ServiceEntry>& service_table() {
  // Both the list of names and the handler lookup read this table, so a new command needs only a
  // row here. An entry without commands is still listed as a service, but its admitted commands
  // are answered as not supported.
  static const std::vector<ServiceEntry> table = {
      {"dialog",
       false,
       {{"open", dialog_command}, {"save", dialog_command}, {"message", dialog_command}}},
      {"fs",
       false,
       {{"exists", fs_exists},
        {"mkdir", fs_mkdir},
        {"open", fs_open},
        {"read_dir", fs_read_dir},
        {"read_file", fs_read_file},
        {"read_text_file", fs_read_text_file},
        {"read_text_file_lines", fs_read_text_file_lines},
        {"read_text_file_lines_next", fs_read_text_file_lines_next},
        {"write", fs_write},
        {"write_file", fs_write_file}}},
      {"deep-link",
       false,
       {{"get_current", deep_link_get_current}, {"register", deep_link_register}}},
      {"shell", false, {{"open", shell_open}}},
      {"clipboard-manager", false, {{"*", clipboard_command}}},
      {"http",
       false,
       {{"fetch", http_fetch},
        {"fetch_cancel", http_fetch_cancel},
        {"fetch_cancel_body", http_fetch_cancel_body},
        {"fetch_send", http_fetch_send},
        {"fetch_read_body", http_fetch_read_body}}},
      {"sign-in-sheet", false, {}},
      {"updater",
       true,
       {{"check", updater_check},
        {"download", updater_download},
        {"install", updater_install},
        {"download_and_install", updater_download_and_install}}},
      {"process", true, {{"restart", process_restart}}},
      {"app",
       false,
       {{"name", app_value<app_name>},
        {"version", app_value<app_version>},
        {"identifier", app_value<app_identifier>},
        {"bundle_type", app_value<app_bundle_type>},
        {"supports_multiple_windows", app_value<app_multiple_windows>},
        {"register_listener", answer_null},
        {"remove_listener", answer_null},
        {"shell_version", native_window}}},
      {"event",
       false,
       {{"listen", event_listen},
        {"unlisten", answer_null},
        {"emit", event_emit},
        {"emit_to", event_emit}}},
      {"path",
       false,
       {{"basename", path_command<q_basename>},
        {"dirname", path_command<q_dirname>},
        {"extname", path_command<q_extname>},
        {"is_absolute", path_command<q_is_absolute>},
        {"join", path_command<q_join>},
        {"normalize", path_command<q_normalize>},
        {"resolve", path_command<q_resolve>},
        {"resolve_directory", path_command<q_resolve_directory>}}},
      {"resources", false, {{"close", resources_close}}},
      {"webview", false, {{"*", native_window}}},
      {"window", false, {{"*", native_window}}},
  };
  return table;
}

Handler find_handler(const std::string& service, const std::string& command, bool self_update) {
  for (const auto& s : service_table()) {
    if (s.name != service || (s.self_update_only && !self_update)) continue;
    auto it = s.commands.find(command);
    // An exact command name wins over "*". The null result tells call that the command has no
    // handler here.
    if (it == s.commands.end()) it = s.commands.find("*");
    return it == s.commands.end() ? nullptr : it->second;
  }
  return nullptr;
}

}  // namespace

PlatformServices::PlatformServices(AppContext& ctx, NativePlatform& native,
                                   std::shared_ptr<HttpClient> http)
    : state_(std::make_unique<State>(ctx, native, std::move(http))) {}

// Defined here because deleting the unique_ptr needs the complete State type. It blocks until the
// pool's tasks are done.
PlatformServices::~PlatformServices() = default;

std::vector<std::string> PlatformServices::services() const {
  std::vector<std::string> out;
  for (const auto& s : service_table())
    if (!s.self_update_only || state_->ctx.config.self_update) out.push_back(s.name);
  return out;
}

// Destruction waits for running fetches, so raising their flags beforehand gives them a chance to
// end early.
void PlatformServices::cancel_all() { state_->resources.cancel_fetches(); }

std::map<std::string, fs::path> PlatformServices::scope_vars() const {
  return state_->scope_vars();
}

bool PlatformServices::call(const std::string& name, const json& args, const std::string& window,
                            bool local, Responder respond) {
  // False means that the name is not a platform command and respond was not used, so the caller
  // may try elsewhere. On every other path the result is true.
  if (name.rfind("plugin:", 0) != 0) return false;
  const auto bar = name.find('|');
  if (bar == std::string::npos) {
    respond(CommandReply::error(not_allowed_by_acl(name)));
    return true;
  }
  // For "plugin:fs|read_file" the bar is at 9, so the service is the 2 characters from 7, "fs",
  // and the command is the rest after the bar.
  const std::string service = name.substr(7, bar - 7), command = name.substr(bar + 1);
  // Access is decided before the handler lookup, so a window without permission gets the same
  // refusal whether or not the command exists.
  auto scope = state_->ctx.access.authorize(service, command, window, local);
  if (!scope) {
    respond(CommandReply::error(not_allowed_by_acl(name)));
    return true;
  }
  const Handler handler = find_handler(service, command, state_->ctx.config.self_update);
  if (!handler) {
    respond(CommandReply::error("not supported on Linux: " + name));
    return true;
  }
  // Arguments that are not an object are read as an empty one. It is static because the reader and
  // the ServiceCall keep references instead of copies.
  static const json no_args = json::object();
  const json& object = args.is_object() ? args : no_args;
  const ArgReader reader(name, object);
  ServiceCall c{*state_, service, command, window, object, reader, *scope, std::move(respond)};
  try {
    handler(c);
  } catch (const std::exception& e) {
    // Argument errors and refusals raised before the handler answered.
    if (c.respond) c.respond(CommandReply::error(e.what()));
  }
  return true;
}

void PlatformServices::deep_link_opened(const std::vector<std::string>& urls, bool at_launch) {
  std::vector<std::string> accepted;
  for (const auto& u : urls) {
    for (const auto& scheme : state_->ctx.config.deep_link_schemes)
      if (u.rfind(scheme + ":", 0) == 0) accepted.push_back(u);
  }
  // With no link of a configured scheme, the stored links are left as they were.
  if (accepted.empty()) return;
  {
    std::lock_guard lock(state_->links_mutex);
    // The new links replace the old ones, and the lock is released before the event goes out.
    state_->current_links = accepted;
  }
  // Links that started the application are only stored, and the page picks them up with
  // get_current.
  if (!at_launch) state_->native.emit("main", "deep-link://new-url", accepted);
}

}  // namespace fennorbeck::host
