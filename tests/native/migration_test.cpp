/*
 * Checks the move of user data from a previous folder into the current one: which entries arrive,
 * when nothing is done and what a failure leaves behind. Migration tests lay out both folders
 * under a new temporary root, call the migration, usually through run(), and compare the outcome,
 * the files and the stderr log. Files go through a staging folder first and are verified there; a
 * note and a marker are written last, and the marker makes later runs stop early.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/migration.h"

namespace fs = std::filesystem;
using nysk::MigrateOutcome;
using Kind = nysk::MigrateOutcome::Kind;

namespace {

// Creates the parent folders, so naming a file is enough to lay out a tree. Existing content is
// replaced, and the temporary stream closes at the end of the statement, so the text is on disk
// for the next step.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text, so comparing with non-empty text also proves
// that the file exists.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// root/new is the data folder; root/old the previous one.
class Migration : public ::testing::Test {
 protected:
  fs::path root, data, old;
  struct Notice {
    std::string title, body;
  };
  std::vector<Notice> notices;

  void SetUp() override {
    // mkdtemp writes the chosen name into this buffer, so it has to be an array and not a string
    // literal.
    char tmpl[] = "/tmp/nysk-migrate-XXXXXX";
    root = mkdtemp(tmpl);
    data = root / "new";
    old = root / "old";
  }
  void TearDown() override { fs::remove_all(root); }

  // Returns no value when the migration fails; the reason then arrives as a notice.
  std::optional<MigrateOutcome> run() {
    return nysk::run_legacy_migration(root, "new", "old", [this](const std::string& t, const std::string& b) {
      notices.push_back({t, b});
    });
  }
};

TEST(MigrateOutcomeText, VariantNames) {
  EXPECT_EQ((MigrateOutcome{Kind::SamePath}).text(), "SamePath");
  EXPECT_EQ((MigrateOutcome{Kind::NoLegacy}).text(), "NoLegacy");
  EXPECT_EQ((MigrateOutcome{Kind::AlreadyDone}).text(), "AlreadyDone");
  EXPECT_EQ((MigrateOutcome{Kind::NewerPresent}).text(), "NewerPresent");
  EXPECT_EQ((MigrateOutcome{Kind::Migrated, 4}).text(), "Migrated { files: 4 }");
}

// The previous folder sits beside the data folder. "/" and a bare relative name have no such
// neighbour and come back unchanged.
TEST(PreviousFolder, BesideTheDataFolderOrItself) {
  EXPECT_EQ(nysk::previous_folder("/home/u/.local/share/app.nysk.desktop", "old"), "/home/u/.local/share/old");
  EXPECT_EQ(nysk::previous_folder("/", "old"), "/");
  EXPECT_EQ(nysk::previous_folder("relative", "old"), "relative");
}

TEST_F(Migration, SameNameAsTheIdentifierTouchesNothing) {
  write(root / "app.nysk.desktop" / "nysk.db", "db");
  testing::internal::CaptureStderr();
  // Takes the shipped folder name, which this test expects to equal the identifier: source and
  // target are then one folder, and neither marker nor staging may be created in it.
  auto r = nysk::run_legacy_migration(root, "app.nysk.desktop", nysk::kLegacyFolderName, nullptr);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->kind, Kind::SamePath);
  EXPECT_NE(log.find("[migrate] SamePath\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(root / "app.nysk.desktop" / nysk::kMarkerName));
  EXPECT_FALSE(fs::exists(root / "app.nysk.desktop" / nysk::kStagingName));
}

TEST_F(Migration, NoLegacyWhenMissingAFileOrALink) {
  EXPECT_EQ(run()->kind, Kind::NoLegacy);  // missing
  write(old, "a file");
  EXPECT_EQ(run()->kind, Kind::NoLegacy);
  fs::remove(old);
  write(root / "real" / "nysk.db", "db");
  fs::create_directory_symlink(root / "real", old);
  // The link leads to a folder with a database, yet the link itself does not count as a previous
  // folder.
  EXPECT_EQ(run()->kind, Kind::NoLegacy);
  EXPECT_FALSE(fs::exists(data / "nysk.db"));
}

// Both the marker and a database are present, and the marker decides. Once it is removed, the
// database alone must still stop the migration, or the old one would replace newer data.
TEST_F(Migration, MarkerComesBeforeTheDatabaseTest) {
  write(old / "nysk.db", "old");
  write(data / nysk::kMarkerName, "from=x\n");
  write(data / "nysk.db", "new");
  EXPECT_EQ(run()->kind, Kind::AlreadyDone);
  fs::remove(data / nysk::kMarkerName);
  EXPECT_EQ(run()->kind, Kind::NewerPresent);
  EXPECT_EQ(read(data / "nysk.db"), "new");
}

TEST_F(Migration, MovesEverythingButTheModelAndLeavesNoteAndMarker) {
  write(old / "nysk.db", "database");
  write(old / "nysk.db-wal", "wal");
  write(old / "attachments" / "a1" / "photo.png", "png bytes");
  write(old / "local-ai" / "model.gguf", "big");
  testing::internal::CaptureStderr();
  auto r = run();
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.has_value());
  // The database, its wal file and the photo make 3; the model under local-ai is neither copied
  // nor counted.
  EXPECT_EQ(*r, (MigrateOutcome{Kind::Migrated, 3}));
  EXPECT_NE(log.find("[migrate] Migrated { files: 3 }\n"), std::string::npos) << log;
  EXPECT_EQ(read(data / "nysk.db"), "database");
  EXPECT_EQ(read(data / "nysk.db-wal"), "wal");
  EXPECT_EQ(read(data / "attachments" / "a1" / "photo.png"), "png bytes");
  EXPECT_FALSE(fs::exists(data / "local-ai"));
  EXPECT_FALSE(fs::exists(data / nysk::kStagingName));
  EXPECT_EQ(read(data / nysk::kMarkerName), "from=" + old.string() + "\n");
  EXPECT_EQ(read(data / nysk::kNoteName),
            "这份数据是从下面这个目录搬过来的:\n\n  " + old.string() +
                "\n\n老目录**没有删** —— 你的东西在两边都在。确认新版一切正常之后,\n你可以自己删掉老目录;我们不会替你删。"
                "\n\n⚠ 有一样没搬:local-ai(本地模型)。它可以重新下载,\n所以没有为它多占一份磁盘。需要时在设置里重新下载即可。\n");
  // The previous folder is untouched.
  EXPECT_EQ(read(old / "nysk.db"), "database");
  EXPECT_EQ(read(old / "local-ai" / "model.gguf"), "big");
  // The next start stops at the marker.
  EXPECT_EQ(run()->kind, Kind::AlreadyDone);
  EXPECT_TRUE(notices.empty());
}

// With nothing to copy the outcome is still Migrated, and the marker is written just as after a
// real move.
TEST_F(Migration, EmptyPreviousFolderStillWritesNoteAndMarker) {
  fs::create_directories(old);
  EXPECT_EQ(*run(), (MigrateOutcome{Kind::Migrated, 0}));
  EXPECT_TRUE(fs::exists(data / nysk::kNoteName));
  EXPECT_TRUE(fs::exists(data / nysk::kMarkerName));
}

TEST_F(Migration, LeftoverStagingIsClearedFirst) {
  write(old / "nysk.db", "db");
  // Looks like the remains of an interrupted run. If staging were not cleared, stale.txt would
  // move into the data folder with the rest and the count would not be 1.
  write(data / nysk::kStagingName / "stale.txt", "from a crash");
  EXPECT_EQ(*run(), (MigrateOutcome{Kind::Migrated, 1}));
  EXPECT_FALSE(fs::exists(data / "stale.txt"));
  EXPECT_FALSE(fs::exists(data / nysk::kStagingName));
}

TEST_F(Migration, LinksAreCopiedAsLinksNeverFollowed) {
  write(root / "elsewhere" / "secret.txt", "outside the folder");
  write(old / "nysk.db", "db");
  fs::create_directory_symlink(root / "elsewhere", old / "outside");
  fs::create_symlink("nysk.db", old / "alias.db");
  // The database and the two links, each counted as one; the file behind the folder link is not.
  // The link targets are kept as written, one absolute and one relative.
  EXPECT_EQ(*run(), (MigrateOutcome{Kind::Migrated, 3}));
  ASSERT_TRUE(fs::is_symlink(data / "outside"));
  EXPECT_EQ(fs::read_symlink(data / "outside"), root / "elsewhere");
  EXPECT_TRUE(fs::is_symlink(data / "alias.db"));
  EXPECT_EQ(fs::read_symlink(data / "alias.db"), "nysk.db");
  EXPECT_EQ(read(root / "elsewhere" / "secret.txt"), "outside the folder");
}

TEST_F(Migration, EntriesAlreadyInTheDataFolderAreKept) {
  write(old / "nysk.db", "old db");
  write(old / "attachments" / "old.bin", "old");
  write(old / "notes.txt", "old notes");
  write(data / "attachments" / "new.bin", "newer");
  // The attachments folder already exists in the data folder and is kept as it is, without merging
  // old.bin into it. That leaves nysk.db and notes.txt, hence 2.
  EXPECT_EQ(*run(), (MigrateOutcome{Kind::Migrated, 2}));
  EXPECT_EQ(read(data / "attachments" / "new.bin"), "newer");
  EXPECT_FALSE(fs::exists(data / "attachments" / "old.bin"));
  EXPECT_EQ(read(data / "notes.txt"), "old notes");
  EXPECT_EQ(read(data / "nysk.db"), "old db");
}

TEST_F(Migration, CopyFailureStopsBeforeAnythingMovesAndNotifies) {
  write(old / "nysk.db", "db");
  write(old / "attachments" / "a.bin", "a");
  // A pipe is neither a file, a folder nor a link, so the copy fails. The database must not show
  // up in the data folder either, whichever entry was copied first.
  ASSERT_EQ(mkfifo((old / "attachments" / "pipe").c_str(), 0600), 0);  // cannot be copied
  testing::internal::CaptureStderr();
  auto r = run();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r.has_value());
  EXPECT_NE(log.find("[migrate] 失败: "), std::string::npos) << log;
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "栖禾:老数据还没搬过来");
  // A prefix test: the search may match only at position 0. The reason in the middle of the
  // message depends on the failure, so the text before and after it is checked separately.
  EXPECT_EQ(notices[0].body.rfind("这一版换了数据目录,而搬家没成功(原因:", 0), 0u) << notices[0].body;
  EXPECT_NE(notices[0].body.find(")。你的东西一个字节都没少,还在:" + old.string() + "。请把这句话发给我们。"),
            std::string::npos)
      << notices[0].body;
  EXPECT_FALSE(fs::exists(data / "nysk.db"));
  EXPECT_FALSE(fs::exists(data / "attachments"));
  EXPECT_FALSE(fs::exists(data / nysk::kMarkerName));
  EXPECT_EQ(read(old / "nysk.db"), "db");
}

TEST_F(Migration, NoteWriteFailureIsAFailure) {
  fs::create_directories(old);
  write(old / "nysk.db", "db");
  // Makes the note fail after the entries have moved. The marker must stay away, since it would
  // declare the run complete.
  fs::create_directories(data / nysk::kNoteName);  // a folder where the note goes
  EXPECT_FALSE(run().has_value());
  EXPECT_FALSE(fs::exists(data / nysk::kMarkerName));
  EXPECT_EQ(notices.size(), 1u);
  // The database moved; the next start ends at NewerPresent.
  EXPECT_EQ(run()->kind, Kind::NewerPresent);
}

TEST_F(Migration, DataRootLookupFailureSkips) {
  testing::internal::CaptureStderr();
  // A failed lookup of the root leaves no folder to work on: the result has no value, and the log
  // holds this single line with the lookup's own reason.
  auto r = nysk::run_legacy_migration(fw::Result<fs::path>(fw::fail("no home")), "new", "old", nullptr);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(log, "[migrate] 取不到数据目录,跳过: no home\n");
}

TEST_F(Migration, VerificationComparesSizesAtEveryLevel) {
  write(old / "nysk.db", "12345");
  write(old / "attachments" / "x.bin", "xx");
  // Never copied to staging. The first verification passes all the same, so local-ai is skipped
  // inside subfolders too and not only at the top.
  write(old / "attachments" / "local-ai" / "skip.bin", "not checked");
  fs::path staging = root / "staging";
  nysk::copy_tree(old / "nysk.db", staging / "nysk.db");
  nysk::copy_tree(old / "attachments" / "x.bin", staging / "attachments" / "x.bin");
  EXPECT_TRUE(nysk::verify_copied_tree(old, staging).has_value());

  // 3 bytes where the source has 5; the error names the source file and both sizes.
  write(staging / "nysk.db", "123");
  auto shorter = nysk::verify_copied_tree(old, staging);
  ASSERT_FALSE(shorter.has_value());
  EXPECT_EQ(shorter.error(), "校验没过:" + (old / "nysk.db").string() + " 应当 5 字节,暂存里是 3");

  // Restores the right size first, so that the missing attachment is the only difference left to
  // report.
  write(staging / "nysk.db", "12345");
  fs::remove(staging / "attachments" / "x.bin");
  auto missing = nysk::verify_copied_tree(old, staging);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "校验没过:" + (old / "attachments" / "x.bin").string() + " 应当 2 字节,暂存里是 根本不在");
}

}  // namespace
