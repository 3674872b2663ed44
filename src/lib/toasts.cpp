/*
 * Turns reminder data into desktop notifications and sends the user's choice back as an event. A
 * command call is read and checked first, toast_spec then works out texts, buttons, urgency and
 * sound without touching the server, and show_reminder_toast copies that into a libnotify object.
 * Each button carries a "verb|id" key, which on_action passes through toast_activation and emits.
 * Plain notifications share the initialisation, the markup handling and the final show step, but
 * have no actions.
 */
#include "lib/toasts.h"

#include <glib.h>
#include <libnotify/notify.h>

#include <cstdio>

#include "framework/args.h"
#include "framework/main_loop.h"

namespace nysk {

namespace {

struct ActionData {
  fw::Host* host;
  std::string id;
};

bool ensure_init(fw::Host& host) {
  // libnotify is initialised once per process; later calls stop here.
  if (notify_is_initted()) return true;
  return notify_init(host.context().identifier.c_str());
}

// Servers that announce "body-markup" parse the body, so there a literal "<" or "&" has to be
// escaped; elsewhere escaping would show up as "&lt;".
bool server_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c; c = c->next)
    if (g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
  g_list_free_full(caps, g_free);
  return markup;
}

std::string escape_markup(const std::string& text) {
  g_autofree char* escaped = g_markup_escape_text(text.c_str(), -1);
  return escaped;
}

// Runs when the user picks an action; data belongs to the notification and is only borrowed here.
void on_action(NotifyNotification*, char* action, gpointer data) {
  auto* d = static_cast<ActionData*>(data);
  d->host->emit("nysk://toast-action", toast_activation(action ? action : "", d->id));
}

void on_closed(NotifyNotification* n, gpointer) { g_object_unref(n); }

// Takes over the caller's reference to n: on success the "closed" handler drops it, on failure it
// is dropped here. Callers must not use n afterwards.
fw::Result<void> show(fw::Host& host, NotifyNotification* n) {
  GError* err = nullptr;
  // The notification keeps itself alive until the server closes it; its actions need that.
  g_signal_connect(n, "closed", G_CALLBACK(on_closed), nullptr);
  if (!notify_notification_show(n, &err)) {
    std::string message = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    g_object_unref(n);
    std::fprintf(stderr, "[toast] not shown: %s\n", message.c_str());
    return fw::fail("通知没能显示: " + message);
  }
  return {};
}

}  // namespace

std::vector<ToastButton> toast_buttons(const std::string& kind, const std::string& id) {
  if (kind == "focus") return {{"打开", "open|" + id}};
  if (kind == "todo") return {{"勾掉", "done|" + id}, {"顺延到明天", "postpone|" + id}};
  return {{"完成", "done|" + id}, {"稍后 10 分钟", "snooze|" + id}, {"打开", "open|" + id}};
}

ToastSpec toast_spec(const std::string& id, const std::string& kind, const std::string& title, const std::string& body,
                     bool intrusive, bool body_markup) {
  ToastSpec spec;
  spec.summary = title;  // the summary is never read as markup
  spec.body = body_markup ? escape_markup(body) : body;
  spec.buttons = toast_buttons(kind, id);
  spec.default_action = "open|" + id;
  spec.critical = intrusive;
  spec.silent = !(intrusive || kind == "focus");
  return spec;
}

// Button keys already hold verb and id and pass through unchanged, so "snooze|7" stays as it is,
// while "default" with id "7" becomes "open|7".
std::string toast_activation(const std::string& action_key, const std::string& id) {
  if (action_key.empty() || action_key == "default") return "open|" + id;
  return action_key;
}

fw::Result<void> show_reminder_toast(fw::Host& host, const std::string& id, const std::string& kind,
                                     const std::string& title, const std::string& body, bool intrusive) {
  if (!ensure_init(host)) return fw::fail("通知服务不可用");
  ToastSpec spec = toast_spec(id, kind, title, body, intrusive, server_reads_markup());
  NotifyNotification* n = notify_notification_new(spec.summary.c_str(), spec.body.c_str(), nullptr);
  notify_notification_set_hint(n, "desktop-entry", g_variant_new_string(host.context().identifier.c_str()));
  if (spec.silent) notify_notification_set_hint(n, "suppress-sound", g_variant_new_boolean(TRUE));
  notify_notification_set_urgency(n, spec.critical ? NOTIFY_URGENCY_CRITICAL : NOTIFY_URGENCY_NORMAL);
  notify_notification_set_timeout(n, spec.critical ? NOTIFY_EXPIRES_NEVER : NOTIFY_EXPIRES_DEFAULT);
  auto add = [&](const std::string& key, const std::string& label) {
    // Every action gets its own ActionData, which libnotify frees through the callback given last.
    // It stores the host's address, so the host must outlive the notification.
    notify_notification_add_action(n, key.c_str(), label.c_str(), on_action, new ActionData{&host, id},
                                   [](gpointer p) { delete static_cast<ActionData*>(p); });
  };
  // "default" is the key the notification specification reserves for a click on the notification
  // itself.
  add("default", "打开");
  for (const auto& b : spec.buttons) add(b.action, b.label);
  return show(host, n);
}

fw::Result<void> show_plain_notification(fw::Host& host, const std::string& title, const std::string& body) {
  if (!ensure_init(host)) return fw::fail("通知服务不可用");
  std::string text = server_reads_markup() ? escape_markup(body) : body;
  NotifyNotification* n = notify_notification_new(title.c_str(), text.c_str(), nullptr);
  notify_notification_set_hint(n, "desktop-entry", g_variant_new_string(host.context().identifier.c_str()));
  return show(host, n);
}

fw::Result<fw::Reply> notify_reminder_native(fw::Host& host, const fw::Call& call) {
  fw::ArgReader a(call);
  std::string id = a.text("id");
  std::string kind = a.text("kind");
  std::string title = a.text("title");
  std::string body = a.text("body");
  bool intrusive = a.boolean("intrusive");
  // Argument errors are collected by the reader and returned here, before anything is shown.
  TRY(a.checked());
  // A toast that could not be shown is reported, so the page falls back to a plain notice.
  TRY(show_reminder_toast(host, id, kind, title, body, intrusive));
  return fw::Reply::ok();
}

}  // namespace nysk
