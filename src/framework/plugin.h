#pragma once
// A platform service: its name and its commands ("plugin:<name>|<command>") by name.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "framework/handler.h"
#include "framework/host.h"

namespace fw {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Called once the application is built, before its windows exist.
  virtual void init(App&) {}
  // The route serving `command`, or nullptr for a command the service does not know.
  virtual const Route* route(std::string_view command) const { return find_route(routes(), command); }
  // Task routes run here; a service with its own queue puts them there.
  virtual void queue(Host& host, const Call& call, std::function<void()> job) { host.spawn(std::move(job)); }

 protected:
  virtual std::span<const Route> routes() const { return {}; }
};

}  // namespace fw

namespace fw {

// A service whose commands are one fixed table.
class TablePlugin : public Plugin {
 public:
  TablePlugin(std::string name, std::span<const Route> routes) : name_(std::move(name)), routes_(routes) {}
  std::string name() const override { return name_; }

 protected:
  std::span<const Route> routes() const override { return routes_; }

 private:
  std::string name_;
  std::span<const Route> routes_;
};

}  // namespace fw
