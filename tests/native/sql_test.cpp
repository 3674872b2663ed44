/*
 * Exercises the SQL service against real database files in temporary folders. Calls name an owner,
 * which stands for a window and has its own connection; it must load the database before it can
 * query, and closing ends that. The tests cover what a page may do (bound values, typed rows,
 * atomic writes) and what must be refused (other files, settings changes, several statements at
 * once). The last ones run owners in parallel threads on one file, where no call may fail because
 * of a lock.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "plugins/sql.h"

namespace fs = std::filesystem;
using fw::Json;
using nysk::sql::SqlService;

namespace {

// The one name that check_db accepts, compared as a whole string.
constexpr const char* kDb = "sqlite:nysk.db";

struct TempDir {
  fs::path path;
  TempDir() {
    // A writable array, because mkdtemp replaces the X characters in place; a pointer to a literal
    // would not do.
    char tmpl[] = "/tmp/nysk-sql-XXXXXX";
    path = mkdtemp(tmpl);
  }
  // Removes the whole tree, including the log files SQLite may keep beside the database.
  ~TempDir() { fs::remove_all(path); }
};

class SqlServiceTest : public ::testing::Test {
 protected:
  // Declared before the service on purpose: members are destroyed in reverse order, so the service
  // is gone before its folder is deleted.
  TempDir dir;
  // The data folder does not exist yet; creating it is left to the service.
  SqlService svc{dir.path / "data"};

  // Loading already creates the page's tables, kv among them, so this statement finds the table
  // present and also proves that repeating it does no harm.
  void SetUp() override {
    ASSERT_TRUE(svc.load("main", kDb).has_value());
    ASSERT_TRUE(svc.execute("main", kDb, "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                            Json::array())
                    .has_value());
  }
  // Reports a failure without stopping the test and then returns a null value. On success the
  // result is an array whose first element is the number of rows changed.
  Json exec(const std::string& q, Json values = Json::array(), const char* owner = "main") {
    auto r = svc.execute(owner, kDb, q, values);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r ? *r : Json();
  }
  // Counterpart of exec for queries: an array with one object per row.
  Json rows(const std::string& q, Json values = Json::array(), const char* owner = "main") {
    auto r = svc.select(owner, kDb, q, values);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r ? *r : Json();
  }
};

TEST(SqlCheckDb, OnlyTheOneFileName) {
  EXPECT_TRUE(nysk::sql::check_db("sqlite:nysk.db").has_value());
  // Each entry is a near miss: a path, a query suffix, different case, a trailing space or a
  // missing prefix. Tidying the name before comparing it would let some of these through.
  for (const char* db : {"sqlite:other.db", "sqlite:../nysk.db", "sqlite:/tmp/nysk.db", "sqlite:nysk.db?mode=ro",
                         "sqlite:./nysk.db", "sqlite:sub/nysk.db", "nysk.db", "sqlite:", "sqlite::memory:",
                         "sqlite:NYSK.DB", "sqlite:nysk.db ", "sqlite:file:nysk.db"}) {
    auto r = nysk::sql::check_db(db);
    ASSERT_FALSE(r.has_value()) << db;
    EXPECT_NE(r.error().find("只能打开 sqlite:nysk.db"), std::string::npos) << r.error();
  }
}

TEST_F(SqlServiceTest, LoadOpensOnlyNyskDbInTheDataFolder) {
  EXPECT_TRUE(fs::exists(dir.path / "data" / "nysk.db"));
  EXPECT_EQ(*svc.load("main", kDb), "sqlite:nysk.db");
  auto other = svc.load("mini", "sqlite:../escape.db");
  EXPECT_FALSE(other.has_value());
  // Checks the very place the refused name would have reached, one level above the data folder.
  EXPECT_FALSE(fs::exists(dir.path / "escape.db"));
  EXPECT_FALSE(svc.execute("main", "sqlite:/tmp/x.db", "SELECT 1", Json::array()).has_value());
  // The file is in write-ahead-log mode.
  EXPECT_EQ(rows("PRAGMA journal_mode")[0]["journal_mode"], "wal");
}

TEST_F(SqlServiceTest, ValuesAreBoundNeverSpliced) {
  // Spliced into the statement text, this value would close the string literal and drop the table.
  // Bound as a parameter, it is merely an odd key that must come back unchanged.
  const std::string evil = "x'); DROP TABLE kv; --";
  const char* upsert = "INSERT INTO kv (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = $2";
  EXPECT_EQ(exec(upsert, Json::array({evil, "\"v1\""})), Json::array({1, 1}));
  // The key exists now, so the conflict branch runs and still counts as one changed row. $2
  // appears twice in the statement but takes a single value.
  EXPECT_EQ(exec(upsert, Json::array({evil, "\"v2\""}))[0], 1);
  Json got = rows("SELECT key, value FROM kv WHERE key = $1", Json::array({evil}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["key"], evil);
  EXPECT_EQ(got[0]["value"], "\"v2\"");
  // Numbers refer to positions, whatever order they appear in.
  EXPECT_EQ(rows("SELECT $2 AS b, $1 AS a", Json::array({"first", "second"})),
            Json::parse(R"([{"b":"second","a":"first"}])"));
  // Too few values is an error, not a silent NULL.
  EXPECT_FALSE(svc.execute("main", kDb, upsert, Json::array({"only-key"})).has_value());
  // Named parameters are refused; positions only.
  EXPECT_FALSE(svc.select("main", kDb, "SELECT :name", Json::array({"x"})).has_value());
}

TEST_F(SqlServiceTest, RowsAreObjectsKeyedByColumnWithJsonTypes) {
  // One column for each conversion. A blob comes back as an array of byte values, a bound true as
  // 1, and a bound object as its JSON text, since SQLite has no type of its own for the last two.
  Json got = rows("SELECT 1 AS i, 2.5 AS f, 't' AS s, NULL AS n, x'0102' AS b, $1 AS yes, $2 AS obj",
                  Json::array({true, Json{{"k", 1}}}));
  EXPECT_EQ(got, Json::parse(R"([{"i":1,"f":2.5,"s":"t","n":null,"b":[1,2],"yes":1,"obj":"{\"k\":1}"}])"));
  // No matching rows give an empty array, not null, so callers can loop without a check.
  EXPECT_EQ(rows("SELECT key FROM kv WHERE 0"), Json::array());
  EXPECT_EQ(exec("INSERT INTO kv (key, value) VALUES ('a', '1'), ('b', '2')"), Json::array({2, 2}));
  EXPECT_EQ(rows("SELECT key FROM kv ORDER BY key"), Json::parse(R"([{"key":"a"},{"key":"b"}])"));
}

TEST_F(SqlServiceTest, AttachDetachExtensionsAndCopiesElsewhereAreRefused) {
  const fs::path outside = dir.path / "outside.db";
  struct Case {
    std::string query;
  } cases[] = {
      {"ATTACH DATABASE '" + outside.string() + "' AS other"},
      {"DETACH DATABASE other"},
      {"SELECT load_extension('/tmp/libevil.so')"},
      {"VACUUM INTO '" + outside.string() + "'"},
  };
  for (const auto& c : cases) {
    auto r = svc.execute("main", kDb, c.query, Json::array());
    EXPECT_FALSE(r.has_value()) << c.query;
  }
  // An error alone is not enough: a refused statement must not have created the file before
  // failing.
  EXPECT_FALSE(fs::exists(outside));
}

// What a hostile page may try through the SQL service; each is refused and changes nothing.
TEST_F(SqlServiceTest, DefensiveConnectionRefusesWhatThePageMustNotDo) {
  const fs::path outside = dir.path / "elsewhere.db";
  // Written first so that the check at the end can show the data survived all the refused
  // statements.
  exec("INSERT INTO kv (key, value) VALUES ('k', '1')");
  struct Case {
    std::string query;
  } cases[] = {
      // A tokenizer pointer from the page would be called by SQLite; the one-argument form hands one out.
      {"SELECT fts3_tokenizer('x', x'4141414141414141')"},
      {"SELECT fts3_tokenizer('simple')"},
      {"SELECT FTS3_Tokenizer('porter')"},
      {"PRAGMA writable_schema = ON"},
      {"PRAGMA writable_schema(1)"},
      {"PRAGMA synchronous = OFF"},
      {"PRAGMA main.synchronous = 0"},
      {"PRAGMA temp_store_directory = '" + dir.path.string() + "'"},
      {"PRAGMA journal_mode = DELETE"},
      {"PRAGMA journal_mode(MEMORY)"},
      {"PRAGMA locking_mode = EXCLUSIVE"},
      {"PRAGMA temp_store = MEMORY"},
      {"PRAGMA mmap_size = 1000000"},
      {"PRAGMA busy_timeout = 0"},
      {"PRAGMA trusted_schema = ON"},
      {"PRAGMA schema_version = 99"},
      {"PRAGMA ignore_check_constraints = ON"},
      {"PRAGMA query_only = ON"},
      {"SELECT * FROM pragma_journal_mode('delete')"},
      {"ATTACH DATABASE '" + outside.string() + "' AS other"},
      {"VACUUM INTO '" + outside.string() + "'"},
      {"UPDATE sqlite_master SET sql = 'x' WHERE name = 'kv'"},
      {"INSERT INTO kv VALUES ('a','1'); PRAGMA synchronous = OFF"},
  };
  for (const auto& c : cases) {
    auto r = svc.select("main", kDb, c.query, Json::array());
    EXPECT_FALSE(r.has_value()) << c.query;
  }
  EXPECT_FALSE(fs::exists(outside));
  // The shell's own settings stand, and reading them is still fine.
  EXPECT_EQ(rows("PRAGMA journal_mode")[0]["journal_mode"], "wal");
  EXPECT_EQ(rows("PRAGMA writable_schema")[0]["writable_schema"], 0);
  // In SQLite, 2 is FULL, the level that the two refused statements tried to lower.
  EXPECT_EQ(rows("PRAGMA synchronous")[0]["synchronous"], 2);
  EXPECT_EQ(rows("PRAGMA busy_timeout")[0]["timeout"], 5000);
  EXPECT_EQ(rows("SELECT value FROM kv WHERE key = 'k'")[0]["value"], "1");
  // Full-text tables still work with the built-in tokenizers.
  exec("CREATE VIRTUAL TABLE notes USING fts4(body, tokenize=porter)");
  exec("INSERT INTO notes (body) VALUES ('defensive settings')");
  EXPECT_EQ(rows("SELECT count(*) AS n FROM notes WHERE notes MATCH 'settings'")[0]["n"], 1);
  // Informational PRAGMAs with an argument are reads.
  EXPECT_EQ(rows("PRAGMA table_info(kv)").size(), 2u);
}

// The connection runs the page's schema itself, so the page sends no CREATE statements.
TEST(SqlSchema, OpenCreatesThePagesEightTables) {
  // If the file cannot be opened the list stays empty and the comparison below fails, so a moved
  // schema does not go unnoticed.
  std::ifstream in(fs::path(NYSK_SOURCE_DIR) / "web" / "data" / "schema.ts");
  std::vector<std::string> page;
  // Relies on the layout of schema.ts: each statement must fit on one line and begin in the first
  // column. Everything from the last semicolon on is cut off, which matches statements stored
  // without one.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("CREATE TABLE IF NOT EXISTS ", 0) == 0) page.push_back(line.substr(0, line.find_last_of(';')));
  EXPECT_EQ(nysk::sql::schema_statements(), page);
  TempDir dir;
  SqlService svc{dir.path / "data"};
  ASSERT_TRUE(svc.load("main", kDb).has_value());
  // Ordering by rowid lists the tables in the order they were created, so the names below check
  // the sequence as well.
  auto tables = svc.select("main", kDb, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid", Json::array());
  ASSERT_TRUE(tables.has_value());
  Json names = Json::array();
  for (const auto& row : *tables) names.push_back(row["name"]);
  EXPECT_EQ(names, Json({"kv", "conversations", "messages", "events", "todos", "reminders", "memory_facts", "settings"}));
  // A second connection on the same file creates nothing and loses nothing.
  ASSERT_TRUE(svc.execute("main", kDb, "INSERT INTO kv VALUES ('k', '1')", Json::array()).has_value());
  // Loading under another owner runs the schema again on a file that already has the tables and a
  // row.
  ASSERT_TRUE(svc.load("mini", kDb).has_value());
  EXPECT_EQ((*svc.select("mini", kDb, "SELECT value FROM kv", Json::array()))[0]["value"], "1");
}

// Rests on SQLite undoing the whole statement when one of its rows violates a constraint.
TEST_F(SqlServiceTest, AMultiRowWriteIsAllOrNothing) {
  const char* many =
      "INSERT INTO kv (key, value) VALUES ($1, $2), ($3, $4) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
  exec(many, Json::array({"events", "[1]", "todos", "[2]"}));
  // The second row breaks NOT NULL: the first row is not written either.
  EXPECT_FALSE(svc.execute("main", kDb, many, Json::array({"events", "[9]", "todos", nullptr})).has_value());
  // The value for events must still be [1]. A result of [9] would mean that the first row had
  // stayed although the second failed.
  EXPECT_EQ(rows("SELECT key, value FROM kv ORDER BY key"),
            Json::parse(R"([{"key":"events","value":"[1]"},{"key":"todos","value":"[2]"}])"));
}

TEST_F(SqlServiceTest, OneStatementPerCallAndErrorsAreReported) {
  // The extra statement has to be noticed before the first one runs. Noticed afterwards, the row
  // would already be in the table and the count below would be 1.
  auto two = svc.execute("main", kDb, "INSERT INTO kv VALUES ('a','1'); DROP TABLE kv", Json::array());
  EXPECT_FALSE(two.has_value());
  EXPECT_EQ(rows("SELECT count(*) AS n FROM kv")[0]["n"], 0);  // nothing of it ran
  auto bad = svc.select("main", kDb, "SELECT * FROM nowhere", Json::array());
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().find("no such table"), std::string::npos) << bad.error();
  // A trailing semicolon is fine.
  exec("INSERT INTO kv VALUES ('a','1');");
}

// Connections belong to owners: focus never loaded and is refused, although main has the same file
// open. After close an owner may load again, but close_all is final and refuses even a new load.
TEST_F(SqlServiceTest, CallsBeforeLoadAndAfterCloseFail) {
  EXPECT_FALSE(svc.select("focus", kDb, "SELECT 1", Json::array()).has_value());
  ASSERT_TRUE(svc.close("main", kDb).has_value());
  EXPECT_FALSE(svc.select("main", kDb, "SELECT 1", Json::array()).has_value());
  ASSERT_TRUE(svc.load("main", kDb).has_value());
  EXPECT_EQ(rows("SELECT 1 AS one")[0]["one"], 1);
  svc.close_all();
  EXPECT_FALSE(svc.load("main", kDb).has_value());
}

// The keys main0, main1 and so on never collide with mini0, mini1, so a failed insert points to
// the connections getting in each other's way, not to a duplicate key.
TEST_F(SqlServiceTest, TwoConnectionsWritingAtOnce) {
  ASSERT_TRUE(svc.load("mini", kDb).has_value());
  constexpr int kEach = 300;
  auto writer = [&](const char* owner) {
    for (int i = 0; i < kEach; ++i) {
      auto r = svc.execute(owner, kDb, "INSERT INTO kv (key, value) VALUES ($1, $2)",
                           Json::array({std::string(owner) + std::to_string(i), std::to_string(i)}));
      // Inside the lambda a failed ASSERT ends just this writer's loop, so the joins below still
      // take place.
      ASSERT_TRUE(r.has_value()) << owner << " " << i << ": " << r.error();
    }
  };
  std::thread a(writer, "main"), b(writer, "mini");
  a.join();
  b.join();
  // Counts through mini, so the rows committed by main must be visible there: 2 * 300 = 600.
  EXPECT_EQ(rows("SELECT count(*) AS n FROM kv", Json::array(), "mini")[0]["n"], 2 * kEach);
}

// Queues 50 jobs for one owner without waiting for them. Each captures its own copy of i; the
// other captures are references, which is fine because close_all returns only after the jobs have
// run.
TEST_F(SqlServiceTest, SubmittedCallsRunInOrderAndCloseAllDrainsThem) {
  std::vector<int> order;
  std::mutex mu;
  for (int i = 0; i < 50; ++i)
    svc.submit("main", [&, i] {
      exec("INSERT INTO kv (key, value) VALUES ($1, '1')", Json::array({std::to_string(i)}));
      std::lock_guard lock(mu);
      order.push_back(i);
    });
  svc.close_all();
  // Read without the lock, since no job can be running any more.
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  // Closed cleanly: the log was folded back into the file.
  EXPECT_FALSE(fs::exists(dir.path / "data" / "nysk.db-wal"));
  // Opens the file directly, bypassing the service, to prove that the rows are in the database
  // file itself.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path / "data" / "nysk.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM kv", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 50);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace

// Both windows open a brand-new database at once, create the schema, write and read: no call may
// fail with "database is locked" (the stores would go read-only for the whole session).
TEST(SqlFirstStart, WindowsOpeningAFreshDatabaseTogetherNeverSeeALock) {
  // A clash depends on timing, so the race is repeated on a new file each time; once the schema
  // exists, the risky first moment is over.
  for (int round = 0; round < 20; ++round) {
    TempDir dir;
    SqlService svc{dir.path / "data"};
    std::vector<std::string> failures;
    std::mutex mu;
    // Runs as one window from load to last write. The owner name is taken by value because each
    // thread needs its own.
    auto window = [&](std::string owner) {
      // Returns nothing, so "return note(...)" both records the failure and ends this window's
      // work. The lock is needed because all three threads append to the same list.
      auto note = [&](const std::string& what, const std::string& err) {
        std::lock_guard lock(mu);
        failures.push_back(owner + " " + what + ": " + err);
      };
      if (auto r = svc.load(owner, kDb); !r) return note("load", r.error());
      for (const char* table : {"kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)", "events (id TEXT PRIMARY KEY)",
                                "todos (id TEXT PRIMARY KEY)"})
        if (auto r = svc.execute(owner, kDb, std::string("CREATE TABLE IF NOT EXISTS ") + table, Json::array()); !r)
          return note("schema", r.error());
      // Alternates a read with a write, so each connection keeps switching between the two while
      // the others are writing. The key prefs is never stored, and an empty answer counts as
      // success.
      for (int i = 0; i < 20; ++i) {
        if (auto r = svc.select(owner, kDb, "SELECT value FROM kv WHERE key = $1", Json::array({"prefs"})); !r)
          return note("select", r.error());
        if (auto r = svc.execute(owner, kDb,
                                 "INSERT INTO kv (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = "
                                 "excluded.value",
                                 Json::array({owner + std::to_string(i), "{}"}));
            !r)
          return note("write", r.error());
      }
    };
    std::thread a(window, "main"), b(window, "mini"), c(window, "focus");
    a.join();
    b.join();
    c.join();
    // The threads have been joined, so the list needs no lock here. The message is evaluated only
    // when the assertion fails, which is why calling front() is valid: the list then has an entry.
    ASSERT_TRUE(failures.empty()) << "round " << round << ": " << failures.front();
  }
}
