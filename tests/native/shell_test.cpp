// The shell's own pieces: assets, context, grants, bridge checks, panic line.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "build_settings.h"
#include "config/app_context.h"
#include "framework/assets.h"
#include "framework/bridge.h"
#include "lib/panic.h"
#include "test_support.h"

namespace {

// Built on the first call and kept until the process ends, so the reference, and the address that
// context() passes on, stay valid for every test.
const fw::AssetProvider& assets() {
  static const fw::AssetProvider provider(fw::nysk_assets_table());
  return provider;
}

// Built once from the same provider, so the tests on values, grants and the icon all look at one
// context and must not change it.
const fw::AppContext& context() {
  static const fw::AppContext ctx = nysk::build_app_context(&assets());
  return ctx;
}

// Reads in binary mode so that bytes arrive unchanged. A file that cannot be opened yields an
// empty string, not an error.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Compares in both directions: each file in dist must be served with identical bytes, and the
// final count catches entries in the table that have no file. The folder is read when the test
// runs, so it has to be the one the program was built from.
TEST(Assets, EveryServedFileEqualsTheBuildOutput) {
  const std::filesystem::path dist = std::filesystem::path(NYSK_SOURCE_DIR) / "dist";
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    // Turns a path on disk into a table key: dist/assets/a.js becomes /assets/a.js. The generic
    // form guarantees forward slashes.
    std::string key = "/" + std::filesystem::relative(e.path(), dist).generic_string();
    if (key.starts_with("/.vite/")) continue;  // the build's notes, left out of the page
    ++files;
    auto bytes = assets().get(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, read(e.path())) << key;
  }
  EXPECT_EQ(files, assets().size());
}

// Whatever the request, resolve must come up with a file. Unknown routes end at the page so that
// its own router can take over, and this includes a missing script: /assets/missing.js gives
// /index.html rather than a failure. A leading backslash counts as a slash.
TEST(Assets, ResolutionOrder) {
  const std::string page = *assets().get("/index.html");
  struct Case {
    const char* request;
    const char* key;
  } cases[] = {{"", "/index.html"},          {"/", "/index.html"},        {"/index.html", "/index.html"},
               {"index", "/index.html"},     {"/some/route", "/index.html"}, {"/assets/missing.js", "/index.html"},
               {"/jyx-icon-small.svg", "/jyx-icon-small.svg"}, {"\\jyx-icon.svg", "/jyx-icon.svg"}};
  for (const auto& c : cases) {
    auto a = assets().resolve(c.request);
    ASSERT_TRUE(a) << c.request;
    EXPECT_EQ(a->key, c.key) << c.request;
  }
  EXPECT_EQ(assets().resolve("/index.html")->mime, "text/html");
  EXPECT_EQ(assets().resolve("/jyx-icon.svg")->mime, "image/svg+xml");
  // The type follows from the name alone; no such files need to exist in the table.
  EXPECT_EQ(fw::mime_type_for("/assets/a.woff2"), "font/woff2");
  EXPECT_EQ(fw::mime_type_for("/assets/a.js"), "text/javascript");
}

// Looks for literal pieces of text, so attribute order and spacing count: a reformatted head fails
// here even if a browser would read it the same way.
TEST(Assets, PageHead) {
  const std::string page = *assets().get("/index.html");
  for (const char* part : {"<html lang=\"zh-CN\">", "<meta name=\"theme-color\" content=\"#4E6FE3\"",
                           "href=\"/jyx-icon-small.svg\"", "<title>栖禾 · jyx</title>", "<div id=\"root\"></div>",
                           "type=\"module\" crossorigin", "rel=\"stylesheet\" crossorigin",
                           "width=device-width, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, "
                           "user-scalable=no, viewport-fit=cover, interactive-widget=resizes-content"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
}

// The icon is drawn when the program is built; a build that fell back to the plain square fails here.
TEST(Context, IconIsThePageIconDrawn) {
  std::optional<std::string> svg = assets().get("/jyx-icon-small.svg");
  ASSERT_TRUE(svg);
  // Gives null when gdk-pixbuf has no SVG loader installed, in which case the test fails here and
  // not at a pixel comparison.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
  ASSERT_NE(loader, nullptr);
  // Has to precede the first write, since the size is ignored once the loader has settled on one.
  gdk_pixbuf_loader_set_size(loader, 32, 32);
  // Closing tells the loader that no more data follows; the picture is complete only after that.
  // The && skips the close when the write has failed.
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg->data()), svg->size(), nullptr) &&
              gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
  // The alpha channel guarantees four bytes per pixel, which the row copy below relies on.
  ASSERT_TRUE(pb && gdk_pixbuf_get_has_alpha(pb));
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  std::vector<uint8_t> drawn;
  // Rows may be padded, so the stride can exceed the 128 bytes of 32 pixels. Copying row by row
  // drops the padding and gives 32 * 128 = 4096 bytes, the size that the Values test expects.
  for (int y = 0; y < 32; ++y) drawn.insert(drawn.end(), px + y * stride, px + y * stride + 32 * 4);
  // The loader owns the pixbuf and therefore the memory behind px, so it is released only after
  // the copy.
  g_object_unref(loader);
  EXPECT_EQ(context().window_icon_rgba, drawn);
}

// Pins the settings that are built into the program. A deliberate change, such as a new version or
// window size, has to be repeated here.
TEST(Context, Values) {
  const auto& ctx = context();
  EXPECT_EQ(ctx.product_name, "jyx");
  EXPECT_EQ(ctx.version, "0.3.15");
  EXPECT_EQ(ctx.identifier, "app.nysk.desktop");
  EXPECT_EQ(ctx.description, "Nysk — the hearthmind");
  // Pins the length, not the text: an edit that adds or removes a character must adjust the
  // number.
  EXPECT_EQ(ctx.csp.size(), 165u);
  EXPECT_EQ(ctx.window_icon_rgba.size(), 4096u);
  // An ASSERT, because the lines below index three windows, and in this order.
  ASSERT_EQ(ctx.windows.size(), 3u);
  EXPECT_EQ(ctx.windows[0].label, "main");
  EXPECT_EQ(ctx.windows[1].label, "mini");
  EXPECT_EQ(ctx.windows[2].label, "focus");
  const auto& main = ctx.windows[0];
  EXPECT_EQ(main.title, "栖禾");
  // Comparing tuples checks four numbers at once, in the order width, height, minimum width,
  // minimum height.
  EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height), std::make_tuple(1500, 760, 360, 480));
  EXPECT_TRUE(main.visible && main.center && main.decorations && main.resizable && !main.always_on_top);
  const auto& mini = ctx.windows[1];
  EXPECT_EQ(mini.url, "/#/mini");
  EXPECT_EQ(std::tie(mini.width, mini.height), std::make_tuple(656, 400));
  EXPECT_TRUE(!mini.visible && mini.transparent && mini.always_on_top && mini.skip_taskbar && !mini.decorations);
  const auto& focus = ctx.windows[2];
  EXPECT_EQ(focus.title, "专注小窗");
  EXPECT_EQ(std::tie(focus.width, focus.height), std::make_tuple(316, 96));
  EXPECT_FALSE(focus.focus);
  EXPECT_TRUE(focus.focusable);
  EXPECT_EQ(ctx.plugin_settings["deep-link"]["desktop"]["schemes"][0], "nysk");
  // Without a public key the context carries no updater entry.
  if (std::string(NYSK_UPDATER_PUBKEY).empty()) {
    EXPECT_FALSE(ctx.plugin_settings.contains("updater"));
  }
}

// Totals act as a tripwire: adding or dropping a manifest, a permission or a grant fails here
// until the number is changed on purpose.
TEST(Grants, Manifests) {
  const auto& p = context().permissions;
  EXPECT_EQ(p.manifests.size(), 19u);
  EXPECT_EQ(p.permission_count(), 421u);
  EXPECT_EQ(p.granted.size(), 133u);
}

// A call passes only if command, window label and origin all fit. The same emit command is allowed
// for main and focus, refused for the unknown label other, refused for Main because labels are
// case-sensitive, and refused for main when the caller is not local. The command name must match
// in full too: register is granted, register_all is not.
TEST(Grants, AllowedAndRefused) {
  const auto& p = context().permissions;
  struct Case {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
  } cases[] = {
      {"plugin:event|emit", "main", true, true},
      {"plugin:event|emit", "focus", true, true},
      {"plugin:sql|execute", "mini", true, true},
      {"plugin:window|set_always_on_top", "focus", true, true},
      {"plugin:global-shortcut|register", "main", true, true},
      {"plugin:global-shortcut|register_all", "main", true, false},
      {"plugin:process|restart", "main", true, true},
      {"plugin:process|exit", "main", true, false},
      {"plugin:opener|open_path", "main", true, false},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:nysk-notify|sync_reminders", "main", true, false},
      {"plugin:deep-link|get_current", "main", true, false},
      {"plugin:window|close", "main", true, false},
      {"plugin:event|emit", "other", true, false},
      {"plugin:event|emit", "Main", true, false},
      {"plugin:event|emit", "main", false, false},
      {"plugin:core:event|emit", "main", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(p.allowed(c.command, c.window, c.local), c.allowed) << c.command << " " << c.window;
  // Being allowed to call open_url is one check, the address it is given another: the scope admits
  // https and mailto and refuses ftp and file.
  const fw::Json& scope = p.global_scope.at("opener");
  EXPECT_TRUE(fw::url_in_scope("https://example.org/legal/terms.html", scope));
  EXPECT_TRUE(fw::url_in_scope("mailto:hi@example.org", scope));
  EXPECT_FALSE(fw::url_in_scope("ftp://example.org/", scope));
  EXPECT_FALSE(fw::url_in_scope("file:///etc/passwd", scope));
}

TEST(Bridge, OriginKeyAndAddress) {
  EXPECT_TRUE(fw::is_app_origin_uri("app://localhost/index.html"));
  EXPECT_TRUE(fw::is_app_origin_uri("app://localhost/#/mini"));
  EXPECT_FALSE(fw::is_app_origin_uri("app://localhost.evil/index.html"));
  EXPECT_FALSE(fw::is_app_origin_uri("http://localhost/index.html"));
  EXPECT_FALSE(fw::is_app_origin_uri("about:blank"));
  EXPECT_TRUE(fw::key_matches("abc123", "abc123"));
  EXPECT_FALSE(fw::key_matches("abc123", "abc124"));
  EXPECT_FALSE(fw::key_matches("abc123", "abc12"));
  // An empty key matches nothing, not even itself, so a key that was never set cannot admit a
  // caller.
  EXPECT_FALSE(fw::key_matches("", ""));
  EXPECT_EQ(fw::command_from_ipc_uri("ipc://localhost/get_active_hotkey"), "get_active_hotkey");
  // Percent escapes are decoded, %3A to a colon and %7C to a bar, which gives the spelling used by
  // the grants. An address with another host yields an empty command.
  EXPECT_EQ(fw::command_from_ipc_uri("ipc://localhost/plugin%3Asql%7Cselect"), "plugin:sql|select");
  EXPECT_EQ(fw::command_from_ipc_uri("ipc://other/x"), "");
}

// Temporary folders take the place of the device folder: gpu contains a render node, none has just
// a card entry, and a third path does not exist. The outcome therefore does not depend on the
// machine's graphics hardware.
TEST(Bridge, PageRenderingFollowsTheAccelerationAndTheRenderNode) {
  support::TempDir gpu, none;
  support::write_file(gpu.path / "card0", "");
  support::write_file(gpu.path / "renderD128", "");
  support::write_file(none.path / "card0", "");
  const std::string node = (gpu.path / "renderD128").string();
  const auto never = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, always = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  // With the policy at never, the device variable becomes the node found, or "none" without one.
  // With always, a missing node switches on CPU rendering instead. A value that was set beforehand
  // wins in both: "0" stays "0", and renderD129 is kept although the folder offers renderD128.
  struct Case {
    WebKitHardwareAccelerationPolicy policy;
    std::string dri;
    const char* preset_cpu;     // WEBKIT_SKIA_ENABLE_CPU_RENDERING before
    const char* preset_device;  // WEBKIT_WEB_RENDER_DEVICE_FILE before
    // After: WEBKIT_DISABLE_DMABUF_RENDERER, WEBKIT_SKIA_ENABLE_CPU_RENDERING, GDK_GL, WEBKIT_WEB_RENDER_DEVICE_FILE
    const char* dmabuf;
    const char* cpu;
    const char* gdk_gl;
    std::string device;
  } cases[] = {
      {never, none.path.string(), nullptr, nullptr, "1", nullptr, "disable", "none"},
      {never, gpu.path.string(), nullptr, nullptr, "1", nullptr, "disable", node},
      {never, gpu.path.string(), nullptr, "/dev/dri/renderD129", "1", nullptr, "disable", "/dev/dri/renderD129"},
      {always, gpu.path.string(), nullptr, nullptr, nullptr, nullptr, nullptr, "-"},
      {always, none.path.string(), nullptr, nullptr, nullptr, "1", nullptr, "-"},
      {always, (none.path / "missing").string(), nullptr, nullptr, nullptr, "1", nullptr, "-"},
      {always, none.path.string(), "0", nullptr, nullptr, "0", nullptr, "-"},
  };
  for (const auto& c : cases) {
    // The function under test writes to the process environment, so all four variables are set or
    // cleared before each call; otherwise one case would see the results of the previous one.
    support::EnvGuard env;
    env.set("WEBKIT_DISABLE_DMABUF_RENDERER", nullptr);
    env.set("GDK_GL", nullptr);
    env.set("WEBKIT_SKIA_ENABLE_CPU_RENDERING", c.preset_cpu);
    env.set("WEBKIT_WEB_RENDER_DEVICE_FILE", c.preset_device);
    fw::prepare_page_rendering(c.policy, c.dri);
    // The dash stands for an unset variable, which keeps it apart from one set to an empty string.
    auto get = [](const char* name) { const char* v = std::getenv(name); return std::string(v ? v : "-"); };
    EXPECT_EQ(get("WEBKIT_DISABLE_DMABUF_RENDERER"), c.dmabuf ? c.dmabuf : "-") << c.dri;
    EXPECT_EQ(get("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), c.cpu ? c.cpu : "-") << c.dri;
    EXPECT_EQ(get("GDK_GL"), c.gdk_gl ? c.gdk_gl : "-") << c.dri;
    EXPECT_EQ(get("WEBKIT_WEB_RENDER_DEVICE_FILE"), c.device) << c.dri;
  }
}

TEST(Bridge, BodiesDecodeOrFailCleanly) {
  // Returns the error text, whether JSON arguments were stored, and whether raw bytes were stored,
  // so that each expectation also shows which of the two the content type selected.
  auto decode = [](const std::string& type, const std::string& body) {
    fw::Call call = fw::make_call("set_mini_pos", "main", std::nullopt, [](fw::Reply) {});
    call.headers["content-type"] = type;
    auto decoded = fw::decode_body(call, body);
    return std::make_tuple(support::error_of(decoded), call.args.has_value(), call.bytes.has_value());
  };
  EXPECT_EQ(decode("application/json", "{\"pos\":\"top\"}"), std::make_tuple(std::string(), true, false));
  // An empty JSON body is no error and still leaves arguments behind, so commands without
  // parameters can be sent with no body.
  EXPECT_EQ(decode("application/json", ""), std::make_tuple(std::string(), true, false));
  // The explicit length is needed because the data starts with a zero byte; without it the string
  // would be empty.
  EXPECT_EQ(decode("application/octet-stream", std::string("\0\1\2", 3)), std::make_tuple(std::string(), false, true));
  const std::string malformed = "command set_mini_pos has a malformed JSON body";
  // Covers a cut-off object, a surplus brace, a million nested arrays, invalid UTF-8 and a run of
  // opening braces. The deep nesting matters most: a parser that recurses without limit would
  // exhaust the stack instead of returning this error.
  for (const std::string& bad : {std::string("{\"pos\":"), std::string("{\"pos\":\"top\"}}"), std::string(1 << 20, '['),
                                 std::string("\xff\xfe"), std::string(200000, '{')})
    EXPECT_EQ(std::get<0>(decode("application/json", bad)), malformed);
  // A huge but well-formed body decodes.
  std::string big = "{\"pos\":\"" + std::string(8 << 20, 'x') + "\"}";
  EXPECT_EQ(std::get<0>(decode("application/json", big)), "");
}

TEST(Panic, LineFormat) {
  EXPECT_EQ(nysk::panic_line("src/x.cpp:3", "boom"), "[nysk panic] src/x.cpp:3: boom\n");
  // Without a location its colon and space disappear too.
  EXPECT_EQ(nysk::panic_line("", "boom"), "[nysk panic] boom\n");
}

TEST(PanicDeathTest, ExitsWith101AndOneLine) {
  // Makes the child start the test binary afresh instead of continuing from a fork, which matters
  // because other tests in this program start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No location is passed, yet the pattern demands this file and a line number, so it has to be
  // taken from the place of the call. The anchors tie the message to the start and end of the
  // child's error output.
  EXPECT_EXIT(nysk::panic("error while running nysk: no display"), ::testing::ExitedWithCode(101),
              "^\\[nysk panic\\] .*shell_test.cpp:[0-9]+: error while running nysk: no display\n$");
  // An exception that leaves a thread function ends in std::terminate, where the installed hook
  // must produce the same exit code. No location is known there, so the line has the short form.
  EXPECT_EXIT(
      {
        nysk::install_panic_hook();
        std::thread([] { throw std::runtime_error("uncaught"); }).join();
      },
      ::testing::ExitedWithCode(101), "^\\[nysk panic\\] uncaught\n$");
}

}  // namespace
