// The key-value statements run directly on SQLite, as the baseline of the data benchmark:
// usage: bench_sqlite_kv <folder> <size> <iterations> ...; prints set_us_<size>= and get_us_<size>=.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The starting point of this clock is arbitrary, so only differences between two results mean
// anything.
double now_us() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// Three codes count as success because prepare and exec report OK while step reports ROW or DONE.
// On anything else the process ends with status 1.
void check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // Sizes and iterations come in pairs after the folder: argc = 4 leaves 2 values and passes, argc
  // = 5 leaves 3 and prints the usage.
  if (argc < 4 || (argc - 2) % 2) {
    std::fprintf(stderr, "usage: %s <folder> <size> <iterations> [<size> <iterations>...]\n", argv[0]);
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  const std::string path = std::string(argv[1]) + "/nysk.db";
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr),
        db, "open");
  // Waits up to 5000 ms for a lock held by another connection instead of failing at once.
  sqlite3_busy_timeout(db, 5000);
  check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db, "wal");
  check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)", nullptr,
                     nullptr, nullptr),
        db, "schema");
  for (int a = 2; a + 1 < argc; a += 2) {
    const size_t size = std::strtoul(argv[a], nullptr, 10);
    const int n = std::atoi(argv[a + 1]);
    const std::string key = "bench:" + std::to_string(size);
    // The JSON around the filler takes 9 + 2 = 11 bytes, so size 100 gets 89 filler characters and
    // a value of exactly 100 bytes. A size below 11 still yields the 11 bytes.
    const std::string value = "{\"body\":\"" + std::string(size > 11 ? size - 11 : 0, 'x') + "\"}";
    double set_total = 0, get_total = 0;
    // Each pass uses the same key, so after the first one the upsert takes its update branch.
    // Preparing and finalizing lie inside the timed spans, so the figures include compiling the
    // SQL.
    for (int i = 0; i < n; ++i) {
      double t0 = now_us();
      sqlite3_stmt* st = nullptr;
      check(sqlite3_prepare_v2(db, "INSERT INTO kv (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = $2",
                               -1, &st, nullptr),
            db, "prepare set");
      sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
      check(sqlite3_step(st), db, "set");
      sqlite3_finalize(st);
      double t1 = now_us();
      check(sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = $1", -1, &st, nullptr), db, "prepare get");
      sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
      check(sqlite3_step(st), db, "get");
      // The column pointer dies with the statement, so the text is copied before sqlite3_finalize.
      std::string got(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), size_t(sqlite3_column_bytes(st, 0)));
      sqlite3_finalize(st);
      double t2 = now_us();
      // A length check outside both timed spans confirms that the value came back whole.
      if (got.size() != value.size()) return 1;
      set_total += t1 - t0;
      get_total += t2 - t1;
    }
    std::printf("set_us_%zu=%.1f\nget_us_%zu=%.1f\n", size, set_total / n, size, get_total / n);
  }
  sqlite3_close(db);
  return 0;
}
