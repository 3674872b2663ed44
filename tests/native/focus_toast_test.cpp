/*
 * Exercises the focus reminder: a timer waits for a planned end and shows a toast, unless it was
 * cancelled, superseded, already claimed or woke too late. Two process-wide values connect the
 * parts: a generation number that makes older timers stale, and the end that was last claimed,
 * which lets either the window or the timer show the toast but not both. Most tests replace clock,
 * sleep, display and thread start with a fake, schedule first and then run the waiting timers by
 * hand. One test uses a real thread.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/commands.h"
#include "lib/flags.h"
#include "lib/focus_toast.h"
#include "test_host.h"

namespace {

constexpr uint64_t kEnd = 1'800'000'000'000;  // a planned end, Unix ms

// A pinned clock that moves only when the timer sleeps; timers run at once on the calling thread.
struct FakeShell {
  // The clock starts 25 minutes before the planned end.
  uint64_t now = kEnd - 25 * 60'000;
  std::vector<uint64_t> sleeps;
  std::vector<std::pair<std::string, std::string>> fired;
  std::vector<std::function<void()>> pending;  // started timers, run when the test says so

  // The hooks hold a pointer to this object, so it must outlive the environment and every timer
  // started with it.
  nysk::FocusToastEnv env() {
    nysk::FocusToastEnv e;
    e.now_ms = [this] { return now; };
    e.sleep_ms = [this](uint64_t ms) {
      sleeps.push_back(ms);
      // Adding past the largest value would wrap to a small time and make the clock run backwards,
      // so it stops at the maximum.
      now = ms > std::numeric_limits<uint64_t>::max() - now ? std::numeric_limits<uint64_t>::max() : now + ms;
    };
    e.fire = [this](const std::string& t, const std::string& b) { fired.emplace_back(t, b); };
    // The timer is stored and not run, which lets a test cancel, claim or reschedule between the
    // start and the wake-up.
    e.start_thread = [this](std::function<void()> fn) { pending.push_back(std::move(fn)); };
    return e;
  }
  void run_timers() {
    // The list is moved out first, because a timer that started another one would grow the vector
    // during the loop. Such a timer waits for the next call.
    auto ready = std::move(pending);
    pending.clear();
    for (auto& fn : ready) fn();
  }
};

struct Answer {
  fw::Reply reply;
  bool got = false;
};

Answer command(const std::string& name, std::optional<fw::Json> args) {
  Answer answer;
  nysk_test::TestHost host;
  fw::Call call = fw::make_call(name, "main", std::move(args), [](fw::Reply) {});
  // The route is used without a null check, so `name` has to be a command in the table.
  std::optional<fw::Reply> reply = nysk_test::run_route(host, *nysk::find_command(name), call);
  answer.got = reply.has_value();
  if (reply) answer.reply = std::move(*reply);
  return answer;
}

class FocusToast : public ::testing::Test {
 protected:
  // Both values outlive a test. A claim left over from one test would silence a timer for the same
  // kEnd in the next.
  void SetUp() override {
    nysk::focus_toast_generation = 0;
    nysk::focus_toast_claimed_at = 0;
  }
  FakeShell shell;
};

TEST_F(FocusToast, ClaimingTheSameEndTwiceWinsOnce) {
  Answer first = command("claim_focus_toast", fw::Json{{"atMs", kEnd}});
  Answer second = command("claim_focus_toast", fw::Json{{"atMs", kEnd}});
  // An end only one millisecond later is a different end and can be claimed.
  Answer other = command("claim_focus_toast", fw::Json{{"atMs", kEnd + 1}});
  ASSERT_TRUE(first.got && second.got && other.got);
  EXPECT_EQ(first.reply.value, true);
  EXPECT_EQ(second.reply.value, false);
  EXPECT_EQ(other.reply.value, true);
  Answer bad = command("claim_focus_toast", fw::Json{{"atMs", -1}});
  EXPECT_EQ(bad.reply.kind, fw::Reply::Kind::Error);
}

TEST_F(FocusToast, FiresOnceAtThePlannedEnd) {
  ASSERT_TRUE(nysk::schedule_focus_toast_at(kEnd, "这一段跑完了", "要不要歇一会儿", shell.env()));
  shell.run_timers();
  ASSERT_EQ(shell.fired.size(), 1u);
  EXPECT_EQ(shell.fired[0].first, "这一段跑完了");
  EXPECT_EQ(shell.fired[0].second, "要不要歇一会儿");
  // One sleep covers the whole wait: 25 * 60,000 = 1,500,000 ms.
  EXPECT_EQ(shell.sleeps, std::vector<uint64_t>{25 * 60'000});
  // The timer claimed the end: the window's later claim loses.
  EXPECT_FALSE(nysk::claim_focus_toast_at(kEnd));
}

TEST_F(FocusToast, CancelAndSupersedeSilenceEarlierTimers) {
  ASSERT_TRUE(nysk::schedule_focus_toast_at(kEnd, "t", "b", shell.env()));
  EXPECT_TRUE(command("cancel_focus_toast", std::nullopt).got);
  shell.run_timers();
  EXPECT_TRUE(shell.fired.empty());

  // Pause and resume: two schedules in a row; only the later one shows.
  ASSERT_TRUE(nysk::schedule_focus_toast_at(kEnd, "first", "b", shell.env()));
  ASSERT_TRUE(nysk::schedule_focus_toast_at(kEnd + 180'000, "second", "b", shell.env()));
  // Both timers run here; the first wakes, finds a newer generation and stays silent.
  shell.run_timers();
  ASSERT_EQ(shell.fired.size(), 1u);
  EXPECT_EQ(shell.fired[0].first, "second");
}

TEST_F(FocusToast, WindowClaimFirstKeepsTheTimerQuiet) {
  ASSERT_TRUE(nysk::schedule_focus_toast_at(kEnd, "t", "b", shell.env()));
  EXPECT_TRUE(nysk::claim_focus_toast_at(kEnd));
  shell.run_timers();
  EXPECT_TRUE(shell.fired.empty());
}

TEST_F(FocusToast, LatenessWindow) {
  struct Case {
    uint64_t late_ms;
    // The limit is inclusive: 10,000 ms late still fires, 10,001 does not.
    bool fires;
  } cases[] = {{0, true}, {5'000, true}, {10'000, true}, {10'001, false}, {11'000, false}};
  for (const auto& c : cases) {
    // Each case plans the same kEnd, so the claim made by the previous firing has to be cleared
    // first.
    SetUp();
    FakeShell s;
    // The planned end already passed when the schedule arrives (or the thread woke late).
    s.now = kEnd + c.late_ms;
    ASSERT_TRUE(nysk::schedule_focus_toast_at(kEnd, "t", "b", s.env()));
    s.run_timers();
    EXPECT_EQ(s.fired.size(), c.fires ? 1u : 0u) << "late by " << c.late_ms;
    EXPECT_TRUE(s.sleeps.empty());
  }
  // Woken late after sleeping (the machine slept through the end).
  SetUp();
  FakeShell s;
  auto env = s.env();
  // The sleep overshoots by 11 seconds, so the timer wakes at kEnd + 11,000, past the 10,000 ms
  // limit. Lateness has to be checked after the wait, not only before it.
  env.sleep_ms = [&s](uint64_t ms) { s.now += ms + 11'000; };
  ASSERT_TRUE(nysk::schedule_focus_toast_at(kEnd, "t", "b", env));
  s.run_timers();
  EXPECT_TRUE(s.fired.empty());
}

TEST_F(FocusToast, HugePlannedEndNeverFiresEarly) {
  const uint64_t huge = std::numeric_limits<uint64_t>::max();
  auto env = shell.env();
  int slept = 0;
  // Stop the far-off wait after a few sleeps by superseding the timer.
  env.sleep_ms = [&](uint64_t ms) {
    // A long wait is cut into sleeps of at most one day, 86,400,000 ms, so the timer can look at
    // the generation in between.
    EXPECT_LE(ms, 24ull * 3600 * 1000);
    shell.now += ms;
    if (++slept == 3) nysk::next_focus_toast_generation();
  };
  ASSERT_TRUE(nysk::schedule_focus_toast_at(huge, "t", "b", env));
  shell.run_timers();
  EXPECT_EQ(slept, 3);
  EXPECT_TRUE(shell.fired.empty());

  // At the very end of time the lateness limit saturates instead of wrapping to a small value.
  SetUp();
  FakeShell end;
  // The clock stands exactly at the planned end, so the toast is not late. A wrapped limit would
  // be 9,999, far below the clock, and the toast would be lost.
  end.now = huge;
  ASSERT_TRUE(nysk::schedule_focus_toast_at(huge, "t", "b", end.env()));
  end.run_timers();
  EXPECT_EQ(end.fired.size(), 1u);
}

TEST_F(FocusToast, ThreadThatCannotStartIsAnError) {
  auto env = shell.env();
  env.start_thread = [](std::function<void()>) {
    // std::thread throws this type when no thread can be started; scheduling has to turn it into
    // an error result and not let it escape.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  auto r = nysk::schedule_focus_toast_at(kEnd, "t", "b", env);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("专注提醒的计时没能启动"), std::string::npos);
}

TEST_F(FocusToast, RealThreadFiresFromItsOwnThread) {
  // The real clock, sleep and thread start stay in place; only `fire` is replaced below.
  auto env = nysk::focus_toast_env(nullptr);
  std::mutex mu;
  std::condition_variable cv;
  bool fired = false;
  std::thread::id fired_on;
  env.fire = [&](const std::string&, const std::string&) {
    std::lock_guard lock(mu);
    fired = true;
    fired_on = std::this_thread::get_id();
    // Notifying under the lock keeps the test from waking and destroying these locals while the
    // timer thread still uses the condition variable.
    cv.notify_all();
  };
  ASSERT_TRUE(nysk::schedule_focus_toast_at(nysk::system_unix_ms() + 50, "t", "b", env));
  std::unique_lock lock(mu);
  // The predicate covers a timer that fired before the wait began, as well as a spurious wake-up.
  cv.wait(lock, [&] { return fired; });
  EXPECT_NE(fired_on, std::this_thread::get_id());
}

TEST_F(FocusToast, ScheduleCommandChecksItsArguments) {
  Answer a = command("schedule_focus_toast", fw::Json{{"atMs", 1.5}, {"title", "t"}, {"body", "b"}});
  ASSERT_EQ(a.reply.kind, fw::Reply::Kind::Error);
  EXPECT_NE(a.reply.error.find("`atMs`"), std::string::npos) << a.reply.error;
  Answer b = command("schedule_focus_toast", fw::Json{{"atMs", kEnd}, {"body", "b"}});
  EXPECT_EQ(b.reply.error, "command schedule_focus_toast missing required key title");
  // Arguments are checked before a new generation is taken, so a bad call cannot silence a timer
  // that is already waiting.
  EXPECT_EQ(nysk::focus_toast_generation.load(), 0u) << "a refused call schedules nothing";
}

}  // namespace
