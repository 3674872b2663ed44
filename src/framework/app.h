#pragma once
// Our desktop web-view layer: an application builder holding plugin services and managed state,
// windows with web views made from the application context, the command bridge and events.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <any>
#include <atomic>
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
#include "framework/ipc.h"
#include "framework/result.h"

namespace fw {

class App;

// Objects handed to a page by id (e.g. a found update); one table per window.
class ResourceTable {
 public:
  uint32_t add(std::shared_ptr<void> resource);
  std::shared_ptr<void> get(uint32_t rid) const;
  bool close(uint32_t rid);
  size_t size() const;

 private:
  mutable std::mutex mu_;
  uint32_t next_ = 1;
  std::map<uint32_t, std::shared_ptr<void>> items_;
};

struct Monitor {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;         // physical pixels
  int work_x = 0, work_y = 0, work_width = 0, work_height = 0;
  double scale = 1.0;
};

Json monitor_json(const Monitor& m);

class Window {
 public:
  Window(App& app, const WindowDef& def, GtkWidget* window, WebKitWebView* view);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  App& app() { return app_; }
  const std::string& label() const { return def_.label; }
  const WindowDef& def() const { return def_; }
  GtkWindow* gtk() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  ResourceTable& resources() { return resources_; }

  // Loads the window's own page from the application context.
  void load_page();
  bool page_loaded() const { return page_loaded_; }
  void show();
  void hide();
  void focus();
  void unminimize();
  bool is_visible() const;
  bool is_minimized() const;
  bool is_focused() const;
  void set_always_on_top(bool on);
  bool is_always_on_top() const { return above_; }
  double scale() const;
  void move_physical(int x, int y);
  std::pair<int, int> outer_position_physical() const;
  std::pair<int, int> outer_size_physical() const;
  void start_dragging();
  // Delivers an event to this window's page.
  void dispatch_event(const std::string& event, const Json& payload);

 private:
  App& app_;
  WindowDef def_;
  GtkWidget* window_;
  WebKitWebView* view_;
  ResourceTable resources_;
  bool above_ = false;
  bool minimized_ = false;
  bool page_loaded_ = false;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Called once the application is built, before its windows exist.
  virtual void init(App&) {}
  // Handles "plugin:<name>|<command>"; returns false for a command it does not know.
  virtual bool handle(App&, const std::string& command, const Call&) { return false; }
};

enum class WindowEventKind { CloseRequested, FocusGained, FocusLost, Moved };
struct WindowEvent {
  WindowEventKind kind;
  int x = 0, y = 0;
};

using InvokeHandler = std::function<bool(App&, const Call&)>;
using SetupHook = std::function<Result<void>(App&)>;
using WindowEventHandler = std::function<void(App&, Window&, const WindowEvent&)>;

[[noreturn]] void fatal(const std::string& message);

// What the builder gathers and hands to the application whole.
struct AppParts {
  std::string key;
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::map<std::type_index, std::shared_ptr<void>> state;
  InvokeHandler invoke;
  SetupHook setup;
  WindowEventHandler window_event;
};

class AppBuilder {
 public:
  AppBuilder();
  AppBuilder& plugin(std::unique_ptr<Plugin> p);
  template <class T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    auto key = std::type_index(typeid(T));
    if (parts_.state.count(key)) fatal(std::string("state for type '") + typeid(T).name() + "' is already managed");
    parts_.state[key] = std::shared_ptr<void>(std::move(value));
    return *this;
  }
  AppBuilder& invoke_handler(InvokeHandler h) { parts_.invoke = std::move(h); return *this; }
  AppBuilder& setup(SetupHook h) { parts_.setup = std::move(h); return *this; }
  AppBuilder& on_window_event(WindowEventHandler h) { parts_.window_event = std::move(h); return *this; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return parts_.plugins; }
  const std::string& ipc_key() const { return parts_.key; }

  Result<std::unique_ptr<App>> build(AppContext context);

 private:
  AppParts parts_;
};

class App {
 public:
  ~App();
  const AppContext& context() const { return ctx_; }
  const std::string& ipc_key() const { return parts_.key; }

  Window* window(const std::string& label);
  std::vector<Window*> windows();
  Plugin* plugin(const std::string& name);

  template <class T>
  T& state() {
    auto it = parts_.state.find(std::type_index(typeid(T)));
    if (it == parts_.state.end()) fatal(std::string("state not managed for type '") + typeid(T).name() + "'");
    return *static_cast<T*>(it->second.get());
  }
  template <class T>
  T* try_state() {
    auto it = parts_.state.find(std::type_index(typeid(T)));
    return it == parts_.state.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Events: to every window and to native listeners; or to one window only.
  void emit(const std::string& event, const Json& payload);
  void emit_to(const std::string& label, const std::string& event, const Json& payload);
  using ListenerId = uint64_t;
  ListenerId listen(const std::string& event, std::function<void(const Json&)> fn);
  void unlisten(ListenerId id);

  // Runs a call: plugin commands pass the permission check; others go to the invoke handler.
  void dispatch(const Call& call);
  // Runs fn on a worker thread of the task pool.
  void spawn(std::function<void()> fn);

  std::vector<Monitor> monitors() const;
  std::optional<Monitor> primary_monitor() const;

  // Per-user folders: data ($XDG_DATA_HOME/<identifier>) and cache ($XDG_CACHE_HOME/<identifier>).
  std::filesystem::path data_dir() const;
  std::filesystem::path cache_dir() const;

  int run();
  void exit(int code);

  void handle_window_event(Window& w, const WindowEvent& e);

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

// Sent by the main page once its stores have loaded.
inline constexpr const char* kStoresLoadedEvent = "nysk://stores-loaded";

// The origin our pages are served from.
inline constexpr const char* kAppOrigin = "app://localhost";

}  // namespace fw
