"""The mini bar in the real shell: Alt+Space, a line committed as an input method does and sent with
a real Enter, the item in nysk.db through the main window, its undo, and a chat line handed to the
main window."""
import json
import os

from harness import BUILD, ENTRY, check, desktop_test, stored_kv

SCREENS = os.path.join(BUILD, "screens")
MINI_VALUE = "return document.querySelector('.mini-input')?.value ?? null"


def commit_text(app, text):
    """Chinese reaches the line as an input method commits it: one text insertion into the focused field."""
    app.eval("mini", "document.querySelector('.mini-input').focus();"
                     "return document.execCommand('insertText', false, %s)" % json.dumps(text))
CARD = "return document.querySelector('[data-testid=mini-result]')?.textContent ?? null"


def stored_todos(s):
    return stored_kv(s, "todos", [])


def mapped(app, label):
    return app.windows()[label]["mapped"]


@desktop_test
def test_mini_bar_line_adds_undoes_and_talks(s):
    app = s.start()
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useSchedule.getState().hydrated"),
               "the main window has read the schedule")
    s.run(["xdotool", "key", "alt+space"])
    s.wait_for(lambda: mapped(app, "mini"), "Alt+Space shows the mini bar")
    s.wait_for(lambda: app.eval("mini", "return document.activeElement?.classList.contains('mini-input')"),
               "the line has the keyboard focus")

    commit_text(app, "明天下午3点交报告")
    s.wait_for(lambda: app.eval("mini", MINI_VALUE) == "明天下午3点交报告", "the typed line is in the input")
    s.run(["xdotool", "key", "Return"])
    todo = s.wait_for(lambda: next((t for t in stored_todos(s) if t.get("title") == "交报告"), None),
                      "the to-do is in nysk.db")
    check(todo["source"]["kind"] == "mini" and todo.get("dueAt"), "stored through the main window: %s" % todo)
    card = s.wait_for(lambda: app.eval("mini", CARD), "the result card shows")
    check(card.startswith("栖禾 · 刚刚加好了 —— ") and "交报告" in card, "the card: %r" % card)
    check(app.eval("mini", MINI_VALUE) == "", "the line is cleared")

    os.makedirs(SCREENS, exist_ok=True)
    shot = os.path.join(SCREENS, "desktop-mini-bar-card.png")
    r = s.run(["import", "-window", str(app.windows()["mini"]["xid"]), shot])
    check(r.returncode == 0, "screenshot: %s" % r.stderr)

    app.eval("mini", "[...document.querySelectorAll('[data-testid=mini-result] button')]"
                     ".find((b) => b.textContent === '撤销').click(); return true")
    s.wait_for(lambda: not any(t.get("id") == todo["id"] for t in stored_todos(s)), "撤销 removes it from nysk.db")
    check(app.eval("mini", MINI_VALUE) == "明天下午3点交报告", "the said text is back in the line")

    # A chat line: the main window comes forward, the bar hides, the text reaches the chat.
    app.eval("mini", "const i = document.querySelector('.mini-input'); i.select(); return true")
    s.run(["xdotool", "key", "ctrl+a", "BackSpace"])
    s.wait_for(lambda: app.eval("mini", MINI_VALUE) == "", "the line is empty")
    commit_text(app, "：今天有什么安排")
    s.wait_for(lambda: app.eval("mini", MINI_VALUE) == "：今天有什么安排", "the chat line is typed")
    s.run(["xdotool", "key", "Return"])
    s.wait_for(lambda: not mapped(app, "mini"), "the mini bar hides")
    s.wait_for(lambda: app.windows()["main"]["visible"], "the main window is shown")
    said = s.wait_for(lambda: app.eval("main", ENTRY + """
        const c = m.useChat.getState();
        const texts = c.sessions.flatMap((x) => x.messages).filter((x) => x.role === 'user').map((x) => x.text);
        return texts.includes('今天有什么安排') || c.draft === '今天有什么安排' ? (c.draft || texts) : null"""),
        "the line reaches the chat as a message or its draft")
    check(said, "chat: %r" % said)
