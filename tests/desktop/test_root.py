"""The application root in the real shell: the mini bar's new item lands in the main window's
schedule and in nysk.db; the main window shows its rail."""
from harness import ENTRY, check, desktop_test, stored_kv


def stored_todos(s):
    return stored_kv(s, "todos", [])


@desktop_test
def test_mini_bar_add_draft_creates_an_item_in_nysk_db(s):
    app = s.start()
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useSchedule.getState().hydrated"),
               "the main window has read the schedule")
    answer = app.eval("mini", ENTRY + """
        try {
          const id = await m.platform.addDraftInMain({kind: 'todo', title: '买牛奶'},
                                                     {kind: 'mini', at: new Date().toISOString()});
          return {id};
        } catch (e) { return {error: String(e && e.message || e)}; }""")
    check("id" in answer and answer["id"], "the main window answers with the new item's id: %s" % answer)
    todo = s.wait_for(lambda: next((t for t in stored_todos(s) if t.get("id") == answer["id"]), None),
                      "the new to-do is in nysk.db")
    check(todo["title"] == "买牛奶" and todo["source"]["kind"] == "mini", "the stored to-do: %s" % todo)
    in_main = app.eval("main", ENTRY + "return m.useSchedule.getState().todos.map((t) => t.title)")
    check(in_main == ["买牛奶"], "the main window's schedule holds it: %s" % in_main)

    refused = app.eval("mini", ENTRY + """
        try { return {id: await m.platform.addDraftInMain({kind: 'todo', title: ' '}, {kind: 'mini'})}; }
        catch (e) { return {error: String(e && e.message || e)}; }""")
    check(refused == {"error": "MINI_ADD_FAILED"}, "an empty title is refused plainly: %s" % refused)


@desktop_test
def test_main_window_shows_the_rail_with_its_six_labels(s):
    app = s.start()
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useApp.getState().prefsHydrated"), "preferences are read")
    app.eval("main", ENTRY + "m.useApp.getState().setPrefs({ftuDone: true}); return 1")
    labels = s.wait_for(lambda: app.eval("main", """
        const nav = document.querySelector('nav[aria-label="主导航"]');
        if (!nav || document.querySelector('.ftu-backdrop') || document.fonts.status !== 'loaded') return null;
        return [...nav.querySelectorAll('.rbtn-l')].map((e) => e.textContent);"""),
        "the rail is drawn without the first-use dialog")
    check(labels == ["清单", "专注", "目标", "习惯", "提醒", "设置"], "the rail's labels: %s" % labels)
    width = app.eval("main", "return document.querySelector('.rail').getBoundingClientRect().width")
    check(width == 60, "the rail is 60 pixels wide: %s" % width)
    app.invoke("main", "plugin:window|show", {"label": "main"})
    s.wait_for(lambda: app.windows()["main"]["mapped"], "the main window is on screen")
    app.screenshot("main", "desktop-main-window.png")
