/*
 * Wraps POSIX file calls so that failures come back as results with the system's message. A
 * move-only object owns each descriptor, and the whole-file helpers open one, work through it and
 * let it close. Replacing a file writes a temporary beside the target, syncs and closes it,
 * renames it over the target and then syncs the folder; that order is what makes the replacement
 * atomic and durable.
 */
#include "framework/files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace fw {

namespace fs = std::filesystem;

std::string errno_text(int err) { return std::system_category().message(err); }

namespace {
// The caller may still look at errno (ELOOP, ENOENT) after a failed open.
std::unexpected<std::string> fail_keeping_errno() {
  // Building the message may itself change errno, so it is saved first and restored last.
  int err = errno;
  auto out = fail(errno_text(err));
  errno = err;
  return out;
}
}  // namespace

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    // The source gives up the descriptor, so just one destructor closes it.
    other.fd_ = -1;
  }
  return *this;
}

Result<Fd> Fd::open(const fs::path& path, int flags, mode_t mode) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fail_keeping_errno();
  return Fd(fd);
}

Result<Fd> Fd::open_at(const Fd& dir, const std::string& name, int flags, mode_t mode) {
  int fd = ::openat(dir.get(), name.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fail_keeping_errno();
  return Fd(fd);
}

Result<struct stat> Fd::stat() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return fail(errno_text(errno));
  return st;
}

Result<void> Fd::write_all(const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
  // A write may take only part of the data: if 4096 of 10000 bytes go out, the next round starts
  // at byte 4096 with 5904 left. EINTR means nothing was written, so the same range is tried
  // again.
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    p += n;
    size -= size_t(n);
  }
  return {};
}

Result<size_t> Fd::read_some(void* buf, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buf, size);
    if (n >= 0) return size_t(n);
    if (errno != EINTR) return fail(errno_text(errno));
  }
}

Result<std::vector<uint8_t>> Fd::read_all() {
  auto st = TRY(stat());
  if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
  // Read straight into a buffer of the file's size; a file that grows meanwhile is read to its end.
  std::vector<uint8_t> out(size_t(std::max<off_t>(st.st_size, 0)) + 1);
  size_t used = 0;
  for (;;) {
    // The buffer starts one byte larger than the reported size, so a 100-byte file is read into
    // 101 bytes and the next read can return 0 without growing it. That byte also keeps the size
    // above zero, so doubling works for files that report size 0.
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd_, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) break;
    used += size_t(n);
  }
  out.resize(used);
  return out;
}

Result<void> Fd::sync() {
  if (::fsync(fd_) != 0) return fail(errno_text(errno));
  return {};
}

Result<void> Fd::close() {
  int r = ::close(fd_);
  // Cleared even when close fails, so the destructor cannot close a number that may since belong
  // to another file.
  fd_ = -1;
  if (r != 0) return fail(errno_text(errno));
  return {};
}

Result<std::vector<uint8_t>> read_file(const fs::path& path) {
  return TRY(Fd::open(path, O_RDONLY)).read_all();
}

Result<std::string> read_text_file(const fs::path& path) {
  std::vector<uint8_t> bytes = TRY(read_file(path));
  return std::string(bytes.begin(), bytes.end());
}

bool file_holds(const fs::path& path, std::string_view data) {
  auto bytes = read_file(path);
  return bytes && std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) == data;
}

Result<void> write_file(const fs::path& path, std::string_view data, mode_t mode) {
  Fd f = TRY(Fd::open(path, O_WRONLY | O_CREAT | O_TRUNC, mode));
  TRY(f.write_all(data));
  return f.close();
}

Result<void> sync_folder(const fs::path& dir) {
  // A bare file name has an empty parent path, which stands for the current folder.
  return TRY(Fd::open(dir.empty() ? fs::path(".") : dir, O_RDONLY | O_DIRECTORY)).sync();
}

Result<void> replace_file(const fs::path& path, std::string_view data, mode_t mode) {
  fs::path tmp = path;
  tmp += ".tmp";
  // The temporary shares the target's folder, so the rename normally stays within one file system.
  // O_NOFOLLOW refuses a symlink at that name.
  Fd f = TRY(Fd::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode));
  auto written = f.write_all(data);
  // The mode is exact, whatever the umask.
  if (written && ::fchmod(f.get(), mode) != 0) written = fail(errno_text(errno));
  // Data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete contents.
  if (written) written = f.sync();
  if (written) written = f.close();
  if (!written) {
    ::unlink(tmp.c_str());
    return written;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // The unlink may overwrite errno, so the rename's error is kept first.
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(errno_text(err));
  }
  // An error from here comes after the new contents are already in place.
  return sync_folder(path.parent_path());
}

Result<void> make_private_folder(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (ec) return fail(ec.message());
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return fail(errno_text(errno));
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return fail(errno_text(ENOTDIR));
  // The mask includes the setuid, setgid and sticky bits, so 02700 is also reset to 0700.
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return fail(errno_text(errno));
  return {};
}

}  // namespace fw
