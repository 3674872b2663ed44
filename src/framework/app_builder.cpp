/*
 * Starts the application in a fixed order: the key is made when the builder is constructed, and
 * build() then brings up GTK, the workers, the private folders, the plugins and last the windows.
 * Everything gathered before is moved into the new App.
 */
#include "framework/app_builder.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>

#include "framework/bridge.h"
#include "framework/files.h"
#include "framework/main_loop.h"

namespace fw {

AppBuilder::AppBuilder() {
  unsigned char raw[16];
  size_t got = 0;
  while (got < sizeof raw) {
    // getrandom may deliver fewer bytes than asked, so the loop continues where it stopped. The 16
    // bytes become 32 hex digits; 0xA7 gives "a7".
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n <= 0) fatal("no random bytes for the IPC key");
    got += static_cast<size_t>(n);
  }
  static const char hex[] = "0123456789abcdef";
  for (unsigned char c : raw) {
    parts_.key += hex[c >> 4];
    parts_.key += hex[c & 15];
  }
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> p) {
  // App::plugin returns the first match, so a second plugin of the same name could never be
  // reached.
  for (const auto& existing : parts_.plugins)
    if (existing->name() == p->name()) fatal("plugin '" + p->name() + "' is already registered");
  parts_.plugins.push_back(std::move(p));
  return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(AppContext context) {
  prepare_page_rendering(page_acceleration_policy(), "/dev/dri");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display (is DISPLAY set?)");
  mark_main_thread();
  std::unique_ptr<App> app(new App());
  app->ctx_ = std::move(context);
  // This empties the builder, so build() is meant to be called once and registrations must come
  // before it.
  app->parts_ = std::move(parts_);
  // hardware_concurrency() may return 0, which becomes 2 workers; 16 becomes 8.
  unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned i = 0; i < workers; ++i) app->pool_.emplace_back([a = app.get()] { a->worker_loop(); });
  // Like a browser profile, the user's data and cache are for the user alone.
  for (const auto& dir : {app->data_dir(), app->cache_dir()})
    if (auto r = make_private_folder(dir); !r)
      std::fprintf(stderr, "[framework] folder %s: %s\n", dir.c_str(), r.error().c_str());
  // Plugins are initialised before a window exists, so their init must not expect one; the pool is
  // already running.
  for (auto& p : app->parts_.plugins) p->init(*app);
  app->create_windows();
  return app;
}

}  // namespace fw
