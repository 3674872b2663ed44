/*
 * Gives the suites scratch resources that clean up after themselves. Folders and environment
 * changes are undone by destructors, so a test that stops early on a failed assertion still leaves
 * the process and disk as they were.
 */
#pragma once
// Small helpers shared by the native suites: temporary folders, files, environment, free ports,
// error texts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace support {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nysk-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in tmpl itself, so the string must be a writable local, and
    // returns that same buffer.
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
  }
};

inline void write_file(const std::filesystem::path& p, const std::string& data) {
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the data can be read back at
  // once.
  std::ofstream(p, std::ios::binary) << data;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The error text of a Result, or "" when it holds a value.
template <class R>
std::string error_of(const R& r) {
  return r ? std::string() : r.error();
}

struct EnvGuard {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    // Newest first, so a name set twice ends at its oldest value: unset, then "1", then "2" is
    // restored to "1" and then unset.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
  }
};

inline int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 from the zeroed struct makes the kernel choose; getsockname then reads its choice.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace support
