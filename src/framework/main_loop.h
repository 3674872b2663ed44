#pragma once
// Running work on the event-loop thread from anywhere.
#include <functional>

namespace fw {

// Marks the calling thread as the event-loop thread (done once at start-up).
void mark_main_thread();
bool on_main_thread();
// Runs fn on the event-loop thread: at once when already there, else queued to the loop.
void run_on_main(std::function<void()> fn);
// Always queues fn to the loop, even from the loop itself.
void post_to_main(std::function<void()> fn);

}  // namespace fw
