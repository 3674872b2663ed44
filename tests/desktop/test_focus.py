"""The focus window's stacking, the focus-finished toast, and the focus window's link to the main window."""
import json
import os
import re
import time

from harness import ROOT, check, desktop_test

_assets = os.path.join(ROOT, "dist", "assets")
_chunks = [n for n in os.listdir(_assets) if n.startswith("app-") and n.endswith(".js")] if os.path.isdir(_assets) else []
# The page's entry chunk, which re-exports the page's own store instances.
ENTRY = ("const m = await import(%s);\n" % json.dumps("/assets/" + _chunks[0]) if len(_chunks) == 1
         else "throw new Error('the built front end (dist/assets/app-*.js) is missing or ambiguous');\n")


def net_wm_state(s, xid):
    return s.run(["xprop", "-id", str(xid), "_NET_WM_STATE"]).stdout


def is_above(s, xid):
    return "_NET_WM_STATE_ABOVE" in net_wm_state(s, xid)


def ready(s, app, labels=("main",)):
    wins = s.wait_for(lambda: (lambda w: w if w["main"]["mapped"] else None)(app.windows()), "main is mapped")
    for label in labels:
        s.wait_for(lambda: app.eval(label, "return !!(window.__NYSK__ && document.getElementById('root').dataset.window)"),
                   "%s has mounted" % label)
    return wins


def activate_main(s, app, main_xid):
    s.run(["xdotool", "windowactivate", str(main_xid)])
    s.wait_for(lambda: app.windows()["main"]["focused"], "main has the focus")


@desktop_test
def test_focus_window_above_until_focus_loss_unless_pinned(s):
    app = s.start()
    wins = ready(s, app, ("main", "focus"))
    main_xid = wins["main"]["xid"]

    # Raised in the foreground without the pin: above and focused, until the user clicks elsewhere.
    check(app.invoke("main", "present_focus_mini", {"foreground": True, "pinned": False}) == {"ok": None},
          "present_focus_mini answers null")
    focus = s.wait_for(lambda: (lambda w: w if w["mapped"] and w["focused"] else None)(app.windows()["focus"]),
                       "the focus window is shown with the keyboard focus")
    xid = focus["xid"]
    s.wait_for(lambda: is_above(s, xid), "the focus window is kept above")
    activate_main(s, app, main_xid)
    s.wait_for(lambda: not is_above(s, xid), "focus loss drops the transient above state")
    check(not app.windows()["focus"]["above"], "the shell's own state agrees")

    # Shown without focus and not transient: comes up once, stays an ordinary window, main keeps focus.
    check(app.invoke("main", "present_focus_mini", {"foreground": False, "pinned": False}) == {"ok": None}, "again")
    check(app.windows()["main"]["focused"] and not app.windows()["focus"]["above"],
          "a background present takes no focus and leaves the window ordinary")

    # Pinned: stays above after focus loss.
    check(app.invoke("focus", "set_focus_mini_pinned", {"pinned": True}) == {"ok": None}, "pin answers null")
    s.wait_for(lambda: is_above(s, xid), "a pinned window is above")
    check(app.windows()["main"]["focused"], "pinning does not take the focus")
    check(app.invoke("main", "present_focus_mini", {"foreground": True, "pinned": True}) == {"ok": None}, "raise")
    s.wait_for(lambda: app.windows()["focus"]["focused"], "the pinned window takes the focus when raised")
    activate_main(s, app, main_xid)
    check(is_above(s, xid), "the pinned window stays above after losing focus: " + net_wm_state(s, xid))

    # Unpinned again: above goes off at once.
    check(app.invoke("focus", "set_focus_mini_pinned", {"pinned": False}) == {"ok": None}, "unpin answers null")
    s.wait_for(lambda: not is_above(s, xid), "unpinning drops the above state")
    # The card's pin button: pinned by default, so the first press unpins and the second pins.
    pin = "document.querySelector('[aria-label=\"置顶\"]').click(); return 1"
    stored = "return localStorage.getItem('nysk:focusMiniPinned')"
    app.eval("focus", pin)
    s.wait_for(lambda: app.eval("focus", stored) == "0", "the card keeps the unpinned choice")
    app.eval("focus", pin)
    s.wait_for(lambda: app.eval("focus", stored) == "1", "the card keeps the pinned choice")
    s.wait_for(lambda: is_above(s, xid), "the card's pin button puts the window above")
    bad = app.invoke("main", "present_focus_mini", {"foreground": True})
    check(bad == {"error": "command present_focus_mini missing required key pinned"}, "missing key: %s" % bad)


def all_notify_entries(s):
    """Every Notify call the daemon mock logged, in order (a body may span lines)."""
    try:
        with open(s.notify_log, encoding="utf-8") as f:
            entries = re.split(r"\n(?=\d+\.\d+ )", f.read())
    except FileNotFoundError:
        return []
    return [e for e in entries if " Notify " in e]


def notify_lines(s):
    """The focus toasts among them (reminders of the running engine may come in between)."""
    return [e for e in all_notify_entries(s) if "focus:" in e]


def notify_titles(s):
    titles = []
    for line in notify_lines(s):
        # <time> Notify "app" <replaces> "icon" "summary" "body" [actions] {hints} <timeout>
        parts = line.split('"')
        titles.append(parts[5] if len(parts) > 5 else line)
    return titles


def notification_id(s, line):
    """The mock numbers notifications from 1 in call order."""
    return all_notify_entries(s).index(line) + 1


@desktop_test(notifications=True)
def test_focus_toast_fires_once_unless_claimed(s):
    app = s.start()
    ready(s, app)
    at = int(time.time() * 1000) + 1000
    check(app.invoke("main", "schedule_focus_toast", {"atMs": at, "title": "这一段跑完了", "body": "要不要歇一会儿"})
          == {"ok": None}, "schedule answers null")
    s.wait_for(lambda: notify_titles(s), "the timer shows the toast")
    check(notify_titles(s) == ["这一段跑完了"], "one toast with the sent title: %s" % notify_titles(s))
    line = notify_lines(s)[0]
    check("要不要歇一会儿" in line and "open|focus:active" in line and "打开" in line,
          "body and the open action are sent: " + line)
    check(app.invoke("main", "claim_focus_toast", {"atMs": at}) == {"ok": False},
          "the timer claimed the end, so the page's claim loses")
    # Pressing "打开" reaches the pages as a toast action.
    app.eval("main", "window.__actions = []; window.__NYSK__.listen('nysk://toast-action', p => window.__actions.push(p)); return 1")
    s.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
           "/org/freedesktop/Notifications", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
           "org.freedesktop.Notifications", "ActionInvoked", "us",
           "[<uint32 %d>, <'open|focus:active'>]" % notification_id(s, line)])
    got = s.wait_for(lambda: app.eval("main", "return window.__actions.length ? window.__actions : null"),
                     "the open action arrives")
    check(got == ["open|focus:active"], "the action names the verb and the toast id: %s" % got)

    # The page claims first: the timer shows nothing.
    at2 = int(time.time() * 1000) + 1000
    app.invoke("main", "schedule_focus_toast", {"atMs": at2, "title": "认领过的", "body": "b"})
    check(app.invoke("main", "claim_focus_toast", {"atMs": at2}) == {"ok": True}, "the page wins the claim")
    s.wait_for(lambda: time.time() * 1000 > at2 + 500, "the planned end has passed")
    # A later toast marks that the earlier timer had its turn.
    app.invoke("main", "schedule_focus_toast", {"atMs": int(time.time() * 1000), "title": "标记", "body": "b"})
    s.wait_for(lambda: "标记" in notify_titles(s), "the marker toast arrives")
    check(notify_titles(s) == ["这一段跑完了", "标记"], "the claimed end showed nothing: %s" % notify_titles(s))

    # A cancelled schedule shows nothing either.
    at3 = int(time.time() * 1000) + 800
    app.invoke("main", "schedule_focus_toast", {"atMs": at3, "title": "取消了的", "body": "b"})
    app.invoke("main", "cancel_focus_toast")
    s.wait_for(lambda: time.time() * 1000 > at3 + 500, "the cancelled end has passed")
    check(app.invoke("main", "claim_focus_toast", {"atMs": at3}) == {"ok": True},
          "the cancelled timer never claimed its end")
    check("取消了的" not in notify_titles(s), "a cancelled toast is not shown")


def invoke_action(s, notification_id, key):
    """The user presses a toast button: the daemon mock emits ActionInvoked for it."""
    r = s.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
               "/org/freedesktop/Notifications", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
               "org.freedesktop.Notifications", "ActionInvoked", "us",
               "[<uint32 %d>, <%s>]" % (notification_id, json.dumps(key))])
    check(r.returncode == 0, "ActionInvoked emitted: " + r.stderr)


def hidden_main_with_focus_store(s, app):
    """Main hidden in the tray with the focus store loaded; the page records its toast claims."""
    ready(s, app)
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useFocus.getState().hydrated"), "the focus store has loaded")
    app.invoke("main", "plugin:window|hide", {"label": "main"})
    s.wait_for(lambda: not app.windows()["main"]["mapped"], "main is hidden")
    s.wait_for(lambda: app.eval("main", "return document.visibilityState === 'hidden'"), "the page knows it is hidden")
    app.eval("main", ENTRY + """
        window.__claims = [];
        const claim = m.platform.claimFocusToast.bind(m.platform);
        m.platform.claimFocusToast = async (at) => { const won = await claim(at); window.__claims.push([at, won]); return won; };
        return 1""")


def start_pomodoro_ending_in(app, lead_ms, then=""):
    """A one-minute pomodoro begun a minute minus lead_ms ago (the store's start takes its start time;
    a hidden page tolerates that gap before its first tick). Returns the planned end, epoch ms."""
    return app.eval("main", ENTRY + """
        const at = Date.now() - 60000 + %d;
        if (!m.useFocus.getState().start({ mode: "pomodoro", plannedMin: 1 }, at)) throw new Error("start refused");
        const end = m.useFocus.getState().active.startAt + m.useFocus.getState().active.plannedMs;
        %s
        return end""" % (lead_ms, then))


def finish_and_open(s, app, end, shown_by):
    """After the page has ended the pomodoro, exactly one toast came, from `shown_by`; its "打开"
    brings main back on the focus page."""
    rec = s.wait_for(lambda: app.eval("main", ENTRY + """
        const st = m.useFocus.getState();
        return !st.active && st.records.length && window.__claims.length ? st.records[0] : null"""),
                     "the page has ended the pomodoro and claimed its end")
    check(rec["endedBy"] == "done" and rec["mode"] == "pomodoro", "a finished pomodoro: %s" % rec)
    claims = app.eval("main", "return window.__claims")
    check(claims == [[end, shown_by == "page"]], "the page claimed the planned end once: %s" % claims)
    # A later toast, shown after the shell's timer had its turn, marks that nothing else is coming.
    s.wait_for(lambda: time.time() * 1000 > end + 500, "the planned end has passed")
    app.invoke("main", "schedule_focus_toast", {"atMs": int(time.time() * 1000), "title": "标记", "body": "b"})
    s.wait_for(lambda: "标记" in notify_titles(s), "the marker toast arrives")
    check(notify_titles(s) == ["这一段跑完了", "标记"], "one focus toast: %s" % notify_titles(s))
    line = notify_lines(s)[0]
    key = "open|focus:active" if shown_by == "shell" else "open|focus:" + rec["id"]
    check("要不要歇一会儿" in line and key in line and "打开" in line, "%s showed the toast: %s" % (shown_by, line))

    check(app.eval("main", ENTRY + "return m.useNav.getState().view") == "today", "main starts on today")
    invoke_action(s, notification_id(s, line), key)
    s.wait_for(lambda: app.windows()["main"]["mapped"], "打开 shows main")
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useNav.getState().view") == "focus", "main is on the focus page")


@desktop_test(notifications=True)
def test_short_pomodoro_toast_from_the_shell_while_the_page_lags(s):
    app = s.start()
    hidden_main_with_focus_store(s, app)
    # A throttled page: its ticker runs far too rarely to notice the end, so the shell's timer shows the toast.
    end = start_pomodoro_ending_in(app, 2000, "m.startFocusTicker(3600000);")
    s.wait_for(lambda: notify_titles(s), "the shell's timer shows the toast")
    check(app.eval("main", ENTRY + "return !!m.useFocus.getState().active"), "the page has not noticed the end yet")
    # The page catches up: its tick ends the session at the planned moment and loses the claim.
    app.eval("main", ENTRY + "m.startFocusTicker(); return 1")
    finish_and_open(s, app, end, "shell")


@desktop_test(notifications=True)
def test_short_pomodoro_toast_from_the_page_when_it_ticks_first(s):
    app = s.start()
    hidden_main_with_focus_store(s, app)
    # The page's tick reaches the planned end before the shell's timer wakes: it cancels the timer and claims.
    end = start_pomodoro_ending_in(app, 3000, "m.useFocus.getState().tick(end);")
    s.wait_for(lambda: notify_titles(s), "the page shows the toast")
    finish_and_open(s, app, end, "page")


@desktop_test
def test_focus_window_commands_reach_main_and_state_comes_back(s):
    app = s.start()
    ready(s, app, ("main", "focus"))
    app.eval("focus", """
        window.__states = [];
        window.__NYSK__.listen('nysk://focus-mini-state', p => window.__states.push(p));
        return 1""")

    def last_state():
        return app.eval("focus", "return window.__states.length ? window.__states[window.__states.length - 1] : null")

    app.eval("focus", "await window.__NYSK__.emit('nysk://focus-mini-cmd', 'hello'); return 1")
    first = s.wait_for(last_state, "the main window answers hello with its state")
    check(first["mode"] == "idle" and first["theme"] in ("light", "dark"), "idle at first: %s" % first)

    app.eval("focus", "await window.__NYSK__.emit('nysk://focus-mini-cmd', 'start'); return 1")
    running = s.wait_for(lambda: (lambda v: v if v and v["mode"] == "pomodoro" else None)(last_state()),
                         "a started pomodoro comes back")
    check(running["plannedMs"] == 25 * 60000 and running["pausedAt"] is None, "a 25-minute pomodoro: %s" % running)

    app.eval("focus", "await window.__NYSK__.emit('nysk://focus-mini-cmd', 'pause'); return 1")
    s.wait_for(lambda: (last_state() or {}).get("pausedAt"), "the pause comes back")

    app.eval("focus", "await window.__NYSK__.emit('nysk://focus-mini-cmd', 'stop'); return 1")
    stopped = s.wait_for(lambda: (lambda v: v if v and v["mode"] == "idle" else None)(last_state()), "stop comes back")
    check(stopped["receipt"]["text"] == "这一段没记 —— 刚才的时间不算进统计" and stopped["receipt"]["undo"] is True,
          "the stop carries its receipt: %s" % stopped)
    # The card itself shows the receipt.
    shown = s.wait_for(lambda: app.eval("focus", "return document.querySelector('.fm-receipt')?.textContent || null"),
                       "the card shows the receipt")
    check("这一段没记" in shown, "receipt text on the card: %s" % shown)
    # A command that is not one of the eight is not passed on.
    count = app.eval("focus", "return window.__states.length")
    app.eval("focus", "await window.__NYSK__.emit('nysk://focus-mini-cmd', 'explode'); "
                      "await window.__NYSK__.emit('nysk://focus-mini-cmd', 'hello'); return 1")
    s.wait_for(lambda: app.eval("focus", "return window.__states.length") > count, "hello answers again")
    check(app.eval("focus", "return window.__states.length") == count + 1, "the unknown command was ignored")
