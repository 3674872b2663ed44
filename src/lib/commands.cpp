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

void set_mini_pos(fw::App&, const fw::Call& call) {
  fw::ArgReader args(call);
  std::string pos = args.text("pos");
  if (!args.ok()) return call.fail(args.error());
  mini_pos_center.store(pos == "center");
  call.ok();
}

void get_active_hotkey(fw::App&, const fw::Call& call) {
  switch (active_hotkey.load()) {
    case 0: return call.ok("Alt+Space");
    case 1: return call.ok("Ctrl+Alt+Space");
    default: return call.ok("");
  }
}

void process_memory_mb(fw::App&, const fw::Call& call) { call.ok(resident_bytes() >> 20); }

// Sorted by name length; names of one length are compared byte for byte.
const CommandEntry kCommands[] = {
    {"set_mini_pos", Dispatch::Inline, set_mini_pos},
    {"set_tray_care", Dispatch::Inline, set_tray_care},
    {"local_ai_stop", Dispatch::Inline, local_ai::local_ai_stop},
    {"set_tray_today", Dispatch::Inline, set_tray_today},
    {"local_ai_start", Dispatch::Task, local_ai::local_ai_start},
    {"local_ai_status", Dispatch::Inline, local_ai::local_ai_status},
    {"attachment_read", Dispatch::Inline, attachment_read},
    {"attachment_list", Dispatch::Inline, attachment_list},
    {"attachment_open", Dispatch::Inline, attachment_open},
    {"local_ai_install", Dispatch::Task, local_ai::local_ai_install},
    {"attachment_write", Dispatch::Inline, attachment_write},
    {"attachment_clear", Dispatch::Inline, attachment_clear},
    {"get_active_hotkey", Dispatch::Inline, get_active_hotkey},
    {"claim_focus_toast", Dispatch::Inline, claim_focus_toast},
    {"attachment_delete", Dispatch::Inline, attachment_delete},
    {"process_memory_mb", Dispatch::Inline, process_memory_mb},
    {"present_focus_mini", Dispatch::Inline, present_focus_mini},
    {"cancel_focus_toast", Dispatch::Inline, cancel_focus_toast},
    {"check_native_update", Dispatch::Task, net::check_native_update},
    {"schedule_focus_toast", Dispatch::Inline, schedule_focus_toast},
    {"set_focus_mini_pinned", Dispatch::Inline, set_focus_mini_pinned},
    {"install_native_update", Dispatch::Task, net::install_native_update},
    {"keyring_refresh_token", Dispatch::Task, keyring_refresh_token},
    {"notify_reminder_native", Dispatch::Inline, notify_reminder_native},
};

constexpr size_t kShortest = 12, kLongest = 22;

}  // namespace

void not_available(fw::App&, const fw::Call& call) { call.fail("此功能在当前版本中暂不可用: " + call.name); }

const CommandEntry* find_command(std::string_view name) {
  if (name.size() < kShortest || name.size() > kLongest) return nullptr;
  for (const auto& e : kCommands) {
    std::string_view candidate(e.name);
    if (candidate.size() == name.size() && candidate == name) return &e;
  }
  return nullptr;
}

bool invoke_handler(fw::App& app, const fw::Call& call) {
  const CommandEntry* e = find_command(call.name);
  if (!e) return false;
  if (e->dispatch == Dispatch::Inline) {
    e->body(app, call);
  } else {
    app.spawn([&app, body = e->body, call] { body(app, call); });
  }
  return true;
}

}  // namespace nysk
