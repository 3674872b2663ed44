#pragma once
// Update check against the release manifest, signed download and the install step.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/host.h"
#include "framework/ipc.h"
#include "framework/resources.h"
#include "framework/result.h"
#include "framework/json.h"
#include "framework/resources.h"
#include "framework/result.h"
#include "network/proxy.h"

namespace nysk::net {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};
// The `updater` entry of the plugin settings.
fw::Result<UpdaterSettings> updater_settings(const fw::Json& plugin_settings);

struct FoundUpdate {
  std::string version;
  std::string url;
  std::string signature;
  std::vector<std::string> headers;  // "Name: value"
};

// Semantic versions ("0.3.9" < "0.3.15", a pre-release before its release); nullopt if either is not one.
std::optional<int> compare_versions(const std::string& a, const std::string& b);

// The manifest's entry for this build's target.
inline constexpr const char* kUpdateTarget = "linux-x86_64";

// Endpoints are https; http only to a loopback host when the build allows it.
fw::Result<void> check_update_address(const std::string& url);

// The offer a manifest's text makes, or nothing when its version is not newer than `current_version`.
fw::Result<std::optional<FoundUpdate>> read_manifest(const std::string& body, const std::string& current_version);

fw::Result<std::optional<FoundUpdate>> check_endpoint(const std::string& endpoint, const std::string& current_version,
                                                      const SystemProxyChoice& proxy);
// Tries the endpoints in order; the first that answers wins, else the last error.
fw::Result<std::optional<FoundUpdate>> check_for_update(const UpdaterSettings& settings,
                                                        const std::string& current_version, const ProxyLookup& lookup);

// The install step for a verified package.
using Installer = std::function<fw::Result<void>(const std::string& package)>;
// Downloads, verifies the signature with the configured key, and only then hands the package on.
fw::Result<void> install_update(const FoundUpdate& update, const std::string& pubkey, const std::string& version,
                                const ProxyLookup& lookup, const Installer& installer);

// Replaces the program file with the package (same folder, then an atomic rename).
fw::Result<void> replace_program(const std::string& package, const std::filesystem::path& program);

// Puts a found update into a window's resource table, releasing the one handed out before.
uint32_t hand_out_update(fw::ResourceTable& table, const FoundUpdate& update);
// The update under rid, or nullptr when the id is unknown or names another kind of object.
std::shared_ptr<FoundUpdate> handed_out_update(const fw::ResourceTable& table, uint32_t rid);

fw::Result<fw::Reply> check_native_update(fw::Host& host, const fw::Call& call);
fw::Result<fw::Reply> install_native_update(fw::Host& host, const fw::Call& call);

}  // namespace nysk::net
