/*
 * Wraps a GTK window and its web view through set-up, page loading, showing and events. The
 * constructor applies the definition, connects the signals and realizes the window, but loads no
 * page. Loading happens directly, offscreen ahead of time, or at the latest on the first show or
 * focus, both of which first bring the view back from any offscreen window. GTK signals become
 * WindowEvents that go to the page, except for a close request, and then to the owner. Positions
 * and sizes given out are physical pixels, while GTK counts logical ones.
 */
#include "framework/window.h"

#include "framework/app.h"
#include "framework/bridge.h"
#include "framework/page_files.h"

#include <cmath>

namespace fw {

void deliver_window_event(Window& w, const WindowEvent& e);

namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  deliver_window_event(*w, {WindowEventKind::CloseRequested});
  return TRUE;  // windows are never destroyed; the handler decides (hides)
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  deliver_window_event(*static_cast<Window*>(data), {WindowEventKind::FocusGained});
  // FALSE lets GTK's own focus handling run as well.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  deliver_window_event(*static_cast<Window*>(data), {WindowEventKind::FocusLost});
  return FALSE;
}

// GTK reports logical pixels: at scale 2, (100, 50) is delivered as (200, 100). A resize raises
// this signal too, so the position may be unchanged.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure* e, gpointer data) {
  auto* w = static_cast<Window*>(data);
  int s = gtk_widget_get_scale_factor(widget);
  deliver_window_event(*w, {WindowEventKind::Moved, e->x * s, e->y * s});
  return FALSE;
}

}  // namespace

Window::Window(WindowOwner& owner, const WindowDef& def, const std::vector<uint8_t>& icon, GtkWidget* window,
               WebKitWebView* view)
    : owner_(owner), def_(def), window_(window), view_(view) {
  GtkWindow* gw = GTK_WINDOW(window_);
  gtk_window_set_title(gw, def.title.c_str());
  gtk_window_set_default_size(gw, def.width, def.height);
  if (def.min_width > 0 || def.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = def.min_width;
    hints.min_height = def.min_height;
    gtk_window_set_geometry_hints(gw, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(gw, def.resizable);
  // GTK sizes a non-resizable window by what its content requests and ignores the default size, so
  // the size is requested explicitly.
  if (!def.resizable) gtk_widget_set_size_request(window_, def.width, def.height);
  gtk_window_set_decorated(gw, def.decorations);
  if (def.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(gw, def.always_on_top);
  // GTK has no getter for keep-above, so the state is remembered here.
  above_ = def.always_on_top;
  gtk_window_set_skip_taskbar_hint(gw, def.skip_taskbar);
  gtk_window_set_skip_pager_hint(gw, def.skip_taskbar);
  gtk_window_set_focus_on_map(gw, def.focus);
  gtk_window_set_accept_focus(gw, def.focusable);
  gtk_window_set_deletable(gw, def.closable);
  if (!def.decorations && !def.shadow) gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_UTILITY);
  if (def.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    // The visual has to be chosen before the window is realized below. Where the screen offers
    // none with alpha, the default one stays.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
    // The view paints a background of its own, which would cover the transparent window unless its
    // alpha is 0.
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  // Exactly 4096 bytes of 32 by 32 RGBA are accepted; any other size leaves the window without
  // this icon. The pixbuf points into `icon` without copying, so the caller's buffer has to
  // outlive it.
  if (icon.size() == 32 * 32 * 4) {
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
    gtk_window_set_icon(gw, pb);
    g_object_unref(pb);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  g_object_set_data(G_OBJECT(view_), "nysk-window", this);
  // Connected before any page is loaded, so the first page's navigations and calls already find
  // their handlers.
  connect_navigation_rule(view_);
  connect_script_calls(*this);
  connect_file_calls(*this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  // After GTK's own handler, so that is_focused() already reads false when the event arrives.
  g_signal_connect_after(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  // The window manager can minimize a window on its own, so the flag follows the state events
  // rather than our calls.
  g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer d) {
                     static_cast<Window*>(d)->minimized_ = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
                     return FALSE;
                   }),
                   this);
  // Creates the native window without showing it. Stays last, since the visual and the hints above
  // have to be set by then.
  gtk_widget_realize(window_);
}

Window::~Window() = default;

void Window::load_page() {
  std::string url = def_.url;
  // "/index.html" and "index.html" lead to the same address, as one slash is added back below.
  if (!url.empty() && url.front() == '/') url.erase(url.begin());
  // Set when the load is requested, not when it ends, so that a show in between does not load the
  // page a second time.
  page_loaded_ = true;
  webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/" + url).c_str());
}

namespace {

// Resolves once the page has drawn a few frames without a change to its document (or after about
// three seconds of changes).
constexpr const char* kSettled = R"(await new Promise(done => {
  let quiet = 0, frames = 0;
  const seen = new MutationObserver(() => { quiet = 0; });
  seen.observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
  const tick = () => {
    if (++quiet >= 6 || ++frames >= 180) { seen.disconnect(); done(); } else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}))";

constexpr guint kOffscreenLimitS = 5;  // in case the page never settles or never finishes loading

void move_view(GtkWidget* view, GtkWidget* from, GtkWidget* to) {
  // The container gives up its reference on removal; without this one the view could be destroyed
  // before it reaches `to`.
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(from), view);
  gtk_container_add(GTK_CONTAINER(to), view);
  g_object_unref(view);
}

}  // namespace

void Window::load_page_offscreen() {
  if (page_loaded_) return;
  // A window already on screen keeps its view and simply loads.
  if (is_visible()) return load_page();
  // An offscreen window has no window of the display: nothing reaches the screen or the window manager.
  offscreen_ = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(offscreen_), def_.width, def_.height);
  move_view(GTK_WIDGET(view_), window_, offscreen_);
  gtk_widget_show(offscreen_);
  load_page();
  settle_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     auto* self = static_cast<Window*>(data);
                     // Runs for the first finished load only; later navigations must not start the
                     // settling script again.
                     g_signal_handler_disconnect(view, self->settle_handler_);
                     // The named script world keeps the shell's script apart from the page's own
                     // globals.
                     webkit_web_view_call_async_javascript_function(
                         view, kSettled, -1, nullptr, "nysk-shell", nullptr, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           // The outcome is not looked at: a failed script ends the offscreen
                           // stage just as a settled page does.
                           g_autoptr(JSCValue) done = webkit_web_view_call_async_javascript_function_finish(
                               WEBKIT_WEB_VIEW(source), result, nullptr);
                           static_cast<Window*>(data)->end_offscreen();
                         },
                         data);
                   }),
                   this);
  // This timer is not cancelled when the page settles first; end_offscreen then finds nothing left
  // to do.
  g_timeout_add_seconds(kOffscreenLimitS, +[](gpointer data) -> gboolean {
    static_cast<Window*>(data)->end_offscreen();
    return G_SOURCE_REMOVE;
  }, this);
}

// Called by the settling script, the time limit and before_show; whichever comes first moves the
// view and the others return at once. The view has to leave before the destroy, which would take
// its children along.
void Window::end_offscreen() {
  if (!offscreen_) return;
  move_view(GTK_WIDGET(view_), offscreen_, window_);
  gtk_widget_destroy(offscreen_);
  offscreen_ = nullptr;
}

// Before the window is mapped: a view added to a mapped window would not get the keyboard.
void Window::before_show() {
  // Clears the pending start, so that its timer cannot show the window again after the user has
  // hidden it.
  show_pending_ = false;
  end_offscreen();
  if (!page_loaded_) load_page();
}

// Shown before its page runs, the view's first paints wait (up to half a second each) for the web
// process starting up, which may in turn wait for this thread: the window then appears blank and the
// page starts late.
void Window::show_when_started(guint limit_ms) {
  load_page();
  // Either page_started() or the time limit shows the window, whichever comes first; the flag
  // makes the later one do nothing.
  show_pending_ = true;
  g_timeout_add(limit_ms, +[](gpointer data) -> gboolean {
    static_cast<Window*>(data)->page_started();
    return G_SOURCE_REMOVE;
  }, this);
}

void Window::page_started() {
  if (show_pending_) show();
}

void Window::show() {
  before_show();
  gtk_widget_show(window_);
}

void Window::hide() {
  // Hiding before the page has started also cancels the show that was waiting for it.
  show_pending_ = false;
  gtk_widget_hide(window_);
}

void Window::focus() {
  before_show();  // presenting shows a hidden window
  gtk_window_present_with_time(gtk(), GDK_CURRENT_TIME);
}

void Window::unminimize() { gtk_window_deiconify(gtk()); }

// Tells whether the window is shown in GTK's terms; a minimized window still counts as visible.
bool Window::is_visible() const { return gtk_widget_get_visible(window_); }
bool Window::is_minimized() const { return minimized_; }
bool Window::is_focused() const { return gtk_window_is_active(GTK_WINDOW(window_)); }

void Window::set_always_on_top(bool on) {
  above_ = on;
  gtk_window_set_keep_above(gtk(), on);
}

double Window::scale() const { return gtk_widget_get_scale_factor(window_); }

void Window::move_physical(int x, int y) {
  double s = scale();
  // Fractions are cut toward zero: at scale 2, x = 101 moves to 50 and x = -5 to -2. Reading the
  // position back then gives 100 and -4.
  gtk_window_move(gtk(), int(std::trunc(x / s)), int(std::trunc(y / s)));
}

std::pair<int, int> Window::outer_position_physical() const {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  double s = scale();
  return {int(x * s), int(y * s)};
}

std::pair<int, int> Window::outer_size_physical() const {
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  double s = scale();
  return {int(w * s), int(h * s)};
}

void Window::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Passes button 1 and the pointer's root coordinates; from here the window manager moves the
  // window until the button is released.
  gtk_window_begin_move_drag(gtk(), 1, x, y, GDK_CURRENT_TIME);
}

void Window::dispatch_event(const std::string& event, const Json& payload) {
  // Encoding the name as JSON quotes and escapes it for the script. The "&&" guard makes the call
  // do nothing on a page that has no such object.
  std::string script = "window.__NYSK__&&window.__NYSK__.__dispatch(" + Json(event).dump() + "," +
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  // Does not wait for the script, and without a callback its result or error is dropped.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The page is told before the owner acts. A close request goes to the owner alone.
void deliver_window_event(Window& w, const WindowEvent& e) {
  switch (e.kind) {
    case WindowEventKind::FocusGained: w.dispatch_event("window:focus-changed", true); break;
    case WindowEventKind::FocusLost: w.dispatch_event("window:focus-changed", false); break;
    case WindowEventKind::Moved: w.dispatch_event("window:moved", {{"x", e.x}, {"y", e.y}}); break;
    case WindowEventKind::CloseRequested: break;
  }
  w.owner().handle_window_event(w, e);
}

}  // namespace fw
