// Baseline for the attachment benchmark: the same bytes written (with fsync, as the command does)
// and read back by plain C++ file calls. Prints {"write_ms": [...], "read_ms": [...]} as JSON.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// steady_clock cannot jump when the system time is set, so a difference between two readings is a
// true duration.
double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool write_file(const std::string& path, const std::vector<unsigned char>& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // A write may take only part of the data, hence the loop. A result of 0 counts as failure too,
    // since retrying without progress could spin forever.
    if (n <= 0) return ::close(fd), false;
    done += size_t(n);
  }
  // The result is kept rather than returned at once, so the descriptor is closed whether or not
  // the flush succeeded.
  bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

bool read_file(const std::string& path, std::vector<unsigned char>& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // clear() keeps the capacity, so later rounds refill memory that the first one allocated.
  out.clear();
  unsigned char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) return ::close(fd), false;
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return ::close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <folder> <bytes> <rounds>\n", argv[0]);
    return 2;
  }
  std::string path = std::string(argv[1]) + "/baseline.bin";
  size_t size = std::strtoull(argv[2], nullptr, 10);
  int rounds = std::atoi(argv[3]);
  std::vector<unsigned char> data(size), back;
  // Takes the top byte of a wrapping 32-bit product, which gives a varied but repeatable pattern:
  // i = 0 gives 0x00, i = 1 gives 0x9E, i = 2 gives 0x3C.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>((uint32_t(i) * 2654435761u) >> 24);
  std::string writes, reads;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    if (!write_file(path, data)) return std::perror("write"), 1;
    double w = ms_since(t0);
    t0 = std::chrono::steady_clock::now();
    // The comparison runs before the clock is read again, so its cost is part of the read time.
    if (!read_file(path, back) || back != data) return std::fprintf(stderr, "read back differs\n"), 1;
    double rd = ms_since(t0);
    writes += (r ? "," : "") + std::to_string(w);
    reads += (r ? "," : "") + std::to_string(rd);
  }
  ::unlink(path.c_str());
  std::printf("{\"write_ms\": [%s], \"read_ms\": [%s]}\n", writes.c_str(), reads.c_str());
  return 0;
}
