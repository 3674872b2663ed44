/*
 * Schedules a delayed notification for a planned end and lets a newer schedule, a cancel or
 * another claimant stop it. Scheduling takes a new generation number and starts a detached thread
 * that sleeps until the end, then checks generation, lateness and claim before it fires.
 * Cancelling merely advances the generation, so a waiting thread notices when it next wakes. The
 * generation and the last claimed end are shared atomics, and the default toast is posted from the
 * timer thread to the main loop.
 */
#include "lib/focus_toast.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <system_error>
#include <thread>

#include "framework/args.h"
#include "framework/main_loop.h"
#include "lib/flags.h"
#include "lib/toasts.h"

namespace nysk {

namespace {

constexpr uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();
// One sleep is at most a day: a far-off planned end never turns into a sleep length that
// overflows the clock's tick count (which would wake the thread at once).
constexpr uint64_t kMaxSleepMs = 24ull * 3600 * 1000;

// Clamps instead of wrapping: for a planned end within 10000 of the maximum, a wrapped sum would
// be tiny and the timer would wrongly count as late.
uint64_t saturating_add(uint64_t a, uint64_t b) { return a > kMaxU64 - b ? kMaxU64 : a + b; }

}  // namespace

uint64_t system_unix_ms() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1'000'000;
}

FocusToastEnv focus_toast_env(fw::Host* host) {
  FocusToastEnv env;
  if (!env.sleep_ms) env.sleep_ms = [](uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  if (!env.start_thread) env.start_thread = [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); };
  // Without a host `fire` stays empty; the timer then still claims the end but shows nothing.
  if (!env.fire && host) {
    env.fire = [host](const std::string& title, const std::string& body) {
      fw::post_to_main([host, title, body] { show_focus_done_toast(*host, title, body); });
    };
  }
  return env;
}

// The exchange compares and stores in one step, so of two parties racing for the same end one gets
// true. Just the latest claim is remembered: after 1000 and then 2000, 1000 can be claimed again.
bool claim_focus_toast_at(uint64_t at_ms) { return focus_toast_claimed_at.exchange(at_ms) != at_ms; }

uint64_t next_focus_toast_generation() { return focus_toast_generation.fetch_add(1) + 1; }

void focus_toast_timer(uint64_t generation, uint64_t at_ms, const std::string& title, const std::string& body,
                       const FocusToastEnv& env) {
  for (;;) {
    // The clock is read afresh each round because sleeps are capped: an end 30 hours away takes a
    // 24-hour sleep, then a 6-hour one.
    uint64_t now = env.now_ms();
    if (now >= at_ms) break;
    // A superseded timer need not sleep on; it would find the newer generation anyway.
    if (focus_toast_generation.load() != generation) return;
    env.sleep_ms(std::min(at_ms - now, kMaxSleepMs));
  }
  // Repeated because the loop can end right after a sleep. The claim comes last so that a
  // superseded or late timer does not use it up.
  if (focus_toast_generation.load() != generation) return;
  if (env.now_ms() > saturating_add(at_ms, kFocusToastLateMs)) return;
  if (!claim_focus_toast_at(at_ms)) return;
  if (env.fire) env.fire(title, body);
}

fw::Result<void> schedule_focus_toast_at(uint64_t at_ms, std::string title, std::string body, FocusToastEnv env) {
  uint64_t generation = next_focus_toast_generation();
  try {
    // Copied out first, since `env` is moved into the closure passed to this very function.
    auto start = env.start_thread;
    start([generation, at_ms, title = std::move(title), body = std::move(body), env = std::move(env)] {
      focus_toast_timer(generation, at_ms, title, body, env);
    });
  } catch (const std::system_error& e) {
    return fw::fail(std::string("专注提醒的计时没能启动: ") + e.what());
  }
  return {};
}

void show_focus_done_toast(fw::Host& host, const std::string& title, const std::string& body) {
  // The reminder toast of kind "focus": one "打开" button, the default sound.
  if (auto shown = show_reminder_toast(host, kFocusToastId, "focus", title, body, false); !shown)
    g_printerr("[focus-toast] 通知没发出去: %s\n", shown.error().c_str());
}

fw::Result<fw::Reply> schedule_focus_toast(fw::Host& host, const fw::Call& call) {
  fw::ArgReader args(call);
  uint64_t at_ms = args.u64("atMs");
  std::string title = args.text("title");
  std::string body = args.text("body");
  TRY(args.checked());
  TRY(schedule_focus_toast_at(at_ms, std::move(title), std::move(body), focus_toast_env(&host)));
  return fw::Reply::ok();
}

fw::Result<fw::Reply> cancel_focus_toast(fw::Host&, const fw::Call& call) {
  next_focus_toast_generation();
  return fw::Reply::ok();
}

fw::Result<fw::Reply> claim_focus_toast(fw::Host&, const fw::Call& call) {
  fw::ArgReader args(call);
  uint64_t at_ms = args.u64("atMs");
  TRY(args.checked());
  return fw::Reply::ok(claim_focus_toast_at(at_ms));
}

}  // namespace nysk
