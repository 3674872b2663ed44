/*
 * Ends the process with one line on stderr and exit code 101, whether the cause is a direct call
 * to panic or an exception that nobody caught. Both paths format with panic_line and leave through
 * _exit, so no atexit handlers or static destructors run.
 */
#include "lib/panic.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

namespace nysk {

std::string panic_line(const std::string& location, const std::string& message) {
  return "[nysk panic] " + (location.empty() ? std::string() : location + ": ") + message + "\n";
}

namespace {
void write_line(const std::string& line) {
  // Pushes out buffered stderr text first, so it stays ahead of this unbuffered write.
  std::fflush(stderr);
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

[[noreturn]] void on_terminate() {
  std::string message = "terminated";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      message = ex.what();
    } catch (...) {
      message = "unknown exception";
    }
  }
  write_line(panic_line("", message));
  ::_exit(101);
}
}  // namespace

void install_panic_hook() { std::set_terminate(on_terminate); }

void panic(const std::string& message, std::source_location where) {
  write_line(panic_line(std::string(where.file_name()) + ":" + std::to_string(where.line()), message));
  ::_exit(101);
}

}  // namespace nysk
