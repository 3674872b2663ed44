#pragma once
#include "framework/app.h"

namespace nysk {
// The set-up hook: migration, global hotkey, tray, in that order.
fw::Result<void> setup_app(fw::App& app);
}  // namespace nysk
