#pragma once
// The shell's own native commands, by exact name.
#include <string_view>

#include "framework/handler.h"
#include "framework/host.h"

namespace nysk {

// The route for a name (length first, then exact bytes), or nullptr.
const fw::Route* find_command(std::string_view name);

// Answer of a command whose body is not in this build yet.
fw::Result<fw::Reply> not_available(fw::Host& host, const fw::Call& call);

}  // namespace nysk
