/*
 * Builds the menu bar as a tree of MenuItemModel values and keeps its tick marks and shortcut
 * labels up to date through the host environment. initial_bar returns the home bar for the caller
 * to use, while set_mode builds a bar and shows it itself; both then call install_maps, which
 * records the ids that later pushes may touch. sync_check_state and sync_shortcuts filter numbered
 * pushes against those records and apply the result on the main thread. mode_mutex_ serialises bar
 * changes, and the check, shortcut and retained state each have a mutex of their own. The item ids
 * tie it all together, so an id changed here must also change wherever pushes are produced.
 */
#include "fennorbeck/host/native_menu.hpp"

#include <array>
#include <iostream>
#include <utility>

namespace fennorbeck::host {
namespace {

using Kind = MenuItemModel::Kind;

MenuItemModel item(std::string id, std::string label) {
  MenuItemModel m;
  m.kind = Kind::Item;
  m.id = std::move(id);
  m.label = std::move(label);
  return m;
}

// Differs from item only in its kind, and that kind is what puts the id into check_items_ and so
// lets sync_check_state tick it.
MenuItemModel check(std::string id, std::string label) {
  MenuItemModel m = item(std::move(id), std::move(label));
  m.kind = Kind::Check;
  return m;
}

MenuItemModel separator() {
  MenuItemModel m;
  m.kind = Kind::Separator;
  return m;
}

// A submenu carries no id. walk_items descends into it without reporting it, so it can receive
// neither a tick nor a shortcut label.
MenuItemModel submenu(std::string label, std::vector<MenuItemModel> children) {
  MenuItemModel m;
  m.kind = Kind::Submenu;
  m.label = std::move(label);
  m.children = std::move(children);
  return m;
}

// Quit has its own kind and no id, so install_maps skips it and shortcut pushes never reach it.
MenuItemModel app_menu() {
  MenuItemModel quit;
  quit.kind = Kind::Quit;
  quit.label = "Quit Fennorbeck";
  return submenu("Fennorbeck",
                 {item("help.about", "About Fennorbeck"), separator(),
                  item("app.settings", "Preferences\u2026"),
                  item("palette.manage", "Design palettes\u2026"), separator(), std::move(quit)});
}

// Uses the same ids for New and Open as the editor's File menu, so one shortcut push can label
// either bar.
MenuItemModel file_home() {
  return submenu("File", {item("file.new", "New design"), item("file.open", "Open (.vemb)\u2026")});
}

MenuItemModel file_editor() {
  return submenu(
      "File",
      {item("file.new", "New design"), item("file.new_from_template", "New from Template\u2026"),
       separator(), item("file.open", "Open (.vemb)\u2026"), separator(), item("file.save", "Save"),
       submenu("Save as", {item("file.save_project", "Save to this computer (.vemb)\u2026"),
                           item("file.save_to_cloud", "Save on cloud")}),
       separator(),
       submenu("Import", {item("file.import_design", "Import design (.vemb)\u2026"),
                          item("file.import_embroidery", "Import embroidery\u2026"),
                          item("file.import_reference", "Import reference image\u2026"),
                          item("file.import_svg", "Import SVG\u2026")}),
       submenu("Export", {item("file.export", "Export embroidery\u2026"),
                          item("file.export_pdf", "Export Run Sheet (PDF)\u2026")}),
       separator(), item("file.connect_agent", "Connect an AI agent\u2026")});
}

// Ids are opaque keys in this code: nothing parses the part before the dot, so the block. entry
// sits among the edit. ones without special handling.
MenuItemModel edit_menu() {
  return submenu("Edit", {item("edit.undo", "Undo"),
                          item("edit.redo", "Redo"),
                          separator(),
                          item("edit.cut", "Cut"),
                          item("edit.copy", "Copy"),
                          item("edit.paste", "Paste"),
                          item("edit.paste_settings", "Paste stitch settings"),
                          item("edit.use_for_new_objects", "Use for new objects"),
                          separator(),
                          item("edit.select_all", "Select all"),
                          item("edit.deselect", "Deselect"),
                          item("edit.delete_selection", "Delete selection or pop last point"),
                          item("edit.duplicate", "Duplicate selection"),
                          item("edit.duplicate_in_place", "Duplicate in place"),
                          item("edit.group", "Group selection"),
                          item("edit.ungroup", "Ungroup selection"),
                          separator(),
                          item("edit.translate", "Translate\u2026"),
                          item("edit.rotate", "Rotate\u2026"),
                          separator(),
                          item("block.reverse_embroidery", "Reverse embroidery\u2026"),
                          separator(),
                          item("edit.send_to_front", "Send to front"),
                          item("edit.send_forward", "Send forward"),
                          item("edit.send_backward", "Send backward"),
                          item("edit.send_to_back", "Send to back")});
}

MenuItemModel view_menu() {
  return submenu(
      "View",
      {item("view.zoom_in", "Zoom in"), item("view.zoom_out", "Zoom out"),
       item("view.zoom_selection", "Zoom to selection"),
       submenu("Zoom preset",
               {item("view.zoom_fit", "Zoom to fit"), item("view.zoom_hoop", "Zoom to hoop"),
                item("view.zoom_actual", "Zoom 1:1 (actual size)"),
                item("view.zoom_3x", "Zoom 3\u00d7"), item("view.zoom_6x", "Zoom 6\u00d7")}),
       separator(), item("view.cycle_render_mode", "Cycle render mode"),
       item("view.toggle_jumps_overlay", "Toggle jumps overlay"),
       item("view.toggle_trims_overlay", "Toggle trims overlay"),
       item("view.toggle_grid", "Toggle grid"), separator(),
       item("view.enter_fullscreen", "Enter full screen")});
}

// The tools are plain items, not check items, so a check push naming one, such as tool.pen, is
// dropped.
MenuItemModel tools_menu() {
  return submenu(
      "Tools",
      {submenu("Selection", {item("tool.select", "Select"), item("tool.lasso", "Lasso select"),
                             item("tool.color_select", "Color select")}),
       item("tool.pan", "Pan"), item("tool.ruler", "Ruler"), separator(),
       item("tool.stitch", "Individual stitch"), item("tool.pen", "Pen"),
       item("tool.freehand", "Freehand"), item("tool.satin", "Satin column"),
       submenu("Add shape",
               {item("tool.shape_rect", "Rectangle"), item("tool.shape_ellipse", "Ellipse"),
                item("tool.shape_polygon", "Polygon"), item("tool.shape_star", "Star")}),
       item("tool.magic_wand", "Magic wand"), separator(), item("tool.text", "Text"),
       item("tools.new_pixel_art", "New Pixel Art\u2026"),
       item("tools.new_line_art", "New Line Art\u2026")});
}

// These three panel toggles are the only check items in either bar. The home bar has no Window
// menu, so while it is installed check_items_ is empty and check pushes change nothing.
MenuItemModel window_menu() {
  return submenu("Window", {check("window.toggle_layers", "Layers panel"),
                            check("window.toggle_scene", "Scene panel"),
                            check("window.toggle_inspector", "Properties panel"), separator(),
                            item("window.reset_panel_layout", "Reset panel layout")});
}

MenuItemModel help_menu() {
  return submenu("Help", {item("help.documentation", "Documentation"),
                          item("help.command_palette", "Command palette\u2026"),
                          item("help.shortcut_sheet", "Keyboard shortcuts\u2026"),
                          item("help.install_command_line", "Install command line tool\u2026"),
                          separator(), item("help.report_bug", "Report a bug\u2026")});
}

// Maps a key name from an accelerator to the text shown in the menu by a linear scan with exact,
// case-sensitive matching. The array size is written out, so adding a pair means raising 26 as
// well or the initialiser will not compile.
std::string_view key_label(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kNamed{{
      {"ArrowUp", "Up"},     {"ArrowDown", "Down"},
      {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
      {"Escape", "Esc"},     {"Enter", "Enter"},
      {"Delete", "Delete"},  {"Backspace", "Backspace"},
      {"Home", "Home"},      {"End", "End"},
      {"PageUp", "Page Up"}, {"PageDown", "Page Down"},
      {"Space", "Space"},    {"Tab", "Tab"},
      {"Equal", "="},        {"Minus", "-"},
      {"BracketLeft", "["},  {"BracketRight", "]"},
      {"Comma", ","},        {"Period", "."},
      {"Slash", "/"},        {"Backslash", "\\"},
      {"Semicolon", ";"},    {"Quote", "'"},
      {"Backquote", "`"},    {"Insert", "Insert"},
  }};
  for (const auto& [name, label] : kNamed)
    if (name == key) return label;
  // The empty view means an unknown key. accelerator_display_text relies on that, so no entry in
  // the table may have an empty label.
  return {};
}

// Visits the tree depth first in display order. Separators and Quit are passed to fn as well, so
// callers have to test the kind before using an id.
void walk_items(const std::vector<MenuItemModel>& items,
                const std::function<void(const MenuItemModel&)>& fn) {
  for (const auto& m : items) {
    if (m.kind == Kind::Submenu)
      walk_items(m.children, fn);
    else
      fn(m);
  }
}

}  // namespace

// The application menu comes first and Help last in both modes. The home bar has three menus and
// the editor bar seven.
MenuBarModel build_menu_bar(bool editor) {
  MenuBarModel bar;
  bar.menus.push_back(app_menu());
  if (editor) {
    bar.menus.push_back(file_editor());
    bar.menus.push_back(edit_menu());
    bar.menus.push_back(view_menu());
    bar.menus.push_back(tools_menu());
    bar.menus.push_back(window_menu());
  } else {
    bar.menus.push_back(file_home());
  }
  bar.menus.push_back(help_menu());
  return bar;
}

// Turns an accelerator such as "Shift+CmdOrCtrl+z" into "Ctrl+Shift+Z". The modifiers are
// collected as flags and written in the fixed order Ctrl, Alt, Shift, so their input order and
// repeats do not matter. Anything that cannot be parsed gives an empty string, which
// sync_shortcuts passes on as an empty label.
std::string accelerator_display_text(std::string_view accelerator) {
  bool ctrl = false, alt = false, shift = false;
  std::string key;
  std::size_t start = 0;
  // The bound is <= so that a trailing plus is still examined: for "Ctrl+" the second pass starts
  // at 5, equal to the size, finds an empty token and rejects the text. Empty input is rejected
  // the same way on the first pass.
  while (start <= accelerator.size()) {
    std::size_t end = accelerator.find('+', start);
    if (end == std::string_view::npos) end = accelerator.size();
    const std::string_view token = accelerator.substr(start, end - start);
    const bool last = end == accelerator.size();
    if (token.empty()) return {};
    if (!last) {
      // Every token before the last must be a known modifier, so "K+Ctrl" fails at K. A modifier
      // in last place is treated as a key and fails in key_label.
      if (token == "CmdOrCtrl" || token == "CommandOrControl" || token == "Ctrl" ||
          token == "Control")
        ctrl = true;
      else if (token == "Alt" || token == "Option")
        alt = true;
      else if (token == "Shift")
        shift = true;
      else
        return {};
    } else if (token.size() == 1 &&
               ((token[0] >= 'A' && token[0] <= 'Z') || (token[0] >= 'a' && token[0] <= 'z') ||
                (token[0] >= '0' && token[0] <= '9'))) {
      // Lower-case letters move up by 32, the ASCII distance to upper case, so "k" and "K" display
      // alike.
      key = static_cast<char>(token[0] >= 'a' && token[0] <= 'z' ? token[0] - 32 : token[0]);
    } else if (token.size() >= 2 && token.size() <= 3 && token[0] == 'F' &&
               token.find_first_not_of("0123456789", 1) == std::string_view::npos &&
               token[1] != '0') {
      // The conversion cannot throw, because the token has at most two characters after the F and
      // all are digits. F1 to F24 pass and F25 is rejected here; F0 and F05 fail the leading-zero
      // test and end in key_label, which does not know them.
      const int n = std::stoi(std::string(token.substr(1)));
      if (n < 1 || n > 24) return {};
      key = std::string(token);
    } else {
      const std::string_view label = key_label(token);
      if (label.empty()) return {};
      key = std::string(label);
    }
    start = end + 1;
  }
  if (key.empty()) return {};
  std::string out;
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  return out + key;
}

// ---------------------------------------------------------------------------------------------

NativeMenu::NativeMenu(HostEnvironment& env) : env_(env) {}

// Both maps are built in locals before any lock is taken, so each mutex is held only for a move.
// Check items go into both maps and plain items only into the shortcut rows. Rows are a list per
// id, so an id used twice in a bar keeps both labels.
void NativeMenu::install_maps(const MenuBarModel& bar) {
  std::set<std::string> checks;
  std::map<std::string, std::vector<ShortcutRow>> rows;
  walk_items(bar.menus, [&](const MenuItemModel& m) {
    if (m.kind == Kind::Check) {
      checks.insert(m.id);
      rows[m.id].push_back({m.label, true});
    } else if (m.kind == Kind::Item) {
      rows[m.id].push_back({m.label, false});
    }
  });
  // One lock at a time; the sequence numbers are kept across bars.
  {
    std::lock_guard lock(check_mutex_);
    check_items_ = std::move(checks);
  }
  {
    std::lock_guard lock(shortcut_mutex_);
    shortcut_rows_ = std::move(rows);
  }
}

// Always starts from the home bar and does not show it; the caller gets a copy while current_
// keeps its own. If a bar was already current, it is moved to retained_ first.
MenuBarModel NativeMenu::initial_bar() {
  std::lock_guard lock(mode_mutex_);
  MenuBarModel bar = build_menu_bar(false);
  install_maps(bar);
  if (current_) {
    std::lock_guard retained(retained_mutex_);
    retained_.push_back(std::move(*current_));
  }
  current_ = bar;
  return bar;
}

// Accepts exactly "editor" or "home" and throws for anything else before taking a lock or touching
// the host. Asking for the mode already in use is not short-circuited: the bar is rebuilt, shown
// and retained again.
nlohmann::json NativeMenu::set_mode(const std::string& mode) {
  bool editor = false;
  if (mode == "editor")
    editor = true;
  else if (mode != "home")
    throw CommandError("unknown menu mode: " + mode);

  std::lock_guard lock(mode_mutex_);
  MenuBarModel bar = build_menu_bar(editor);
  std::string error;
  try {
    // The inner catch turns a failed show into text so the exception does not leave the callback;
    // the outer one covers a failure to run the callback at all. The lambda captures locals by
    // reference, so run_on_main_thread must finish with it before returning.
    env_.run_on_main_thread([&] {
      try {
        env_.show_menu_bar(bar);
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The state is swapped only once the new bar is shown, so a failed install leaves the
  // current bar and its maps together.
  if (!error.empty()) throw CommandError(error);
  install_maps(bar);
  // The replaced bar is moved to retained_, not destroyed. After initial_bar on a new object and
  // two successful set_mode calls, retained_count gives 2.
  if (current_) {
    std::lock_guard retained(retained_mutex_);
    retained_.push_back(std::move(*current_));
  }
  current_ = std::move(bar);
  return nullptr;
}

// Applies a push of tick states if its number is higher than the last one accepted. The mutex is
// held until the host calls are done, so two pushes cannot interleave and an older one cannot
// overwrite a newer one.
nlohmann::json NativeMenu::sync_check_state(std::uint64_t seq,
                                            const std::map<std::string, bool>& checked) {
  std::lock_guard lock(check_mutex_);
  // A changed generation restarts the count, so a new page may begin again at 1 even if the old
  // one had reached 57. Numbers must start above 0, since 0 is never greater than the stored
  // value.
  if (const auto page = page_generation_.load(); page != check_generation_) {
    check_generation_ = page;
    check_last_seq_ = 0;
  }
  if (seq <= check_last_seq_) return nullptr;
  check_last_seq_ = seq;
  std::vector<std::pair<std::string, bool>> changes;
  // Ids that are not check items of the installed bar are dropped, and check items missing from
  // the push keep their present tick.
  for (const auto& [id, on] : checked)
    if (check_items_.count(id)) changes.emplace_back(id, on);
  if (changes.empty()) return nullptr;
  try {
    env_.run_on_main_thread([&] {
      // Each item has its own try, so one failing id is logged and the rest are still set. Host
      // failures are not reported to the caller, who gets null either way.
      for (const auto& [id, on] : changes) {
        try {
          env_.set_menu_item_checked(id, on);
        } catch (const std::exception& e) {
          std::cerr << "set_checked failed (id=" << id << "): " << e.what() << std::endl;
        }
      }
    });
  } catch (const std::exception& e) {
    std::cerr << "set_checked failed (id=*): " << e.what() << std::endl;
  }
  return nullptr;
}

// Follows the same numbering scheme as sync_check_state but with its own counter and generation,
// so the two kinds of push do not hold each other back.
nlohmann::json NativeMenu::sync_shortcuts(std::uint64_t seq,
                                          const std::map<std::string, nlohmann::json>& shortcuts) {
  std::lock_guard lock(shortcut_mutex_);
  if (const auto page = page_generation_.load(); page != shortcut_generation_) {
    shortcut_generation_ = page;
    shortcut_last_seq_ = 0;
  }
  if (seq <= shortcut_last_seq_) return nullptr;
  shortcut_last_seq_ = seq;
  // A push is a complete picture: every item of the bar not named in it loses its label.
  std::vector<std::pair<std::string, std::string>> changes;
  // Walks the bar's ids, not the pushed ones, so pushed ids outside the bar are ignored. The text
  // also stays empty when the entry is not an object, has no string accelerator or cannot be
  // parsed.
  for (const auto& [id, rows] : shortcut_rows_) {
    std::string text;
    if (auto it = shortcuts.find(id); it != shortcuts.end() && it->second.is_object()) {
      const auto acc = it->second.find("accelerator");
      if (acc != it->second.end() && acc->is_string())
        text = accelerator_display_text(acc->get<std::string>());
    }
    changes.emplace_back(id, std::move(text));
  }
  try {
    env_.run_on_main_thread([&] {
      for (const auto& [id, text] : changes) {
        try {
          env_.set_menu_item_accelerator(id, text);
        } catch (const std::exception& e) {
          std::cerr << "menu shortcut failed (id=" << id << "): " << e.what() << std::endl;
        }
      }
    });
  } catch (const std::exception& e) {
    std::cerr << "menu shortcut failed (id=*): " << e.what() << std::endl;
  }
  return nullptr;
}

// Takes no mutex, so it does not wait for a push in progress. Each sync method notices the new
// generation on its next call and resets its own counter then.
void NativeMenu::reset_sequences() { page_generation_.fetch_add(1); }

// Locks only retained_mutex_, so it does not have to wait while set_mode holds mode_mutex_ to show
// a bar.
std::size_t NativeMenu::retained_count() const {
  std::lock_guard lock(retained_mutex_);
  return retained_.size();
}

}  // namespace fennorbeck::host
