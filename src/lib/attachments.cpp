#include "lib/attachments.h"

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

namespace nysk {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxIdLength = 64;
constexpr size_t kMaxKeptExtension = 32;  // bytes, dot included; anything longer is part of the name
constexpr size_t kCopyChunk = 1 << 20;

std::string errno_text(int err) { return std::system_category().message(err); }

// Closes a file descriptor on every path out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Closes now and reports the close error (a delayed write error shows here).
  int release() {
    int r = ::close(fd);
    fd = -1;
    return r == 0 ? 0 : errno;
  }
};

// 0 or an errno value.
int write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= size_t(n);
  }
  return 0;
}

// Writes the whole buffer to a new or truncated file and syncs it to disk.
fw::Result<void> write_synced(const fs::path& file, const fw::Bytes& bytes) {
  Fd f(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (f.fd < 0) return fw::fail(errno_text(errno));
  if (int err = write_all(f.fd, bytes.data(), bytes.size())) return fw::fail(errno_text(err));
  if (::fsync(f.fd) != 0) return fw::fail(errno_text(errno));
  if (int err = f.release()) return fw::fail(errno_text(err));
  return {};
}

fw::Result<void> sync_folder(const fs::path& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) return fw::fail(errno_text(errno));
  if (::fsync(d.fd) != 0) return fw::fail(errno_text(errno));
  return {};
}

fw::Result<fw::Bytes> read_whole(const fs::path& file) {
  Fd f(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return fw::fail(errno_text(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return fw::fail(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return fw::fail(errno_text(EISDIR));
  // Read straight into a buffer of the file's size; a file that grows meanwhile is read to its end.
  fw::Bytes out(size_t(std::max<off_t>(st.st_size, 0)) + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(f.fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fw::fail(errno_text(errno));
    }
    if (n == 0) break;
    used += size_t(n);
  }
  out.resize(used);
  return out;
}

// Copies `from` to a fresh file `to` (an older one is replaced) whose mode carries no execute bit.
fw::Result<void> copy_without_exec(const fs::path& from, const fs::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return fw::fail(errno_text(errno));
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return fw::fail(errno_text(errno));
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.fd < 0) return fw::fail(errno_text(errno));
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kCopyChunk]);
  for (;;) {
    ssize_t n = ::read(in.fd, buf.get(), kCopyChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fw::fail(errno_text(errno));
    }
    if (n == 0) break;
    if (int err = write_all(out.fd, buf.get(), size_t(n))) return fw::fail(errno_text(err));
  }
  if (int err = out.release()) return fw::fail(errno_text(err));
  return {};
}

// Decodes one UTF-8 character at `i`; answers its length (0 for an invalid byte) and the code point.
size_t utf8_char(std::string_view s, size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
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

AttachmentRoots app_roots(fw::App& app) { return {app.data_dir(), app.cache_dir(), open_with_default_app}; }

}  // namespace

bool is_attachment_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

fw::Result<fs::path> attachments_dir(const AttachmentRoots& roots) {
  if (roots.data_dir.empty()) return fw::fail("取应用数据目录失败: " + errno_text(ENOENT));
  fs::path dir = roots.data_dir / "attachments";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fw::fail("建附件目录失败: " + ec.message());
  return dir;
}

fw::Result<fs::path> attachment_path(const AttachmentRoots& roots, std::string_view id) {
  if (!is_attachment_id(id)) return fw::fail("附件 id 不合法: " + std::string(id));
  auto dir = attachments_dir(roots);
  if (!dir) return fw::fail(dir.error());
  return *dir / std::string(id);
}

fw::Result<std::vector<std::string>> list_attachment_ids(const AttachmentRoots& roots) {
  auto dir = attachments_dir(roots);
  if (!dir) return fw::fail(dir.error());
  std::vector<std::string> ids;
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(st) || fs::is_symlink(st)) continue;
    std::string name = it->path().filename().string();
    if (is_attachment_id(name)) ids.push_back(std::move(name));
  }
  if (ec) return fw::fail("列附件目录失败: " + ec.message());
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string clean_attachment_name(std::string_view name, std::string_view id) {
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
  if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension && name.size() - dot < limit)
    ext = name.substr(dot);
  std::string_view stem = name.substr(0, name.size() - ext.size());
  size_t keep = std::min(stem.size(), limit - ext.size());
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  return std::string(stem.substr(0, keep)) + std::string(ext);
}

fw::Result<void> open_with_default_app(const fs::path& file) {
  g_autoptr(GFile) gfile = g_file_new_for_path(file.c_str());
  g_autofree char* uri = g_file_get_uri(gfile);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error))
    return fw::fail(error && error->message ? error->message : "unknown error");
  return {};
}

// ---- commands ----

void attachment_write(const AttachmentRoots& roots, const fw::Call& call) {
  auto header = call.headers.find("x-id");
  if (header == call.headers.end() || !is_header_text(header->second)) return call.fail("缺少 x-id 请求头");
  if (!call.bytes) return call.fail("附件要按原始字节传,不许走 JSON");
  auto path = attachment_path(roots, header->second);
  if (!path) return call.fail(path.error());
  fs::path part = *path;
  part += ".part";
  if (auto w = write_synced(part, *call.bytes); !w) return call.fail("写附件失败: " + w.error());
  std::error_code ec;
  fs::rename(part, *path, ec);
  if (ec) return call.fail("落附件失败: " + ec.message());
  // The rename itself must reach the disk before the page records the attachment.
  if (auto s = sync_folder(path->parent_path()); !s) return call.fail("落附件失败: " + s.error());
  call.ok();
}

void attachment_read(const AttachmentRoots& roots, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string id = args.text("id");
  if (!args.ok()) return call.fail(args.error());
  auto path = attachment_path(roots, id);
  if (!path) return call.fail(path.error());
  auto bytes = read_whole(*path);
  if (!bytes) return call.fail("读附件失败: " + bytes.error());
  call.reply(fw::Reply::raw(std::move(*bytes)));
}

void attachment_delete(const AttachmentRoots& roots, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string id = args.text("id");
  if (!args.ok()) return call.fail(args.error());
  auto path = attachment_path(roots, id);
  if (!path) return call.fail(path.error());
  std::error_code ec;
  fs::remove(*path, ec);
  if (ec) return call.fail("删附件失败: " + ec.message());
  call.ok();
}

void attachment_list(const AttachmentRoots& roots, const fw::Call& call) {
  auto ids = list_attachment_ids(roots);
  if (!ids) return call.fail(ids.error());
  call.ok(fw::Json(*ids));
}

void attachment_clear(const AttachmentRoots& roots, const fw::Call& call) {
  auto dir = attachments_dir(roots);
  if (!dir) return call.fail(dir.error());
  auto ids = list_attachment_ids(roots);
  if (!ids) return call.fail(ids.error());
  std::error_code ec;
  fs::remove_all(*dir, ec);
  if (ec) return call.fail("清附件目录失败: " + ec.message());
  fs::create_directories(*dir, ec);
  if (ec) return call.fail("建附件目录失败: " + ec.message());
  call.ok(ids->size());
}

void attachment_open(const AttachmentRoots& roots, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string id = args.text("id");
  std::string name = args.text("name");
  if (!args.ok()) return call.fail(args.error());
  auto path = attachment_path(roots, id);
  if (!path) return call.fail(path.error());
  std::string cleaned = clean_attachment_name(name, id);
  if (roots.cache_dir.empty()) return call.fail("取缓存目录失败: " + errno_text(ENOENT));
  fs::path dir = roots.cache_dir / "attachments-open";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return call.fail("建缓存目录失败: " + ec.message());
  long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  size_t limit = name_max > 0 ? size_t(name_max) : 255;
  std::string prefix = id + "__";
  fs::path copy = dir / (prefix + fit_file_name(cleaned, limit - prefix.size()));
  if (auto c = copy_without_exec(*path, copy); !c) return call.fail("准备打开失败: " + c.error());
  if (!roots.launcher) return call.fail("打开失败: " + errno_text(ENOSYS));
  if (auto o = roots.launcher(copy); !o) return call.fail("打开失败: " + o.error());
  call.ok();
}

void attachment_write(fw::App& app, const fw::Call& call) { attachment_write(app_roots(app), call); }
void attachment_read(fw::App& app, const fw::Call& call) { attachment_read(app_roots(app), call); }
void attachment_delete(fw::App& app, const fw::Call& call) { attachment_delete(app_roots(app), call); }
void attachment_list(fw::App& app, const fw::Call& call) { attachment_list(app_roots(app), call); }
void attachment_clear(fw::App& app, const fw::Call& call) { attachment_clear(app_roots(app), call); }
void attachment_open(fw::App& app, const fw::Call& call) { attachment_open(app_roots(app), call); }

}  // namespace nysk
