/*
 * Lets a test call a command route and look at its results right after the call. A test fills the
 * public fields first, since the host hands them out as they stand; run_route then passes the call
 * to the framework, whose jobs come back through spawn and run on the spot. Events collect in one
 * list in the order they were emitted, and the reply is caught by a responder made for that one
 * call.
 */
#pragma once
// A host for running command handlers without windows: events are recorded, tasks run at once.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/handler.h"
#include "framework/host.h"

namespace nysk_test {

class TestHost : public fw::Host {
 public:
  fw::AppContext ctx;
  std::filesystem::path data, cache;
  std::vector<std::pair<std::string, fw::Json>> events;
  std::map<std::type_index, std::shared_ptr<void>> managed;

  const fw::AppContext& context() const override { return ctx; }
  fw::Window* window(const std::string&) override { return nullptr; }
  std::vector<fw::Window*> windows() override { return {}; }
  std::vector<fw::Monitor> monitors() const override { return {}; }
  std::optional<fw::Monitor> primary_monitor() const override { return std::nullopt; }
  void emit(const std::string& event, const fw::Json& payload) override { events.emplace_back(event, payload); }
  void emit_to(const std::string& label, const std::string& event, const fw::Json& payload) override {
    // Targeted events share the list with broadcasts, told apart by a prefix: label "main" and
    // event "tick" are stored as "main:tick".
    events.emplace_back(label + ":" + event, payload);
  }
  void spawn(std::function<void()> fn) override { fn(); }
  void exit(int) override {}
  std::filesystem::path data_dir() const override { return data; }
  std::filesystem::path cache_dir() const override { return cache; }

 protected:
  void* state_of(std::type_index type) override {
    auto it = managed.find(type);
    // A type that was not registered gives null, not an exception.
    return it == managed.end() ? nullptr : it->second.get();
  }
};

// Runs a route as the framework does and returns its answer; nullopt when none came.
inline std::optional<fw::Reply> run_route(fw::Host& host, const fw::Route& route, fw::Call call) {
  // The slot is shared with the callback, so a responder that outlives this function still writes
  // to valid memory.
  auto got = std::make_shared<std::optional<fw::Reply>>();
  auto deliver = [got](fw::Reply r) { *got = std::move(r); };
  call.responder = std::make_shared<fw::Responder>(deliver);
  fw::run_route(host, route, call, [&host](std::function<void()> job) { host.spawn(std::move(job)); });
  call.responder.reset();
  return *got;
}

}  // namespace nysk_test
