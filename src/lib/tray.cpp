/*
 * Builds the tray icon and its menu and keeps both up to date. create_tray fills the one shared
 * Tray record; the two command bodies later change the menu or the title and badge, and do nothing
 * visible while no indicator exists. Menu content comes from tray_menu_model as plain data, is
 * turned into GTK widgets, and a click finds its way back through the id stored on the widget.
 * Icons travel as RGBA pixels, get a badge if needed, are written as PNG files and are then passed
 * to the indicator by path.
 */
#include "lib/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "framework/args.h"
#include "framework/files.h"
#include "framework/main_loop.h"
#include "lib/quit.h"
#include "lib/windows.h"

namespace nysk {

namespace {

constexpr const char* kTrayId = "nysk-tray";
constexpr const char* kProduct = "栖禾";

// The single tray of the process. A null indicator means create_tray has not got that far, and the
// command bodies test for it.
struct Tray {
  fw::App* app = nullptr;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  int icon_generation = 0;
};

Tray& tray() {
  static Tray t;
  return t;
}

// 3x5 glyphs, rows top to bottom.
const char* glyph(char c) {
  switch (c) {
    case '0': return "####.##.##.####";
    case '1': return ".#.##..#..#.###";
    case '2': return "###..#####..###";
    case '3': return "###..####..####";
    case '4': return "#.##.####..#..#";
    case '5': return "####..###..####";
    case '6': return "####..####.####";
    case '7': return "###..#.#..#..#.";
    case '8': return "####.#####.####";
    case '9': return "####.####..####";
    case '+': return "....#.###.#....";
    default: return "...............";
  }
}

void on_menu_item(GtkMenuItem* item, gpointer) {
  fw::App* app = tray().app;
  if (!app) return;
  // build_tray_menu connects this handler only to items that carry an id, so the lookup finds a
  // string here.
  std::string id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "nysk-id"));
  if (id == "open") {
    show_main_window(*app);
  } else if (id == "settings") {
    // The window is brought up before the event goes out, so the settings open in a visible
    // window.
    show_main_window(*app);
    app->emit("nysk://open-settings", nullptr);
  } else if (id == "pause") {
    app->emit("nysk://pause-reminders", nullptr);
  } else if (id == "mini") {
    toggle_mini_window(*app);
  } else if (id == "quit") {
    request_quit(*app);
  }
}

// Builds a complete new widget tree for each change of the list. mini_item receives the "mini"
// entry, which the caller needs as the middle-click target.
GtkWidget* build_tray_menu(const std::vector<std::string>& today, GtkWidget** mini_item) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& e : tray_menu_model(today)) {
    GtkWidget* item = e.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(e.label.c_str());
    if (!e.separator) {
      // The item owns this copy of the id and frees it when destroyed; e is gone after the loop.
      g_object_set_data_full(G_OBJECT(item), "nysk-id", g_strdup(e.id.c_str()), g_free);
      gtk_widget_set_sensitive(item, e.enabled);
      if (e.enabled) g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), nullptr);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    if (e.id == "mini") *mini_item = item;
  }
  gtk_widget_show_all(menu);
  return menu;
}

// Writes the icon as PNG under a fresh name (hosts reload an icon when its name changes). A file that
// already holds it, as at every start after the first, is left alone: the start writes nothing.
fw::Result<std::string> write_icon(fw::Host& host, const std::vector<uint8_t>& rgba, int w, int h) {
  std::error_code ec;
  auto dir = host.cache_dir() / "tray";
  std::filesystem::create_directories(dir, ec);
  // The number alternates between 0 and 1, so two successive icons have different names and at
  // most two files are used: nysk-tray-0.png, nysk-tray-1.png, then nysk-tray-0.png again.
  auto path = dir / ("nysk-tray-" + std::to_string(tray().icon_generation++ % 2) + ".png");
  // The pixbuf borrows the pixels without copying them, so rgba must stay alive and unchanged
  // until the PNG is encoded. Rows are tightly packed, 4 bytes per pixel.
  g_autoptr(GdkPixbuf) pb = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, w, h, w * 4,
                                                      nullptr, nullptr);
  g_autofree gchar* png = nullptr;
  gsize size = 0;
  g_autoptr(GError) err = nullptr;
  // Success leaves png as a newly allocated buffer, released by g_autofree after the file has been
  // written.
  if (!pb || !gdk_pixbuf_save_to_buffer(pb, &png, &size, "png", &err, nullptr))
    return fw::fail("tray icon not written: " + std::string(err ? err->message : "no image"));
  std::string_view bytes(png, size);
  // Compares the content first, so an unchanged icon costs a read and no write.
  if (!fw::file_holds(path, bytes)) TRY(fw::prefixed("tray icon not written: ", fw::write_file(path, bytes)));
  return path.string();
}

void set_menu(const std::vector<std::string>& today) {
  Tray& t = tray();
  GtkWidget* mini = nullptr;
  t.menu = build_tray_menu(today, &mini);
  app_indicator_set_menu(t.indicator, GTK_MENU(t.menu));
  // The target is a widget of the menu just built, so it has to be set again with every new menu.
  app_indicator_set_secondary_activate_target(t.indicator, mini);
}

void set_icon(const std::string& path) {
  app_indicator_set_icon_full(tray().indicator, path.c_str(), kProduct);
}

}  // namespace

std::vector<TrayMenuEntry> tray_menu_model(const std::vector<std::string>& today) {
  std::vector<TrayMenuEntry> out;
  // The heading entries are disabled: they only inform and have no click handler.
  if (today.empty()) {
    out.push_back({"today_empty", "今天暂无日程", false, false});
  } else {
    out.push_back({"today_header", "今日日程", false, false});
    for (size_t i = 0; i < today.size() && i < 3; ++i)
      out.push_back({"today_" + std::to_string(i), "  " + today[i], false, false});
  }
  out.push_back({"", "", false, true});
  // Indicator hosts give a primary click to the menu; this item (also the secondary-activation
  // target, a middle click on most hosts) stands in for the left click on the icon.
  out.push_back({"mini", "迷你条", true, false});
  out.push_back({"open", std::string("打开") + kProduct, true, false});
  out.push_back({"pause", "暂停提醒 1 小时", true, false});
  out.push_back({"settings", "设置", true, false});
  out.push_back({"quit", "退出", true, false});
  return out;
}

std::string tray_tooltip(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::string(kProduct) + " — 在的";
  return std::string(kProduct) + " — " + *text;
}

void draw_care_badge(std::vector<uint8_t>& rgba, int w, int h, uint32_t count) {
  // Also leaves the image alone if the buffer is too small for w x h, since the loops below index
  // it unchecked.
  if (count == 0 || w <= 0 || h <= 0 || rgba.size() < size_t(w) * size_t(h) * 4) return;
  // The badge sits in the bottom right corner, one pixel from the edges. For a 32 x 32 icon r is
  // 6.56 and the centre is at 24.44 in both directions.
  const float r = std::max(0.205f * float(w), 5.0f);
  const float cx = float(w) - r - 1.0f, cy = float(h) - r - 1.0f;
  const int colour[3] = {214, 73, 74};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Distances are measured from pixel centres, hence the half pixel.
      float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
      float d = std::sqrt(dx * dx + dy * dy);
      if (d > r) continue;
      // The outermost pixel of the disc fades out: with r 6.56, a distance of 5 gives 255 and a
      // distance of 6.31 about 63.
      int a = d <= r - 1.0f ? 255 : std::clamp(int(std::max(0.0f, r - d) * 255.0f), 0, 255);
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      // Mixes badge colour and icon by a; at 255 the icon's colour is fully replaced.
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((a * colour[c] + p[c] * (255 - a)) / 255);
      // Alpha only grows, so the badge is visible over transparent corners and does not thin out
      // opaque ones.
      p[3] = uint8_t(std::max<int>(p[3], a));
    }
  }
  // Two-digit counts do not fit: 9 is drawn as "9", 10 and above as "9+".
  std::string glyphs = count < 10 ? std::string(1, char('0' + count)) : std::string("9+");
  const int n = int(glyphs.size());
  // Each glyph is 3 wide with a 1 pixel gap, so n glyphs take 4n - 1 columns: 3 for one, 7 for
  // two. In a 32 pixel icon the text starts at column 23 or 21.
  const int x0 = int(std::round(cx - float(4 * n - 1) / 2.0f));
  const int y0 = int(std::round(cy - 2.5f));
  for (int g = 0; g < n; ++g) {
    const char* rows = glyph(glyphs[g]);
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col) {
        // Glyph strings are 15 characters, row by row: row 2, column 1 is character 7.
        if (rows[row * 3 + col] != '#') continue;
        int x = x0 + g * 4 + col, y = y0 + row;
        // Small images can push glyph pixels over the edge; those are skipped.
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        p[0] = p[1] = p[2] = p[3] = 255;
      }
  }
}

fw::Result<void> create_tray(fw::App& app) {
  Tray& t = tray();
  // Set before the menu exists, because on_menu_item ignores clicks while app is null.
  t.app = &app;
  const auto& base = app.context().window_icon_rgba;
  auto icon = TRY(write_icon(app, base, 32, 32));
  t.indicator = app_indicator_new(kTrayId, icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!t.indicator) return fw::fail("tray icon not created");
  // An indicator needs a menu before it can be shown, so this precedes the switch to active.
  set_menu({});
  app_indicator_set_title(t.indicator, tray_tooltip(std::nullopt).c_str());
  app_indicator_set_status(t.indicator, APP_INDICATOR_STATUS_ACTIVE);
  std::fprintf(stderr, "[tray] icon %s created\n", kTrayId);
  return {};
}

fw::Result<fw::Reply> set_tray_today(fw::Host&, const fw::Call& call) {
  fw::ArgReader a(call);
  auto items = a.text_list("items");
  TRY(a.checked());
  Tray& t = tray();
  // Before the tray exists the list is dropped and the call still succeeds.
  if (t.indicator) set_menu(items);
  return fw::Reply::ok();
}

fw::Result<fw::Reply> set_tray_care(fw::Host& host, const fw::Call& call) {
  fw::ArgReader a(call);
  auto text = a.opt_text("text");
  // A missing count is treated as 0, which leaves the icon without a badge.
  uint32_t count = a.opt_u32("count").value_or(0);
  TRY(a.checked());
  Tray& t = tray();
  if (t.indicator) {
    app_indicator_set_title(t.indicator, tray_tooltip(text).c_str());
    // Starts from a fresh copy of the plain icon, so badges never pile up and a count of 0 removes
    // the last one.
    std::vector<uint8_t> rgba = host.context().window_icon_rgba;
    if (rgba.size() == 32 * 32 * 4) {
      draw_care_badge(rgba, 32, 32, count);
      // A failed icon write is only logged: the old icon stays and the new title is kept.
      if (auto icon = write_icon(host, rgba, 32, 32)) set_icon(*icon);
      else std::fprintf(stderr, "[tray] %s\n", icon.error().c_str());
    }
  }
  return fw::Reply::ok();
}

}  // namespace nysk
