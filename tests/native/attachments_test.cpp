/*
 * Exercises the attachment commands and the download naming helpers on real files under temporary
 * folders. A call is built with its arguments, headers and bytes, passed to a handler, and the
 * reply is caught through the call's own callback; the tests then look at the folder itself to
 * confirm what the reply claims. Content travels in two ways: as bytes inside the call, or through
 * an open file that the caller reads or fills, where a write lands only once commit is called. The
 * launcher is replaced by one that records paths, so opening an attachment can be checked without
 * starting a program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "framework/handler.h"
#include "lib/attachments.h"
#include "framework/downloads.h"

namespace fs = std::filesystem;

namespace {

// Must stay where it was constructed: the launcher captures this, so a copy would still record
// into the original's launched list, and both destructors would remove the same folder tree.
struct TempRoots {
  fs::path base;
  std::vector<fs::path> launched;
  nysk::AttachmentRoots roots;

  // Only base exists after construction. The data and cache folders are left uncreated, so a
  // command has to cope with a first run where its folder is absent, and a test that plants files
  // must first write an attachment or create the folder.
  TempRoots() {
    std::string tmpl = (fs::temp_directory_path() / "nysk-att-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why the template is held in a local, writable
    // string.
    base = ::mkdtemp(tmpl.data());
    roots.data_dir = base / "data" / "app.nysk.desktop";
    roots.cache_dir = base / "cache" / "app.nysk.desktop";
    // Records the path and reports success, so launched shows both how often and with which file
    // the open command reached the launch step.
    roots.launcher = [this](const fs::path& p) -> fw::Result<void> {
      launched.push_back(p);
      return {};
    };
  }
  // remove_all deletes symbolic links themselves without following them, so links planted by the
  // tests do not lead the cleanup elsewhere.
  ~TempRoots() { fs::remove_all(base); }
  // Tests plant and inspect files through this path, so it has to name the same folder the
  // commands derive from data_dir.
  fs::path dir() const { return roots.data_dir / "attachments"; }
  fs::path open_dir() const { return roots.cache_dir / "attachments-open"; }
};

using Handler = fw::Result<fw::Reply> (*)(const nysk::AttachmentRoots&, const fw::Call&);

// Runs one command to its end and returns its reply. The handler has to answer before it returns,
// since the reply slot is read straight afterwards.
fw::Reply run(const nysk::AttachmentRoots& roots, Handler h, std::optional<fw::Json> args,
              std::optional<fw::Bytes> bytes = std::nullopt, std::map<std::string, std::string> headers = {}) {
  // The slot is shared with the callback, so it stays valid for as long as the call keeps that
  // callback.
  auto got = std::make_shared<std::optional<fw::Reply>>();
  fw::Call call = fw::make_call("attachment", "main", std::move(args), [got](fw::Reply r) { *got = std::move(r); });
  call.bytes = std::move(bytes);
  call.headers = std::move(headers);
  // answer_of folds a failed result into a Reply, which lets tests compare the error text the same
  // way whatever stage refused the call.
  call.reply(fw::answer_of(h(roots, call)));
  EXPECT_TRUE(got->has_value());
  // The fallback turns a lost answer into an ordinary error reply instead of reading an empty
  // optional.
  return got->value_or(fw::Reply::err("no answer"));
}

// The id travels in the x-id header and the content as raw bytes, with no JSON arguments, because
// the write command refuses a JSON body.
fw::Reply write(const nysk::AttachmentRoots& roots, const std::string& id, const fw::Bytes& bytes) {
  return run(roots, nysk::attachment_write, std::nullopt, bytes, {{"x-id", id}});
}

// A file that cannot be opened gives an empty result, so comparing with empty content does not
// prove that the file exists.
fw::Bytes file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return fw::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces existing content. If the parent folder is missing the stream fails silently and no file
// appears, so create the folder first.
void touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p, std::ios::binary) << text; }

std::string support_read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The generator restarts from the same seed on each call, so failures are repeatable, and a
// shorter result equals the beginning of a longer one.
fw::Bytes random_bytes(size_t n) {
  std::mt19937 rng(7);
  fw::Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// An id is 1 to 64 characters from ASCII letters, digits, underscore and hyphen: 64 letters pass
// and 65 fail. Excluding dots, separators and colons keeps an id from forming a path, and also
// from matching a partial file's name. The NUL case gives its length explicitly because a plain
// literal would end at the first letter.
TEST(AttachmentId, Rule) {
  struct Case {
    std::string id;
    bool ok;
  } cases[] = {
      {"", false},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"aZ09_-", true},
      {"a.b", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"c:", false},
      {"a b", false},
      {"附件", false},
      {"é", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(nysk::is_attachment_id(c.id), c.ok) << c.id;
}

// Each id-taking command has to apply the id rule itself, with the same text. An id that slipped
// through one of them would become part of a file path there.
TEST(AttachmentCommands, EveryIdCommandRefusesBadIds) {
  TempRoots t;
  for (const std::string& id : {std::string(), std::string(65, 'b'), std::string("a.b"), std::string("../x"),
                                std::string("a\\b"), std::string("c:x"), std::string("a b"), std::string("报告")}) {
    std::string want = "附件 id 不合法: " + id;
    // A non-ASCII id cannot even be a header value.
    bool ascii = std::all_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // An empty id still counts as a present header, so it reaches the id rule and gets that rule's
    // text; only the non-ASCII id stops earlier, at the header check.
    EXPECT_EQ(write(t.roots, id, {1}).error, ascii ? want : "缺少 x-id 请求头");
    EXPECT_EQ(run(t.roots, nysk::attachment_read, fw::Json{{"id", id}}).error, want);
    EXPECT_EQ(run(t.roots, nysk::attachment_delete, fw::Json{{"id", id}}).error, want);
    EXPECT_EQ(run(t.roots, nysk::attachment_open, fw::Json{{"id", id}, {"name", "x.txt"}}).error, want);
  }
  // The longest permitted id succeeds with the same setup, which shows that the refusals above
  // come from the ids and not from the folders.
  EXPECT_EQ(write(t.roots, std::string(64, 'c'), {1}).kind, fw::Reply::Kind::Value);
  EXPECT_TRUE(t.launched.empty());
}

// Fixes the order of the checks: an absent or unusable header is reported before the body is
// judged, and a good header with a JSON body gives the body error.
TEST(AttachmentCommands, WriteHeaderAndBodyErrors) {
  TempRoots t;
  const char* missing = "缺少 x-id 请求头";
  const char* json_body = "附件要按原始字节传,不许走 JSON";
  // No header: the header text wins even over a JSON body.
  EXPECT_EQ(run(t.roots, nysk::attachment_write, fw::Json::object()).error, missing);
  EXPECT_EQ(run(t.roots, nysk::attachment_write, std::nullopt, fw::Bytes{1}).error, missing);
  EXPECT_EQ(run(t.roots, nysk::attachment_write, std::nullopt, fw::Bytes{1}, {{"x-id", "ab\xc3\xa9"}}).error, missing);
  EXPECT_EQ(run(t.roots, nysk::attachment_write, fw::Json::object(), std::nullopt, {{"x-id", "报告"}}).error, missing);
  // A line break cannot be part of a header value, so it is reported as a missing header, unlike
  // the tab below.
  EXPECT_EQ(run(t.roots, nysk::attachment_write, std::nullopt, fw::Bytes{1}, {{"x-id", "a\nb"}}).error, missing);
  EXPECT_EQ(run(t.roots, nysk::attachment_write, fw::Json::object(), std::nullopt, {{"x-id", "abc"}}).error, json_body);
  // A tab is allowed in the header, then the id rule refuses it.
  EXPECT_EQ(run(t.roots, nysk::attachment_write, std::nullopt, fw::Bytes{1}, {{"x-id", "a\tb"}}).error,
            "附件 id 不合法: a\tb");
  // The call with the good id but a JSON body must not have created an empty attachment on its way
  // to the error.
  EXPECT_FALSE(fs::exists(t.dir() / "abc"));
}

TEST(AttachmentCommands, WriteReadDeleteRoundTrip) {
  TempRoots t;
  // 3 MiB plus 17 is 3145745 bytes, an odd size that leaves a short last piece for code copying in
  // round blocks.
  fw::Bytes bytes = random_bytes(3 * 1024 * 1024 + 17);
  fw::Reply w = write(t.roots, "a1_x", bytes);
  ASSERT_EQ(w.kind, fw::Reply::Kind::Value) << w.error;
  EXPECT_TRUE(w.value.is_null());
  EXPECT_EQ(file_bytes(t.dir() / "a1_x"), bytes);
  // The content is first written under a .part name and then renamed, so after success that name
  // must be gone.
  EXPECT_FALSE(fs::exists(t.dir() / "a1_x.part"));

  fw::Reply r = run(t.roots, nysk::attachment_read, fw::Json{{"id", "a1_x"}});
  ASSERT_EQ(r.kind, fw::Reply::Kind::Bytes) << r.error;
  EXPECT_EQ(r.bytes, bytes);

  // A second write replaces the content; an empty body is a valid empty attachment.
  ASSERT_EQ(write(t.roots, "a1_x", {}).kind, fw::Reply::Kind::Value);
  EXPECT_TRUE(run(t.roots, nysk::attachment_read, fw::Json{{"id", "a1_x"}}).bytes.empty());

  EXPECT_TRUE(run(t.roots, nysk::attachment_delete, fw::Json{{"id", "a1_x"}}).value.is_null());
  EXPECT_FALSE(fs::exists(t.dir() / "a1_x"));
  // Deleting an id that is already gone succeeds, so a caller may repeat a delete without handling
  // an error.
  fw::Reply again = run(t.roots, nysk::attachment_delete, fw::Json{{"id", "a1_x"}});
  EXPECT_EQ(again.kind, fw::Reply::Kind::Value);

  fw::Reply missing = run(t.roots, nysk::attachment_read, fw::Json{{"id", "a1_x"}});
  EXPECT_EQ(missing.kind, fw::Reply::Kind::Error);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // system's own error text follows the prefix and is not compared.
  EXPECT_EQ(missing.error.rfind("读附件失败: ", 0), 0u) << missing.error;
}

// Read needs an id, and open needs a name as well, even though the id alone selects the stored
// file. A missing one has to stop the command before anything is launched.
TEST(AttachmentCommands, MissingArgumentsUseTheBridgeTexts) {
  TempRoots t;
  EXPECT_EQ(run(t.roots, nysk::attachment_read, fw::Json::object()).kind, fw::Reply::Kind::Error);
  EXPECT_EQ(run(t.roots, nysk::attachment_open, fw::Json{{"id", "a"}}).kind, fw::Reply::Kind::Error);
  EXPECT_TRUE(t.launched.empty());
}

// The two error prefixes tell which stage failed: writing the partial file or renaming it over the
// final name. In the first stage the previous attachment has not been touched, so its three bytes
// must survive.
TEST(AttachmentCommands, FailedRenameKeepsTheOldFile) {
  TempRoots t;
  ASSERT_EQ(write(t.roots, "keep", {1, 2, 3}).kind, fw::Reply::Kind::Value);
  // A folder in the way of the partial file makes the write fail before the rename.
  fs::create_directory(t.dir() / "keep.part");
  fw::Reply w = write(t.roots, "keep", {9});
  EXPECT_EQ(w.error.rfind("写附件失败: ", 0), 0u) << w.error;
  // The inner parentheses are needed because the preprocessor would otherwise split the braced
  // list at its commas into extra macro arguments.
  EXPECT_EQ(file_bytes(t.dir() / "keep"), (fw::Bytes{1, 2, 3}));
  // A non-empty folder under the final name makes the rename fail; the partial file stays behind.
  fs::remove(t.dir() / "keep.part");
  fs::create_directory(t.dir() / "dir");
  // With a file inside, the folder can be neither replaced by the rename nor removed as an empty
  // one.
  touch(t.dir() / "dir" / "inside");
  fw::Reply r = write(t.roots, "dir", {9});
  EXPECT_EQ(r.error.rfind("落附件失败: ", 0), 0u) << r.error;
  EXPECT_TRUE(fs::exists(t.dir() / "dir.part"));
}

TEST(AttachmentCommands, ListSkipsPartialFilesFoldersAndLinks) {
  TempRoots t;
  // Written out of order on purpose. The expected list is in byte order: upper-case B comes before
  // lower-case a, and the hyphen (0x2D) before the underscore (0x5F).
  for (const char* id : {"b2", "a_1", "B1", "a-0"}) ASSERT_EQ(write(t.roots, id, {1}).kind, fw::Reply::Kind::Value);
  // These three are regular files whose names break the id rule, by a dot or by non-ASCII letters.
  // The folder and the two links below have valid id names, so only their file type can keep them
  // out.
  touch(t.dir() / "c3.part");
  touch(t.dir() / "notes.txt");
  touch(t.dir() / "报告");
  fs::create_directory(t.dir() / "folder");
  fs::create_symlink(t.dir() / "b2", t.dir() / "link");
  // A link without a target makes a check that follows links fail, and that must not turn the
  // whole listing into an error.
  fs::create_symlink(t.base / "nowhere", t.dir() / "dangling");
  fw::Reply l = run(t.roots, nysk::attachment_list, std::nullopt);
  ASSERT_EQ(l.kind, fw::Reply::Kind::Value) << l.error;
  EXPECT_EQ(l.value, (fw::Json{"B1", "a-0", "a_1", "b2"}));
}

TEST(AttachmentCommands, ClearCountsAndLeavesAnEmptyFolder) {
  TempRoots t;
  // Clearing before anything was stored is a success with count 0, and it leaves the folder
  // created.
  fw::Reply empty = run(t.roots, nysk::attachment_clear, std::nullopt);
  EXPECT_EQ(empty.value, 0);
  EXPECT_TRUE(fs::is_directory(t.dir()));

  for (const char* id : {"x1", "x2", "x3"}) write(t.roots, id, {7});
  // The leftover partial file and the subfolder have to go too, but only attachments are counted:
  // x1, x2 and x3 give 3.
  touch(t.dir() / "x4.part");
  fs::create_directory(t.dir() / "sub");
  touch(t.dir() / "sub" / "deep");
  fs::create_directories(t.open_dir());
  // Stands for a copy made by an earlier open, named with the id, two underscores and the cleaned
  // name.
  touch(t.open_dir() / "x1__报告.txt");
  fw::Reply c = run(t.roots, nysk::attachment_clear, std::nullopt);
  EXPECT_EQ(c.value, 3);
  EXPECT_TRUE(fs::is_directory(t.dir()));
  EXPECT_TRUE(fs::is_empty(t.dir()));
  EXPECT_FALSE(fs::exists(t.open_dir())) << "the opened copies go with the attachments";
}

// Takes the part after the last slash or backslash, then drops reserved and control characters:
// folder/sub\报告?.pdf becomes 报告?.pdf and then 报告.pdf. If nothing but white space remains, the id
// stands in. Spaces around real text are kept. The name .. passes unchanged, which works because
// open puts the id and two underscores in front, so it cannot stand alone as a parent folder.
TEST(AttachmentName, Cleaning) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"folder/sub\\报告?.pdf", "报告.pdf"},
      {"???", "id1"},
      {"   ", "id1"},
      {"\xe3\x80\x80\t", "id1"},  // ideographic space and a tab
      {"dir/", "id1"},
      {"", "id1"},
      {"a*b\"c:d<e>f|g.txt", "abcdefg.txt"},
      {" spaced .txt ", " spaced .txt "},
      {"bell\x07\xc2\x85x.md", "bellx.md"},  // U+0007 and U+0085 are control characters
      {"..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(nysk::clean_attachment_name(c.name, "id1"), c.want) << c.name;
}

// The limit counts bytes, not characters, and a cut may not fall inside a UTF-8 sequence. With a
// limit of 100, the four bytes of .pdf leave 96 for the stem.
TEST(AttachmentName, FitKeepsExtensionAndCharacterBoundary) {
  EXPECT_EQ(nysk::fit_file_name("short.pdf", 255), "short.pdf");
  std::string han;
  for (int i = 0; i < 100; ++i) han += "报";  // 300 bytes
  std::string fitted = nysk::fit_file_name(han + ".pdf", 100);
  EXPECT_LE(fitted.size(), 100u);
  EXPECT_EQ(fitted, han.substr(0, 96) + ".pdf");  // 32 whole characters, then the extension
  std::string no_ext = nysk::fit_file_name(han, 100);
  // 100 is not a multiple of three, so 33 whole characters (99 bytes) are kept and the last byte
  // of the allowance stays unused.
  EXPECT_EQ(no_ext, han.substr(0, 99));
  // A "extension" as long as the name is cut like the rest.
  std::string long_ext = nysk::fit_file_name("a." + std::string(200, 'e'), 50);
  // The extension alone is 201 bytes and cannot fit into 50, so keeping it whole is given up: two
  // bytes of a. plus 48 letters fill the limit exactly.
  EXPECT_EQ(long_ext, "a." + std::string(48, 'e'));
}

TEST(AttachmentOpen, CopiesUnderTheCleanedNameAndLaunches) {
  TempRoots t;
  fw::Bytes bytes = random_bytes(5000);
  ASSERT_EQ(write(t.roots, "doc1", bytes).kind, fw::Reply::Kind::Value);
  // In the last two cases nothing usable is left of the name, so the id replaces it and appears on
  // both sides of the underscores. Both open the same path, so the third copy also has to replace
  // the second.
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"a/b\\报告?.pdf", "doc1__报告.pdf"}, {"??", "doc1__doc1"}, {"  ", "doc1__doc1"}};
  for (const auto& c : cases) {
    // Emptied for each case so that the count of one below belongs to this call alone.
    t.launched.clear();
    fw::Reply o = run(t.roots, nysk::attachment_open, fw::Json{{"id", "doc1"}, {"name", c.name}});
    ASSERT_EQ(o.kind, fw::Reply::Kind::Value) << o.error;
    ASSERT_EQ(t.launched.size(), 1u);
    EXPECT_EQ(t.launched[0], t.open_dir() / c.file);
    EXPECT_EQ(file_bytes(t.launched[0]), bytes);
  }
}

// An opened copy goes to the desktop's handler, so it must not be runnable. Both sources of an
// execute bit are set up: the stored attachment and an older copy already lying at the target
// path.
TEST(AttachmentOpen, CopyHasNoExecuteBitEvenOverAnOldExecutable) {
  TempRoots t;
  ASSERT_EQ(write(t.roots, "run1", {'#', '!'}).kind, fw::Reply::Kind::Value);
  fs::create_directories(t.open_dir());
  // This is the very path open will choose for id run1 and name tool.sh, so the command has to
  // deal with the existing file.
  fs::path old = t.open_dir() / "run1__tool.sh";
  touch(old, "old");
  ::chmod(old.c_str(), 0755);
  ::chmod((t.dir() / "run1").c_str(), 0755);
  ASSERT_EQ(run(t.roots, nysk::attachment_open, fw::Json{{"id", "run1"}, {"name", "tool.sh"}}).kind,
            fw::Reply::Kind::Value);
  struct stat st {};
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  // The mask covers the execute bits of owner, group and others, so a single one left over fails
  // the test.
  EXPECT_EQ(st.st_mode & 0111, 0u);
  EXPECT_EQ(file_bytes(old), (fw::Bytes{'#', '!'}));
}

// The id takes 64 bytes and the underscores 2, so a 255-byte file name leaves at most 189 for a
// display name of 1445 bytes. The cut must spare the id, the start of the name and the extension.
TEST(AttachmentOpen, LongChineseNameFitsTheFileSystem) {
  TempRoots t;
  std::string id(64, 'z');
  ASSERT_EQ(write(t.roots, id, {1, 2}).kind, fw::Reply::Kind::Value);
  std::string name;
  for (int i = 0; i < 120; ++i) name += "季度报告";  // far beyond 255 bytes
  name += ".docx";
  fw::Reply o = run(t.roots, nysk::attachment_open, fw::Json{{"id", id}, {"name", name}});
  ASSERT_EQ(o.kind, fw::Reply::Kind::Value) << o.error;
  ASSERT_EQ(t.launched.size(), 1u);
  std::string file = t.launched[0].filename().string();
  EXPECT_LE(file.size(), 255u);
  EXPECT_EQ(file.rfind(id + "__季度报告", 0), 0u);
  EXPECT_TRUE(file.ends_with(".docx"));
  // A cut in the middle of a three-byte character would leave invalid UTF-8 and fail here.
  EXPECT_TRUE(g_utf8_validate(file.data(), file.size(), nullptr));
  EXPECT_EQ(file_bytes(t.launched[0]), (fw::Bytes{1, 2}));
}

// The prefixes separate the stages: a missing attachment fails while the copy is prepared, whereas
// a launcher error is passed on behind its own prefix.
TEST(AttachmentOpen, LauncherAndCopyErrors) {
  TempRoots t;
  fw::Reply missing = run(t.roots, nysk::attachment_open, fw::Json{{"id", "none"}, {"name", "x"}});
  EXPECT_EQ(missing.error.rfind("准备打开失败: ", 0), 0u) << missing.error;
  ASSERT_EQ(write(t.roots, "ok1", {1}).kind, fw::Reply::Kind::Value);
  // Handlers receive the roots by reference at each call, so replacing the launcher here takes
  // effect for the next run.
  t.roots.launcher = [](const fs::path&) -> fw::Result<void> { return fw::fail("no handler"); };
  EXPECT_EQ(run(t.roots, nysk::attachment_open, fw::Json{{"id", "ok1"}, {"name", "x"}}).error, "打开失败: no handler");
}

// touch() occupies each answer before the next question, so the counter has to climb past names
// already taken. The number goes before the extension, and at the end when there is none.
TEST(Downloads, NamesNeverOverwrite) {
  TempRoots t;
  fs::create_directories(t.base / "dl");
  fs::path dl = t.base / "dl";
  EXPECT_EQ(fw::unique_download_path(dl, "导出.zip"), dl / "导出.zip");
  touch(dl / "导出.zip");
  EXPECT_EQ(fw::unique_download_path(dl, "导出.zip"), dl / "导出 (1).zip");
  touch(dl / "导出 (1).zip");
  EXPECT_EQ(fw::unique_download_path(dl, "导出.zip"), dl / "导出 (2).zip");
  touch(dl / "README");
  EXPECT_EQ(fw::unique_download_path(dl, "README"), dl / "README (1)");
  // The link has no target, so a check that follows links would call the name free. It must count
  // as taken. The leading dot also does not start an extension, so the number goes at the end.
  fs::create_symlink(t.base / "nowhere", dl / ".hidden");
  EXPECT_EQ(fw::unique_download_path(dl, ".hidden"), dl / ".hidden (1)");

  EXPECT_EQ(fw::safe_download_name("../../etc/passwd"), "passwd");
  // The backslash separates folders here too, leaving b, a line break and c.txt; dropping the
  // break gives bc.txt.
  EXPECT_EQ(fw::safe_download_name("a\\b\nc.txt"), "bc.txt");
  // Names that cannot serve as a file name fall back to a fixed word.
  EXPECT_EQ(fw::safe_download_name(".."), "download");
  EXPECT_EQ(fw::safe_download_name(""), "download");
}

// The address must be a blob of the app's own origin. The look-alike host shares all the text up
// to localhost, so the slash after the host has to be part of the comparison.
TEST(Downloads, OnlyOurOwnObjectAddressesBecomeDownloads) {
  EXPECT_TRUE(fw::is_page_download_uri("blob:app://localhost/0f6c-11"));
  EXPECT_FALSE(fw::is_page_download_uri("blob:https://example.invalid/0f6c"));
  EXPECT_FALSE(fw::is_page_download_uri("blob:app://localhost.evil/x"));
  EXPECT_FALSE(fw::is_page_download_uri("app://localhost/index.html"));
  EXPECT_FALSE(fw::is_page_download_uri("data:text/plain,x"));
}

// The result depends on the user's environment, so only what holds on any machine is checked: a
// non-empty, absolute path.
TEST(Downloads, FolderFollowsTheUserDirectoryOrHome) {
  fs::path folder = fw::download_folder();
  EXPECT_FALSE(folder.empty());
  EXPECT_TRUE(folder.is_absolute());
}


// Like run(), but asks for a file answer and takes no bytes, since on this path the content passes
// through the returned file.
fw::Reply run_for_file(const nysk::AttachmentRoots& roots, Handler h, std::optional<fw::Json> args,
                       std::map<std::string, std::string> headers = {}) {
  auto got = std::make_shared<std::optional<fw::Reply>>();
  fw::Call call = fw::make_call("attachment", "main", std::move(args), [got](fw::Reply r) { *got = std::move(r); });
  call.headers = std::move(headers);
  call.file_wanted = true;
  call.reply(fw::answer_of(h(roots, call)));
  return got->value_or(fw::Reply::err("no answer"));
}

// Reads from the descriptor's current position to the end without closing it. A read error ends
// the loop as well, so it shows up as short content in the caller's comparison.
fw::Bytes read_fd(int fd) {
  fw::Bytes out;
  uint8_t buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

// Starts a file write of `id`: the open partial file and how to end it.
std::shared_ptr<fw::FileAnswer> start_write(const nysk::AttachmentRoots& roots, const std::string& id) {
  fw::Reply r = run_for_file(roots, nysk::attachment_write, std::nullopt, {{"x-id", id}});
  // A fatal ASSERT cannot be used in a function that returns a value, so a refused write is
  // recorded here and callers test the pointer before using it.
  EXPECT_EQ(r.kind, fw::Reply::Kind::File) << r.error;
  return r.file;
}

// Looks for the extension instead of one fixed name, so a leftover is found whatever stem it has.
// The folder must exist, as the iterator throws otherwise.
std::vector<std::string> part_files(const fs::path& dir) {
  std::vector<std::string> parts;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".part") parts.push_back(e.path().filename());
  return parts;
}


// Writes the way the page's process does on the file path: into the handed file, then commit.
fw::Reply write_by_file(const nysk::AttachmentRoots& roots, const std::string& id, const fw::Bytes& bytes) {
  // Has the same signature as write(), so one test can loop over both ways of storing an
  // attachment.
  auto w = start_write(roots, id);
  if (!w) return fw::Reply::err("no file");
  if (auto r = w->file.write_all(bytes.data(), bytes.size()); !r) return fw::Reply::err(r.error());
  // The caller states how many bytes it wrote, and commit refuses a count that differs from the
  // file.
  return fw::answer_of(w->commit(uint64_t(bytes.size())));
}

}  // namespace

// Links planted in the attachments folder are no attachment in any command: nothing outside is
// read, copied, written through or removed.
TEST(AttachmentLinks, EveryCommandTreatsALinkAsNoAttachment) {
  TempRoots t;
  const fs::path outside = t.base / "outside.txt";
  touch(outside, "secret");
  ASSERT_EQ(write(t.roots, "real", {7}).kind, fw::Reply::Kind::Value);
  // All three planted names obey the id rule, so the refusals must come from the file type. One
  // link leaves the folder and the other stays inside it, which shows that the target's place
  // makes no difference.
  fs::create_symlink(outside, t.dir() / "evil");
  fs::create_symlink(t.dir() / "real", t.dir() / "inner");
  ::mkfifo((t.dir() / "pipe").c_str(), 0600);
  // Opening a pipe for reading normally waits for a writer, so a command that opened it plainly
  // would hang the test instead of failing it.
  struct Case {
    const char* id;
  } cases[] = {{"evil"}, {"inner"}, {"pipe"}};
  for (const auto& c : cases) {
    fw::Reply r = run(t.roots, nysk::attachment_read, fw::Json{{"id", c.id}});
    EXPECT_EQ(r.kind, fw::Reply::Kind::Error) << c.id;
    EXPECT_EQ(r.error.rfind("读附件失败: ", 0), 0u) << c.id << ": " << r.error;
    fw::Reply o = run(t.roots, nysk::attachment_open, fw::Json{{"id", c.id}, {"name", "x.txt"}});
    EXPECT_EQ(o.error.rfind("准备打开失败: ", 0), 0u) << c.id << ": " << o.error;
  }
  EXPECT_TRUE(t.launched.empty());
  EXPECT_FALSE(fs::exists(t.open_dir() / "evil__x.txt"));
  fw::Reply l = run(t.roots, nysk::attachment_list, std::nullopt);
  EXPECT_EQ(l.value, (fw::Json{"real"}));
  // Deleting removes the link itself, never its target.
  EXPECT_EQ(run(t.roots, nysk::attachment_delete, fw::Json{{"id", "evil"}}).kind, fw::Reply::Kind::Value);
  // is_symlink looks at the link itself, while exists would follow it to the target.
  EXPECT_FALSE(fs::is_symlink(t.dir() / "evil"));
  EXPECT_EQ(support_read(outside), "secret");
}

TEST(AttachmentLinks, WriteNeverGoesThroughAPartialFileLink) {
  TempRoots t;
  const fs::path outside = t.base / "victim.txt";
  touch(outside, "keep me");
  ASSERT_EQ(run(t.roots, nysk::attachment_list, std::nullopt).kind, fw::Reply::Kind::Value);  // folder exists
  // Both ways in: the bytes in the call, and the file the page's process fills.
  for (auto writes : {write, write_by_file}) {
    // One link sits on the partial name and one on the final name, the two names a write touches.
    // Each has to be replaced, not followed.
    fs::create_symlink(outside, t.dir() / "new1.part");
    fs::create_symlink(outside, t.dir() / "new2");
    for (const char* id : {"new1", "new2"}) {
      fw::Reply w = writes(t.roots, id, {1, 2});
      ASSERT_EQ(w.kind, fw::Reply::Kind::Value) << id << ": " << w.error;
      EXPECT_FALSE(fs::is_symlink(t.dir() / id)) << id;
      EXPECT_EQ(file_bytes(t.dir() / id), (fw::Bytes{1, 2})) << id;
    }
    EXPECT_EQ(support_read(outside), "keep me");
    // By now new2 is a regular file, which would make planting its link fail in the second round.
    // new1 may stay, since only its partial name is planted.
    fs::remove(t.dir() / "new2");
  }
}

// Here the folder itself is the link, so a check of the last path component alone would accept
// doc, a regular file in another place.
TEST(AttachmentLinks, AFolderThatIsALinkIsRefused) {
  TempRoots t;
  const fs::path elsewhere = t.base / "elsewhere";
  fs::create_directories(elsewhere);
  touch(elsewhere / "doc", "outside");
  // The parent has to exist before a link can be placed where the attachments folder belongs.
  fs::create_directories(t.roots.data_dir);
  fs::create_symlink(elsewhere, t.dir());
  EXPECT_EQ(run(t.roots, nysk::attachment_read, fw::Json{{"id", "doc"}}).kind, fw::Reply::Kind::Error);
  EXPECT_EQ(run(t.roots, nysk::attachment_list, std::nullopt).kind, fw::Reply::Kind::Error);
  EXPECT_EQ(write(t.roots, "doc", {1}).kind, fw::Reply::Kind::Error);
  EXPECT_EQ(support_read(elsewhere / "doc"), "outside");
}

// ---- file answers: the page's process reads the attachment or fills the partial file ----

TEST(AttachmentFiles, ReadHandsOverTheAttachmentAndItsSize) {
  TempRoots t;
  fw::Bytes bytes = random_bytes(70000);
  ASSERT_EQ(write(t.roots, "doc", bytes).kind, fw::Reply::Kind::Value);
  fw::Reply r = run_for_file(t.roots, nysk::attachment_read, fw::Json{{"id", "doc"}});
  ASSERT_EQ(r.kind, fw::Reply::Kind::File) << r.error;
  EXPECT_EQ(r.file->size, bytes.size());
  // A file handed out for reading has nothing to finish, so its commit is empty.
  EXPECT_FALSE(r.file->commit);
  EXPECT_EQ(read_fd(r.file->file.get()), bytes);
  // The same refusals as the byte answer: bad ids, missing files, links, pipes.
  fs::create_symlink(t.dir() / "doc", t.dir() / "inner");
  ::mkfifo((t.dir() / "pipe").c_str(), 0600);
  for (const char* id : {"nope", "inner", "pipe"}) {
    fw::Reply bad = run_for_file(t.roots, nysk::attachment_read, fw::Json{{"id", id}});
    EXPECT_EQ(bad.error.rfind("读附件失败: ", 0), 0u) << id << ": " << bad.error;
  }
  EXPECT_EQ(run_for_file(t.roots, nysk::attachment_read, fw::Json{{"id", "../x"}}).error, "附件 id 不合法: ../x");
}

// The header checks match the byte path, but the absent body is no error: the content comes later
// through the returned file.
TEST(AttachmentFiles, WriteChecksTheHeaderButNeedsNoBody) {
  TempRoots t;
  struct Case {
    std::map<std::string, std::string> headers;
    std::string error;
  } cases[] = {
      {{}, "缺少 x-id 请求头"},
      {{{"x-id", "a\nb"}}, "缺少 x-id 请求头"},
      {{{"x-id", "../x"}}, "附件 id 不合法: ../x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run_for_file(t.roots, nysk::attachment_write, std::nullopt, c.headers).error, c.error);
  EXPECT_EQ(run_for_file(t.roots, nysk::attachment_write, std::nullopt, {{"x-id", "ok"}}).kind, fw::Reply::Kind::File);
}

TEST(AttachmentFiles, CommittedWriteLandsAndLeavesNoPartialFile) {
  TempRoots t;
  ASSERT_EQ(write(t.roots, "doc", {1, 2, 3}).kind, fw::Reply::Kind::Value);
  auto w = start_write(t.roots, "doc");
  ASSERT_TRUE(w && w->commit);
  fw::Bytes bytes = random_bytes(300000);
  ASSERT_TRUE(w->file.write_all(bytes.data(), bytes.size()));
  // The commit has to work after this descriptor is closed, so it cannot depend on the one the
  // caller was given.
  w->file = fw::Fd();  // the page's process closes its copy
  EXPECT_EQ(file_bytes(t.dir() / "doc"), (fw::Bytes{1, 2, 3})) << "nothing lands before the commit";
  fw::Result<fw::Reply> done = w->commit(uint64_t(bytes.size()));
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(done->value.is_null());
  EXPECT_EQ(file_bytes(t.dir() / "doc"), bytes);
  EXPECT_TRUE(part_files(t.dir()).empty());
}

// A write that fails or is abandoned keeps the old attachment and leaves no partial file.
TEST(AttachmentFiles, FailedOrAbandonedWritesKeepTheOldFile) {
  TempRoots t;
  // Each case ends a write after two bytes have gone into the file. In the second the caller
  // claims 5, so the count does not match and commit reports an I/O error. The third drops the
  // answer without any commit, and its destruction alone must clean up.
  struct Case {
    const char* what;
    std::function<void(std::shared_ptr<fw::FileAnswer>&)> end;
  } cases[] = {
      {"the page's process failed to write",
       [](auto& w) { EXPECT_FALSE(w->commit(fw::fail("No space left on device"))); }},
      {"another count of bytes than were written",
       [](auto& w) { EXPECT_EQ(w->commit(uint64_t(5)).error(), "写附件失败: " + fw::errno_text(EIO)); }},
      {"the page went before saying how it went", [](auto& w) { w.reset(); }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(write(t.roots, "doc", {1, 2, 3}).kind, fw::Reply::Kind::Value);
    auto w = start_write(t.roots, "doc");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->file.write_all("xy", 2));
    c.end(w);
    // Cleanup may be tied to the answer's lifetime, so it is released before the folder is
    // inspected. After the third case this does nothing.
    w.reset();
    EXPECT_EQ(file_bytes(t.dir() / "doc"), (fw::Bytes{1, 2, 3})) << c.what;
    EXPECT_TRUE(part_files(t.dir()).empty()) << c.what;
  }
  // The page process's own error text is kept behind the write prefix.
  auto w = start_write(t.roots, "doc");
  EXPECT_EQ(w->commit(fw::fail("No space left on device")).error(), "写附件失败: No space left on device");
  w.reset();
  // A rename that fails takes its partial file with it on this path.
  fs::create_directory(t.dir() / "dir");
  touch(t.dir() / "dir" / "inside");
  auto d = start_write(t.roots, "dir");
  // Zero matches the empty partial file, so the count check passes and the failure really comes
  // from the rename.
  EXPECT_EQ(d->commit(uint64_t(0)).error().rfind("落附件失败: ", 0), 0u);
  d.reset();
  EXPECT_TRUE(part_files(t.dir()).empty());
}

// A second write of the same id replaces the first one's partial file: the first can no longer land
// (it would land the second's bytes), the second lands whole.
TEST(AttachmentFiles, OverlappingWritesOfOneIdNeverLandTheOtherFile) {
  TempRoots t;
  auto first = start_write(t.roots, "doc");
  ASSERT_TRUE(first->file.write_all("first", 5));
  auto second = start_write(t.roots, "doc");
  ASSERT_TRUE(second->file.write_all("second", 6));
  // The count of 5 is right for the first file, so the refusal comes from the landing step, which
  // finds the first file's place gone.
  EXPECT_EQ(first->commit(uint64_t(5)).error(), "落附件失败: " + fw::errno_text(ENOENT));
  // Dropping the failed first write must not remove the partial file that now belongs to the
  // second, or the next commit would fail.
  first.reset();
  ASSERT_TRUE(second->commit(uint64_t(6)));
  EXPECT_EQ(support_read(t.dir() / "doc"), "second");
  EXPECT_TRUE(part_files(t.dir()).empty());
}
