#pragma once
// File I/O for every subsystem: a descriptor that closes itself, whole reads and writes, and an
// atomic replace (write a temporary, fsync, rename, fsync the folder). Errors are the system's texts.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace fw {

std::string errno_text(int err);

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  // O_CLOEXEC is always added.
  static Result<Fd> open(const std::filesystem::path& path, int flags, mode_t mode = 0644);
  // Opens `name` inside the folder `dir` (no path separators are interpreted by the caller's rules).
  static Result<Fd> open_at(const Fd& dir, const std::string& name, int flags, mode_t mode = 0644);

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  Result<struct stat> stat() const;
  Result<void> write_all(const void* data, size_t size);
  Result<void> write_all(std::string_view data) { return write_all(data.data(), data.size()); }
  // One read of at most `size` bytes; 0 at the end of the file.
  Result<size_t> read_some(void* buf, size_t size);
  // Reads from the current position to the end of the file.
  Result<std::vector<uint8_t>> read_all();
  Result<void> sync();
  // Closes now and reports the close error (a delayed write error shows here).
  Result<void> close();

 private:
  int fd_ = -1;
};

Result<std::vector<uint8_t>> read_file(const std::filesystem::path& path);
Result<std::string> read_text_file(const std::filesystem::path& path);
// Whether the file at `path` holds exactly `data` (false when it cannot be read).
bool file_holds(const std::filesystem::path& path, std::string_view data);
// Creates or truncates `path` and writes `data` (no sync).
Result<void> write_file(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644);
Result<void> sync_folder(const std::filesystem::path& dir);
// Replaces `path` whole or not at all: `path` + ".tmp" with exactly `mode`, fsync, rename, fsync of the folder.
Result<void> replace_file(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644);
inline Result<void> replace_file(const std::filesystem::path& path, const std::vector<uint8_t>& data,
                                 mode_t mode = 0644) {
  return replace_file(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode);
}

// A folder only its owner can enter: created 0700 (parents as usual), an existing one tightened to 0700.
Result<void> make_private_folder(const std::filesystem::path& dir);

}  // namespace fw
