/*
 * Reduces the system's proxy settings to one decision for a target URL: not configured, direct, or
 * a proxy address. The decision logic talks to a resolver interface, implemented here once over
 * environment variables and once over GNOME settings, which hands over to the first when the
 * settings are absent or say "none". Callers normally enter through system_proxy_for_url, which
 * runs the lookup on a separate thread, waits for it and turns exceptions into an error. The GNOME
 * resolver is shared by the whole process, so a mutex guards its settings.
 */
#include "network/proxy.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <mutex>

#include "network/url.h"

namespace nysk::net {

fw::Result<std::string> build_proxy_url(const std::string& entry, const std::string& default_scheme) {
  std::string url;
  if (entry.starts_with("socks://")) {
    url = "socks5h://" + entry.substr(8);
  } else if (entry.find("://") != std::string::npos) {
    url = entry;
  } else {
    url = default_scheme + "://" + entry;
  }
  auto parts = parse_url(url);
  static const char* kAccepted[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (!parts || parts->host.empty() ||
      std::none_of(std::begin(kAccepted), std::end(kAccepted), [&](const char* s) { return parts->scheme == s; }))
    return fw::fail(kProxyInvalid);
  return url;
}

fw::Result<SystemProxyChoice> resolve_system_proxy_task(ProxyResolver& resolver, const std::string& url) {
  auto parts = parse_url(url);
  std::string scheme = parts ? parts->scheme : std::string();
  std::optional<std::string> script = resolver.autoconfig_url();
  std::optional<std::string> own = scheme.empty() ? std::nullopt : resolver.proxy_for_scheme(scheme);
  std::optional<std::string> socks;
  bool discovery_only = false;
  // SOCKS is a second choice, asked for only when there is neither a script nor a server for the
  // URL's own scheme. Discovery comes last, and its failure is not treated as an error.
  if (!script && !own) {
    socks = resolver.proxy_for_scheme("socks");
    if (!socks) {
      if (!resolver.auto_detect()) return ProxyNotConfigured{};
      discovery_only = true;
    }
  }
  std::string target = url;
  if (socks && parts && !parts->host.empty() && parts->port) {
    std::string host = parts->host.find(':') != std::string::npos ? "[" + parts->host + "]" : parts->host;
    target = "socks://" + host + ":" + std::to_string(*parts->port) + "/";
  }
  auto answer = resolver.proxies_for_url(target);
  if (!answer) {
    // Discovery that finds nothing leaves the client defaults in place; a failed lookup with
    // explicit settings is reported.
    if (discovery_only) return ProxyNotConfigured{};
    return fw::fail(kProxyReadFailed);
  }
  // Only the best entry is used. Without a comma, find gives npos and substr takes the whole
  // answer; an empty answer ends as a rejected address in build_proxy_url.
  std::string first = answer->substr(0, answer->find(','));
  if (first == "direct://") return ProxyDirect{};
  // For SOCKS the configured server is used instead of the answer's entry, so a bare host:port
  // gets the socks5h scheme.
  return ProxyUrl{TRY(socks ? build_proxy_url(*socks, "socks5h") : build_proxy_url(first, "http"))};
}

namespace {

// Tries the name as given, then in upper case. A variable that is set but empty counts as unset,
// so an empty http_proxy still lets HTTP_PROXY apply.
std::optional<std::string> env_value(const std::string& name) {
  for (const std::string& n : {name, [&] {
                                 std::string up = name;
                                 std::transform(up.begin(), up.end(), up.begin(), ::toupper);
                                 return up;
                               }()}) {
    const char* v = std::getenv(n.c_str());
    if (v && *v) return std::string(v);
  }
  return std::nullopt;
}

// no_proxy: comma-separated host names or suffixes ("example.org", ".example.org"), "*" for all.
bool bypassed(const std::string& host) {
  auto list = env_value("no_proxy");
  if (!list || host.empty()) return false;
  size_t start = 0;
  while (start <= list->size()) {
    size_t end = list->find(',', start);
    if (end == std::string::npos) end = list->size();
    std::string item = list->substr(start, end - start);
    // An item of blanks only is erased whole here, since npos means "to the end", and then matches
    // nothing.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (item == "*") return true;
    if (!item.empty() && item.front() == '.') item.erase(0, 1);
    if (!item.empty() && (host == item || (host.size() > item.size() && host.ends_with("." + item)))) return true;
    start = end + 1;
  }
  return false;
}

// Holds no state: the variables are read on each call.
class EnvironmentResolver : public ProxyResolver {
 public:
  std::optional<std::string> autoconfig_url() override { return std::nullopt; }
  bool auto_detect() override { return false; }
  std::optional<std::string> proxy_for_scheme(const std::string& scheme) override {
    auto all = env_value("all_proxy");
    // A SOCKS all_proxy is reported only for "socks", not for "https", which leads
    // resolve_system_proxy_task into its SOCKS branch. Any other all_proxy stands in for schemes
    // without a variable of their own.
    bool all_socks = all && all->starts_with("socks");
    if (scheme == "socks") return all_socks ? all : std::nullopt;
    if (auto own = env_value(scheme + "_proxy")) return own;
    return all_socks ? std::nullopt : all;
  }
  fw::Result<std::string> proxies_for_url(const std::string& url) override {
    auto parts = parse_url(url);
    if (!parts) return fw::fail("bad url");
    if (bypassed(parts->host)) return std::string("direct://");
    if (auto p = proxy_for_scheme(parts->scheme)) return *p;
    return std::string("direct://");
  }
};

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

// GNOME's proxy settings; the environment when they are not installed or say "none".
class GnomeResolver : public ProxyResolver {
 public:
  GnomeResolver() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // The schema is looked up first because g_settings_new aborts the process when it is not
    // installed. Without it settings_ stays null and mode() reports "none".
    g_autoptr(GSettingsSchema) schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    if (schema) settings_.reset(g_settings_new("org.gnome.system.proxy"));
  }

  std::optional<std::string> autoconfig_url() override {
    std::lock_guard lock(mu_);
    if (mode() != "auto") return fallback_.autoconfig_url();
    std::string url = text(settings_.get(), "autoconfig-url");
    return url.empty() ? std::nullopt : std::optional(url);
  }
  bool auto_detect() override {
    std::lock_guard lock(mu_);
    if (mode() != "auto") return fallback_.auto_detect();
    // Automatic mode without a script address means discovery.
    return text(settings_.get(), "autoconfig-url").empty();
  }
  std::optional<std::string> proxy_for_scheme(const std::string& scheme) override {
    std::lock_guard lock(mu_);
    std::string m = mode();
    if (m == "none") return fallback_.proxy_for_scheme(scheme);
    // g_settings_get_child aborts on an unknown child name, so only these four schemes may reach
    // server().
    if (m != "manual" || (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "socks"))
      return std::nullopt;
    return server(scheme);
  }
  fw::Result<std::string> proxies_for_url(const std::string& url) override {
    std::unique_ptr<GProxyResolver, ObjectUnref> manual;
    {
      // The lock covers reading the settings but not the lookup below, which may wait on the
      // network. The manual resolver is owned here and outlives the lock; the default one is
      // borrowed and must not be unreferenced.
      std::lock_guard lock(mu_);
      std::string m = mode();
      if (m == "none") return fallback_.proxies_for_url(url);
      if (m == "manual") manual.reset(manual_resolver());
    }
    // Automatic configuration goes to the desktop's resolver (configuration scripts, discovery).
    GProxyResolver* resolver = manual ? manual.get() : g_proxy_resolver_get_default();
    g_autoptr(GError) error = nullptr;
    g_auto(GStrv) proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
    if (!proxies) return fw::fail(error ? error->message : "lookup failed");
    std::string joined;
    for (char** p = proxies; *p; ++p) joined += (joined.empty() ? "" : ",") + std::string(*p);
    return joined;
  }

 private:
  // The manual settings as GIO's own resolver: per-scheme servers, SOCKS for the rest, the bypass list.
  GProxyResolver* manual_resolver() {
    // Called with mu_ held; the caller owns the returned reference.
    g_auto(GStrv) ignore = g_settings_get_strv(settings_.get(), "ignore-hosts");
    std::string socks;
    if (auto s = server("socks")) socks = "socks://" + *s;
    GProxyResolver* r = g_simple_proxy_resolver_new(socks.empty() ? nullptr : socks.c_str(), ignore);
    for (const char* scheme : {"http", "https", "ftp"})
      if (auto s = server(scheme)) {
        std::string uri = "http://" + *s;
        g_simple_proxy_resolver_set_uri_proxy(G_SIMPLE_PROXY_RESOLVER(r), scheme, uri.c_str());
      }
    return r;
  }
  std::optional<std::string> server(const std::string& scheme) {
    std::unique_ptr<GSettings, ObjectUnref> child(g_settings_get_child(settings_.get(), scheme.c_str()));
    std::string host = text(child.get(), "host");
    int port = g_settings_get_int(child.get(), "port");
    // An empty host or a port of 0 means this server is not set.
    if (host.empty() || port <= 0) return std::nullopt;
    return host + ":" + std::to_string(port);
  }
  // Does not lock: its callers already hold mu_, which is not recursive.
  std::string mode() { return settings_ ? text(settings_.get(), "mode") : "none"; }
  static std::string text(GSettings* s, const char* key) {
    g_autofree char* v = g_settings_get_string(s, key);
    return v ? v : "";
  }

  std::mutex mu_;
  std::unique_ptr<GSettings, ObjectUnref> settings_;
  EnvironmentResolver fallback_;
};

}  // namespace

std::shared_ptr<ProxyResolver> environment_resolver() { return std::make_shared<EnvironmentResolver>(); }

std::shared_ptr<ProxyResolver> system_resolver() {
  static std::shared_ptr<ProxyResolver> resolver = std::make_shared<GnomeResolver>();
  return resolver;
}

fw::Result<SystemProxyChoice> system_proxy_for_url(ProxyResolver& resolver, const std::string& url) {
  try {
    // The resolver is captured by reference, which holds because get() waits for the task to end.
    // get() also rethrows what the task threw, and starting the thread can throw too; both land in
    // the catch.
    auto task = std::async(std::launch::async, [&resolver, url] { return resolve_system_proxy_task(resolver, url); });
    return task.get();
  } catch (...) {
    return fw::fail(kProxyReadFailed);
  }
}

fw::Result<SystemProxyChoice> system_proxy_for_url(const std::string& url) {
  return system_proxy_for_url(*system_resolver(), url);
}

ProxyLookup default_proxy_lookup() {
  return [](const std::string& url) { return system_proxy_for_url(url); };
}

}  // namespace nysk::net
