// The framework's own page services: events, windows, application information, resources.
#include "framework/args.h"
#include "plugins/plugins.h"

namespace nysk::plugins {

namespace {

class EventPlugin : public fw::Plugin {
 public:
  std::string name() const override { return "event"; }
  bool handle(fw::App& app, const std::string& cmd, const fw::Call& call) override {
    fw::ArgReader args(call);
    if (cmd == "emit") {
      std::string event = args.text("event");
      fw::Json payload = args.opt_value("payload").value_or(nullptr);
      if (!args.ok()) return call.fail(args.error()), true;
      app.emit(event, payload);
      return call.ok(), true;
    }
    if (cmd == "emit_to") {
      std::string target = args.text("target");
      std::string event = args.text("event");
      fw::Json payload = args.opt_value("payload").value_or(nullptr);
      if (!args.ok()) return call.fail(args.error()), true;
      app.emit_to(target, event, payload);
      return call.ok(), true;
    }
    if (cmd == "listen" || cmd == "unlisten") return call.ok(), true;  // pages keep their own listeners
    return false;
  }
};

class WindowPlugin : public fw::Plugin {
 public:
  std::string name() const override { return "window"; }
  bool handle(fw::App& app, const std::string& cmd, const fw::Call& call) override {
    if (cmd == "available_monitors") {
      fw::Json list = fw::Json::array();
      for (const auto& m : app.monitors()) list.push_back(fw::monitor_json(m));
      return call.ok(list), true;
    }
    if (cmd == "primary_monitor" || cmd == "current_monitor") {
      auto m = app.primary_monitor();
      return call.ok(m ? fw::monitor_json(*m) : fw::Json(nullptr)), true;
    }
    if (cmd == "get_all_windows") {
      fw::Json list = fw::Json::array();
      for (auto* w : app.windows()) list.push_back(w->label());
      return call.ok(list), true;
    }
    fw::ArgReader args(call);
    std::string label = call.args && call.args->contains("label") ? args.text("label") : call.window;
    if (!args.ok()) return call.fail(args.error()), true;
    fw::Window* w = app.window(label);
    if (!w) return call.fail("window not found: " + label), true;
    if (cmd == "show") w->show();
    else if (cmd == "hide") w->hide();
    else if (cmd == "set_focus") w->focus();
    else if (cmd == "unminimize") w->unminimize();
    else if (cmd == "start_dragging") w->start_dragging();
    else if (cmd == "set_always_on_top") {
      bool on = args.boolean("value");
      if (!args.ok()) return call.fail(args.error()), true;
      w->set_always_on_top(on);
    } else if (cmd == "set_position") {
      double x = args.number("x"), y = args.number("y");
      if (!args.ok()) return call.fail(args.error()), true;
      w->move_physical(int(x), int(y));
    } else if (cmd == "is_visible") return call.ok(w->is_visible()), true;
    else if (cmd == "is_minimized") return call.ok(w->is_minimized()), true;
    else if (cmd == "is_focused") return call.ok(w->is_focused()), true;
    else if (cmd == "is_always_on_top") return call.ok(w->is_always_on_top()), true;
    else if (cmd == "scale_factor") return call.ok(w->scale()), true;
    else if (cmd == "title") return call.ok(w->def().title), true;
    else if (cmd == "outer_size" || cmd == "inner_size") {
      auto [width, height] = w->outer_size_physical();
      return call.ok({{"width", width}, {"height", height}}), true;
    } else if (cmd == "outer_position" || cmd == "inner_position") {
      auto [x, y] = w->outer_position_physical();
      return call.ok({{"x", x}, {"y", y}}), true;
    } else {
      return call.fail("window." + cmd + " 在当前版本中暂不可用"), true;
    }
    return call.ok(), true;
  }
};

class AppPlugin : public fw::Plugin {
 public:
  std::string name() const override { return "app"; }
  bool handle(fw::App& app, const std::string& cmd, const fw::Call& call) override {
    const auto& ctx = app.context();
    if (cmd == "version") return call.ok(ctx.version), true;
    if (cmd == "name") return call.ok(ctx.package_name), true;
    if (cmd == "identifier") return call.ok(ctx.identifier), true;
    if (cmd == "framework_version") return call.ok("nysk-webview " + ctx.version), true;
    if (cmd == "bundle_type") return call.ok(nullptr), true;
    if (cmd == "supports_multiple_windows") return call.ok(true), true;
    if (cmd == "register_listener" || cmd == "remove_listener") return call.ok(), true;
    return false;
  }
};

class ResourcesPlugin : public fw::Plugin {
 public:
  std::string name() const override { return "resources"; }
  bool handle(fw::App& app, const std::string& cmd, const fw::Call& call) override {
    if (cmd != "close") return false;
    fw::ArgReader args(call);
    uint32_t rid = args.u32("rid");
    if (!args.ok()) return call.fail(args.error()), true;
    fw::Window* w = app.window(call.window);
    if (!w || !w->resources().close(rid)) return call.fail("resource id " + std::to_string(rid) + " is invalid"), true;
    return call.ok(), true;
  }
};

}  // namespace

std::unique_ptr<fw::Plugin> core_event() { return std::make_unique<EventPlugin>(); }
std::unique_ptr<fw::Plugin> core_window() { return std::make_unique<WindowPlugin>(); }
std::unique_ptr<fw::Plugin> core_app() { return std::make_unique<AppPlugin>(); }
std::unique_ptr<fw::Plugin> core_resources() { return std::make_unique<ResourcesPlugin>(); }

}  // namespace nysk::plugins
