"""The today view's to-do list in the real shell: a line typed into its quick add with real keys is a
to-do in nysk.db, and it is still there after a restart."""
import os

from harness import ENTRY, ROOT, check, desktop_test, stored_kv

SCREENS = os.path.join(ROOT, "build", "screens")


def stored_todos(s):
    return stored_kv(s, "todos", [])


def list_shown(app):
    return app.eval("main", "return !!document.querySelector('[data-testid=\"todo-quick-add\"]')")


def screenshot(s, name):
    os.makedirs(SCREENS, exist_ok=True)
    s.run(["import", "-window", "root", os.path.join(SCREENS, name + ".png")])


@desktop_test
def test_quick_add_in_the_list_is_in_nysk_db_after_a_restart(s):
    app = s.start()
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useSchedule.getState().hydrated && m.useApp.getState().prefsHydrated"),
               "the schedule and the preferences are read")
    # the first-use dialog is done, so nothing lies over the view
    app.eval("main", ENTRY + "m.useApp.getState().completeFtu(''); m.useNav.getState().setPane('list'); return true")
    s.wait_for(lambda: app.eval("main", "return !document.querySelector('.ftu-backdrop')"), "no first-use dialog is shown")
    s.wait_for(lambda: list_shown(app), "the today view shows the to-do list")
    app.eval("main", "document.querySelector('[data-testid=\"todo-quick-add\"]').focus(); return true")
    s.wait_for(lambda: app.eval("main", "return document.activeElement?.dataset?.testid === 'todo-quick-add'"),
               "the quick add has the focus")
    s.run(["xdotool", "type", "--delay", "30", "buy milk tomorrow"])
    s.wait_for(lambda: app.eval("main", "return document.activeElement.value === 'buy milk tomorrow'"), "the line is typed")
    s.run(["xdotool", "key", "Return"])
    made = s.wait_for(lambda: next((t for t in stored_todos(s) if t.get("title") == "buy milk"), None),
                      "the new to-do is written to nysk.db")
    check(made.get("dueAt") and made.get("done") is False, "the stored to-do: %s" % made)
    s.wait_for(lambda: app.eval("main", "return [...document.querySelectorAll('[data-testid=\"todo-row\"]')]"
                                        ".some((r) => r.textContent.includes('buy milk'))"), "the row shows in the list")
    screenshot(s, "today-desktop-list")
    app.eval("main", ENTRY + "m.useSchedule.getState().setView('week'); m.useNav.getState().setPane('line'); return true")
    s.wait_for(lambda: app.eval("main", "return document.querySelector('[data-testid=\"period-label\"]')?.textContent.includes(' – ')"),
               "the week timeline shows its period")
    screenshot(s, "today-desktop-week")

    app.stop()
    app = s.start()
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useSchedule.getState().hydrated"), "the schedule is read again")
    # the pane is kept per device, so the timeline may come back: open the list
    app.eval("main", ENTRY + "m.useNav.getState().setPane('list'); return true")
    s.wait_for(lambda: list_shown(app), "the list shows again after the restart")
    ids = app.eval("main", ENTRY + "return m.useSchedule.getState().todos.map((t) => t.id)")
    check(made["id"] in ids, "the to-do is loaded again after the restart: %s" % ids)
    s.wait_for(lambda: app.eval("main", "return [...document.querySelectorAll('[data-testid=\"todo-row\"]')]"
                                        ".some((r) => r.textContent.includes('buy milk'))"), "the row shows after the restart")
