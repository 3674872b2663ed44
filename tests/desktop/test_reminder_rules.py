"""The reminders view's rules in the real shell: the brief's card shows what it will say, and its time
reads and takes a 24-hour clock time in WebKitGTK whatever the locale."""
import os

from harness import ENTRY, ROOT, check, desktop_test

SCREENS = os.path.join(ROOT, "build", "screens")


@desktop_test
def test_brief_rule_card_with_a_24_hour_time(s):
    app = s.start()
    s.wait_for(lambda: app.windows()["main"]["mapped"], "main is mapped")
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useReminders.getState().hydrated"), "the reminders store has loaded")
    app.eval("main", ENTRY + "m.useApp.getState().setPrefs({ ftuDone: true, nickname: '小禾' }); m.useNav.getState().setView('reminders'); return true")
    s.wait_for(lambda: app.eval("main", "return !!document.querySelector('[data-testid=\"reminders-view\"]')"), "the reminders view shows")
    app.eval("main", """
        [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === '规则').click();
        return true""")
    s.wait_for(lambda: app.eval("main", "const r = document.querySelector('[data-testid=\"rule-brief\"]'); if (r) r.click(); return !!r"),
               "the brief's rule is listed")
    s.wait_for(lambda: app.eval("main", "const c = document.querySelector('[data-testid=\"greeting-card\"]'); return c && c.textContent"),
               "the greeting card shows")
    text = app.eval("main", "return document.querySelector('[data-testid=\"greeting-card\"]').textContent")
    check(text.startswith("早,小禾。今天 0 件事。") and "今日日程" in text and "待办" in text, "the greeting card: %s" % text)
    field = "document.querySelector('[data-testid=\"rule-card\"] input.time-input')"
    check(app.eval("main", "return %s.value" % field) == "07:30", "the brief time reads 07:30")
    app.eval("main", """
        const f = %s;
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        set.call(f, '18:05');
        f.dispatchEvent(new Event('input', { bubbles: true }));
        return true""" % field)
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useReminders.getState().care.briefTime") == "18:05", "the time is taken")
    check(app.eval("main", "return %s.value" % field) == "18:05", "the field reads 18:05")
    os.makedirs(SCREENS, exist_ok=True)
    s.run(["import", "-window", "root", os.path.join(SCREENS, "reminders-brief-desktop.png")])
