/*
 * Opens addresses and files with the desktop's default application. Addresses must first match a
 * short list of schemes; file paths are turned into URIs and launched directly, since that list
 * has no file scheme.
 */
#include "framework/open_uri.h"

#include <gio/gio.h>

#include <cctype>

namespace fw {

namespace {

Result<void> launch(const char* uri) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error))
    return fail(error && error->message ? error->message : "unknown error");
  return {};
}

bool starts_with_scheme(std::string_view uri, std::string_view prefix) {
  if (uri.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool is_openable_address(std::string_view uri) {
  // Something must follow the prefix, so a bare "mailto:" is refused.
  for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"})
    if (starts_with_scheme(uri, prefix) && uri.size() > prefix.size()) return true;
  return false;
}

Result<void> open_uri(const std::string& uri) {
  if (!is_openable_address(uri)) return fail("不允许打开这个地址: " + uri);
  if (auto r = launch(uri.c_str()); !r) return fail("打开失败: " + r.error());
  return {};
}

Result<void> open_file(const std::filesystem::path& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autofree char* uri = g_file_get_uri(file);
  return launch(uri);
}

}  // namespace fw
