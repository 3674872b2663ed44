#pragma once
// Command bytes through files: the web-process extension asks for a command with a file answer,
// the shell makes the bridge's checks, runs the command and passes the open file back.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/bridge.h"

namespace fw {

class Window;

// The folder the extension is loaded from: beside the program in the build tree, else the installed one.
std::optional<std::filesystem::path> page_extension_folder(const std::filesystem::path& program);
// Loads the extension into the context's web processes (before any of them starts).
void load_page_extension(WebKitWebContext* context);
// The window's view answers the extension's messages; the window is the view's, whatever the page says.
void connect_file_calls(Window& window);

// Writes handed to the page's process until it says how they went (main thread only).
class OpenWrites {
 public:
  uint64_t add(std::string window, std::shared_ptr<FileAnswer> file);
  // The write under `token` if it went to `window`, taken out; nullptr otherwise (it stays).
  std::shared_ptr<FileAnswer> take(uint64_t token, const std::string& window);
  // Abandons the window's writes: a page that goes, or whose process dies, leaves none open.
  void drop(const std::string& window);

 private:
  uint64_t next_ = 0;
  std::map<uint64_t, std::pair<std::string, std::shared_ptr<FileAnswer>>> open_;
};

// Screens a file call as a script-message call and marks it as wanting a file answer.
Result<Call> accept_file_call(const ScriptCall& message, const std::string& window, const std::string& page_uri,
                              const std::string& key);

}  // namespace fw
