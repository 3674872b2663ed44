"""A chat turn in the real program: the page's turn runner answers it, the session is stored in
nysk.db and comes back after a restart. This build has no cloud address, so the turn is the
offline rule reply; the cloud path runs against the loopback fake in the front end's tests."""
import json
import os
import subprocess

import harness
from harness import ENTRY, BUILD, ROOT, check, desktop_test, stored_kv

SCREENS = os.path.join(BUILD, "screens")


def stored_events(s):
    return stored_kv(s, "events") or []


def stored_sessions(s):
    return stored_kv(s, "sessions")


TEXT = "记住:我周三要去游泳。"


def turn_of(messages):
    """The turn's messages, without the brief cards the day's schedule may have put in the session."""
    return [x for x in messages if not x.get("brief")]
REPLY = "好,这件事想让我长期记住的话,确认一下:"


@desktop_test
def test_chat_turn_is_stored_and_survives_a_restart(s):
    m = ENTRY
    app = s.start()
    s.wait_for(lambda: app.eval("main", m + "return m.useChat.getState().hydrated"), "the chat store has loaded")
    answer = app.eval("main", m + "return await m.useChat.getState().send(%s)" % json.dumps(TEXT))
    check(answer is True, "the turn ran: %r" % answer)
    app.eval("main", m + "await m.useChat.getState().flushChat(); return true")

    def turn_stored():
        sessions = stored_sessions(s)
        if not sessions:
            return None
        texts = [(x["role"], x["text"]) for x in turn_of(sessions[0]["messages"])]
        return sessions if texts == [("user", TEXT), ("assistant", REPLY)] else None

    sessions = s.wait_for(turn_stored, "the session rows are in nysk.db")
    card = turn_of(sessions[0]["messages"])[1]
    check(card["draft"]["kind"] == "memory" and card["draft"]["title"] == "我周三要去游泳", "the draft: %r" % card)
    check(card["draftState"] == "pending" and not card.get("streaming"), "a pending card, not streaming")
    check(sessions[0]["title"] == TEXT[:12], "the automatic title: %r" % sessions[0]["title"])
    app.stop()

    again = s.start()
    s.wait_for(lambda: again.eval("main", m + "return m.useChat.getState().hydrated"), "the chat store has loaded again")
    restored = again.eval("main", m + """
        const s = m.useChat.getState();
        const active = s.sessions.find((x) => x.id === s.activeId);
        return { count: s.sessions.length,
                 messages: active.messages.filter((x) => !x.brief).map((x) => [x.role, x.text, x.draftState ?? null]) };
    """)
    check(restored["count"] == 1, "one session: %r" % restored)
    check(restored["messages"] == [["user", TEXT, None], ["assistant", REPLY, "pending"]], "restored: %r" % restored)
    again.stop()


def tools_module():
    """The tools test's cloud build and port, from the module the runner loaded."""
    for t in harness.TESTS:
        if t.__module__ == "test_tools":
            return t.__globals__
    raise AssertionError("the tools test module is not loaded")


PANE_TITLE = "牙医 CP-22"
PANE_TEXT = "明天下午三点去看牙医 CP-22,帮我记一下"
PANE_REPLY = "记下了,明天下午三点。"
REPLY_SHOWN = "return [...document.querySelectorAll('.chat-row-a .ma')].map((e) => e.textContent).join('|')"


@desktop_test
def test_a_line_typed_in_the_chat_column_gets_a_streamed_reply_and_its_receipt_undoes(s):
    tools = tools_module()
    program, entry_js = tools["cloud_build"]()
    with tools["CLOUD_PORT_LOCK"]:
        fake = subprocess.Popen(["node", os.path.join(ROOT, "tests", "desktop", "tools", "scripted_fake.mjs"),
                                 str(tools["CLOUD_PORT"]), "13900002222", PANE_TITLE],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            check(fake.stdout.readline().decode().strip() == tools["CLOUD"], "the cloud fake listens on its port")
            app = s.start(program=program)
            s.wait_for(lambda: app.eval("main", entry_js + "return m.useChat.getState().hydrated && m.useApp.getState().prefsHydrated"),
                       "the stores have loaded")
            check(tools["sign_in"](app, entry_js, "13900002222") is True, "signed in")
            app.eval("main", entry_js + "m.useApp.getState().completeFtu(''); return true")
            s.wait_for(lambda: app.eval("main", "return !document.querySelector('.ftu-backdrop') && "
                                                "!!document.querySelector('[aria-label=\"对话输入\"]')"),
                       "the chat column shows its composer")
            # Chinese arrives as an input method commits it; the Enter is a real key
            app.eval("main", "const i = document.querySelector('[aria-label=\"对话输入\"]'); i.focus();"
                             "return document.execCommand('insertText', false, %s)" % json.dumps(PANE_TEXT))
            s.wait_for(lambda: app.eval("main", "return document.activeElement?.value") == PANE_TEXT, "the line is typed")
            s.run(["xdotool", "key", "Return"])
            s.wait_for(lambda: PANE_REPLY in app.eval("main", REPLY_SHOWN), "the streamed reply shows in the column")
            s.wait_for(lambda: app.eval("main", "return !document.querySelector('.ma[data-streaming]')"), "the reply has finished")
            check(app.eval("main", "return document.activeElement?.value") == "", "the composer is cleared")
            check(app.eval("main", "return [...document.querySelectorAll('.chat-row-u .mu')].map((e) => e.textContent)")
                  == [PANE_TEXT], "the user's bubble")

            def made():
                return next((e for e in stored_events(s) if e.get("title") == PANE_TITLE), None)

            event = s.wait_for(made, "the event the turn made is in nysk.db")
            check(event["source"]["kind"] == "chat" and event["source"]["text"] == PANE_TEXT, "its chat source: %r" % event)
            undo = "document.querySelector('.workspace-chat [data-testid=tool-undo]')"
            s.wait_for(lambda: app.eval("main", "return %s?.textContent ?? null" % undo) == "撤销", "the receipt under the reply")
            os.makedirs(SCREENS, exist_ok=True)
            r = s.run(["import", "-window", str(app.windows()["main"]["xid"]), os.path.join(SCREENS, "desktop-chat-reply.png")])
            check(r.returncode == 0, "screenshot: %s" % r.stderr)
            app.eval("main", "%s.click(); return true" % undo)
            s.wait_for(lambda: made() is None, "the receipt's undo takes the event out of nysk.db")
            s.wait_for(lambda: app.eval("main", "return %s?.textContent ?? null" % undo) == "已撤销", "the receipt reads 已撤销")
        finally:
            fake.terminate()
            fake.wait()
