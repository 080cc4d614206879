#pragma once
// Platform services the page reaches as "plugin:NAME|COMMAND" through the same bridge as the
// host's own commands. Every call passes the access check first; what needs GTK (dialogs,
// clipboard, window queries, opening with default applications) goes through NativePlatform.
//
// Page-side call convention: invoke("plugin:<service>|<command>", args) with one JSON object
// of camelCase arguments; answers are JSON values, bytes are arrays of numbers 0-255, nothing
// is null; failures are error texts ("<step>: <system error>").
//
//   fs       exists/read_file/read_text_file/read_dir/mkdir/write_file {path, data?, options?}
//            open {path, options:{write,append,create,truncate}} -> rid; write {rid, data} -> count
//            read_text_file_lines {path} -> rid; read_text_file_lines_next {rid} -> [line|null,
//            done]. Paths must be absolute and inside the file scope ("forbidden path: <path>");
//            a path picked in an open dialog is also readable, one picked in a save dialog also
//            writable, for the rest of the process's life.
//   path     basename/dirname/extname {path}, is_absolute {path}, join {paths}, normalize {path},
//            resolve {paths}, resolve_directory {directory: "AppLocalData", path?}
//   http     fetch {clientConfig:{method,url,headers:[[k,v]],data}} -> rid (request runs at once);
//            fetch_send {rid} -> {status,statusText,url,headers}; fetch_read_body {rid} -> bytes;
//            fetch_cancel {rid}; fetch_cancel_body {rid}. Every URL, redirects included, must be
//            inside the URL scope ("url not allowed on the configured scope: <url>").
//   dialog   open {title?,defaultPath?,directory?,multiple?,filters?:[{name,extensions}]} ->
//            path|[path]|null; save {title?,defaultPath?,filters?} -> path|null;
//            message {message,title?,kind?} -> true
//   clipboard-manager  read_text -> text; read_image -> {width,height,rgba:bytes}
//   shell    open {path} (http, https and mailto URLs, or a non-executable file)
//   deep-link get_current -> [url]|null; register {protocol}; new URLs arrive as the event
//            "deep-link://new-url"
//   sign-in-sheet  no commands on the desktop
//   event    listen {event} -> id; unlisten {event,eventId}; emit {event,payload};
//            emit_to {target,event,payload}
//   app      name, version, identifier, bundle_type, supports_multiple_windows, shell_version,
//            register_listener, remove_listener
//   window, webview  queries of window "main" (title, inner_size, is_maximized, current_monitor,
//            ...)
//   updater  check -> {version,currentVersion,date,body}|null; download -> {length};
//            install -> null; download_and_install -> null. Unverified updates are never
//            installed. While downloading, the calling window gets the event
//            "updater://download-progress" with {event:"Started",data:{contentLength:n|null}},
//            then {event:"Progress",data:{chunkLength:n}} per chunk, then {event:"Finished"}.
//   process  restart
//   resources close {rid}

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/http_client.hpp"
#include "core/router.hpp"

namespace fennorbeck::host {

// The event that carries the updater's download progress.
inline constexpr const char* kUpdaterProgressEvent = "updater://download-progress";

class NativePlatform {
 public:
  virtual ~NativePlatform() = default;
  // All members are called on the main thread. done may be called later, on any thread.
  virtual void dialog(const std::string& command, const nlohmann::json& args, Responder done) = 0;
  virtual void clipboard(const std::string& command, Responder done) = 0;
  // window/webview queries and app|shell_version; throws CommandError when it fails.
  virtual nlohmann::json window(const std::string& service, const std::string& command,
                                const nlohmann::json& args) = 0;
  virtual void open_default(const std::string& uri) = 0;  // throws CommandError
  virtual void emit(const std::string& target, const std::string& event,
                    const nlohmann::json& payload) = 0;
  virtual void set_default_scheme_handler(const std::string& scheme,
                                          const std::string& desktop_id) = 0;
  virtual void restart() = 0;
};

class PlatformServices {
 public:
  PlatformServices(AppContext& ctx, NativePlatform& native, std::shared_ptr<HttpClient> http);
  ~PlatformServices();

  // Handles "plugin:..." names (answering refused calls with the ACL error); returns false for
  // any other name.
  bool call(const std::string& name, const nlohmann::json& args, const std::string& window,
            bool local, Responder respond);

  // The registered services in registration order; the updater and process services only in
  // builds with self-update.
  std::vector<std::string> services() const;

  // Deep links: URLs the process was started with or was handed later.
  void deep_link_opened(const std::vector<std::string>& urls, bool at_launch);

  // Cancels HTTP requests in flight (at exit, so that no worker waits for a slow server).
  void cancel_all();

  // Variables of file scopes ("APPLOCALDATA", ...).
  std::map<std::string, std::filesystem::path> scope_vars() const;

  struct State;  // opaque: resources, picked paths, updater, worker pool

 private:
  std::unique_ptr<State> state_;
};

}  // namespace fennorbeck::host
