#include "framework/args.h"
#include "framework/main_loop.h"
#include "lib/toasts.h"
#include "plugins/plugins.h"

namespace nysk::plugins {

namespace {

// Plain desktop notifications for the page; permission is never asked on this desktop.
class NotificationPlugin : public fw::Plugin {
 public:
  std::string name() const override { return "notification"; }
  bool handle(fw::App& app, const std::string& cmd, const fw::Call& call) override {
    if (cmd == "is_permission_granted") return call.ok(true), true;
    if (cmd == "request_permission") return call.ok("granted"), true;
    if (cmd != "notify") return false;
    fw::ArgReader a(call);
    std::string title = a.text("title");
    std::optional<std::string> body = a.opt_text("body");
    (void)a.opt_value("extra");
    if (!a.ok()) return call.fail(a.error()), true;
    fw::run_on_main([&app, call, title, body = body.value_or("")] {
      auto shown = show_plain_notification(app, title, body);
      if (!shown) return call.fail(shown.error());
      call.ok();
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<fw::Plugin> notification() { return std::make_unique<NotificationPlugin>(); }

}  // namespace nysk::plugins
