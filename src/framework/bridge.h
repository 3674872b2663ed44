#pragma once
// The page side of the framework: the asset scheme, the command scheme, the injected page script
// and the navigation rule (our pages never leave our origin).
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "framework/ipc.h"

namespace fw {

class App;

void register_schemes(App& app, WebKitWebContext* context);
void install_page_script(App& app, WebKitUserContentManager* content);
WebKitHardwareAccelerationPolicy page_acceleration_policy();
void connect_navigation_rule(WebKitWebView* view);

// Fills the call's JSON arguments or raw bytes from a request body; an error text when it cannot.
std::optional<std::string> decode_body(Call& call, const std::string& body);
// Whether a page address belongs to our own origin ("app://localhost/...").
bool is_app_origin_uri(const std::string& uri);
// Constant-time comparison of the per-launch key.
bool key_matches(const std::string& expected, const std::string& given);
// The command name of an ipc://localhost/<name> address (percent-decoded), or "" when malformed.
std::string command_from_ipc_uri(const std::string& uri);

}  // namespace fw
