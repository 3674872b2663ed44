/*
 * Maps the names of the native commands to the functions that run them. A lookup first rejects
 * names of impossible length, then searches the fixed table, whose entries pair a name with a
 * dispatch kind and a body. Most bodies live in other modules; the few small ones here read or set
 * process-wide atomic flags or report memory use. The attachment commands have two overloads each,
 * so the table selects the one taking the host.
 */
#include "lib/commands.h"

#include "framework/args.h"
#include "lib/attachments.h"
#include "lib/flags.h"
#include "lib/focus_mini.h"
#include "lib/focus_toast.h"
#include "lib/keyring.h"
#include "lib/process_info.h"
#include "lib/toasts.h"
#include "lib/tray.h"
#include "local_ai/install.h"
#include "local_ai/runtime.h"
#include "network/update.h"

namespace nysk {

namespace {

// Any text other than `center` is accepted and switches centering off.
fw::Result<fw::Reply> set_mini_pos(fw::Host&, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string pos = args.text("pos");
  TRY(args.checked());
  mini_pos_center.store(pos == "center");
  return fw::Reply::ok();
}

// Turns the stored number into the label the page gets; with no hotkey registered the answer is an
// empty string, not an error.
fw::Result<fw::Reply> get_active_hotkey(fw::Host&, const fw::Call&) {
  switch (active_hotkey.load()) {
    case 0: return fw::Reply::ok("Alt+Space");
    case 1: return fw::Reply::ok("Ctrl+Alt+Space");
    default: return fw::Reply::ok("");
  }
}

// Shifting by 20 divides by 1,048,576 and drops the remainder, so 157,286,400 bytes become 150.
fw::Result<fw::Reply> process_memory_mb(fw::Host&, const fw::Call&) { return fw::Reply::ok(resident_bytes() >> 20); }

using HostBody = fw::Result<fw::Reply> (*)(fw::Host&, const fw::Call&);
// Picks the overload that takes the host.
constexpr HostBody host_body(HostBody body) { return body; }

// Sorted by name length; names of one length are compared byte for byte.
const fw::Route kCommands[] = {
    {"set_mini_pos", fw::Dispatch::Inline, set_mini_pos},
    {"set_tray_care", fw::Dispatch::Inline, set_tray_care},
    {"local_ai_stop", fw::Dispatch::Inline, local_ai::local_ai_stop},
    {"set_tray_today", fw::Dispatch::Inline, set_tray_today},
    {"local_ai_start", fw::Dispatch::Task, local_ai::local_ai_start},
    {"local_ai_status", fw::Dispatch::Inline, local_ai::local_ai_status},
    {"attachment_read", fw::Dispatch::Inline, host_body(attachment_read)},
    {"attachment_list", fw::Dispatch::Inline, host_body(attachment_list)},
    {"attachment_open", fw::Dispatch::Inline, host_body(attachment_open)},
    {"local_ai_install", fw::Dispatch::Task, local_ai::local_ai_install},
    {"attachment_write", fw::Dispatch::Inline, host_body(attachment_write)},
    {"attachment_clear", fw::Dispatch::Inline, host_body(attachment_clear)},
    {"get_active_hotkey", fw::Dispatch::Inline, get_active_hotkey},
    {"claim_focus_toast", fw::Dispatch::Inline, claim_focus_toast},
    {"attachment_delete", fw::Dispatch::Inline, host_body(attachment_delete)},
    {"process_memory_mb", fw::Dispatch::Inline, process_memory_mb},
    {"present_focus_mini", fw::Dispatch::Inline, present_focus_mini},
    {"cancel_focus_toast", fw::Dispatch::Inline, cancel_focus_toast},
    {"check_native_update", fw::Dispatch::Task, net::check_native_update},
    {"schedule_focus_toast", fw::Dispatch::Inline, schedule_focus_toast},
    {"set_focus_mini_pinned", fw::Dispatch::Inline, set_focus_mini_pinned},
    {"install_native_update", fw::Dispatch::Task, net::install_native_update},
    {"keyring_refresh_token", fw::Dispatch::Task, keyring_refresh_token},
    {"notify_reminder_native", fw::Dispatch::Inline, notify_reminder_native},
};

// The lengths of `set_mini_pos` and `notify_reminder_native`. A table entry shorter or longer than
// these is not found until the bounds are changed with it.
constexpr size_t kShortest = 12, kLongest = 22;

}  // namespace

fw::Result<fw::Reply> not_available(fw::Host&, const fw::Call& call) {
  return fw::fail("此功能在当前版本中暂不可用: " + call.name);
}

const fw::Route* find_command(std::string_view name) {
  // An empty name ends here as well.
  if (name.size() < kShortest || name.size() > kLongest) return nullptr;
  return fw::find_route(kCommands, name);
}

}  // namespace nysk
