/*
 * Serves canned HTTP answers over a loopback TCP socket, so that tests can watch how a client
 * behaves. The constructor binds, listens and starts an accept thread; a worker thread per
 * connection reads one request, records it, asks the handler for the answer, sends it and closes.
 * The worker list and the recorded requests share one mutex, but the handler runs outside it, so
 * handlers on parallel connections can overlap and need atomics or locks for state they change.
 */
#pragma once
// A loopback HTTP/1.1 server for tests: one handler answers every request; requests are recorded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fixture {

struct HttpRequest {
  std::string method, path;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string header(const std::string& n) const {
    auto it = headers.find(n);
    return it == headers.end() ? "" : it->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool send_length = true;  // false: the body ends when the connection closes
  long cut_after = -1;      // send only this many body bytes, then close
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // address: any loopback address ("127.0.0.2" is a second host on the same machine).
  explicit HttpServer(Handler handler, int port = 0, std::string address = "127.0.0.1")
      : handler_(std::move(handler)), address_(std::move(address)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, address_.c_str(), &addr.sin_addr);
    // Port 0 lets the kernel pick a free port; getsockname below reads back the number that url()
    // and port() report.
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0) {
      ::close(fd_);
      // -1 is what ok() tests, and it tells the destructor that there is no socket to shut down or
      // close.
      fd_ = -1;
      return;
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~HttpServer() {
    stop_ = true;
    // Shutting the socket down wakes the accept call the loop is blocked in. The descriptor is
    // closed only after the join, so its number cannot be reused while the loop still holds it.
    // With the accept thread gone nobody appends to workers_, which can then be joined without the
    // lock.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    for (auto& t : workers_) t.join();
  }
  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://" + address_ + ":" + std::to_string(port_) + path; }
  // Returns a copy taken under the lock, so a test can inspect it while workers go on appending.
  std::vector<HttpRequest> requests() {
    std::lock_guard l(mu_);
    return requests_;
  }
  size_t count(const std::string& path) {
    std::lock_guard l(mu_);
    return std::count_if(requests_.begin(), requests_.end(), [&](auto& r) { return r.path == path; });
  }

 private:
  void loop() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::lock_guard l(mu_);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }
  void serve(int c) {
    std::string data;
    char buf[4096];
    size_t head_end;
    // The head may arrive in several pieces; body bytes that come along with it stay in data and
    // are taken over below.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return void(::close(c));
      data.append(buf, static_cast<size_t>(n));
    }
    HttpRequest req;
    std::string head = data.substr(0, head_end);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    req.method = first.substr(0, first.find(' '));
    // The text between the first and the last space, query included: in "GET /m HTTP/1.1" these
    // are at 3 and 6, which leaves the 2 characters "/m".
    req.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        req.headers[name] = value;
      }
      pos = e + 2;
    }
    req.body = data.substr(head_end + 4);
    size_t want = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
    while (req.body.size() < want) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.body.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard l(mu_);
      requests_.push_back(req);
    }
    HttpResponse res = handler_(req);
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + res.reason + "\r\n";
    for (auto& [k, v] : res.headers) out += k + ": " + v + "\r\n";
    // Announces the full size even when cut_after shortens the body, so the client can tell that
    // bytes are missing.
    if (res.send_length) out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    std::string body = res.cut_after >= 0 ? res.body.substr(0, static_cast<size_t>(res.cut_after)) : res.body;
    out += req.method == "HEAD" ? "" : body;
    size_t sent = 0;
    while (sent < out.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // would end the test process.
      ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(c, SHUT_RDWR);
    ::close(c);
  }

  Handler handler_;
  std::string address_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<HttpRequest> requests_;
};

}  // namespace fixture
