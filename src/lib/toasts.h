#pragma once
// Reminder toasts over the desktop notification service (libnotify), and plain notifications.
#include <string>
#include <vector>

#include "framework/host.h"
#include "framework/ipc.h"
#include "framework/result.h"
#include "framework/result.h"

namespace nysk {

struct ToastButton {
  std::string label;
  std::string action;  // the activation argument, "verb|id"
};

// What one reminder toast shows; pure, so it can be checked without a notification server.
struct ToastSpec {
  std::string summary;
  std::string body;  // already escaped when the server reads markup
  std::vector<ToastButton> buttons;
  std::string default_action;  // a click on the body: "open|" + id
  bool critical = false;       // intrusive: stays on screen until answered
  bool silent = true;          // asks the server not to play a sound
};

std::vector<ToastButton> toast_buttons(const std::string& kind, const std::string& id);
ToastSpec toast_spec(const std::string& id, const std::string& kind, const std::string& title, const std::string& body,
                     bool intrusive, bool body_markup);
// The text emitted for an activated action key ("default" is the body click).
std::string toast_activation(const std::string& action_key, const std::string& id);

// Shows the toast; must run on the event-loop thread. Activations emit "nysk://toast-action".
fw::Result<void> show_reminder_toast(fw::Host& host, const std::string& id, const std::string& kind,
                                     const std::string& title, const std::string& body, bool intrusive);
// A plain notification without buttons; event-loop thread only.
fw::Result<void> show_plain_notification(fw::Host& host, const std::string& title, const std::string& body);

// Command body of notify_reminder_native {id, kind, title, body, intrusive}.
fw::Result<fw::Reply> notify_reminder_native(fw::Host& host, const fw::Call& call);

}  // namespace nysk
