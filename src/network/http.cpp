/*
 * Performs HTTP requests through curl and follows redirects itself, one separate transfer for each
 * address. perform loops over transfer_once, whose curl callbacks share a Transfer: on_header
 * collects a response head and decides whether it is interim, a redirect or final, and on_write
 * passes on body data only after a final head. A redirect that passes its checks leaves its target
 * in next, which is what makes perform go round again. get_all builds on this to collect a capped
 * body in memory.
 */
#include "network/http.h"

#include <algorithm>
#include <memory>

#include "network/url.h"

namespace nysk::net {

namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Handed to the curl callbacks as their user pointer. The request is borrowed and must outlive the
// transfer. pending is the head being read; it is copied to outcome.head only once it proves
// final.
struct Transfer {
  const Request* request;
  CURL* curl;
  std::string url;          // the address this transfer asks
  bool may_follow = false;  // a redirect may be followed by one more transfer
  Outcome outcome;
  ResponseHead pending;
  std::string next;      // the checked redirect target the next transfer asks
  bool deliver = false;  // the current response is the final one
};

// Compares whole comma-separated items, without trimming spaces. In "http,https" the first item
// ends at index 4 and matches http; https matches on the second round, and htt matches neither.
bool listed(const std::string& list, const std::string& scheme) {
  size_t start = 0;
  for (;;) {
    size_t end = list.find(',', start);
    if (list.substr(start, end == std::string::npos ? std::string::npos : end - start) == scheme) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// A redirect head ends this transfer. Its target is resolved as the client resolves one and checked
// here; the next transfer asks exactly that address, so nothing connects to an unchecked target.
size_t take_redirect(Transfer* t) {
  const Request& r = *t->request;
  // Each path here returns 0, a short count that makes curl abort with a write error. stopped
  // records that the abort was deliberate.
  t->outcome.stopped = true;
  if (!t->may_follow) {
    // Setting the code here keeps transfer_once from replacing it with curl's write error. With
    // max_redirects 3, hops 0 to 2 may follow and a redirect on hop 3 ends here.
    t->outcome.code = CURLE_TOO_MANY_REDIRECTS;
    t->outcome.error = "Maximum (" + std::to_string(r.max_redirects) + ") redirects followed";
    return 0;
  }
  const std::string location = t->pending.header("location");
  // A relative location is resolved against the address this transfer asked, not the first address
  // of the request. If it cannot be resolved, the raw text goes to the check and into the message.
  auto target = resolve_redirect(t->url, location);
  if (r.check_redirect) {
    // The comma expression stores the refusal text and then returns 0. next stays empty, so
    // perform stops at this hop.
    if (auto ok = r.check_redirect(target.value_or(location)); !ok) return t->outcome.refused = ok.error(), 0;
  }
  auto parts = target ? parse_url(*target) : std::nullopt;
  // Applies even when the caller's check agreed: the target must parse and its scheme must be
  // listed in redirect_protocols.
  if (!parts || !listed(r.redirect_protocols, parts->scheme)) {
    t->outcome.refused = "重定向地址不可用: " + target.value_or(location);
    return 0;
  }
  t->next = *target;
  return 0;
}

// curl calls this once for each complete header line, including the status line and the blank line
// that ends a head. Returning anything but size * n aborts the transfer.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.starts_with("HTTP/")) {
    // A status line starts a fresh head, so fields of an earlier interim response do not leak into
    // the next one.
    t->pending = ResponseHead{};
    size_t sp = line.find(' ');
    // Parsing starts after the first space and stops at the first non-digit: "HTTP/1.1 404 Not
    // Found" gives 404.
    if (sp != std::string::npos) t->pending.status = std::strtol(line.c_str() + sp + 1, nullptr, 10);
    return size * n;
  }
  if (!line.empty()) {
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      // Lower-case names let lookups such as header("location") work however the server spells
      // them.
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      std::string value = line.substr(colon + 1);
      // Trims both ends. For a blank value the first erase removes everything; the second search
      // then finds nothing, and npos + 1 wraps to 0, a valid position in the empty string.
      value.erase(0, value.find_first_not_of(" \t"));
      value.erase(value.find_last_not_of(" \t") + 1);
      t->pending.headers[name] = value;
    }
    return size * n;
  }
  // End of one response head.
  long s = t->pending.status;
  // 1xx heads are interim: another head follows, so nothing is delivered yet.
  if (s >= 100 && s < 200) return size * n;
  // With max_redirects 0 a redirect is handed over as an ordinary final response, as is a 3xx
  // without a location, such as 304.
  if (t->request->max_redirects > 0 && s >= 300 && s < 400 && !t->pending.header("location").empty())
    return take_redirect(t);
  // curl knows the length only after reading the headers, hence the query at the blank line. It
  // reports -1 when the length is unknown.
  curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &t->pending.length);
  t->outcome.head = t->pending;
  t->outcome.head_seen = true;
  t->deliver = true;
  // The head is stored before the caller is asked, so it remains in the outcome even when on_head
  // stops the transfer.
  if (t->request->on_head && !t->request->on_head(t->outcome.head)) {
    t->outcome.stopped = true;
    return 0;
  }
  return size * n;
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Data before a final head is accepted and dropped, since a short count would abort the
  // transfer.
  if (!t->deliver) return size * n;
  if (t->request->on_body && !t->request->on_body(data, size * n)) {
    t->outcome.stopped = true;
    return 0;
  }
  return size * n;
}

}  // namespace

// Both explicit choices also set NOPROXY, because curl would otherwise take its exceptions from
// the environment and could bypass the given proxy. False means curl refused an option.
bool apply_proxy(CURL* curl, const SystemProxyChoice& choice) {
  if (std::holds_alternative<ProxyDirect>(choice)) {
    return curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROXY, "*") == CURLE_OK;
  }
  if (auto* p = std::get_if<ProxyUrl>(&choice)) {
    return curl_easy_setopt(curl, CURLOPT_PROXY, p->url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROXY, "") == CURLE_OK;
  }
  // Not configured leaves the handle untouched and counts as success.
  return true;
}

namespace {

// One transfer to one address; redirects are never followed by curl itself.
fw::Result<Transfer> transfer_once(const Request& request, const std::string& url, bool may_follow) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fw::fail("无法创建 HTTP 客户端");
  CURL* c = curl.get();
  // Done before the transfer so that a refused proxy is a set-up failure of the whole call, not a
  // transfer error in the outcome.
  if (!apply_proxy(c, request.proxy)) return fw::fail(kProxyInvalid);
  std::unique_ptr<curl_slist, ListDeleter> headers;
  // curl_slist_append returns the head of the list, so ownership is released to it and taken back
  // on each round. curl does not copy the list, which must live until the transfer ends.
  for (const auto& h : request.headers) headers.reset(curl_slist_append(headers.release(), h.c_str()));
  // curl writes its detailed message here during the transfer. The zeroed start shows later
  // whether there was one.
  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer t{&request, c, url, may_follow};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for timeouts, which matters in a process with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Limits the address of every transfer, the first one included; redirect_protocols is a separate
  // list for redirect targets.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Changes only the method word of the request; no request body is set up here.
  if (request.method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (request.timeout_ms > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  CURLcode code = curl_easy_perform(c);
  // A followed redirect also ends in curl's write error, so a filled next means success here. A
  // code already set by take_redirect is kept. A refused target or a callback's stop does get the
  // write error as its code.
  if (t.outcome.code == CURLE_OK && code != CURLE_OK && t.next.empty()) {
    t.outcome.code = code;
    t.outcome.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
  }
  // The handle is closed on return, so the curl pointer in the result must not be used; perform
  // reads only next and outcome.
  return t;
}

}  // namespace

// Allows max_redirects + 1 transfers: with 2, hops 0 and 1 may follow and hop 2 must give the
// final answer. Each hop repeats the same request with only the address changed.
fw::Result<Outcome> perform(const Request& request) {
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    auto t = TRY(transfer_once(request, url, hop < request.max_redirects));
    // An empty next covers a final response, an error and a refusal alike; the caller tells them
    // apart in the outcome.
    if (t.next.empty()) return std::move(t.outcome);
    url = t.next;
  }
}

std::string status_text(long status) {
  static const std::map<long, const char*> kReasons = {{100, "Continue"},
                                                       {101, "Switching Protocols"},
                                                       {200, "OK"},
                                                       {201, "Created"},
                                                       {202, "Accepted"},
                                                       {203, "Non Authoritative Information"},
                                                       {204, "No Content"},
                                                       {205, "Reset Content"},
                                                       {206, "Partial Content"},
                                                       {300, "Multiple Choices"},
                                                       {301, "Moved Permanently"},
                                                       {302, "Found"},
                                                       {303, "See Other"},
                                                       {304, "Not Modified"},
                                                       {305, "Use Proxy"},
                                                       {307, "Temporary Redirect"},
                                                       {308, "Permanent Redirect"},
                                                       {400, "Bad Request"},
                                                       {401, "Unauthorized"},
                                                       {402, "Payment Required"},
                                                       {403, "Forbidden"},
                                                       {404, "Not Found"},
                                                       {405, "Method Not Allowed"},
                                                       {406, "Not Acceptable"},
                                                       {407, "Proxy Authentication Required"},
                                                       {408, "Request Timeout"},
                                                       {409, "Conflict"},
                                                       {410, "Gone"},
                                                       {411, "Length Required"},
                                                       {412, "Precondition Failed"},
                                                       {413, "Payload Too Large"},
                                                       {414, "URI Too Long"},
                                                       {415, "Unsupported Media Type"},
                                                       {416, "Range Not Satisfiable"},
                                                       {417, "Expectation Failed"},
                                                       {418, "I'm a teapot"},
                                                       {421, "Misdirected Request"},
                                                       {422, "Unprocessable Entity"},
                                                       {423, "Locked"},
                                                       {424, "Failed Dependency"},
                                                       {426, "Upgrade Required"},
                                                       {428, "Precondition Required"},
                                                       {429, "Too Many Requests"},
                                                       {431, "Request Header Fields Too Large"},
                                                       {451, "Unavailable For Legal Reasons"},
                                                       {500, "Internal Server Error"},
                                                       {501, "Not Implemented"},
                                                       {502, "Bad Gateway"},
                                                       {503, "Service Unavailable"},
                                                       {504, "Gateway Timeout"},
                                                       {505, "HTTP Version Not Supported"},
                                                       {506, "Variant Also Negotiates"},
                                                       {507, "Insufficient Storage"},
                                                       {508, "Loop Detected"},
                                                       {510, "Not Extended"},
                                                       {511, "Network Authentication Required"}};
  auto it = kReasons.find(status);
  // A code outside the table gives the bare number: 404 becomes "404 Not Found", 599 just "599".
  return std::to_string(status) + (it == kReasons.end() ? "" : std::string(" ") + it->second);
}

// Takes the request by value because it replaces on_body; a handler set by the caller is not
// called.
fw::Result<Fetched> get_all(Request request, size_t max_bytes) {
  Fetched out;
  bool too_big = false;
  request.on_body = [&](const char* data, size_t n) {
    // Tested before appending, so the body never exceeds the cap. With a cap of 10 and 8 bytes
    // held, a chunk of 2 fits, while a chunk of 3 sets the flag and stops the transfer.
    if (out.body.size() + n > max_bytes) return too_big = true, false;
    out.body.append(data, n);
    return true;
  };
  Outcome r = TRY(perform(request));
  // The order matters: a refusal and an oversized body also leave a curl write error in r.code, so
  // their own texts must be chosen first.
  if (!r.refused.empty()) return fw::fail(r.refused);
  if (too_big) return fw::fail("response too large");
  if (r.code != CURLE_OK) return fw::fail(r.error);
  // The HTTP status is not judged: a 404 page is returned as a success, and the caller must look
  // at head.status.
  out.head = r.head;
  return out;
}

}  // namespace nysk::net
