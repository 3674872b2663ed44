/*
 * Turns the embedded JSON configuration and a few build-time constants into the one context value
 * that the application is started with. build_app_context parses both resources, converts each
 * window entry through window_from, adds the icon pixels and finally resolves the permissions.
 * Nothing is kept between calls. Malformed JSON, a missing required key or permissions that cannot
 * be resolved end in an exception, so a caller never receives a half-filled context.
 */
#include "config/app_context.h"

#include <algorithm>

#include <stdexcept>

#include "build_settings.h"
#include "framework/embedded.h"

namespace nysk {

namespace {

// at() throws when a key is missing, so label, title, url, width and height are mandatory. value()
// falls back to the given default, so a short entry describes an ordinary visible, resizable
// window.
fw::WindowDef window_from(const fw::Json& j) {
  fw::WindowDef w;
  w.label = j.at("label");
  w.title = j.at("title");
  w.url = j.at("url");
  w.width = j.at("width");
  w.height = j.at("height");
  w.min_width = j.value("minWidth", 0);
  w.min_height = j.value("minHeight", 0);
  w.create = j.value("create", true);
  w.visible = j.value("visible", true);
  w.center = j.value("center", false);
  w.focus = j.value("focus", true);
  w.focusable = j.value("focusable", true);
  w.resizable = j.value("resizable", true);
  w.maximizable = j.value("maximizable", true);
  w.minimizable = j.value("minimizable", true);
  w.closable = j.value("closable", true);
  w.decorations = j.value("decorations", true);
  w.transparent = j.value("transparent", false);
  w.shadow = j.value("shadow", true);
  w.always_on_top = j.value("alwaysOnTop", false);
  w.skip_taskbar = j.value("skipTaskbar", false);
  w.drag_drop = j.value("dragDropEnabled", true);
  w.fullscreen = j.value("fullscreen", false);
  w.maximized = j.value("maximized", false);
  return w;
}

// The window and tray icon: the page icon drawn at 32 x 32 when the program was built.
std::vector<uint8_t> render_window_icon() {
  auto drawn = fw::window_icon_rgba();
  // Four bytes per pixel make 4096 in all; a result of another size is discarded and the fallback
  // is drawn.
  if (drawn.size() == 32 * 32 * 4) return {drawn.begin(), drawn.end()};
  std::vector<uint8_t> rgba(32 * 32 * 4, 0);
  // The build had no SVG loader: a plain brand-blue rounded square.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // dx and dy measure how far a pixel lies outside the inner square 7..24, so only corners
      // have both above zero. Pixel (0,0) gives 49 + 49 = 98 and stays transparent; (0,7) gives 49
      // + 0 = 49 and is painted; (2,2) gives 25 + 25 = 50 and is left out.
      int dx = std::max({0, 7 - x, x - 24}), dy = std::max({0, 7 - y, y - 24});
      if (dx * dx + dy * dy > 49) continue;
      uint8_t* p = &rgba[(y * 32 + x) * 4];
      p[0] = 0x4E, p[1] = 0x6F, p[2] = 0xE3, p[3] = 0xFF;
    }
  return rgba;
}

}  // namespace

fw::AppContext build_app_context(const fw::AssetProvider* assets) {
  const fw::Json conf = fw::Json::parse(fw::resource_text("config/context.json"));
  const fw::Json perms = fw::Json::parse(fw::resource_text("config/permissions.json"));
  fw::AppContext ctx;
  ctx.product_name = conf.at("productName");
  ctx.version = NYSK_VERSION;
  ctx.identifier = conf.at("identifier");
  ctx.package_name = conf.at("package").at("name");
  ctx.description = conf.at("package").at("description");
  ctx.short_name = conf.at("package").at("shortName");
  ctx.dev_url = conf.at("build").at("devUrl");
  ctx.frontend_dist = conf.at("build").at("frontendDist");
  for (const auto& i : conf.at("icons")) ctx.icons.push_back(i);
  for (const auto& w : conf.at("windows")) ctx.windows.push_back(window_from(w));
  ctx.csp = conf.at("csp");
  ctx.plugin_settings = conf.at("plugins");
  // The updater entry is written only in builds that have a public key, and it replaces an
  // "updater" entry from the configuration.
  if (std::string(NYSK_UPDATER_PUBKEY).size() > 0) {
    ctx.plugin_settings["updater"] = {{"endpoints", fw::Json::array({NYSK_UPDATE_ENDPOINT})},
                                      {"pubkey", NYSK_UPDATER_PUBKEY}};
  }
  ctx.window_icon_rgba = render_window_icon();
  auto resolved = fw::resolve_permissions(perms);
  // The error result becomes an exception here, because this function has no other way to report
  // failure.
  if (!resolved) throw std::runtime_error(resolved.error());
  ctx.permissions = std::move(*resolved);
  ctx.assets = assets;
  return ctx;
}

}  // namespace nysk
