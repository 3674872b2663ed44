/*
 * Handles window behaviour shared by tray and commands: closing turns into hiding, and the main
 * and mini windows are shown on request. A temporary always-on-top state of the "focus" window,
 * tracked in a shared atomic flag, ends when that window really loses focus. The mini bar is
 * placed anew each time it is shown.
 */
#include "lib/windows.h"

#include "lib/flags.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nysk {

void on_window_event(fw::Host&, fw::Window& window, const fw::WindowEvent& event) {
  switch (event.kind) {
    case fw::WindowEventKind::CloseRequested:
      // Windows are never closed; only the tray's quit item ends the program.
      window.hide();
      break;
    case fw::WindowEventKind::FocusLost:
      if (window.label() != "focus" || !focus_topmost_transient.load() || window.is_focused()) break;
      // The exchange clears the flag and lets just one caller lower the window.
      if (focus_topmost_transient.exchange(false)) window.set_always_on_top(false);
      break;
    default:
      break;
  }
}

void show_main_window(fw::Host& host) {
  fw::Window* main = host.window("main");
  if (!main) return;
  main->show();
  main->unminimize();
  main->focus();
}

namespace {

// Float to integer, truncating and saturating.
int32_t trunc_sat(double v) {
  // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases are
  // settled before the cast.
  if (std::isnan(v)) return 0;
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(std::trunc(v));
}

// Size before scaling; mini_placement multiplies by the monitor's scale.
constexpr double kMiniWidth = 656, kMiniHeight = 140;

}  // namespace

std::pair<int32_t, int32_t> mini_placement(int32_t mon_x, int32_t mon_y, int32_t mon_w, int32_t mon_h, double scale,
                                           bool center) {
  // On a 1920 x 1080 monitor at scale 1.5 the bar is 984 x 210, so x is 468; y is 435 when
  // centred, else 196.
  int32_t x = mon_x + std::max<int32_t>(0, (mon_w - trunc_sat(kMiniWidth * scale)) / 2);
  int32_t y = center ? mon_y + std::max<int32_t>(0, (mon_h - trunc_sat(kMiniHeight * scale)) / 2)
                     : mon_y + trunc_sat(mon_h / 5.5);
  return {x, y};
}

void toggle_mini_window(fw::Host& host) {
  fw::Window* mini = host.window("mini");
  if (!mini) return;
  if (mini->is_visible()) {
    mini->hide();
    return;
  }
  if (auto m = host.primary_monitor()) {
    auto [x, y] = mini_placement(m->x, m->y, m->width, m->height, m->scale, mini_pos_center.load());
    mini->move_physical(x, y);
  }
  mini->show();
  mini->focus();
  host.emit("nysk://mini-toggled", nullptr);
}

}  // namespace nysk
