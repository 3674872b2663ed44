#pragma once
// Errors are values: a command body answers a value or a human-readable (Chinese) text.
#include <expected>
#include <string>
#include <string_view>

namespace fw {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// `r` with `head` put before its error text.
template <class T>
Result<T> prefixed(std::string_view head, Result<T> r) {
  if (!r) return fail(std::string(head) + r.error());
  return r;
}

}  // namespace fw

// The value of a Result, or an early return of its error from the enclosing function.
#define TRY(...)                                                        \
  ({                                                                    \
    auto&& try_result_ = (__VA_ARGS__);                                 \
    if (!try_result_) return ::fw::fail(std::move(try_result_).error()); \
    *std::move(try_result_);                                            \
  })
