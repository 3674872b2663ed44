/*
 * Keeps attachments as files named by their id and runs the commands on them. A command that takes
 * an id checks it first, then opens the folder as a descriptor and finds files relative to it. New
 * bytes go to `<id>.part` and get the final name by a rename after they are synced, either within
 * one call or through PartFile, which waits for another process to report what it wrote. Opening
 * copies the attachment to the cache folder under a cleaned, shortened name and gives that copy to
 * the launcher.
 */
#include "lib/attachments.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "framework/args.h"
#include "framework/files.h"
#include "framework/open_uri.h"

namespace nysk {

namespace fs = std::filesystem;

namespace {

// With ids held to 64 bytes, `<id>.part` takes at most 69 and the `<id>__` prefix of an opened
// copy at most 66.
constexpr size_t kMaxIdLength = 64;
constexpr size_t kMaxKeptExtension = 32;  // bytes, dot included; anything longer is part of the name
constexpr size_t kCopyChunk = 1 << 20;

using fw::errno_text;
using fw::Fd;

// The attachments folder itself, never through a link.
fw::Result<Fd> open_folder(const AttachmentRoots& roots) {
  // Later steps work from this descriptor, so replacing the path afterwards does not redirect
  // them.
  fs::path dir = TRY(attachments_dir(roots));
  return fw::prefixed("取附件目录失败: ", Fd::open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
}

// An attachment is a plain file in the folder; a link, a folder or anything else is none.
fw::Result<Fd> open_attachment(const Fd& dir, const std::string& id) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type check below then
  // turns it away.
  auto f = Fd::open_at(dir, id, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!f) {
    // O_NOFOLLOW reports a link as ELOOP, which is answered like a missing file. This reads the
    // errno of the failed open, so no other call may come in between.
    if (errno == ELOOP) return fw::fail(errno_text(ENOENT));
    return fw::fail(f.error());
  }
  // Asking the open descriptor, not the name, makes the check apply to the very file that is
  // returned.
  auto st = TRY(f->stat());
  if (!S_ISREG(st.st_mode)) return fw::fail(errno_text(ENOENT));
  return f;
}

// A failed lookup, such as a file deleted a moment ago, also counts as no plain file.
bool is_plain_file_at(const Fd& dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// A fresh file `name` in the folder for writing (a link or file there is removed first).
fw::Result<Fd> create_fresh_at(const Fd& dir, const std::string& name) {
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT) return fw::fail(errno_text(errno));
  // O_EXCL fails if the name has come back since the unlink. An earlier writer still holding the
  // old file goes on writing to that unlinked one, not to this.
  return Fd::open_at(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
}

// Writes the whole buffer to a fresh file `name` in the folder.
fw::Result<void> write_synced_at(const Fd& dir, const std::string& name, const fw::Bytes& bytes) {
  Fd f = TRY(create_fresh_at(dir, name));
  TRY(f.write_all(bytes.data(), bytes.size()));
  TRY(f.sync());
  // Closed explicitly so that an error from close reaches the caller.
  return f.close();
}

// Renames the written partial file over the attachment; the rename itself must reach the disk
// before the page records the attachment.
fw::Result<void> land_part(Fd& dir, const std::string& part, const std::string& id) {
  // Within one folder the rename replaces an older attachment in one step, so a reader finds
  // either the old file or the new one.
  if (::renameat(dir.get(), part.c_str(), dir.get(), id.c_str()) != 0) return fw::fail("落附件失败: " + errno_text(errno));
  return fw::prefixed("落附件失败: ", dir.sync());
}

// A `.part` file another process fills; it lands only through commit and is removed otherwise.
class PartFile {
 public:
  PartFile(Fd dir, Fd file, std::string id) : dir_(std::move(dir)), file_(std::move(file)), id_(std::move(id)) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  // Cleans up after a failed or dropped transfer; the identity check spares a newer writer's
  // partial file of the same id.
  ~PartFile() {
    if (!landed_ && still_ours()) ::unlinkat(dir_.get(), part().c_str(), 0);
  }

  // The order matters: size check, sync, identity check, rename. If the writer reports 5000 bytes
  // and the file holds 4096, this fails with EIO and the destructor removes the partial file.
  fw::Result<fw::Reply> commit(fw::Result<uint64_t> written) {
    if (!written) return fw::fail("写附件失败: " + written.error());
    auto st = TRY(fw::prefixed("写附件失败: ", file_.stat()));
    if (uint64_t(st.st_size) != *written) return fw::fail("写附件失败: " + errno_text(EIO));
    TRY(fw::prefixed("写附件失败: ", file_.sync()));
    // Another write of the same id may have replaced the partial file meanwhile; that one is not ours to land.
    if (!still_ours()) return fw::fail("落附件失败: " + errno_text(ENOENT));
    TRY(land_part(dir_, part(), id_));
    landed_ = true;
    return fw::Reply::ok();
  }

 private:
  std::string part() const { return id_ + ".part"; }
  // Compares device and inode of the name with those of the open file. While `file_` is open its
  // inode cannot be reused, so equal numbers mean the same file.
  bool still_ours() const {
    struct stat named {}, open {};
    return ::fstatat(dir_.get(), part().c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(file_.get(), &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  }

  Fd dir_;
  Fd file_;
  std::string id_;
  bool landed_ = false;
};

// Copies an open attachment to a fresh file `to` (an older one is replaced) whose mode carries no execute bit.
fw::Result<void> copy_without_exec(Fd& in, const fs::path& to) {
  // Removing the old copy instead of truncating it gives the new file its own mode, and a program
  // that still has the old one open keeps its contents.
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return fw::fail(errno_text(errno));
  Fd out = TRY(Fd::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644));
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kCopyChunk]);
  for (;;) {
    ssize_t n = ::read(in.get(), buf.get(), kCopyChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fw::fail(errno_text(errno));
    }
    if (n == 0) break;
    TRY(out.write_all(buf.get(), size_t(n)));
  }
  return out.close();
}

// Decodes one UTF-8 character at `i`; answers its length (0 for an invalid byte) and the code point.
size_t utf8_char(std::string_view s, size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length. For C3 A9, C3 >> 5 is 6, so two bytes; its low bits are 3, and
  // (3 << 6) | 0x29 makes U+00E9.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A character cut off by the end of the text is invalid too, which keeps the loop below inside
  // the view.
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

bool is_control(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

// Spaces stay in a cleaned name; this only tells whether the name holds anything else.
bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool is_header_text(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b <= 0x7E);
  });
}

AttachmentRoots app_roots(fw::Host& host) { return {host.data_dir(), host.cache_dir(), fw::open_file}; }

}  // namespace

// Neither dot nor slash passes, so an id cannot lead out of the folder, and `<id>.part` is itself
// no valid id: partial files are not listed or read as attachments.
bool is_attachment_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Creates the folder if needed, so listing before the first write gives an empty list. An empty
// data folder is refused because the path would become relative to the working directory.
fw::Result<fs::path> attachments_dir(const AttachmentRoots& roots) {
  if (roots.data_dir.empty()) return fw::fail("取应用数据目录失败: " + errno_text(ENOENT));
  fs::path dir = roots.data_dir / "attachments";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fw::fail("建附件目录失败: " + ec.message());
  return dir;
}

fw::Result<std::vector<std::string>> list_attachment_ids(const AttachmentRoots& roots) {
  Fd dir = TRY(open_folder(roots));
  // fdopendir takes the descriptor over; a duplicate keeps `dir` usable for the checks.
  DIR* stream = ::fdopendir(::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0));
  if (!stream) return fw::fail("列附件目录失败: " + errno_text(errno));
  std::vector<std::string> ids;
  // readdir answers null both at the end and on an error, and only errno tells them apart. It is
  // cleared before each call because the file check in the loop can set it as well.
  errno = 0;
  while (dirent* e = ::readdir(stream)) {
    if (is_attachment_id(e->d_name) && is_plain_file_at(dir, e->d_name)) ids.emplace_back(e->d_name);
    errno = 0;
  }
  // Saved first, since closedir may change errno.
  int err = errno;
  ::closedir(stream);
  if (err) return fw::fail("列附件目录失败: " + errno_text(err));
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string clean_attachment_name(std::string_view name, std::string_view id) {
  // For `docs/a:b.txt` this leaves `a:b.txt`, and the loop drops the colon to give `ab.txt`. A
  // name ending in a slash leaves nothing and becomes the id.
  size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string out;
  bool only_space = true;
  for (size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    size_t len = utf8_char(name, i, cp);
    if (len == 0) {  // not UTF-8: dropped like a control character
      ++i;
      continue;
    }
    // strchr narrows its argument to a char, so without the range test U+013A would match the
    // colon, 0x3A.
    bool drop = is_control(cp) || (cp < 0x80 && std::strchr("\"*/:<>?\\|", int(cp)) != nullptr);
    if (!drop) {
      out.append(name.substr(i, len));
      if (!is_unicode_space(cp)) only_space = false;
    }
    i += len;
  }
  return only_space ? std::string(id) : out;
}

std::string fit_file_name(std::string_view name, size_t limit) {
  if (name.size() <= limit) return std::string(name);
  std::string_view ext;
  size_t dot = name.rfind('.');
  // A leading dot starts no extension, and the extension must be shorter than the limit so that
  // room is left for the stem.
  if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension && name.size() - dot < limit)
    ext = name.substr(dot);
  std::string_view stem = name.substr(0, name.size() - ext.size());
  // `report.pdf` with limit 8 keeps 8 - 4 = 4 bytes of stem and becomes `repo.pdf`. The next line
  // steps back if the cut falls inside a UTF-8 character.
  size_t keep = std::min(stem.size(), limit - ext.size());
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  return std::string(stem.substr(0, keep)) + std::string(ext);
}

// ---- commands ----

fw::Result<fw::Reply> attachment_write(const AttachmentRoots& roots, const fw::Call& call) {
  auto header = call.headers.find("x-id");
  // A header with other than printable ASCII or tabs counts as absent, so it is not echoed by the
  // id error below.
  if (header == call.headers.end() || !is_header_text(header->second)) return fw::fail("缺少 x-id 请求头");
  if (!call.bytes && !call.file_wanted) return fw::fail("附件要按原始字节传,不许走 JSON");
  const std::string& id = header->second;
  if (!is_attachment_id(id)) return fw::fail("附件 id 不合法: " + id);
  Fd dir = TRY(open_folder(roots));
  const std::string part = id + ".part";
  if (call.file_wanted) {
    // The caller's process writes the bytes into the partial file; commit lands it.
    Fd file = TRY(fw::prefixed("写附件失败: ", create_fresh_at(dir, part)));
    // The reply takes `file` away; this duplicate stays behind for the checks and the sync in
    // commit.
    Fd mine(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!mine) return fw::fail("写附件失败: " + errno_text(errno));
    // The callback shares ownership, so the partial file is cleaned up once the last copy of the
    // callback is gone.
    auto state = std::make_shared<PartFile>(std::move(dir), std::move(mine), id);
    return fw::Reply::of_file({std::move(file), 0, [state](fw::Result<uint64_t> written) { return state->commit(written); }});
  }
  TRY(fw::prefixed("写附件失败: ", write_synced_at(dir, part, *call.bytes)));
  TRY(land_part(dir, part, id));
  return fw::Reply::ok();
}

fw::Result<fw::Reply> attachment_read(const AttachmentRoots& roots, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string id = args.text("id");
  TRY(args.checked());
  if (!is_attachment_id(id)) return fw::fail("附件 id 不合法: " + id);
  Fd dir = TRY(open_folder(roots));
  Fd file = TRY(fw::prefixed("读附件失败: ", open_attachment(dir, id)));
  if (call.file_wanted) {
    auto st = TRY(fw::prefixed("读附件失败: ", file.stat()));
    return fw::Reply::of_file({std::move(file), uint64_t(st.st_size), {}});
  }
  return fw::Reply::raw(TRY(fw::prefixed("读附件失败: ", file.read_all())));
}

fw::Result<fw::Reply> attachment_delete(const AttachmentRoots& roots, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string id = args.text("id");
  TRY(args.checked());
  if (!is_attachment_id(id)) return fw::fail("附件 id 不合法: " + id);
  Fd dir = TRY(open_folder(roots));
  // A link is removed itself, never what it points to; a folder is no attachment and stays.
  if (::unlinkat(dir.get(), id.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR)
    return fw::fail("删附件失败: " + errno_text(errno));
  // Also reached when the id did not exist, so deleting twice succeeds.
  return fw::Reply::ok();
}

fw::Result<fw::Reply> attachment_list(const AttachmentRoots& roots, const fw::Call&) {
  return fw::Reply::ok(fw::Json(TRY(list_attachment_ids(roots))));
}

fw::Result<fw::Reply> attachment_clear(const AttachmentRoots& roots, const fw::Call&) {
  fs::path dir = TRY(attachments_dir(roots));
  // Listed before the removal because the answer is the number of attachments. A link in the
  // folder's place makes this step fail before anything is deleted.
  std::vector<std::string> ids = TRY(list_attachment_ids(roots));
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ec) return fw::fail("清附件目录失败: " + ec.message());
  fs::create_directories(dir, ec);
  if (ec) return fw::fail("建附件目录失败: " + ec.message());
  // The copies opened from attachments go with them.
  if (!roots.cache_dir.empty()) {
    fs::remove_all(roots.cache_dir / "attachments-open", ec);
    if (ec) return fw::fail("清打开过的附件副本失败: " + ec.message());
  }
  return fw::Reply::ok(ids.size());
}

fw::Result<fw::Reply> attachment_open(const AttachmentRoots& roots, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string id = args.text("id");
  std::string name = args.text("name");
  TRY(args.checked());
  if (!is_attachment_id(id)) return fw::fail("附件 id 不合法: " + id);
  Fd dir = TRY(open_folder(roots));
  std::string cleaned = clean_attachment_name(name, id);
  if (roots.cache_dir.empty()) return fw::fail("取缓存目录失败: " + errno_text(ENOENT));
  fs::path open_dir = roots.cache_dir / "attachments-open";
  std::error_code ec;
  fs::create_directories(open_dir, ec);
  if (ec) return fw::fail("建缓存目录失败: " + ec.message());
  long name_max = ::pathconf(open_dir.c_str(), _PC_NAME_MAX);
  // pathconf answers -1 both for no limit and for a failure.
  size_t limit = name_max > 0 ? size_t(name_max) : 255;
  std::string prefix = id + "__";
  // With a limit of 255 and a 36-byte id, the prefix takes 38 bytes and the name gets 217. The id
  // keeps attachments with equal display names apart.
  fs::path copy = open_dir / (prefix + fit_file_name(cleaned, limit - prefix.size()));
  Fd file = TRY(fw::prefixed("准备打开失败: ", open_attachment(dir, id)));
  TRY(fw::prefixed("准备打开失败: ", copy_without_exec(file, copy)));
  // Calling an empty std::function would throw, so a missing launcher is answered as an error.
  if (!roots.launcher) return fw::fail("打开失败: " + errno_text(ENOSYS));
  TRY(fw::prefixed("打开失败: ", roots.launcher(copy)));
  return fw::Reply::ok();
}

fw::Result<fw::Reply> attachment_write(fw::Host& host, const fw::Call& call) { return attachment_write(app_roots(host), call); }
fw::Result<fw::Reply> attachment_read(fw::Host& host, const fw::Call& call) { return attachment_read(app_roots(host), call); }
fw::Result<fw::Reply> attachment_delete(fw::Host& host, const fw::Call& call) { return attachment_delete(app_roots(host), call); }
fw::Result<fw::Reply> attachment_list(fw::Host& host, const fw::Call& call) { return attachment_list(app_roots(host), call); }
fw::Result<fw::Reply> attachment_clear(fw::Host& host, const fw::Call& call) { return attachment_clear(app_roots(host), call); }
fw::Result<fw::Reply> attachment_open(fw::Host& host, const fw::Call& call) { return attachment_open(app_roots(host), call); }

}  // namespace nysk
