// Shared set-up for the native tests: the test thread plays the event-loop thread.
#include <gtest/gtest.h>

#include "framework/main_loop.h"

namespace {
struct MainThread : ::testing::Environment {
  void SetUp() override { fw::mark_main_thread(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new MainThread);
}  // namespace
