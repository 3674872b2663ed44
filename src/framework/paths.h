#pragma once
#include <filesystem>

namespace fw {
// $XDG_DATA_HOME (the roaming data folder here) and $XDG_CACHE_HOME (the local one).
std::filesystem::path user_data_root();
std::filesystem::path user_cache_root();
}  // namespace fw
