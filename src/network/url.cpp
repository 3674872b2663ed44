/*
 * Splits addresses, resolves relative references and recognises loopback hosts, using libcurl's
 * URL parser. parse_url normalises its parts, with a lower-case scheme, a host without IPv6
 * brackets and a default port where one is known, and the proxy and update code compare against
 * that form. Each call works on its own handle, so nothing is shared between calls.
 */
#include "network/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace nysk::net {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  // libcurl allocates the string, so it is copied and then released with curl_free. A part the URL
  // lacks gives nullopt.
  if (curl_url_get(u, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

std::optional<int> default_port(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace

std::optional<UrlParts> parse_url(const std::string& url) {
  UrlHandle u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  UrlParts p;
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  if (!scheme) return std::nullopt;
  p.scheme = *scheme;
  std::transform(p.scheme.begin(), p.scheme.end(), p.scheme.begin(), ::tolower);
  p.host = part(u.get(), CURLUPART_HOST).value_or("");
  if (p.host.size() >= 2 && p.host.front() == '[' && p.host.back() == ']') p.host = p.host.substr(1, p.host.size() - 2);
  if (auto port = part(u.get(), CURLUPART_PORT)) {
    // libcurl has already checked that the port is a number up to 65535, so stoi cannot throw.
    p.port = std::stoi(*port);
  } else {
    p.port = default_port(p.scheme);
  }
  return p;
}

namespace {

std::optional<std::string> resolve(const std::string& base, const std::string& reference, unsigned flags) {
  UrlHandle u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME | flags) != CURLUE_OK)
    return std::nullopt;
  return part(u.get(), CURLUPART_URL);
}

}  // namespace

std::optional<std::string> resolve_url(const std::string& base, const std::string& reference) {
  return resolve(base, reference, 0);
}

std::optional<std::string> resolve_redirect(const std::string& base, const std::string& location) {
  // Servers may send unencoded locations; these flags encode them instead of failing, so "/a b"
  // becomes "/a%20b".
  return resolve(base, location, CURLU_URLENCODE | CURLU_ALLOW_SPACE);
}

bool is_loopback_host(const std::string& host) {
  in_addr v4{};
  // Any IPv4 address with first octet 127 counts. Names are not resolved; only the exact text
  // "localhost" passes below.
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return host == "localhost";
}

}  // namespace nysk::net
