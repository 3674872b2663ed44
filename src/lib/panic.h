#pragma once
#include <source_location>
#include <string>

namespace nysk {

// "[nysk panic] <location>: <message>\n"
std::string panic_line(const std::string& location, const std::string& message);
// Makes every uncaught failure print one panic line and end the process with exit code 101.
void install_panic_hook();
[[noreturn]] void panic(const std::string& message, std::source_location where = std::source_location::current());

}  // namespace nysk
