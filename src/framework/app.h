#pragma once
// Our desktop web-view layer: the running application with its plugin services, managed state,
// windows, the command dispatch and events.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "framework/context.h"
#include "framework/handler.h"
#include "framework/host.h"
#include "framework/ipc.h"
#include "framework/monitor.h"
#include "framework/plugin.h"
#include "framework/result.h"
#include "framework/window.h"

namespace fw {

class App;

// The route of one of the program's own commands, or nullptr.
using CommandLookup = std::function<const Route*(std::string_view name)>;
using SetupHook = std::function<Result<void>(App&)>;
using WindowEventHandler = std::function<void(Host&, Window&, const WindowEvent&)>;

// What the builder gathers and hands to the application whole.
struct AppParts {
  std::string key;
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::map<std::type_index, std::shared_ptr<void>> state;
  CommandLookup commands;
  SetupHook setup;
  WindowEventHandler window_event;
};

class App final : public Host, public WindowOwner {
 public:
  ~App() override;
  const AppContext& context() const override { return ctx_; }
  const std::string& ipc_key() const override { return parts_.key; }

  Window* window(const std::string& label) override;
  std::vector<Window*> windows() override;
  Plugin* plugin(const std::string& name);

  void emit(const std::string& event, const Json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  using ListenerId = uint64_t;
  ListenerId listen(const std::string& event, std::function<void(const Json&)> fn);
  void unlisten(ListenerId id);

  // Runs a call: plugin commands pass the permission check; others go to the program's command table.
  // The handler's result is the call's answer.
  void dispatch(const Call& call) override;
  void spawn(std::function<void()> fn) override;

  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;

  std::filesystem::path data_dir() const override;
  std::filesystem::path cache_dir() const override;

  int run();
  void exit(int code) override;

  void handle_window_event(Window& w, const WindowEvent& e) override;

 protected:
  void* state_of(std::type_index type) override;

 private:
  friend class AppBuilder;
  App() = default;
  void create_windows();
  void worker_loop();

  AppContext ctx_;
  AppParts parts_;
  std::vector<std::unique_ptr<Window>> windows_;
  WebKitWebContext* web_context_ = nullptr;
  std::mutex listeners_mu_;
  std::map<ListenerId, std::pair<std::string, std::function<void(const Json&)>>> listeners_;
  ListenerId next_listener_ = 1;
  int exit_code_ = 0;
  // task pool
  std::mutex pool_mu_;
  std::condition_variable pool_cv_;
  std::deque<std::function<void()>> pool_queue_;
  std::vector<std::thread> pool_;
  bool pool_stop_ = false;
};

// Sent by the main page once it has drawn its first render.
inline constexpr const char* kMainDrawnEvent = "nysk://main-drawn";
// Sent by each page, with its window's label, once it runs.
inline constexpr const char* kPageStartedEvent = "nysk://page-started";

// The origin our pages are served from.
inline constexpr const char* kAppOrigin = "app://localhost";

}  // namespace fw
