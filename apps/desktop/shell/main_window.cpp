// Window "main": menu bar above the web view; the page is served from the asset table through
// the application's own URL scheme, and only that page can reach the host.
#include <libsoup/soup.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "gtk_host.hpp"

namespace fennorbeck::host {

using nlohmann::json;

namespace {

// Statuses other than 200 and 404, such as the 500 set when the asset lookup throws, share the
// phrase "Error".
const char* reason_phrase(int status) {
  return status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
}

// The limit counts bytes and leaves out the dots: a 250-byte payload clipped at 200 comes back as
// 203 bytes, while one of exactly 200 is returned whole.
std::string clip(const std::string& s, std::size_t n) {
  return s.size() <= n ? s : s.substr(0, n) + "...";
}

}  // namespace

// The slash added to the origin makes the comparison end at the origin's boundary, so an address
// that merely starts with the same characters and continues with more host name does not count.
// With no view or no address yet the answer is false.
bool GtkHost::page_is_own() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri && std::string(uri).rfind(prefix, 0) == 0;
}

// WebKit calls this for each request to the scheme registered in create_main_window, passing the
// host as data. The asset table's answer is turned into a status, a content type and an in-memory
// stream; a missing path is looked up as "/".
void GtkHost::on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetResponse r;
  // The caller is C code, so an exception must not leave this function. It becomes a 500 response
  // whose plain-text body is the exception's message.
  try {
    r = self->ctx_.assets->resolve(path ? path : "/");
  } catch (const std::exception& e) {
    r.status = 500;
    r.content_type = "text/plain; charset=utf-8";
    const std::string text = e.what();
    r.body.assign(text.begin(), text.end());
  }
  const gsize size = r.body.size();
  // g_bytes_new copies the body. That matters because r dies when this function returns, while
  // WebKit may still be reading from the stream. The stream holds its own reference to the bytes,
  // so ours can be dropped at once.
  GBytes* bytes = g_bytes_new(r.body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status),
                                        reason_phrase(r.status));
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  // An explicit Content-Type header: without it streaming WebAssembly compilation rejects the
  // module's MIME type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", r.content_type.c_str());
  soup_message_headers_replace(headers, "Content-Length", std::to_string(size).c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request has taken what it needs by now; these two calls release the references created
  // here.
  g_object_unref(response);
  g_object_unref(stream);
}

// TRUE tells WebKit that the decision has been made here, FALSE leaves it to the default handling.
// New-window requests are always refused in the view, and those with a web or mail address are
// handed to open_default first.
gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  // Response decisions are of another class, so they must leave before the cast to a navigation
  // decision below.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // One window only: links that ask for a new one open in the user's browser.
    if (target.rfind("https://", 0) == 0 || target.rfind("http://", 0) == 0 ||
        target.rfind("mailto:", 0) == 0) {
      // A failure to open the address is logged and goes no further, since an exception must not
      // unwind through the GLib signal call.
      try {
        self->open_default(target);
      } catch (const std::exception& e) {
        std::cerr << "[shell] " << e.what() << "\n";
      }
    }
    // Reached for other schemes too: a new-window link to "ftp:" opens nowhere.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A file dropped outside the page's drop zones must not replace the application.
  if (target.rfind("file:", 0) == 0) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Ordinary navigation inside the view goes on, even to a foreign page. What such a page may ask
  // of the host is decided later, in on_page_message.
  return FALSE;
}

// Returning TRUE claims the reply, which may then be sent after this handler has ended.
// on_page_message takes its own reference for that purpose.
gboolean GtkHost::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
  static_cast<GtkHost*>(data)->on_page_message(value, reply);
  return TRUE;
}

// Ends one page message and drops the references on reply and js that on_page_message took. It
// must therefore run exactly once per message, and on the main thread, where the WebKit objects
// live.
void GtkHost::answer(WebKitScriptMessageReply* reply, JSCContext* js, const std::string& cmd,
                     const CommandReply& r) {
  if (options_.smoke_test)
    std::cout << "[smoke] answered " << cmd << ": " << (r.ok ? "ok " : "error ")
              << clip(r.payload, 200) << std::endl;
  // A successful payload reaches the page's side as a JavaScript string, so structured results
  // arrive as text. A failed one rejects the promise with the payload as its message.
  if (r.ok) {
    JSCValue* v = jsc_value_new_string(js, r.payload.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  } else {
    webkit_script_message_reply_return_error_message(reply, r.payload.c_str());
  }
  webkit_script_message_reply_unref(reply);
  g_object_unref(js);
}

// Takes one message through parsing, the page check and then the two command handlers. Each path
// must end in answer, directly or through the responder, or the page's promise stays pending and
// the references leak.
void GtkHost::on_page_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The command may finish long after WebKit's signal handler has returned, so both objects are
  // kept alive until answer releases them.
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);

  // Stands in as the command name in the log and the error path when the message cannot be read.
  std::string cmd = "(malformed)";
  json args = json::object();
  bool well_formed = false;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // With exceptions turned off, bad JSON yields a discarded value. That value is not an object,
    // so it falls through to the malformed answer instead of throwing into C code.
    json msg = json::parse(text, nullptr, false);
    g_free(text);
    if (msg.is_object() && msg.contains("cmd") && msg["cmd"].is_string()) {
      cmd = msg["cmd"];
      // The arguments may be any JSON type; an absent "args" leaves the empty object set above.
      if (msg.contains("args")) args = msg["args"];
      well_formed = true;
    }
  }
  if (options_.smoke_test && !first_command_seen_) {
    first_command_seen_ = true;
    std::cout << "[smoke] first command " << cmd << std::endl;
  }
  if (!well_formed) {
    answer(reply, js, cmd, CommandReply::error("malformed command message"));
    return;
  }
  // Only the application's own page may call the host; a page navigated elsewhere cannot.
  const bool own = page_is_own();
  // Commands starting with "plugin:" pass this check from a foreign page as well. They go on with
  // own set to false, and the service call receives that flag; all other commands stop here.
  if (!own && cmd.rfind("plugin:", 0) != 0) {
    answer(reply, js, cmd, CommandReply::error("Command " + cmd + " not allowed for this page"));
    return;
  }

  // The captured pointers carry the references taken above, so the responder must be used once and
  // not again. It may be called from a worker thread: the reply is then moved into a task posted
  // to the main thread.
  Responder respond = [this, reply, js, cmd](CommandReply r) {
    if (on_main_thread()) {
      answer(reply, js, cmd, r);
    } else {
      post_to_main([this, reply, js, cmd, r = std::move(r)] { answer(reply, js, cmd, r); });
    }
  };
  // Services are asked first, then the router. A true result means the command was taken and that
  // handler now owns the duty to respond; if both return false, the page gets the not-found error.
  if (services_->call(cmd, args, ctx_.config.window.label, own, respond)) return;
  if (router_->dispatch(cmd, args, respond)) return;
  respond(CommandReply::error(command_not_found(cmd)));
}

// Builds the window from the outside in: window, box and menu bar, then the web context, the
// script bridge and finally the view. The page itself is not loaded here; load_page does that and
// needs view_ to be set.
void GtkHost::create_main_window() {
  const auto& wc = ctx_.config.window;
  GtkWidget* win = gtk_application_window_new(GTK_APPLICATION(g_application_get_default()));
  window_ = GTK_WINDOW(win);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(win), FALSE);
  gtk_window_set_title(window_, wc.title.c_str());
  gtk_window_set_default_size(window_, wc.width, wc.height);
  if (wc.maximized) gtk_window_maximize(window_);
  // GTK destroys the child widgets together with the window, so the pointers to them are cleared
  // here. quit, load_page and page_is_own test these pointers and would otherwise use freed
  // widgets.
  g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<GtkHost*>(data);
                     self->window_ = nullptr;
                     self->view_ = nullptr;
                     self->box_ = nullptr;
                     self->menu_bar_ = nullptr;
                     self->menu_items_.clear();
                     self->quit_item_ = nullptr;
                     self->page_ready_ = false;
                   }),
                   this);

  // Keys belong to the page's shortcut runner: no F10 menu key, labels carry no mnemonics.
  g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", "", nullptr);
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(win), box_);
  show_menu_bar(bodies_->initial_menu_bar());

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (ctx_.dirs.data / "webview").c_str(), "base-cache-directory",
      (ctx_.dirs.cache / "webview").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The raw host pointer is passed without a destroy callback, so the host must outlive the web
  // context. Registration has to precede the first load, which already uses this scheme.
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_uri_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marks the scheme as secure for mixed-content purposes; the next call lets its pages make
  // cross-origin requests under the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The handler exists in the separate script world kBridgeWorld alone, so scripts in the page's
  // own world cannot post to it directly. The signal detail below must carry the same handler
  // name, or messages arrive without reaching on_script_message.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                         kBridgeWorld);
  g_signal_connect(content,
                   (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_script_message), this);
  // The bridge script runs in the page's world and the relay in kBridgeWorld. Both start before
  // the page's own scripts and in the top frame alone. No address filter is given, so foreign
  // pages get them too, which is why on_page_message checks the page itself.
  WebKitUserScript* bridge =
      webkit_user_script_new(kPageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(bridge);
  webkit_user_script_unref(relay);

  // Context and content manager can be set on a view at construction and not afterwards, so both
  // are passed here together. The view keeps its own references, and the local ones are dropped
  // next.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (options_.smoke_test)
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     static_cast<GtkHost*>(data)->on_load_changed(event);
                   }),
                   this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(
      view_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer data) {
        // Nothing can receive messages while the web process is down; the flag comes back when the
        // reloaded page commits.
        static_cast<GtkHost*>(data)->page_ready_ = false;
        std::cerr << "[shell] web process ended (" << static_cast<int>(reason) << "); reloading\n";
        webkit_web_view_reload(v);
      }),
      this);

  gtk_box_pack_start(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_widget_show_all(win);
}

// Keeps page_ready_ in step with the load: cleared at the start, then set again if the page now
// shown is the application's own. A foreign page therefore leaves it false.
void GtkHost::on_load_changed(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // The current page is about to be replaced: what is sent now would reach nobody.
      page_ready_ = false;
      break;
    case WEBKIT_LOAD_COMMITTED:
      page_ready_ = page_is_own();
      // A new page numbers its menu pushes from 1 again.
      if (bodies_) bodies_->page_loaded();
      break;
    case WEBKIT_LOAD_FINISHED:
      // Also ends a load that failed before committing, which leaves the old page in place.
      page_ready_ = page_is_own();
      // The probe is meant for the application's page, so a run with a substitute smoke page skips
      // it.
      if (options_.smoke_test && options_.smoke_page_url.empty()) run_smoke_probe();
      break;
    default:
      break;
  }
}

// Calls the probe script as a function with one JSON object as its argument. On the first load it
// also triggers a menu item.
void GtkHost::run_smoke_probe() {
  // The probe learns which load this is (it reloads the page once) and the two ports the smoke
  // script chose for the agent endpoint (none: that part is skipped).
  ++smoke_loads_;
  json ports = json::array();
  if (const char* p = std::getenv("FENNORBECK_SMOKE_MCP_PORTS")) {
    std::istringstream in(p);
    int v = 0;
    // Reading stops at the first word that is not an integer, while integers outside 1 to 65535
    // are skipped: "8001 0 8002 x 8003" gives [8001, 8002].
    while (in >> v)
      if (v > 0 && v < 65536) ports.push_back(v);
  }
  const std::string script = std::string("(") + kSmokeProbeScript + ")(" +
                             json{{"load", smoke_loads_}, {"mcpPorts", ports}}.dump() + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  // The probe reloads the page, so without this test the menu item would be activated a second
  // time.
  if (smoke_loads_ == 1) smoke_activate_menu_item();
}

// Closing the window takes the same route as the person closing it, including its close handlers.
// The application is ended directly when there is no window left to close.
void GtkHost::quit() {
  if (window_)
    gtk_window_close(window_);
  else if (GApplication* app = g_application_get_default())
    g_application_quit(app);
}

void GtkHost::smoke_activate_quit() {
  if (!quit_item_) {
    std::cout << "[smoke] no Quit entry in the menu bar" << std::endl;
    return;
  }
  std::cout << "[smoke] activating Quit" << std::endl;
  gtk_menu_item_activate(GTK_MENU_ITEM(quit_item_));
}

void GtkHost::smoke_activate_menu_item() {
  // A click on the item FENNORBECK_SMOKE_MENU_ITEM names, else on the first plain item: its id
  // must reach the page as "menu://command".
  if (const char* wanted = std::getenv("FENNORBECK_SMOKE_MENU_ITEM"); wanted && *wanted) {
    auto it = menu_items_.find(wanted);
    if (it == menu_items_.end() || !gtk_widget_is_sensitive(it->second.item)) {
      std::cout << "[smoke] no menu item " << wanted << std::endl;
      return;
    }
    std::cout << "[smoke] activating menu item " << wanted << std::endl;
    gtk_menu_item_activate(GTK_MENU_ITEM(it->second.item));
    return;
  }
  // Check items are passed over because activating one would flip its state. The loop ends right
  // after the activation, so it does not go on over a map that the item's handler may have
  // changed.
  for (const auto& [id, entry] : menu_items_) {
    if (entry.check || !gtk_widget_is_sensitive(entry.item)) continue;
    std::cout << "[smoke] activating menu item " << id << std::endl;
    gtk_menu_item_activate(GTK_MENU_ITEM(entry.item));
    return;
  }
}

// Reads the first line of the file named by the environment: "?" lists the items, anything else is
// taken as the id to activate. An unset variable gives an empty file name, which cannot be opened,
// so it ends as "no menu request".
void GtkHost::smoke_menu_request() {
  const char* path = std::getenv("FENNORBECK_SMOKE_MENU_FILE");
  std::ifstream in(path ? path : "");
  std::string id;
  if (!std::getline(in, id) || id.empty()) {
    std::cout << "[smoke] no menu request" << std::endl;
    return;
  }
  if (id == "?") {
    for (const auto& [item_id, entry] : menu_items_) {
      // A ticked item "a" with accelerator text "Ctrl+A" prints as "[smoke] item a: Ctrl+A [x]";
      // items that are not check items get no bracket.
      std::cout << "[smoke] item " << item_id << ": "
                << (entry.accel ? gtk_label_get_text(GTK_LABEL(entry.accel)) : "");
      if (entry.check)
        std::cout << (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(entry.item)) ? " [x]"
                                                                                      : " [ ]");
      std::cout << std::endl;
    }
    std::cout << "[smoke] items listed" << std::endl;
    return;
  }
  auto it = menu_items_.find(id);
  // A disabled item is reported just like a missing one, so the smoke output does not tell the two
  // apart.
  if (it == menu_items_.end() || !gtk_widget_is_sensitive(it->second.item)) {
    std::cout << "[smoke] no menu item " << id << std::endl;
    return;
  }
  std::cout << "[smoke] activating menu item " << id << std::endl;
  gtk_menu_item_activate(GTK_MENU_ITEM(it->second.item));
}

// Does nothing before create_main_window or after the window is destroyed. A smoke page address
// replaces the application's page entirely, and if it lies outside the own origin, page_is_own is
// false for it.
void GtkHost::load_page() {
  if (!view_) return;
  const std::string url = options_.smoke_page_url.empty()
                              ? std::string(kAppOrigin) + "/" + ctx_.config.window.page
                              : options_.smoke_page_url;
  webkit_web_view_load_uri(view_, url.c_str());
}

}  // namespace fennorbeck::host
