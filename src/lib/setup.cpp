#include "lib/setup.h"

#include <cstdio>

namespace nysk {

fw::Result<void> setup_app(fw::App& app) {
  (void)app;
  std::fprintf(stderr, "[setup] data migration not in this build, skipped\n");
  std::fprintf(stderr, "[setup] global hotkey not in this build, skipped\n");
  std::fprintf(stderr, "[setup] tray icon not in this build, skipped\n");
  return {};
}

}  // namespace nysk
