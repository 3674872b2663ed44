#pragma once
#include <utility>

#include "framework/host.h"
#include "framework/window.h"

namespace nysk {

void on_window_event(fw::Host& host, fw::Window& window, const fw::WindowEvent& event);
// Shows, un-minimises and focuses `main`; a missing window does nothing.
void show_main_window(fw::Host& host);

// Where the mini bar goes on a monitor (physical pixels): centred horizontally; vertically
// centred or about 18% down. Offsets never go negative.
std::pair<int32_t, int32_t> mini_placement(int32_t mon_x, int32_t mon_y, int32_t mon_w, int32_t mon_h, double scale,
                                           bool center);
// Hides a visible mini bar; otherwise places it on the primary monitor, shows it and emits
// "nysk://mini-toggled".
void toggle_mini_window(fw::Host& host);

}  // namespace nysk
