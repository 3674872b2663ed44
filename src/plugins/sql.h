#pragma once
// The SQL service behind the key-value store: one SQLite file, nysk.db in the data folder.
// Each window gets its own connection; its calls run in order on a worker thread of their own.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/json.h"
#include "framework/result.h"

namespace nysk::sql {

// The one connection string the page may load.
inline constexpr const char* kDbName = "sqlite:nysk.db";
inline constexpr const char* kDbFile = "nysk.db";

// The eight CREATE TABLE IF NOT EXISTS statements of the key-value store, run at every open.
const std::vector<std::string>& schema_statements();

// "sqlite:nysk.db" is accepted; any other name, path or option is refused.
fw::Result<void> check_db(const std::string& db);

class Connection;

class SqlService {
 public:
  explicit SqlService(std::filesystem::path dir);
  ~SqlService();
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  // Opens (or reuses) the owner's connection; answers the connection string.
  fw::Result<std::string> load(const std::string& owner, const std::string& db);
  // Answers [rowsAffected, lastInsertId].
  fw::Result<fw::Json> execute(const std::string& owner, const std::string& db, const std::string& query,
                               const fw::Json& values);
  // Answers the rows as objects keyed by column name.
  fw::Result<fw::Json> select(const std::string& owner, const std::string& db, const std::string& query,
                              const fw::Json& values);
  fw::Result<void> close(const std::string& owner, const std::string& db);

  // Queues fn behind the owner's earlier calls (one worker thread per owner).
  void submit(const std::string& owner, std::function<void()> fn);
  // Lets every queued call finish, then closes every connection; later calls fail.
  void close_all();

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Owner;
  fw::Result<std::shared_ptr<Connection>> connection(const std::string& owner, const std::string& db);
  std::shared_ptr<Owner> owner_slot(const std::string& owner);

  std::filesystem::path path_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Owner>> owners_;
  bool closed_ = false;
};

// Closes the running program's databases cleanly (quit path); a no-op when none is open.
void close_all_databases(fw::App& app);

}  // namespace nysk::sql
