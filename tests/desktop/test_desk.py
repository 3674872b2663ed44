"""The main window's frame in the real shell: the left rail with its six Chinese labels."""
import os

from harness import BUILD, ENTRY, check, desktop_test

SCREENS = os.path.join(BUILD, "screens")
LABELS = "return [...document.querySelectorAll('nav.rail .rbtn-l')].map((e) => e.textContent)"


@desktop_test
def test_main_window_shows_the_rail(s):
    app = s.start()
    s.wait_for(lambda: app.windows()["main"]["mapped"], "main is mapped")
    labels = s.wait_for(lambda: app.eval("main", LABELS) or None, "the rail is drawn")
    check(labels == ["清单", "专注", "目标", "习惯", "提醒", "设置"], "rail labels: %s" % labels)
    width = app.eval("main", "return document.querySelector('nav.rail').getBoundingClientRect().width")
    check(width == 60, "the rail is 60 px wide: %s" % width)
    # The Chinese labels are drawn with a CJK face, not as boxes: each has the width of real glyphs.
    widths = app.eval("main", "return [...document.querySelectorAll('nav.rail .rbtn-l')]"
                              ".map((e) => e.getBoundingClientRect().width)")
    check(all(w > 12 for w in widths), "label widths: %s" % widths)
    app.eval("main", ENTRY + "m.useNav.getState().setView('settings'); return true")
    s.wait_for(lambda: app.eval("main", "return document.querySelector('[data-testid=settings-screen]') !== null"),
               "the rail's settings view shows")
    os.makedirs(SCREENS, exist_ok=True)
    r = s.run(["import", "-window", str(app.windows()["main"]["xid"]),
               os.path.join(SCREENS, "desktop-main-window-settings.png")])
    check(r.returncode == 0, "screenshot: %s" % r.stderr)
