#pragma once
// One top-level window with its web view, made from the application context.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/context.h"
#include "framework/json.h"
#include "framework/resources.h"

namespace fw {

struct Call;
class Window;

enum class WindowEventKind { CloseRequested, FocusGained, FocusLost, Moved };
struct WindowEvent {
  WindowEventKind kind;
  int x = 0, y = 0;
};

// What a window hands on to the program: its page's calls and its own events.
class WindowOwner {
 public:
  virtual const std::string& ipc_key() const = 0;
  virtual void dispatch(const Call& call) = 0;
  virtual void handle_window_event(Window& w, const WindowEvent& e) = 0;

 protected:
  ~WindowOwner() = default;
};

class Window {
 public:
  // `icon_rgba` is 32 x 32 8-bit RGBA, or empty for none.
  Window(WindowOwner& owner, const WindowDef& def, const std::vector<uint8_t>& icon_rgba, GtkWidget* window,
         WebKitWebView* view);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowOwner& owner() { return owner_; }
  const std::string& label() const { return def_.label; }
  const WindowDef& def() const { return def_; }
  GtkWindow* gtk() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  ResourceTable& resources() { return resources_; }

  // Loads the window's own page from the application context.
  void load_page();
  // Loads the page of a hidden window inside an offscreen window, so that its first frame is drawn
  // before the window is ever shown; the view returns to its own window once the page has settled.
  void load_page_offscreen();
  bool page_loaded() const { return page_loaded_; }
  // Loads the page of a window that starts visible and shows the window once the page has started,
  // or after `limit_ms` at the latest.
  void show_when_started(guint limit_ms);
  // The window's page runs: a window waiting for it is shown.
  void page_started();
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
  WindowOwner& owner_;
  WindowDef def_;
  GtkWidget* window_;
  WebKitWebView* view_;
  ResourceTable resources_;
  bool above_ = false;
  bool minimized_ = false;
  bool page_loaded_ = false;
  bool show_pending_ = false;
  GtkWidget* offscreen_ = nullptr;
  gulong settle_handler_ = 0;
  void end_offscreen();
  void before_show();
};

}  // namespace fw
