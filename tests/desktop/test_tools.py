"""A scripted turn in the real program signed in to the loopback cloud fake: the model calls the
item tool, the event lands in nysk.db with the chat source and its receipt in the session; the
receipt's undo descriptor, carried out, removes the event from nysk.db; so does pressing the
receipt card's undo button in the chat column."""
import json
import os
import subprocess
import threading

import harness
from harness import BUILD, ROOT, check, desktop_test, stored_kv

# A port of its own (the address is built into the program), so it can run beside the sync test.
CLOUD_PORT = 18794
CLOUD = "http://127.0.0.1:%d" % CLOUD_PORT
_build_lock = threading.Lock()
_cloud_build = None
SCREENS = os.path.join(BUILD, "screens")
# Held by every test that runs a fake on CLOUD_PORT.
CLOUD_PORT_LOCK = threading.Lock()


def cloud_build():
    """The program with this fake's address as its cloud base, built into a folder of its own."""
    global _cloud_build
    with _build_lock:
        if not _cloud_build:
            d = os.path.join(BUILD, "tools-cloud-test")
            dist = os.path.join(d, "dist")
            subprocess.run(["cmake", "-S", ROOT, "-B", d, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DNYSK_DIST_DIR=" + dist],
                           check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--build", d, "--target", "nysk", "-j", str(os.cpu_count() or 4)], check=True,
                           stdout=subprocess.DEVNULL, env={**os.environ, "NYSK_CLOUD_BASE": CLOUD})
            names = [n for n in os.listdir(os.path.join(dist, "assets")) if n.startswith("app-") and n.endswith(".js")]
            _cloud_build = (os.path.join(d, "nysk"), "const m = await import(%s);\n" % json.dumps("/assets/" + names[0]))
        return _cloud_build


def sign_in(app, entry, phone):
    """The sync test's sign-in, taken from the module the runner loaded (importing it again would
    register its tests twice)."""
    for t in harness.TESTS:
        if t.__module__ == "test_sync":
            return t.__globals__["sign_in"](app, entry, phone)
    raise AssertionError("the sync test module is not loaded")

TITLE = "牙医 DK-41"
TEXT = "明天下午三点去看牙医 DK-41,帮我记一下"


def stored_events(s):
    return stored_kv(s, "events", [])


@desktop_test
def test_a_scripted_turn_creates_an_event_and_its_undo_removes_it(s):
    with CLOUD_PORT_LOCK:
        scripted_turn_and_undo(s)


def scripted_turn_and_undo(s):
    program, entry = cloud_build()
    fake = subprocess.Popen(["node", os.path.join(ROOT, "tests", "desktop", "tools", "scripted_fake.mjs"),
                             str(CLOUD_PORT), "13900001111", TITLE], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        check(fake.stdout.readline().decode().strip() == CLOUD, "the cloud fake listens on its port")
        app = s.start(program=program)
        s.wait_for(lambda: app.eval("main", entry + "return m.useChat.getState().hydrated && m.useSchedule.getState().hydrated"),
                   "the stores have loaded")
        check(sign_in(app, entry, "13900001111") is True, "signed in")
        answer = app.eval("main", entry + "return await m.useChat.getState().send(%s)" % json.dumps(TEXT))
        check(answer is True, "the turn ran: %r" % answer)

        def made():
            return next((e for e in stored_events(s) if e.get("title") == TITLE), None)

        event = s.wait_for(made, "the event is in nysk.db")
        check(event["source"]["kind"] == "chat" and event["source"]["text"] == TEXT, "the chat source: %r" % event["source"])
        receipt = s.wait_for(lambda: app.eval("main", entry + """
            const s = m.useChat.getState();
            const active = s.sessions.find((x) => x.id === s.activeId);
            const card = active.messages.find((x) => x.tool && x.tool.callId === 'e1');
            return card && card.tool.status === 'done' ? card.tool.display : null;"""), "the receipt is in the session")
        check(receipt["undo"] == {"kind": "event", "id": event["id"], "op": "remove"}, "the undo: %r" % receipt)
        # carried out the way the receipt says: remove that event
        app.eval("main", entry + "m.useSchedule.getState().deleteEvent(%s, { silent: true }); return true"
                 % json.dumps(receipt["undo"]["id"]))
        s.wait_for(lambda: made() is None, "the event has left nysk.db")
    finally:
        fake.terminate()
        fake.wait()


RECEIPT = """
    const card = [...document.querySelectorAll('[data-testid=tool-card]')].find((c) => c.textContent.includes(%s));
    const undo = card && card.querySelector('[data-testid=tool-undo]');
    return undo ? {text: card.textContent, undo: undo.textContent, disabled: undo.disabled} : null;""" % json.dumps(TITLE)


@desktop_test
def test_the_receipt_cards_undo_button_removes_the_event_from_nysk_db(s):
    program, entry = cloud_build()
    with CLOUD_PORT_LOCK:
        fake = subprocess.Popen(["node", os.path.join(ROOT, "tests", "desktop", "tools", "scripted_fake.mjs"),
                                 str(CLOUD_PORT), "13900003333", TITLE], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            check(fake.stdout.readline().decode().strip() == CLOUD, "the cloud fake listens on its port")
            app = s.start(program=program)
            s.wait_for(lambda: app.eval("main", entry + "return m.useChat.getState().hydrated && m.useSchedule.getState().hydrated"),
                       "the stores have loaded")
            check(sign_in(app, entry, "13900003333") is True, "signed in")
            app.eval("main", entry + "m.useApp.getState().completeFtu(''); return true")
            check(app.eval("main", entry + "return await m.useChat.getState().send(%s)" % json.dumps(TEXT)) is True,
                  "the turn ran")
            event = s.wait_for(lambda: next((e for e in stored_events(s) if e.get("title") == TITLE), None),
                               "the event is in nysk.db")
            card = s.wait_for(lambda: app.eval("main", RECEIPT), "the receipt card shows in the chat column")
            check("已创建日程" in card["text"] and card["undo"] == "撤销" and not card["disabled"], "the card: %r" % card)
            os.makedirs(SCREENS, exist_ok=True)
            shot = os.path.join(SCREENS, "desktop-chat-receipt.png")
            r = s.run(["import", "-window", str(app.windows()["main"]["xid"]), shot])
            check(r.returncode == 0, "screenshot: %s" % r.stderr)

            app.eval("main", RECEIPT.replace("return undo ?", "undo.click(); return undo ?"))
            s.wait_for(lambda: not any(e.get("id") == event["id"] for e in stored_events(s)), "撤销 removes it from nysk.db")
            after = s.wait_for(lambda: (lambda c: c if c and c["disabled"] else None)(app.eval("main", RECEIPT)),
                               "the button is spent")
            check(after["undo"] == "已撤销", "the button reads 已撤销: %r" % after)
        finally:
            fake.terminate()
            fake.wait()


NICK = "阿禾QX"


def stored_prefs(s):
    return stored_kv(s, "prefs", {})


@desktop_test
def test_a_scripted_turn_changes_settings_and_tags_through_manage(s):
    with CLOUD_PORT_LOCK:
        program, entry = cloud_build()
        fake = subprocess.Popen(["node", os.path.join(ROOT, "tests", "desktop", "tools", "scripted_fake.mjs"),
                                 str(CLOUD_PORT), "13900002222", NICK, "manage"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        try:
            check(fake.stdout.readline().decode().strip() == CLOUD, "the cloud fake listens on its port")
            app = s.start(program=program)
            s.wait_for(lambda: app.eval("main", entry + "return m.useChat.getState().hydrated && m.useSchedule.getState().hydrated"),
                       "the stores have loaded")
            check(sign_in(app, entry, "13900002222") is True, "signed in")
            answer = app.eval("main", entry + "return await m.useChat.getState().send('以后叫我阿禾QX,再建个同名标签')")
            check(answer is True, "the turn ran: %r" % answer)
            prefs = s.wait_for(lambda: (lambda p: p if p.get("nickname") == NICK and NICK in p.get("listTags", []) else None)(
                stored_prefs(s)), "the nickname and the tag are in nysk.db")
            check(prefs["nickname"] == NICK, "nickname: %r" % prefs)
            cards = app.eval("main", entry + """
                const s = m.useChat.getState();
                const active = s.sessions.find((x) => x.id === s.activeId);
                return active.messages.filter((x) => x.tool).map((x) => [x.tool.callId, x.tool.status, x.tool.display]);""")
            by_id = {c[0]: c for c in cards}
            def undo_of(call_id):
                undo = by_id[call_id][2]["undo"]
                return {k: undo[k] for k in ("kind", "id", "op", "patch") if k in undo}
            check(by_id["m1"][1] == "done" and undo_of("m1") == {
                "kind": "settings", "id": "nickname", "op": "patch", "patch": {"nickname": ""}}, "the settings receipt: %r" % cards)
            check(by_id["m2"][1] == "done" and undo_of("m2") == {"kind": "tag", "id": NICK, "op": "remove"},
                  "the tag receipt: %r" % cards)
        finally:
            fake.terminate()
            fake.wait()
