// Menu bars, mode switching, and the page's check-mark and shortcut pushes.
#include "fennorbeck/host/native_menu.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>

#include "../fake_environment.hpp"

namespace fennorbeck::host {
namespace {

using Kind = MenuItemModel::Kind;

std::vector<std::string> titles(const MenuBarModel& bar) {
  std::vector<std::string> out;
  for (const auto& m : bar.menus) out.push_back(m.label);
  return out;
}

// The result refers into bar, so the bar has to outlive it. A missing menu throws, which ends the
// test with the label in the message.
const MenuItemModel& menu_named(const MenuBarModel& bar, const std::string& label) {
  for (const auto& m : bar.menus)
    if (m.label == label) return m;
  throw std::runtime_error("no menu " + label);
}

// Flattens the tree depth first into the items that carry an id. A submenu is replaced by its
// children, and entries without an id, such as Quit, are left out. The pointers refer into items
// and are valid only as long as that vector is.
void collect(const std::vector<MenuItemModel>& items, std::vector<const MenuItemModel*>& out) {
  for (const auto& m : items) {
    if (m.kind == Kind::Submenu)
      collect(m.children, out);
    else if (!m.id.empty())
      out.push_back(&m);
  }
}

using testing::error_of;

TEST(MenuTables, BarsMenusAndEntries) {
  const MenuBarModel home = build_menu_bar(false);
  const MenuBarModel editor = build_menu_bar(true);
  EXPECT_EQ(titles(home), (std::vector<std::string>{"Fennorbeck", "File", "Help"}));
  EXPECT_EQ(titles(editor), (std::vector<std::string>{"Fennorbeck", "File", "Edit", "View", "Tools",
                                                      "Window", "Help"}));
  // These are direct children, so a submenu counts as one entry however many items it holds.
  const std::vector<std::pair<std::string, std::size_t>> sizes = {
      {"Edit", 26}, {"View", 11}, {"Tools", 14}, {"Window", 5}, {"Help", 6}, {"Fennorbeck", 6}};
  for (const auto& [menu, n] : sizes)
    EXPECT_EQ(menu_named(editor, menu).children.size(), n) << menu;

  const auto& app = menu_named(home, "Fennorbeck").children;
  EXPECT_EQ(app.back().kind, Kind::Quit);
  EXPECT_EQ(app.back().label, "Quit Fennorbeck");
  EXPECT_TRUE(app.back().id.empty());

  std::vector<const MenuItemModel*> items;
  collect(editor.menus, items);
  std::set<std::string> ids;
  std::map<std::string, std::string> labels;
  for (const auto* m : items) {
    EXPECT_TRUE(ids.insert(m->id).second) << "duplicate " << m->id;
    EXPECT_TRUE(m->enabled && !m->checked && m->accelerator.empty()) << m->id;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It works in both directions: an item under window.toggle_ must be a check item, and no other
    // item may be one.
    EXPECT_EQ(m->kind == Kind::Check, m->id.rfind("window.toggle_", 0) == 0) << m->id;
    labels[m->id] = m->label;
  }
  EXPECT_EQ(labels["view.zoom_3x"], "Zoom 3\u00d7");
  EXPECT_EQ(labels["file.export_pdf"], "Export Run Sheet (PDF)\u2026");
  EXPECT_EQ(labels["block.reverse_embroidery"], "Reverse embroidery\u2026");
  EXPECT_EQ(menu_named(editor, "File").children[6].label, "Save as");
}

TEST(AcceleratorText, PageAcceleratorsBecomeLabels) {
  // Modifiers come first and the single key last, so "Z+CmdOrCtrl" gives no label. Function keys
  // run from F1 to F24. A single letter is shown in upper case, and named keys turn into their
  // sign or short name. One unknown part empties the whole label; no partial text is shown.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CmdOrCtrl+Z", "Ctrl+Z"},
      {"CmdOrCtrl+Shift+Z", "Ctrl+Shift+Z"},
      {"Shift+CmdOrCtrl+s", "Ctrl+Shift+S"},  // modifiers in a fixed order
      {"Alt+ArrowUp", "Alt+Up"},
      {"V", "V"},
      {"7", "7"},
      {"F1", "F1"},
      {"F24", "F24"},
      {"CmdOrCtrl+Equal", "Ctrl+="},
      {"CmdOrCtrl+Minus", "Ctrl+-"},
      {"Shift+BracketLeft", "Shift+["},
      {"Escape", "Esc"},
      {"PageDown", "Page Down"},
      {"Delete", "Delete"},
      // Not accelerators: no label.
      {"", ""},
      {"CmdOrCtrl", ""},
      {"CmdOrCtrl+", ""},
      {"CmdOrCtrl+NoSuchKey", ""},
      {"F25", ""},
      {"F0", ""},
      {"Hyper+Z", ""},
      {"Z+CmdOrCtrl", ""},
      {"CmdOrCtrl++Z", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(accelerator_display_text(in), want) << in;
}

// The menu under test and the bodies are built separately on one environment, so the bars of both
// end up in env.shown.
class MenuTest : public ::testing::Test {
 protected:
  testing::FakeEnvironment env;
  std::unique_ptr<CommandBodies> bodies = make_command_bodies(env);
  NativeMenu menu{env};
};

TEST_F(MenuTest, ModeSwitchRebuildsOnTheMainThreadAndRetainsOldBars) {
  EXPECT_EQ(menu.initial_bar().menus.size(), 3u);
  menu.set_mode("editor");
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown.back().menus.size(), 7u);
  EXPECT_EQ(env.main_thread_calls, 1);
  menu.set_mode("home");
  EXPECT_EQ(env.shown.back().menus.size(), 3u);
  menu.set_mode("home");  // the same mode still rebuilds
  EXPECT_EQ(env.shown.size(), 3u);
  // Four bars have existed: the initial one and three from set_mode. The one on show is not
  // counted, which leaves the three that were replaced.
  EXPECT_EQ(menu.retained_count(), 3u);

  // Modes are compared with their case. An unknown one is refused before a bar is built, so
  // neither count below changes.
  EXPECT_EQ(error_of([&] { menu.set_mode("Editor"); }), "unknown menu mode: Editor");
  EXPECT_EQ(env.shown.size(), 3u);
  EXPECT_EQ(menu.retained_count(), 3u);

  // Through the bodies as the router calls them.
  bodies->initial_menu_bar();
  EXPECT_TRUE(bodies->set_menu_mode("editor").is_null());
  EXPECT_EQ(env.shown.back().menus.size(), 7u);
}

TEST_F(MenuTest, FailedInstallKeepsTheCurrentBarAndItsState) {
  menu.initial_bar();
  menu.set_mode("editor");
  env.menu_error = "menu bar refused";
  EXPECT_EQ(error_of([&] { menu.set_mode("home"); }), "menu bar refused");
  // Just the initial bar has been replaced so far. The refused home bar must not enter the count,
  // nor may the editor bar be retired for it.
  EXPECT_EQ(menu.retained_count(), 1u);
  // The editor bar is still the one the pushes apply to.
  menu.sync_check_state(1, {{"window.toggle_layers", true}});
  EXPECT_EQ(env.checked, (std::map<std::string, bool>{{"window.toggle_layers", true}}));
}

TEST_F(MenuTest, CheckPushesApplyInSequenceToCheckItemsOnly) {
  menu.initial_bar();
  EXPECT_TRUE(menu.sync_check_state(0, {{"window.toggle_layers", true}}).is_null());
  // A push that finds no matching item is still a success and returns null, since the page may
  // send marks in a mode whose bar lacks them.
  EXPECT_TRUE(menu.sync_check_state(1, {{"window.toggle_layers", true}}).is_null());
  EXPECT_TRUE(env.checked.empty());  // the home bar has no Window menu

  menu.set_mode("editor");
  // The last two entries are skipped without an error: edit.undo exists but is not a check item,
  // and nope is in no menu.
  menu.sync_check_state(5, {{"window.toggle_layers", true},
                            {"window.toggle_scene", false},
                            {"edit.undo", true},
                            {"nope", true}});
  EXPECT_EQ(env.checked, (std::map<std::string, bool>{{"window.toggle_layers", true},
                                                      {"window.toggle_scene", false}}));
  // The last accepted number is 5. A push has to be higher to apply, so 4 is dropped as late and a
  // second 5 as a repeat.
  menu.sync_check_state(4, {{"window.toggle_inspector", true}});  // late push
  menu.sync_check_state(5, {{"window.toggle_inspector", true}});
  EXPECT_EQ(env.checked.count("window.toggle_inspector"), 0u);

  // A mode change keeps the sequence: only newer pushes count for the new bar.
  menu.set_mode("editor");
  // The rebuilt bar starts with no marks, so an empty map shows that push 3 was dropped. The
  // number 5 still counts after the mode change, and 6 is the first to pass.
  menu.sync_check_state(3, {{"window.toggle_inspector", true}});
  EXPECT_TRUE(env.checked.empty());
  menu.sync_check_state(6, {{"window.toggle_inspector", true}});
  EXPECT_EQ(env.checked, (std::map<std::string, bool>{{"window.toggle_inspector", true}}));
}

TEST_F(MenuTest, ANewPageNumbersItsPushesAfresh) {
  bodies->initial_menu_bar();
  bodies->set_menu_mode("editor");
  // Both kinds of push are raised to 40, so the pushes numbered 1 further down can apply only if
  // the page load resets both counts.
  bodies->sync_menu_check_state(40, {{"window.toggle_layers", true}});
  bodies->sync_menu_shortcuts(40, {});
  // Until the page reloads, lower numbers are late pushes of the same page.
  bodies->sync_menu_check_state(1, {{"window.toggle_layers", false}});
  EXPECT_TRUE(env.checked["window.toggle_layers"]);
  bodies->page_loaded();
  bodies->sync_menu_check_state(1, {{"window.toggle_layers", false}});
  EXPECT_FALSE(env.checked["window.toggle_layers"]);
  bodies->sync_menu_shortcuts(1, {{"edit.undo", {{"label", "x"}, {"accelerator", "CmdOrCtrl+Z"}}}});
  EXPECT_EQ(env.accelerators["edit.undo"], "Ctrl+Z");
}

TEST_F(MenuTest, ShortcutPushIsACompletePicture) {
  menu.initial_bar();
  menu.set_mode("editor");
  // Spells out the map type once, so that the nested braces below are read as entries of id and
  // JSON value.
  const auto push = [](std::initializer_list<std::pair<const std::string, nlohmann::json>> l) {
    return std::map<std::string, nlohmann::json>(l);
  };
  menu.sync_shortcuts(2,
                      push({{"edit.undo", {{"label", "\u2318Z"}, {"accelerator", "CmdOrCtrl+Z"}}},
                            {"edit.redo", {{"label", "x"}, {"accelerator", "CmdOrCtrl+Bogus"}}},
                            {"unknown.id", {{"label", "x"}, {"accelerator", "CmdOrCtrl+U"}}}}));
  EXPECT_EQ(env.accelerators["edit.undo"], "Ctrl+Z");
  // A shortcut that cannot be turned into a label is sent as blank and not skipped, which clears
  // whatever the item showed before.
  EXPECT_EQ(env.accelerators["edit.redo"], "");
  EXPECT_EQ(env.accelerators.count("unknown.id"), 0u);
  // Every item of the bar got a value: all but Undo are blank, check items included.
  std::vector<const MenuItemModel*> items;
  // The bar is a temporary that is gone after this statement, so the collected pointers may be
  // counted but not followed.
  collect(build_menu_bar(true).menus, items);
  EXPECT_EQ(env.accelerators.size(), items.size());
  EXPECT_EQ(env.accelerators.count("window.toggle_layers"), 1u);

  menu.sync_shortcuts(1, push({{"edit.undo", {{"label", "x"}, {"accelerator", "CmdOrCtrl+Y"}}}}));
  EXPECT_EQ(env.accelerators["edit.undo"], "Ctrl+Z");
  // A null accelerator and a missing one both mean blank. Undo had Ctrl+Z until now, so the push
  // also shows that an old label is removed.
  menu.sync_shortcuts(3, push({{"edit.undo", {{"label", "x"}, {"accelerator", nullptr}}},
                               {"edit.copy", {{"label", "x"}}}}));
  EXPECT_EQ(env.accelerators["edit.undo"], "");
  EXPECT_EQ(env.accelerators["edit.copy"], "");
}

// The shell reports a page load on the main thread. A push of the old page may at that moment
// hold its state's lock while it waits for the main thread; the report must not wait for that
// lock, or neither could go on.
TEST(MenuReload, PageLoadDoesNotWaitForAPushInProgress) {
  // Holds work for the main thread at a gate until the test opens it, which freezes a push at the
  // point where it waits for that thread. The gate has its own mutex, released before the work
  // runs, so the test can look at entered and open while the push stands still.
  struct GatedEnvironment : testing::FakeEnvironment {
    std::mutex gate_mutex;
    std::condition_variable gate_changed;
    bool entered = false, open = false;
    void run_on_main_thread(const std::function<void()>& fn) override {
      {
        std::unique_lock lock(gate_mutex);
        entered = true;
        gate_changed.notify_all();
        gate_changed.wait(lock, [&] { return open; });
      }
      FakeEnvironment::run_on_main_thread(fn);
    }
    void release() {
      std::lock_guard lock(gate_mutex);
      open = true;
      gate_changed.notify_all();
    }
  } env;
  NativeMenu menu(env);
  // The gate is open during the preparation, as set_mode and the first shortcut push also go
  // through the main thread. It is shut again before the loop.
  env.release();
  menu.set_mode("editor");
  menu.sync_shortcuts(9, {});
  {
    std::lock_guard lock(env.gate_mutex);
    env.entered = env.open = false;
  }

  for (const bool checks : {true, false}) {
    SCOPED_TRACE(checks ? "check push" : "shortcut push");
    auto push = std::async(std::launch::async, [&] {
      // Each push needs a number higher than the last accepted one, or it would be dropped without
      // reaching the gate. The check marks have had no push yet, and the shortcuts stand at 9,
      // hence 10.
      if (checks)
        menu.sync_check_state(9, {{"window.toggle_layers", true}});
      else
        menu.sync_shortcuts(10, {});
    });
    {
      std::unique_lock lock(env.gate_mutex);
      // Once entered is set, the push is surely inside its main-thread call, so the reset below
      // meets it in progress and not before or after.
      ASSERT_TRUE(
          env.gate_changed.wait_for(lock, std::chrono::seconds(10), [&] { return env.entered; }));
    }
    // On a thread of its own, a blocked reset appears as a time-out after 5 s. Called directly it
    // would hang the test, since the gate is opened further down.
    auto reload = std::async(std::launch::async, [&] { menu.reset_sequences(); });
    const bool returned = reload.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    env.release();  // lets both finish either way
    push.get();
    reload.get();
    EXPECT_TRUE(returned) << "the page load waited for the push";
    // Shuts the gate for the next round. Both futures have been collected by now, so nobody is
    // waiting at it.
    std::lock_guard lock(env.gate_mutex);
    env.entered = env.open = false;
  }

  // The new page's first pushes apply.
  env.release();
  // Number 1 is below the 9 and 10 used above. It applies only if the resets took effect and the
  // pushes that finished after them did not bring their own numbers back.
  menu.sync_check_state(1, {{"window.toggle_layers", false}});
  EXPECT_FALSE(env.checked["window.toggle_layers"]);
  menu.sync_shortcuts(1, {{"edit.undo", {{"label", "x"}, {"accelerator", "CmdOrCtrl+Z"}}}});
  EXPECT_EQ(env.accelerators["edit.undo"], "Ctrl+Z");
}

}  // namespace
}  // namespace fennorbeck::host
