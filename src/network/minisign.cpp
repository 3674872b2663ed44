/*
 * Reads minisign public keys and checks a signature text against a message held in memory. Both
 * entry points first unwrap an optional Base64 layer, then decode fixed-size records by byte
 * offset. Verification compares the key id, checks the signature over the message, then the second
 * signature over the trusted comment, and hands that comment back only when both pass.
 */
#include "network/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace nysk::net {

namespace {

// Decoding yields no more bytes than there are characters, so a buffer of the text's size is
// enough. The null end pointer makes leftover characters an error instead of a silent stop. Empty
// text gives an empty vector, which callers reject by size.
std::optional<std::vector<uint8_t>> base64(const std::string& text) {
  std::vector<uint8_t> out(text.size());
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n\t", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Blank lines inside the text are kept so that fixed indexes stay right, but a final newline adds
// no line: "a\r\n\nb\n" gives "a", "", "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// A text that is a minisign file (starts with its comment line), or the Base64 of one.
std::string file_text(const std::string& text) {
  if (text.starts_with("untrusted comment:")) return text;
  auto decoded = base64(text);
  std::string file = decoded ? std::string(decoded->begin(), decoded->end()) : std::string();
  return file.starts_with("untrusted comment:") ? file : text;
}

}  // namespace

fw::Result<MinisignKey> parse_minisign_key(const std::string& text) {
  if (sodium_init() < 0) return fw::fail("签名校验不可用");
  std::string file = file_text(text);
  std::string line = file;
  if (file.starts_with("untrusted comment:")) {
    auto ls = lines(file);
    // A file with nothing after its comment line gives "", which decodes to zero bytes and fails
    // the size check below.
    line = ls.size() >= 2 ? ls[1] : "";
  }
  auto raw = base64(line);
  // 2 algorithm bytes, 8 of key id and 32 of Ed25519 key make 42.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return fw::fail("更新公钥格式无效");
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

fw::Result<std::string> minisign_verify(const std::string& message, const std::string& signature,
                                        const MinisignKey& key) {
  if (sodium_init() < 0) return fw::fail("签名校验不可用");
  auto ls = lines(file_text(signature));
  if (ls.size() < 4 || !ls[0].starts_with("untrusted comment:") || !ls[2].starts_with("trusted comment: "))
    return fw::fail("更新包签名格式无效");
  auto sig = base64(ls[1]);
  auto global = base64(ls[3]);
  // The first record is 2 algorithm bytes, 8 of key id and 64 of signature, 74 in all; the global
  // signature is a bare 64 bytes.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fw::fail("更新包签名格式无效");
  bool prehashed;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    prehashed = false;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    prehashed = true;
  } else {
    return fw::fail("更新包签名算法不受支持");
  }
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) return fw::fail("更新包不是用配置的公钥签名的");
  const uint8_t* detached = sig->data() + 10;

  bool good;
  if (prehashed) {
    uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const uint8_t*>(message.data()), message.size(), nullptr,
                       0);
    good = crypto_sign_verify_detached(detached, digest, sizeof digest, key.public_key.data()) == 0;
  } else {
    good = crypto_sign_verify_detached(detached, reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                                       key.public_key.data()) == 0;
  }
  if (!good) return fw::fail("更新包签名校验失败");

  std::string trusted = ls[2].substr(std::strlen("trusted comment: "));
  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // so a 10-byte comment makes 74 signed bytes. This ties the comment to this very signature.
  std::vector<uint8_t> signed_comment(detached, detached + 64);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.public_key.data()) != 0)
    return fw::fail("更新包签名的可信注释校验失败");
  return trusted;
}

}  // namespace nysk::net
