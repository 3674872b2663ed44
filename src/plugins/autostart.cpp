/*
 * Turns starting at log-on on and off by writing, removing and reading one desktop entry below the
 * user's config folder. Enabling goes through entry_text and exec_value, which build the whole
 * text before the disk is touched, so a path that cannot be written leaves an earlier entry as it
 * was. Nothing is remembered in memory: is_enabled reads the file anew on each call. The routes at
 * the end apply these functions to the running program's own path and the user's config folder.
 */
#include "plugins/autostart.h"

#include <glib.h>
#include <unistd.h>

#include <sstream>
#include <system_error>

#include "framework/files.h"
#include "plugins/plugins.h"

namespace nysk::autostart {

namespace fs = std::filesystem;

fs::path entry_path(const fs::path& config_dir) { return config_dir / "autostart" / "nysk.desktop"; }

fw::Result<std::string> exec_value(const std::string& exe) {
  if (exe.empty() || exe.find_first_of("\n\r") != std::string::npos || exe.find('\0') != std::string::npos)
    return fw::fail("程序路径不能写进启动项:" + exe);
  const std::string reserved = " \t\"'\\><~|&;$*?#()`";
  const bool quote = exe.find_first_of(reserved) != std::string::npos;
  std::string arg;
  if (quote) arg += '"';
  for (char c : exe) {
    // These four still need a backslash inside double quotes: /opt/a$b becomes "/opt/a\$b" here
    // and "/opt/a\\$b" after the second pass below. All four are in reserved, so quote is already
    // set when one occurs.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
    if (c == '%') arg += '%';  // field codes start with %
    arg += c;
  }
  if (quote) arg += '"';
  // The value itself is a desktop-entry string: a backslash is written twice.
  std::string value;
  for (char c : arg) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

fw::Result<std::string> entry_text(const std::string& exe) {
  std::string exec = TRY(exec_value(exe));
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=栖禾\n"
         "Comment=栖禾 随系统启动\n"
         "Exec=" +
         exec +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

fw::Result<void> enable(const fs::path& config_dir, const std::string& exe) {
  std::string text = TRY(entry_text(exe));
  const fs::path path = entry_path(config_dir);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fw::fail("建不了启动项目录:" + ec.message());
  if (!fw::replace_file(path, text)) return fw::fail("写不了启动项:" + path.string());
  return {};
}

fw::Result<void> disable(const fs::path& config_dir) {
  std::error_code ec;
  // A file that is not there is no error for remove and leaves ec clear, so disabling twice
  // succeeds.
  fs::remove(entry_path(config_dir), ec);
  if (ec) return fw::fail("删不掉启动项:" + ec.message());
  return {};
}

bool is_enabled(const fs::path& config_dir) {
  auto text = fw::read_text_file(entry_path(config_dir));
  if (!text) return false;
  std::istringstream in(*text);
  std::string line;
  // Lines are compared whole, after dropping the \r of a CRLF ending; without one of these two
  // lines the entry counts as on.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

namespace {

std::string self_path() {
  char buf[4096];
  // readlink adds no terminating NUL, so the string is built from the returned count. On failure
  // the path is empty, which exec_value refuses.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

fw::Result<fw::Reply> enable_entry(fw::Host&, const fw::Call&) {
  TRY(enable(g_get_user_config_dir(), self_path()));
  return fw::Reply::ok();
}

fw::Result<fw::Reply> disable_entry(fw::Host&, const fw::Call&) {
  TRY(disable(g_get_user_config_dir()));
  return fw::Reply::ok();
}

fw::Result<fw::Reply> entry_enabled(fw::Host&, const fw::Call&) { return fw::Reply::ok(is_enabled(g_get_user_config_dir())); }

const fw::Route kRoutes[] = {
    {"enable", fw::Dispatch::Inline, enable_entry},
    {"disable", fw::Dispatch::Inline, disable_entry},
    {"is_enabled", fw::Dispatch::Inline, entry_enabled},
};

}  // namespace

}  // namespace nysk::autostart

namespace nysk::plugins {
std::unique_ptr<fw::Plugin> autostart() { return std::make_unique<fw::TablePlugin>("autostart", autostart::kRoutes); }
}  // namespace nysk::plugins
