/*
 * Starts the program and never returns to its caller. Process-wide set-up comes first, then the
 * builder collects plugins, shared state, commands and event hooks, then the context is built on a
 * helper thread and handed to the builder. A context that cannot be built ends the process with
 * code 101, as does a failed build through panic; otherwise the exit code is what the event loop
 * returned.
 */
#include "lib/run_app.h"

#include <curl/curl.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "config/app_context.h"
#include "framework/app_builder.h"
#include "framework/assets.h"
#include "lib/commands.h"
#include "lib/panic.h"
#include "lib/setup.h"
#include "lib/windows.h"
#include "local_ai/state.h"
#include "plugins/plugins.h"

namespace nysk {

namespace {

struct ContextJob {
  const fw::AssetProvider* assets;
  std::optional<fw::AppContext> result;
};

// Exceptions must not escape a pthread start routine, so a failure is turned into an empty result.
void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->result = build_app_context(job->assets);
  } catch (...) {
    job->result.reset();
  }
  return nullptr;
}

// The context is assembled on its own thread with an 8 MiB stack.
std::optional<fw::AppContext> build_context(const fw::AssetProvider* assets) {
  // Lives on this stack frame while the other thread writes to it; the join below must come before
  // the function returns.
  ContextJob job{assets, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  if (pthread_create(&thread, &attr, build_context_thread, &job) != 0) return std::nullopt;
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace

void run_app() {
  // Must run before other threads use curl.
  curl_global_init(CURL_GLOBAL_DEFAULT);  // one TLS set-up for every later HTTPS client
  install_panic_hook();

  fw::AppBuilder builder;
  builder.plugin(plugins::single_instance([](fw::App& app) { show_main_window(app); }))
      .plugin(plugins::updater())
      .plugin(plugins::process())
      .plugin(plugins::autostart())
      .plugin(plugins::global_shortcut())
      .plugin(plugins::notification())
      .plugin(plugins::deep_link())
      .plugin(plugins::sql())
      .plugin(plugins::opener())
      .plugin(plugins::nysk_notify())
      .plugin(plugins::core_event())
      .plugin(plugins::core_window())
      .plugin(plugins::core_app())
      .plugin(plugins::core_resources());
  builder.manage(std::make_shared<LocalAiState>());
  builder.commands(find_command).setup(setup_app);
  builder.on_window_event(on_window_event);

  // Static, so the pointer given to the context stays valid for as long as the process runs.
  static const fw::AssetProvider assets(fw::nysk_assets_table());
  std::optional<fw::AppContext> context = build_context(&assets);
  if (!context) {
    std::fprintf(stderr, "[nysk] failed to build the application context\n");
    std::exit(101);
  }
  auto app = builder.build(std::move(*context));
  if (!app) panic("error while running nysk: " + app.error());
  int code = (*app)->run();
  std::exit(code);
}

}  // namespace nysk
