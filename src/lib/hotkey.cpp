/*
 * Translates shortcut texts into accelerator strings, binds them through keybinder and keeps a
 * registry of what is bound. Each binding is a heap object whose pointer is also the callback's
 * data, so it must be unbound before it is freed. A key press toggles the mini window and then
 * informs the owning window, if there is one. The registry is a static without a lock, so its
 * users must stay on one thread. At startup two combinations are tried in turn and the outcome
 * goes into active_hotkey.
 */
#include "lib/hotkey.h"

#include <gtk/gtk.h>
#include <keybinder.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "lib/flags.h"
#include "lib/toasts.h"
#include "lib/windows.h"

namespace nysk {

namespace {

// The accelerator is kept because unbinding needs the same string that was bound. The text is the
// lowercased form, so an owner that registered "Alt+Space" hears "alt+space".
struct Binding {
  std::string accelerator;
  std::string owner;
  std::string text;
};

struct Registry {
  fw::Host* host = nullptr;
  std::map<std::string, Binding*> by_text;  // normalised text -> binding (owned)
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Adjacent pluses give an empty part but a trailing plus gives none: "ctrl++" yields "ctrl" and
// "", "ctrl+" yields just "ctrl", and an empty text yields no parts.
std::vector<std::string> split_plus(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, '+')) parts.push_back(part);
  return parts;
}

// Expects lowercase input. "commandorcontrol" means Control here, while a bare "cmd" or "command"
// means Super.
std::optional<std::string> modifier(const std::string& p) {
  if (p == "ctrl" || p == "control" || p == "commandorcontrol" || p == "cmdorctrl") return "<Control>";
  if (p == "alt" || p == "option") return "<Alt>";
  if (p == "shift") return "<Shift>";
  if (p == "super" || p == "meta" || p == "cmd" || p == "command" || p == "win") return "<Super>";
  return std::nullopt;
}

std::optional<std::string> key_name(std::string p) {
  // The length tests keep the prefixes from eating other names. "keyk" becomes "k" and passes as a
  // single character; "arrowup" becomes "up" and is then found in the table as "Up".
  if (p.rfind("key", 0) == 0 && p.size() == 4) p = p.substr(3);      // "keyk"
  if (p.rfind("digit", 0) == 0 && p.size() == 6) p = p.substr(5);    // "digit1"
  if (p.rfind("arrow", 0) == 0 && p.size() > 5) p = p.substr(5);     // "arrowup"
  static const std::map<std::string, std::string> names = {
      {"space", "space"}, {"enter", "Return"}, {"return", "Return"}, {"tab", "Tab"}, {"escape", "Escape"},
      {"esc", "Escape"}, {"backspace", "BackSpace"}, {"delete", "Delete"}, {"insert", "Insert"}, {"home", "Home"},
      {"end", "End"}, {"pageup", "Page_Up"}, {"pagedown", "Page_Down"}, {"up", "Up"}, {"down", "Down"},
      {"left", "Left"}, {"right", "Right"}, {"comma", "comma"}, {"period", "period"}, {"slash", "slash"},
      {"minus", "minus"}, {"equal", "equal"}, {"semicolon", "semicolon"}, {"backquote", "grave"}};
  if (auto it = names.find(p); it != names.end()) return it->second;
  if (p.size() == 1 && std::isalnum(static_cast<unsigned char>(p[0]))) return p;
  // With at most two characters after the "f", all digits, stoi cannot throw. "f12" gives "F12",
  // "f05" gives "F5", and "f25" falls through to no key.
  if (p.size() >= 2 && p.size() <= 3 && p[0] == 'f' && std::all_of(p.begin() + 1, p.end(), ::isdigit)) {
    int n = std::stoi(p.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  return std::nullopt;
}

std::string normalise(const std::string& text) { return lower(text); }

void on_key(const char*, void* data) {
  auto* b = static_cast<Binding*>(data);
  fw::Host* host = registry().host;
  if (!host) return;
  // keybinder reports presses only; a press toggles the mini bar whoever registered the shortcut.
  toggle_mini_window(*host);
  if (!b->owner.empty())
    host->emit_to(b->owner, "global-shortcut", fw::Json{{"shortcut", b->text}, {"state", "Pressed"}});
}

void ensure_init(fw::Host& host) {
  static bool done = false;
  if (!done) {
    keybinder_init();
    // Match the keys as pressed: with cooked matching Shift+letter never fires (Shift is consumed).
    keybinder_set_use_cooked_accelerators(FALSE);
    done = true;
  }
  // Stored on each call, unlike the one-time set-up above, so key presses go to the host of the
  // latest registration.
  registry().host = &host;
}

}  // namespace

std::optional<std::string> shortcut_accelerator(const std::string& text) {
  auto parts = split_plus(lower(text));
  if (parts.empty()) return std::nullopt;
  std::string mods;
  // Each part before the last must be a modifier and the last must be a key, so "alt+space" gives
  // "<Alt>space", "k+alt" is refused, and a lone "f5" passes without modifiers.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto m = modifier(parts[i]);
    if (!m) return std::nullopt;
    // Aliases can name one modifier twice: "ctrl+control+k" still gives "<Control>k".
    if (mods.find(*m) == std::string::npos) mods += *m;
  }
  auto key = key_name(parts.back());
  if (!key) return std::nullopt;
  std::string accel = mods + *key;
  guint keyval = 0;
  GdkModifierType mask{};
  gtk_accelerator_parse(accel.c_str(), &keyval, &mask);
  // GTK has the last word on the name; its parser reports an accelerator it cannot read as key
  // value 0.
  if (keyval == 0) return std::nullopt;
  return accel;
}

fw::Result<void> register_shortcut(fw::Host& host, const std::string& text, const std::string& owner) {
  ensure_init(host);
  std::string key = normalise(text);
  auto accel = shortcut_accelerator(key);
  if (!accel) return fw::fail("无法识别的快捷键: " + text);
  auto& reg = registry();
  // The registry is keyed by the lowercased text, not the accelerator: a shortcut registered as
  // "ctrl+k" is found again as "Ctrl+K" but not as "control+k".
  if (reg.by_text.count(key)) return fw::fail("快捷键已经注册过了: " + text);
  // Keybinder holds the raw pointer while the registry owns the object. If the bind fails, neither
  // keeps it, so it is deleted right there.
  auto* b = new Binding{*accel, owner, key};
  if (!keybinder_bind(accel->c_str(), on_key, b)) {
    delete b;
    return fw::fail("快捷键注册失败(可能被其他程序占用): " + text);
  }
  reg.by_text[key] = b;
  return {};
}

void unregister_shortcut(const std::string& text) {
  auto& reg = registry();
  auto it = reg.by_text.find(normalise(text));
  if (it == reg.by_text.end()) return;
  keybinder_unbind(it->second->accelerator.c_str(), on_key);
  delete it->second;
  reg.by_text.erase(it);
}

void unregister_all_shortcuts() {
  auto& reg = registry();
  for (auto& [text, b] : reg.by_text) {
    keybinder_unbind(b->accelerator.c_str(), on_key);
    delete b;
  }
  // Cleared in one go after the loop, because erasing entries inside it would invalidate the
  // iteration; until then the map holds freed pointers.
  reg.by_text.clear();
}

bool is_shortcut_registered(const std::string& text) { return registry().by_text.count(normalise(text)) > 0; }

// active_hotkey ends up 0 for the first choice, 1 for the fallback and 2 when neither could be
// bound. Failure does not stop startup: it is logged and shown as a notification, and a
// notification that fails is only logged.
void register_startup_hotkey(fw::Host& host) {
  if (register_shortcut(host, "alt+space", "")) {
    active_hotkey.store(0);
    std::fprintf(stderr, "[hotkey] alt+space registered\n");
    return;
  }
  const char* body;
  if (register_shortcut(host, "ctrl+alt+space", "")) {
    active_hotkey.store(1);
    body = "Alt+Space 被其他应用占用(常见如 PowerToys Run),已临时改用 Ctrl+Alt+Space;可在 设置 · 通用 里改键";
  } else {
    active_hotkey.store(2);
    body = "全局快捷键注册失败,请在 设置 · 通用 里录制其他组合键;托盘左键也能打开迷你条";
  }
  std::fprintf(stderr, "[hotkey] %s\n", body);
  if (auto shown = show_plain_notification(host, "栖禾", body); !shown)
    std::fprintf(stderr, "[hotkey] notice not shown: %s\n", shown.error().c_str());
}

}  // namespace nysk
