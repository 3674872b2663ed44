/*
 * Runs the local AI installer and its downloader against loopback servers, then checks the files
 * on disk, the returned errors and the progress events. The fixture builds a runtime archive and a
 * model in memory, and the handlers serve them whole, cut short, by range or behind redirects.
 * Results are read back from a temporary data folder, from the recorder that collected the events
 * and from the server's request list, which shows what was really fetched.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "http_fixture.h"
#include "local_ai/install.h"
#include "local_ai/runtime.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using fixture::HttpRequest;
using fixture::HttpResponse;
using support::read_file;
using support::write_file;

// For a symlink entry, data holds the link target instead of file content.
struct Entry {
  std::string name, data;
  bool symlink = false;
};

std::string make_zip(const std::vector<Entry>& entries) {
  support::TempDir tmp;
  fs::path path = tmp.path / "a.zip";
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& e : entries) {
    // The last argument, 0, leaves the buffer with the caller, and libzip reads it only in
    // zip_close. The entries must therefore stay alive until then, which the reference parameter
    // ensures.
    zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    zip_int64_t i = zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    // The upper 16 bits of the attributes hold the Unix mode, and S_IFLNK in it is what marks the
    // entry as a link. Plain entries get no mode here.
    if (e.symlink) zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
  }
  // The archive is written to disk at this point, so the file can be read only afterwards.
  zip_close(z);
  return read_file(path);
}

std::string sha256(const std::string& data) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // Two digits for each of the 32 digest bytes plus the terminating zero: 65 characters.
  char hex[sizeof d * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

HttpResponse ok(std::string body) {
  HttpResponse r;
  r.body = std::move(body);
  return r;
}
HttpResponse status(int code, const char* reason) {
  HttpResponse r;
  r.status = code;
  r.reason = reason;
  return r;
}
HttpResponse redirect(const std::string& location) {
  HttpResponse r = status(302, "Found");
  r.headers.push_back({"Location", location});
  return r;
}
// A server answering byte ranges of a document the way file hosts do.
HttpResponse ranged(const HttpRequest& req, const std::string& doc) {
  std::string range = req.header("range");
  if (!range.starts_with("bytes=")) return ok(doc);
  // For "bytes=100000-" the number parser stops at the dash and gives 100000. An end position is
  // ignored; the answer runs to the end of the document.
  size_t from = std::stoul(range.substr(6));
  if (from >= doc.size()) {
    HttpResponse r = status(416, "Range Not Satisfiable");
    r.headers.push_back({"Content-Range", "bytes */" + std::to_string(doc.size())});
    return r;
  }
  HttpResponse r = status(206, "Partial Content");
  // The last position is inclusive: for 250003 bytes from 100000 this gives "bytes
  // 100000-250002/250003".
  r.headers.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(doc.size() - 1) + "/" +
                                            std::to_string(doc.size())});
  r.body = doc.substr(from);
  return r;
}

// Takes the place of the system's proxy lookup and answers each URL with a direct connection.
const nysk::net::ProxyLookup kDirect = [](const std::string&) -> fw::Result<nysk::net::SystemProxyChoice> {
  return nysk::net::ProxyDirect{};
};

struct Recorder {
  std::mutex mu;
  std::vector<fw::Json> events;
  // The callback keeps a pointer to this recorder, which must outlive the install call it is
  // passed to.
  nysk::local_ai::Progress fn() {
    return [this](const fw::Json& e) {
      std::lock_guard l(mu);
      events.push_back(e);
    };
  }
  // Gives the percentages of one stage in order of arrival. It reads without the lock, so call it
  // once the install has returned.
  std::vector<int> percents(const std::string& stage) {
    std::vector<int> out;
    for (auto& e : events)
      if (e["stage"] == stage) out.push_back(e["percent"]);
    return out;
  }
};

struct LocalAiInstall : ::testing::Test {
  support::TempDir data;
  fs::path folder() { return data.path / "local-ai"; }
  // Mixes what must be installed (the program, its libraries, a link between two of them) with
  // what must be left out (the rpc library, the readme, the second program).
  std::string runtime_zip = make_zip({{"llama-b1-bin/build/bin/llama-server", "#!/bin/sh\necho fake\n"},
                                      {"llama-b1-bin/build/bin/libggml.so", "ggml"},
                                      {"llama-b1-bin/build/bin/libggml-rpc.so", "rpc"},
                                      {"llama-b1-bin/build/bin/libllama.so.1", "llama"},
                                      {"llama-b1-bin/build/bin/libllama.so", "libllama.so.1", true},
                                      {"llama-b1-bin/README.md", "readme"},
                                      {"llama-b1-bin/build/bin/llama-cli", "cli"}});
  // 250003 bytes. The different ending makes a lost or misplaced last piece visible when the whole
  // file is compared.
  std::string model = std::string(250000, 'm') + "end";
};

TEST_F(LocalAiInstall, InstallsBothComponentsWithProgressEndingInOneDone) {
  fixture::HttpServer server([&](const HttpRequest& r) {
    if (r.path == "/runtime.zip") return ok(runtime_zip);
    // The fixture keeps the query in the path, so it has to be part of the comparison.
    if (r.path == "/model.gguf?download=true") return ok(model);
    return status(404, "Not Found");
  });
  Recorder rec;
  auto r = nysk::local_ai::install(
      data.path, {server.url("/runtime.zip"), sha256(runtime_zip), server.url("/model.gguf?download=true")}, kDirect,
      rec.fn());
  ASSERT_TRUE(r) << r.error();
  // Only the program and its libraries, flattened; the rpc back-end and other files left out.
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(folder() / "runtime")) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"llama-server", "libggml.so", "libllama.so.1", "libllama.so"}));
  // The archive entry was added without an executable mode, so the bit has to come from the
  // installer.
  EXPECT_NE(fs::status(folder() / "runtime" / "llama-server").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::read_symlink(folder() / "runtime" / "libllama.so"), "libllama.so.1");
  EXPECT_EQ(read_file(folder() / "model.gguf"), model);
  EXPECT_FALSE(fs::exists(folder() / "runtime.zip"));
  EXPECT_FALSE(fs::exists(folder() / "model.part"));

  ASSERT_FALSE(rec.events.empty());
  // Comparing the dumped text also fixes the key order and rules out additional fields.
  EXPECT_EQ(rec.events.back().dump(), R"({"stage":"done","percent":100})");
  EXPECT_EQ(rec.percents("done").size(), 1u);
  auto rt = rec.percents("runtime"), md = rec.percents("model");
  ASSERT_FALSE(rt.empty());
  ASSERT_FALSE(md.empty());
  EXPECT_EQ(rt.back(), 100);
  EXPECT_EQ(md.back(), 100);
  // Sorted order allows equal neighbours and the next check excludes them; together they demand
  // strictly rising percentages.
  EXPECT_TRUE(std::is_sorted(md.begin(), md.end()));
  EXPECT_EQ(std::adjacent_find(md.begin(), md.end()), md.end());  // whole-percent changes only
  // Runtime events come before model events.
  size_t last_runtime = 0, first_model = rec.events.size();
  for (size_t i = 0; i < rec.events.size(); ++i) {
    if (rec.events[i]["stage"] == "runtime") last_runtime = i;
    if (rec.events[i]["stage"] == "model") first_model = std::min(first_model, i);
  }
  EXPECT_LT(last_runtime, first_model);

  // Uses a new state that the install never saw, so readiness has to come from the files on disk.
  auto st = nysk::local_ai::status(data.path, *std::make_unique<nysk::LocalAiState>());
  EXPECT_EQ((*st)["runtime_ready"], true);
  EXPECT_EQ((*st)["model_ready"], true);

  // Everything in place: no request, only "done".
  size_t before = server.requests().size();
  Recorder again;
  // The digest is empty and the handler answers 404 for /x, so a needless model download would
  // fail here as well as raise the request count.
  ASSERT_TRUE(
      nysk::local_ai::install(data.path, {server.url("/runtime.zip"), "", server.url("/x")}, kDirect, again.fn()));
  EXPECT_EQ(server.requests().size(), before);
  ASSERT_EQ(again.events.size(), 1u);
  EXPECT_EQ(again.events[0].dump(), R"({"stage":"done","percent":100})");
}

// Ten redirects are accepted and the eleventh is refused. /hop/10 gets its tenth from /hop/1 and
// then reads /hop/0; /hop/11 has used up its ten on reaching /hop/1, whose answer would be one too
// many.
TEST_F(LocalAiInstall, RedirectsAreFollowedWithinTheLimit) {
  fixture::HttpServer server([&](const HttpRequest& r) {
    // /hop/N redirects N more times, alternating absolute and relative locations.
    if (r.path.starts_with("/hop/")) {
      int n = std::stoi(r.path.substr(5));
      if (n == 0) return ok("payload");
      std::string next = "/hop/" + std::to_string(n - 1);
      // Odd numbers answer with a relative location, even ones with an absolute one: /hop/2 names
      // the full address of /hop/1, which names just "/hop/0". The port is taken from the Host
      // header, since the handler does not know the server's own.
      return redirect(n % 2 ? next
                            : "http://127.0.0.1:" + r.header("host").substr(r.header("host").find(':') + 1) + next);
    }
    if (r.path == "/no-location") return status(302, "Found");
    // A control character makes the location unusable, and the table expects the same error as for
    // a missing header.
    if (r.path == "/ctl") return redirect("/hop/0\x01");
    if (r.path == "/ftp") return redirect("ftp://127.0.0.1/file");
    if (r.path == "/bad") return redirect("http://[::1");
    // Without a leading slash the location is resolved against the request's own path: next to
    // /rel it becomes /hop/0.
    if (r.path == "/rel") return redirect("hop/0");
    return status(404, "Not Found");
  });
  struct Case {
    std::string path, want;  // want: error text, or "" for success
  } cases[] = {
      {"/hop/10", ""},
      {"/hop/11", "下载重定向次数过多"},
      {"/no-location", "下载重定向缺少地址"},
      {"/ctl", "下载重定向缺少地址"},
      {"/ftp", "下载重定向地址无效"},
      {"/bad", "下载重定向地址无效"},
      {"/rel", ""},
      {"/missing", "下载失败: HTTP 404 Not Found"},
  };
  for (auto& c : cases) {
    fs::path dest = data.path / "file";
    // Clears the previous case's file, so the payload read below must come from this case's own
    // download.
    fs::remove(dest);
    auto r = nysk::local_ai::download(dest, server.url(c.path), "model", kDirect, nullptr);
    if (c.want.empty()) {
      ASSERT_TRUE(r) << c.path << ": " << r.error();
      EXPECT_EQ(read_file(dest), "payload") << c.path;
    } else {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error(), c.want) << c.path;
    }
  }
  EXPECT_EQ(server.count("/hop/0"), 2u);  // from /hop/10 and /rel; /hop/11 fails one hop before it
  auto bad = nysk::local_ai::download(data.path / "x", "not a url", "model", kDirect, nullptr);
  EXPECT_EQ(bad.error(), "下载地址无效");
}

// The first install loses its connection partway and leaves a partial file; the second must ask
// only for the remaining bytes and put the two parts together.
TEST_F(LocalAiInstall, ResumesAfterACutConnection) {
  std::atomic<int> calls{0};
  fixture::HttpServer server([&](const HttpRequest& r) {
    // Handlers run on worker threads, hence the atomic counter. Only the very first request is
    // cut: it announces 250003 bytes and sends 100000.
    if (calls++ == 0) {
      HttpResponse cut = ok(model);
      cut.cut_after = 100000;
      return cut;
    }
    return ranged(r, model);
  });
  fs::create_directories(folder() / "runtime");
  // An existing llama-server file makes the runtime count as installed, so the empty archive
  // address is never used and only the model is fetched.
  write_file(folder() / "runtime" / "llama-server", "x");
  Recorder first;
  auto r = nysk::local_ai::install(data.path, {"", "", server.url("/m")}, kDirect, first.fn());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("下载中断: ")) << r.error();
  EXPECT_EQ(fs::file_size(folder() / "model.part"), 100000u);
  EXPECT_TRUE(first.percents("done").empty());

  Recorder second;
  ASSERT_TRUE(nysk::local_ai::install(data.path, {"", "", server.url("/m")}, kDirect, second.fn()));
  EXPECT_EQ(server.requests().back().header("range"), "bytes=100000-");
  EXPECT_EQ(read_file(folder() / "model.gguf"), model);
  auto md = second.percents("model");
  ASSERT_FALSE(md.empty());
  // 100000 of 250003 bytes is 39.99 percent, which gives 39 as a whole number. A download started
  // from zero would begin far lower.
  EXPECT_GE(md.front(), 39);  // the resumed share shows at once
}

// Each case starts with a partial file and a server whose answer cannot simply be appended to it.
// In the end the model must be byte for byte right, with nothing left over from the partial file.
TEST_F(LocalAiInstall, RangeAnswersThatDoNotFitTheFile) {
  fs::create_directories(folder() / "runtime");
  write_file(folder() / "runtime" / "llama-server", "x");
  struct Case {
    const char* what;
    std::function<HttpResponse(const HttpRequest&)> answer;
    // What model.part holds before the install begins.
    std::string partial;
  } cases[] = {
      {"200 to a range: starts over", [&](const HttpRequest&) { return ok(model); }, "garbage"},
      {"206 from another offset: starts over",
       [&](const HttpRequest& r) {
         if (r.header("range").empty()) return ok(model);
         // Claims to start at byte 0 although 5000 was asked for. Appending this body would give
         // 255003 bytes, so the client has to notice the offset and begin again.
         HttpResponse p = status(206, "Partial Content");
         p.headers.push_back(
             {"Content-Range", "bytes 0-" + std::to_string(model.size() - 1) + "/" + std::to_string(model.size())});
         p.body = model;
         return p;
       },
       model.substr(0, 5000)},
      {"416 for a file already whole", [&](const HttpRequest& r) { return ranged(r, model); }, model},
  };
  for (auto& c : cases) {
    // A finished model would make the install skip the download, so it is removed before the
    // partial file is laid out.
    fs::remove(folder() / "model.gguf");
    write_file(folder() / "model.part", c.partial);
    fixture::HttpServer server(c.answer);
    auto r = nysk::local_ai::install(data.path, {"", "", server.url("/m")}, kDirect, nullptr);
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    EXPECT_EQ(read_file(folder() / "model.gguf"), model) << c.what;
  }
}

TEST_F(LocalAiInstall, ArchiveChecks) {
  // On Linux a backslash is an ordinary file name character, so cutting at the last slash leaves
  // "..\..\libevil.so". Such a name is refused instead of being cleaned up.
  std::string path_bearing = make_zip({{"bin/llama-server", "x"}, {"bin/..\\..\\libevil.so", "evil"}});
  // Here cutting at the last slash is enough: the entries become llama-server and libok.so inside
  // the runtime folder. If the parent parts were kept, they would land in the data folder and in
  // local-ai, where the checks below look.
  std::string traversal = make_zip({{"../../llama-server", "x"}, {"../libok.so", "ok"}});
  std::string without_server = make_zip({{"bin/libggml.so", "x"}});
  std::string bad_link = make_zip({{"bin/llama-server", "x"}, {"bin/libx.so", "../../../etc/passwd", true}});
  struct Case {
    const char* what;
    std::string archive, digest, want;
    // Whether runtime.zip is still there after the failure: a wrong digest removes it, while an
    // archive that matched its digest but could not be used is kept.
    bool archive_stays;
  } cases[] = {
      {"digest mismatch", runtime_zip, sha256("other"), "运行时包校验失败: SHA-256 与预期不符", false},
      {"name with a separator", path_bearing, sha256(path_bearing),
       "解包失败: 包内文件名不安全: bin/..\\..\\libevil.so", true},
      {"no server program", without_server, sha256(without_server), "运行时包里没有 llama-server", true},
      {"link out of the folder", bad_link, sha256(bad_link), "解包失败: 包内链接不安全: bin/libx.so", true},
      {"parent folders are flattened", traversal, sha256(traversal), "", false},
  };
  for (auto& c : cases) {
    support::TempDir d;
    // Answers the model request with the archive as well. Only the last case gets that far, and it
    // does not look at the model's content.
    fixture::HttpServer server([&](const HttpRequest&) { return ok(c.archive); });
    auto r = nysk::local_ai::install(d.path, {server.url("/rt.zip"), c.digest, server.url("/m")}, kDirect, nullptr);
    fs::path f = d.path / "local-ai";
    if (c.want.empty()) {
      EXPECT_TRUE(r) << c.what << ": " << r.error();
      EXPECT_TRUE(fs::exists(f / "runtime" / "llama-server")) << c.what;
      EXPECT_TRUE(fs::exists(f / "runtime" / "libok.so")) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.want) << c.what;
      EXPECT_EQ(fs::exists(f / "runtime.zip"), c.archive_stays) << c.what;
    }
    // Nothing lands outside the runtime folder.
    EXPECT_FALSE(fs::exists(d.path / "libevil.so")) << c.what;
    EXPECT_FALSE(fs::exists(d.path / "llama-server")) << c.what;
    EXPECT_FALSE(fs::exists(d.path / "libok.so")) << c.what;
    EXPECT_FALSE(fs::exists(f / "libok.so")) << c.what;
  }
  // After a mismatch the next install fetches the archive again from the start.
  support::TempDir d;
  fixture::HttpServer server([&](const HttpRequest& r) { return r.path == "/m" ? ok(model) : ok(runtime_zip); });
  ASSERT_FALSE(
      nysk::local_ai::install(d.path, {server.url("/rt.zip"), sha256("x"), server.url("/m")}, kDirect, nullptr));
  ASSERT_TRUE(nysk::local_ai::install(d.path, {server.url("/rt.zip"), sha256(runtime_zip), server.url("/m")}, kDirect,
                                      nullptr));
  // Request 0 belongs to the failed install, which stopped before the model, so request 1 is the
  // second fetch of the archive. Its missing Range header shows that nothing was resumed.
  EXPECT_EQ(server.requests()[1].header("range"), "");
}

// Without Content-Length the body ends when the connection closes and no percentage can be worked
// out. Both files must still arrive whole, with "done" as the only event.
TEST_F(LocalAiInstall, NoBodyLengthMeansNoProgressEvents) {
  fixture::HttpServer server([&](const HttpRequest& r) {
    HttpResponse res = ok(r.path == "/rt.zip" ? runtime_zip : model);
    res.send_length = false;
    return res;
  });
  Recorder rec;
  ASSERT_TRUE(nysk::local_ai::install(data.path, {server.url("/rt.zip"), sha256(runtime_zip), server.url("/m")},
                                      kDirect, rec.fn()));
  EXPECT_EQ(read_file(folder() / "model.gguf"), model);
  ASSERT_EQ(rec.events.size(), 1u) << rec.events.front().dump();
  EXPECT_EQ(rec.events[0]["stage"], "done");
}

TEST_F(LocalAiInstall, ProxyLookupErrorsEndTheDownload) {
  auto failing = [](const std::string&) -> fw::Result<nysk::net::SystemProxyChoice> {
    return fw::fail("无法读取系统代理配置");
  };
  // The lookup fails before a connection is needed, so nothing has to listen on this port. The
  // lookup's own message must reach the caller unchanged.
  auto r = nysk::local_ai::install(data.path, {"http://127.0.0.1:9/rt.zip", "", ""}, failing, nullptr);
  EXPECT_EQ(r.error(), "无法读取系统代理配置");
}

// Starts two installs into the same folder from two threads. The second has to wait for the first
// and then finds everything in place, so each file is requested once and both calls succeed.
TEST_F(LocalAiInstall, TwoInstallsNeverRunAtOnce) {
  std::atomic<int> active{0}, most{0};
  fixture::HttpServer server([&](const HttpRequest& r) {
    // Counts the handlers running at this moment and keeps the highest value. The 50 ms pause
    // gives a second, overlapping request time to show up.
    int now = ++active;
    most = std::max(most.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --active;
    return ok(r.path == "/rt.zip" ? runtime_zip : model);
  });
  nysk::local_ai::InstallSources src{server.url("/rt.zip"), sha256(runtime_zip), server.url("/m")};
  fw::Result<void> a, b;
  std::thread t1([&] { a = nysk::local_ai::install(data.path, src, kDirect, nullptr); });
  std::thread t2([&] { b = nysk::local_ai::install(data.path, src, kDirect, nullptr); });
  t1.join();
  t2.join();
  EXPECT_TRUE(a && b);
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(server.count("/rt.zip"), 1u);
  EXPECT_EQ(server.count("/m"), 1u);
}

}  // namespace
