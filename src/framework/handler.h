#pragma once
// A command handler returns its answer; the framework sends it, exactly once.
#include <functional>
#include <span>
#include <string_view>

#include "framework/ipc.h"
#include "framework/result.h"

namespace fw {

class Host;

// Inline handlers run on the event loop at once; task handlers on a worker of the pool.
enum class Dispatch { Inline, Task };

using Handler = std::function<Result<Reply>(Host&, const Call&)>;

struct Route {
  std::string_view name;
  Dispatch dispatch;
  Handler body;
};

// The route named exactly `name`, or nullptr.
const Route* find_route(std::span<const Route> routes, std::string_view name);

// The reply a handler's result makes.
inline Reply answer_of(Result<Reply> result) {
  return result ? std::move(*result) : Reply::err(std::move(result.error()));
}

// Runs a route where it says and answers the call with its result; `queue` takes task routes.
void run_route(Host& host, const Route& route, const Call& call, const std::function<void(std::function<void()>)>& queue);

}  // namespace fw
