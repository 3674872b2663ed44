#pragma once
// The HTTP client set-up every request of the shell goes through (curl, one handle per request).
#include <curl/curl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/result.h"
#include "network/proxy.h"

namespace nysk::net {

struct ResponseHead {
  long status = 0;
  std::map<std::string, std::string> headers;  // lower-case names; the last of a repeated name
  curl_off_t length = -1;                      // exact body length, -1 when unknown
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Request {
  std::string url;
  SystemProxyChoice proxy = ProxyNotConfigured{};
  std::string method = "GET";
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
  long timeout_ms = 0;    // whole request; 0 = none
  int max_redirects = 0;  // redirects followed, each by a new request to the resolved target; 0 = none
  std::string redirect_protocols = "http,https";  // schemes a redirect may lead to
  // Asked for each redirect target (absolute) before anything connects to it; an error stops
  // the request there and is kept in the outcome.
  std::function<fw::Result<void>(const std::string& target)> check_redirect;
  // Called once the final response's head is in; false stops the transfer.
  std::function<bool(const ResponseHead&)> on_head;
  // Called for each body chunk of the final response; false stops the transfer.
  std::function<bool(const char*, size_t)> on_body;
};

struct Outcome {
  CURLcode code = CURLE_OK;
  std::string error;  // curl's text when code != CURLE_OK
  bool head_seen = false;
  bool stopped = false;  // a callback stopped the transfer
  std::string refused;   // why a redirect target was refused (check_redirect's own text)
  ResponseHead head;
};

// Performs one request. Fails only when the client cannot be set up (kProxyInvalid for a
// proxy the client refuses); transfer errors are in the outcome.
fw::Result<Outcome> perform(const Request& request);

// Applies a proxy decision to a handle: not configured leaves curl's defaults, direct turns
// every proxy off (the environment's too), a URL sends everything through it.
bool apply_proxy(CURL* curl, const SystemProxyChoice& choice);

// "404 Not Found": the code and the reason phrase the HTTP standard gives it.
std::string status_text(long status);

// GET into memory (small documents and packages), with the body capped at max_bytes. A refused
// redirect fails with check_redirect's own text.
struct Fetched {
  ResponseHead head;
  std::string body;
};
fw::Result<Fetched> get_all(Request request, size_t max_bytes);

}  // namespace nysk::net
