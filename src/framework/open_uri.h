#pragma once
// Hands an address or a file to the user's default application (GIO).
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace fw {

// Web, mail and phone addresses: "http://", "https://", "mailto:" and "tel:" (scheme in any case).
bool is_openable_address(std::string_view uri);
// Opens one of those addresses; anything else is refused with "不允许打开这个地址: " + uri, and a
// failed launch answers "打开失败: " + the reason.
Result<void> open_uri(const std::string& uri);
// Opens a file or folder of ours; the error is the system's reason.
Result<void> open_file(const std::filesystem::path& path);

}  // namespace fw
