/*
 * Copies an older data folder into the current one by way of a staging folder, leaving the source
 * as it was. The copy is checked by size, its top-level entries are renamed into place with the
 * database last, and then a note and a marker are written. The order matters: a marker or a
 * present nysk.db stops later runs, so a run broken off before either exists is simply redone at
 * the next start. Staging sits inside the data folder so that the renames normally stay on one
 * file system.
 */
#include "lib/migration.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>
#include <vector>

#include "framework/files.h"
#include "framework/paths.h"
#include "lib/toasts.h"

namespace nysk {

namespace fs = std::filesystem;

namespace {

// The copy and the check both consult this list; if just the copy did, the check would report the
// skipped entries as missing.
constexpr std::array<std::string_view, 3> kNeverCopied = {".migrated-from-legacy", ".migrating", "local-ai"};

bool never_copied(const fs::path& name) {
  return std::ranges::find(kNeverCopied, name.string()) != kNeverCopied.end();
}

// Nothing when the step that set `ec` went well, else what failed on `path`, and why.
fw::Result<void> done(const std::string& what, const fs::path& path, const std::error_code& ec) {
  if (ec) return fw::fail(what + " " + path.string() + ": " + ec.message());
  return {};
}

bool is_plain_dir(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is not a folder here and is
  // compared by its own size instead of being walked.
  auto st = fs::symlink_status(p, ec);
  return !ec && fs::is_directory(st);
}

// A non-directory entry's own size (a link's size is that of the link, not its target).
std::optional<uint64_t> own_size(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return uint64_t(st.st_size);
}

fw::Result<std::vector<fs::path>> list_dir(const fs::path& dir) {
  std::vector<fs::path> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename());
  // An error midway fails the whole listing. A silently shortened list would let the copy and the
  // check agree while files are missing.
  TRY(done("读不了目录", dir, ec));
  return names;
}

// attachments, the two companions, the rest by byte value, and the database last.
std::vector<std::string> move_order(const std::vector<std::string>& copied) {
  // For example, nysk.db, b, nysk.db-wal and a come out as nysk.db-wal, a, b, nysk.db.
  std::vector<std::string> order;
  for (const char* first : {"attachments", "nysk.db-shm", "nysk.db-wal"})
    if (std::ranges::find(copied, first) != copied.end()) order.push_back(first);
  std::vector<std::string> rest;
  for (const auto& name : copied)
    if (name != "attachments" && name != "nysk.db-shm" && name != "nysk.db-wal" && name != "nysk.db")
      rest.push_back(name);
  std::ranges::sort(rest);
  order.insert(order.end(), rest.begin(), rest.end());
  // The database's presence makes the next run stop, so its companions must be in place before it.
  // SQLite may still hold committed changes in the -wal file alone.
  if (std::ranges::find(copied, "nysk.db") != copied.end()) order.push_back("nysk.db");
  return order;
}

fw::Result<void> write_text(const fs::path& path, const std::string& text) {
  if (!fw::write_file(path, text)) return fw::fail("写不了 " + path.string());
  return {};
}

}  // namespace

std::string MigrateOutcome::text() const {
  switch (kind) {
    case Kind::NoLegacy:
      return "NoLegacy";
    case Kind::SamePath:
      return "SamePath";
    case Kind::AlreadyDone:
      return "AlreadyDone";
    case Kind::NewerPresent:
      return "NewerPresent";
    case Kind::Migrated:
      return "Migrated { files: " + std::to_string(files) + " }";
  }
  return "";
}

fs::path previous_folder(const fs::path& data_dir, std::string_view legacy_name) {
  fs::path parent = data_dir.parent_path();
  // A path without a parent, or the root, which is its own parent, gives the data folder back, and
  // the migration takes that as SamePath. Otherwise "/d/new" with the name "old" gives "/d/old".
  if (parent.empty() || parent == data_dir) return data_dir;
  return parent / legacy_name;
}

fw::Result<void> copy_tree(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  // The type is read without following links. A source whose type cannot be read falls through to
  // copy_file, whose error then becomes the result.
  auto st = fs::symlink_status(source, ec);
  const bool link = !ec && fs::is_symlink(st);
  if (!ec && fs::is_directory(st)) {
    fs::create_directories(destination, ec);
    TRY(done("建不了目录", destination, ec));
    for (const auto& name : TRY(list_dir(source))) TRY(copy_tree(source / name, destination / name));
    return {};
  }
  // Needed when a single file is copied directly; within the recursion the parent exists already.
  fs::create_directories(destination.parent_path(), ec);
  TRY(done("建不了目录", destination.parent_path(), ec));
  if (link) {
    fs::copy_symlink(source, destination, ec);
    return done("复制不了链接", source, ec);
  }
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
  return done("复制不了", source, ec);
}

fw::Result<void> verify_copied_tree(const fs::path& source, const fs::path& staging) {
  // The walk follows the source, so an entry missing from staging or of another size fails, while
  // extra entries in staging go unnoticed. Sizes are compared, not contents: a 10-byte file that
  // arrived with 7 bytes fails, one with 10 different bytes passes.
  for (const auto& name : TRY(list_dir(source))) {
    if (never_copied(name)) continue;
    const fs::path from = source / name, to = staging / name;
    if (is_plain_dir(from)) {
      TRY(verify_copied_tree(from, to));
      continue;
    }
    auto want = own_size(from);
    if (!want) return fw::fail("读不了 " + from.string());
    auto got = own_size(to);
    if (!got || *got != *want)
      return fw::fail("校验没过:" + from.string() + " 应当 " + std::to_string(*want) + " 字节,暂存里是 " +
                      (got ? std::to_string(*got) : std::string("根本不在")));
  }
  return {};
}

fw::Result<void> write_provenance_note(const fs::path& data_dir, const fs::path& previous) {
  std::string text = "这份数据是从下面这个目录搬过来的:\n\n  " + previous.string() +
                     "\n\n老目录**没有删** —— 你的东西在两边都在。确认新版一切正常之后,\n"
                     "你可以自己删掉老目录;我们不会替你删。\n\n"
                     "⚠ 有一样没搬:local-ai(本地模型)。它可以重新下载,\n"
                     "所以没有为它多占一份磁盘。需要时在设置里重新下载即可。\n";
  return write_text(data_dir / kNoteName, text);
}

fw::Result<MigrateOutcome> migrate_legacy_data(const fs::path& data_dir, std::string_view legacy_name) {
  using Kind = MigrateOutcome::Kind;
  const fs::path previous = previous_folder(data_dir, legacy_name);
  // This and the next three tests return before anything is written, so a start with nothing to do
  // leaves the disk unchanged.
  if (previous == data_dir) return MigrateOutcome{Kind::SamePath};
  std::error_code ec;
  auto st = fs::symlink_status(previous, ec);
  // A link in place of the old folder also counts as NoLegacy, because its status is not followed.
  if (ec || !fs::is_directory(st)) return MigrateOutcome{Kind::NoLegacy};
  // Testing the link's own status makes even a dangling link count as present, here and for the
  // database.
  if (fs::exists(fs::symlink_status(data_dir / kMarkerName, ec))) return MigrateOutcome{Kind::AlreadyDone};
  if (fs::exists(fs::symlink_status(data_dir / "nysk.db", ec))) return MigrateOutcome{Kind::NewerPresent};

  fs::create_directories(data_dir, ec);
  TRY(done("建不了数据目录", data_dir, ec));
  const fs::path staging = data_dir / kStagingName;
  // A staging folder left by a broken-off run may be half filled, so it is discarded and the copy
  // starts afresh.
  fs::remove_all(staging, ec);
  TRY(done("清不掉上次的暂存目录", staging, ec));
  fs::create_directory(staging, ec);
  TRY(done("建不了暂存目录", staging, ec));

  std::vector<std::string> copied;
  for (const auto& name : TRY(list_dir(previous))) {
    if (never_copied(name)) continue;
    TRY(copy_tree(previous / name, staging / name));
    copied.push_back(name.string());
  }
  // Must come before the first rename: a failed check then leaves everything in the data folder
  // outside staging unchanged.
  TRY(verify_copied_tree(previous, staging));

  // Counts what this run moved. If five entries were copied and two already existed, the result
  // says 3, and the two unused copies go away with staging.
  size_t moved = 0;
  for (const auto& name : move_order(copied)) {
    const fs::path target = data_dir / name;
    // Whatever already sits in the data folder is newer than the old copy: keep it.
    if (fs::exists(fs::symlink_status(target, ec))) {
      std::fprintf(stderr, "[migrate] 数据目录里已有 %s,保留不动\n", name.c_str());
      continue;
    }
    fs::rename(staging / name, target, ec);
    TRY(done("搬不过去", staging / name, ec));
    ++moved;
  }
  fs::remove_all(staging, ec);  // a leftover is cleared next time

  TRY(write_provenance_note(data_dir, previous));
  // Written last, so it stands for a run whose earlier required steps succeeded. If the note
  // fails, there is no marker, and a database already in place makes the next start report
  // NewerPresent.
  TRY(write_text(data_dir / kMarkerName, "from=" + previous.string() + "\n"));
  return MigrateOutcome{Kind::Migrated, moved};
}

std::optional<MigrateOutcome> run_legacy_migration(const fw::Result<fs::path>& data_root, std::string_view identifier,
                                                   std::string_view legacy_name, const Notifier& notify) {
  // Nothing is returned both here and after a failed migration, but this case is only logged and
  // the user is not notified.
  if (!data_root) {
    std::fprintf(stderr, "[migrate] 取不到数据目录,跳过: %s\n", data_root.error().c_str());
    return std::nullopt;
  }
  // Both folders share the root: with root "/r", identifier "x" and legacy name "y", data goes
  // from "/r/y" to "/r/x". Equal names end as SamePath.
  const fs::path data_dir = *data_root / identifier;
  auto outcome = migrate_legacy_data(data_dir, legacy_name);
  if (!outcome) {
    std::fprintf(stderr, "[migrate] 失败: %s\n", outcome.error().c_str());
    // The notifier may be empty, and calling an empty std::function throws.
    if (notify)
      notify("栖禾:老数据还没搬过来", "这一版换了数据目录,而搬家没成功(原因:" + outcome.error() +
                                            ")。你的东西一个字节都没少,还在:" +
                                            previous_folder(data_dir, legacy_name).string() + "。请把这句话发给我们。");
    return std::nullopt;
  }
  std::fprintf(stderr, "[migrate] %s\n", outcome->text().c_str());
  return *outcome;
}

void run_legacy_migration(fw::App& app) {
  fs::path root = fw::user_data_root();
  // An empty root becomes an error here; joined with the identifier it would give a path relative
  // to the working directory.
  fw::Result<fs::path> data_root = root.empty() ? fw::Result<fs::path>(fw::fail("没有用户数据目录")) : root;
  // The callback runs before this call returns, so capturing `app` by reference is enough.
  run_legacy_migration(data_root, app.context().identifier, kLegacyFolderName,
                       [&app](const std::string& title, const std::string& body) {
                         if (auto shown = show_plain_notification(app, title, body); !shown)
                           std::fprintf(stderr, "[migrate] 通知没能显示: %s —— %s\n", title.c_str(), body.c_str());
                       });
}

}  // namespace nysk
