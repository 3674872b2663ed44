#pragma once
// The shell's own native commands, by exact name.
#include <string_view>

#include "framework/app.h"

namespace nysk {

enum class Dispatch { Inline, Task };

using CommandBody = void (*)(fw::App&, const fw::Call&);

struct CommandEntry {
  const char* name;
  Dispatch dispatch;
  CommandBody body;
};

// The entry for a name (length first, then exact bytes), or nullptr.
const CommandEntry* find_command(std::string_view name);

// The invoke handler: true when the name is one of ours (the call is then answered).
bool invoke_handler(fw::App& app, const fw::Call& call);

// Answer of a command whose body is not in this build yet.
void not_available(fw::App& app, const fw::Call& call);

}  // namespace nysk
