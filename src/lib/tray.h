#pragma once
// The tray icon (ayatana AppIndicator: a StatusNotifierItem with an exported D-Bus menu).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/ipc.h"
#include "framework/result.h"
#include "framework/result.h"

namespace nysk {

struct TrayMenuEntry {
  std::string id;  // "" for the separator
  std::string label;
  bool enabled = false;
  bool separator = false;
};

// The menu for today's texts (only the first three are listed).
std::vector<TrayMenuEntry> tray_menu_model(const std::vector<std::string>& today);
// "栖禾 — 在的" without text, else "栖禾 — " + text.
std::string tray_tooltip(const std::optional<std::string>& text);
// Draws the red count badge into an 8-bit RGBA image of w x h; count 0 leaves it as it is.
void draw_care_badge(std::vector<uint8_t>& rgba, int w, int h, uint32_t count);

// Set-up step: creates the icon with an empty today list.
fw::Result<void> create_tray(fw::App& app);

// Command bodies.
fw::Result<fw::Reply> set_tray_today(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> set_tray_care(fw::Host& host, const fw::Call& call);

}  // namespace nysk
