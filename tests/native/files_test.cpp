// The shared file module: whole reads and writes, atomic replace, private folders.
#include "framework/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/open_uri.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Keeps the permission and special bits and drops the file type. The struct starts zeroed, so a
// path that cannot be read gives 0, which matches none of the modes expected here.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(PrivateFolder, CreatedOrTightenedTo0700) {
  support::TempDir t;
  struct Case {
    const char* what;
    void (*prepare)(const fs::path&);
    bool ok;
  } cases[] = {
      {"absent, with absent parents", [](const fs::path&) {}, true},
      {"open to everyone",
       [](const fs::path& d) {
         fs::create_directories(d);
         ::chmod(d.c_str(), 0755);
       },
       true},
      {"group-writable",
       [](const fs::path& d) {
         fs::create_directories(d);
         ::chmod(d.c_str(), 0775);
       },
       true},
      {"already private",
       [](const fs::path& d) {
         fs::create_directories(d);
         ::chmod(d.c_str(), 0700);
       },
       true},
      {"a file in the way", [](const fs::path& d) { support::write_file(d, "x"); }, false},
  };
  // The counter gives each case its own tree. The folder's parents are absent at first, so the
  // cases that prepare nothing make the call create the whole chain.
  int n = 0;
  for (const auto& c : cases) {
    fs::path dir = t.path / std::to_string(n++) / "a" / "app.nysk.desktop";
    c.prepare(dir);
    auto r = fw::make_private_folder(dir);
    EXPECT_EQ(r.has_value(), c.ok) << c.what;
    // On failure there is no folder whose mode could be checked: a plain file sits at that path.
    if (c.ok) {
      EXPECT_EQ(mode_of(dir), 0700u) << c.what;
    }
  }
}

TEST(Files, ReplaceIsWholeAndLeavesNoTemporary) {
  support::TempDir t;
  fs::path file = t.path / "state.json";
  ASSERT_TRUE(fw::replace_file(file, std::string_view("first")).has_value());
  // The second text has another length, so appended or leftover bytes from the first would show in
  // the read below.
  ASSERT_TRUE(fw::replace_file(file, std::string_view("second, longer")).has_value());
  EXPECT_EQ(*fw::read_text_file(file), "second, longer");
  EXPECT_FALSE(fs::exists(t.path / "state.json.tmp"));
  // A folder where the file should go: the old state is untouched and no temporary stays behind.
  fs::create_directories(t.path / "busy" / "inner");
  EXPECT_FALSE(fw::replace_file(t.path / "busy", std::string_view("x")).has_value());
  // `inner` must survive, which shows that the folder was not emptied to make room for the file.
  EXPECT_TRUE(fs::is_directory(t.path / "busy" / "inner"));
  EXPECT_FALSE(fs::exists(t.path / "busy.tmp"));
  EXPECT_FALSE(fw::read_file(t.path / "missing").has_value());
}

TEST(Files, HoldsOnlyTheExactBytes) {
  support::TempDir t;
  fs::path file = t.path / "icon.png";
  // A missing file does not count as an empty one, even when the bytes asked for are empty.
  EXPECT_FALSE(fw::file_holds(file, ""));  // missing
  // The length is given because the text contains a zero byte; without it the view would end after
  // "PNG", at 3 bytes instead of 8.
  ASSERT_TRUE(fw::write_file(file, std::string_view("PNG\0data", 8)).has_value());
  EXPECT_TRUE(fw::file_holds(file, std::string_view("PNG\0data", 8)));
  // The part before the zero byte, the same length with a different last byte, one byte too many,
  // and nothing. A comparison that stopped at the zero byte or looked only at the size would
  // accept one of the first two.
  for (std::string_view other : {std::string_view("PNG"), std::string_view("PNG\0datb", 8),
                                 std::string_view("PNG\0data+", 9), std::string_view("")})
    EXPECT_FALSE(fw::file_holds(file, other)) << other.size();
  EXPECT_FALSE(fw::file_holds(t.path, ""));  // a folder
}

// The mode asked for is the mode given, whatever the umask (a program replaced by an update must run).
TEST(Files, ReplaceGivesTheExactMode) {
  support::TempDir t;
  // This umask would turn 0755 into 0700 and 0644 into 0600 if the mode were only passed at
  // creation. It applies to the whole process, so it is restored before the assertions, which can
  // leave the test early.
  mode_t old = ::umask(077);
  auto program = fw::replace_file(t.path / "nysk", std::string_view("new program"), 0755);
  auto entry = fw::replace_file(t.path / "entry.desktop", std::string_view("[Desktop Entry]"));
  ::umask(old);
  ASSERT_TRUE(program.has_value()) << program.error();
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(mode_of(t.path / "nysk"), 0755u);
  // No mode was passed for this file, so 0644 is the default.
  EXPECT_EQ(mode_of(t.path / "entry.desktop"), 0644u);
}

TEST(Files, ReadSomeReadsInPiecesToTheEnd) {
  support::TempDir t;
  // 10003 bytes do not fit one 4096-byte buffer: full reads would give 4096, 4096 and 1811 bytes,
  // then 0. The different tail shows a lost or repeated last piece.
  std::string text(10000, 'x');
  text += "end";
  ASSERT_TRUE(fw::write_file(t.path / "f", text).has_value());
  auto f = fw::Fd::open(t.path / "f", O_RDONLY);
  ASSERT_TRUE(f.has_value());
  std::string got;
  char buf[4096];
  for (;;) {
    auto n = f->read_some(buf, sizeof buf);
    ASSERT_TRUE(n.has_value());
    ASSERT_LE(*n, sizeof buf);
    // Zero means the end of the file; a failure comes as an error and was ruled out above.
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_EQ(got, text);
  // A folder can be opened for reading but not read as bytes, so this must be an error and not an
  // end of file.
  auto dir = fw::Fd::open(t.path, O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(dir.has_value());
  EXPECT_FALSE(dir->read_some(buf, sizeof buf).has_value());
}

}  // namespace

namespace {

// Only web, mail and phone addresses leave for the default application; the rest is refused in Chinese.
TEST(Opener, OnlyWebMailAndPhoneAddresses) {
  struct Case {
    const char* uri;
    bool openable;
  } cases[] = {
      {"https://example.com/legal/terms.html", true},
      {"http://127.0.0.1:8080/", true},
      {"mailto:feedback@example.com", true},
      {"tel:+861012345678", true},
      {"HTTPS://example.com/", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/x", false},
      {"javascript:alert(1)", false},
      {"nysk://say?text=x", false},
      {"smb://server/share", false},
      {"/usr/bin/xterm", false},
      {"data:text/html,<b>x</b>", false},
      {"", false},
      {"https://", false},
      {" https://example.com/", false},
      {"httpsx://example.com/", false},
      {"mailto", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::is_openable_address(c.uri), c.openable) << c.uri;
    // Openable addresses stop here, because open_uri would really start the default application on
    // the machine running the tests.
    if (c.openable) continue;
    auto r = fw::open_uri(c.uri);
    ASSERT_FALSE(r.has_value()) << c.uri;
    // The message ends with the address exactly as given, so for the empty address it ends after
    // the colon and space.
    EXPECT_EQ(r.error(), std::string("不允许打开这个地址: ") + c.uri);
  }
}

}  // namespace
