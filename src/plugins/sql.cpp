/*
 * Gives pages SQL access to one SQLite file, with a separate connection and a separate worker
 * thread for each owner, which is the calling window's label. SqlPlugin queues a call on its
 * window's worker; the route handler then reads the arguments and calls SqlService, which finds
 * the owner's Connection and runs the statement. load has to come first, since execute and select
 * fail without an open connection. Opening a connection also creates the tables and, at the very
 * end, restricts what later statements may do. close_all lets queued calls finish before it closes
 * the connections, and later calls are answered with an error.
 */
#include "plugins/sql.h"

#include <sqlite3.h>
#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/args.h"
#include "plugins/plugins.h"

namespace nysk::sql {

namespace {

// Used twice: as SQLite's own busy timeout and as the limit of retry_while_busy.
constexpr int kBusyTimeoutMs = 5000;

// The message belongs to the connection's latest call, so it has to be fetched before anything
// else runs on that connection and before it is closed.
std::string db_error(sqlite3* db) { return std::string("数据库出错:") + sqlite3_errmsg(db); }

// Nothing when `rc` is SQLITE_OK, else the connection's error.
fw::Result<void> sqlite_ok(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) return fw::fail(db_error(db));
  return {};
}

// PRAGMAs that change durability, the schema's rules or where files go: the shell sets its own at
// open, and the page may only read them.
constexpr const char* kShellPragmas[] = {
    "auto_vacuum",       "busy_timeout",     "cell_size_check", "checkpoint_fullfsync", "data_store_directory",
    "encoding",          "fullfsync",        "ignore_check_constraints", "journal_mode", "journal_size_limit",
    "legacy_alter_table", "locking_mode",    "max_page_count",  "mmap_size",            "page_size",
    "query_only",        "schema_version",   "secure_delete",   "synchronous",          "temp_store",
    "temp_store_directory", "trusted_schema", "wal_autocheckpoint", "writable_schema",
};

bool is_shell_pragma(const char* name) {
  for (const char* p : kShellPragmas)
    if (strcasecmp(p, name) == 0) return true;
  return false;
}

// Nothing but the one file: no attached databases, no extensions, no tokenizer pointers, and the
// shell's own PRAGMAs only read.
int authorize(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_FUNCTION:
      // For this action the function's name comes in arg2; arg1 is not used.
      if (arg2 && (strcasecmp(arg2, "load_extension") == 0 || strcasecmp(arg2, "fts3_tokenizer") == 0))
        return SQLITE_DENY;
      return SQLITE_OK;
    case SQLITE_PRAGMA:
      // arg2 is the value of "PRAGMA x = v" or "PRAGMA x(v)"; none means a read.
      if (arg1 && arg2 && is_shell_pragma(arg1)) return SQLITE_DENY;
      return SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// SQLite's defensive settings: no writes to the schema or shadow tables, no FTS3 tokenizer
// pointers, and functions in the schema run only when marked harmless.
void harden(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // VACUUM INTO and ATTACH both need a second database slot; there is none.
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
}

// Finalizes the statement on every way out of Connection::run, early error returns included.
struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Which value a parameter takes: "$N" / "?N" / ":N" / "@N" the N-th, a bare "?" its own position.
fw::Result<size_t> value_index(sqlite3_stmt* stmt, int param) {
  // SQLite numbers named parameters by first appearance, so the name has to decide, not param. In
  // "SET a=$2 WHERE id=$1", $2 is SQLite's parameter 1 but takes values[1], and $1 is parameter 2
  // but takes values[0]. Names such as ":title" are refused.
  const char* name = sqlite3_bind_parameter_name(stmt, param);
  if (!name) return size_t(param - 1);
  const char* digits = name + 1;
  if (*digits == 0) return fw::fail(std::string("参数写法不支持:") + name);
  size_t n = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return fw::fail(std::string("参数写法不支持:") + name + "(只接受按位置的参数)");
    n = n * 10 + size_t(*p - '0');
    // Checked after each digit, so n is at most 1,000,000 before the next multiplication and
    // cannot overflow however long the number is.
    if (n > 1'000'000) return fw::fail(std::string("参数序号太大:") + name);
  }
  if (n == 0) return fw::fail(std::string("参数序号从 1 开始:") + name);
  return n - 1;
}

fw::Result<void> bind_value(sqlite3* db, sqlite3_stmt* stmt, int param, const fw::Json& v) {
  int rc;
  // Booleans are stored as 1 and 0, since SQLite has no type of their own for them.
  if (v.is_null()) {
    rc = sqlite3_bind_null(stmt, param);
  } else if (v.is_boolean()) {
    rc = sqlite3_bind_int64(stmt, param, v.get<bool>() ? 1 : 0);
  } else if (v.is_number_integer() || v.is_number_unsigned()) {
    // SQLite integers are signed 64-bit. An unsigned value above INT64_MAX, such as
    // 9223372036854775808, would turn negative, so it is bound as a double and may lose its last
    // digits.
    rc = v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)
             ? sqlite3_bind_double(stmt, param, v.get<double>())
             : sqlite3_bind_int64(stmt, param, v.get<int64_t>());
  } else if (v.is_number_float()) {
    rc = sqlite3_bind_double(stmt, param, v.get<double>());
  } else {
    // Arrays and objects are stored as their JSON text, so [1,2] becomes the string "[1,2]".
    std::string text = v.is_string() ? v.get<std::string>() : v.dump();
    // SQLITE_TRANSIENT makes SQLite copy the text, which is gone when this block ends, well before
    // the statement is stepped.
    rc = sqlite3_bind_text64(stmt, param, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  return sqlite_ok(db, rc);
}

fw::Json column_value(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, col);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, col);
    case SQLITE_TEXT: {
      // The text is asked for before its length, because the first call may convert the value and
      // the length must be that of the result. The string copies it, as SQLite's pointer is good
      // only until the next step.
      auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return std::string(p, size_t(sqlite3_column_bytes(stmt, col)));
    }
    case SQLITE_BLOB: {
      // Bytes become a JSON array of numbers: x'00ff' gives [0,255]. An empty blob comes as a null
      // pointer with length 0 and gives an empty array.
      auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, col));
      return fw::Json(std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt, col)));
    }
    default:
      return nullptr;
  }
}

// One serial queue with its own thread, started on first use.
class SerialWorker {
 public:
  ~SerialWorker() { stop(); }
  void post(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    // After stop nothing is taken any more: stop looks at thread_ outside the lock, so no new
    // thread may be put there.
    if (stopping_) return;
    queue_.push_back(std::move(fn));
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    cv_.notify_one();
  }
  // Runs what is queued, then ends the thread.
  void stop() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      cv_.notify_one();
    }
    // Joined without the lock, which loop needs to finish its queue. A job that calls stop on its
    // own worker must not wait for itself. After a join the thread is no longer joinable, so
    // calling stop again does nothing.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Reached with an empty queue only when stopping; jobs still waiting at that point are run
        // first.
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs outside the lock, so other threads can queue more work during a long statement.
      fn();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::thread thread_;
  bool stopping_ = false;
};

}  // namespace

// Run on every new connection, so each statement must be harmless when its table exists. IF NOT
// EXISTS also means that a column added here does not reach a table that is already in the file.
const std::vector<std::string>& schema_statements() {
  static const std::vector<std::string> statements = {
      "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
      "CREATE TABLE IF NOT EXISTS conversations (id TEXT PRIMARY KEY, title TEXT, created_at INTEGER, updated_at "
      "INTEGER, archived INTEGER DEFAULT 0)",
      "CREATE TABLE IF NOT EXISTS messages (id TEXT PRIMARY KEY, conversation_id TEXT, role TEXT, content TEXT, "
      "task_type TEXT, created_at INTEGER)",
      "CREATE TABLE IF NOT EXISTS events (id TEXT PRIMARY KEY, title TEXT, start_at INTEGER, end_at INTEGER, location "
      "TEXT, note TEXT, rrule TEXT, remind_before_min INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at "
      "INTEGER)",
      "CREATE TABLE IF NOT EXISTS todos (id TEXT PRIMARY KEY, title TEXT, due_at INTEGER, priority TEXT, status TEXT, "
      "note TEXT, created_at INTEGER, completed_at INTEGER, deleted_at INTEGER)",
      "CREATE TABLE IF NOT EXISTS reminders (id TEXT PRIMARY KEY, kind TEXT, ref_id TEXT, rrule TEXT, next_fire_at "
      "INTEGER, state TEXT, snooze_until INTEGER, created_at INTEGER)",
      "CREATE TABLE IF NOT EXISTS memory_facts (id TEXT PRIMARY KEY, category TEXT, content TEXT, source_msg_id TEXT, "
      "confidence REAL, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER)",
      "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT)",
  };
  return statements;
}

// The name is only compared and never used as a path; the file comes from the service's own
// folder.
fw::Result<void> check_db(const std::string& db) {
  if (db == kDbName) return {};
  return fw::fail("只能打开 " + std::string(kDbName) + ",不接受 " + db);
}

// SQLite answers "database is locked" at once in cases its busy handler does not cover (a new
// database turning to WAL, a snapshot that moved on while main and mini both connect). Those
// calls are retried for up to the busy timeout.
template <class F>
int retry_while_busy(F&& f) {
  // Pauses grow 2, 4, 8, 16, 32 and then stay at 50 ms. The deadline is looked at only after f
  // returns, so f runs at least once and the total can exceed the limit by one call.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    int rc = f();
    // With extended result codes the low byte holds the basic one: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, SQLITE_BUSY.
    int base = rc & 0xff;
    if ((base != SQLITE_BUSY && base != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= deadline) return rc;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// Owns one SQLite handle. mu_ covers each whole statement, so close waits for a running one; after
// it db_ is null and later calls report that instead of using the handle.
class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection() { close(); }

  static fw::Result<std::shared_ptr<Connection>> open(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return fw::fail("建不了数据目录:" + ec.message());
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // Wrapped before rc is checked, because SQLite usually hands out a handle even when opening
    // fails, and that one must be closed too. raw is null only when there was no memory for it.
    auto conn = std::make_shared<Connection>(raw);
    if (rc != SQLITE_OK) return fw::fail(raw ? db_error(raw) : std::string("数据库打不开"));
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    sqlite3_extended_result_codes(raw, 1);
    harden(raw);
    char* err = nullptr;
    int wal = SQLITE_OK;
    retry_while_busy([&] {
      // Frees the message of the attempt before; only the last one is kept for the error below.
      // Freeing null does nothing.
      sqlite3_free(err);
      err = nullptr;
      return wal = sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, &err);
    });
    if (wal != SQLITE_OK) {
      std::string message = std::string("数据库出错:") + (err ? err : "journal_mode");
      sqlite3_free(err);
      return fw::fail(message);
    }
    // The page's schema, run here once per connection instead of statement by statement over the bridge.
    for (const std::string& statement : schema_statements())
      TRY(sqlite_ok(raw, retry_while_busy([&] { return sqlite3_exec(raw, statement.c_str(), nullptr, nullptr, nullptr); })));
    // Comes last on purpose: the authorizer would deny the journal_mode statement above.
    sqlite3_set_authorizer(raw, authorize, nullptr);
    return conn;
  }

  void close() {
    std::lock_guard lock(mu_);
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  // Runs one statement; calls on_row for each result row.
  fw::Result<void> run(const std::string& query, const fw::Json& values,
                       const std::function<void(sqlite3_stmt*)>& on_row) {
    // Held until the statement has ended, on_row included, so on_row must not call back into this
    // connection: the mutex is not recursive.
    std::lock_guard lock(mu_);
    if (!db_) return fw::fail("数据库已关闭");
    if (!values.is_null() && !values.is_array()) return fw::fail("values 应当是数组");
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Compiling can meet a lock as well, since SQLite may have to read the schema for it.
    TRY(sqlite_ok(db_, retry_while_busy([&] {
      return sqlite3_prepare_v3(db_, query.c_str(), int(query.size()), 0, &raw, &tail);
    })));
    // Declared after the lock, so the statement is finalized while the mutex is still held.
    Stmt stmt(raw);
    // SQLite gives no statement for text that is empty or only a comment.
    if (!stmt) return fw::fail("没有要执行的语句");
    while (tail && *tail && (*tail == ' ' || *tail == '\n' || *tail == '\t' || *tail == '\r' || *tail == ';')) ++tail;
    // "SELECT 1; " passes, while "SELECT 1; SELECT 2" is refused before its first part has run.
    if (tail && *tail) return fw::fail("一次只能执行一条语句");
    const size_t given = values.is_array() ? values.size() : 0;
    // Parameters count from 1, values from 0. The count is the highest number used, so a lone "?5"
    // asks for five values. Values beyond those needed are ignored.
    for (int p = 1, n = sqlite3_bind_parameter_count(raw); p <= n; ++p) {
      size_t index = TRY(value_index(raw, p));
      if (index >= given)
        return fw::fail("参数不够:语句要第 " + std::to_string(index + 1) + " 个值,只给了 " + std::to_string(given) +
                        " 个");
      TRY(bind_value(db_, raw, p, values[index]));
    }
    bool rows_seen = false;
    for (;;) {
      // A statement that met a lock before giving any row has changed nothing: run it again.
      int rc = rows_seen ? sqlite3_step(raw) : retry_while_busy([&] {
        int r = sqlite3_step(raw);
        // The reset takes the statement back to its start for the next attempt; bound values
        // survive it.
        if ((r & 0xff) == SQLITE_BUSY || (r & 0xff) == SQLITE_LOCKED) sqlite3_reset(raw);
        return r;
      });
      if (rc == SQLITE_ROW) {
        // From here on a busy result is an error: starting over would hand on_row the same rows
        // again.
        rows_seen = true;
        on_row(raw);
        continue;
      }
      if (rc == SQLITE_DONE) return {};
      return fw::fail(db_error(db_));
    }
  }

  // Reads what the statement before left on this connection. The change count is set only by
  // INSERT, UPDATE and DELETE, so after a CREATE TABLE it is still that of an earlier statement.
  std::pair<int64_t, int64_t> counts() {
    std::lock_guard lock(mu_);
    if (!db_) return {0, 0};
    return {sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
  }

 private:
  std::mutex mu_;
  sqlite3* db_;
};

// mu guards conn only; the worker has its own lock. The worker is declared last and so destroyed
// first, which ends its thread before the connection is released.
struct SqlService::Owner {
  std::mutex mu;
  std::shared_ptr<Connection> conn;
  SerialWorker worker;
};

SqlService::SqlService(std::filesystem::path dir) : path_(std::move(dir) / kDbFile) {}

SqlService::~SqlService() { close_all(); }

// Makes the slot on first use, without opening anything. mu_ covers just the map and is released
// before a slot's own lock is taken, so opening the file for one owner does not hold up the
// others.
std::shared_ptr<SqlService::Owner> SqlService::owner_slot(const std::string& owner) {
  std::lock_guard lock(mu_);
  if (closed_) return nullptr;
  auto& slot = owners_[owner];
  if (!slot) slot = std::make_shared<Owner>();
  return slot;
}

fw::Result<std::string> SqlService::load(const std::string& owner, const std::string& db) {
  TRY(check_db(db));
  auto slot = owner_slot(owner);
  if (!slot) return fw::fail("数据库已关闭");
  std::lock_guard lock(slot->mu);
  // A second load keeps the connection that is already open. If opening fails, conn stays null and
  // the next load tries again.
  if (!slot->conn) slot->conn = TRY(Connection::open(path_));
  return std::string(kDbName);
}

fw::Result<std::shared_ptr<Connection>> SqlService::connection(const std::string& owner, const std::string& db) {
  TRY(check_db(db));
  std::shared_ptr<Owner> slot;
  {
    std::lock_guard lock(mu_);
    if (closed_) return fw::fail("数据库已关闭");
    // Looks up without creating: an owner that never loaded has no connection to find.
    auto it = owners_.find(owner);
    if (it != owners_.end()) slot = it->second;
  }
  std::shared_ptr<Connection> conn;
  if (slot) {
    std::lock_guard lock(slot->mu);
    // The copied pointer keeps the Connection object alive if close runs meanwhile; run then finds
    // db_ null and reports it.
    conn = slot->conn;
  }
  if (!conn) return fw::fail("数据库还没打开:" + db + "(先调用 load)");
  return conn;
}

fw::Result<fw::Json> SqlService::execute(const std::string& owner, const std::string& db, const std::string& query,
                                         const fw::Json& values) {
  std::shared_ptr<Connection> conn = TRY(connection(owner, db));
  TRY(conn->run(query, values, [](sqlite3_stmt*) {}));
  // Belongs to the statement just run, as an owner's queued calls follow each other on one worker
  // and no other owner shares the connection. A single inserted row answers [1, rowid].
  auto [changes, rowid] = conn->counts();
  return fw::Json::array({changes, rowid});
}

fw::Result<fw::Json> SqlService::select(const std::string& owner, const std::string& db, const std::string& query,
                                        const fw::Json& values) {
  std::shared_ptr<Connection> conn = TRY(connection(owner, db));
  fw::Json rows = fw::Json::array();
  TRY(conn->run(query, values, [&](sqlite3_stmt* stmt) {
    fw::Json row = fw::Json::object();
    // Columns are keyed by name, so of two with the same name the later one wins: "SELECT 1 AS a,
    // 2 AS a" gives {"a": 2}.
    for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) row[sqlite3_column_name(stmt, c)] = column_value(stmt, c);
    rows.push_back(std::move(row));
  }));
  return rows;
}

fw::Result<void> SqlService::close(const std::string& owner, const std::string& db) {
  TRY(check_db(db));
  std::shared_ptr<Owner> slot;
  {
    std::lock_guard lock(mu_);
    auto it = owners_.find(owner);
    if (it != owners_.end()) slot = it->second;
  }
  if (!slot) return {};
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(slot->mu);
    // Taken out under the lock but closed after it, as closing may wait for a running statement.
    // The slot and its worker stay, so the owner can load again; closing what is not open
    // succeeds.
    conn = std::move(slot->conn);
  }
  if (conn) conn->close();
  return {};
}

void SqlService::submit(const std::string& owner, std::function<void()> fn) {
  auto slot = owner_slot(owner);
  if (!slot) return fn();  // closed: the call itself reports it
  slot->worker.post(std::move(fn));
}

// Works on a copy of the map because queued jobs need mu_ themselves; waiting for them while
// holding it would never end. closed_ is still false during the first round, so those jobs find
// their connections.
void SqlService::close_all() {
  std::map<std::string, std::shared_ptr<Owner>> owners;
  {
    std::lock_guard lock(mu_);
    owners = owners_;
  }
  // Queued calls still run; new ones are no longer taken.
  for (auto& [name, slot] : owners) slot->worker.stop();
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    // Picks up owners that appeared during the first round; names already in the copy are left as
    // they are.
    owners.insert(owners_.begin(), owners_.end());
    owners_.clear();
  }
  for (auto& [name, slot] : owners) {
    // Returns at once for workers stopped above. A job on a newly added worker still runs here,
    // but is told that the database is closed.
    slot->worker.stop();
    std::lock_guard lock(slot->mu);
    if (slot->conn) slot->conn->close();
    slot->conn.reset();
  }
}

namespace {

class SqlPlugin : public fw::Plugin {
 public:
  std::string name() const override { return "sql"; }

  // Each window's statements run in order on its own worker.
  void queue(fw::Host& host, const fw::Call& call, std::function<void()> job) override {
    service(host).submit(call.window, std::move(job));
  }

  SqlService& service(fw::Host& host) {
    // The service is made on first use, when the data folder can be asked for. Windows may call
    // from different threads, so call_once sees to it that just one is made.
    std::call_once(once_, [&] { service_ = std::make_unique<SqlService>(host.data_dir()); });
    return *service_;
  }
  void close_all(fw::Host& host) { service(host).close_all(); }

 protected:
  std::span<const fw::Route> routes() const override { return routes_; }

 private:
  // The statement commands: db, query and bound values.
  template <class Run>
  fw::Handler statement(Run run) {
    // Capturing this is fine because the handlers sit in routes_, a member of the same plugin. The
    // window's label is passed as owner, so a page reaches only the connection opened under its
    // own label.
    return [this, run](fw::Host& host, const fw::Call& call) -> fw::Result<fw::Reply> {
      fw::ArgReader args(call);
      std::string db = args.text("db");
      std::string query = args.text("query");
      fw::Json values = args.opt_value("values").value_or(fw::Json::array());
      TRY(args.checked());
      return fw::Reply::ok(TRY(run(service(host), call.window, db, query, values)));
    };
  }
  template <class Run>
  fw::Handler on_database(Run run) {
    return [this, run](fw::Host& host, const fw::Call& call) -> fw::Result<fw::Reply> {
      fw::ArgReader args(call);
      std::string db = args.text("db");
      TRY(args.checked());
      return fw::Reply::ok(TRY(run(service(host), call.window, db)));
    };
  }

  std::once_flag once_;
  std::unique_ptr<SqlService> service_;
  // Every route is a Task. The array size is written out and has to grow with each route added.
  const fw::Route routes_[4] = {
      {"load", fw::Dispatch::Task,
       on_database([](SqlService& svc, const std::string& w, const std::string& db) { return svc.load(w, db); })},
      {"close", fw::Dispatch::Task, on_database([](SqlService& svc, const std::string& w, const std::string& db) -> fw::Result<bool> {
         TRY(svc.close(w, db));
         return true;
       })},
      {"execute", fw::Dispatch::Task,
       statement([](SqlService& svc, const std::string& w, const std::string& db, const std::string& q,
                    const fw::Json& v) { return svc.execute(w, db, q, v); })},
      {"select", fw::Dispatch::Task,
       statement([](SqlService& svc, const std::string& w, const std::string& db, const std::string& q,
                    const fw::Json& v) { return svc.select(w, db, q, v); })},
  };
};

}  // namespace

void close_all_databases(fw::App& app) {
  // Does nothing when no plugin of this type is registered as "sql". If no call has used the
  // service yet, it is created and closed at once, so later calls are refused as well.
  if (auto* p = dynamic_cast<SqlPlugin*>(app.plugin("sql"))) p->close_all(app);
}

}  // namespace nysk::sql

namespace nysk::plugins {
std::unique_ptr<fw::Plugin> sql() { return std::make_unique<sql::SqlPlugin>(); }
}  // namespace nysk::plugins
