/*
 * Runs the application: it owns the windows, hands events to pages and listeners, routes calls to
 * their handlers and keeps a pool of worker threads. Events are passed to the main thread before
 * they touch a window. A call goes either to a plugin, after the permission check, or to the
 * program's command table, and its work then runs through the plugin's queue or the pool. The pool
 * and the listener table each have their own mutex.
 */
#include "framework/app.h"

#include <cstdio>
#include <cstdlib>

#include "framework/bridge.h"
#include "framework/files.h"
#include "framework/main_loop.h"
#include "framework/page_files.h"
#include "framework/paths.h"
#include "framework/test_control.h"
#include "framework/downloads.h"

namespace fw {

// abort() runs no destructors and need not flush streams, so the message is flushed first.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "[framework] fatal: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

// ---- app ----

App::~App() {
  {
    // The flag is set under the mutex so that a worker which has just tested the wait condition
    // cannot miss the wake-up and leave join() waiting. Jobs still queued are run before the
    // workers return.
    std::lock_guard lock(pool_mu_);
    pool_stop_ = true;
  }
  pool_cv_.notify_all();
  for (auto& t : pool_) t.join();
}

// The job is moved out and run without the lock, so other workers go on and the job itself may
// call spawn(). An exception must not leave a job: on these threads it would end the process.
void App::worker_loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(pool_mu_);
      pool_cv_.wait(lock, [&] { return pool_stop_ || !pool_queue_.empty(); });
      // Stopping alone is not enough to leave; the queue has to be empty too.
      if (pool_stop_ && pool_queue_.empty()) return;
      job = std::move(pool_queue_.front());
      pool_queue_.pop_front();
    }
    job();
  }
}

void App::spawn(std::function<void()> fn) {
  {
    std::lock_guard lock(pool_mu_);
    pool_queue_.push_back(std::move(fn));
  }
  pool_cv_.notify_one();
}

// The window stays owned by windows_; callers only borrow the pointer and must expect nullptr for
// an unknown label.
Window* App::window(const std::string& label) {
  for (auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

std::vector<Window*> App::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

Plugin* App::plugin(const std::string& name) {
  for (auto& p : parts_.plugins)
    if (p->name() == name) return p.get();
  return nullptr;
}

// The event and payload are captured by value, because the lambda may run after the caller has
// returned. Windows are served first, then listeners in the order they were added.
void App::emit(const std::string& event, const Json& payload) {
  run_on_main([this, event, payload] {
    for (auto& w : windows_) w->dispatch_event(event, payload);
    std::vector<std::function<void(const Json&)>> fns;
    {
      // The matching callbacks are copied and the lock is released before they run, so a callback
      // can call listen() or unlisten() without deadlock. One that is removed during this round is
      // still called in it.
      std::lock_guard lock(listeners_mu_);
      for (auto& [id, l] : listeners_)
        if (l.first == event) fns.push_back(l.second);
    }
    for (auto& fn : fns) fn(payload);
  });
}

void App::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  // The label is looked up when the lambda runs, not when emit_to is called; without such a window
  // the event is dropped.
  run_on_main([this, label, event, payload] {
    if (Window* w = window(label)) w->dispatch_event(event, payload);
  });
}

App::ListenerId App::listen(const std::string& event, std::function<void(const Json&)> fn) {
  std::lock_guard lock(listeners_mu_);
  // Ids start at 1 and only rise, so a removed id is not handed out again.
  ListenerId id = next_listener_++;
  listeners_[id] = {event, std::move(fn)};
  return id;
}

void App::unlisten(ListenerId id) {
  std::lock_guard lock(listeners_mu_);
  listeners_.erase(id);
}

// Each path that finds no route answers through call.fail, so the caller is not left waiting.
void App::dispatch(const Call& call) {
  const std::string& name = call.name;
  if (name.rfind("plugin:", 0) == 0) {
    auto bar = name.find('|');
    if (bar == std::string::npos) return call.fail("Command " + name + " not found");
    // "plugin:" takes 7 characters. For "plugin:store|get" the bar is at 12, so the service is the
    // 5 characters from 7, "store", and the command is "get".
    std::string service = name.substr(7, bar - 7);
    std::string command = name.substr(bar + 1);
    // Checked before the plugin is looked up, so a window without the right gets the same kind of
    // refusal whether or not the command exists.
    if (!ctx_.permissions.allowed(name, call.window, true))
      return call.fail(service + "." + command + " not allowed on window " + call.window);
    Plugin* p = plugin(service);
    const Route* route = p ? p->route(command) : nullptr;
    if (!route) return call.fail("Command " + name + " not found");
    // The lambda holds the call by reference, so it may be used only while that call is alive.
    // Plugin jobs go through the plugin's own queue; the program's commands below go straight to
    // the pool.
    return run_route(*this, *route, call, [this, p, &call](std::function<void()> job) { p->queue(*this, call, std::move(job)); });
  }
  const Route* route = parts_.commands ? parts_.commands(name) : nullptr;
  if (!route) return call.fail("Command " + name + " not found");
  run_route(*this, *route, call, [this](std::function<void()> job) { spawn(std::move(job)); });
}

// Returns an untyped pointer, so the caller must cast it back to the very type it asked for.
void* App::state_of(std::type_index type) {
  auto it = parts_.state.find(type);
  return it == parts_.state.end() ? nullptr : it->second.get();
}

std::vector<Monitor> App::monitors() const {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle geo, work;
    gdk_monitor_get_geometry(m, &geo);
    gdk_monitor_get_workarea(m, &work);
    // GDK reports logical units; multiplying by the scale gives device pixels. A monitor of 1280 x
    // 720 at scale 2 becomes 2560 x 1440.
    int s = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    out.push_back({model ? model : "", geo.x * s, geo.y * s, geo.width * s, geo.height * s, work.x * s, work.y * s,
                   work.width * s, work.height * s, double(s)});
  }
  return out;
}

std::optional<Monitor> App::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor; the first one then stands in.
  if (!primary && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
  if (!primary) return std::nullopt;
  auto all = monitors();
  // Finds the monitor's index and takes the entry from monitors(), so both methods deliver the
  // same converted values. The size test guards against a list that is shorter than the current
  // count.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    if (gdk_display_get_monitor(display, i) == primary && i < int(all.size())) return all[i];
  return std::nullopt;
}

std::filesystem::path App::data_dir() const { return user_data_root() / ctx_.identifier; }
std::filesystem::path App::cache_dir() const { return user_cache_root() / ctx_.identifier; }

int App::run() {
  if (parts_.setup) {
    auto r = parts_.setup(*this);
    if (!r) {
      std::fprintf(stderr, "[nysk panic] set-up failed: %s\n", r.error().c_str());
      std::fflush(stderr);
      // _Exit skips destructors and exit handlers, so the error text has to be flushed by hand.
      std::_Exit(101);
    }
  }
  start_test_control(*this);
  gtk_main();
  return exit_code_;
}

// The code is stored before the loop is told to quit, since run() returns it as soon as gtk_main
// ends.
void App::exit(int code) {
  run_on_main([this, code] {
    exit_code_ = code;
    gtk_main_quit();
  });
}

void App::handle_window_event(Window& w, const WindowEvent& e) {
  if (parts_.window_event) parts_.window_event(*this, w, e);
}

// A window that starts visible is shown by then even if its page has not said it runs.
constexpr guint kFirstShowLimitMs = 1500;

void App::create_windows() {
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", (data_dir() / "webview").c_str(), "base-cache-directory", (cache_dir() / "webview").c_str(),
      nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Schemes, page extension and downloads are attached before the first view exists, so the first
  // page load already finds them.
  register_schemes(*this, web_context_);
  load_page_extension(web_context_);
  attach_downloads(web_context_);

  WebKitSettings* settings = webkit_settings_new();
  // Both switches look only at whether the variable exists, so even an empty value turns them on.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("NYSK_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("NYSK_CONSOLE") != nullptr);
  webkit_settings_set_hardware_acceleration_policy(settings, page_acceleration_policy());
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

  WebKitWebView* first = nullptr;
  for (const WindowDef& def : ctx_.windows) {
    // A skipped definition gets neither view nor window, and the first one that is not skipped
    // becomes the view the others relate to.
    if (!def.create) continue;
    // One content manager per view: a script message tells by where it arrives which window sent it.
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    install_page_script(*this, content);
    WebKitWebView* view;
    if (!first) {
      view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                          content, "settings", settings, nullptr));
      first = view;
    } else {
      // Related views share one web process with the first page.
      view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "user-content-manager", content,
                                          "settings", settings, nullptr));
    }
    GtkWidget* gw = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    windows_.push_back(std::make_unique<Window>(*this, def, ctx_.window_icon_rgba, gw, view));
  }
  g_object_unref(settings);
  // Hidden windows load their pages when first shown, or once the main page has drawn its first
  // render (at idle, drawn offscreen), so they do not compete with the main page at start.
  for (auto& w : windows_)
    if (w->def().visible) w->show_when_started(kFirstShowLimitMs);
  // A payload that is not a string, or a label without a window, is ignored.
  listen(kPageStartedEvent, [this](const Json& label) {
    if (Window* w = label.is_string() ? window(label.get<std::string>()) : nullptr) w->page_started();
  });
  listen(kMainDrawnEvent, [this](const Json&) {
    // The low priority lets pending work of the main loop go first. The source runs once and skips
    // windows whose page is already loaded, so a repeated event does not load them again. The plus
    // sign turns the lambda into a plain function pointer, which cannot capture; the App travels
    // as the data argument.
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer data) -> gboolean {
          for (Window* w : static_cast<App*>(data)->windows())
            if (!w->page_loaded()) w->load_page_offscreen();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  });
}

}  // namespace fw
