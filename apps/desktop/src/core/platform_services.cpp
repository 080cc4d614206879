#include "core/platform_services.hpp"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <fstream>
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
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::optional<HttpResponse> response;
  std::string error;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

// Handles of open files, line readers and fetches, by number.
class ResourceTable {
 public:
  struct File {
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
    const auto id = next_++;
    entries_[id] = std::move(e);
    return id;
  }
  template <class T>
  std::shared_ptr<T> get(std::uint64_t id, const char* step) {
    std::lock_guard lock(m_);
    auto it = entries_.find(id);
    if (it == entries_.end() || !std::holds_alternative<std::shared_ptr<T>>(it->second))
      throw CommandError(std::string(step) + ": unknown resource id " + std::to_string(id));
    return std::get<std::shared_ptr<T>>(it->second);
  }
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

PlatformServices::PlatformServices(AppContext& ctx, NativePlatform& native,
                                   std::shared_ptr<HttpClient> http)
    : ctx_(ctx),
      native_(native),
      http_(std::move(http)),
      resources_(std::make_unique<ResourceTable>()) {}

// Built on first use: the context is filled in after the services are registered.
Updater& PlatformServices::updater() {
  std::call_once(updater_once_, [this] {
    UpdaterSettings s;
    s.endpoint = ctx_.config.updater_endpoint;
    s.pubkey_base64 = ctx_.config.updater_pubkey;
    s.current_version = ctx_.config.version;
    s.target = "linux-x86_64";
    std::error_code ec;
    s.install_path = fs::read_symlink("/proc/self/exe", ec);
    updater_ = std::make_unique<Updater>(std::move(s), http_);
  });
  return *updater_;
}

void PlatformServices::cancel_all() { resources_->cancel_fetches(); }

PlatformServices::~PlatformServices() {
  if (pool_) pool_->join();
}

std::map<std::string, fs::path> PlatformServices::scope_vars() const {
  return {{"APPLOCALDATA", ctx_.dirs.local_data},
          {"APPDATA", ctx_.dirs.data},
          {"APPCONFIG", ctx_.dirs.config},
          {"APPCACHE", ctx_.dirs.cache},
          {"APPLOG", ctx_.dirs.log}};
}

void PlatformServices::run_task(std::function<CommandReply()> fn, Responder respond) {
  std::call_once(pool_once_, [this] { pool_ = std::make_unique<asio::thread_pool>(8); });
  asio::post(*pool_, [fn = std::move(fn), respond = std::move(respond)] { respond(fn()); });
}

CommandReply PlatformServices::run_direct(const std::function<json()>& fn) {
  try {
    return CommandReply::value(fn());
  } catch (const std::exception& e) {
    return CommandReply::error(e.what());
  }
}

bool PlatformServices::call(const std::string& name, const json& args, const std::string& window,
                            bool local, Responder respond) {
  if (name.rfind("plugin:", 0) != 0) return false;
  const auto bar = name.find('|');
  if (bar == std::string::npos) {
    respond(CommandReply::error(not_allowed_by_acl(name)));
    return true;
  }
  const std::string service = name.substr(7, bar - 7), command = name.substr(bar + 1);
  auto scope = ctx_.access.authorize(service, command, window, local);
  if (!scope) {
    respond(CommandReply::error(not_allowed_by_acl(name)));
    return true;
  }
  dispatch(service, command, args.is_object() ? args : json::object(), *scope, std::move(respond));
  return true;
}

namespace {

fs::path scoped_path(const ArgReader& r, const char* key, const Scope& scope,
                     const std::map<std::string, fs::path>& vars) {
  const std::string raw = r.text(key);
  if (!path_in_scope(scope, raw, vars)) throw CommandError("forbidden path: " + raw);
  return raw;
}

json read_dir(const fs::path& p) {
  std::error_code ec;
  json out = json::array();
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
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
  if (size > kMaxFileRead) throw CommandError(std::string(step) + ": file too large");
  std::ifstream in(p, std::ios::binary);
  if (!in) throw CommandError(std::string(step) + ": " + errno_text(errno));
  Bytes out(size);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

void write_bytes_atomically(const fs::path& p, const Bytes& data, bool append) {
  if (append) {
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out) throw CommandError("write file: " + errno_text(errno));
    return;
  }
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw CommandError("write file: " + errno_text(errno));
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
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

json path_query(const std::string& command, const ArgReader& r, const AppDirs& dirs) {
  if (command == "basename") {
    fs::path p(r.text("path"));
    auto name = (p.has_filename() ? p : p.parent_path()).filename().string();
    if (const json* ext = r.find("ext"); ext && ext->is_string()) {
      const std::string e = *ext;
      if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
        name.resize(name.size() - e.size());
    }
    return name;
  }
  if (command == "dirname") return fs::path(r.text("path")).parent_path().string();
  if (command == "extname") {
    auto ext = fs::path(r.text("path")).extension().string();
    return ext.empty() ? "" : ext.substr(1);
  }
  if (command == "is_absolute") return fs::path(r.text("path")).is_absolute();
  if (command == "normalize") return fs::path(r.text("path")).lexically_normal().string();
  if (command == "join" || command == "resolve") {
    const json& parts = r.any("paths");
    if (!parts.is_array()) r.fail("paths", "invalid type, expected a sequence");
    fs::path out = command == "resolve" ? fs::current_path() : fs::path();
    for (const auto& p : parts) {
      if (!p.is_string()) r.fail("paths", "invalid type, expected a sequence of strings");
      out /= p.get<std::string>();
    }
    return out.lexically_normal().string();
  }
  if (command == "resolve_directory") {
    // Accepts the folder's name ("AppLocalData"); unknown names fail.
    const std::string d = r.text("directory");
    const char* home = std::getenv("HOME");
    const fs::path h = home ? home : "/";
    auto xdg_user = [&](const char* sub) { return h / sub; };
    std::map<std::string, fs::path> table = {
        {"AppData", dirs.data},
        {"AppLocalData", dirs.local_data},
        {"AppConfig", dirs.config},
        {"AppCache", dirs.cache},
        {"AppLog", dirs.log},
        {"Home", h},
        {"Desktop", xdg_user("Desktop")},
        {"Document", xdg_user("Documents")},
        {"Download", xdg_user("Downloads")},
        {"Picture", xdg_user("Pictures")},
        {"Temp", fs::temp_directory_path()},
    };
    auto it = table.find(d);
    if (it == table.end()) throw CommandError("resolve directory: unknown directory " + d);
    fs::path out = it->second;
    if (auto sub = r.optional_text("path")) out /= *sub;
    return out.lexically_normal().string();
  }
  throw CommandError("path: unsupported command " + command);
}

}  // namespace

void PlatformServices::dispatch(const std::string& service, const std::string& command,
                                const json& args, const Scope& scope, Responder respond) {
  const std::string full = "plugin:" + service + "|" + command;
  ArgReader r(full, args);
  auto direct = [&](const std::function<json()>& fn) { respond(run_direct(fn)); };
  auto task = [&](std::function<json()> fn) {
    run_task([this, fn = std::move(fn)] { return run_direct(fn); }, std::move(respond));
  };

  try {
    if (service == "fs") {
      const auto vars = scope_vars();
      if (command == "read_text_file_lines_next" || command == "write") {
        const auto rid = r.u64("rid");
        if (command == "write") {
          auto data = r.bytes("data");
          auto file = resources_->get<ResourceTable::File>(rid, "write");
          return task([file, data = std::move(data)] {
            std::lock_guard lock(file->m);
            file->stream.write(reinterpret_cast<const char*>(data.data()),
                               static_cast<std::streamsize>(data.size()));
            file->stream.flush();
            if (!file->stream) throw CommandError("write: " + errno_text(errno));
            return json(data.size());
          });
        }
        auto lines = resources_->get<ResourceTable::Lines>(rid, "read lines");
        return task([lines] {
          std::lock_guard lock(lines->m);
          std::string line;
          if (std::getline(lines->stream, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return json::array({line, false});
          }
          return json::array({nullptr, true});
        });
      }
      const fs::path p = scoped_path(r, "path", scope, vars);
      if (command == "exists") return task([p] { return json(fs::exists(p)); });
      if (command == "mkdir") {
        const bool recursive = r.find("options") && (*r.find("options")).value("recursive", false);
        return task([p, recursive] {
          std::error_code ec;
          if (recursive)
            fs::create_directories(p, ec);
          else
            fs::create_directory(p, ec);
          if (ec) throw CommandError("mkdir: " + ec.message());
          return json(nullptr);
        });
      }
      if (command == "read_dir") return task([p] { return read_dir(p); });
      if (command == "read_file") return task([p] { return json(read_bytes(p, "read file")); });
      if (command == "read_text_file")
        return task([p] {
          auto b = read_bytes(p, "read text file");
          return json(std::string(b.begin(), b.end()));
        });
      if (command == "read_text_file_lines")
        return task([this, p] {
          auto lines = std::make_shared<ResourceTable::Lines>();
          lines->stream.open(p);
          if (!lines->stream) throw CommandError("read text file lines: " + errno_text(errno));
          return json(resources_->add(lines));
        });
      if (command == "write_file") {
        auto data = r.bytes("data");
        const json* opts = r.find("options");
        const bool append = opts && opts->is_object() && opts->value("append", false);
        return task([p, data = std::move(data), append] {
          write_bytes_atomically(p, data, append);
          return json(nullptr);
        });
      }
      if (command == "open") {
        const json* opts = r.find("options");
        auto flag = [&](const char* k) {
          return opts && opts->is_object() && opts->value(k, false);
        };
        const bool write = flag("write") || flag("append") || flag("create") || flag("truncate");
        const bool append = flag("append"), truncate = flag("truncate"), create = flag("create");
        return task([this, p, write, append, truncate, create] {
          auto file = std::make_shared<ResourceTable::File>();
          std::ios::openmode mode = std::ios::binary | std::ios::in;
          if (write) mode |= std::ios::out;
          if (append) mode |= std::ios::app;
          if (truncate) mode |= std::ios::trunc;
          if (create && !fs::exists(p)) std::ofstream(p, std::ios::binary).close();
          file->stream.open(p, mode);
          if (!file->stream) throw CommandError("open: " + errno_text(errno));
          return json(resources_->add(file));
        });
      }
    } else if (service == "resources") {
      const auto rid = r.u64("rid");
      return direct([&] {
        resources_->close(rid);
        return json(nullptr);
      });
    } else if (service == "path") {
      return direct([&] { return path_query(command, r, ctx_.dirs); });
    } else if (service == "http") {
      if (command == "fetch") {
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
        if (!url_in_scope(scope, req.url))
          throw CommandError("url not allowed on the configured scope: " + req.url);
        auto state = std::make_shared<FetchState>();
        const auto rid = resources_->add(state);
        run_task(
            [http = http_, state, req, scope]() mutable {
              HttpResponse resp;
              std::string error;
              try {
                // Redirects are followed here so that every hop stays inside the URL scope.
                for (int hop = 0;; ++hop) {
                  resp = http->send(req, state->cancel, kMaxHttpBody);
                  if (resp.status < 300 || resp.status >= 400 || resp.status == 304) break;
                  std::string location;
                  for (const auto& [k, v] : resp.headers)
                    if (strcasecmp(k.c_str(), "location") == 0) location = v;
                  if (location.empty()) break;
                  if (hop >= 5) throw std::runtime_error("http request: too many redirects");
                  if (location.rfind("/", 0) == 0) {
                    auto scheme_end = req.url.find("://");
                    auto path_start = req.url.find('/', scheme_end + 3);
                    location = req.url.substr(0, path_start) + location;
                  }
                  if (!url_in_scope(scope, location))
                    throw std::runtime_error("url not allowed on the configured scope: " +
                                             location);
                  req.url = location;
                  if (resp.status == 303) {
                    req.method = "GET";
                    req.body.clear();
                  }
                }
              } catch (const std::exception& e) {
                error = e.what();
              }
              {
                std::lock_guard lock(state->m);
                if (error.empty()) state->response = std::move(resp);
                state->error = error;
                state->done = true;
              }
              state->cv.notify_all();
              return CommandReply{};
            },
            [](CommandReply) {});
        return direct([rid] { return json(rid); });
      }
      const auto rid = r.u64("rid");
      if (command == "fetch_cancel") {
        return direct([&] {
          try {
            resources_->get<FetchState>(rid, "fetch cancel")->cancel->store(true);
          } catch (const CommandError&) {
          }
          resources_->close(rid);
          return json(nullptr);
        });
      }
      if (command == "fetch_cancel_body") {
        return direct([&] {
          resources_->close(rid);
          return json(nullptr);
        });
      }
      auto state = resources_->get<FetchState>(
          rid, command == "fetch_send" ? "fetch send" : "fetch read body");
      if (command == "fetch_send")
        return task([state] {
          std::unique_lock lock(state->m);
          state->cv.wait(lock, [&] { return state->done; });
          if (!state->response) throw CommandError(state->error);
          json headers = json::array();
          for (const auto& [k, v] : state->response->headers) headers.push_back({k, v});
          return json{{"status", state->response->status},
                      {"statusText", state->response->status_text},
                      {"url", state->response->url},
                      {"headers", headers}};
        });
      if (command == "fetch_read_body")
        return task([this, state, rid] {
          std::unique_lock lock(state->m);
          state->cv.wait(lock, [&] { return state->done; });
          if (!state->response) throw CommandError(state->error);
          json body = state->response->body;
          lock.unlock();
          resources_->close(rid);
          return body;
        });
    } else if (service == "dialog") {
      return native_.dialog(command, args, std::move(respond));
    } else if (service == "clipboard-manager") {
      return native_.clipboard(command, std::move(respond));
    } else if (service == "shell" && command == "open") {
      const std::string target = r.text("path");
      return direct([&] {
        std::string uri;
        auto starts = [&](const char* p) { return target.rfind(p, 0) == 0; };
        if (starts("https://") || starts("http://") || starts("mailto:")) {
          uri = target;
        } else if (fs::path(target).is_absolute() || starts("file://")) {
          // Opening a file must never run it: executables and launchers are refused.
          fs::path p = starts("file://") ? fs::path(target.substr(7)) : fs::path(target);
          struct stat st {};
          if (::stat(p.c_str(), &st) != 0) throw CommandError("open: " + errno_text(errno));
          if ((S_ISREG(st.st_mode) && (st.st_mode & 0111)) || p.extension() == ".desktop")
            throw CommandError("open: refusing to run a program: " + target);
          uri = "file://" + p.string();
        } else {
          throw CommandError("open: not a URL or file this application may open: " + target);
        }
        native_.open_default(uri);
        return json(nullptr);
      });
    } else if (service == "deep-link") {
      if (command == "get_current")
        return direct([&] {
          std::lock_guard lock(links_mutex_);
          return current_links_.empty() ? json(nullptr) : json(current_links_);
        });
      if (command == "register") {
        const std::string protocol = r.text("protocol");
        return direct([&] {
          const auto& schemes = ctx_.config.deep_link_schemes;
          if (std::find(schemes.begin(), schemes.end(), protocol) == schemes.end())
            throw CommandError("register: scheme not configured: " + protocol);
          const std::string desktop_id = ctx_.config.identifier + ".desktop";
          const char* data_home = std::getenv("XDG_DATA_HOME");
          const char* home = std::getenv("HOME");
          fs::path apps = data_home && *data_home ? fs::path(data_home)
                                                  : fs::path(home ? home : "/tmp") / ".local/share";
          apps /= "applications";
          std::error_code ec;
          fs::create_directories(apps, ec);
          auto exe = fs::read_symlink("/proc/self/exe", ec);
          std::string entry =
              "[Desktop Entry]\nType=Application\nName=" + ctx_.config.product_name + "\nExec=\"" +
              exe.string() + "\" %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/" +
              protocol + ";\n";
          write_bytes_atomically(apps / desktop_id, Bytes(entry.begin(), entry.end()), false);
          native_.set_default_scheme_handler(protocol, desktop_id);
          return json(nullptr);
        });
      }
    } else if (service == "event") {
      if (command == "listen") return direct([&] { return json(next_listener_++); });
      if (command == "unlisten") return direct([] { return json(nullptr); });
      if (command == "emit" || command == "emit_to") {
        const std::string event = r.text("event");
        std::string target = "main";
        if (command == "emit_to") {
          const json& t = r.any("target");
          if (t.is_string())
            target = t;
          else if (t.is_object() && t.contains("label") && t["label"].is_string())
            target = t["label"];
        }
        const json payload = r.find("payload") ? *r.find("payload") : json(nullptr);
        return direct([&] {
          native_.emit(target, event, payload);
          return json(nullptr);
        });
      }
    } else if (service == "app") {
      const auto& c = ctx_.config;
      if (command == "name") return direct([&] { return json(c.product_name); });
      if (command == "version") return direct([&] { return json(c.version); });
      if (command == "identifier") return direct([&] { return json(c.identifier); });
      if (command == "bundle_type") return direct([] { return json(nullptr); });
      if (command == "supports_multiple_windows") return direct([] { return json(false); });
      if (command == "register_listener" || command == "remove_listener")
        return direct([] { return json(nullptr); });
      if (command == "shell_version")
        return direct([&] { return native_.window(service, command, args); });
    } else if (service == "window" || service == "webview") {
      return direct([&] { return native_.window(service, command, args); });
    } else if (service == "updater") {
      if (command == "check") return task([this] { return updater().check(); });
      if (command == "download") return task([this] { return updater().download(); });
      if (command == "install")
        return task([this] {
          updater().install();
          return json(nullptr);
        });
      if (command == "download_and_install")
        return task([this] {
          updater().download();
          updater().install();
          return json(nullptr);
        });
    } else if (service == "process" && command == "restart") {
      return direct([&] {
        native_.restart();
        return json(nullptr);
      });
    }
    respond(CommandReply::error("not supported on Linux: " + full));
  } catch (const InvalidArgs& e) {
    respond(CommandReply::error(e.what()));
  } catch (const CommandError& e) {
    respond(CommandReply::error(e.what()));
  }
}

void PlatformServices::deep_link_opened(const std::vector<std::string>& urls, bool at_launch) {
  std::vector<std::string> accepted;
  for (const auto& u : urls) {
    for (const auto& scheme : ctx_.config.deep_link_schemes)
      if (u.rfind(scheme + ":", 0) == 0) accepted.push_back(u);
  }
  if (accepted.empty()) return;
  {
    std::lock_guard lock(links_mutex_);
    current_links_ = accepted;
  }
  if (!at_launch) native_.emit("main", "deep-link://new-url", accepted);
}

}  // namespace fennorbeck::host
