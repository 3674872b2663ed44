#pragma once
// System proxy lookup: one target address in, one proxy decision out.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "framework/result.h"

namespace nysk::net {

// Not configured (client defaults stay), direct (every proxy off), or one proxy URL.
struct ProxyNotConfigured {
  bool operator==(const ProxyNotConfigured&) const = default;
};
struct ProxyDirect {
  bool operator==(const ProxyDirect&) const = default;
};
struct ProxyUrl {
  std::string url;
  bool operator==(const ProxyUrl&) const = default;
};
using SystemProxyChoice = std::variant<ProxyNotConfigured, ProxyDirect, ProxyUrl>;

// What the lookup asks of the system's proxy settings.
class ProxyResolver {
 public:
  virtual ~ProxyResolver() = default;
  virtual std::optional<std::string> autoconfig_url() = 0;
  virtual bool auto_detect() = 0;
  // The server configured for a scheme ("http", "https", "socks", ...), host:port or with a scheme prefix.
  virtual std::optional<std::string> proxy_for_scheme(const std::string& scheme) = 0;
  // Comma-separated proxy entries for a URL, best first; "direct://" is a direct connection.
  virtual fw::Result<std::string> proxies_for_url(const std::string& url) = 0;
};

inline constexpr const char* kProxyReadFailed = "无法读取系统代理配置";
inline constexpr const char* kProxyInvalid = "系统代理地址无效";

fw::Result<std::string> build_proxy_url(const std::string& entry, const std::string& default_scheme);
fw::Result<SystemProxyChoice> resolve_system_proxy_task(ProxyResolver& resolver, const std::string& url);

// The desktop's resolver: GNOME proxy settings, else the *_proxy environment variables.
std::shared_ptr<ProxyResolver> system_resolver();
// Resolver over the environment variables only (http_proxy, https_proxy, all_proxy, no_proxy).
std::shared_ptr<ProxyResolver> environment_resolver();

// The lookup on a worker thread of its own; a lookup that cannot deliver answers kProxyReadFailed.
fw::Result<SystemProxyChoice> system_proxy_for_url(const std::string& url);
fw::Result<SystemProxyChoice> system_proxy_for_url(ProxyResolver& resolver, const std::string& url);

// A lookup function as the downloads take it (tests pass a fake).
using ProxyLookup = std::function<fw::Result<SystemProxyChoice>(const std::string&)>;
ProxyLookup default_proxy_lookup();

}  // namespace nysk::net
