// Stands in for llama-server in tests. Logs its arguments and working directory to $FAKE_LLAMA_LOG,
// listens on --host/--port, answers /health with 503 until $FAKE_LLAMA_HEALTH_DELAY_MS has passed
// (never when $FAKE_LLAMA_HEALTH is "never"), and streams /v1/chat/completions as server-sent events.
// $FAKE_LLAMA_EXIT=<code> makes it exit at once with that code.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set before main runs, so the health delay counts from process start and not from the first
// request.
const auto started = std::chrono::steady_clock::now();

// send may take only part of the buffer, so the loop goes on from the first unsent byte. A failed
// send ends it quietly, because a client may hang up in the middle of a stream.
void send_all(int c, const std::string& s) {
  size_t sent = 0;
  while (sent < s.size()) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the whole
    // process.
    ssize_t n = ::send(c, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

const char* kCors =
    "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";

// Content-Length counts bytes, not characters, and the connection closes after each answer, so a
// client must reconnect for its next request.
void reply(int c, int status, const char* reason, const std::string& type, const std::string& body) {
  send_all(c, "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + kCors + "Content-Type: " + type +
                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// "never" wins over the delay. With no delay set, or one that is not a number, the wait is 0 ms
// and the first check succeeds.
bool healthy() {
  const char* never = std::getenv("FAKE_LLAMA_HEALTH");
  if (never && std::string(never) == "never") return false;
  const char* delay = std::getenv("FAKE_LLAMA_HEALTH_DELAY_MS");
  long ms = delay ? std::atol(delay) : 0;
  return std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(ms);
}

// Handles one request on its own thread and owns the socket c, which it closes on each way out.
// The header is read up to the blank line, then the body, and only then is an answer chosen.
void serve(int c) {
  std::string data;
  char buf[4096];
  size_t end;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) return void(::close(c));
    data.append(buf, static_cast<size_t>(n));
  }
  std::string first = data.substr(0, data.find("\r\n"));
  std::string method = first.substr(0, first.find(' '));
  // The target lies between the first and the last space: in "GET /health HTTP/1.1" these are at 3
  // and 11, so 7 characters from position 4 give "/health".
  std::string path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
  // Read the request body so the client is not cut off mid-send.
  std::string lower = data.substr(0, end);
  // Header names may come in any case, so the search runs on a lowered copy; the method and path
  // keep their case.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  size_t cl = lower.find("content-length:");
  // 15 is the length of "content-length:"; strtoul skips the blank after it. Without the header
  // the body counts as empty.
  size_t want = cl == std::string::npos ? 0 : std::strtoul(lower.c_str() + cl + 15, nullptr, 10);
  // The 4 is the blank line's "\r\n\r\n", already received, so the subtraction cannot go below
  // zero. With end 100, 110 bytes read and want 20, only 6 body bytes are in and reading goes on.
  while (data.size() - end - 4 < want) {
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  if (method == "OPTIONS") {
    // A browser view sends this preflight before a cross-origin JSON POST. It is answered for any
    // path.
    send_all(c, std::string("HTTP/1.1 204 No Content\r\n") + kCors + "Content-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (path == "/health") {
    if (healthy())
      reply(c, 200, "OK", "application/json", "{\"status\":\"ok\"}");
    else
      reply(c, 503, "Service Unavailable", "application/json", "{\"error\":{\"message\":\"Loading model\"}}");
  } else if (path == "/v1/chat/completions" && method == "POST") {
    // No Content-Length is sent, since the stream ends when the connection closes.
    send_all(c, std::string("HTTP/1.1 200 OK\r\n") + kCors +
                    "Content-Type: text/event-stream\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
    for (const char* piece : {"你好", ",我是", "离线模型。"}) {
      send_all(c,
               std::string("data: {\"object\":\"chat.completion.chunk\",\"model\":\"local\",\"choices\":[{\"index\":0,"
                           "\"delta\":{\"content\":\"") +
                   piece + "\"},\"finish_reason\":null}]}\n\n");
      // The pause spreads the pieces out, so a client has the chance to handle them one by one.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    send_all(c,
             "data: {\"object\":\"chat.completion.chunk\",\"model\":\"local\",\"choices\":[{\"index\":0,"
             "\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n");
    send_all(c, "data: [DONE]\n\n");
  } else {
    reply(c, 404, "Not Found", "application/json", "{\"error\":{\"message\":\"not found\"}}");
  }
  ::shutdown(c, SHUT_RDWR);
  ::close(c);
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 8080;
  // Stopping one short of argc keeps argv[i + 1] in range; a flag that comes last without a value
  // is ignored, and a repeated flag takes its last value.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--port") port = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--host") host = argv[i + 1];
  }
  // Logging comes before the early exit and the bind, so a start that fails is still recorded.
  // Append mode keeps one entry for each start.
  if (const char* log = std::getenv("FAKE_LLAMA_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "pid: %d\nargs:", static_cast<int>(getpid()));
      for (int i = 1; i < argc; ++i) std::fprintf(f, " %s", argv[i]);
      char cwd[4096];
      std::fprintf(f, "\ncwd: %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
      std::fclose(f);
    }
  }
  if (const char* code = std::getenv("FAKE_LLAMA_EXIT")) return std::atoi(code);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // Lets a restarted server bind a port whose old connections are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    std::perror("bind");
    return 2;
  }
  for (;;) {
    int c = ::accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    // One thread for each connection keeps /health answering while a completion is streaming. The
    // loop has no exit, so the process must be stopped from outside.
    std::thread(serve, c).detach();
  }
}
