#pragma once
// Process-wide flags shared by commands, window events, the tray and timers.
#include <atomic>
#include <cstdint>

namespace nysk {

// 0 = "alt+space", 1 = "ctrl+alt+space", 2 = none registered.
inline std::atomic<uint8_t> active_hotkey{0};
inline std::atomic<bool> mini_pos_center{false};
inline std::atomic<bool> focus_topmost_transient{false};
inline std::atomic<uint64_t> focus_toast_generation{0};
inline std::atomic<uint64_t> focus_toast_claimed_at{0};

}  // namespace nysk
