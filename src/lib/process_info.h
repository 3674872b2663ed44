#pragma once
#include <cstdint>

namespace nysk {
// Resident memory of this process in bytes (0 when it cannot be read).
uint64_t resident_bytes();
}  // namespace nysk
