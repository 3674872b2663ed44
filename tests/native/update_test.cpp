/*
 * Exercises the updater from version comparison to a program replaced on disk, against local HTTP
 * servers and real minisign signatures. A fixture signs a small shell script, serves it with a
 * manifest that names it, and lets the tests change what is served between calls. Finding an
 * update and installing it are separate steps: the first yields an address and a signature, the
 * second downloads and must verify before its installer callback sees any bytes. A second fixture
 * adds redirects, to check that the address rule also holds for each redirect target.
 */
#include "network/update.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>

#include "build_settings.h"
#include "http_fixture.h"
#include "network/minisign.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using fixture::HttpRequest;
using fixture::HttpResponse;
using support::read_file;
using support::write_file;

// A lookup that answers "no proxy" for each address, so the machine's own proxy settings play no
// part in these tests.
const nysk::net::ProxyLookup kDirect = [](const std::string&) -> fw::Result<nysk::net::SystemProxyChoice> {
  return nysk::net::ProxyDirect{};
};

std::string to_base64(const std::string& s) {
  // The encoded length from libsodium includes room for a terminating NUL, which is dropped again
  // below.
  std::string out(sodium_base64_encoded_len(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// A key pair made by Debian's minisign, and signatures made with it.
struct Signer {
  support::TempDir dir;
  // These initialisers read dir.path, so dir must stay declared before them.
  fs::path pub = dir.path / "key.pub", sec = dir.path / "key.sec";
  bool made = false;
  Signer() {
    // -W makes a key without a password, so that signing later does not stop at a prompt. A
    // failure, such as minisign not being installed, only leaves made false, and the tests then
    // skip.
    std::string cmd = "minisign -G -W -f -p '" + pub.string() + "' -s '" + sec.string() + "' >/dev/null 2>&1";
    made = std::system(cmd.c_str()) == 0;
  }
  // The updater setting: the public key file in Base64.
  std::string pubkey() const { return to_base64(read_file(pub)); }
  // Returns the whole signature file in Base64, or "" when minisign fails. The legacy form signs
  // the data itself, the default form a hash of it. The comment is the trusted one, which a second
  // signature in the file covers.
  std::string sign(const std::string& data, bool legacy = false, const std::string& comment = "nysk 0.3.15") {
    fs::path file = dir.path / "pkg", sig = dir.path / "pkg.minisig";
    write_file(file, data);
    fs::remove(sig);
    std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + sec.string() + "' -m '" +
                      file.string() + "' -x '" + sig.string() + "' -t '" + comment + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return "";
    return to_base64(read_file(sig));
  }
};

TEST(UpdateVersions, CompareAsSemanticVersions) {
  // Numbers compare as numbers, so 15 beats 9 although "0.3.15" sorts before "0.3.9" as text. A
  // pre-release comes before its release, a numeric part before a word, and build data does not
  // count. An incomplete version gives nullopt, not an order.
  struct Case {
    const char *a, *b;
    std::optional<int> want;
  } cases[] = {
      {"0.3.15", "0.3.9", 1},
      {"0.3.9", "0.3.15", -1},
      {"0.3.15", "0.3.15", 0},
      {"v1.0.0", "0.9.99", 1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta", "1.0.0", -1},
      {"1.0.0+build.5", "1.0.0", 0},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-1", "1.0.0-alpha", -1},
      {"1.0", "1.0.0", std::nullopt},
      {"x.y.z", "1.0.0", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(nysk::net::compare_versions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(UpdateSettings, ErrorsOfTheSettings) {
  EXPECT_EQ(nysk::net::updater_settings(fw::Json::object()).error(), "未配置更新服务");
  EXPECT_EQ(nysk::net::updater_settings(fw::Json{{"updater", 5}}).error(), "更新配置无效");
  EXPECT_EQ(nysk::net::updater_settings(fw::Json{{"updater", {{"pubkey", "k"}, {"endpoints", "x"}}}}).error(),
            "更新配置无效");
  // An empty endpoint list is a valid setting and fails only when a check is made, unlike
  // endpoints of the wrong type, which are refused on reading.
  auto empty = nysk::net::updater_settings(fw::Json{{"updater", {{"pubkey", "k"}, {"endpoints", fw::Json::array()}}}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(nysk::net::check_for_update(*empty, "0.3.9", kDirect).error(), "未配置更新地址");
}

TEST(UpdateSettings, EndpointsMustBeHttps) {
  EXPECT_TRUE(nysk::net::check_update_address("https://updates.example.org/test/latest.json"));
  EXPECT_FALSE(nysk::net::check_update_address("http://updates.example.org/test/latest.json"));
  EXPECT_FALSE(nysk::net::check_update_address("ftp://updates.example.org/latest.json"));
  // The host only begins like a loopback address, so a prefix test on the text would wrongly let
  // it through.
  EXPECT_FALSE(nysk::net::check_update_address("http://127.0.0.1.example.org/latest.json"));
  // Plain http to loopback depends on the build setting, so the expected result follows that
  // setting.
  EXPECT_EQ(static_cast<bool>(nysk::net::check_update_address("http://127.0.0.1:9/latest.json")),
            static_cast<bool>(NYSK_ALLOW_LOOPBACK_HTTP));
}

struct UpdateServer : ::testing::Test {
  Signer signer, other;
  // A script that writes "new" to the path it is given, so running the installed file leaves proof
  // of which program ran.
  std::string package = "#!/bin/sh\necho new > \"$1\"\n";
  std::string signature;
  std::string manifest_version = "0.3.15";
  // The handler reads the members at request time, so a test can change the version or signature
  // between calls. The server is declared after them and so is destroyed first, while what it
  // reads still exists.
  fixture::HttpServer server{[this](const HttpRequest& r) {
    HttpResponse res;
    if (r.path == "/test/latest.json") {
      // The entry for the other platform comes with its own address, so a client that picks the
      // wrong entry shows up in the url check.
      fw::Json m = {{"version", manifest_version},
                    {"notes", "fixes"},
                    {"platforms",
                     {{"windows-x86_64", {{"url", "https://example.org/setup.exe"}, {"signature", "x"}}},
                      {nysk::net::kUpdateTarget, {{"url", server.url("/pkg")}, {"signature", signature}}}}}};
      res.body = m.dump();
    } else if (r.path == "/pkg") {
      res.body = package;
    } else {
      res.status = 404;
      res.reason = "Not Found";
    }
    return res;
  }};
  void SetUp() override {
    if (!signer.made || !other.made) GTEST_SKIP() << "minisign not available";
    ASSERT_TRUE(server.ok());
    // Signing waits until both key pairs are known to exist, and comes before any request, since
    // the manifest carries this signature.
    signature = signer.sign(package);
    ASSERT_FALSE(signature.empty());
  }
  nysk::net::UpdaterSettings settings(std::vector<std::string> endpoints) {
    return {std::move(endpoints), signer.pubkey()};
  }
};

TEST_F(UpdateServer, FindsANewerVersionAtTheFirstEndpointThatAnswers) {
  // Nothing listens on this port, so the first endpoint fails to connect and the check has to move
  // on to the second.
  int dead = support::free_port();
  auto s =
      settings({"http://127.0.0.1:" + std::to_string(dead) + "/test/latest.json", server.url("/test/latest.json")});
  auto found = nysk::net::check_for_update(s, "0.3.9", kDirect);
  ASSERT_TRUE(found) << found.error();
  // Two layers: the outer result says the check worked, the inner optional whether there is an
  // offer. The same version gives a success with no offer.
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "0.3.15");
  EXPECT_EQ((*found)->url, server.url("/pkg"));

  auto latest = nysk::net::check_for_update(s, "0.3.15", kDirect);
  ASSERT_TRUE(latest);
  EXPECT_FALSE(*latest);

  // A failed proxy lookup counts as a failed endpoint; the next one is tried with its own lookup.
  std::vector<std::string> looked_up;
  nysk::net::ProxyLookup picky = [&](const std::string& url) -> fw::Result<nysk::net::SystemProxyChoice> {
    looked_up.push_back(url);
    if (url.find("first") != std::string::npos) return fw::fail("系统代理地址无效");
    return nysk::net::ProxyDirect{};
  };
  auto two = settings({server.url("/first/latest.json"), server.url("/test/latest.json")});
  EXPECT_TRUE(nysk::net::check_for_update(two, "0.3.9", picky));
  // Exactly one lookup for each endpoint, made with that endpoint's address and in list order.
  EXPECT_EQ(looked_up, (std::vector<std::string>{server.url("/first/latest.json"), server.url("/test/latest.json")}));
  auto only = settings({server.url("/first/latest.json")});
  // When no endpoint is left, the caller gets the failure of the one that was tried, not a general
  // message.
  EXPECT_EQ(nysk::net::check_for_update(only, "0.3.9", picky).error(), "系统代理地址无效");
  manifest_version = "0.3.10-beta";
  // 10 beats 9 before the pre-release part is looked at, so 0.3.10-beta counts as newer than
  // 0.3.9.
  EXPECT_TRUE(*nysk::net::check_for_update(s, "0.3.9", kDirect));
}

TEST_F(UpdateServer, InstallsOnlyAPackageWithAGoodSignature) {
  support::TempDir dir;
  fs::path program = dir.path / "nysk";
  write_file(program, "old program");
  std::vector<std::string> installed;
  // Records the bytes before it touches the disk, so the list shows each call even when replacing
  // fails. It then runs the new file directly, which works only if replace_program made it
  // executable.
  auto installer = [&](const std::string& bytes) -> fw::Result<void> {
    installed.push_back(bytes);
    auto r = nysk::net::replace_program(bytes, program);
    if (!r) return r;
    std::string cmd = "'" + program.string() + "' '" + (dir.path / "ran").string() + "'";
    if (std::system(cmd.c_str()) != 0) return fw::fail("did not run");
    return {};
  };
  auto update = [&](std::string sig) {
    return nysk::net::FoundUpdate{"0.3.15", server.url("/pkg"), std::move(sig), {}};
  };

  std::string flipped = package;
  // Turns the "b" of "/bin" into "c". The server still sends the unchanged package, so a signature
  // made over this copy cannot match the download.
  flipped[3] ^= 0x01;
  // Edits only the trusted comment inside a good signature, so the package's own signature still
  // matches and the one over the comment must catch the change.
  std::string tampered_comment = to_base64([&] {
    std::string file;
    std::vector<unsigned char> raw(signature.size());
    size_t len = 0;
    // The output buffer has the size of the encoded text, which is more than decoding needs; len
    // receives the real byte count.
    sodium_base642bin(raw.data(), raw.size(), signature.data(), signature.size(), nullptr, &len, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    file.assign(raw.begin(), raw.begin() + static_cast<long>(len));
    size_t at = file.find("nysk 0.3.15");
    // Both texts are 11 characters long, so the rest of the signature file stays where it was.
    file.replace(at, 11, "nysk 9.9.99");
    return file;
  }());
  struct Case {
    const char* what;
    std::string signature;
    std::string want;
  } bad[] = {
      {"a flipped byte", signer.sign(flipped), "更新包签名校验失败"},
      {"another key", other.sign(package), "更新包不是用配置的公钥签名的"},
      {"a changed trusted comment", tampered_comment, "更新包签名的可信注释校验失败"},
      {"no signature", "", "更新包签名格式无效"},
  };
  // Each case has its own message, so a signature refused for the wrong reason fails the test too.
  for (auto& c : bad) {
    auto r = nysk::net::install_update(update(c.signature), signer.pubkey(), "0.3.9", kDirect, installer);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what;
  }
  // Checked from three sides: the installer was not called, the old program is intact, and nothing
  // ran.
  EXPECT_TRUE(installed.empty());
  EXPECT_EQ(read_file(program), "old program");
  EXPECT_FALSE(fs::exists(dir.path / "ran"));

  for (bool legacy : {false, true}) {
    // Removes the proof of the earlier round, so each signature form must show that its own
    // install ran.
    fs::remove(dir.path / "ran");
    auto r =
        nysk::net::install_update(update(signer.sign(package, legacy)), signer.pubkey(), "0.3.9", kDirect, installer);
    ASSERT_TRUE(r) << (legacy ? "Ed: " : "ED: ") << r.error();
    EXPECT_EQ(read_file(program), package);
    EXPECT_EQ(read_file(dir.path / "ran"), "new\n");
  }
  // One call for each signature form; the refused packages added none.
  EXPECT_EQ(installed.size(), 2u);
  // The latest request on record is the package download of the last install, so its headers are
  // the ones to check.
  auto req = server.requests().back();
  EXPECT_EQ(req.header("accept"), "application/octet-stream");
  EXPECT_EQ(req.header("user-agent"), "nysk-updater/0.3.9");

  // The signature is a good one, so only the 404 can cause this failure.
  auto missing = nysk::net::install_update({"0.3.15", server.url("/gone"), signature, {}}, signer.pubkey(), "0.3.9",
                                           kDirect, installer);
  EXPECT_EQ(missing.error(), "Download request failed with status: 404 Not Found");
}

TEST(Minisign, KeyForms) {
  Signer s;
  if (!s.made) GTEST_SKIP() << "minisign not available";
  std::string file = read_file(s.pub);
  // One key in three forms: the key file as it is, that file in Base64 as the updater setting
  // holds it, and the key line alone without its comment line.
  auto a = nysk::net::parse_minisign_key(file);
  auto b = nysk::net::parse_minisign_key(to_base64(file));
  auto c = nysk::net::parse_minisign_key(file.substr(file.find('\n') + 1));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->public_key, b->public_key);
  EXPECT_EQ(a->key_id, c->key_id);
  EXPECT_EQ(nysk::net::parse_minisign_key("not a key").error(), "更新公钥格式无效");
}

}  // namespace

namespace {

TEST(UpdateResources, OnlyTheLatestOfferIsKept) {
  fw::ResourceTable table;
  // Handing out an update stores it in the table and returns the id by which it is fetched later.
  // A new offer must release the one before it, so offers do not pile up and an old id cannot lead
  // to an outdated install.
  uint32_t first = nysk::net::hand_out_update(table, {"0.3.15", "https://example.org/a", "sig", {}});
  ASSERT_TRUE(nysk::net::handed_out_update(table, first));
  uint32_t second = nysk::net::hand_out_update(table, {"0.3.16", "https://example.org/b", "sig", {}});
  EXPECT_NE(first, second);
  EXPECT_FALSE(table.contains(first));  // released
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(nysk::net::handed_out_update(table, second)->version, "0.3.16");

  // The id exists but belongs to an object of another type, so the lookup has to check the type as
  // well as the id.
  uint32_t other = table.add(std::make_shared<int>(7));  // another kind of object
  EXPECT_FALSE(nysk::net::handed_out_update(table, other));
  EXPECT_FALSE(nysk::net::handed_out_update(table, 999));
  fw::ResourceTable another;  // each window's table keeps its own latest
  nysk::net::hand_out_update(another, {"0.3.16", "https://example.org/b", "sig", {}});
  // The offer in the other table must not have released this one.
  EXPECT_TRUE(nysk::net::handed_out_update(table, second));
}

}  // namespace

namespace {

// Redirects of the manifest and the package are held to the address rule. The origin is a
// loopback server that redirects every request for its own documents; used as the proxy it
// also receives, records and answers any request for a redirect target.
struct UpdateRedirects : UpdateServer {
  std::string target;  // where the origin's redirects point
  fixture::HttpServer origin{[this](const HttpRequest& r) {
    HttpResponse res;
    std::string path = r.path, own = origin.url("");
    // A proxy request carries the full address, a direct one only the path. Cutting the origin's
    // own address off makes both look alike: its address followed by "/pkg" becomes "/pkg" and is
    // redirected to target + "/pkg".
    if (path.starts_with(own)) path.erase(0, own.size());  // asked as the proxy for itself
    if (path.starts_with("/")) {
      res.status = 302;
      res.reason = "Found";
      res.headers = {{"Location", target + path}};
    } else if (r.path.ends_with("/test/latest.json")) {
      // Reached only for a foreign address sent through the proxy. The answer is a valid manifest,
      // so a client that followed the redirect would succeed and the test would notice.
      res.body = fw::Json{{"version", "0.3.15"}, {"url", origin.url("/pkg")}, {"signature", signature}}.dump();
    } else {
      res.body = package;
    }
    return res;
  }};
  nysk::net::SystemProxyChoice via_origin() { return nysk::net::ProxyUrl{origin.url("")}; }
  // Compares the recorded path as it was received, so it finds requests for foreign hosts, which
  // keep their full address.
  size_t requests_to(const std::string& prefix) {
    auto all = origin.requests();
    return std::count_if(all.begin(), all.end(), [&](auto& r) { return r.path.starts_with(prefix); });
  }
  void SetUp() override {
    // A skip in the base leaves only the base's function; the lines below still run, and the test
    // body is then left out.
    UpdateServer::SetUp();
    if (!NYSK_ALLOW_LOOPBACK_HTTP) GTEST_SKIP() << "this build takes no http update addresses";
    ASSERT_TRUE(origin.ok());
  }
};

TEST_F(UpdateRedirects, ATargetOffTheRuleIsRefusedBeforeAnyConnection) {
  struct Case {
    std::string target;  // the redirect goes to this + the document's path
    std::string shown;   // the address the refusal names, before that path
    std::string asked;   // how a request for the target would reach the proxy
  } cases[] = {
      {"http://updates.example.net", "更新地址必须使用 https: http://updates.example.net",
       "http://updates.example.net"},
      {"http://127.0.0.1.example.net:8080", "更新地址必须使用 https: http://127.0.0.1.example.net:8080",
       "http://127.0.0.1.example.net"},
      {"ftp://updates.example.net", "更新地址必须使用 https: ftp://updates.example.net", "ftp://updates.example.net"},
      // A space that the client would encode and follow.
      {"http://updates.example.net/a b", "更新地址必须使用 https: http://updates.example.net/a%20b",
       "http://updates.example.net"},
      // A target that does not resolve is refused, not left to the client.
      {"http://[::1", "更新地址无效: http://[::1", "http://["},
  };
  for (const auto& c : cases) {
    // The origin's handler reads target at each request, so this assignment switches its redirects
    // for the coming case.
    target = c.target;
    // The origin's record grows over all cases, so each case counts from here: one manifest and
    // one package request make 2.
    size_t before = origin.requests().size();
    auto check = nysk::net::check_endpoint(origin.url("/test/latest.json"), "0.3.9", via_origin());
    ASSERT_FALSE(check) << c.target;
    // The refusal must name the redirect's target, not the address first asked for, so the
    // document's path follows the target in the text.
    EXPECT_EQ(check.error(), c.shown + "/test/latest.json") << c.target;

    std::vector<std::string> installed;
    // The package download also goes through the origin as proxy, so a request for the target
    // would be recorded there and not leave the machine.
    auto lookup = [&](const std::string&) -> fw::Result<nysk::net::SystemProxyChoice> { return via_origin(); };
    auto install = nysk::net::install_update({"0.3.15", origin.url("/pkg"), signature, {}}, signer.pubkey(), "0.3.9",
                                             lookup, [&](const std::string& p) -> fw::Result<void> {
                                               installed.push_back(p);
                                               return {};
                                             });
    ASSERT_FALSE(install) << c.target;
    EXPECT_EQ(install.error(), c.shown + "/pkg") << c.target;
    // The redirect is refused before there are any bytes to hand over, so the installer must not
    // have been called.
    EXPECT_TRUE(installed.empty()) << c.target;

    // Only the two origin requests came in; nothing went on to the target.
    EXPECT_EQ(origin.requests().size() - before, 2u) << c.target;
    EXPECT_EQ(requests_to(c.asked), 0u) << c.target;
  }
  // A direct bad address is refused with the same words.
  EXPECT_EQ(nysk::net::check_update_address("http://updates.example.net/pkg").error(),
            "更新地址必须使用 https: http://updates.example.net/pkg");
}

TEST_F(UpdateRedirects, AnotherLoopbackAddressIsFollowed) {
  fixture::HttpServer second{
      [this](const HttpRequest& r) {
        HttpResponse res;
        if (r.path == "/test/latest.json") {
          // The manifest points back to the origin's package address, so the download has to pass
          // a redirect of its own.
          res.body = fw::Json{{"version", "0.3.15"}, {"url", origin.url("/pkg")}, {"signature", signature}}.dump();
        } else {
          res.body = package;
        }
        return res;
      },
      0, "127.0.0.2"};
  ASSERT_TRUE(second.ok());
  // Set after the second server is up, because its address is needed for the redirects.
  target = second.url("");
  // Direct connections: the origin redirects both documents to the second host.
  auto found = nysk::net::check_for_update(settings({origin.url("/test/latest.json")}), "0.3.9", kDirect);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  std::string installed;
  auto install = nysk::net::install_update(**found, signer.pubkey(), "0.3.9", kDirect,
                                           [&](const std::string& p) -> fw::Result<void> {
                                             installed = p;
                                             return {};
                                           });
  ASSERT_TRUE(install) << install.error();
  EXPECT_EQ(installed, package);
  // One request for each document: both redirects were followed, and neither document was fetched
  // twice.
  EXPECT_EQ(second.count("/test/latest.json"), 1u);
  EXPECT_EQ(second.count("/pkg"), 1u);
}

}  // namespace

namespace {

TEST_F(UpdateRedirects, ALoopEndsAfterFiveRedirects) {
  target = origin.url("");  // every document redirects to itself
  auto check = nysk::net::check_endpoint(origin.url("/test/latest.json"), "0.3.9", nysk::net::ProxyDirect{});
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error(), "无法连接更新服务器: Maximum (5) redirects followed");
  // The first request and five followed redirects make 6; the sixth redirect is refused without
  // another request.
  EXPECT_EQ(origin.count("/test/latest.json"), 6u);
}

}  // namespace
