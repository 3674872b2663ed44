"""The front end's platform adapter inside the real shell."""
import os

from harness import ROOT, check, desktop_test

APP_CHUNK = next(n for n in os.listdir(os.path.join(ROOT, "dist", "assets")) if n.startswith("app-") and n.endswith(".js"))
IMPORT = "const { platform } = await import('/assets/%s');" % APP_CHUNK


@desktop_test
def test_adapter_is_desktop_in_the_shell(s):
    app = s.start()
    for label, root in (("main", "main"), ("mini", "mini"), ("focus", "focus")):
        got = app.eval(label, IMPORT + """
            return {kind: platform.kind, caps: platform.capabilities,
                    window: document.documentElement.dataset.window,
                    hasFocusMini: typeof platform.showFocusMini === 'function'};""")
        check(got["kind"] != "mock", "%s uses the desktop adapter: %s" % (label, got))
        check(got["window"] == root, "%s mounts its own view: %s" % (label, got))
        check(got["hasFocusMini"], "desktop-only members exist")
        caps = got["caps"]
        check(caps == {"tray": True, "hotkey": True, "autostart": True, "updater": True, "mini": True,
                       "localAi": True, "nativeReminders": False}, "desktop capabilities: %s" % caps)
    hotkey = app.eval("main", IMPORT + "return await platform.getActiveHotkey()")
    check(hotkey in ("Alt+Space", "Ctrl+Alt+Space", ""), "a command through the adapter answers: %r" % hotkey)
    mb = app.eval("main", IMPORT + "return await platform.processMemoryMb()")
    check(isinstance(mb, int) and mb > 0, "process memory in whole MiB: %r" % mb)
