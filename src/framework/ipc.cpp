/*
 * Delivers a command's single answer on the event loop. An atomic flag lets the first sender win,
 * and a responder destroyed unanswered sends an error.
 */
#include "framework/ipc.h"

#include "framework/main_loop.h"

namespace fw {

Responder::~Responder() {
  if (!answered_.exchange(true)) {
    // The closure may run after this object is gone, so it owns the callback rather than reaching
    // it through `this`.
    auto deliver = std::move(deliver_);
    run_on_main([deliver] { deliver(Reply::err("command dropped without an answer")); });
  }
}

bool Responder::send(Reply reply) {
  if (answered_.exchange(true)) return false;
  if (on_main_thread()) {
    deliver_(std::move(reply));
    return true;
  }
  auto deliver = deliver_;
  run_on_main([deliver, r = std::move(reply)]() mutable { deliver(std::move(r)); });
  return true;
}

Call make_call(std::string name, std::string window, std::optional<Json> args,
               std::function<void(Reply)> on_reply) {
  Call c;
  c.name = std::move(name);
  c.window = std::move(window);
  c.args = std::move(args);
  c.responder = std::make_shared<Responder>(std::move(on_reply));
  return c;
}

}  // namespace fw
