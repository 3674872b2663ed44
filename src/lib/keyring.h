// The refresh token in the desktop's Secret Service (org.freedesktop.secrets on the session bus).
#pragma once

#include <optional>
#include <string>

#include "framework/host.h"
#include "framework/ipc.h"
#include "framework/result.h"
#include "framework/ipc.h"

namespace nysk {

// What the front end hears when no Secret Service answers (or its collection stays locked).
inline constexpr const char* kKeyringUnavailable = "KEYRING_UNAVAILABLE";

struct KeyringResult {
  bool ok = false;
  std::optional<std::string> value;  // the stored secret, for a read that found one
  std::string error;                 // kKeyringUnavailable or the service's message
};

KeyringResult keyring_get(const std::string& name);
KeyringResult keyring_set(const std::string& name, const std::string& secret);
KeyringResult keyring_delete(const std::string& name);

// {op: "get" | "set" | "delete", value?}: the refresh token kept under this program's attributes.
fw::Result<fw::Reply> keyring_refresh_token(fw::Host&, const fw::Call& call);

}  // namespace nysk
