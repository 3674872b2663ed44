/*
 * Checks that waiting on the gate succeeds once it is opened, before or during the wait, and
 * otherwise gives up at the deadline.
 */
#include <gtest/gtest.h>

#include <thread>

#include "lib/quit.h"

namespace {

TEST(QuitGate, OpensOnTheAnswerOrGivesUpAtTheDeadline) {
  nysk::QuitGate answered;
  std::thread page([&] { answered.open(); });
  // The hour is a ceiling, not a delay.
  EXPECT_TRUE(answered.wait(std::chrono::hours(1)));
  page.join();

  nysk::QuitGate silent;
  EXPECT_FALSE(silent.wait(std::chrono::milliseconds(20)));

  nysk::QuitGate early;
  early.open();
  EXPECT_TRUE(early.wait(std::chrono::milliseconds(0)));
}

}  // namespace
