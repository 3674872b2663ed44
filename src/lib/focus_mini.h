#pragma once
// The focus window's placement in the stacking order: shown with or without the keyboard focus,
// kept above other windows while pinned or, unpinned, until it next loses focus.
#include "framework/host.h"
#include "framework/ipc.h"
#include "framework/result.h"
#include "framework/result.h"

namespace nysk {

// Drops the keep-above state and sets it again, so the window lands above other kept-above
// windows; with `activate` it also takes the keyboard focus, otherwise it is only raised.
fw::Result<void> force_topmost(fw::Window& window, bool activate);

fw::Result<void> present_focus_window(fw::Window& window, bool foreground, bool pinned);
fw::Result<void> pin_focus_window(fw::Window& window, bool pinned);

// Command bodies.
fw::Result<fw::Reply> present_focus_mini(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> set_focus_mini_pinned(fw::Host& host, const fw::Call& call);

}  // namespace nysk
