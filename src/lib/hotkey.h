#pragma once
// System-wide shortcuts (keybinder on X11). Every registered shortcut toggles the mini bar.
#include <optional>
#include <string>

#include "framework/app.h"
#include "framework/result.h"

namespace nysk {

// "ctrl+alt+space" -> "<Control><Alt>space"; nothing when the text is not a combination.
std::optional<std::string> shortcut_accelerator(const std::string& text);

// Registers a shortcut; `owner` is the window that gets its "global-shortcut" events ("" for none).
fw::Result<void> register_shortcut(fw::Host& host, const std::string& text, const std::string& owner);
void unregister_shortcut(const std::string& text);
void unregister_all_shortcuts();
bool is_shortcut_registered(const std::string& text);

// Set-up step: "alt+space", else "ctrl+alt+space" with a notice, else a notice that none works.
void register_startup_hotkey(fw::Host& host);

}  // namespace nysk
