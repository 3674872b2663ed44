/*
 * Brings the focus window to the front, with or without keyboard focus, and pins or unpins it
 * above other windows. The two commands read their arguments, look the window up and pass it to
 * the functions that do the work. These share one atomic flag, which records that the window is on
 * top only for the moment and not because it was pinned.
 */
#include "lib/focus_mini.h"

#include "framework/args.h"
#include "framework/window.h"
#include "lib/flags.h"

// Last: the X11 headers define macros (Bool, Status) that clash with names above.
#include <gdk/gdkx.h>

namespace nysk {

namespace {

// A fresh X server timestamp lets the window manager accept the activation; a zero
// timestamp is often treated as focus stealing and ignored.
guint32 activation_time(GdkWindow* gdk) {
  // Asks the X server for its time; other backends use the fallback below.
  if (GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
  return GDK_CURRENT_TIME;
}

// Without a GdkWindow there is no server to ask, so the current-time constant is used.
void give_focus(fw::Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk()));
  gtk_window_present_with_time(window.gtk(), gdk ? activation_time(gdk) : GDK_CURRENT_TIME);
}

fw::Window* focus_window(fw::Host& host) { return host.window("focus"); }

constexpr const char* kNoWindow = "找不到专注小窗";

}  // namespace

fw::Result<void> force_topmost(fw::Window& window, bool activate) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk()));
  if (!gdk) return fw::fail("专注小窗没有原生窗口");
  // Switching off and on again requests the state anew even if the window already has it.
  window.set_always_on_top(false);
  window.set_always_on_top(true);
  window.show();
  if (activate) {
    gtk_window_present_with_time(window.gtk(), activation_time(gdk));
  } else {
    // Raises the window in the stacking order without asking for keyboard focus.
    gdk_window_raise(gdk);
  }
  return {};
}

fw::Result<void> present_focus_window(fw::Window& window, bool foreground, bool pinned) {
  if (window.is_minimized()) window.unminimize();
  window.show();
  if (foreground || pinned) {
    window.set_always_on_top(true);
    // Foreground without pinning marks the topmost state as temporary; pinning clears the mark,
    // whether or not the window is also brought forward.
    focus_topmost_transient.store(!pinned);
    TRY(force_topmost(window, foreground));
    if (foreground) give_focus(window);
    return {};
  }
  // While the temporary state holds, the window is left as it is, since the last step here would
  // take it off the top.
  if (!focus_topmost_transient.load()) {
    // Comes to the top once and stays an ordinary window.
    window.set_always_on_top(true);
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk()))) gdk_window_raise(gdk);
    window.set_always_on_top(false);
  }
  return {};
}

fw::Result<void> pin_focus_window(fw::Window& window, bool pinned) {
  if (pinned) {
    if (window.is_minimized()) window.unminimize();
    window.show();
  }
  window.set_always_on_top(pinned);
  // Either choice ends the temporary state: the window is now pinned for good or an ordinary one.
  focus_topmost_transient.store(false);
  if (pinned) return force_topmost(window, false);
  return {};
}

fw::Result<fw::Reply> present_focus_mini(fw::Host& host, const fw::Call& call) {
  fw::ArgReader args(call);
  bool foreground = args.boolean("foreground");
  bool pinned = args.boolean("pinned");
  TRY(args.checked());
  fw::Window* w = focus_window(host);
  if (!w) return fw::fail(kNoWindow);
  TRY(present_focus_window(*w, foreground, pinned));
  return fw::Reply::ok();
}

fw::Result<fw::Reply> set_focus_mini_pinned(fw::Host& host, const fw::Call& call) {
  fw::ArgReader args(call);
  bool pinned = args.boolean("pinned");
  TRY(args.checked());
  fw::Window* w = focus_window(host);
  if (!w) return fw::fail(kNoWindow);
  TRY(pin_focus_window(*w, pinned));
  return fw::Reply::ok();
}

}  // namespace nysk
