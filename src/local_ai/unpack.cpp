/*
 * Turns a downloaded runtime archive into a flat folder holding the server program and its shared
 * libraries. The archive's hash is compared before libzip opens it, so nothing is parsed from a
 * file that differs from the expected one. Entries are then chosen by the last part of their name
 * and written as files or as links beside each other. A failure midway leaves the entries already
 * written in place, and success requires the server program to exist at the end.
 */
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/files.h"
#include "local_ai/install.h"
#include "local_ai/runtime.h"

namespace nysk::local_ai {

namespace fs = std::filesystem;

namespace {

struct ZipCloser {
  // zip_discard closes the archive without writing anything back, which suits a read-only use.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
fw::Result<std::string> sha256_hex(const fs::path& file) {
  fw::Fd in = TRY(fw::prefixed("打开包失败: ", fw::Fd::open(file, O_RDONLY)));
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  // Hashing in 64 KiB pieces keeps a large archive out of memory.
  unsigned char buf[1 << 16];
  for (;;) {
    auto n = in.read_some(buf, sizeof buf);
    if (!n) return fw::fail("打开包失败: 读取出错");
    if (*n == 0) break;
    crypto_hash_sha256_update(&st, buf, *n);
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&st, digest);
  // Two hex digits for each byte plus the ending NUL: 32 bytes need 65 characters. sodium_bin2hex
  // writes lower case.
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

// The server program, or one of its shared libraries (the rpc back-end left out).
bool wanted(const std::string& name) {
  if (name == kServerProgram) return true;
  // Accepts libx.so and the versioned libx.so.1, but not libx.so1.
  bool shared = name.ends_with(".so") || name.find(".so.") != std::string::npos;
  return shared && name.find("rpc") == std::string::npos;
}

std::string zip_error(zip_t* z) { return zip_strerror(z); }

}  // namespace

fw::Result<void> unpack_runtime(const fs::path& archive, const fs::path& runtime_dir, const std::string& expected) {
  std::string digest = TRY(sha256_hex(archive));
  std::string want = expected;
  // The computed digest is lower case, so the expected one is lowered too. The unsigned cast
  // matters because tolower is undefined for negative values.
  for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::error_code ec;
  // An empty expected hash matches no archive. The file is removed on a mismatch so that a later
  // download does not resume from it.
  if (want.empty() || digest != want) {
    fs::remove(archive, ec);
    return fw::fail("运行时包校验失败: SHA-256 与预期不符");
  }
  fs::create_directories(runtime_dir, ec);
  if (ec) return fw::fail("建目录失败: " + ec.message());

  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(archive.c_str(), ZIP_RDONLY, &err));
  if (!z) {
    // Without a handle there is nothing to ask for the error text, so it is built from the code
    // zip_open left in err.
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    if (err == ZIP_ER_OPEN || err == ZIP_ER_NOENT || err == ZIP_ER_READ) return fw::fail("打开包失败: " + text);
    return fw::fail("解包失败: " + text);
  }
  zip_int64_t count = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z.get(), i, 0, &st) != 0) return fw::fail("解包失败: " + zip_error(z.get()));
    // A stat field means something only when its valid bit is set. These two checks come before
    // the name filter, so even an entry that would be skipped can fail the whole unpack.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return fw::fail("解包失败: 不支持加密的条目 " + std::string(st.name));
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
      return fw::fail("解包失败: 不支持的压缩方式 " + std::string(st.name));
    std::string name = st.name;
    // build/bin/llama-server becomes llama-server, while the folder entry build/bin/ becomes empty
    // and is skipped. If two kept entries share a last part, the later one replaces the earlier.
    std::string last = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    if (last.empty() || !wanted(last)) continue;
    // Kept names are written straight into the runtime folder: no separators, no "..".
    if (last.find('\\') != std::string::npos || last == ".." || last == ".")
      return fw::fail("解包失败: 包内文件名不安全: " + name);

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(z.get(), i, 0, &opsys, &attributes);
    // For Unix entries the upper 16 bits hold the file mode: 0xA1FF0000 shifted gives 0xA1FF,
    // octal 120777, a symlink.
    bool symlink = opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);

    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z.get(), i, 0));
    if (!in) return fw::fail("解包失败: " + zip_error(z.get()));
    fs::path target = runtime_dir / last;
    if (symlink) {
      // A library alias (libx.so -> libx.so.1): only a plain name beside it.
      std::string link;
      // The data of a symlink entry is the text of its target.
      char buf[256];
      zip_int64_t n;
      while ((n = zip_fread(in.get(), buf, sizeof buf)) > 0) link.append(buf, static_cast<size_t>(n));
      if (n < 0) return fw::fail("解包失败: " + std::string(zip_file_strerror(in.get())));
      if (link.empty() || link.find('/') != std::string::npos || link == ".." || link == ".")
        return fw::fail("解包失败: 包内链接不安全: " + name);
      // create_symlink fails on an existing name, so the entry of an earlier install goes first.
      fs::remove(target, ec);
      fs::create_symlink(link, target, ec);
      if (ec) return fw::fail("解包失败: " + ec.message());
      continue;
    }
    fs::remove(target, ec);  // never write through an existing link
    fw::Fd out = TRY(fw::prefixed("解包失败: ", fw::Fd::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW)));
    char buf[8192];
    zip_int64_t n;
    while ((n = zip_fread(in.get(), buf, sizeof buf)) > 0)
      TRY(fw::prefixed("解包失败: ", out.write_all(buf, static_cast<size_t>(n))));
    if (n < 0) return fw::fail("解包失败: " + std::string(zip_file_strerror(in.get())));
    // Only the program needs the execute bit; fchmod sets the mode regardless of the umask.
    if (last == kServerProgram && ::fchmod(out.get(), 0755) != 0)
      return fw::fail("解包失败: " + std::string(std::strerror(errno)));
    // Closed explicitly so that an error reported only at close still fails the unpack.
    TRY(fw::prefixed("解包失败: ", out.close()));
  }
  // exists follows links, so a program entry that is a dangling link fails here.
  if (!fs::exists(runtime_dir / kServerProgram, ec)) return fw::fail("运行时包里没有 llama-server");
  return {};
}

}  // namespace nysk::local_ai
