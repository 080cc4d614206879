/*
 * Drives a GTK 3 window and its WebKit page for the rest of the host: it shows a menu, answers
 * queries about the window and screens, opens dialogs and reads the clipboard. Menu, screen and
 * event calls may come from other threads and hop to the main one, either waiting for the result
 * or posting and moving on. The dialog, clipboard and window methods touch GTK without that hop,
 * so they must be called on the main thread. Events reach the page as evaluated JavaScript and are
 * refused until the page is ready. Menu clicks take the same event path, except the quit entry,
 * which stays in the host.
 */
#include "gtk_host.hpp"

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>

namespace fennorbeck::host {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// dump() throws when a string is not valid UTF-8. Falling back to null keeps the script that
// embeds the text well formed, at the price of losing the whole value. This overload keeps the
// payload's own key order.
std::string to_json_text(const nlohmann::ordered_json& v) {
  try {
    return v.dump();
  } catch (const nlohmann::json::exception&) {
    return "null";
  }
}

std::string to_json_text(const json& v) {
  try {
    return v.dump();
  } catch (const json::exception&) {
    return "null";
  }
}

// Takes ownership of the heap-allocated function and frees it after its single run.
// G_SOURCE_REMOVE stops GLib from calling again with the freed pointer.
gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

// Consumes the error: the message is copied before the GError is freed, so callers must not use or
// free e afterwards. A null error still gives printable text.
std::string gerror_text(GError* e) {
  std::string t = e ? e->message : "unknown error";
  if (e) g_error_free(e);
  return t;
}

}  // namespace

// The constructing thread is recorded as the main thread, so the host has to be created on the
// thread that runs the GTK loop. Otherwise on_main_thread() would let GTK calls run on the wrong
// thread.
GtkHost::GtkHost(AppContext& ctx, ShellOptions options)
    : ctx_(ctx), options_(std::move(options)), main_thread_(std::this_thread::get_id()) {}

GtkHost::~GtkHost() = default;

// Stores plain pointers without taking ownership, so the three objects must outlive the host's use
// of them.
void GtkHost::attach(CommandBodies& bodies, CommandRouter& router, PlatformServices& services) {
  bodies_ = &bodies;
  router_ = &router;
  services_ = &services;
}

// ---- HostEnvironment -------------------------------------------------------------------------

namespace {

// Creates missing parents as well and accepts a directory that already exists, since
// create_directories reports no error for that. Returns the reference it was given, so the
// argument must outlive the result; here that is a member of ctx_.dirs.
const fs::path& created(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error(ec.message() + ": " + dir.string());
  return dir;
}

}  // namespace

fs::path GtkHost::app_data_dir() { return created(ctx_.dirs.data); }

fs::path GtkHost::app_local_data_dir() { return created(ctx_.dirs.local_data); }

// Looks beside the executable first, then in the share directory of the same prefix. For
// /opt/x/bin/app that means /opt/x/bin/resources, then /opt/x/share/ followed by the package name.
// Nothing is created, and no match is a normal empty result.
std::optional<fs::path> GtkHost::resource_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  for (const fs::path& candidate :
       {exe.parent_path() / "resources",
        exe.parent_path().parent_path() / "share" / ctx_.config.package_name}) {
    // With the error code passed in, an unreadable or absent candidate counts as no directory and
    // the loop moves on instead of throwing.
    if (fs::is_directory(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

void GtkHost::post_to_main(std::function<void()> fn) {
  // GLib runs the function at once when the calling thread already owns the default context, and
  // otherwise queues it. Callers therefore can't count on it running later than their own next
  // statement. The raw pointer passes to run_posted, which deletes it.
  g_main_context_invoke(nullptr, run_posted, new std::function<void()>(std::move(fn)));
}

// Blocks the caller until fn has finished on the main thread and carries its exception back. A
// caller on another thread must not hold a lock that main-thread work needs, or both would wait
// forever.
void GtkHost::run_on_main_thread(const std::function<void()>& fn) {
  // Running directly is needed here: queueing and then waiting on the main thread would stop the
  // very loop that has to run the work.
  if (on_main_thread()) {
    fn();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr failure;
  // Capturing locals by reference works because this frame stays alive until done is set.
  post_to_main([&] {
    try {
      fn();
    } catch (...) {
      // An exception must not unwind through GLib's C frames, so it is stored and rethrown in the
      // waiting thread.
      failure = std::current_exception();
    }
    // The lock is held across the notification so the waiter can't wake, return and destroy cv
    // while notify_one is still using it. It also makes the earlier write to failure visible to
    // the waiter.
    std::lock_guard lock(m);
    done = true;
    cv.notify_one();
  });
  std::unique_lock lock(m);
  // The predicate covers spurious wake-ups and the case where the work finished before the wait
  // began.
  cv.wait(lock, [&] { return done; });
  if (failure) std::rethrow_exception(failure);
}

// Can be called from any thread. It throws only for a page that is not ready; what fails after
// posting is written to standard error, because the caller has moved on by then. An event for
// another window label is dropped silently.
void GtkHost::emit_event(const std::string& window, const std::string& event,
                         const nlohmann::ordered_json& payload) {
  if (window != ctx_.config.window.label) return;  // the only window
  // Refused before anything is queued so that the caller learns it (the agent endpoint answers
  // 503); an event queued to a page that is being replaced would be lost without a word.
  if (!page_ready_.load()) throw CommandError("window \"" + window + "\" is not ready");
  // A failure is reported on standard error with the text the event's owner wants.
  std::string failure_prefix = "[host] event " + event + " failed: ";
  // A menu command is reported by its item id, so a failed click on "save" reads: menu emit failed
  // (id=save).
  if (event == "menu://command" && payload.is_string())
    failure_prefix = "menu emit failed (id=" + payload.get<std::string>() + "): ";
  // Both arguments are serialised as JSON, which quotes and escapes them for use as JavaScript
  // literals. Event "a" with payload {"n":1} becomes event("a", {"n":1}). The leading check turns
  // the script into a no-op when the page has no bridge object.
  const std::string script = "window.__fennorbeckHost && window.__fennorbeckHost.event(" +
                             to_json_text(json(event)) + ", " + to_json_text(payload) + ");";
  // The script and prefix are captured by value since this function may return before the work
  // runs.
  post_to_main([this, script, failure_prefix] {
    // Readiness was tested on the calling thread; the page may have been replaced since, so it is
    // tested again where the view is used.
    if (!view_ || !page_is_own()) {
      std::cerr << failure_prefix << "the page is not loaded" << std::endl;
      return;
    }
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // The completion callback owns the prefix string and frees it on success and failure
          // alike.
          auto* prefix = static_cast<std::string*>(data);
          GError* err = nullptr;
          JSCValue* v =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &err);
          if (v) g_object_unref(v);
          if (err) std::cerr << *prefix << gerror_text(err) << std::endl;
          delete prefix;
        },
        new std::string(failure_prefix));
  });
}

// Builds one entry, recursing for submenus, and returns a widget that the parent menu takes over
// when it is appended. Separators and submenus are not recorded in menu_items_, so a later update
// by id can't reach them.
GtkWidget* GtkHost::build_menu_item(const MenuItemModel& m) {
  using Kind = MenuItemModel::Kind;
  if (m.kind == Kind::Separator) return gtk_separator_menu_item_new();
  if (m.kind == Kind::Submenu) {
    GtkWidget* item = gtk_menu_item_new_with_label(m.label.c_str());
    GtkWidget* menu = gtk_menu_new();
    for (const auto& child : m.children)
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_menu_item(child));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_widget_set_sensitive(item, m.enabled);
    return item;
  }
  const bool check = m.kind == Kind::Check;
  GtkWidget* item = check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  // The accelerator is display text only: the page's own shortcut runner handles keys, so
  // nothing is bound to an accelerator group.
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
  GtkWidget* label = gtk_label_new(m.label.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  GtkWidget* accel = gtk_label_new(m.accelerator.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(accel), "accelerator");
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(row), accel, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(item), row);
  gtk_widget_set_sensitive(item, m.enabled);
  // Set before the activate handler is connected: changing the state of a check item makes GTK
  // emit activate, which would otherwise send a command to the page while the menu is being built.
  if (check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), m.checked);
  // The host travels as object data because the handler's user-data slot carries the item id. No
  // destroy function is given, since the item doesn't own the host.
  g_object_set_data_full(G_OBJECT(item), "fennorbeck-host", this, nullptr);

  if (m.kind == Kind::Quit) {
    // The application's own entry: nothing goes to the page.
    g_signal_connect(
        item, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer) {
          static_cast<GtkHost*>(g_object_get_data(G_OBJECT(it), "fennorbeck-host"))->quit();
        }),
        nullptr);
    // Kept apart from menu_items_, so the quit entry is not found by id.
    quit_item_ = item;
    return item;
  }

  // A private copy, because the model belongs to the caller and may be gone when the user clicks.
  // The closure's destroy function frees it together with the item.
  auto* id = new std::string(m.id);
  g_signal_connect_data(
      item, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer data) {
        auto* self = static_cast<GtkHost*>(g_object_get_data(G_OBJECT(it), "fennorbeck-host"));
        // Stops the activate signal that set_menu_item_checked provokes; without it a state sent
        // to the menu would come back to the page as a command.
        if (self->updating_menu_) return;
        const auto& item_id = *static_cast<std::string*>(data);
        // emit_event throws while the page is not ready, and an exception must not leave a GTK
        // signal handler, so the click is logged and dropped.
        try {
          self->emit_event(self->ctx_.config.window.label, "menu://command", item_id);
        } catch (const std::exception& e) {
          std::cerr << "menu emit failed (id=" << item_id << "): " << e.what() << std::endl;
        }
      }),
      id, +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
      GConnectFlags(0));
  // Items without an id still work but can't be updated later. If two items share an id, the later
  // one replaces the earlier in the map.
  if (!m.id.empty()) menu_items_[m.id] = MenuEntry{item, accel, check};
  return item;
}

// Replaces the whole menu bar rather than patching it, and does nothing while there is no box to
// hold it.
void GtkHost::show_menu_bar(const MenuBarModel& bar) {
  run_on_main_thread([&] {
    if (!box_) return;
    if (menu_bar_) gtk_widget_destroy(menu_bar_);
    // The entries point at widgets of the bar just destroyed, so they are cleared before
    // build_menu_item fills the map again.
    menu_items_.clear();
    quit_item_ = nullptr;
    menu_bar_ = gtk_menu_bar_new();
    for (const auto& top : bar.menus)
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar_), build_menu_item(top));
    if (options_.smoke_test) {
      std::cout << "[smoke] menu bar:";
      for (const auto& top : bar.menus) std::cout << " " << top.label;
      std::cout << std::endl;
    }
    gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
    // Packing puts the bar after the existing children; moving it to position 0 places it at the
    // top again.
    gtk_box_reorder_child(GTK_BOX(box_), menu_bar_, 0);
    gtk_widget_show_all(menu_bar_);
  });
}

void GtkHost::set_menu_item_checked(const std::string& id, bool checked) {
  run_on_main_thread([&] {
    auto it = menu_items_.find(id);
    // Unknown ids and plain items are ignored; the cast below is only valid for a check item.
    if (it == menu_items_.end() || !it->second.check) return;
    // GTK emits activate synchronously inside the next call, so raising the flag just around it is
    // enough. Both the flag and the handler belong to the main thread.
    updating_menu_ = true;  // a state push is not a click
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second.item), checked);
    updating_menu_ = false;
    if (options_.smoke_test)
      std::cout << "[smoke] checked " << id << ": " << (checked ? "on" : "off") << std::endl;
  });
}

void GtkHost::set_menu_item_accelerator(const std::string& id, const std::string& text) {
  run_on_main_thread([&] {
    auto it = menu_items_.find(id);
    if (it == menu_items_.end() || !it->second.accel) return;
    // Changes display text only. An empty string removes the shown shortcut.
    gtk_label_set_text(GTK_LABEL(it->second.accel), text.c_str());
    if (options_.smoke_test && !text.empty())
      std::cout << "[smoke] accelerator " << id << ": " << text << std::endl;
  });
}

// Picks the monitor showing the window, then the primary one, then the first in the list. The
// returns inside the lambda only leave the lambda, so with no display or monitor the result stays
// empty.
std::optional<ScreenGeometry> GtkHost::screen_geometry() {
  std::optional<ScreenGeometry> out;
  run_on_main_thread([&] {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkMonitor* monitor = nullptr;
    // A widget has no GdkWindow until it is realized, so an early call goes on to the fallbacks.
    if (window_ && gtk_widget_get_window(GTK_WIDGET(window_)))
      monitor =
          gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(window_)));
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle geo;
    gdk_monitor_get_geometry(monitor, &geo);
    ScreenGeometry g;
    g.width_mm = gdk_monitor_get_width_mm(monitor);
    g.height_mm = gdk_monitor_get_height_mm(monitor);
    // GDK reports geometry in logical pixels. A 3840-pixel-wide screen at scale 2 gives 1920 here
    // with scale_factor 2, unlike the monitor replies of window(), which are already multiplied.
    g.width_px = geo.width;
    g.height_px = geo.height;
    g.scale_factor = gdk_monitor_get_scale_factor(monitor);
    out = g;
  });
  return out;
}

// ---- NativePlatform --------------------------------------------------------------------------

void GtkHost::dialog(const std::string& command, const json& args, Responder done) {
  // An argument that is missing or of the wrong type reads as an empty string, and as false in the
  // flag helper below, so optional arguments need no further checks.
  auto text = [&](const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto flag = [&](const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
  };
  if (command == "message") {
    const std::string kind = text("kind");
    GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                          : kind == "warning" ? GTK_MESSAGE_WARNING
                                              : GTK_MESSAGE_INFO;
    // The message goes in as an argument to "%s", so a percent sign in it is shown and not read as
    // a format.
    GtkWidget* d = gtk_message_dialog_new(window_, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                          text("message").c_str());
    const std::string title = text("title");
    gtk_window_set_title(GTK_WINDOW(d),
                         title.empty() ? ctx_.config.product_name.c_str() : title.c_str());
    // The responder moves to the heap because it has to survive until the user closes the dialog.
    // The handler answers true whichever way the dialog was closed, then frees it.
    auto* cb = new Responder(std::move(done));
    g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dlg, gint, gpointer data) {
                       auto* respond = static_cast<Responder*>(data);
                       (*respond)(CommandReply::value(true));
                       delete respond;
                       gtk_widget_destroy(GTK_WIDGET(dlg));
                     }),
                     cb);
    gtk_widget_show(d);
    return;
  }
  if (command != "open" && command != "save") {
    done(CommandReply::error("not supported on Linux: plugin:dialog|" + command));
    return;
  }
  const bool save = command == "save";
  // Saving yields a single file, so both the directory and multiple flags are ignored for it.
  const bool directory = !save && flag("directory");
  const bool multiple = !save && flag("multiple");
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = text("title");
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), window_, action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  const std::string def = text("defaultPath");
  // An existing directory becomes the start folder. Anything else is split: /home/u/a.txt opens
  // /home/u, and when saving also proposes the name a.txt.
  if (!def.empty()) {
    fs::path p(def);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(fc, p.c_str());
    } else {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
      if (save) gtk_file_chooser_set_current_name(fc, p.filename().c_str());
    }
  }
  if (auto it = args.find("filters"); it != args.end() && it->is_array()) {
    for (const auto& f : *it) {
      // Malformed filter entries are skipped. A well-formed one with extensions ["png", "jpg"]
      // adds the patterns *.png and *.jpg under one name.
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.value("name", std::string("Files")).c_str());
      if (f.contains("extensions") && f["extensions"].is_array())
        for (const auto& e : f["extensions"])
          if (e.is_string())
            gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
      gtk_file_chooser_add_filter(fc, filter);
    }
  }
  struct Pending {
    Responder done;
    bool multiple;
  };
  // Holds what the response handler needs after this function has returned; the handler deletes
  // it.
  auto* pending = new Pending{std::move(done), multiple};
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     auto* p = static_cast<Pending*>(data);
                     // Cancelling answers null. Accepting answers an array when several files were
                     // allowed, even if one was chosen, and otherwise a plain string.
                     json result = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       json list = json::array();
                       for (GSList* l = files; l; l = l->next) {
                         list.push_back(static_cast<char*>(l->data));
                         // GTK hands over both the names and the list, so each string is freed
                         // here and the list nodes after the loop.
                         g_free(l->data);
                       }
                       g_slist_free(files);
                       if (p->multiple)
                         result = list;
                       else if (!list.empty())
                         result = list[0];
                     }
                     p->done(CommandReply::value(result));
                     delete p;
                     // A native chooser is not owned by its parent window, so the reference taken
                     // at creation is kept until this point; releasing it earlier could end the
                     // dialog before an answer.
                     g_object_unref(d);
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Reads are asynchronous, since another application may own the clipboard. The responder lives on
// the heap, and each path calls it once and then deletes it.
void GtkHost::clipboard(const std::string& command, Responder done) {
  GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  auto* pending = new Responder(std::move(done));
  if (command == "read_text") {
    gtk_clipboard_request_text(
        cb,
        +[](GtkClipboard*, const gchar* text, gpointer data) {
          auto* respond = static_cast<Responder*>(data);
          // GTK passes null when the contents can't be given as text, which becomes an error reply
          // and not an empty string.
          if (text)
            (*respond)(CommandReply::value(std::string(text)));
          else
            (*respond)(CommandReply::error("read text: the clipboard holds no text"));
          delete respond;
        },
        pending);
  } else if (command == "read_image") {
    gtk_clipboard_request_image(
        cb,
        +[](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
          auto* respond = static_cast<Responder*>(data);
          if (!pixbuf) {
            (*respond)(CommandReply::error("read image: the clipboard holds no image"));
            delete respond;
            return;
          }
          // Both branches yield a reference owned here, so the single unref below balances either
          // one. An image without alpha gains an opaque alpha channel, which guarantees four bytes
          // per pixel.
          GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf)
                                ? GDK_PIXBUF(g_object_ref(pixbuf))
                                : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
          const int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba);
          const int stride = gdk_pixbuf_get_rowstride(rgba);
          const guchar* px = gdk_pixbuf_read_pixels(rgba);
          Bytes out;
          out.reserve(static_cast<std::size_t>(w) * h * 4);
          // Rows may end in padding, so only w * 4 bytes of each are copied. For a width of 2 and
          // a stride of 16, row 1 takes bytes 16 to 23 and the reply stays tightly packed.
          for (int y = 0; y < h; ++y)
            out.insert(out.end(), px + y * stride, px + y * stride + w * 4);
          g_object_unref(rgba);
          (*respond)(CommandReply::value({{"width", w}, {"height", h}, {"rgba", out}}));
          delete respond;
        },
        pending);
  } else {
    (*pending)(CommandReply::error("not supported on Linux: plugin:clipboard-manager|" + command));
    delete pending;
  }
}

// Answers synchronously and throws CommandError for what it can't serve. Sizes and positions go
// out in device pixels, that is GTK's logical values times the scale factor.
json GtkHost::window(const std::string& service, const std::string& command, const json& args) {
  // Handled before the window check, as the engine version is available without a window.
  if (service == "app" && command == "shell_version")
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  if (!window_) throw CommandError(command + ": the window is not open");
  GtkWidget* w = GTK_WIDGET(window_);
  GdkWindow* gdk = gtk_widget_get_window(w);
  const int scale = gtk_widget_get_scale_factor(w);
  // Before the window is realized there is no GdkWindow, and every state then reads as false.
  auto state = [&](GdkWindowState s) { return gdk && (gdk_window_get_state(gdk) & s) != 0; };
  // A missing monitor becomes null. At scale 2, a monitor at x 1920 with width 1280 is reported at
  // 3840 with width 2560.
  auto monitor_json = [&](GdkMonitor* m) -> json {
    if (!m) return nullptr;
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    const char* model = gdk_monitor_get_model(m);
    const int s = gdk_monitor_get_scale_factor(m);
    return {{"name", model ? json(model) : json(nullptr)},
            {"position", {{"x", g.x * s}, {"y", g.y * s}}},
            {"size", {{"width", g.width * s}, {"height", g.height * s}}},
            {"scaleFactor", s}};
  };
  GdkDisplay* display = gtk_widget_get_display(w);
  const std::string label = ctx_.config.window.label;

  if (service == "webview") {
    if (command == "get_all_webviews")
      return json::array({{{"label", label}, {"windowLabel", label}}});
    if (command == "webview_position") return {{"x", 0}, {"y", 0}};
    if (command == "webview_size") {
      GtkAllocation a;
      gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
      return {{"width", a.width * scale}, {"height", a.height * scale}};
    }
    if (command == "internal_toggle_devtools") {
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
      // The inspector has a view of its own only once it has been loaded, so its presence decides
      // between closing and showing.
      if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
      return nullptr;
    }
  } else {
    if (command == "get_all_windows") return json::array({label});
    if (command == "title")
      return std::string(gtk_window_get_title(window_) ? gtk_window_get_title(window_) : "");
    if (command == "set_title") {
      auto it = args.find("value");
      if (it == args.end() || !it->is_string()) throw CommandError("set title: missing `value`");
      gtk_window_set_title(window_, it->get<std::string>().c_str());
      return nullptr;
    }
    if (command == "scale_factor") return scale;
    // Inner and outer give the same answer, taken from gtk_window_get_size, which leaves out
    // decorations drawn by the window manager. A logical 800 by 600 at scale 2 is reported as 1600
    // by 1200.
    if (command == "inner_size" || command == "outer_size") {
      int width = 0, height = 0;
      gtk_window_get_size(window_, &width, &height);
      return {{"width", width * scale}, {"height", height * scale}};
    }
    if (command == "inner_position" || command == "outer_position") {
      int x = 0, y = 0;
      gtk_window_get_position(window_, &x, &y);
      return {{"x", x * scale}, {"y", y * scale}};
    }
    if (command == "is_maximized") return state(GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (command == "is_minimized") return state(GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (command == "is_fullscreen") return state(GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (command == "is_focused") return gtk_window_is_active(window_) != 0;
    if (command == "is_visible") return gtk_widget_is_visible(w) != 0;
    if (command == "is_decorated") return gtk_window_get_decorated(window_) != 0;
    if (command == "is_resizable" || command == "is_maximizable")
      return gtk_window_get_resizable(window_) != 0;
    if (command == "is_minimizable" || command == "is_closable" || command == "is_enabled")
      return true;
    if (command == "is_always_on_top") return state(GDK_WINDOW_STATE_ABOVE) != 0;
    if (command == "internal_toggle_maximize") {
      if (state(GDK_WINDOW_STATE_MAXIMIZED))
        gtk_window_unmaximize(window_);
      else
        gtk_window_maximize(window_);
      return nullptr;
    }
    if (command == "set_background_color") return nullptr;  // the page paints the whole window
    if (command == "theme") {
      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      return dark ? "dark" : "light";
    }
    if (command == "current_monitor")
      return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
    if (command == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
    if (command == "available_monitors") {
      json list = json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      return list;
    }
    // The point arrives in device pixels and is divided back to GDK's logical ones: x 3000 at
    // scale 2 looks up 1500. A missing coordinate counts as 0.
    if (command == "monitor_from_point") {
      const double x = args.value("x", 0.0), y = args.value("y", 0.0);
      return monitor_json(gdk_display_get_monitor_at_point(display, static_cast<int>(x / scale),
                                                           static_cast<int>(y / scale)));
    }
    if (command == "cursor_position") {
      GdkSeat* seat = gdk_display_get_default_seat(display);
      int x = 0, y = 0;
      // Without a seat the position stays at 0, 0 instead of failing.
      if (seat) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
      return {{"x", x * scale}, {"y", y * scale}};
    }
    if (command == "activity_name" || command == "scene_identifier") return nullptr;  // mobile only
  }
  // Reached by unmatched commands of either branch, so a new command has to return before this
  // line.
  throw CommandError("not supported on Linux: plugin:" + service + "|" + command);
}

void GtkHost::open_default(const std::string& uri) {
  GError* err = nullptr;
  // On failure GLib fills err, and gerror_text both reads and frees it.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err))
    throw CommandError("open: " + gerror_text(err));
}

void GtkHost::emit(const std::string& target, const std::string& event, const json& payload) {
  // Platform events (deep links, the page's own emits) are best effort: while the page is not
  // ready they are dropped with one line on standard error.
  try {
    // The payload is converted to ordered_json for this call. Its object keys arrive in sorted
    // order, because plain json doesn't keep insertion order.
    emit_event(target, event, payload);
  } catch (const std::exception& e) {
    std::cerr << "[host] event " << event << " failed: " << e.what() << std::endl;
  }
}

// Makes an installed desktop entry the user's default for a URI scheme. The entry must already be
// where GLib looks for applications, or the lookup returns null.
void GtkHost::set_default_scheme_handler(const std::string& scheme, const std::string& desktop_id) {
  GDesktopAppInfo* info = g_desktop_app_info_new(desktop_id.c_str());
  if (!info) throw CommandError("register: desktop entry not found: " + desktop_id);
  GError* err = nullptr;
  // Schemes are registered as pseudo MIME types: "demo" becomes x-scheme-handler/demo.
  const std::string type = "x-scheme-handler/" + scheme;
  const bool ok = g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &err);
  // Released before the result is checked so that the throwing path doesn't leak it; err is a
  // separate allocation and stays valid.
  g_object_unref(info);
  if (!ok) throw CommandError("register: " + gerror_text(err));
}

// Replaces the running process image, so on success nothing after execv runs and no destructors
// are called.
void GtkHost::restart() {
  std::vector<char*> argv;
  // The pointers refer to the strings in options_.argv, which must stay unchanged until execv; the
  // list has to end with a null pointer.
  for (auto& a : options_.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Buffered output lives in process memory and would vanish with the old image, so it is written
  // out first.
  std::cout.flush();
  ::execv("/proc/self/exe", argv.data());
  // Only a failed execv returns, which is why no result is tested.
  throw CommandError("restart: " + std::string(std::strerror(errno)));
}

}  // namespace fennorbeck::host
