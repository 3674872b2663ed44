/*
 * Shows desktop notifications for a page and answers its permission questions with fixed values.
 * Both permission commands say yes without asking, so a page that checks first goes straight on to
 * notify.
 */
#include "framework/args.h"
#include "lib/toasts.h"
#include "plugins/plugins.h"

namespace nysk::plugins {

namespace {

// Plain desktop notifications for the page; permission is never asked on this desktop.
fw::Result<fw::Reply> notify(fw::Host& host, const fw::Call& call) {
  fw::ArgReader a(call);
  std::string title = a.text("title");
  // The body is optional and a missing one is shown as empty text; the title is required. "extra"
  // is accepted too, but its value is not used.
  std::optional<std::string> body = a.opt_text("body");
  (void)a.opt_value("extra");
  TRY(a.checked());
  TRY(show_plain_notification(host, title, body.value_or("")));
  return fw::Reply::ok();
}

const fw::Route kRoutes[] = {
    {"is_permission_granted", fw::Dispatch::Inline,
     [](fw::Host&, const fw::Call&) -> fw::Result<fw::Reply> { return fw::Reply::ok(true); }},
    {"request_permission", fw::Dispatch::Inline,
     [](fw::Host&, const fw::Call&) -> fw::Result<fw::Reply> { return fw::Reply::ok("granted"); }},
    {"notify", fw::Dispatch::Inline, notify},
};

}  // namespace

std::unique_ptr<fw::Plugin> notification() { return std::make_unique<fw::TablePlugin>("notification", kRoutes); }

}  // namespace nysk::plugins
