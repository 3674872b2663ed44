#pragma once
// The platform services registered at start-up, in their fixed order.
#include <functional>
#include <memory>
#include <string>

#include "framework/app.h"

namespace nysk::plugins {

// A registered service whose commands this build does not serve yet.
class PendingPlugin : public fw::Plugin {
 public:
  explicit PendingPlugin(std::string name);
  std::string name() const override { return name_; }
  // Every command answers that it is not available yet.
  const fw::Route* route(std::string_view) const override { return &unavailable_; }

 private:
  std::string name_;
  fw::Route unavailable_;
};

std::unique_ptr<fw::Plugin> single_instance(std::function<void(fw::App&)> on_second_instance);
std::unique_ptr<fw::Plugin> updater();
std::unique_ptr<fw::Plugin> process();
std::unique_ptr<fw::Plugin> autostart();
std::unique_ptr<fw::Plugin> global_shortcut();
std::unique_ptr<fw::Plugin> notification();
std::unique_ptr<fw::Plugin> deep_link();
std::unique_ptr<fw::Plugin> sql();
std::unique_ptr<fw::Plugin> opener();
std::unique_ptr<fw::Plugin> nysk_notify();
// The framework's own services: events, windows, app information, resources.
std::unique_ptr<fw::Plugin> core_event();
std::unique_ptr<fw::Plugin> core_window();
std::unique_ptr<fw::Plugin> core_app();
std::unique_ptr<fw::Plugin> core_resources();

}  // namespace nysk::plugins
