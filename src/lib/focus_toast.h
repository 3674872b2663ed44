#pragma once
// The focus-finished toast: one detached timer per schedule, a generation counter that cancels
// and supersedes earlier timers, and a claim on the planned end so only one party shows it.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/host.h"
#include "framework/ipc.h"
#include "framework/result.h"
#include "framework/result.h"

namespace nysk {

// A late timer (the machine slept) shows nothing once its planned end is this far behind.
inline constexpr uint64_t kFocusToastLateMs = 10'000;
inline constexpr const char* kFocusToastId = "focus:active";

// Unix epoch milliseconds of the system clock; a clock before 1970 reads 0.
uint64_t system_unix_ms();

struct FocusToastEnv {
  std::function<uint64_t()> now_ms = system_unix_ms;
  std::function<void(uint64_t ms)> sleep_ms;  // default: the thread sleeps
  // Called on the timer thread when the toast is due; the default posts the toast to the event loop.
  std::function<void(const std::string& title, const std::string& body)> fire;
  // Runs the timer body on a new detached thread; may throw when no thread can be started.
  std::function<void(std::function<void()>)> start_thread;
};

// Fills the unset members with the real clock, sleep, thread and (for `app`) the toast on the loop.
FocusToastEnv focus_toast_env(fw::Host* host);

// Claims a planned end; true when it had not been claimed yet (the caller may show the toast).
bool claim_focus_toast_at(uint64_t at_ms);
uint64_t next_focus_toast_generation();

// The timer body: waits until at_ms, then fires when its generation is still current, the
// end is at most 10 s behind, and the end was not claimed yet.
void focus_toast_timer(uint64_t generation, uint64_t at_ms, const std::string& title, const std::string& body,
                       const FocusToastEnv& env);

// Takes a new generation and starts a timer for it; an error when no thread could be started.
fw::Result<void> schedule_focus_toast_at(uint64_t at_ms, std::string title, std::string body, FocusToastEnv env);

// Shows the focus-finished notification (event loop only); its "打开" action and a click on its
// body emit "nysk://toast-action" with "open|focus:active".
void show_focus_done_toast(fw::Host& host, const std::string& title, const std::string& body);

// Command bodies.
fw::Result<fw::Reply> schedule_focus_toast(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> cancel_focus_toast(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> claim_focus_toast(fw::Host& host, const fw::Call& call);

}  // namespace nysk
