#pragma once
// The local model server child process, owned by the shell (empty at start).
#include <sys/types.h>

#include <mutex>
#include <optional>

namespace nysk {

struct LocalAiState {
  std::mutex lock;
  std::optional<pid_t> child;
  // The held child has ended and was reaped: its pid must not be signalled or waited for again.
  bool child_ended = false;
  int child_status = 0;  // wait status of an ended child
};

}  // namespace nysk
