#pragma once
// Links of the program's own scheme ("nysk:") open the program: a desktop entry that handles
// x-scheme-handler/<scheme>, made the default handler unless the user chose another one.
#include <filesystem>
#include <string>

#include "framework/result.h"

namespace nysk::deep_link {

inline constexpr const char* kEntryName = "nysk-url-handler.desktop";

std::string entry_text(const std::string& exec_value, const std::string& scheme);
// Writes data_dir/applications/<entry> and the default in config_dir/mimeapps.list.
fw::Result<void> register_scheme(const std::filesystem::path& data_dir, const std::filesystem::path& config_dir,
                                 const std::string& exe, const std::string& scheme);
// mimeapps.list text with `mime` defaulting to `entry` unless a default is already set.
std::string with_default_handler(const std::string& list, const std::string& mime, const std::string& entry);

}  // namespace nysk::deep_link
