#pragma once
// Quitting without losing writes: the pages flush their stores, then answer; the shell exits on
// that answer or at a hard deadline, closing the database first.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "framework/app.h"

namespace nysk {

inline constexpr const char* kQuitRequested = "nysk://quit-requested";
inline constexpr const char* kQuitReady = "nysk://quit-ready";
inline constexpr std::chrono::milliseconds kQuitDeadline{5000};

// One answer awaited with a deadline.
class QuitGate {
 public:
  void open();
  // True when opened before the deadline.
  bool wait(std::chrono::milliseconds deadline);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Emits "nysk://quit-requested", waits for "nysk://quit-ready" or the deadline, closes the
// databases and exits with code 0. A second request while one runs does nothing.
void request_quit(fw::App& app, std::chrono::milliseconds deadline = kQuitDeadline);

}  // namespace nysk
