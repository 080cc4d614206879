/*
 * Stands in for the desktop shell: calls from the command bodies are recorded in public members
 * that tests read, and chosen failures are thrown when a test sets the matching field. Emitted
 * events go into a queue that next_event drains in order, waking when another thread adds one. One
 * mutex guards the queue and the recorded menu state, and a second one serialises the work meant
 * for the main thread.
 */
#pragma once
// A HostEnvironment for headless tests: records what the bodies ask of the shell.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "../../tests/support/test_files.hpp"
#include "fennorbeck/host/command_bodies.hpp"

namespace fennorbeck::host::testing {

class FakeEnvironment : public HostEnvironment {
 public:
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> resources;
  std::optional<ScreenGeometry> screen;
  std::string screen_error;  // thrown by screen_geometry() when set
  std::string menu_error;    // thrown by show_menu_bar() when set
  std::atomic<bool> emit_fails{false};

  std::mutex mutex;
  std::condition_variable changed;
  std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<int> main_thread_calls{0};
  std::vector<MenuBarModel> shown;
  std::map<std::string, bool> checked;
  std::map<std::string, std::string> accelerators;
  struct Event {
    std::string window, name;
    nlohmann::json payload;
    std::string text;  // the payload as sent, keys in their order
  };
  std::deque<Event> events;

  std::filesystem::path app_data_dir() override {
    // An unset data_dir plays a shell that has no data folder; the local data folder then fails in
    // the same way.
    if (data_dir.empty()) throw std::runtime_error("no data folder");
    return data_dir;
  }
  std::filesystem::path app_local_data_dir() override { return app_data_dir(); }
  std::optional<std::filesystem::path> resource_dir() override { return resources; }
  void run_on_main_thread(const std::function<void()>& fn) override {
    ++main_thread_calls;
    // The work runs on the calling thread. This lock is separate from mutex so that fn can call
    // the recording methods, which take that one; fn must not come back into this method.
    std::lock_guard lock(main_mutex_);  // one "main thread" at a time
    fn();
  }
  void emit_event(const std::string& window, const std::string& event,
                  const nlohmann::ordered_json& payload) override {
    // Thrown before anything is queued, so a failed emit leaves no event behind.
    if (emit_fails) throw std::runtime_error("window not ready");
    std::lock_guard lock(mutex);
    events.push_back({window, event, nlohmann::json(payload), payload.dump()});
    changed.notify_all();
  }
  void show_menu_bar(const MenuBarModel& bar) override {
    if (!menu_error.empty()) throw std::runtime_error(menu_error);
    std::lock_guard lock(mutex);
    shown.push_back(bar);
    // A new bar starts without marks or shortcuts, so what a test finds here was pushed after the
    // latest bar was shown.
    checked.clear();
    accelerators.clear();
  }
  void set_menu_item_checked(const std::string& id, bool on) override {
    std::lock_guard lock(mutex);
    checked[id] = on;
  }
  void set_menu_item_accelerator(const std::string& id, const std::string& text) override {
    std::lock_guard lock(mutex);
    accelerators[id] = text;
  }
  std::optional<ScreenGeometry> screen_geometry() override {
    if (!screen_error.empty()) throw std::runtime_error(screen_error);
    return screen;
  }

  // Waits for the next event; nullopt after the timeout.
  std::optional<Event> next_event(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex);
    // The predicate also covers an event queued before the wait began, and wake-ups without one.
    if (!changed.wait_for(lock, timeout, [&] { return !events.empty(); })) return std::nullopt;
    Event e = events.front();
    events.pop_front();
    return e;
  }

 private:
  std::mutex main_mutex_;
};

}  // namespace fennorbeck::host::testing
