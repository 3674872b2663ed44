#pragma once
// minisign signature checks (libsodium): key id, "Ed" and the BLAKE2b-prehashed "ED" algorithm,
// and the trusted comment's global signature.
#include <array>
#include <cstdint>
#include <string>

#include "framework/result.h"

namespace nysk::net {

struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
};

// Accepts the public key file's text, that text in Base64, or the bare key line.
fw::Result<MinisignKey> parse_minisign_key(const std::string& text);

// `signature` is the .minisig file's text, or that text in Base64. Answers the trusted comment.
fw::Result<std::string> minisign_verify(const std::string& message, const std::string& signature,
                                        const MinisignKey& key);

}  // namespace nysk::net
