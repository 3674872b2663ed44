/*
 * Holds plain data describing the application and its windows, plus a lookup from a label to its
 * window definition.
 */
#pragma once
// The build-time description of the application, assembled once at start-up.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/assets.h"
#include "framework/json.h"
#include "framework/permissions.h"

namespace fw {

struct WindowDef {
  std::string label, title, url;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;  // 0 = unset
  bool create = true, visible = true, center = false, focus = true, focusable = true, resizable = true;
  bool maximizable = true, minimizable = true, closable = true, decorations = true, transparent = false;
  bool shadow = true, always_on_top = false, skip_taskbar = false, drag_drop = true;
  bool fullscreen = false, maximized = false;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name, description, short_name;
  std::string dev_url, frontend_dist;
  std::vector<std::string> icons;
  std::vector<WindowDef> windows;
  std::string csp;
  Json plugin_settings = Json::object();  // service name -> settings
  // When filled, 32 x 32 x 4 = 4096 bytes.
  std::vector<uint8_t> window_icon_rgba; // 32 x 32, 8-bit RGBA
  Permissions permissions;
  // Borrowed: the context does not free it, so the provider must outlive its use here.
  const AssetProvider* assets = nullptr;

  // Points into `windows`, so growing or replacing that vector invalidates the result; nullptr
  // when no label matches.
  const WindowDef* window(const std::string& label) const;
};

}  // namespace fw
