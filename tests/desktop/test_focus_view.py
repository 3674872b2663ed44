"""The focus view in the real shell: a pomodoro started from its card shows the focus window, and its
end gives exactly one focus toast."""
import json
import os
import re
import time

from harness import ENTRY, ROOT, check, desktop_test

SCREENS = os.path.join(ROOT, "build", "screens")


def focus_toasts(s):
    """The focus toasts and markers the daemon mock logged, in order (a body may span lines)."""
    try:
        with open(s.notify_log, encoding="utf-8") as f:
            entries = re.split(r"\n(?=\d+\.\d+ )", f.read())
    except FileNotFoundError:
        return []
    return [e for e in entries if " Notify " in e and ("focus:" in e or "标记" in e)]


def click(app, name):
    """Presses a button of the focus card by its text."""
    return app.eval("main", """
        const b = [...document.querySelectorAll('[data-testid="focus-card"] button')].find((x) => x.textContent.trim() === %s);
        if (!b) return false;
        b.click();
        return true""" % json.dumps(name))


@desktop_test(notifications=True)
def test_pomodoro_from_the_focus_view_shows_the_focus_window_and_one_toast(s):
    app = s.start()
    s.wait_for(lambda: app.windows()["main"]["mapped"], "main is mapped")
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useFocus.getState().hydrated"), "the focus store has loaded")
    app.eval("main", ENTRY + "m.useNav.getState().setView('focus'); return true")
    s.wait_for(lambda: app.eval("main", "return !!document.querySelector('[data-testid=\"focus-view\"]')"), "the focus view shows")
    check(click(app, "开始"), "the card has 开始")
    s.wait_for(lambda: app.eval("main", ENTRY + "const a = m.useFocus.getState().active; return a && a.mode === 'pomodoro' && a.byUser"),
               "a pomodoro runs, started by the user")
    s.wait_for(lambda: app.eval("main", "return document.querySelector('[data-testid=\"focus-view\"]').textContent.includes('专注中')"),
               "the view says it runs")
    check(click(app, "小窗"), "the card has 小窗")
    s.wait_for(lambda: app.windows()["focus"]["mapped"], "the focus window is shown")
    os.makedirs(SCREENS, exist_ok=True)
    s.run(["import", "-window", "root", os.path.join(SCREENS, "focus-desktop-running.png")])

    # Bring the planned end close: the session began 25 minutes less three seconds ago.
    end = app.eval("main", ENTRY + """
        const now = Date.now();
        m.useFocus.setState((st) => ({ active: { ...st.active, startAt: now - 25 * 60000 + 3000, lastTick: now } }));
        const a = m.useFocus.getState().active;
        return a.startAt + a.plannedMs""")
    rec = s.wait_for(lambda: app.eval("main", ENTRY + """
        const st = m.useFocus.getState();
        return !st.active && st.records.length ? st.records[0] : null"""), "the pomodoro has ended")
    check(rec["endedBy"] == "done" and rec["mode"] == "pomodoro", "a finished pomodoro: %s" % rec)
    s.wait_for(lambda: [l for l in focus_toasts(s) if "focus:" in l], "the focus toast is shown")
    # A marker toast after the planned end: nothing else about this pomodoro comes before it.
    s.wait_for(lambda: time.time() * 1000 > end + 1500, "the planned end has passed")
    app.invoke("main", "schedule_focus_toast", {"atMs": int(time.time() * 1000), "title": "标记", "body": "b"})
    s.wait_for(lambda: any("标记" in l for l in focus_toasts(s)), "the marker toast arrives")
    shown = [l for l in focus_toasts(s) if "标记" not in l]
    check(len(shown) == 1 and "这一段跑完了" in shown[0], "exactly one focus toast: %s" % shown)
