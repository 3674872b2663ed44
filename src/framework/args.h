#pragma once
// Reads a command's JSON arguments by key; the first key that fails decides the error text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/ipc.h"
#include "framework/result.h"

namespace fw {

class ArgReader {
 public:
  explicit ArgReader(const Call& call) : call_(call) {}

  std::string text(const char* key);
  std::optional<std::string> opt_text(const char* key);
  bool boolean(const char* key);
  std::optional<bool> opt_boolean(const char* key);
  uint32_t u32(const char* key);
  std::optional<uint32_t> opt_u32(const char* key);
  uint64_t u64(const char* key);
  int64_t i64(const char* key);
  double number(const char* key);
  std::vector<std::string> text_list(const char* key);
  Json value(const char* key);  // any JSON value, required
  std::optional<Json> opt_value(const char* key);

  bool ok() const { return error_.empty(); }
  // Nothing, or the first failing key's error text (for TRY).
  Result<void> checked() const { return ok() ? Result<void>() : fail(error_); }
  const std::string& error() const { return error_; }

 private:
  enum class Want { Text, Bool, U32, U64, I64, F64, TextList, Any };
  // Returns the value to decode, or nullptr when absent/null (and `required` was false) or on error.
  const Json* lookup(const char* key, bool required, Want want);
  void invalid(const char* key, const std::string& reason);

  const Call& call_;
  std::string error_;
};

// The reason text of a value that does not fit (serde-like wording).
std::string describe_mismatch(const Json& v, const char* expected);

}  // namespace fw
