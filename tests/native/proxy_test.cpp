/*
 * Pins how system proxy settings become one decision, and how the HTTP client then obeys it. The
 * first tests feed a scripted resolver or plain entries to the decision code; later ones go
 * through environment variables and GNOME settings. Outcomes are compared as short strings, so a
 * proxy address, a direct connection, missing configuration and an error stay distinct. The last
 * part sends real requests to a local server whose reply shows the route taken. Environment
 * variables are process-wide, so the tests that depend on them clear the proxy ones first.
 */
#include "network/proxy.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "http_fixture.h"
#include "network/http.h"
#include "test_support.h"

namespace {

using nysk::net::ProxyDirect;
using nysk::net::ProxyNotConfigured;
using nysk::net::ProxyUrl;
using nysk::net::SystemProxyChoice;

// Answers from a table and records what it was asked.
class RecordingResolver : public nysk::net::ProxyResolver {
 public:
  // Holds a value when a configuration script is set. That alone is enough for a lookup to happen,
  // even with detection off and no manual servers.
  std::optional<std::string> script;
  bool detect = false;
  std::map<std::string, std::string> schemes;
  std::optional<std::string> answer;  // nullopt: the lookup fails
  // Filled by proxies_for_url alone, so an empty list proves that the decision was reached without
  // a lookup.
  std::vector<std::string> asked;

  std::optional<std::string> autoconfig_url() override { return script; }
  bool auto_detect() override { return detect; }
  std::optional<std::string> proxy_for_scheme(const std::string& s) override {
    auto it = schemes.find(s);
    // Keeps a missing scheme apart from one that is present but empty: the last table case stores
    // "" for https and expects an error, not "not configured".
    return it == schemes.end() ? std::nullopt : std::optional(it->second);
  }
  fw::Result<std::string> proxies_for_url(const std::string& url) override {
    // Recorded before the failure check, so a lookup that fails still counts as asked.
    asked.push_back(url);
    if (!answer) return fw::fail("no answer");
    return *answer;
  }
};

// Flattens a decision into one comparable string. The error test has to come first because the
// later lines dereference the result, and the final std::get relies on the two other alternatives
// being ruled out.
std::string show(const fw::Result<SystemProxyChoice>& r) {
  if (!r) return "error: " + r.error();
  if (std::holds_alternative<ProxyNotConfigured>(*r)) return "not configured";
  if (std::holds_alternative<ProxyDirect>(*r)) return "direct";
  return std::get<ProxyUrl>(*r).url;
}

// Each case copies its settings into a resolver, resolves one URL, and compares both the decision
// and the exact lookups made on the way.
TEST(SystemProxy, ResolvesTheSettingsTable) {
  // The fields script, detect, schemes and answer configure the resolver; want is in the format of
  // show. A failed lookup has two outcomes: "not configured" when nothing but detection is on, an
  // error when a manual server is set. An answer that arrives but cannot be used is an error in
  // either setting.
  struct Case {
    const char* what;
    std::optional<std::string> script;
    bool detect;
    std::map<std::string, std::string> schemes;
    std::optional<std::string> answer;
    std::string url;
    std::string want;
    std::vector<std::string> asked;
  } cases[] = {
      {"one manual server for all schemes",
       {},
       false,
       {{"http", "proxy.lan:3128"}, {"https", "proxy.lan:3128"}},
       "proxy.lan:3128",
       "https://example.org/a",
       "http://proxy.lan:3128",
       {"https://example.org/a"}},
      {"a server with its own scheme",
       {},
       false,
       {{"https", "https://secure.lan:8443"}},
       "https://secure.lan:8443",
       "https://example.org/",
       "https://secure.lan:8443",
       {"https://example.org/"}},
      {"only SOCKS",
       {},
       false,
       {{"socks", "sock.lan:1080"}},
       "sock.lan:1080",
       "https://example.org/x",
       "socks5h://sock.lan:1080",
       {"socks://example.org:443/"}},
      {"only SOCKS, http default port",
       {},
       false,
       {{"socks", "sock.lan:1080"}},
       "sock.lan:1080",
       "http://example.org/x",
       "socks5h://sock.lan:1080",
       {"socks://example.org:80/"}},
      {"SOCKS, address on the bypass list",
       {},
       false,
       {{"socks", "sock.lan:1080"}},
       "direct://",
       "https://intranet.lan:8443/",
       "direct",
       {"socks://intranet.lan:8443/"}},
      {"SOCKS written with socks://",
       {},
       false,
       {{"socks", "socks://sock.lan:1080"}},
       "sock.lan:1080",
       "https://example.org/",
       "socks5h://sock.lan:1080",
       {"socks://example.org:443/"}},
      {"nothing, detection off", {}, false, {}, "proxy.lan:1", "https://example.org/", "not configured", {}},
      {"detection on, lookup fails",
       {},
       true,
       {},
       std::nullopt,
       "https://example.org/",
       "not configured",
       {"https://example.org/"}},
      {"an entry that is no address",
       {},
       true,
       {},
       "PROXY-LESS wpad.lan:8080",
       "https://example.org/",
       "error: 系统代理地址无效",
       {"https://example.org/"}},
      {"detection on, script answers a proxy",
       {},
       true,
       {},
       "http://wpad.lan:8080",
       "https://example.org/",
       "http://wpad.lan:8080",
       {"https://example.org/"}},
      {"script says direct first",
       "http://wpad.lan/proxy.pac",
       false,
       {},
       "direct://,proxy.lan:3128",
       "https://example.org/",
       "direct",
       {"https://example.org/"}},
      {"script's first of several",
       "http://wpad.lan/proxy.pac",
       false,
       {},
       "proxy.a:1,direct://",
       "https://example.org/",
       "http://proxy.a:1",
       {"https://example.org/"}},
      {"manual server, lookup fails",
       {},
       false,
       {{"https", "proxy.lan:3128"}},
       std::nullopt,
       "https://example.org/",
       "error: 无法读取系统代理配置",
       {"https://example.org/"}},
      {"an ftp entry",
       {},
       false,
       {{"https", "ftp://proxy.lan:21"}},
       "ftp://proxy.lan:21",
       "https://example.org/",
       "error: 系统代理地址无效",
       {"https://example.org/"}},
      {"an empty entry",
       {},
       false,
       {{"https", ""}},
       "",
       "https://example.org/",
       "error: 系统代理地址无效",
       {"https://example.org/"}},
  };
  // A fresh resolver for each case keeps lookups of an earlier case out of the asked list.
  for (auto& c : cases) {
    RecordingResolver r;
    r.script = c.script;
    r.detect = c.detect;
    r.schemes = c.schemes;
    r.answer = c.answer;
    EXPECT_EQ(show(nysk::net::system_proxy_for_url(r, c.url)), c.want) << c.what;
    EXPECT_EQ(r.asked, c.asked) << c.what;
  }
}

TEST(SystemProxy, BuildsProxyUrls) {
  struct Case {
    const char* entry;
    const char* scheme;
    // A null pointer marks an entry that must be refused: an unsupported scheme, an empty string,
    // or a scheme with no host after it.
    const char* want;
  } cases[] = {
      {"proxy.lan:3128", "http", "http://proxy.lan:3128"},
      {"socks://s.lan:1080", "http", "socks5h://s.lan:1080"},
      {"socks5://s.lan:1080", "http", "socks5://s.lan:1080"},
      {"socks4a://s.lan:1080", "http", "socks4a://s.lan:1080"},
      {"s.lan:1080", "socks5h", "socks5h://s.lan:1080"},
      {"https://p.lan", "http", "https://p.lan"},
      {"ftp://p.lan:21", "http", nullptr},
      {"", "http", nullptr},
      {"http://", "http", nullptr},
  };
  for (auto& c : cases) {
    auto r = nysk::net::build_proxy_url(c.entry, c.scheme);
    if (c.want) {
      // Has to be an ASSERT, since the next line dereferences the result.
      ASSERT_TRUE(r) << c.entry;
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r) << c.entry;
      EXPECT_EQ(r.error(), "系统代理地址无效");
    }
  }
}

using support::EnvGuard;

// Clears both spellings of each name, because a proxy set on the developer's machine would
// otherwise change the expected decisions.
void clear_proxy_env(EnvGuard& env) {
  for (const char* n : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                        "NO_PROXY", "ftp_proxy", "FTP_PROXY"})
    env.set(n, nullptr);
}

TEST(SystemProxy, EnvironmentFallback) {
  EnvGuard env;
  clear_proxy_env(env);
  // Created once while the environment is empty; the later expectations hold only if variables are
  // read at each lookup, not at construction.
  auto r = nysk::net::environment_resolver();
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*r, "https://example.org/")), "not configured");
  env.set("https_proxy", "proxy.lan:3128");
  // The space after the comma must be ignored. The entry .corp.lan covers build.corp.lan and
  // corp.lan itself, but not notcorp.lan, so the match respects the dot boundary.
  env.set("no_proxy", "localhost, .corp.lan");
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*r, "https://example.org/")), "http://proxy.lan:3128");
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*r, "https://build.corp.lan/")), "direct");
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*r, "https://corp.lan/")), "direct");
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*r, "https://notcorp.lan/")), "http://proxy.lan:3128");
  // The variable https_proxy says nothing about http URLs, so this one stays unconfigured until
  // all_proxy is set below.
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*r, "http://example.org/")), "not configured");
  env.set("all_proxy", "socks5://sock.lan:1080");
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*r, "http://example.org/")), "socks5://sock.lan:1080");
}

// GNOME's settings through the real GSettings and GProxyResolver, on the in-memory settings back-end.
TEST(SystemProxy, GnomeSettings) {
  EnvGuard env;
  clear_proxy_env(env);
  // Must come before the first GSettings object, because GLib picks its default back-end once per
  // process. It also keeps the writes below out of the user's real settings.
  env.set("GSETTINGS_BACKEND", "memory");
  // The default source is null when no schemas are installed. Looking the schema up first matters
  // because g_settings_new aborts the whole process on an unknown one.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  g_autoptr(GSettingsSchema) schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
  if (!schema) GTEST_SKIP() << "GNOME proxy schema not installed";
  g_autoptr(GSettings) proxy = g_settings_new("org.gnome.system.proxy");
  g_autoptr(GSettings) https = g_settings_new("org.gnome.system.proxy.https");
  g_settings_set_string(https, "host", "proxy.lan");
  g_settings_set_int(https, "port", 3128);
  // GLib string arrays end with a null pointer; without it the call would read past the array.
  const char* ignore[] = {"localhost", "*.corp.lan", nullptr};
  g_settings_set_strv(proxy, "ignore-hosts", ignore);
  g_settings_set_string(proxy, "mode", "manual");
  auto resolver = nysk::net::system_resolver();
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*resolver, "https://example.org/")), "http://proxy.lan:3128");
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*resolver, "https://a.corp.lan/")), "direct");

  // The same resolver must notice the change. With the mode at none it falls through to the
  // environment, which is empty at first and then names env.lan.
  g_settings_set_string(proxy, "mode", "none");
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*resolver, "https://example.org/")), "not configured");
  env.set("https_proxy", "http://env.lan:8080");
  EXPECT_EQ(show(nysk::net::system_proxy_for_url(*resolver, "https://example.org/")), "http://env.lan:8080");
}

// Direct means no proxy at all, also none from the environment; a proxy URL carries every request.
TEST(HttpClient, AppliesTheProxyDecision) {
  fixture::HttpServer server([](const fixture::HttpRequest& r) {
    fixture::HttpResponse res;
    // Echoes the request target, so the body tells the two routes apart: a direct request carries
    // just the path, a proxied one the full URL.
    res.body = "seen " + r.path;
    return res;
  });
  ASSERT_TRUE(server.ok());
  EnvGuard env;
  clear_proxy_env(env);
  env.set("http_proxy", "http://127.0.0.1:9");  // nothing listens there
  auto get = [&](SystemProxyChoice choice, const std::string& url) {
    nysk::net::Request req;
    req.url = url;
    req.proxy = choice;
    return nysk::net::get_all(req, 1 << 20);
  };
  auto direct = get(ProxyDirect{}, server.url("/direct"));
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_EQ(direct->body, "seen /direct");
  // Shows the difference from ProxyDirect: without a configured choice the environment still
  // applies, so the request goes to the dead port and fails although the server is up.
  EXPECT_FALSE(get(ProxyNotConfigured{}, server.url("/default")));  // the environment's dead proxy
  // The test server plays the proxy. Names under .invalid never resolve, so success means the
  // client left the host name to the proxy.
  auto via = get(ProxyUrl{server.url("")}, "http://example.invalid/through");
  ASSERT_TRUE(via) << via.error();
  EXPECT_EQ(via->body, "seen http://example.invalid/through");
}

TEST(HttpClient, StatusTexts) {
  EXPECT_EQ(nysk::net::status_text(404), "404 Not Found");
  EXPECT_EQ(nysk::net::status_text(416), "416 Range Not Satisfiable");
  // A code without a known phrase yields the bare number, with no trailing space.
  EXPECT_EQ(nysk::net::status_text(599), "599");
}

}  // namespace
