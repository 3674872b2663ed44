"""A chat turn in the real program: the page's turn runner answers it, the session is stored in
nysk.db and comes back after a restart. This build has no cloud address, so the turn is the
offline rule reply; the cloud path runs against the loopback fake in the front end's tests."""
import json
import os
import sqlite3

from harness import ROOT, check, desktop_test


def entry():
    names = [n for n in os.listdir(os.path.join(ROOT, "dist", "assets")) if n.startswith("app-") and n.endswith(".js")]
    check(len(names) == 1, "one built main script")
    return "const m = await import(%s);\n" % json.dumps("/assets/" + names[0])


def stored_sessions(s):
    con = sqlite3.connect(os.path.join(s.data_dir, "nysk.db"), timeout=30)
    try:
        rows = con.execute("SELECT value FROM kv WHERE key = 'sessions'").fetchall()
    finally:
        con.close()
    return json.loads(rows[0][0]) if rows else None


TEXT = "记住:我周三要去游泳。"
REPLY = "好,这件事想让我长期记住的话,确认一下:"


@desktop_test
def test_chat_turn_is_stored_and_survives_a_restart(s):
    m = entry()
    app = s.start()
    s.wait_for(lambda: app.eval("main", m + "return m.useChat.getState().hydrated"), "the chat store has loaded")
    answer = app.eval("main", m + "return await m.useChat.getState().send(%s)" % json.dumps(TEXT))
    check(answer is True, "the turn ran: %r" % answer)
    app.eval("main", m + "await m.useChat.getState().flushChat(); return true")

    def turn_stored():
        sessions = stored_sessions(s)
        if not sessions:
            return None
        texts = [(x["role"], x["text"]) for x in sessions[0]["messages"]]
        return sessions if texts == [("user", TEXT), ("assistant", REPLY)] else None

    sessions = s.wait_for(turn_stored, "the session rows are in nysk.db")
    card = sessions[0]["messages"][1]
    check(card["draft"]["kind"] == "memory" and card["draft"]["title"] == "我周三要去游泳", "the draft: %r" % card)
    check(card["draftState"] == "pending" and not card.get("streaming"), "a pending card, not streaming")
    check(sessions[0]["title"] == TEXT[:12], "the automatic title: %r" % sessions[0]["title"])
    app.stop()

    again = s.start()
    s.wait_for(lambda: again.eval("main", m + "return m.useChat.getState().hydrated"), "the chat store has loaded again")
    restored = again.eval("main", m + """
        const s = m.useChat.getState();
        const active = s.sessions.find((x) => x.id === s.activeId);
        return { count: s.sessions.length, messages: active.messages.map((x) => [x.role, x.text, x.draftState ?? null]) };
    """)
    check(restored["count"] == 1, "one session: %r" % restored)
    check(restored["messages"] == [["user", TEXT, None], ["assistant", REPLY, "pending"]], "restored: %r" % restored)
    again.stop()
