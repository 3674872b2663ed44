#include "lib/setup.h"

#include <cstdio>

#include "lib/migration.h"

namespace nysk {

fw::Result<void> setup_app(fw::App& app) {
  run_legacy_migration(app);
  std::fprintf(stderr, "[setup] global hotkey not in this build, skipped\n");
  std::fprintf(stderr, "[setup] tray icon not in this build, skipped\n");
  return {};
}

}  // namespace nysk
