/*
 * Makes the program the handler for its link schemes at start-up. For each scheme in the plugin
 * settings, DeepLink::init has register_scheme write a desktop entry and then add a default to
 * mimeapps.list. Both files are compared with the wanted text first, so a start that changes
 * nothing writes nothing. A default that is already set for the scheme is kept, whichever program
 * it names.
 */
#include "plugins/deep_link.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "framework/files.h"
#include "plugins/autostart.h"
#include "plugins/plugins.h"

namespace nysk::deep_link {

namespace {

// A missing file reads as empty text, from which with_default_handler builds a new list.
std::string read_text(const std::filesystem::path& p) { return fw::read_text_file(p).value_or(""); }

// Replaced whole, so a reader never sees half a file.
fw::Result<void> write_if_changed(const std::filesystem::path& p, const std::string& text) {
  // Skipping equal text keeps ordinary starts from touching the file.
  if (fw::file_holds(p, text)) return {};
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  if (ec) return fw::fail(ec.message());
  return fw::prefixed("cannot write " + p.string() + ": ", fw::replace_file(p, text));
}

}  // namespace

std::string entry_text(const std::string& exec_value, const std::string& scheme) {
  // exec_value arrives quoted and escaped; %u is appended after that, so its % is not doubled and
  // it stays the field code that the link replaces.
  return "[Desktop Entry]\nType=Application\nName=栖禾\nExec=" + exec_value +
         " %u\nNoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/" + scheme + ";\n";
}

std::string with_default_handler(const std::string& list, const std::string& mime, const std::string& entry) {
  std::istringstream in(list);
  std::string line, out, section;
  bool has_section = false, placed = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      // A new header ends the section before it, so the default is added as the last line of
      // [Default Applications]. With "[Default Applications]", "a=b", "[Added Associations]" it
      // lands between the second and third line. placed keeps a repeated section from getting it
      // again.
      if (section == "[Default Applications]" && !placed) {
        out += mime + "=" + entry + "\n";
        placed = true;
      }
      section = line;
      if (section == "[Default Applications]") has_section = true;
    } else if (section == "[Default Applications]" && line.rfind(mime + "=", 0) == 0) {
      // The original text is returned, not out, so register_scheme sees no difference and writes
      // nothing. The "=" in the prefix keeps x-scheme-handler/ab from matching a line for
      // x-scheme-handler/abc.
      return list;  // the user (or an earlier start) already chose a handler
    }
    out += line + "\n";
  }
  // The section was the last one in the file, so no later header triggered the insertion.
  if (has_section && !placed) out += mime + "=" + entry + "\n";
  if (!has_section) out += (out.empty() || out.back() == '\n' ? "" : "\n") + std::string("[Default Applications]\n") +
                           mime + "=" + entry + "\n";
  return out;
}

fw::Result<void> register_scheme(const std::filesystem::path& data_dir, const std::filesystem::path& config_dir,
                                 const std::string& exe, const std::string& scheme) {
  std::string exec = TRY(autostart::exec_value(exe));
  // The entry is written before the default that names it; if this fails, mimeapps.list is left
  // alone.
  TRY(write_if_changed(data_dir / "applications" / kEntryName, entry_text(exec, scheme)));
  auto list_path = config_dir / "mimeapps.list";
  std::string list = read_text(list_path);
  std::string next = with_default_handler(list, "x-scheme-handler/" + scheme, kEntryName);
  if (next == list) return {};
  return write_if_changed(list_path, next);
}

}  // namespace nysk::deep_link

namespace nysk::plugins {

namespace {

class DeepLink : public fw::Plugin {
 public:
  std::string name() const override { return "deep-link"; }
  void init(fw::App& app) override {
    const fw::Json& settings = app.context().plugin_settings;
    // Without this setting the list is empty and nothing is registered.
    auto schemes = settings.value("/deep-link/desktop/schemes"_json_pointer, fw::Json::array());
    char self[4096];
    // One byte is kept back for the NUL set below, which readlink does not write.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    for (const auto& s : schemes) {
      if (!s.is_string()) continue;
      auto r = deep_link::register_scheme(g_get_user_data_dir(), g_get_user_config_dir(), self, s.get<std::string>());
      // A failure is only logged: the other schemes are still tried and the program starts without
      // this handler.
      if (!r) std::fprintf(stderr, "[deep-link] %s: %s\n", s.get<std::string>().c_str(), r.error().c_str());
    }
  }
};

}  // namespace

std::unique_ptr<fw::Plugin> deep_link() { return std::make_unique<DeepLink>(); }

}  // namespace nysk::plugins
