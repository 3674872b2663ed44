"""Reminder toasts, the global hotkey, the tray and window behaviour in the real shell."""
import json
import os
import re
import sqlite3
import subprocess

import dbus

from harness import ENTRY, ROOT, check, desktop_test, stored_kv

TOAST_ID = "ev:e1:2026-12-21"
SNI = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def ready(s, app):
    """The page's bridge answers (the first calls after load can race the page script), and the
    main window has read its preferences (which place the mini bar again)."""
    s.wait_for(lambda: "ok" in app.invoke("main", "get_active_hotkey"), "the bridge answers")
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useApp.getState().prefsHydrated"), "preferences are read")


def record(app, window, *events):
    """Collects the payloads of `events` in window.__events[event]."""
    app.eval(window, "window.__events = window.__events || {};"
                     "for (const e of %s) { window.__events[e] = [];"
                     " window.__NYSK__.listen(e, p => window.__events[e].push(p)); } return 1" % json.dumps(events))


def received(app, window, event):
    return app.eval(window, "return window.__events[%s]" % json.dumps(event))


def notify_calls(s):
    if not os.path.exists(s.notify_log):
        return []
    with open(s.notify_log, encoding="utf-8") as f:
        # One entry per logged call; a body with line breaks spans several lines.
        entries = re.split(r"\n(?=\d+\.\d+ )", f.read())
    return [e for e in entries if " Notify " in e]


def toast_entry(s, marker, what):
    """Waits for the Notify call that mentions `marker`; returns it and its notification id
    (the mock numbers notifications from 1 in call order; the running engine may add its own)."""
    line = s.wait_for(lambda: next((e for e in notify_calls(s) if marker in e), None), what)
    return line, notify_calls(s).index(line) + 1


def emit_action(s, nid, key):
    out = s.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                 "--object-path", "/org/freedesktop/Notifications",
                 "--method", "org.freedesktop.DBus.Mock.EmitSignal", "org.freedesktop.Notifications",
                 "ActionInvoked", "us", "[<uint32 %d>, <%s>]" % (nid, json.dumps(key))])
    check(out.returncode == 0, "ActionInvoked emitted: " + out.stderr)


def stock_wm(s):
    """Replaces the session's window manager by openbox with its stock configuration, whose
    Alt+Space opens its window menu: another X client then holds that key."""
    old = s.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout
    s._spawn(["openbox", "--replace", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"],
             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.wait_for(lambda: (lambda o: "window id" in o and o != old)(s.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout),
               "the replacement window manager runs")


def mapped(app, label):
    return app.windows()[label]["mapped"]


@desktop_test(notifications=True)
def test_toast_actions_and_hints(s):
    app = s.start()
    ready(s, app)
    record(app, "main", "nysk://toast-action")
    r = app.invoke("main", "notify_reminder_native",
                   {"id": TOAST_ID, "kind": "event", "title": "日程提醒", "body": "站会 <b> & 评审", "intrusive": True})
    check(r == {"ok": None}, "the toast is shown: %s" % r)
    line, event_nid = toast_entry(s, "done|" + TOAST_ID, "Notify is called")
    check('"日程提醒" "站会 &lt;b&gt; &amp; 评审"' in line, "summary plain, body escaped for a markup server: " + line)
    check('["default", "打开", "done|%s", "完成", "snooze|%s", "稍后 10 分钟", "open|%s", "打开"]'
          % (TOAST_ID, TOAST_ID, TOAST_ID) in line, "actions by kind: " + line)
    check('"urgency": 2' in line and "suppress-sound" not in line, "intrusive: critical, with sound: " + line)
    check(line.rstrip().endswith(" 0"), "intrusive toasts do not expire: " + line)

    r = app.invoke("main", "notify_reminder_native",
                   {"id": "td:t1:2026-12-21", "kind": "todo", "title": "交周报", "body": "", "intrusive": False})
    check(r == {"ok": None}, "the to-do toast is shown")
    line, todo_nid = toast_entry(s, "done|td:t1:2026-12-21", "the second Notify")
    check('["default", "打开", "done|td:t1:2026-12-21", "勾掉", "postpone|td:t1:2026-12-21", "顺延到明天"]' in line,
          "to-do buttons: " + line)
    check('"suppress-sound": True' in line and '"urgency": 1' in line, "quiet and normal: " + line)

    emit_action(s, event_nid, "done|" + TOAST_ID)
    got = s.wait_for(lambda: received(app, "main", "nysk://toast-action") or None, "the action reaches the page")
    check(got == ["done|" + TOAST_ID], "done|id: %s" % got)
    emit_action(s, todo_nid, "default")
    got = s.wait_for(lambda: (lambda g: g if len(g) == 2 else None)(received(app, "main", "nysk://toast-action")),
                     "the body click reaches the page")
    check(got[1] == "open|td:t1:2026-12-21", "a body click opens: %s" % got)

    bad = app.invoke("main", "notify_reminder_native", {"id": TOAST_ID, "kind": "event", "title": "t", "body": "b"})
    check("intrusive" in bad.get("error", ""), "a missing argument is an argument error: %s" % bad)


@desktop_test
def test_toast_without_server_is_an_error(s):
    app = s.start()
    ready(s, app)
    r = app.invoke("main", "notify_reminder_native",
                   {"id": TOAST_ID, "kind": "event", "title": "日程提醒", "body": "站会", "intrusive": False})
    check("通知没能显示" in r.get("error", ""), "the page learns the toast failed: %s" % r)
    plain = app.invoke("main", "plugin:notification|notify", {"title": "栖禾", "body": "站会"})
    check("通知没能显示" in plain.get("error", ""), "a plain notice fails the same way: %s" % plain)
    check(app.invoke("main", "plugin:notification|is_permission_granted") == {"ok": True}, "permission granted")


@desktop_test
def test_alt_space_toggles_mini(s):
    app = s.start()
    ready(s, app)
    check(app.invoke("main", "get_active_hotkey") == {"ok": "Alt+Space"}, "alt+space is registered")
    record(app, "main", "nysk://mini-toggled")
    s.run(["xdotool", "key", "alt+space"])
    s.wait_for(lambda: mapped(app, "mini"), "Alt+Space shows the mini bar")
    mini = app.windows()["mini"]
    check((mini["x"], mini["y"]) == (632, 196), "placed 18%% down, centred: %s" % mini)
    s.wait_for(lambda: received(app, "main", "nysk://mini-toggled") == [None], "mini-toggled is emitted")
    s.run(["xdotool", "key", "alt+space"])
    s.wait_for(lambda: not mapped(app, "mini"), "Alt+Space again hides it")
    check(received(app, "main", "nysk://mini-toggled") == [None], "hiding emits nothing")

    # A page-registered shortcut toggles too, and its window hears about the press.
    app.invoke("main", "set_mini_pos", {"pos": "center"})
    record(app, "main", "global-shortcut")
    check(app.invoke("main", "plugin:global-shortcut|unregister_all") == {"ok": None}, "unregister all")
    check(app.invoke("main", "plugin:global-shortcut|is_registered", {"shortcut": "alt+space"}) == {"ok": False},
          "the start-up shortcut is gone too")
    check(app.invoke("main", "plugin:global-shortcut|register", {"shortcuts": ["ctrl+shift+super+k"]}) == {"ok": None},
          "register a chosen combination")
    bad = app.invoke("main", "plugin:global-shortcut|register", {"shortcuts": ["ctrl+nokey"]})
    check("error" in bad, "an unreadable combination is refused: %s" % bad)
    s.run(["xdotool", "key", "alt+space"])
    s.run(["xdotool", "key", "ctrl+shift+super+k"])
    s.wait_for(lambda: mapped(app, "mini"), "the chosen combination shows the mini bar")
    check(app.windows()["mini"]["y"] == 470, "centred position: %s" % app.windows()["mini"])
    got = s.wait_for(lambda: received(app, "main", "global-shortcut") or None, "the page gets the press")
    check(got == [{"shortcut": "ctrl+shift+super+k", "state": "Pressed"}], "press payload: %s" % got)


@desktop_test(notifications=True)
def test_alt_space_taken_uses_fallback(s):
    stock_wm(s)
    app = s.start()
    ready(s, app)
    check(app.invoke("main", "get_active_hotkey") == {"ok": "Ctrl+Alt+Space"}, "the fallback is active")
    notices = [l for l in notify_calls(s) if "Alt+Space 被其他应用占用" in l]
    check(len(notices) == 1, "the fallback notice is shown once: %s" % notify_calls(s))
    check('"栖禾"' in notices[0], "titled with the product name")
    s.run(["xdotool", "key", "ctrl+alt+space"])
    s.wait_for(lambda: mapped(app, "mini"), "Ctrl+Alt+Space shows the mini bar")


@desktop_test(notifications=True)
def test_both_default_hotkeys_taken(s):
    stock_wm(s)  # holds Alt+Space
    holder = s._spawn(["/usr/bin/python3", os.path.join(ROOT, "tests", "desktop", "tools", "hold_key.py"),
                       "<Control><Alt>space"], stdout=subprocess.PIPE, text=True)
    check(holder.stdout.readline().strip() == "held", "another client holds Ctrl+Alt+Space")
    app = s.start()
    ready(s, app)
    check(app.invoke("main", "get_active_hotkey") == {"ok": ""}, "no hotkey is active")
    notices = [l for l in notify_calls(s) if "全局快捷键注册失败" in l]
    check(len(notices) == 1, "the failure notice is shown once: %s" % notify_calls(s))


def sni(s, app):
    """The program's StatusNotifierItem and its menu, found by the program's process id."""
    bus = dbus.bus.BusConnection(s.env["DBUS_SESSION_BUS_ADDRESS"])
    dbus_obj = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")

    def find():
        for name in dbus_obj.ListNames(dbus_interface="org.freedesktop.DBus"):
            if not name.startswith(":"):
                continue
            try:
                pid = dbus_obj.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus")
            except dbus.DBusException:
                continue
            if pid == app.proc.pid:
                return name
        return None

    name = s.wait_for(find, "the program is on the session bus")
    path = "/org/ayatana/NotificationItem/nysk_tray"
    item = bus.get_object(name, path)
    props = s.wait_for(lambda: item.GetAll(SNI, dbus_interface="org.freedesktop.DBus.Properties"), "the item exports")
    check(props["Id"] == "nysk-tray", "tray id: %s" % props["Id"])
    menu = bus.get_object(name, props["Menu"])
    return bus, item, menu


def menu_items(menu):
    _, (_, _, children) = menu.GetLayout(0, -1, ["label", "enabled", "type"], dbus_interface=MENU)
    out = []
    for child in children:
        cid, p, _ = child
        if p.get("type") == "separator":
            out.append((int(cid), "-", False))
        else:
            out.append((int(cid), str(p.get("label", "")), bool(p.get("enabled", True))))
    return out


def click(menu, label):
    """Clicks an item by label, reading the menu afresh (a rebuilt menu has new ids)."""
    cid = next(i for i, l, _ in menu_items(menu) if l == label)
    menu.Event(cid, "clicked", dbus.String("", variant_level=1), dbus.UInt32(0), dbus_interface=MENU)


@desktop_test
def test_tray_menu_over_dbus(s):
    # No care reminder may change the tooltip on its own while the test reads it.
    seed_kv(s, {"care": {"careEnabled": False}})
    app = s.start()
    ready(s, app)
    record(app, "main", "nysk://pause-reminders", "nysk://quit-requested", "nysk://open-settings")
    # The reminder engine sends its own today list once it has started; let that happen first.
    m = entry_script()
    s.wait_for(lambda: app.eval("main", m + "return m.useReminders.getState().items.length > 0"), "the engine runs")
    bus, item, menu = sni(s, app)
    items = menu_items(menu)
    check([(l, e) for _, l, e in items] == [("今天暂无日程", False), ("-", False), ("迷你条", True), ("打开栖禾", True),
                                              ("暂停提醒 1 小时", True), ("设置", True), ("退出", True)],
          "the start menu: %s" % items)
    props = item.GetAll(SNI, dbus_interface="org.freedesktop.DBus.Properties")
    check(props["Title"] == "栖禾 — 在的", "tooltip text: %s" % props["Title"])

    texts = ["09:00 站会", "10:30 评审", "14:00 面试", "16:00 一对一", "18:00 健身"]
    check(app.invoke("main", "set_tray_today", {"items": texts}) == {"ok": None}, "set_tray_today answers null")
    items = s.wait_for(lambda: (lambda i: i if i[0][1] == "今日日程" else None)(menu_items(menu)), "the menu is rebuilt")
    check([l for _, l, _ in items[:5]] == ["今日日程", "  09:00 站会", "  10:30 评审", "  14:00 面试", "-"],
          "header and the first three: %s" % items)

    # The badge: red disc with the count in the bottom-right corner.
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    check(app.invoke("main", "set_tray_care", {"text": "喝水,顺便起来走两步", "count": 3}) == {"ok": None}, "care")
    props = s.wait_for(lambda: (lambda p: p if p["Title"] != "栖禾 — 在的" else None)(
        item.GetAll(SNI, dbus_interface="org.freedesktop.DBus.Properties")), "the tooltip changes")
    check(props["Title"] == "栖禾 — 喝水,顺便起来走两步", "care tooltip: %s" % props["Title"])
    pb = GdkPixbuf.Pixbuf.new_from_file(str(props["IconName"]))
    px = pb.get_pixels()
    red = px[(20 * pb.get_rowstride()) + 20 * 4:(20 * pb.get_rowstride()) + 20 * 4 + 4]
    white = px[(22 * pb.get_rowstride()) + 24 * 4:(22 * pb.get_rowstride()) + 24 * 4 + 4]
    check((pb.get_width(), pb.get_height()) == (32, 32), "a 32x32 icon")
    check(tuple(red) == (214, 73, 74, 255) or tuple(white) == (255, 255, 255, 255),
          "badge pixels: %s %s" % (tuple(red), tuple(white)))
    check(tuple(white) == (255, 255, 255, 255), "the digit is white: %s" % (tuple(white),))

    # Secondary activation stands in for the left click: it toggles the mini bar.
    item.SecondaryActivate(dbus.Int32(0), dbus.Int32(0), dbus_interface=SNI)
    s.wait_for(lambda: mapped(app, "mini"), "secondary activation shows the mini bar")
    click(menu, "迷你条")
    s.wait_for(lambda: not mapped(app, "mini"), "the mini item hides it again")

    app.invoke("main", "plugin:window|hide", {"label": "main"})
    s.wait_for(lambda: not mapped(app, "main"), "main hidden")
    click(menu, "暂停提醒 1 小时")
    s.wait_for(lambda: received(app, "main", "nysk://pause-reminders") == [None], "pause reaches the page")
    check(not app.windows()["main"]["visible"], "pausing shows no window")
    click(menu, "设置")
    s.wait_for(lambda: received(app, "main", "nysk://open-settings") == [None], "settings reaches the page")
    check(app.windows()["main"]["visible"], "settings shows main")
    app.invoke("main", "plugin:window|hide", {"label": "main"})
    s.wait_for(lambda: not mapped(app, "main"), "main hidden again")
    click(menu, "打开栖禾")
    s.wait_for(lambda: mapped(app, "main"), "open shows main")
    click(menu, "退出")
    check(app.wait_exit() == 0, "quit ends with exit code 0")


@desktop_test
def test_closing_main_hides_it(s):
    app = s.start()
    ready(s, app)
    app.eval("main", "window.__mark = 42; return 1")
    xid = s.wait_for(lambda: (lambda w: w["xid"] if w["mapped"] else None)(app.windows()["main"]), "main is mapped")
    s.run(["xdotool", "windowactivate", "--sync", str(xid)])
    s.wait_for(lambda: app.windows()["main"]["focused"], "main has the keyboard focus")
    # The window manager's Alt+F4 asks the window to close (WM_DELETE_WINDOW).
    s.run(["xdotool", "key", "alt+F4"])
    s.wait_for(lambda: not mapped(app, "main"), "main is hidden")
    check(app.proc.poll() is None, "the program keeps running")
    app.invoke("main", "plugin:window|show", {"label": "main"})
    s.wait_for(lambda: mapped(app, "main"), "main shown again")
    check(app.eval("main", "return window.__mark") == 42, "its page is intact")


@desktop_test
def test_tick_reaches_hidden_main(s):
    app = s.start()
    ready(s, app)
    app.invoke("main", "plugin:window|hide", {"label": "main"})
    s.wait_for(lambda: not mapped(app, "main"), "main hidden")
    record(app, "main", "nysk://reminder-tick")
    check(app.eval("main", "return document.visibilityState") == "hidden", "the page knows it is hidden")
    m = entry_script()
    s.wait_for(lambda: app.eval("main", m + "return m.useReminders.getState().hydrated"), "the reminder store has started")
    app.eval("main", m + """
        if (!m.useSchedule.getState().hydrated) throw new Error('the schedule has not loaded');
        m.useReminders.getState().setCare({quietStart: '08:00', quietEnd: '08:00'});
        const now = Date.now();
        m.useSchedule.setState({events: [{id: 'hid1', title: '藏着也响', startAt: new Date(now + 1000).toISOString(),
          remindBeforeMin: 0, repeat: 'none', activity: [{at: new Date(now - 60000).toISOString(), text: '创建'}]}]});
        return 1""")
    s.wait_for(lambda: received(app, "main", "nysk://reminder-tick"), "the shell's 30 s tick reaches the hidden page")
    state = app.eval("main", m + "return m.useReminders.getState().items.find(i => i.refId === 'hid1').state")
    check(state == "fired", "the hidden page's engine showed the reminder on that tick: %s" % state)


def entry_script():
    """The page's main script, which exports the shared stores (its name carries the build's hash)."""
    assets = os.path.join(ROOT, "dist", "assets")
    names = [n for n in os.listdir(assets) if n.startswith("app-") and n.endswith(".js")] if os.path.isdir(assets) else []
    check(len(names) == 1, "one built main script: %s" % names)
    return "const m = await import(%s);\n" % json.dumps("/assets/" + names[0])


def seed_kv(s, docs):
    """Writes documents into nysk.db before the program first opens it."""
    os.makedirs(s.data_dir, exist_ok=True)
    con = sqlite3.connect(os.path.join(s.data_dir, "nysk.db"))
    try:
        con.execute("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
        for k, v in docs.items():
            con.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", (k, json.dumps(v)))
        con.commit()
    finally:
        con.close()


def kv(s, key):
    return stored_kv(s, key)


@desktop_test(notifications=True)
def test_due_reminder_is_a_toast_and_its_buttons_act(s):
    app = s.start()
    ready(s, app)
    m = entry_script()
    s.wait_for(lambda: app.eval("main", m + "return m.useReminders.getState().hydrated"), "the reminder store has started")
    day = app.eval("main", m + """
        if (!m.useSchedule.getState().hydrated) throw new Error('the schedule has not loaded');
        // No quiet hours, whatever the time of day the test runs at.
        m.useReminders.getState().setCare({quietStart: '08:00', quietEnd: '08:00'});
        const now = Date.now();
        m.useSchedule.setState({events: [{id: 'e2e1', title: '站会 <3楼>', startAt: new Date(now - 60000).toISOString(),
          location: 'A&B', remindBeforeMin: 0, repeat: 'none',
          activity: [{at: new Date(now - 3600000).toISOString(), text: '创建'}]}]});
        const d = new Date(now);
        return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
    """)
    rid = "ev:e2e1:" + day
    app.emit("nysk://reminder-tick")  # the shell's tick, without waiting 30 s for it
    line, nid = toast_entry(s, "done|" + rid, "the engine's Notify call")
    check('"日程提醒" "站会 &lt;3楼&gt;\nA&amp;B"' in line, "event title and location, escaped: " + line)
    check('"done|%s", "完成", "snooze|%s", "稍后 10 分钟", "open|%s", "打开"' % (rid, rid, rid) in line, "buttons: " + line)
    check('"urgency": 2' in line, "focusOnDue makes it intrusive: " + line)

    emit_action(s, nid, "done|" + rid)
    s.wait_for(lambda: (kv(s, "events") or [{}])[0].get("doneOn") == [day], "the occurrence is done in nysk.db")
    state = app.eval("main", m + "return m.useReminders.getState().items.find(i => i.id === %s).state" % json.dumps(rid))
    check(state == "done", "the reminder is done: %s" % state)
    s.wait_for(lambda: any(i["id"] == rid and i["state"] == "done" for i in (kv(s, "reminders:" + day) or [])),
               "the day list is saved")

    app.invoke("main", "plugin:window|hide", {"label": "main"})
    s.wait_for(lambda: not mapped(app, "main"), "main hidden")
    app.eval("main", m + "m.useNav.getState().setView('reminders'); return 1")
    emit_action(s, nid, "default")
    s.wait_for(lambda: mapped(app, "main"), "the body click shows main")
    s.wait_for(lambda: app.eval("main", m + "return m.useNav.getState().view") == "today", "on the today view")
