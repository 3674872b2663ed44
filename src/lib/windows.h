#pragma once
#include "framework/app.h"

namespace nysk {

void on_window_event(fw::App& app, fw::Window& window, const fw::WindowEvent& event);
// Shows, un-minimises and focuses `main`; a missing window does nothing.
void show_main_window(fw::App& app);

}  // namespace nysk
