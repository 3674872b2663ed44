#pragma once
// The local model server child process, owned by the shell (empty at start).
#include <sys/types.h>

#include <mutex>
#include <optional>

namespace nysk {

struct LocalAiState {
  std::mutex lock;
  std::optional<pid_t> child;
};

}  // namespace nysk
