"""A file dropped into a to-do's note in the real shell: the shell stores its bytes as an attachment, the
note holds its link, the chip opens a copy with the default application, and the page stays where it was."""
import json
import os

from harness import ENTRY, ROOT, check, desktop_test, stored_kv

SCREENS = os.path.join(ROOT, "build", "screens")
CONTENT = "方案第一版\nplan v1\n"


def stored(s, key):
    return stored_kv(s, key)


def install_opener(s):
    """A default application for text files that records what it was asked to open."""
    record = os.path.join(s.root, "opened.txt")
    script = os.path.join(s.root, "record-open.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> %s\n' % record)
    os.chmod(script, 0o755)
    apps = os.path.join(s.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "record-open.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Record open\nExec=%s %%f\nMimeType=text/plain;\nNoDisplay=true\n" % script)
    config = s.env["XDG_CONFIG_HOME"]
    os.makedirs(config, exist_ok=True)
    for folder in (config, apps):
        with open(os.path.join(folder, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/plain=record-open.desktop\n")
    return record


@desktop_test
def test_a_file_dropped_into_the_note_becomes_an_attachment_that_opens(s):
    record = install_opener(s)
    app = s.start()
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useSchedule.getState().hydrated && m.useApp.getState().prefsHydrated"),
               "the schedule and the preferences are read")
    todo_id = app.eval("main", ENTRY + """
        const id = m.useSchedule.getState().addDraft({ kind: "todo", title: "写方案" }, { kind: "manual", at: new Date().toISOString() });
        m.useNav.getState().setPane("list");
        return id;
    """)
    s.wait_for(lambda: app.eval("main", "return [...document.querySelectorAll('[data-testid=\"todo-row\"]')]"
                                        ".some((r) => r.textContent.includes('写方案'))"), "the to-do shows in the list")
    app.eval("main", """
        const row = [...document.querySelectorAll('[data-testid="todo-row"]')].find((r) => r.textContent.includes('写方案'));
        const el = row.querySelector('.tt') ?? row;
        const r = el.getBoundingClientRect();
        const at = { bubbles: true, cancelable: true, button: 0, buttons: 1, pointerId: 1, pointerType: "mouse", isPrimary: true, clientX: r.left + 5, clientY: r.top + 5 };
        el.dispatchEvent(new PointerEvent("pointerdown", at));
        el.dispatchEvent(new PointerEvent("pointerup", { ...at, buttons: 0 }));
        el.dispatchEvent(new MouseEvent("click", { ...at, buttons: 0 }));
        return true;
    """)
    s.wait_for(lambda: app.eval("main", "return !!document.querySelector('[data-testid=\"detail-note-input\"]')"),
               "the to-do's detail panel shows its note editor")
    href_before = app.eval("main", "return location.href")
    dropped = app.eval("main", """
        const note = document.querySelector('[data-testid="detail-note-input"]');
        const box = note.getBoundingClientRect();
        const dt = new DataTransfer();
        dt.items.add(new File([%s], "方案.txt", { type: "text/plain" }));
        const ev = new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true, clientX: box.left + 10, clientY: box.top + 10 });
        note.dispatchEvent(ev);
        return { prevented: ev.defaultPrevented };
    """ % json.dumps(CONTENT))
    check(dropped["prevented"], "the editor takes the drop itself, so the web view does not open the file: %s" % dropped)

    def linked():
        todo = next((t for t in stored(s, "todos") or [] if t.get("id") == todo_id), None)
        return todo if todo and "[附件:方案.txt](attach:" in (todo.get("note") or "") else None
    todo = s.wait_for(linked, "the note with the attachment link is saved in nysk.db")
    metas = s.wait_for(lambda: [a for a in stored(s, "attachments") or [] if a.get("owner") == {"kind": "todo", "id": todo_id}],
                       "the attachment's metadata is saved")
    check(len(metas) == 1 and metas[0]["name"] == "方案.txt", "one attachment for the to-do: %s" % metas)
    meta = metas[0]
    check("(attach:%s)" % meta["id"] in todo["note"], "the link names the stored id: %s / %s" % (todo["note"], meta["id"]))
    path = os.path.join(s.data_dir, "attachments", meta.get("blobId") or meta["id"])
    with open(path, "rb") as f:
        check(f.read() == CONTENT.encode(), "the shell stored the file's bytes")
    check(app.eval("main", "return location.href") == href_before, "the page did not navigate")

    s.wait_for(lambda: app.eval("main", "return !!document.querySelector('.note-file-chip:not([disabled])')"), "the chip shows")
    os.makedirs(SCREENS, exist_ok=True)
    s.run(["import", "-window", "root", os.path.join(SCREENS, "note-drop-desktop.png")])
    app.eval("main", "document.querySelector('.note-file-chip').click(); return true")
    opened = s.wait_for(lambda: open(record).read().strip() if os.path.exists(record) else None,
                        "the chip opens the attachment with the default application")
    check(opened.endswith("__方案.txt") and "attachments-open" in opened, "a copy under attachments-open is opened: %s" % opened)
    with open(opened, "rb") as f:
        check(f.read() == CONTENT.encode(), "the opened copy holds the file's bytes")
