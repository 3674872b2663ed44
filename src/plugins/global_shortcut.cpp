#include "framework/args.h"
#include "framework/main_loop.h"
#include "lib/hotkey.h"
#include "plugins/plugins.h"

namespace nysk::plugins {

namespace {

// Page-side shortcuts; the native handler toggles the mini bar, the page also gets "global-shortcut".
class GlobalShortcutPlugin : public fw::Plugin {
 public:
  std::string name() const override { return "global-shortcut"; }
  bool handle(fw::App& app, const std::string& cmd, const fw::Call& call) override {
    fw::ArgReader a(call);
    if (cmd == "register" || cmd == "register_all" || cmd == "unregister") {
      auto shortcuts = a.text_list("shortcuts");
      if (!a.ok()) return call.fail(a.error()), true;
      fw::run_on_main([&app, call, cmd, shortcuts] {
        for (const auto& s : shortcuts) {
          if (cmd == "unregister") {
            unregister_shortcut(s);
            continue;
          }
          if (auto r = register_shortcut(app, s, call.window); !r) return call.fail(r.error());
        }
        call.ok();
      });
      return true;
    }
    if (cmd == "unregister_all") {
      fw::run_on_main([call] {
        unregister_all_shortcuts();
        call.ok();
      });
      return true;
    }
    if (cmd == "is_registered") {
      std::string s = a.text("shortcut");
      if (!a.ok()) return call.fail(a.error()), true;
      fw::run_on_main([call, s] { call.ok(is_shortcut_registered(s)); });
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<fw::Plugin> global_shortcut() { return std::make_unique<GlobalShortcutPlugin>(); }

}  // namespace nysk::plugins
