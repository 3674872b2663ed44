"""Start-up: the main window first draws the static desk of index.html, where the rendered desk will
stand; the hidden mini and focus pages load after the main page's stores, or when first shown, and draw
their first frame offscreen before they are ever shown; the mini bar takes a line on the very first
hotkey press."""
import os

from harness import BUILD, ENTRY, check, desktop_test

STORES_AT = ("const e = performance.getEntriesByName('nysk:stores-loaded')[0]; "
             "return e ? performance.timeOrigin + e.startTime : null")
MINI_READY = "return document.activeElement?.classList.contains('mini-input') ?? false"
MINI_VALUE = "return document.querySelector('.mini-input')?.value ?? null"
PAINTED = "return performance.getEntriesByType('paint').length > 0"
MARKS = ("return Object.fromEntries(['nysk:first-frame', 'nysk:first-render']"
         ".map((n) => [n, performance.getEntriesByName(n)[0]?.startTime ?? null]))")
# index.html's static desk, laid over the page in a layer of its own.
LAY_STATIC_DESK = """
    const html = await (await fetch('/')).text();
    const desk = new DOMParser().parseFromString(html, 'text/html').querySelector('.boot-desk');
    const layer = document.createElement('div');
    layer.id = 'static-desk';
    layer.style.cssText = 'position: fixed; inset: 0; z-index: 10000';
    layer.append(document.adoptNode(desk));
    document.body.append(layer);
    return getComputedStyle(desk).display"""
LABELS_AT = """
    const at = (sel) => [...document.querySelectorAll(sel)].map((e) => {
      const r = e.getBoundingClientRect();
      return [e.textContent, Math.round(r.left), Math.round(r.top)];
    });
    return {drawn: at('#static-desk .rbtn-l'), rendered: at('nav[aria-label="主导航"] .rbtn-l')}"""


@desktop_test
def test_main_window_first_draws_the_static_desk_where_the_rendered_one_stands(s):
    app = s.start()
    marks = s.wait_for(lambda: (lambda m: m if m["nysk:first-render"] else None)(app.eval("main", MARKS)),
                       "the first render has drawn")
    check(marks["nysk:first-frame"] is not None and marks["nysk:first-frame"] < marks["nysk:first-render"],
          "the static desk was drawn before the first render: %s" % marks)
    check(app.eval("main", "return document.querySelector('.boot-desk') === null"),
          "the first render replaced the static desk")
    app.eval("main", ENTRY + "m.useApp.getState().setPrefs({ftuDone: true}); return 1")
    check(app.eval("main", LAY_STATIC_DESK) == "flex", "the static desk shows in the main window")
    labels = s.wait_for(lambda: (lambda p: p if p["drawn"] == p["rendered"] else None)(app.eval("main", LABELS_AT)),
                        "the static desk's labels stand where the rendered rail's do")
    check([t for t, _, _ in labels["drawn"]] == ["清单", "专注", "目标", "习惯", "提醒", "设置"],
          "the static desk's labels: %s" % labels["drawn"])
    app.invoke("main", "plugin:window|show", {"label": "main"})
    s.wait_for(lambda: app.windows()["main"]["mapped"], "the main window is on screen")
    os.makedirs(os.path.join(BUILD, "screens"), exist_ok=True)
    shot = os.path.join(BUILD, "screens", "desktop-static-desk.png")
    xid = app.windows()["main"]["xid"]
    s.wait_for(lambda: s.run(["import", "-window", str(xid), shot]).returncode == 0 and os.path.getsize(shot) > 0,
               "the static desk's picture is taken")
    for label in ("mini", "focus"):
        check(app.eval(label, LAY_STATIC_DESK) == "none", "the static desk stays hidden in %s" % label)


@desktop_test
def test_hidden_pages_load_after_the_main_stores(s):
    app = s.start()
    stores_at = s.wait_for(lambda: app.eval("main", STORES_AT), "the main page's stores have loaded")
    for label in ("mini", "focus"):
        origin = app.eval(label, "return performance.timeOrigin")
        check(origin >= stores_at, "%s began loading after main's stores (%.1f ms later)" % (label, origin - stores_at))
        check(not app.windows()[label]["mapped"], "%s is still hidden" % label)


@desktop_test
def test_hidden_pages_draw_their_first_frame_before_they_are_shown(s):
    app = s.start()
    for label in ("mini", "focus"):
        s.wait_for(lambda: app.eval(label, PAINTED), "%s has drawn a frame" % label)
        # Back in its own hidden window once the page has settled.
        s.wait_for(lambda: app.eval(label, "return document.visibilityState") == "hidden", "%s is hidden again" % label)
        check(not app.windows()[label]["mapped"], "%s was drawn without being shown" % label)
    # The view back in its window takes the keyboard when the bar is shown.
    s.run(["xdotool", "key", "alt+space"])
    s.wait_for(lambda: app.windows()["mini"]["focused"] and app.eval("mini", MINI_READY), "the mini bar takes input")
    s.run(["xdotool", "type", "--delay", "30", "drawn"])
    s.wait_for(lambda: app.eval("mini", MINI_VALUE) == "drawn", "the typed line is in the input")


@desktop_test
def test_the_running_program_loads_no_svg_library(s):
    app = s.start()
    s.wait_for(lambda: app.windows()["main"]["mapped"], "main is shown")
    with open("/proc/%d/maps" % app.proc.pid) as f:
        svg = sorted({line.split()[-1] for line in f if "rsvg" in line})
    # The window and tray icon were drawn when the program was built.
    check(not svg, "SVG libraries mapped: %s" % svg)


@desktop_test
def test_mini_bar_takes_a_line_on_the_first_press_after_start(s):
    app = s.start(pages=("main",))
    s.wait_for(lambda: app.windows()["main"]["mapped"], "main is shown")
    # Pressed at once: the mini page may not be loaded yet, and is loaded by this showing.
    s.run(["xdotool", "key", "alt+space"])
    s.wait_for(lambda: app.windows()["mini"]["mapped"], "Alt+Space shows the mini bar")
    s.wait_for(lambda: app.eval("mini", "return location.origin === 'app://localhost' && "
                                        "document.readyState === 'complete'") and app.eval("mini", MINI_READY),
               "the mini bar's line has the keyboard focus")
    s.wait_for(lambda: app.windows()["mini"]["focused"], "the mini window has the keyboard")
    s.run(["xdotool", "type", "--delay", "30", "first"])
    s.wait_for(lambda: app.eval("mini", MINI_VALUE) == "first", "the typed line is in the input")
