#pragma once
// The page side of the framework: the asset scheme, the command scheme, the injected page script
// and the navigation rule (our pages never leave our origin).
#include <webkit2/webkit2.h>

#include <string>

namespace fw {

class App;

void register_schemes(App& app, WebKitWebContext* context);
void install_page_script(App& app, WebKitUserContentManager* content);
WebKitHardwareAccelerationPolicy page_acceleration_policy();
void connect_navigation_rule(WebKitWebView* view);

// Whether a page address belongs to our own origin ("app://localhost/...").
bool is_app_origin_uri(const std::string& uri);
// Constant-time comparison of the per-launch key.
bool key_matches(const std::string& expected, const std::string& given);
// The command name of an ipc://localhost/<name> address (percent-decoded), or "" when malformed.
std::string command_from_ipc_uri(const std::string& uri);

}  // namespace fw
