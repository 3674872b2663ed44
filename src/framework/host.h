#pragma once
// What a command handler reaches of the running program, and no more.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "framework/context.h"
#include "framework/json.h"
#include "framework/monitor.h"

namespace fw {

class Window;

[[noreturn]] void fatal(const std::string& message);

class Host {
 public:
  virtual ~Host() = default;

  virtual const AppContext& context() const = 0;
  virtual Window* window(const std::string& label) = 0;
  virtual std::vector<Window*> windows() = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;

  // Events: to every window and to native listeners; or to one window only.
  virtual void emit(const std::string& event, const Json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
  // Runs fn on a worker thread of the task pool.
  virtual void spawn(std::function<void()> fn) = 0;
  virtual void exit(int code) = 0;

  // Per-user folders: data ($XDG_DATA_HOME/<identifier>) and cache ($XDG_CACHE_HOME/<identifier>).
  virtual std::filesystem::path data_dir() const = 0;
  virtual std::filesystem::path cache_dir() const = 0;

  // Managed state, by type.
  template <class T>
  T& state() {
    T* found = try_state<T>();
    if (!found) fatal(std::string("state not managed for type '") + typeid(T).name() + "'");
    return *found;
  }
  template <class T>
  T* try_state() {
    return static_cast<T*>(state_of(std::type_index(typeid(T))));
  }

 protected:
  virtual void* state_of(std::type_index type) = 0;
};

}  // namespace fw
