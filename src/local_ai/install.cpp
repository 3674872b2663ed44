/*
 * Fetches the local AI runtime and model into the model folder, continuing partial files from
 * earlier attempts. install skips whatever is already in place, downloads the rest under working
 * names, unpacks the runtime archive against its expected digest and moves the model to its final
 * name. download follows redirects itself, hop by hop, and uses the head callback to decide
 * between appending and starting over before any byte reaches the disk. Progress goes to the
 * caller's callback, which the command turns into events.
 */
#include "local_ai/install.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "build_settings.h"
#include "framework/files.h"
#include "local_ai/runtime.h"
#include "network/http.h"
#include "network/url.h"

namespace nysk::local_ai {

namespace fs = std::filesystem;

namespace {

bool is_redirect(long s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

// Accepts tab and printable ASCII only; other bytes make a redirect address unusable.
bool visible_value(const std::string& v) {
  for (unsigned char c : v)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  return true;
}

// "bytes 100-199/200" -> 100; "bytes */200" -> the total in `total`.
struct ContentRange {
  // -1 means the header did not give the number.
  long long first = -1, total = -1;
};
ContentRange content_range(const std::string& v) {
  ContentRange r;
  if (!v.starts_with("bytes ")) return r;
  std::string rest = v.substr(6);
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return r;
  if (rest[0] != '*') r.first = std::strtoll(rest.c_str(), nullptr, 10);
  if (rest.substr(slash + 1) != "*") r.total = std::strtoll(rest.c_str() + slash + 1, nullptr, 10);
  return r;
}

// Test builds may point a source at a loopback fixture through the environment.
std::optional<std::string> loopback_override(const char* name) {
  if (!NYSK_ALLOW_LOOPBACK_HTTP) return std::nullopt;
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  auto parts = net::parse_url(v);
  if (!parts || !net::is_loopback_host(parts->host)) return std::nullopt;
  return std::string(v);
}

}  // namespace

InstallSources build_sources() {
  InstallSources s{NYSK_RUNTIME_URL, NYSK_RUNTIME_SHA256, NYSK_MODEL_URL};
  // The digest is replaced together with the address, since the built-in one belongs to the
  // built-in archive.
  if (auto url = loopback_override("NYSK_RUNTIME_URL")) {
    s.runtime_url = *url;
    const char* digest = std::getenv("NYSK_RUNTIME_SHA256");
    s.runtime_sha256 = digest ? digest : "";
  }
  if (auto url = loopback_override("NYSK_MODEL_URL")) s.model_url = *url;
  return s;
}

fw::Result<void> download(const fs::path& destination, const std::string& url, const std::string& stage,
                          const net::ProxyLookup& lookup, const Progress& progress) {
  std::error_code ec;
  // Whatever is already on disk counts as downloaded: a 500 byte file makes the request ask for
  // "bytes=500-".
  long long offset = fs::exists(destination, ec) ? static_cast<long long>(fs::file_size(destination, ec)) : 0;
  if (ec) offset = 0;
  auto first = net::parse_url(url);
  if (!first || first->host.empty() || (first->scheme != "http" && first->scheme != "https"))
    return fw::fail("下载地址无效");
  bool restarted = false;

  // The outer loop runs a second time only when the partial file has to be thrown away; the inner
  // loop makes one request per redirect hop.
  for (;;) {
    std::string current = url;
    int redirects = 0;
    bool restart = false;
    for (;;) {
      net::Request req;
      req.url = current;
      // Looked up again for each hop, because the proxy is chosen by address.
      req.proxy = TRY(lookup(current));
      if (offset > 0) req.headers.push_back("Range: bytes=" + std::to_string(offset) + "-");

      fw::Fd file;
      std::string write_error;
      long long written = 0, total = 0;
      int last_percent = -1;
      req.on_head = [&](const net::ResponseHead& head) {
        // Refuses the body of redirects and errors, so it never lands in the file; the status is
        // dealt with after the transfer.
        if (head.status < 200 || head.status > 299) return false;
        // A server may ignore the range and answer 200 with the whole file; the old part is then
        // truncated, as appending would duplicate data.
        bool append = head.status == 206 && offset > 0;
        if (append) {
          ContentRange range = content_range(head.header("content-range"));
          // The server's part starts elsewhere than the local file ends: stop before writing and
          // begin again from zero.
          if (range.first >= 0 && range.first != offset) return restart = true, false;
        }
        auto opened = fw::Fd::open(destination, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
        if (!opened) return write_error = opened.error(), false;
        file = std::move(*opened);
        written = append ? offset : 0;
        // With a 206 the length covers only the remainder. With 500 bytes on disk and 1500 still
        // to come, the total is 2000 and progress starts at 25 percent.
        total = (append ? offset : 0) + (head.length > 0 ? head.length : 0);
        if (!append && head.length <= 0) total = 0;
        return true;
      };
      req.on_body = [&](const char* data, size_t n) {
        if (auto w = file.write_all(data, n); !w) return write_error = w.error(), false;
        written += static_cast<long long>(n);
        // Stays at -1 when the size is unknown, so no progress is reported then.
        int percent = total > 0 ? static_cast<int>(written * 100 / total) : -1;
        // Reports only changes of the whole percentage, not every chunk.
        if (percent != last_percent) {
          last_percent = percent;
          if (progress) progress(fw::Json{{"stage", stage}, {"percent", percent}});
        }
        return true;
      };

      auto outcome = net::perform(req);
      if (!outcome) return fw::fail(outcome.error() == net::kProxyInvalid ? outcome.error() : "无法开始下载");
      // Reasons set by the callbacks are checked first, since a callback that returns false also
      // cuts the transfer short.
      if (!write_error.empty()) return fw::fail("写文件失败: " + write_error);
      if (restart) break;
      if (!outcome->head_seen) return fw::fail("下载失败: " + outcome->error);
      long s = outcome->head.status;
      if (is_redirect(s)) {
        std::string location = outcome->head.header("location");
        if (!outcome->head.headers.contains("location") || !visible_value(location))
          return fw::fail("下载重定向缺少地址");
        auto next = net::resolve_url(current, location);
        auto parts = next ? net::parse_url(*next) : std::nullopt;
        if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return fw::fail("下载重定向地址无效");
        // Never from an encrypted address down to a plain one.
        if (parts->scheme == "http" && net::parse_url(current)->scheme == "https")
          return fw::fail("下载重定向地址无效");
        // Ten redirects are followed; the eleventh fails, which also ends redirect loops.
        if (redirects == 10) return fw::fail("下载重定向次数过多");
        ++redirects;
        current = *next;
        continue;
      }
      if (s < 200 || s > 299) {
        // A range past the end of a file that is already whole: nothing left to fetch.
        ContentRange range = content_range(outcome->head.header("content-range"));
        if (s == 416 && offset > 0 && range.total == offset) return {};
        return fw::fail("下载失败: HTTP " + net::status_text(s));
      }
      // The head was fine but the body broke off. The partial file stays and the next attempt
      // continues it.
      if (outcome->code != CURLE_OK) return fw::fail("下载中断: " + outcome->error);
      if (!file) file = TRY(fw::prefixed("写文件失败: ", fw::Fd::open(destination, O_WRONLY | O_CREAT | O_TRUNC)));
      // Closing can reveal a late write error, so its result decides the outcome.
      return fw::prefixed("写文件失败: ", file.close());
    }
    // The server's range does not fit the partial file: start this file over, once.
    if (restarted) return fw::fail("下载失败: 服务器返回的续传范围与本地文件不符");
    // The next pass sends no range, so a repeated mismatch cannot loop.
    restarted = true;
    offset = 0;
  }
}

fw::Result<void> install(const fs::path& data_dir, const InstallSources& sources, const net::ProxyLookup& lookup,
                         const Progress& progress) {
  static std::mutex one_at_a_time;
  // A second install waits here and then finds the finished files, instead of writing to the same
  // ones.
  std::lock_guard lock(one_at_a_time);
  fs::path dir = TRY(model_folder(data_dir));
  std::error_code ec;
  // The presence of the server program marks the runtime as installed.
  if (!fs::exists(dir / "runtime" / kServerProgram, ec)) {
    fs::path archive = dir / "runtime.zip";
    TRY(download(archive, sources.runtime_url, "runtime", lookup, progress));
    TRY(unpack_runtime(archive, dir / "runtime", sources.runtime_sha256));
    // Removed only after unpacking succeeded; a failed removal is ignored.
    fs::remove(archive, ec);
  }
  if (!fs::exists(dir / "model.gguf", ec)) {
    fs::path part = dir / "model.part";
    TRY(download(part, sources.model_url, "model", lookup, progress));
    // The final name appears only after a complete download, so an existing model.gguf can be
    // taken as finished.
    fs::rename(part, dir / "model.gguf", ec);
    if (ec) return fw::fail("模型落盘失败: " + ec.message());
  }
  if (progress) progress(fw::Json{{"stage", "done"}, {"percent", 100}});
  return {};
}

fw::Result<fw::Reply> local_ai_install(fw::Host& host, const fw::Call& call) {
  // Runs the whole installation before replying; the events keep the page informed meanwhile.
  TRY(install(host.data_dir(), build_sources(), net::default_proxy_lookup(),
              [&host](const fw::Json& payload) { host.emit(kProgressEvent, payload); }));
  return fw::Reply::ok(nullptr);
}

}  // namespace nysk::local_ai
