#pragma once
// Small URL helpers over curl's URL parser.
#include <optional>
#include <string>

namespace nysk::net {

struct UrlParts {
  std::string scheme;       // lower-case
  std::string host;         // empty when the URL has none
  std::optional<int> port;  // explicit or the scheme's default
};

// Parses an absolute URL; nullopt when it does not parse.
std::optional<UrlParts> parse_url(const std::string& url);
// Resolves a possibly relative reference against a base URL; nullopt when it does not resolve.
std::optional<std::string> resolve_url(const std::string& base, const std::string& reference);
// The absolute address a redirect's Location leads to from base, resolved as the HTTP client
// resolves one (spaces and other unsafe characters encoded); nullopt when it does not resolve.
std::optional<std::string> resolve_redirect(const std::string& base, const std::string& location);
bool is_loopback_host(const std::string& host);

}  // namespace nysk::net
