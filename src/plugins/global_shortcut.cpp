/*
 * Lets a page register, drop and query global shortcuts. The handlers only read and check the
 * arguments; the shortcuts themselves are kept by the functions from lib/hotkey.h, so no state
 * lives here.
 */
#include "framework/args.h"
#include "lib/hotkey.h"
#include "plugins/plugins.h"

namespace nysk::plugins {

namespace {

// Page-side shortcuts; the native handler toggles the mini bar, the page also gets "global-shortcut".
fw::Result<fw::Reply> register_all(fw::Host& host, const fw::Call& call) {
  fw::ArgReader a(call);
  auto shortcuts = a.text_list("shortcuts");
  TRY(a.checked());
  // Shortcuts are taken in order and the first failure ends the call with its error: if the second
  // of three fails, the third is not tried. The calling window's label goes along with each one.
  for (const auto& s : shortcuts) TRY(register_shortcut(host, s, call.window));
  return fw::Reply::ok();
}

fw::Result<fw::Reply> unregister(fw::Host&, const fw::Call& call) {
  fw::ArgReader a(call);
  auto shortcuts = a.text_list("shortcuts");
  TRY(a.checked());
  // No result is looked at, so the call succeeds whatever the list holds, an empty one included.
  for (const auto& s : shortcuts) unregister_shortcut(s);
  return fw::Reply::ok();
}

fw::Result<fw::Reply> unregister_all(fw::Host&, const fw::Call&) {
  unregister_all_shortcuts();
  return fw::Reply::ok();
}

fw::Result<fw::Reply> is_registered(fw::Host&, const fw::Call& call) {
  fw::ArgReader a(call);
  std::string s = a.text("shortcut");
  TRY(a.checked());
  return fw::Reply::ok(is_shortcut_registered(s));
}

// register and register_all share one handler, so a single shortcut also has to come as a list
// under "shortcuts".
const fw::Route kRoutes[] = {
    {"register", fw::Dispatch::Inline, register_all},
    {"register_all", fw::Dispatch::Inline, register_all},
    {"unregister", fw::Dispatch::Inline, unregister},
    {"unregister_all", fw::Dispatch::Inline, unregister_all},
    {"is_registered", fw::Dispatch::Inline, is_registered},
};

}  // namespace

std::unique_ptr<fw::Plugin> global_shortcut() { return std::make_unique<fw::TablePlugin>("global-shortcut", kRoutes); }

}  // namespace nysk::plugins
