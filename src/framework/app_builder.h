/*
 * Collects the pieces of an application through chained calls, each returning the builder itself,
 * until build() moves them into an App. Registering a plugin name or a state type twice ends the
 * process.
 */
#pragma once
// Gathers plugins, managed state and hooks, then builds the application.
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/app.h"

namespace fw {

class AppBuilder {
 public:
  AppBuilder();
  AppBuilder& plugin(std::unique_ptr<Plugin> p);
  template <class T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    // State is filed under the static type T, so it is found only by asking for exactly that type,
    // not a base class.
    auto key = std::type_index(typeid(T));
    if (parts_.state.count(key)) fatal(std::string("state for type '") + typeid(T).name() + "' is already managed");
    // The void pointer keeps the original deleter, so the object is still destroyed as a T.
    parts_.state[key] = std::shared_ptr<void>(std::move(value));
    return *this;
  }
  AppBuilder& commands(CommandLookup lookup) { parts_.commands = std::move(lookup); return *this; }
  AppBuilder& setup(SetupHook h) { parts_.setup = std::move(h); return *this; }
  AppBuilder& on_window_event(WindowEventHandler h) { parts_.window_event = std::move(h); return *this; }
  // The reference shows the gathered plugins only until build() moves them away.
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return parts_.plugins; }
  const std::string& ipc_key() const { return parts_.key; }

  Result<std::unique_ptr<App>> build(AppContext context);

 private:
  AppParts parts_;
};

}  // namespace fw
