#include "lib/windows.h"

#include "lib/flags.h"

namespace nysk {

void on_window_event(fw::App&, fw::Window& window, const fw::WindowEvent& event) {
  switch (event.kind) {
    case fw::WindowEventKind::CloseRequested:
      // Windows are never closed; only the tray's quit item ends the program.
      window.hide();
      break;
    case fw::WindowEventKind::FocusLost:
      if (window.label() != "focus" || !focus_topmost_transient.load() || window.is_focused()) break;
      if (focus_topmost_transient.exchange(false)) window.set_always_on_top(false);
      break;
    default:
      break;
  }
}

void show_main_window(fw::App& app) {
  fw::Window* main = app.window("main");
  if (!main) return;
  main->show();
  main->unminimize();
  main->focus();
}

}  // namespace nysk
