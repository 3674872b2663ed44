"""Settings in the real shell: a hotkey recorded there replaces the global one."""
from harness import ENTRY, check, desktop_test


def mapped(app, label):
    return app.windows()[label]["mapped"]


@desktop_test
def test_hotkey_changed_in_settings_replaces_the_global_one(s):
    app = s.start()
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useApp.getState().prefsHydrated"), "preferences are read")
    check(app.invoke("main", "get_active_hotkey") == {"ok": "Alt+Space"}, "alt+space is registered")
    app.eval("main", ENTRY + "m.useApp.getState().setPrefs({ ftuDone: true }); m.useNav.getState().setView('settings');"
                     "return true")
    s.wait_for(lambda: app.eval("main", "return !!document.querySelector('.hotkey-capture')"), "the recorder shows")
    app.eval("main", "document.querySelector('.hotkey-capture').click(); return true")
    s.wait_for(lambda: app.eval("main", "return document.querySelector('.hotkey-capture').textContent")
               == "按下新组合键…(Esc 取消)", "the recorder is armed")
    s.run(["xdotool", "search", "--name", "栖禾", "windowactivate", "--sync"])
    s.run(["xdotool", "key", "ctrl+shift+k"])
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useApp.getState().hotkey") == "Ctrl+Shift+K",
               "the combination is saved")
    s.wait_for(lambda: app.invoke("main", "plugin:global-shortcut|is_registered", {"shortcut": "ctrl+shift+k"})
               == {"ok": True}, "the new combination is registered")
    check(app.invoke("main", "plugin:global-shortcut|is_registered", {"shortcut": "alt+space"}) == {"ok": False},
          "the old one is dropped")

    s.run(["xdotool", "key", "alt+space"])
    s.run(["xdotool", "key", "ctrl+shift+k"])
    s.wait_for(lambda: mapped(app, "mini"), "the new combination shows the mini bar")
    s.run(["xdotool", "key", "ctrl+shift+k"])
    s.wait_for(lambda: not mapped(app, "mini"), "and hides it again")
    s.run(["xdotool", "key", "alt+space"])
    app.eval("main", "return true")
    check(not mapped(app, "mini"), "Alt+Space no longer toggles it")
