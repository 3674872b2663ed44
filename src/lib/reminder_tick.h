#pragma once
#include "framework/app.h"

namespace nysk {

// Every 30 s emits "nysk://reminder-tick" to `main`. Hidden pages have their timers clamped
// and stretched by the web engine; this keeps the reminder engine on time while main is in the tray.
void start_reminder_tick(fw::App& app);

}  // namespace nysk
