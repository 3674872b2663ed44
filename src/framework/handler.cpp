/*
 * Looks up command routes by exact name and runs a route's body at once or through a queue,
 * replying with its result.
 */
#include "framework/handler.h"

#include "framework/main_loop.h"

namespace fw {

const Route* find_route(std::span<const Route> routes, std::string_view name) {
  for (const Route& r : routes)
    if (r.name.size() == name.size() && r.name == name) return &r;
  return nullptr;
}

void run_route(Host& host, const Route& route, const Call& call, const std::function<void(std::function<void()>)>& queue) {
  if (route.dispatch == Dispatch::Inline && on_main_thread()) return call.reply(answer_of(route.body(host, call)));
  // The call is copied to outlive the caller, but `host` and `route` are references and must live
  // until the job has run.
  auto job = [&host, &route, call] { call.reply(answer_of(route.body(host, call))); };
  if (route.dispatch == Dispatch::Task) queue(std::move(job));
  else run_on_main(std::move(job));
}

}  // namespace fw
