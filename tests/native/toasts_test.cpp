/*
 * Pins the text that passes between a reminder and the desktop: button labels and action strings,
 * sound and urgency, markup escaping, and shortcut names. Actions have the form "verb|id", so a
 * click carries its reminder's id with it. The tests are tables over pure functions and need no
 * notification service.
 */
#include <gtest/gtest.h>

#include "lib/hotkey.h"
#include "lib/toasts.h"

namespace {

using Buttons = std::vector<std::pair<std::string, std::string>>;

Buttons pairs(const std::vector<nysk::ToastButton>& b) {
  Buttons out;
  for (const auto& x : b) out.emplace_back(x.label, x.action);
  return out;
}

TEST(ReminderToast, ButtonsByKind) {
  EXPECT_EQ(pairs(nysk::toast_buttons("todo", "td:a:2026-12-21")),
            (Buttons{{"勾掉", "done|td:a:2026-12-21"}, {"顺延到明天", "postpone|td:a:2026-12-21"}}));
  EXPECT_EQ(pairs(nysk::toast_buttons("focus", "focus:1")), (Buttons{{"打开", "open|focus:1"}}));
  for (const char* kind : {"event", "daily_brief", "daily_review", "care_water"})
    EXPECT_EQ(pairs(nysk::toast_buttons(kind, "x")),
              (Buttons{{"完成", "done|x"}, {"稍后 10 分钟", "snooze|x"}, {"打开", "open|x"}}))
        << kind;
}

TEST(ReminderToast, SoundUrgencyAndMarkup) {
  struct Case {
    const char* kind;
    bool intrusive;
    bool critical, silent;
  } cases[] = {
      {"event", true, true, false},
      {"event", false, false, true},
      {"todo", false, false, true},
      {"focus", false, false, false},
  };
  for (const auto& c : cases) {
    auto spec = nysk::toast_spec("id", c.kind, "t", "b", c.intrusive, false);
    EXPECT_EQ(spec.critical, c.critical) << c.kind << c.intrusive;
    EXPECT_EQ(spec.silent, c.silent) << c.kind << c.intrusive;
    EXPECT_EQ(spec.default_action, "open|id");
  }
  auto marked = nysk::toast_spec("id", "event", "<b>会</b>", "A & B <i>x</i>", false, true);
  EXPECT_EQ(marked.summary, "<b>会</b>");
  // Only the body is escaped, and each character once: escaping "<" before "&" would turn "&lt;"
  // into "&amp;lt;". With the last argument false the body stays as given.
  EXPECT_EQ(marked.body, "A &amp; B &lt;i&gt;x&lt;/i&gt;");
  EXPECT_EQ(nysk::toast_spec("id", "event", "t", "A & B", false, false).body, "A & B");
}

TEST(ReminderToast, Activation) {
  // A click on the toast itself arrives as "default" or an empty key and means open. A button's
  // key already holds the id, so it must pass through unchanged.
  EXPECT_EQ(nysk::toast_activation("default", "td:a:2026-12-21"), "open|td:a:2026-12-21");
  EXPECT_EQ(nysk::toast_activation("", "x"), "open|x");
  EXPECT_EQ(nysk::toast_activation("snooze|ev:e:2026-12-21", "ev:e:2026-12-21"), "snooze|ev:e:2026-12-21");
}

TEST(Hotkey, Accelerators) {
  std::pair<const char*, const char*> ok[] = {
      {"alt+space", "<Alt>space"},
      {"ctrl+alt+space", "<Control><Alt>space"},
      {"Ctrl+Shift+Super+K", "<Control><Shift><Super>k"},
      {"ctrl+shift+super+k", "<Control><Shift><Super>k"},
      {"alt+F5", "<Alt>F5"},
      {"shift+KeyA", "<Shift>a"},
  };
  // value_or turns a refused shortcut into a plain mismatch with "?", so the loop goes on to the
  // other rows.
  for (auto [text, want] : ok) EXPECT_EQ(nysk::shortcut_accelerator(text).value_or("?"), want) << text;
  // Missing keys, unknown keys, an unknown modifier and an empty modifier must all be refused.
  for (const char* bad : {"", "alt+", "alt+nothing", "hyper+space", "+space", "f99"})
    EXPECT_FALSE(nysk::shortcut_accelerator(bad).has_value()) << bad;
}

}  // namespace
