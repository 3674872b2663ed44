#pragma once
// Start at log-on through an XDG autostart entry: $XDG_CONFIG_HOME/autostart/nysk.desktop.
#include <filesystem>
#include <string>

#include "framework/result.h"

namespace nysk::autostart {

std::filesystem::path entry_path(const std::filesystem::path& config_dir);
// The desktop entry text that starts `exe` with no arguments.
fw::Result<std::string> entry_text(const std::string& exe);
// The Exec value for one program path, quoted and escaped as desktop entries require.
fw::Result<std::string> exec_value(const std::string& exe);

fw::Result<void> enable(const std::filesystem::path& config_dir, const std::string& exe);
fw::Result<void> disable(const std::filesystem::path& config_dir);
// True when the entry exists and is not switched off (Hidden / X-GNOME-Autostart-enabled).
bool is_enabled(const std::filesystem::path& config_dir);

}  // namespace nysk::autostart
