#pragma once
namespace nysk {
// The program: prepares the process, builds the application and runs its event loop.
[[noreturn]] void run_app();
}  // namespace nysk
