/*
 * Runs the start-up steps in order; a tray failure is returned and keeps the reminder tick from
 * starting.
 */
#include "lib/setup.h"

#include <cstdio>

#include "lib/hotkey.h"
#include "lib/migration.h"
#include "lib/reminder_tick.h"
#include "lib/tray.h"

namespace nysk {

fw::Result<void> setup_app(fw::App& app) {
  run_legacy_migration(app);
  register_startup_hotkey(app);
  TRY(create_tray(app));
  start_reminder_tick(app);
  return {};
}

}  // namespace nysk
