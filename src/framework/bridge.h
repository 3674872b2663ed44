#pragma once
// The page side of the framework: the asset scheme, the command scheme, the injected page script
// and the navigation rule (our pages never leave our origin).
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ipc.h"

namespace fw {

class App;

void register_schemes(App& app, WebKitWebContext* context);
void install_page_script(App& app, WebKitUserContentManager* content);
WebKitHardwareAccelerationPolicy page_acceleration_policy();
// Chooses how the web process paints, from the acceleration policy and the GPU render nodes in `dri`
// (normally /dev/dri). Must run before GTK starts; a value the user set in the environment stays.
void prepare_page_rendering(WebKitHardwareAccelerationPolicy policy, const std::string& dri);
void connect_navigation_rule(WebKitWebView* view);
class Window;
// Small commands from the window's page arrive as script messages on its own content manager, so the
// window is known from where the message arrives, never from the page's words.
void connect_script_calls(Window& window);

// A command request as the scheme hands it over, before its body is read.
struct IpcRequest {
  std::string method;
  std::string uri;       // ipc://localhost/<name>
  std::string page_uri;  // address of the calling view's page
  std::string window;    // label of the calling window, "" when the view is none of ours
  std::map<std::string, std::string> headers;  // lower-case names
};

// An answer given before any command runs.
struct ScreenAnswer {
  int status;
  const char* reason;
  std::string text;
};

// A command posted as a script message, as the page sent it: one string of lines, the key, the JSON
// body, the headers as a JSON object or nothing, and the rest the command name.
struct ScriptCall {
  std::string key;
  std::string cmd;
  std::string body;  // JSON text
  std::map<std::string, std::string> headers;
};

inline constexpr const char* kStrangerText = "caller is not one of this program's pages";

// Bodies nested deeper than this are refused while decoding.
inline constexpr size_t kMaxBodyDepth = 64;

// Preflights, wrong methods, strangers and malformed addresses are answered here; nullopt lets the call on.
std::optional<ScreenAnswer> screen_request(const IpcRequest& req, const std::string& key);
// Whether the caller is one of our windows, showing a page of our origin, with this launch's key.
bool caller_trusted(const std::string& window, const std::string& page_uri, const std::string& key,
                    const std::string& given);
// The parts of a posted message; missing parts are empty, and headers that are no JSON object are none.
ScriptCall read_script_message(std::string_view text);
// Screens a script-message call and answers the call it makes, or the error text it is refused with.
Result<Call> accept_script_call(const ScriptCall& message, const std::string& window, const std::string& page_uri,
                                const std::string& key);
// Whether the call's body is raw bytes rather than JSON.
bool is_raw_body(const Call& call);
// Fills the call's JSON arguments or raw bytes from a request body, or answers why it cannot.
Result<void> decode_body(Call& call, const std::string& body);
// Whether a page address belongs to our own origin ("app://localhost/...").
bool is_app_origin_uri(const std::string& uri);
// Constant-time comparison of the per-launch key.
bool key_matches(const std::string& expected, const std::string& given);
// The command name of an ipc://localhost/<name> address (percent-decoded), or "" when malformed.
std::string command_from_ipc_uri(const std::string& uri);

}  // namespace fw
