/*
 * Wraps GLib's per-user data and cache folders as filesystem paths.
 */
#include "framework/paths.h"

#include <glib.h>

namespace fw {
std::filesystem::path user_data_root() { return g_get_user_data_dir(); }
std::filesystem::path user_cache_root() { return g_get_user_cache_dir(); }
}  // namespace fw
