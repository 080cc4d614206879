#pragma once
// The native menu bars ("home" and "editor"), the page's check-mark and shortcut pushes, and
// the conversion of the page's accelerator text into the label shown beside an item.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/host/command_bodies.hpp"

namespace fennorbeck::host {

// The fixed menu tables: the home bar (application menu, File, Help) or the editor bar
// (application menu, File, Edit, View, Tools, Window, Help).
MenuBarModel build_menu_bar(bool editor);

// "CmdOrCtrl+Shift+Z" -> "Ctrl+Shift+Z", "Alt+ArrowUp" -> "Alt+Up"; empty when the text is not
// one of the page's accelerators (unknown key, no key, unknown modifier).
std::string accelerator_display_text(std::string_view accelerator);

// The menu bar shown in window "main" and the state the page's pushes apply to. Every change
// of the bar is handed to the main thread through the environment; the check and shortcut
// states each have their own lock, held for a whole push, which the main thread never takes.
class NativeMenu {
 public:
  explicit NativeMenu(HostEnvironment& env);

  // The home bar for the shell's first build (on the main thread, before the page exists).
  MenuBarModel initial_bar();
  nlohmann::json set_mode(const std::string& mode);
  nlohmann::json sync_check_state(std::uint64_t seq, const std::map<std::string, bool>& checked);
  nlohmann::json sync_shortcuts(std::uint64_t seq,
                                const std::map<std::string, nlohmann::json>& shortcuts);

  // A new page numbers its pushes from 1: forget the last applied numbers. Called on the main
  // thread, so it takes no lock: a push in progress holds its lock while it waits for the main
  // thread. The next push of each state notices the new page and starts counting again.
  void reset_sequences();

  // Bars replaced by a mode change; they stay alive for the life of the process.
  std::size_t retained_count() const;

 private:
  struct ShortcutRow {
    std::string title;
    bool check = false;
  };
  void install_maps(const MenuBarModel& bar);

  HostEnvironment& env_;
  std::mutex mode_mutex_;  // serialises mode changes; never taken on the main thread
  std::optional<MenuBarModel> current_;

  mutable std::mutex retained_mutex_;
  std::vector<MenuBarModel> retained_;

  std::atomic<std::uint64_t> page_generation_{0};  // counts page loads

  std::mutex check_mutex_;
  std::set<std::string> check_items_;  // check items of the current bar
  std::uint64_t check_last_seq_ = 0;
  std::uint64_t check_generation_ = 0;  // the page check_last_seq_ belongs to

  std::mutex shortcut_mutex_;
  std::map<std::string, std::vector<ShortcutRow>> shortcut_rows_;
  std::uint64_t shortcut_last_seq_ = 0;
  std::uint64_t shortcut_generation_ = 0;
};

}  // namespace fennorbeck::host
