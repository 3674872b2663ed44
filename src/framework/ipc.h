#pragma once
// One command call from a page and its one-shot answer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/files.h"
#include "framework/json.h"
#include "framework/result.h"

namespace fw {

using Bytes = std::vector<uint8_t>;
struct Reply;

// An open file a command answers with, for the page's process to read from or to write into.
struct FileAnswer {
  Fd file;
  uint64_t size = 0;  // bytes to read
  // Set when the page's process writes: ends the command with the count it wrote, or its write error.
  // Dropping the answer uncommitted abandons the write.
  std::function<Result<Reply>(Result<uint64_t> written)> commit;
};

struct Reply {
  enum class Kind { Value, Bytes, Error, File };
  Kind kind = Kind::Value;
  Json value;
  Bytes bytes;
  std::string error;
  std::shared_ptr<FileAnswer> file;

  static Reply ok(Json v = nullptr) { return {Kind::Value, std::move(v), {}, {}}; }
  static Reply raw(Bytes b) { return {Kind::Bytes, nullptr, std::move(b), {}}; }
  static Reply err(std::string e) { return {Kind::Error, nullptr, {}, std::move(e)}; }
  static Reply of_file(FileAnswer f) {
    return {Kind::File, nullptr, {}, {}, std::make_shared<FileAnswer>(std::move(f))};
  }
};

// Answers a call exactly once, from any thread; the answer is delivered on the event loop.
// A call dropped without an answer is answered with an error, so no page waits forever.
class Responder {
 public:
  explicit Responder(std::function<void(Reply)> deliver) : deliver_(std::move(deliver)) {}
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Returns false when the call was already answered (the second answer is dropped).
  bool send(Reply reply);
  bool answered() const { return answered_.load(); }

 private:
  std::function<void(Reply)> deliver_;
  std::atomic<bool> answered_{false};
};

struct Call {
  std::string name;    // command name, or "plugin:<service>|<command>"
  std::string window;  // label of the calling window, from the web view that made the request
  std::optional<Json> args;   // JSON body
  std::optional<Bytes> bytes; // raw body
  std::map<std::string, std::string> headers;  // lower-case names
  // Set by the bridge alone: the caller's process takes the bytes through an open file.
  bool file_wanted = false;
  std::shared_ptr<Responder> responder;

  void reply(Reply r) const { responder->send(std::move(r)); }
  void ok(Json v = nullptr) const { reply(Reply::ok(std::move(v))); }
  void fail(std::string e) const { reply(Reply::err(std::move(e))); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Builds a call whose answer is handed to `on_reply` (tests and internal callers).
Call make_call(std::string name, std::string window, std::optional<Json> args,
               std::function<void(Reply)> on_reply);

}  // namespace fw
