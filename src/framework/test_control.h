#pragma once
// A control socket for the desktop tests, opened only when NYSK_TEST_CONTROL names a socket path:
// it evaluates scripts in a window's page and reports the windows' state.
namespace fw {
class App;
void start_test_control(App& app);
}  // namespace fw
