/*
 * Finds a newer release, downloads it, verifies its signature, replaces the running program and
 * restarts it. A check walks the configured endpoints, reads the manifest of the first that
 * answers and stores the offer in the window's resource table, giving the page only a version and
 * an id. The install call brings that id back, so the address and signature come from the stored
 * offer and not from the page. The check must therefore come first, and a later offer invalidates
 * the earlier id. Addresses pass one shared rule before use, redirects included.
 */
#include "network/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "build_settings.h"
#include "framework/args.h"
#include "framework/files.h"
#include "framework/window.h"
#include "network/http.h"
#include "network/minisign.h"
#include "network/url.h"

namespace nysk::net {

namespace fs = std::filesystem;

namespace {

constexpr size_t kManifestLimit = 1 << 20;
// The package is held in memory until it is verified, so this 512 MiB cap also bounds memory; a
// manifest gets 1 MiB.
constexpr size_t kPackageLimit = 512u << 20;

// An empty pre list marks a release.
struct Semver {
  long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Keeps empty pieces, so "1..2" gives "1", "", "2" and parse_semver can refuse it.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(sep, start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

std::optional<Semver> parse_semver(std::string v) {
  if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.erase(0, 1);
  // Build metadata goes before the dash is searched, since it may contain one: "v1.2.3-rc.1+a-b"
  // gives 1, 2, 3 with pre "rc" and "1". A dash with nothing after it is refused.
  v = v.substr(0, v.find('+'));
  std::string pre;
  if (size_t dash = v.find('-'); dash != std::string::npos) {
    pre = v.substr(dash + 1);
    v = v.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }
  auto nums = split(v, '.');
  if (nums.size() != 3) return std::nullopt;
  // 18 digits fit in a long long, so the stoll calls below cannot overflow.
  for (const auto& n : nums)
    if (!all_digits(n) || n.size() > 18) return std::nullopt;
  Semver s{std::stoll(nums[0]), std::stoll(nums[1]), std::stoll(nums[2]), {}};
  if (!pre.empty()) s.pre = split(pre, '.');
  return s;
}

fw::Result<SystemProxyChoice> lookup_for(const ProxyLookup& lookup, const std::string& url) { return lookup(url); }

// GET of an update address; each redirect target is held to the same address rule before
// anything connects to it, and a refused one fails with that rule's text.
fw::Result<Fetched> fetch_update(Request req, size_t max_bytes, const std::string& failed) {
  std::string refused;
  req.max_redirects = 5;
  req.redirect_protocols = NYSK_ALLOW_LOOPBACK_HTTP ? "http,https" : "https";
  // The lambda holds a reference to refused, so it is valid only while this function runs. The
  // recorded text lets a refused redirect be told apart from a transport error, which gets the
  // caller's prefix instead.
  req.check_redirect = [&](const std::string& target) {
    auto ok = check_update_address(target);
    if (!ok) refused = ok.error();
    return ok;
  };
  auto fetched = get_all(std::move(req), max_bytes);
  if (!fetched) return fw::fail(refused.empty() ? failed + fetched.error() : refused);
  return fetched;
}

}  // namespace

std::optional<int> compare_versions(const std::string& a, const std::string& b) {
  auto x = parse_semver(a), y = parse_semver(b);
  if (!x || !y) return std::nullopt;
  auto cmp = [](long long p, long long q) { return p < q ? -1 : p > q ? 1 : 0; };
  if (int c = cmp(x->major, y->major)) return c;
  if (int c = cmp(x->minor, y->minor)) return c;
  if (int c = cmp(x->patch, y->patch)) return c;
  // A release compares as 1 and a pre-release as 0, so 1.0.0-rc comes before 1.0.0; two releases
  // are equal here.
  if (x->pre.empty() || y->pre.empty()) return cmp(x->pre.empty(), y->pre.empty());
  for (size_t i = 0; i < std::min(x->pre.size(), y->pre.size()); ++i) {
    const auto &p = x->pre[i], &q = y->pre[i];
    // Numeric identifiers compare by value, so "rc.2" comes before "rc.10". A numeric one sorts
    // before a textual one, and two textual ones compare byte by byte.
    bool pn = all_digits(p), qn = all_digits(q);
    if (pn && qn) {
      if (int c = cmp(std::stoll(p), std::stoll(q))) return c;
    } else if (pn != qn) {
      return pn ? -1 : 1;
    } else if (p != q) {
      return p < q ? -1 : 1;
    }
  }
  // With equal leading identifiers the shorter list is older: "alpha" before "alpha.1".
  return cmp(static_cast<long long>(x->pre.size()), static_cast<long long>(y->pre.size()));
}

// A missing entry and a malformed one give different errors. Endpoints may be absent, which
// check_for_update then reports. They are only parsed here; the https rule is applied at the time
// of use, and the key is not decoded until an install.
fw::Result<UpdaterSettings> updater_settings(const fw::Json& plugin_settings) {
  if (!plugin_settings.is_object() || !plugin_settings.contains("updater")) return fw::fail("未配置更新服务");
  const fw::Json& u = plugin_settings.at("updater");
  UpdaterSettings s;
  if (!u.is_object() || !u.contains("pubkey") || !u.at("pubkey").is_string()) return fw::fail("更新配置无效");
  s.pubkey = u.at("pubkey");
  if (u.contains("endpoints")) {
    if (!u.at("endpoints").is_array()) return fw::fail("更新配置无效");
    for (const auto& e : u.at("endpoints")) {
      if (!e.is_string() || !parse_url(e.get<std::string>())) return fw::fail("更新配置无效");
      s.endpoints.push_back(e);
    }
  }
  return s;
}

fw::Result<void> check_update_address(const std::string& url) {
  auto parts = parse_url(url);
  if (!parts || parts->host.empty()) return fw::fail("更新地址无效: " + url);
  if (parts->scheme == "https") return {};
  // The build switch and a loopback host are both required for http. parse_url supplies the host
  // without IPv6 brackets, as is_loopback_host expects.
  if (parts->scheme == "http" && NYSK_ALLOW_LOOPBACK_HTTP && is_loopback_host(parts->host)) return {};
  return fw::fail("更新地址必须使用 https: " + url);
}

fw::Result<std::optional<FoundUpdate>> check_endpoint(const std::string& endpoint, const std::string& current_version,
                                                      const SystemProxyChoice& proxy) {
  TRY(check_update_address(endpoint));
  Request req;
  req.url = endpoint;
  req.proxy = proxy;
  req.headers = {"Accept: application/json"};
  req.user_agent = std::string("nysk-updater/") + current_version;
  Fetched fetched = TRY(fetch_update(std::move(req), kManifestLimit, "无法连接更新服务器: "));
  long status = fetched.head.status;
  // 204 is the server's way to say there is no update, so the empty body must not reach the
  // manifest parser.
  if (status == 204) return std::optional<FoundUpdate>{};
  if (status < 200 || status > 299) return fw::fail("更新服务器回应 HTTP " + status_text(status));
  std::optional<FoundUpdate> found = TRY(read_manifest(fetched.body, current_version));
  // An offer with a refused download address fails here, before it can be handed to the page.
  if (found) TRY(check_update_address(found->url));
  return found;
}

fw::Result<std::optional<FoundUpdate>> read_manifest(const std::string& body, const std::string& current_version) {
  // Parsing with exceptions off turns bad JSON into a discarded value, which the object test below
  // refuses.
  fw::Json manifest = fw::Json::parse(body, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string())
    return fw::fail("更新清单无效");
  std::string version = manifest["version"];
  auto order = compare_versions(version, current_version);
  if (!order) return fw::fail("更新清单里的版本号无效: " + version);
  // The version is judged before the platform entry, so an old manifest that lacks this platform
  // means "no update" and not an error.
  if (*order <= 0) return std::optional<FoundUpdate>{};
  // Without "platforms" the url and signature are read from the top level of the manifest.
  const fw::Json* entry = &manifest;
  if (manifest.contains("platforms")) {
    const fw::Json& platforms = manifest["platforms"];
    if (!platforms.is_object() || !platforms.contains(kUpdateTarget))
      return fw::fail(std::string("更新清单里没有本平台的安装包: ") + kUpdateTarget);
    entry = &platforms.at(kUpdateTarget);
  }
  if (!entry->is_object() || !entry->contains("url") || !entry->at("url").is_string() ||
      !entry->contains("signature") || !entry->at("signature").is_string())
    return fw::fail("更新清单无效");
  return std::optional<FoundUpdate>(FoundUpdate{version, entry->at("url"), entry->at("signature"), {}});
}

fw::Result<std::optional<FoundUpdate>> check_for_update(const UpdaterSettings& settings,
                                                        const std::string& current_version, const ProxyLookup& lookup) {
  std::string last_error = "未配置更新地址";
  for (const auto& endpoint : settings.endpoints) {
    // The proxy is looked up per endpoint because the decision depends on the address.
    auto proxy = lookup_for(lookup, endpoint);
    if (!proxy) {
      last_error = proxy.error();
      continue;
    }
    auto r = check_endpoint(endpoint, current_version, *proxy);
    // "No newer version" is also a success and ends the loop; only errors move on to the next
    // endpoint.
    if (r) return r;
    last_error = r.error();
  }
  return fw::fail(last_error);
}

fw::Result<void> install_update(const FoundUpdate& update, const std::string& pubkey, const std::string& version,
                                const ProxyLookup& lookup, const Installer& installer) {
  // The key is decoded first, so an unusable one fails before anything is downloaded.
  auto key = TRY(parse_minisign_key(pubkey));
  TRY(check_update_address(update.url));
  Request req;
  req.url = update.url;
  req.proxy = TRY(lookup_for(lookup, update.url));
  req.headers = update.headers;
  bool has_accept = false;
  for (const auto& h : update.headers)
    if (h.size() >= 7 && strncasecmp(h.c_str(), "accept:", 7) == 0) has_accept = true;
  if (!has_accept) req.headers.push_back("Accept: application/octet-stream");
  req.user_agent = "nysk-updater/" + version;
  Fetched fetched = TRY(fetch_update(std::move(req), kPackageLimit, "更新包下载失败: "));
  long status = fetched.head.status;
  if (status < 200 || status > 299) return fw::fail("Download request failed with status: " + status_text(status));
  // Nothing of the package is written or run before its signature passes.
  TRY(minisign_verify(fetched.body, update.signature, key));
  // The installer gets the same in-memory bytes that were verified, not a second read.
  return installer(fetched.body);
}

fw::Result<void> replace_program(const std::string& package, const fs::path& program) {
  // The mode keeps the new file executable, which the restart depends on.
  return fw::prefixed("无法替换程序: ", fw::replace_file(program, package, 0755));
}

uint32_t hand_out_update(fw::ResourceTable& table, const FoundUpdate& found) {
  // The page keeps only the latest offer; older ones are released.
  return table.add_replacing(std::make_shared<FoundUpdate>(found));
}

std::shared_ptr<FoundUpdate> handed_out_update(const fw::ResourceTable& table, uint32_t rid) {
  return table.get<FoundUpdate>(rid);
}

fw::Result<fw::Reply> check_native_update(fw::Host& host, const fw::Call& call) {
  UpdaterSettings settings = TRY(updater_settings(host.context().plugin_settings));
  std::optional<FoundUpdate> found = TRY(check_for_update(settings, host.context().version, default_proxy_lookup()));
  if (!found) return fw::Reply::ok(nullptr);
  // The window is needed only once there is an offer to store; with no update the reply is null.
  fw::Window* window = host.window(call.window);
  if (!window) return fw::fail("未知的窗口: " + call.window);
  uint32_t rid = hand_out_update(window->resources(), *found);
  return fw::Reply::ok(fw::Json::array({found->version, rid}));
}

fw::Result<fw::Reply> install_native_update(fw::Host& host, const fw::Call& call) {
  fw::ArgReader args(call);
  uint32_t rid = args.u32("rid");
  TRY(args.checked());
  const std::string invalid = "resource id " + std::to_string(rid) + " is invalid";
  fw::Window* window = host.window(call.window);
  // The shared pointer keeps the offer alive even if another check replaces it in the table during
  // the download.
  std::shared_ptr<FoundUpdate> update = window ? handed_out_update(window->resources(), rid) : nullptr;
  if (!update) return fw::fail(invalid);
  UpdaterSettings settings = TRY(updater_settings(host.context().plugin_settings));

  char self[4096];
  // The path is read before the install, because once the file is replaced Linux reports the old
  // one with " (deleted)" appended. readlink adds no terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return fw::fail("找不到当前程序");
  self[n] = 0;
  fs::path program(self);
  TRY(install_update(*update, settings.pubkey, host.context().version, default_proxy_lookup(),
                     [&](const std::string& package) { return replace_program(package, program); }));
  // Restart into the new version; this call is never answered.
  std::fprintf(stderr, "[update] installed %s, restarting\n", update->version.c_str());
  // The new process gets only the program path; the arguments of this run are not passed on.
  char* argv[] = {self, nullptr};
  execv(self, argv);
  // Reached only when execv fails, at which point the new file is already in place.
  return fw::fail("新版本已安装,但无法重新启动: " + std::string(std::strerror(errno)));
}

}  // namespace nysk::net
