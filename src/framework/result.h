#pragma once
// Errors are values: a command body answers a value or a human-readable (Chinese) text.
#include <expected>
#include <string>

namespace fw {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace fw
