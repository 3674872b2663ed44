#pragma once
// The local model server: its folder, status, start and stop.
#include <filesystem>
#include <string>

#include "framework/host.h"
#include "framework/ipc.h"
#include "framework/result.h"
#include "framework/json.h"
#include "framework/result.h"
#include "local_ai/state.h"

namespace nysk::local_ai {

inline constexpr const char* kHost = "127.0.0.1";
inline constexpr int kPort = 18081;
inline constexpr const char* kContextSize = "4096";
inline constexpr const char* kServerProgram = "llama-server";

std::string base_url(int port = kPort);

// data_dir/local-ai, created with its parents.
fw::Result<std::filesystem::path> model_folder(const std::filesystem::path& data_dir);

fw::Result<fw::Json> status(const std::filesystem::path& data_dir, LocalAiState& state);

struct StartOptions {
  int port = kPort;
  int rounds = 90;
  int interval_ms = 500;
  long request_timeout_ms = 2000;
};
// Starts the server unless our child is alive, then waits for /health; answers the base address.
fw::Result<std::string> start(const std::filesystem::path& data_dir, LocalAiState& state,
                              const StartOptions& options = {});
// Ends the held child (SIGTERM, then SIGKILL) and empties the state.
void stop(LocalAiState& state);

// Command bodies.
fw::Result<fw::Reply> local_ai_status(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> local_ai_start(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> local_ai_stop(fw::Host& host, const fw::Call& call);

}  // namespace nysk::local_ai
