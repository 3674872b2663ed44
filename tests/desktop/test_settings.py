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


@desktop_test
def test_export_writes_the_data_and_the_attachment_zip_into_downloads(s):
    import glob
    import os
    import subprocess
    import zipfile

    app = s.start()
    s.wait_for(lambda: app.eval("main", ENTRY + "return m.useSchedule.getState().hydrated"
                                               " && m.useAttachments.getState().hydrated"), "the stores are read")
    added = app.eval("main", ENTRY + """
        m.useApp.getState().setPrefs({ ftuDone: true });
        const id = m.useSchedule.getState().addDraft({ kind: 'todo', title: '交报告' });
        const bytes = new TextEncoder().encode('第一稿');
        const r = await m.useAttachments.getState().add({ kind: 'todo', id },
            { name: '报告.txt', type: 'text/plain', size: bytes.length, arrayBuffer: async () => bytes.buffer });
        m.useNav.getState().setView('settings');
        return r.ok ? r.meta.id : r.reason""")
    s.wait_for(lambda: app.eval("main", "const b = [...document.querySelectorAll('.setnav-b')]"
                                        ".find((e) => e.textContent.includes('AI 与隐私')); b?.click(); return !!b"),
               "the AI and privacy section opens")
    s.wait_for(lambda: app.eval("main", "const b = [...document.querySelectorAll('button')]"
                                        ".find((e) => e.textContent.trim() === '导出'); b?.click(); return !!b"),
               "the export button is pressed")
    downloads = os.path.join(s.env["HOME"], "Downloads")
    zips = s.wait_for(lambda: glob.glob(os.path.join(downloads, "nysk-attachments-*.zip")) or None,
                      "the attachment archive is in the download folder")
    data = s.wait_for(lambda: glob.glob(os.path.join(downloads, "nysk-export-*.json")) or None,
                      "the data file is in the download folder")
    check(subprocess.run(["unzip", "-t", zips[0]], capture_output=True).returncode == 0, "unzip -t passes")
    names = zipfile.ZipFile(zips[0]).namelist()
    check(names == ["index.json", added + "__报告.txt"], "archive entries: %s" % names)
    listed = subprocess.run(["unzip", "-Z1", zips[0]], capture_output=True, text=True,
                            env=dict(s.env, LC_ALL="C.UTF-8")).stdout.split()
    check(listed == names, "unzip shows the Chinese name exactly: %s" % listed)
    with open(data[0], encoding="utf-8") as f:
        text = f.read()
    check('"app": "nysk"' in text and "交报告" in text, "the data file holds the to-do")
