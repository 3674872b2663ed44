#pragma once
// Fetching the local model runtime and the model into the local model folder.
#include <filesystem>
#include <functional>
#include <string>

#include "framework/host.h"
#include "framework/ipc.h"
#include "framework/result.h"
#include "framework/json.h"
#include "framework/result.h"
#include "network/proxy.h"

namespace nysk::local_ai {

inline constexpr const char* kProgressEvent = "nysk://local-ai-progress";

struct InstallSources {
  std::string runtime_url;
  std::string runtime_sha256;  // lower-case hex
  std::string model_url;
};
// The build's sources; test builds take loopback addresses from NYSK_RUNTIME_URL, NYSK_RUNTIME_SHA256
// and NYSK_MODEL_URL in the environment.
InstallSources build_sources();

using Progress = std::function<void(const fw::Json&)>;

// One file: resumes a partial destination with a byte range, follows redirects itself.
fw::Result<void> download(const std::filesystem::path& destination, const std::string& url, const std::string& stage,
                          const net::ProxyLookup& lookup, const Progress& progress);

// Checks the archive's SHA-256, then writes only the server program and its libraries, flattened.
fw::Result<void> unpack_runtime(const std::filesystem::path& archive, const std::filesystem::path& runtime_dir,
                                const std::string& expected_sha256);

// Both components; emits {"done", 100} at the end. Two installs never run at once.
fw::Result<void> install(const std::filesystem::path& data_dir, const InstallSources& sources,
                         const net::ProxyLookup& lookup, const Progress& progress);

fw::Result<fw::Reply> local_ai_install(fw::Host& host, const fw::Call& call);

}  // namespace nysk::local_ai
